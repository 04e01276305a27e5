#!/usr/bin/env bash
# Uses vexil as another project would, in every way it can be consumed:
#   1. installed shared (BUILD_DIR installed into a temporary prefix):
#      every installed header compiles on its own with strict warnings, the
#      installed vexil-translate runs, its manual page and bash completion
#      are there, and examples/consumer builds with find_package(vexil);
#   2. the same install through pkg-config;
#   3. installed static: a second build with BUILD_SHARED_LIBS=OFF, which is
#      also configured without GoogleTest and must succeed with tests off;
#   4. examples/consumer with vexil's sources added by add_subdirectory.
# Each examples/consumer build must print what the installed tool prints.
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
# Runs a command quietly; shows its output when it fails.
quiet() {
  "$@" >"$work/step.log" 2>&1 || {
    cat "$work/step.log" >&2
    return 1
  }
}

# Only what is installed: the check does not depend on the tests building.
quiet vexil_build "$build" -- vexil vexil_to_cpp vexil-translate vexil-translate-docs ||
  fail "building $build"

echo "== installing $build into $prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null

# The install must work without the source or build tree: hide both.
unset LD_LIBRARY_PATH
cxx="${CXX:-c++}"

echo "== every installed header compiles on its own (-I, -Wall -Wextra -Wpedantic -Wshadow)"
while IFS= read -r header; do
  echo "#include \"${header#"$prefix/include/"}\"" |
    "$cxx" -std=c++20 -Wall -Wextra -Wpedantic -Wshadow -Werror -fsyntax-only -I"$prefix/include" \
      -x c++ - || fail "header $header does not compile alone without warnings"
done < <(find "$prefix/include" -name '*.h' | sort)

echo "== the shared libraries' names and the CMake version file agree on compatibility"
version_file="$(find "$prefix" -name vexilConfigVersion.cmake | head -n 1)"
# compatible VERSION: does the installed package accept find_package(vexil VERSION)?
compatible() {
  cat >"$work/version-check.cmake" <<CMAKE
set(PACKAGE_FIND_VERSION $1)
string(REPLACE "." ";" parts $1)
list(GET parts 0 PACKAGE_FIND_VERSION_MAJOR)
list(GET parts 1 PACKAGE_FIND_VERSION_MINOR)
set(CMAKE_SIZEOF_VOID_P 8)
include("$version_file")
message("\${PACKAGE_VERSION_COMPATIBLE}")
CMAKE
  [ "$(cmake -P "$work/version-check.cmake" 2>&1)" = TRUE ]
}
version="$(sed -n 's/^set(PACKAGE_VERSION "\(.*\)")$/\1/p' "$version_file")"
IFS=. read -r major minor _ <<<"$version"
if [ "$major" = 0 ]; then abi="$major.$minor" next="0.$((minor + 1)).0"; else abi="$major" next="$((major + 1)).0.0"; fi
for library in libvexil libvexil_to_cpp; do
  soname="$(readelf -d "$prefix/lib/$library.so" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')"
  [ "$soname" = "$library.so.$abi" ] || fail "$library has SONAME $soname; the release $version needs $library.so.$abi"
done
compatible "$version" || fail "the CMake package $version does not accept its own version"
! compatible "$next" || fail "the CMake package $version accepts $next, which the SONAME $abi does not"

