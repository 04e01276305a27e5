#!/usr/bin/env bash
# Builds vexil-translate, translates examples/hello.vx to C++, then compiles
# and runs the C++ it wrote.
set -euo pipefail
# shellcheck source=scripts/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$VEXIL_ROOT"

vexil_check_prerequisites
vexil_build build -- vexil-translate

mkdir -p build/examples
echo "== build/vexil-translate --vexil-to-cpp examples/hello.vx -o build/examples/hello.cpp"
build/vexil-translate --vexil-to-cpp examples/hello.vx -o build/examples/hello.cpp
cat build/examples/hello.cpp

echo "== compiling and running build/examples/hello.cpp"
"${CXX:-c++}" -std=c++17 -Wall -o build/examples/hello build/examples/hello.cpp
build/examples/hello
