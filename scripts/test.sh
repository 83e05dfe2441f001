#!/usr/bin/env bash
# Installs what is missing, configures, builds everything (the program, the
# plug-in's bundle, the benchmarks, the tests) and runs every test.
#   scripts/test.sh                      # build/ with the normal flags
#   HB_BUILD_DIR=build-asan scripts/test.sh -DHB_SANITIZE=ON -DHB_BENCH=OFF
# Extra arguments go to cmake's configure step.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
build="${HB_BUILD_DIR:-build}"
jobs="$(nproc 2>/dev/null || echo 4)"
export LC_ALL=C
# Under the sanitizers: GCC 12's runtime, hooked on __tls_get_addr, can take
# a thread's dynamic TLS block for an old glibc's and record a false range,
# which the leak checker's scan at exit then reads and dies on ("Tracer
# caught signal 11"). The hook is left off; it serves glibc before 2.25.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}intercept_tls_get_addr=0"
# The benchmarks are built unless an argument says otherwise (a folder that
# scripts/run.sh of an older version configured without them gets them).
cmake -S . -B "$build" -DHB_BENCH=ON "$@"
cmake --build "$build" -j "$jobs"
# The JACK client library keeps a metadata store (Berkeley DB) in
# /dev/shm/jack_db-UID, shared by every client of the user. A client killed
# while it made the store leaves a region file of no length, and every JACK
# client opened after that dies of SIGBUS in the library, test servers and
# the program alike: such a store is removed (the next client makes it anew).
jack_db=/dev/shm/jack_db-$(id -u)
if [ -d "$jack_db" ] && find "$jack_db" -maxdepth 1 -name '__db.*' -size 0 | grep -q .; then
  echo "Removing $jack_db: a region file of JACK's metadata store is empty (a client was killed while making it)"
  rm -rf "$jack_db"
fi
status=0
ctest --test-dir "$build" --output-on-failure -j "$jobs" || status=$?
if [ "$status" -ne 0 ]; then
  # The end of each failed test's output again, last, where a log that is
  # read from its end shows it.
  bash scripts/failed_output.sh "$build"
  exit "$status"
fi
