#!/usr/bin/env bash
# Checks that the C++ sources are clang-format clean (.clang-format at the
# root); lists the files that are not and exits 1. With --fix, formats them.
#   scripts/check-format.sh [--fix]
# CLANG_FORMAT names the binary (default clang-format).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

clang_format="${CLANG_FORMAT:-clang-format}"
if ! command -v "$clang_format" >/dev/null 2>&1; then
  echo "error: $clang_format not found; install the Debian package clang-format" >&2
  exit 2
fi

# Our C++ sources; the expected outputs under docs/examples/ are generated text.
roots=()
for dir in include lib tools tests bench fuzz examples docs/examples/embedding; do
  [ -d "$dir" ] && roots+=("$dir")
done
mapfile -t files < <(find "${roots[@]}" -type f \( -name '*.h' -o -name '*.cpp' \) | sort)

if [ "${1:-}" = "--fix" ]; then
  "$clang_format" -i "${files[@]}"
  exit 0
fi

unformatted=()
for file in "${files[@]}"; do
  if ! "$clang_format" --dry-run --Werror "$file" >/dev/null 2>&1; then
    unformatted+=("$file")
  fi
done
if [ "${#unformatted[@]}" -gt 0 ]; then
  echo "not clang-format clean (fix with scripts/check-format.sh --fix):" >&2
  printf '  %s\n' "${unformatted[@]}" >&2
  exit 1
fi
echo "all ${#files[@]} C++ files are clang-format clean"
