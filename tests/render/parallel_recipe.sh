#!/usr/bin/env bash
# The manual's recipe for a library spread over several machines, run as
# the manual gives it (read from docs/manual.md, which must give the same
# recipe as the man page) with GNU parallel against two hosts, host1 and
# host2: each an sshd of the test's own on 127.0.0.1, with host and client
# keys of its own, logging in root with a home of the test's (a folder
# mounted over /root, in a mount namespace of that sshd only) and
# harshbloom-render in /usr/local/bin (likewise mounted), as the manual says
# it must be. The inputs' names hold spaces, quotes, non-ASCII letters,
# bytes that are no UTF-8, a newline, leading dashes and the shell's own
# characters. Every output must come back
# equal to a single run's here, the hosts must be left clean, and the recipe
# must fail, naming them, when outputs do not come back.
#
#   tests/render/parallel_recipe.sh BUILD_DIR
#
# sshd logs users in only when run as root: as another user this skips
# (status 77).
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$(dirname "$0")/../.." && pwd)
render="$build/render/harshbloom-render"
probe="$build/tests/render/cross/lv2_dsp_probe"

if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: sshd logs users in only when run as root"
  exit 77
fi
for tool in /usr/sbin/sshd ssh ssh-keygen rsync parallel unshare; do
  command -v "$tool" > /dev/null || { echo "$tool is missing (scripts/deps.sh installs it)"; exit 1; }
done

