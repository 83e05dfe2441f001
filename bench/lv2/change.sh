#!/usr/bin/env bash
# What program changes and a moving control cost the audio thread: runs
# change_bench (see change_bench.cpp) and keeps its table in
# bench/lv2/change.txt, with the machine and its load beside it. What the
# file holds from its "Notes" line on (the notes, earlier figures) is kept.
#   bench/lv2/change.sh [build folder] [changes] [seed] [runs]
# HB_CHANGE_OUT=<file> writes elsewhere (the table also goes to the screen).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
out=${HB_CHANGE_OUT:-$here/change.txt}
cpu=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')
type=$(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$build/CMakeCache.txt")
load() { cut -d' ' -f1-3 /proc/loadavg; }
{
  echo "Program changes and a moving control on the audio thread"
  echo "========================================================"
  echo
  echo "Measured $(date -u +%Y-%m-%d) on $(nproc) processors ($cpu), $type build;"
  echo "load average before: $(load)."
  echo
  "$build/bench/lv2/change_bench" "${2:-40}" "${3:-1}" "${4:-3}"
  echo
  echo "Load average after: $(load)."
} | tee "$out.new"
if [ -f "$out" ] && grep -q '^Notes$' "$out"; then
  { echo; sed -n '/^Notes$/,$p' "$out"; } >>"$out.new"
fi
mv "$out.new" "$out"
