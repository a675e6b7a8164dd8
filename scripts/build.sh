#!/bin/sh
# Configures and builds Tessary into build/ (the program folder is build/bin).
# Extra arguments go to CMake's configure step.
set -eu
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
cmake --build build --parallel "$jobs"
