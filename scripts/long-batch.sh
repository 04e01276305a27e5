#!/usr/bin/env bash
# Runs a long batch of random programs through the translator, on demand:
# every form of each program translated, built with g++ and clang++, run, and
# checked against what the generator computed. Prints how many programs were
# generated, translated, compiled, run and agreed; the failing forms are kept
# in build/program-failures.
#
#   scripts/long-batch.sh [COUNT [SEED]]     (default 10000 programs, seed 1)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$VEXIL_ROOT"

count="${1:-10000}"
seed="${2:-1}"
vexil_check_prerequisites
vexil_build build -- vexil-translate

echo "== $count programs of seed $seed, $JOBS jobs"
exec python3 tests/compile/check_programs.py --tool build/vexil-translate \
  --features build/tests/compile_features.txt --prelude tests/prelude \
  --seed "$seed" --count "$count" --jobs "$JOBS" --failures build/program-failures
