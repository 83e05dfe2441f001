#!/usr/bin/env bash
# The editor's X traffic by page: what the program and the plug-in's editor
# (in the tests' own host) send their X server per second, counted by a
# proxy between them (tests/common/x11_count_proxy.h), at rest, on silence
# and with music on the scope page, with MIT-SHM offered and without.
# Runs the traffic tests and keeps their figures with the machine and its
# load in bench/editor/x_traffic.txt.
#   bench/editor/x_traffic.sh [build folder]
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${1:-build}"
out=bench/editor/x_traffic.txt
{
  echo "# X traffic by page, bytes a second to the X server (x_traffic.sh)"
  echo "# $(date -u +%Y-%m-%d) $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg), $(uname -m)"
  echo "## the program"
  "$build/tests/common/hb_with_display" -- true >/dev/null 2>&1 || true
  "$build/tests/onscreen/onscreen_program_traffic_tests" 2>/dev/null | grep "bytes/s" || true
  echo "## the plug-in's editor in the tests' own host"
  "$build/tests/common/hb_with_display" --screen 1280x1200x24 -- \
    "$build/tests/onscreen/onscreen_host_traffic_tests" 2>/dev/null | grep "bytes/s" || true
} > "$out"
cat "$out"
