#!/usr/bin/env bash
# Sets everything up, builds the optimised program and runs it from the
# project folder (the game data lives in base/). Arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")"
./setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKU_TESTS=OFF -DKU_BENCH=OFF >/dev/null
cmake --build build/release --target vork3
exec build/release/vork3 "$@"
