#!/usr/bin/env bash
# Qtractor with the plug-in of this build, for trying the editor by hand on
# a display, a JACK server and a home folder of its own (what the README's
# Qtractor paragraph was checked with). Needs qtractor, xvfb-run, jackd,
# gcc; openbox unless --no-wm.
#   tests/lv2_editor/qtractor/run.sh [--no-wm] [session.qtr]
# It prints the display and the folder of the run; take screenshots with
#   DISPLAY=... XAUTHORITY=... import -window root shot.png
# and drive it with xdotool the same way. Qtractor quitting ends the run.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
wm=1
if [ "${1:-}" = --no-wm ]; then wm=0; shift; fi
session="${1:+$(realpath "$1")}"
[ -d "$root/build/lv2/harshbloom.lv2" ] || { echo "build the plug-in first" >&2; exit 1; }

run="$(mktemp -d /tmp/hb-qtractor.XXXXXX)"
mkdir -p "$run/home" "$run/xdg" && chmod 700 "$run/xdg"
# Containers have no MIDI sequencer device, without which Qtractor's
# engine does not start.
gcc -O1 -shared -fPIC -o "$run/no_sequencer.so" "$here/no_sequencer.c" -ldl

export HOME="$run/home" XDG_CONFIG_HOME="$run/home/.config" XDG_RUNTIME_DIR="$run/xdg"
export XDG_CACHE_HOME="$run/home/.cache" XDG_DATA_HOME="$run/home/.local/share"
export JACK_DEFAULT_SERVER="hbqtr$$" LV2_PATH="$root/build/lv2"
export HB_RUN="$run" HB_WM="$wm" HB_SESSION="$session" HB_SHIM="$run/no_sequencer.so"

xvfb-run -a -s "-screen 0 1600x1200x24 -nolisten tcp" bash -c '
  set -u
  pids=()
  trap "kill \${pids[*]} 2>/dev/null; wait" EXIT
  if [ "$HB_WM" = 1 ]; then openbox >"$HB_RUN/openbox.log" 2>&1 & pids+=($!); fi
  jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 >"$HB_RUN/jack.log" 2>&1 & pids+=($!)
  for _ in $(seq 100); do jack_lsp >/dev/null 2>&1 && break; sleep 0.2; done
  echo "DISPLAY=$DISPLAY XAUTHORITY=$XAUTHORITY JACK_DEFAULT_SERVER=$JACK_DEFAULT_SERVER"
  echo "run folder: $HB_RUN"
  cd "$HB_RUN"
  LD_PRELOAD="$HB_SHIM" qtractor ${HB_SESSION:+"$HB_SESSION"} >"$HB_RUN/qtractor.log" 2>&1
  echo "Qtractor ended with status $?"
'
