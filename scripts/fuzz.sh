#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in a tree of their own and runs
# each for a given time, seeded from the golden tests, with the format's
# dictionary. New crashes land in BUILD/artifacts/TARGET/; copy each into
# fuzz/regressions/TARGET/ once fixed, where the tests replay it.
#
#   scripts/fuzz.sh [--seconds N] [--workers J] [--build DIR] [TARGET...]
#
# TARGET is parse, roundtrip or translate (default: all three, one after the
# other). --workers J runs J fuzzing processes per target (libFuzzer -fork),
# sharing one corpus in BUILD/corpus/TARGET that grows from run to run.
# Exits 77 (a skip, for ctest) when clang++ or its libFuzzer runtime is
# missing, 1 when a target found a crash, leak, timeout or sanitizer report.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

seconds=60
workers=1
build="$ROOT/build-fuzz"
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds="$2"; shift 2 ;;
    --workers) workers="$2"; shift 2 ;;
    --build) build="$2"; shift 2 ;;
    -h|--help) sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    parse|roundtrip|translate|build) targets+=("$1"); shift ;;
    *) echo "fuzz.sh: unknown argument '$1' (try --help)" >&2; exit 2 ;;
  esac
done
[ ${#targets[@]} -eq 0 ] && targets=(parse roundtrip translate build)

skip() {
  echo "== SKIPPED: fuzzing: $1" >&2
  echo "   (install the Debian packages clang and libclang-rt-14-dev to fuzz)" >&2
  exit 77
}
CLANGXX="${CLANGXX:-$(command -v clang++ || true)}"
[ -n "$CLANGXX" ] || skip "clang++ not found"
CLANG="${CLANG:-$(dirname "$CLANGXX")/clang}"
probe_dir="$(mktemp -d)"
trap 'rm -rf "$probe_dir"' EXIT
printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char *, unsigned long) { return 0; }\n' \
  >"$probe_dir/probe.cpp"
"$CLANGXX" -fsanitize=fuzzer,address,undefined "$probe_dir/probe.cpp" -o "$probe_dir/probe" 2>/dev/null ||
  skip "$CLANGXX cannot link -fsanitize=fuzzer,address,undefined (no libFuzzer runtime)"

generator=()
if [ ! -f "$build/CMakeCache.txt" ] && command -v ninja >/dev/null 2>&1; then generator=(-G Ninja); fi
echo "== building the fuzz targets in $build"
cmake -S "$ROOT" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER="$CLANGXX" -DCMAKE_C_COMPILER="$CLANG" \
  -DVEXIL_BUILD_FUZZ=ON -DVEXIL_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" \
  --target "${targets[@]/#/vexil-fuzz-}"

# Seeds of this run only: several runs may share one build.
seeds="$probe_dir/seeds"
python3 "$ROOT/fuzz/make_corpus.py" "$seeds"

# The sanitizers' reports end the run; leaks count as findings.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
status=0
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  artifacts="$build/artifacts/$target/"
  mkdir -p "$corpus" "$artifacts"
  inputs=("$corpus" "$seeds")
  [ -d "$ROOT/fuzz/regressions/$target" ] && inputs+=("$ROOT/fuzz/regressions/$target")
  mode=()
  [ "$workers" -gt 1 ] && mode=(-fork="$workers" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
  echo "== fuzzing $target for ${seconds}s with $workers worker(s)"
  found=0
  "$build/fuzz/vexil-fuzz-$target" "${mode[@]}" -max_total_time="$seconds" \
    -dict="$ROOT/fuzz/vexil.dict" -max_len=4096 -timeout=20 -rss_limit_mb=2560 \
    -artifact_prefix="$artifacts" -print_final_stats=1 \
    "${inputs[@]}" 2>"$build/$target.log" || found=1
  # With -fork, findings are written but do not stop the run: count them.
  if ls "$artifacts" 2>/dev/null | grep -q .; then found=1; fi
  grep -E "^(stat::|#[0-9]+ *DONE|INFO: fuzzed for|==[0-9]+==ERROR|SUMMARY)" "$build/$target.log" | tail -8 || true
  if [ "$found" != 0 ]; then
    status=1
    echo "== FAILED: $target: findings in $artifacts, log in $build/$target.log" >&2
    tail -40 "$build/$target.log" >&2
  else
    echo "== $target: no findings"
  fi
done
exit "$status"
