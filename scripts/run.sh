#!/usr/bin/env bash
# Builds the whole product (the program, the plug-in's bundle with both
# modules and the images, the manual page) and starts the program.
# Arguments go to the program (scripts/run.sh --help).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
build="${HB_BUILD_DIR:-build}"
# The benchmarks are configured too, so that a later `cmake --build` of the
# same folder builds them as scripts/test.sh does.
cmake -S . -B "$build" -DHB_BENCH=ON
cmake --build "$build" --target product -j "$(nproc 2>/dev/null || echo 4)"
exec "$build/app_wrapper/harshbloom" "$@"
