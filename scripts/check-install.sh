#!/usr/bin/env bash
# Installs vexil into a temporary prefix and uses it as another project
# would: every installed header compiles on its own, the installed
# vexil-translate runs, and examples/consumer builds against the installed
# package twice (find_package(vexil) and pkg-config) and prints what we expect.
#   scripts/check-install.sh [BUILD_DIR]   (default build/; built if needed)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$VEXIL_ROOT"

build="${1:-build}"
vexil_check_prerequisites
work="$(mktemp -d "${TMPDIR:-/tmp}/vexil-install.XXXXXX")"
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
fail() {
  echo "== FAILED: install check: $*" >&2
  exit 1
}

# Only what is installed: the check does not depend on the tests building.
vexil_build "$build" -- vexil vexil_to_cpp vexil-translate >"$work/build.log" 2>&1 ||
  { cat "$work/build.log" >&2; fail "building $build"; }

echo "== installing $build into $prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null

# The install must work without the source or build tree: hide both.
unset LD_LIBRARY_PATH
cxx="${CXX:-c++}"

echo "== every installed header compiles on its own"
while IFS= read -r header; do
  echo "#include \"${header#"$prefix/include/"}\"" |
    "$cxx" -std=c++20 -Wall -Wextra -Werror -fsyntax-only -I"$prefix/include" -x c++ - ||
    fail "header $header does not compile alone"
done < <(find "$prefix/include" -name '*.h' | sort)

echo "== the installed vexil-translate runs"
"$prefix/bin/vexil-translate" --version >/dev/null || fail "installed vexil-translate does not run"
input=examples/hello.vx
expected="$work/expected.cpp"
{
  cat <<'CPP'
static int32_t twice(int32_t v1) {
  int32_t v2 = v1 + v1;
  return v2;
}

// -----
CPP
  NO_COLOR=1 "$prefix/bin/vexil-translate" --vexil-to-cpp "$input"
} >"$expected" || fail "installed vexil-translate cannot translate $input"

echo "== building examples/consumer with find_package(vexil)"
cmake -S examples/consumer -B "$work/consumer" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null ||
  fail "configuring examples/consumer against $prefix"
cmake --build "$work/consumer" >/dev/null || fail "building examples/consumer"
"$work/consumer/vexil-consumer" "$input" >"$work/cmake.out" || fail "examples/consumer exited with $?"
diff -u "$expected" "$work/cmake.out" || fail "examples/consumer (CMake) printed the wrong text"

echo "== building examples/consumer with pkg-config"
if command -v pkg-config >/dev/null 2>&1; then
  pcfile="$(find "$prefix" -name vexil.pc | head -n 1)"
  [ -n "$pcfile" ] || fail "no vexil.pc installed under $prefix"
  export PKG_CONFIG_PATH="$(dirname "$pcfile")"
  flags="$(pkg-config --cflags --libs vexil)" || fail "pkg-config does not read $pcfile"
  libdir="$(pkg-config --variable=libdir vexil)"
  # shellcheck disable=SC2086 # pkg-config prints one flag per word
  "$cxx" -Wall -Wextra -Werror examples/consumer/main.cpp $flags -Wl,-rpath,"$libdir" \
    -o "$work/consumer-pc" || fail "building examples/consumer with pkg-config flags: $flags"
  "$work/consumer-pc" "$input" >"$work/pc.out" || fail "examples/consumer (pkg-config) exited with $?"
  diff -u "$expected" "$work/pc.out" || fail "examples/consumer (pkg-config) printed the wrong text"
else
  echo "   (pkg-config not installed: skipped)"
fi

echo "== install check passed"