work=$(mktemp -d)
sshds=()
finish() {
  for pid in "${sshds[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${sshds[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap finish EXIT
trap "exit 1" INT TERM HUP
cd "$work"

# --- The recipe, from the manual and the man page, which must agree.
recipe=$(awk '/^### Over several machines/ { section = 1; next }
              section && /^```sh$/ { block = 1; next }
              block && /^```$/ { exit }
              block { print }' "$source/docs/manual.md")
page=$(awk '/^\.\\" The recipe over several machines/ { section = 1; next }
            section && /^\.nf$/ { block = 1; next }
            block && /^\.fi$/ { exit }
            block { print }' "$source/render/harshbloom-render.1" |
       sed -e 's/\\-/-/g' -e 's/\\e/\\/g' -e 's/\\(aq/'"'"'/g')
if [ -z "$recipe" ] || [ "$recipe" != "$page" ]; then
  echo "the manual's recipe and the man page's differ:"
  diff <(echo "$recipe") <(echo "$page") || true
  exit 1
fi

# --- Keys, and the client's side: an ssh that reads the test's config first
# on the PATH, and a home where parallel has nothing to ask.
ssh-keygen -q -t ed25519 -N '' -C hosts -f host_key
mkdir client
ssh-keygen -q -t ed25519 -N '' -C client -f client/id
echo "hbtest-hosts $(cut -d' ' -f1,2 host_key.pub)" > client/known_hosts
mkdir -p bin local-home/.parallel
touch local-home/.parallel/will-cite
printf '#!/bin/sh\nexec /usr/bin/ssh -F %s "$@"\n' "$work/client/config" > bin/ssh
chmod +x bin/ssh

# sshd's own folder for its unprivileged part, as its package makes it.
[ -d /run/sshd ] || mkdir -m 0755 /run/sshd
[ -d /usr/local/bin ] || { echo "no /usr/local/bin to mount the renderer on"; exit 1; }

# Starts host NAME: its home (0700, as mktemp makes folders: sshd's
# StrictModes wants no one else writing there), its /usr/local/bin, and an
# sshd on a free port. Adds its Host block to the client's config.
start_host() {
  local name=$1 port pid tries
  mkdir -p "hosts/$name/home/.ssh" "hosts/$name/bin"
  chmod 0700 "hosts/$name" "hosts/$name/home"
  cp client/id.pub "hosts/$name/home/.ssh/authorized_keys"
  ln -s "$render" "hosts/$name/bin/harshbloom-render"
  cat > "hosts/$name/sshd_config" <<CONFIG
HostKey $work/host_key
PidFile none
UsePAM no
PermitRootLogin prohibit-password
PubkeyAuthentication yes
PasswordAuthentication no
KbdInteractiveAuthentication no
AuthorizedKeysFile .ssh/authorized_keys
StrictModes yes
UseDNS no
PrintMotd no
PrintLastLog no
LogLevel ERROR
CONFIG
  for tries in 1 2 3 4 5 6 7 8; do
    port=$((20000 + RANDOM % 30000))
    unshare --mount --propagation private sh -c '
      mount --bind "$1/home" /root && mount --bind "$1/bin" /usr/local/bin &&
      exec /usr/sbin/sshd -D -e -f "$1/sshd_config" -o "ListenAddress=127.0.0.1:$2"
    ' sshd "$work/hosts/$name" "$port" 2>> "hosts/$name/sshd.log" &
    pid=$!
    cat >> client/config <<CONFIG
Host $name
  HostName 127.0.0.1
  Port $port
CONFIG
    # Up when it lets the client in; gone when the port was taken.
    for _ in $(seq 1 150); do
      if ssh -F client/config -o ConnectTimeout=10 "$name" true 2> /dev/null; then
        sshds+=("$pid")
        return 0
      fi
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.2
    done
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    sed -i '/^Host '"$name"'$/,$d' client/config
  done
  echo "sshd for $name did not start:"
  cat "hosts/$name/sshd.log"
  exit 1
}
cat > client/config <<CONFIG
Host *
  User root
  IdentityFile $work/client/id
  IdentitiesOnly yes
  HostKeyAlias hbtest-hosts
  UserKnownHostsFile $work/client/known_hosts
  GlobalKnownHostsFile /dev/null
  StrictHostKeyChecking yes
  BatchMode yes
  LogLevel ERROR
CONFIG
start_host host1
start_host host2

# A command run by ssh finds the renderer where the manual says to put it.
if ! found=$(PATH="$work/bin:$PATH" ssh host1 'command -v harshbloom-render'); then
  echo "ssh host1 finds no harshbloom-render"
  exit 1
fi
[ "$found" = /usr/local/bin/harshbloom-render ] || { echo "ssh host1 runs $found"; exit 1; }

# --- A library whose names need quoting everywhere, and a program file.
names=(
  "take1" "two words" "  spaced  out  " "café crème" "日本の音" "it's"
  'say "hi"' "-dash" "--double-dash" 'dollar $HOME' 'back\slash' "star*"
  "semi;colon & amp" "tab	in" "brace {} {.}" 'tick`date`' "(paren) [1]"
  "~tilde" "#hash" "x-hb" $'new\nline' $'\xff\xfe not UTF-8' "a''b\\\"c"
)
mkdir library
i=0
for n in "${names[@]}"; do
  "$probe" --signal "library/$n.wav" $((44100 + (i % 2) * 3900)) "0.$((2 + i % 5))"
  i=$((i + 1))
done
"$probe" --program-file 40 library/mine.rn

# A single run, here.
"$render" -f library/mine.rn -o single/ library/*.wav

# Runs the recipe from $work; its status, what it said in recipe.log.
run_recipe() {
  (export HOME="$work/local-home" PATH="$work/bin:$PATH" PARALLEL="--joblog +$work/jobs.log"
   bash -c "$1") > recipe.log 2>&1
}
# What the hosts kept, apart from their .ssh.
left_on_hosts() {
  find hosts/host1/home hosts/host2/home -mindepth 1 -path '*/.ssh' -prune -o -print
}

status=0
fail() { echo "$*"; status=1; }

# --- The recipe: every output back, equal to the single run's.
start=$(date +%s)
run_recipe "$recipe" || fail "the recipe ended with status $?"
echo "the recipe rendered ${#names[@]} files over two hosts in $(($(date +%s) - start)) s"
for n in "${names[@]}"; do
  if [ ! -f "library/out/$n-hb.wav" ]; then
    fail "library/out/$n-hb.wav did not come back"
  elif ! cmp -s "library/out/$n-hb.wav" "single/$n.wav"; then
    fail "library/out/$n-hb.wav differs from the single run's"
  fi
done
extra=$(find library/out -type f -printf x | wc -c)
[ "$extra" -eq "${#names[@]}" ] || fail "library/out holds $extra files, not ${#names[@]}"
for h in host1 host2; do
  awk -F'\t' -v h=$h '$2 == h { found = 1 } END { exit !found }' jobs.log || fail "$h rendered nothing"
done
left=$(left_on_hosts)
[ -z "$left" ] || fail "the hosts kept: $left"
if [ $status -ne 0 ]; then
  echo "--- what the recipe said"; cat recipe.log
  echo "--- its jobs"; cat jobs.log
  exit 1
fi

# --- Outputs that do not come back: the recipe fails and names each.
# Without RSYNC_OLD_ARGS an rsync of 3.2.4 or later takes parallel's quoted
# remote names as names, and brings back none with a character that needs
# quoting; any other rsync brings back all. Either way the recipe's status
# and its message must tell the truth.
rm -rf library/out
run_recipe "${recipe//RSYNC_OLD_ARGS=1/RSYNC_OLD_ARGS=}" && lost=0 || lost=$?
back=0
for n in "${names[@]}"; do
  if [ -f "library/out/$n-hb.wav" ]; then
    back=$((back + 1))
    cmp -s "library/out/$n-hb.wav" "single/$n.wav" || fail "library/out/$n-hb.wav differs from the single run's"
  else
    [[ $'\n'$(< recipe.log)$'\n' == *$'\n'"not brought back: out/$n-hb.wav"$'\n'* ]] ||
      fail "the recipe did not name out/$n-hb.wav as lost"
  fi
done
if [ $back -lt ${#names[@]} ] && [ $lost -eq 0 ]; then
  fail "$((${#names[@]} - back)) outputs did not come back, and the recipe ended with status 0"
fi
if [ $back -eq ${#names[@]} ] && [ $lost -ne 0 ]; then
  fail "every output came back, and the recipe ended with status $lost"
fi
echo "without RSYNC_OLD_ARGS, $back of ${#names[@]} came back; the recipe ended with status $lost"
left=$(left_on_hosts)
[ -z "$left" ] || fail "the hosts kept: $left"
if [ $status -ne 0 ]; then
  echo "--- what the recipe said"; cat recipe.log
  exit 1
fi
echo "the parallel recipe gives the single run's files"
