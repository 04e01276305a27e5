#!/usr/bin/env bash
# Builds the libraries and tests/threads/threads_test.cpp with
# ThreadSanitizer into BUILD_DIR/tsan (objects are kept, so a second run
# rebuilds only what changed) and runs the test: contexts used on separate
# threads must not race. Exits 77 (skipped) when the compiler cannot build
# or run a program with ThreadSanitizer here.
#   scripts/tsan-test.sh [BUILD_DIR]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$root/build}/tsan"
cxx="${CXX:-g++}"
mkdir -p "$out"

probe="$out/probe.cpp"
printf '#include <thread>\nint main() { std::thread t([] {}); t.join(); }\n' > "$probe"
if ! "$cxx" -fsanitize=thread -pthread "$probe" -o "$out/probe" 2>/dev/null || ! "$out/probe"; then
  echo "skipped: $cxx cannot build or run a ThreadSanitizer program here"
  exit 77
fi

flags=(-std=c++20 -O1 -g -fsanitize=thread -pthread -I"$root/include" -I"$root/lib")
sources=("$root"/lib/{orvan,ir,dialects,text,verifier,translation,emit,to_cpp}/*.cpp "$root/tests/threads/threads_test.cpp")
objects=()
pending=()
for source in "${sources[@]}"; do
  object="$out/$(echo "${source#"$root"/}" | tr / _).o"
  objects+=("$object")
  if [[ ! -e "$object" || "$source" -nt "$object" || -n "$(find "$root/include" "$root/lib" -name '*.h' -newer "$object" -print -quit)" ]]; then
    pending+=("$source:$object")
  fi
done
if ((${#pending[@]})); then
  printf '%s\n' "${pending[@]}" |
    xargs -P "${TSAN_JOBS:-4}" -I{} sh -c 'src="${1%%:*}"; obj="${1#*:}"; shift; exec "$@" -c "$src" -o "$obj"' _ {} "$cxx" "${flags[@]}"
fi
"$cxx" "${flags[@]}" "${objects[@]}" -o "$out/threads_test"
TSAN_OPTIONS="halt_on_error=1 exitcode=66 ${TSAN_OPTIONS:-}" "$out/threads_test" 2>"$out/stderr.txt" || {
  status=$?
  cat "$out/stderr.txt" >&2
  exit $status
}
# The broken modules' diagnostics: whole lines, never interleaved.
if grep -v -x "threads.vx:3:16: error: use of undefined value %missing" "$out/stderr.txt" | grep -q .; then
  echo "FAILED: diagnostics of several threads interleaved:" >&2
  cat "$out/stderr.txt" >&2
  exit 1
fi
