# Sourced by the scripts that run a host or the program on a desktop of
# their own (bench/editor/ardour_sizes.sh, docs/make_pictures.sh): a
# temporary folder as HOME, removed at the end with every process started
# here, and:
#   start_display WxH DPI   an Xvfb of its own (DISPLAY set), Xft.dpi set
#                           unless DPI is 0, openbox on it
#   start_jack              a JACK server of its own with the dummy driver,
#                           the default one from then on
#   stop_all                ends what was started (the folder stays)
work=$(mktemp -d)
pids=()
stop_all() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  pids=()
}
trap 'stop_all; rm -rf "$work"' EXIT
mkdir -p "$work/home"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory
unset GDK_SCALE QT_SCALE_FACTOR GDK_DPI_SCALE

start_display() {
  local n=$((70 + RANDOM % 200))
  while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 "${1}x24" -nolisten tcp -noreset >/dev/null 2>&1 &
  pids+=($!)
  export DISPLAY=":$n"
  for _ in $(seq 50); do xprop -root >/dev/null 2>&1 && break; sleep 0.1; done
  [ "$2" = 0 ] || xprop -root -format RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "Xft.dpi: $2"
  openbox >/dev/null 2>&1 &
  pids+=($!)
  sleep 1
}

start_jack() {
  export JACK_DEFAULT_SERVER="hbdesk${DISPLAY#:}" JACK_NO_START_SERVER=1
  JACK_NO_AUDIO_RESERVATION=1 jackd -n "$JACK_DEFAULT_SERVER" --no-realtime -d dummy -r 48000 \
    -p 512 >/dev/null 2>&1 &
  pids+=($!)
  sleep 1.5
}
