#!/usr/bin/env bash
# Runs a long batch of random programs through the translator, on demand:
# every form of each program translated, built with g++ and clang++ on the
# host and with Debian's cross compilers for the other targets (run there
# under qemu-user), and checked against what the generator computed. Prints,
# per target, how many programs were generated, translated, compiled, run and
# agreed, and the warnings of each compiler; the failing forms are kept in
# build/program-failures. A warning that the table of reasons in
# tests/compile/check_programs.py does not name fails the batch.
#
#   scripts/long-batch.sh [--count N] [--seed S[,S...]] [--targets host,i686,...|all]
#                         [--jobs J] [--batch B]
#   scripts/long-batch.sh [COUNT [SEED]]     (the older form)
#
# Defaults: 10000 programs of seed 1, on the host, with one job per core.
# Several seeds run one after the other, each with COUNT programs. A cross
# target whose packages are missing is installed when we are root, and
# skipped with a message when it cannot be had.
set -euo pipefail
# shellcheck source=scripts/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$VEXIL_ROOT"

count=10000
seeds=1
targets=host
batch=40
usage() {
  sed -n '2,18p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'
  exit "${1:-2}"
}
positional=()
while [ $# -gt 0 ]; do
  case "$1" in
    --count) count="${2:?}"; shift 2 ;;
    --seed | --seeds) seeds="${2:?}"; shift 2 ;;
    --targets) targets="${2:?}"; shift 2 ;;
    --jobs) JOBS="${2:?}"; shift 2 ;;
    --batch) batch="${2:?}"; shift 2 ;;
    -h | --help) usage 0 ;;
    -*) echo "error: unknown option $1 (see --help)" >&2; exit 2 ;;
    *) positional+=("$1"); shift ;;
  esac
done
[ ${#positional[@]} -ge 1 ] && count="${positional[0]}"
[ ${#positional[@]} -ge 2 ] && seeds="${positional[1]}"
[ ${#positional[@]} -ge 3 ] && { echo "error: too many arguments (see --help)" >&2; exit 2; }
for value in "$count" "$JOBS" "$batch" ${seeds//,/ }; do
  [[ "$value" =~ ^[0-9]+$ ]] || { echo "error: not a number: $value" >&2; exit 2; }
done
[ "$targets" = all ] && targets=host,i686,armhf,aarch64,riscv64,s390x

vexil_check_prerequisites
vexil_install_optional clang
# The cross targets that can be had; the others are named and skipped.
available=()
for target in ${targets//,/ }; do
  if [ "$target" = host ] || vexil_cross_available "$target"; then available+=("$target"); fi
done
if [ ${#available[@]} -eq 0 ]; then
  echo "error: none of the targets $targets can be built for" >&2
  exit 1
fi
vexil_build build -DVEXIL_BUILD_TESTS=ON -- vexil-translate

status=0
for seed in ${seeds//,/ }; do
  joined="$(IFS=,; echo "${available[*]}")"
  echo "== $count programs of seed $seed on $joined, $JOBS jobs"
  python3 tests/compile/check_programs.py --tool build/vexil-translate \
    --features build/tests/compile_features.txt --prelude tests/prelude \
    --seed "$seed" --count "$count" --targets "$joined" --jobs "$JOBS" --batch "$batch" \
    --failures "build/program-failures/seed-$seed" || status=1
done
exit "$status"