echo "== the installed vexil-translate runs, with its manual page and completion"
"$prefix/bin/vexil-translate" --version >/dev/null || fail "installed vexil-translate does not run"
man_page="$prefix/share/man/man1/vexil-translate.1"
completion="$prefix/share/bash-completion/completions/vexil-translate"
[ -f "$man_page" ] || fail "no manual page at $man_page"
grep -q '^\.SH SYNOPSIS' "$man_page" || fail "$man_page has no SYNOPSIS"
# The completion runs and completes an option whose value follows '='.
bash -c "source '$completion'
  COMP_WORDS=(vexil-translate --file); COMP_CWORD=1; _vexil_translate
  [ \"\${COMPREPLY[*]}\" = --file-id= ]" ||
  fail "$completion does not complete --file-id="
# Every spelling of an option entry ("-h, --help", "--file-id=<value>") is
# among the words the completion offers and in the manual page.
words=" $(sed -n 's/.*compgen -W "\([^"]*\)".*/\1/p' "$completion") "
while IFS= read -r option; do
  case "$words" in *" $option "* | *" $option= "*) ;; *) fail "$completion lacks $option" ;; esac
  grep -qF -- "${option//-/\\-}" "$man_page" || fail "$man_page lacks $option"
done < <("$prefix/bin/vexil-translate" --help | grep -E '^  -' | sed 's/   .*//' | grep -oE -- '-[-A-Za-z0-9]+')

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

# check_consumer NAME PROGRAM: runs an examples/consumer build on $input.
check_consumer() {
  "$2" "$input" >"$work/$1.out" || fail "examples/consumer ($1) exited with $?"
  diff -u "$expected" "$work/$1.out" || fail "examples/consumer ($1) printed the wrong text"
}

echo "== 1. examples/consumer with find_package(vexil), shared libraries"
quiet cmake -S examples/consumer -B "$work/consumer-shared" -DCMAKE_PREFIX_PATH="$prefix" ||
  fail "configuring examples/consumer against $prefix"
quiet cmake --build "$work/consumer-shared" || fail "building examples/consumer"
check_consumer shared "$work/consumer-shared/vexil-consumer"

echo "== 2. examples/consumer with pkg-config"
command -v pkg-config >/dev/null 2>&1 || vexil_install_optional pkg-config
if command -v pkg-config >/dev/null 2>&1; then
  pcfile="$(find "$prefix" -name vexil.pc | head -n 1)"
  [ -n "$pcfile" ] || fail "no vexil.pc installed under $prefix"
  export PKG_CONFIG_PATH="$(dirname "$pcfile")"
  flags="$(pkg-config --cflags --libs vexil)" || fail "pkg-config does not read $pcfile"
  case " $flags " in *" -std="*) fail "vexil.pc forces a language standard: $flags" ;; esac
  libdir="$(pkg-config --variable=libdir vexil)"
  # shellcheck disable=SC2086 # pkg-config prints one flag per word
  "$cxx" -std=c++20 -Wall -Wextra -Werror examples/consumer/main.cpp $flags -Wl,-rpath,"$libdir" \
    -o "$work/consumer-pc" || fail "building examples/consumer with pkg-config flags: $flags"
  check_consumer pkg-config "$work/consumer-pc"
else
  echo "   (pkg-config not installed: skipped)"
fi

# A quick configuration for the two builds from source: no optimisation,
# no debug information.
fast=(-DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-O0)
if command -v ninja >/dev/null 2>&1; then fast+=(-G Ninja); fi

echo "== 3. static libraries, configured without GoogleTest"
static_build="$work/build-static"
cmake -S . -B "$static_build" "${fast[@]}" -DBUILD_SHARED_LIBS=OFF \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON >"$work/static-configure.log" 2>&1 ||
  { cat "$work/static-configure.log" >&2; fail "configuring without GoogleTest"; }
grep -q 'GoogleTest not found, the tests are left out' "$work/static-configure.log" ||
  fail "a configuration without GoogleTest does not say that the tests are left out"
[ ! -e "$static_build/tests" ] || fail "a configuration without GoogleTest still adds the tests"
# Asking for the tests without GoogleTest is an error that names the package.
if cmake -S . -B "$work/build-no-gtest" "${fast[@]}" -DVEXIL_BUILD_TESTS=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON >"$work/no-gtest.log" 2>&1; then
  fail "-DVEXIL_BUILD_TESTS=ON without GoogleTest configures"
fi
grep -q 'libgtest-dev' "$work/no-gtest.log" || fail "the error for missing GoogleTest names no package"
quiet cmake --build "$static_build" -j "$JOBS" || fail "building static libraries"
static_prefix="$work/prefix-static"
cmake --install "$static_build" --prefix "$static_prefix" >/dev/null
find "$static_prefix" -name libvexil.a | grep -q . || fail "no libvexil.a installed"
! find "$static_prefix" -name 'libvexil*.so*' | grep -q . || fail "a static build installed shared libraries"
quiet cmake -S examples/consumer -B "$work/consumer-static" -DCMAKE_PREFIX_PATH="$static_prefix" ||
  fail "configuring examples/consumer against $static_prefix"
quiet cmake --build "$work/consumer-static" || fail "building examples/consumer (static)"
if ldd "$work/consumer-static/vexil-consumer" | grep -q libvexil; then
  fail "examples/consumer (static) still loads a shared libvexil"
fi
check_consumer static "$work/consumer-static/vexil-consumer"

echo "== 4. examples/consumer with vexil added by add_subdirectory"
quiet cmake -S examples/consumer -B "$work/consumer-subdir" "${fast[@]}" \
  -DVEXIL_SOURCE_DIR="$VEXIL_ROOT" || fail "configuring examples/consumer with add_subdirectory"
quiet cmake --build "$work/consumer-subdir" -j "$JOBS" || fail "building examples/consumer (add_subdirectory)"
check_consumer add_subdirectory "$work/consumer-subdir/vexil-consumer"
# Inside another project vexil adds no tests of its own.
[ ! -e "$work/consumer-subdir/vexil/tests" ] || fail "vexil as a subproject adds its tests"

echo "== install check passed"
