#!/usr/bin/env bash
# Makes an Ardour session with the plug-in on its master bus, with the
# plug-in's bundle found in <LV2 folder>, and exports what it renders
# (32-bit float WAV) beside it:
#   make_ardour_session.sh <LV2 folder> <output folder> <name> '<controls>'
# <controls>: a Lua table of control labels and port values, e.g.
#   'return { ["Output Volume"] = 0.5 }'
# Needs Debian's ardour (ardour7-lua, ardour7-new_session, ardour7-export).
set -euo pipefail
lv2="$(cd "$1" && pwd)"
out="$2"
name="$3"
controls="$4"
here="$(cd "$(dirname "$0")" && pwd)"
session="$out/$name"
rm -rf "$session"
mkdir -p "$out"
ardour7-new_session -s 48000 "$session" "$name" >/dev/null
LV2_PATH="$lv2" ardour7-lua "$here/make_ardour_session.lua" "$session" "$name" "$controls"
sed -i 's/flags="IsRangeMarker"/flags="IsSessionRange"/' "$session/$name.ardour"
LV2_PATH="$lv2" ardour7-export -b float -o "$out/$name.wav" "$session" "$name" >/dev/null
# What the session needs to open again, and no more.
rm -rf "$session"/{analysis,dead,export,externals,peaks,interchange,instant.xml,*.bak,*.pending}
echo "wrote $session and $out/$name.wav"
