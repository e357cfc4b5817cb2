#!/usr/bin/env bash
# Fails when a tracked C++ file differs from what the project's .clang-format
# makes of it, and names the lines. Run clang-format -i on them to mend.
set -euo pipefail
cd "$(dirname "$0")/.."
# in batches on every core: one clang-format over every file takes half a minute
git ls-files -z -- '*.cpp' '*.h' | xargs -0 -r -n 64 -P "$(nproc)" clang-format --dry-run -Werror
