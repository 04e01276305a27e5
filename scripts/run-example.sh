#!/usr/bin/env bash
# Builds vexil-translate, translates examples/matmul.vx to C++, then compiles
# and runs the C++ it wrote.
set -euo pipefail
# shellcheck source=scripts/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$VEXIL_ROOT"

vexil_check_prerequisites
vexil_build build -- vexil-translate

mkdir -p build/examples
echo "== build/vexil-translate --vexil-to-cpp examples/matmul.vx -o build/examples/matmul.cpp"
build/vexil-translate --vexil-to-cpp examples/matmul.vx -o build/examples/matmul.cpp
cat build/examples/matmul.cpp

echo "== compiling and running build/examples/matmul.cpp"
"${CXX:-c++}" -std=c++17 -Wall -o build/examples/matmul build/examples/matmul.cpp
build/examples/matmul
