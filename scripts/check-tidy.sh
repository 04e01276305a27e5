#!/usr/bin/env bash
# Runs clang-tidy (.clang-tidy at the root) over the emitter, lib/to_cpp and
# lib/emit, and fails on any finding.
#   scripts/check-tidy.sh [BUILD_DIR]   (default build/; configured with
#                                        compile_commands.json if needed)
# CLANG_TIDY names the binary (default clang-tidy).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$VEXIL_ROOT"

build="${1:-build}"
clang_tidy="${CLANG_TIDY:-clang-tidy}"
if ! command -v "$clang_tidy" >/dev/null 2>&1; then
  echo "error: $clang_tidy not found; install the Debian package clang-tidy" >&2
  exit 2
fi
if [ ! -f "$build/compile_commands.json" ]; then
  cmake -S . -B "$build" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
fi

# The build may be made by GCC, whose warning options clang does not all know.
report="$(mktemp)"
trap 'rm -f "$report"' EXIT
find lib/to_cpp lib/emit -name '*.cpp' -print0 | sort -z |
  xargs -0 -P "$JOBS" -n 1 "$clang_tidy" -p "$build" --quiet \
    --extra-arg=-Wno-unknown-warning-option >"$report" 2>/dev/null || true
if grep -qE '(warning|error):' "$report"; then
  cat "$report"
  echo "== clang-tidy found problems in lib/to_cpp or lib/emit" >&2
  exit 1
fi
echo "clang-tidy: lib/to_cpp and lib/emit are clean"
