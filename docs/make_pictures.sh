#!/usr/bin/env bash
# Makes the pictures of the scaled editor in docs/: the plug-in's editor
# inside jalv.gtk3 at 1x and 2x, and the program at 200 % with a menu open
# and with Preferences. Each on an X server of its own (Xvfb, openbox for the
# title bars), the plug-in's host on a JACK server of its own with the dummy
# driver. Needs Xvfb, openbox, xdotool, xprop, ImageMagick's import, optipng,
# jackd and jalv.gtk3.
#   docs/make_pictures.sh [build folder]      (default: build)
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
docs=$(cd "$(dirname "$0")" && pwd)
. "$docs/../bench/editor/desktop_session.sh"

# The top-level window whose name is exactly $1, once it shows.
window_named() {
  local id=""
  for _ in $(seq 100); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1) && [ -n "$id" ] && break
    sleep 0.2
  done
  [ -n "$id" ] || { echo "no window named $1" >&2; exit 1; }
  echo "$id"
}

# A picture of a window with the frame openbox gives it.
shoot_window() {
  local frame
  frame=$(xwininfo -id "$1" -children | sed -n 's/^ *Parent window id: \(0x[0-9a-f]*\).*/\1/p')
  [ -n "$frame" ] && [ "$(xwininfo -id "$frame" | grep -c 'Absolute')" != 0 ] || frame=$1
  [ "$(xwininfo -id "$frame" | grep -c '(the root window)')" = 0 ] || frame=$1
  import -window "$frame" "$2"
  optipng -quiet -o5 "$2"
}

# The plug-in's editor inside jalv.gtk3 with the given environment.
editor_in_jalv() {
  local out=$1
  shift
  start_display 3840x2160 0
  start_jack
  env "$@" LV2_PATH="$build/lv2" jalv.gtk3 urn:harshbloom:harshbloom >/dev/null 2>&1 &
  pids+=($!)
  local id
  id=$(window_named Harshbloom)
  sleep 3
  shoot_window "$id" "$docs/$out"
  stop_all
}

# The program at 200 % (the desktop's Xft.dpi 192): its File menu open, then
# Preferences.
program_at_200() {
  start_display 3840x2160 192
  start_jack
  HB_OWN_PANELS=1 "$build/app_wrapper/harshbloom" >/dev/null 2>&1 &
  pids+=($!)
  local id
  id=$(window_named Harshbloom)
  sleep 3
  xdotool windowactivate --sync "$id" key F10
  sleep 1
  # The window's top-left part: its title, the strip with the menu open,
  # the editor's first row.
  eval "$(xdotool getwindowgeometry --shell "$id")"
  import -window root -crop "760x460+$((X - 10))+$((Y - 70))" \
    "$docs/program-200-menu.png"
  optipng -quiet -o5 "$docs/program-200-menu.png"
  # Its first item: Preferences.
  xdotool key Return
  local pref
  pref=$(window_named Preferences)
  sleep 1
  shoot_window "$pref" "$docs/program-200-preferences.png"
  stop_all
}

editor_in_jalv editor-in-jalv.png GDK_SCALE=1
editor_in_jalv editor-in-jalv-2x.png GDK_SCALE=2
program_at_200
ls -l "$docs"/editor-in-jalv.png "$docs"/editor-in-jalv-2x.png "$docs"/program-200-*.png
