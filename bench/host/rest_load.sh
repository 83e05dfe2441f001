#!/usr/bin/env bash
# The standalone program at rest: how much of a core it takes and whether it
# starts threads while nothing happens. It runs the program under xvfb-run on
# a JACK server of its own (dummy driver, silence in), with its settings in a
# temporary HOME, and measures its CPU time from /proc over a span in three
# states: the plug-in page shown, the window covered by another one, and the
# window minimised (under openbox, when it is installed). Threads started are
# counted with strace (when installed) and by watching /proc/PID/task.
#
#   bench/host/rest_load.sh [build folder] [seconds per state]
#
# Defaults: build, 60 seconds.
set -euo pipefail

build=${1:-build}
seconds=${2:-60}
here=$(cd "$(dirname "$0")/../.." && pwd)
program=$(cd "$build" && pwd)/app_wrapper/harshbloom
[ -x "$program" ] || { echo "no program at $program (build it first)" >&2; exit 1; }
for tool in xvfb-run jackd xdotool; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed (scripts/deps.sh)" >&2; exit 1; }
done

work=$(mktemp -d)
server="hbrest_$$"
jack_pid=""
cleanup() {
  [ -n "$jack_pid" ] && kill "$jack_pid" 2>/dev/null && wait "$jack_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

JACK_NO_AUDIO_RESERVATION=1 jackd -n "$server" --no-realtime -d dummy -r 44100 -p 512 -C 2 -P 2 \
  >"$work/jackd.log" 2>&1 &
jack_pid=$!
for _ in $(seq 100); do
  JACK_DEFAULT_SERVER=$server JACK_NO_START_SERVER=1 jack_lsp >/dev/null 2>&1 && break
  sleep 0.1
done

mkdir -p "$work/home"
# The measuring runs inside the X session; it reports on standard output.
cat >"$work/measure.sh" <<'EOF'
#!/usr/bin/env bash
set -u
program=$1 seconds=$2 work=$3
"$program" >"$work/out.log" 2>"$work/err.log" &
pid=$!
main=""
for _ in $(seq 300); do
  main=$(xdotool search --onlyvisible --name '^Harshbloom' 2>/dev/null | head -1)
  [ -n "$main" ] && break
  sleep 0.1
done
[ -n "$main" ] || { echo "the window did not show"; cat "$work/err.log"; kill $pid; exit 1; }
sleep 5  # start-up settles

ticks() {  # user + system time of the whole process, in clock ticks
  local s; s=$(cat /proc/$pid/stat); s=${s##*) }
  set -- $s; echo $(( ${12} + ${13} ))
}
tids() { ls /proc/$pid/task 2>/dev/null | sort -n; }
# Each thread's id, name, user + system ticks and times it went to sleep,
# one per line.
thread_ticks() {
  local tid s name sleeps
  for tid in $(tids); do
    s=$(cat /proc/$pid/task/$tid/stat 2>/dev/null) || continue
    sleeps=$(awk '/^voluntary_ctxt_switches/ { print $2 }' /proc/$pid/task/$tid/status 2>/dev/null)
    name=${s#*(}; name=${name%%)*}; s=${s##*) }
    set -- $s; echo "$tid ${name// /_} $(( ${12} + ${13} )) ${sleeps:-0}"
  done
}
hz=$(getconf CLK_TCK)

measure() {  # $1: what is measured
  local before after t0 t1 seen=" $(tids | tr '\n' ' ') " new=0 tid
  before=$(ticks); t0=$(date +%s.%N)
  thread_ticks >"$work/threads.before"
  local end=$(( $(date +%s) + seconds ))
  while [ "$(date +%s)" -lt "$end" ]; do
    for tid in $(tids); do
      case "$seen" in *" $tid "*) ;; *) seen="$seen$tid "; new=$((new + 1));; esac
    done
    sleep 0.02
  done
  after=$(ticks); t1=$(date +%s.%N)
  thread_ticks >"$work/threads.after"
  awk -v what="$1" -v d=$((after - before)) -v hz="$hz" -v t0="$t0" -v t1="$t1" -v n="$new" \
      -v threads="$(tids | wc -l)" \
      'BEGIN { printf "%-26s %6.3f %% of a core over %.0f s; %d threads; %d new threads seen\n",
               what, 100 * d / hz / (t1 - t0), t1 - t0, threads, n }'
  # Per thread, those that ran at all, and how often each woke (the audio
  # thread wakes once a period: 44100 / 512, some 86 times a second).
  awk -v hz="$hz" -v t0="$t0" -v t1="$t1" 'NR == FNR { b[$1] = $3; w[$1] = $4; next }
    { d = $3 - b[$1]; if (d > 0) printf "    thread %-8s %-16s %6.3f %%, %6.1f wakes/s\n", $1, $2,
        100 * d / hz / (t1 - t0), ($4 - w[$1]) / (t1 - t0) }' \
    "$work/threads.before" "$work/threads.after"
}

clones() {  # thread and process starts over 10 s, as strace sees them
  if ! command -v strace >/dev/null; then echo "strace is not installed: no count of thread starts"; return; fi
  timeout -s INT 10 strace -f -qq -e trace=clone,clone3,fork,vfork -p "$pid" -o "$work/clones.txt" \
    2>/dev/null
  echo "thread starts in 10 s (strace): $(grep -c -E 'clone|fork' "$work/clones.txt" || true)"
}

measure "plug-in page shown"
clones
if command -v xlogo >/dev/null; then
  xlogo -geometry 1600x1400+0+0 &
  cover=$!
  sleep 2
  measure "covered by another window"
  kill $cover; wait $cover 2>/dev/null
  sleep 1
fi
if command -v openbox >/dev/null; then
  openbox >/dev/null 2>&1 &
  wm=$!
  sleep 2
  xdotool windowminimize "$main"
  sleep 2
  measure "minimised (openbox)"
  kill $wm; wait $wm 2>/dev/null
fi
kill -TERM $pid
wait $pid 2>/dev/null
EOF
chmod +x "$work/measure.sh"

HOME=$work/home XDG_CONFIG_HOME= XDG_STATE_HOME= LC_ALL=C NO_AT_BRIDGE=1 \
  JACK_DEFAULT_SERVER=$server JACK_NO_START_SERVER=1 \
  xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$work/measure.sh" "$program" "$seconds" "$work"
