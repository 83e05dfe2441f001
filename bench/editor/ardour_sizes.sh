#!/usr/bin/env bash
# The plug-in's editor inside Ardour's window at Ardour's own scales and the
# desktop's, measured: each case on an X server of its own (Xvfb, openbox)
# and a JACK server of its own (dummy driver), with a session holding the
# plug-in on its master bus whose editor window opens with the session.
# Prints the plug-in window's and the editor's X geometry. Not a test: the
# Ardour GUI is driven through its dialogs by clicks (Audio/MIDI Setup's
# "Connect to JACK"), which a new Ardour may move.
#   bench/editor/ardour_sizes.sh [build folder]     (default: build)
# Needs Debian's ardour, Xvfb, openbox, xdotool, xprop, xwininfo, jackd.
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
maker="$here/../../tests/lv2/data/make_ardour_session.sh"
. "$here/desktop_session.sh"

# Ardour 7.3's AVX-512 code overruns its buffers: every other FPU feature.
export ARDOUR_FPU_FLAGS=127
mkdir -p "$HOME/.config/ardour7"

"$maker" "$build/lv2" "$work" hbsize 'return {}' >/dev/null 2>&1
# The plug-in's editor window opens with the session, at the size it asks.
sed -i 's|</Session>|  <Extra>\n    <UI>\n      <Window name="P-28-221" visible="1" x-off="-1" y-off="-1" x-size="-1" y-size="-1" custom-ui="1"/>\n    </UI>\n  </Extra>\n</Session>|' \
  "$work/hbsize/hbsize.ardour"
grep -q 'id="221" name="Harshbloom"' "$work/hbsize/hbsize.ardour" ||
  { echo "the session's plug-in is not processor 221 of route 28" >&2; exit 1; }
cp -r "$work/hbsize" "$work/clean"

# One case: screen, Xft.dpi (0: none), Ardour's GUI and font scaling (%).
measure() {
  rm -rf "$work/hbsize"
  cp -r "$work/clean" "$work/hbsize"
  # Ardour's own settings: its first run over (.a7), JACK as its audio
  # system, its scaling.
  touch "$HOME/.config/ardour7/.a7"
  cat >"$HOME/.config/ardour7/config" <<END
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="default-session-parent-dir" value="$HOME"/>
  </Config>
  <Extra>
    <AudioMIDISetup>
      <EngineStates>
        <State backend="JACK" driver="" device="" input-device="" output-device="" sample-rate="48000"
               buffer-size="512" n-periods="0" input-latency="0" output-latency="0" lm-input=""
               lm-output="" active="1" use-buffered-io="0" midi-option="" lru="1">
          <MIDIDevices/>
        </State>
      </EngineStates>
    </AudioMIDISetup>
  </Extra>
</Ardour>
END
  printf '<?xml version="1.0" encoding="UTF-8"?>\n<Ardour>\n  <UI>\n    <Option name="font-scale" value="%d"/>\n  </UI>\n</Ardour>\n' \
    $(($3 * 1024)) >"$HOME/.config/ardour7/ui_config"
  start_display "$1" "$2"
  start_jack
  LV2_PATH="$build/lv2:/usr/lib/lv2" ardour "$work/hbsize/hbsize.ardour" >"$work/ardour.log" 2>&1 &
  pids+=($!)
  local last="" same=0 plug="" ed="" id X Y WIDTH HEIGHT SCREEN WINDOW
  for _ in $(seq 240); do
    sleep 1
    if id=$(xdotool search --onlyvisible --name "Audio/MIDI Setup" 2>/dev/null | head -1) && [ -n "$id" ]; then
      # Its button at the bottom right: Connect to JACK (or Start).
      eval "$(xdotool getwindowgeometry --shell "$id")"
      xdotool mousemove $((X + WIDTH - 70)) $((Y + HEIGHT - 30)) click 1
      continue
    fi
    plug=$(xwininfo -root -tree | grep '"Master: Harshbloom' | head -1 || true)
    ed=$(xwininfo -root -tree | grep '("editor" "Harshbloom")' | head -1 || true)
    if [ -z "$plug" ]; then
      # A message without a title in front (the engine's device changed):
      # its OK.
      if id=$(xdotool getactivewindow 2>/dev/null) && [ -z "$(xdotool getwindowname "$id" 2>/dev/null)" ]; then
        xdotool key Return
      fi
      continue
    fi
    if [ -n "$ed" ] && [ "$plug $ed" = "$last" ]; then same=$((same + 1)); else same=0; fi
    last="$plug $ed"
    [ "$same" -ge 3 ] && break
  done
  size() { echo "$1" | grep -oE '[0-9]+x[0-9]+[+-][0-9]+[+-][0-9]+' | head -1 | sed 's/[+-].*//'; }
  printf '%-10s Xft.dpi %-4s Ardour %3s%%   plug-in window %-10s editor %s\n' "$1" "$2" "$3" \
    "$(size "$plug")" "$(size "$ed")"
  stop_all
}

measure 3840x2160 0 100
measure 3840x2160 192 100
measure 3840x2160 0 150
measure 3840x2160 0 200
measure 1920x1080 0 100
measure 1920x1080 0 150
measure 1920x1080 0 200
measure 2560x1440 0 200
measure 1366x768 0 100
measure 1366x768 192 100
measure 1366x768 0 200
