#!/usr/bin/env bash
# Sets everything up, builds the optimised program and runs it from the
# project folder (the game data lives in base/). Arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")"
./setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKU_TESTS=OFF -DKU_BENCH=OFF >/dev/null
cmake --build build/release --target vork3
if [ -z "${DISPLAY:-}" ]; then
  # no display to open a window on: a virtual one stands in
  echo "run.sh: DISPLAY is not set; running under a virtual X server (xvfb-run)" >&2
  exec xvfb-run -a -s "-screen 0 1280x1024x24" build/release/vork3 "$@"
fi
exec build/release/vork3 "$@"
