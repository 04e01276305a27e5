#!/usr/bin/env bash
# Builds and runs every test twice: a plain build in build/ and one under
# AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/. Fails when
# either fails; both run, so one report shows every failure.
set -euo pipefail
# shellcheck source=scripts/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$VEXIL_ROOT"

vexil_check_prerequisites
# tcc is the third compiler of the C cases (with gcc as C11 and as C99).
vexil_install_optional clang libclang-rt-14-dev clang-format tcc

status=0
# The sources must be clang-format clean (.clang-format at the root).
if ! scripts/check-format.sh; then
  echo "== FAILED: formatting" >&2
  status=1
fi

run_suite() {
  local dir="$1"
  shift
  if ! vexil_build "$dir" -DVEXIL_BUILD_TESTS=ON "$@"; then
    echo "== FAILED: build of $dir" >&2
    status=1
    return
  fi
  echo "== testing $dir"
  if ! ctest --test-dir "$dir" --output-on-failure -j "$JOBS" --timeout 900; then
    echo "== FAILED: tests in $dir" >&2
    status=1
  fi
}

run_suite build -DVEXIL_SANITIZE=OFF
# Any leak, overflow or undefined behaviour fails the test that caused it.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_string_checks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
run_suite build-asan -DVEXIL_SANITIZE=ON

# The cross step: the examples and compiled programs, the prelude's test and
# a small batch of random programs built for one other target with Debian's
# cross compilers and run under qemu-user, printing what the host prints.
# i686 by default (32-bit size_t and long, the difference that translations
# have tripped on); VEXIL_CROSS_TARGETS=none skips it, a list runs several.
# A target whose packages cannot be had is skipped with a message.
cross_step() {
  local target
  for target in ${VEXIL_CROSS_TARGETS:-i686}; do
    [ "$target" = none ] && { echo "== cross step skipped (VEXIL_CROSS_TARGETS=none)"; return; }
    vexil_cross_available "$target" || continue
    echo "== cross step: $target"
    local features=build/tests/compile_features.txt
    python3 tests/prelude/check_prelude.py --features "$features" --prelude tests/prelude \
      --targets "$target" || { echo "== FAILED: the prelude on $target" >&2; status=1; }
    python3 tests/compile/run_programs.py --tool build/vexil-translate --features "$features" \
      --prelude tests/prelude --targets "$target" examples/*.vx tests/compile/*.vx ||
      { echo "== FAILED: the programs on $target" >&2; status=1; }
    python3 tests/compile/check_programs.py --tool build/vexil-translate --features "$features" \
      --prelude tests/prelude --targets "$target" --seed 1 --count 200 --jobs "$JOBS" \
      --failures "build/program-failures/$target" ||
      { echo "== FAILED: the random programs on $target" >&2; status=1; }
  done
}
cross_step

# The install check: installs build/ into a temporary prefix, then builds and runs examples/consumer against it.
scripts/check-install.sh build || status=1

if [ "$status" = 0 ]; then echo "== all tests passed (build and build-asan)"; fi
exit "$status"
