#!/usr/bin/env bash
# scripts/deps.sh while another apt or dpkg holds a lock: the real apt-get,
# told by APT_CONFIG to keep its package lists, cache, dpkg status and locks
# in a folder of the test's own, with a repository of one stand-in package
# there and a dpkg that only notes what it is asked to do (stand-ins for id
# and dpkg-query make deps.sh, as root, find that package missing). A
# process holds apt's locks as apt does (fcntl), for a while or past the
# bound: deps.sh must wait and install, or give up at the bound with a
# clear message and a failing status, installing nothing. Nothing of the
# machine's own apt is touched.
#   tests/product/deps_lock_test.sh <source folder>
set -uo pipefail
src=$1
for tool in apt-get dpkg-deb dpkg-scanpackages python3; do
  command -v "$tool" > /dev/null || { echo "$tool is missing (scripts/deps.sh installs it)"; exit 1; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/hb-deps-lock.XXXXXX")
holder=""
finish() {
  [ -z "$holder" ] || { kill "$holder" 2>/dev/null; wait "$holder" 2>/dev/null; }
  rm -rf "$work"
}
trap finish EXIT
cd "$work" || exit 1

# The stand-ins deps.sh calls first.
mkdir bin
printf '#!/bin/sh\n[ "$1" = -u ] && echo 0\n' > bin/id
cat > bin/dpkg-query <<'STUB'
#!/bin/sh
for p; do :; done
case " $HB_FAKE_MISSING " in *" $p "*) exit 1 ;; esac
printf 'install ok installed'
STUB
printf '#!/bin/sh\necho "dpkg $*" >> "%s/dpkg.log"\n' "$work" > bin/dpkg
chmod +x bin/*

# The private root: dpkg's folder, the lists, the cache, and a repository
# holding "jalv", a package deps.sh installs.
mkdir -p admin/updates admin/info lists/partial cache/archives/partial state log \
  etc/apt.conf.d etc/sources.list.d etc/preferences.d repo package/DEBIAN
touch admin/status
printf 'Package: jalv\nVersion: 0.1\nArchitecture: all\nMaintainer: Test <test@localhost>\nDescription: stand-in\n' \
  > package/DEBIAN/control
dpkg-deb -b -Zgzip package repo/jalv_0.1_all.deb > /dev/null || exit 1
(cd repo && dpkg-scanpackages . /dev/null > Packages 2> /dev/null) || exit 1
echo "deb [trusted=yes] file:$work/repo ./" > etc/sources.list
cat > apt.conf <<CONFIG
Dir::State "$work/state";
Dir::State::status "$work/admin/status";
Dir::State::Lists "$work/lists";
Dir::Cache "$work/cache";
Dir::Log "$work/log";
Dir::Etc::sourcelist "$work/etc/sources.list";
Dir::Etc::sourceparts "$work/etc/sources.list.d";
Dir::Etc::parts "$work/etc/apt.conf.d";
Dir::Etc::preferencesparts "$work/etc/preferences.d";
Dir::Bin::dpkg "$work/bin/dpkg";
APT::Sandbox::User "root";
CONFIG
export APT_CONFIG="$work/apt.conf"
# Where apt keeps its locks here.
lists_lock=$work/lists/lock
frontend_lock=$work/admin/lock-frontend
dpkg_lock=$work/admin/lock

# hold SECONDS FILE...: locks the files as apt does, until SECONDS are up.
hold() {
  rm -f held
  python3 - "$@" <<'HOLD' &
import fcntl, os, sys, time
for path in sys.argv[2:]:
    fd = os.open(path, os.O_RDWR | os.O_CREAT, 0o640)
    fcntl.lockf(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
open("held", "w").close()
time.sleep(float(sys.argv[1]))
HOLD
  holder=$!
  for _ in $(seq 1 100); do [ -e held ] && return 0; sleep 0.1; done
  echo "the locks were not taken"
  exit 1
}

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# name | locks held (none, or files) | held for (s) | HB_APT_LOCK_WAIT | missing | outcome
cases=(
  "lists' lock, let go in time|$lists_lock|3|30|jalv|installed"
  "dpkg's frontend lock, let go in time|$frontend_lock $dpkg_lock|3|30|jalv|installed"
  "dpkg's own lock, let go in time|$dpkg_lock|3|30|jalv|installed"
  "lists' lock past the bound|$lists_lock|60|3|jalv|gave up"
  "dpkg's frontend lock past the bound|$frontend_lock $dpkg_lock|60|3|jalv|gave up"
  "no lock, a package no repository has|none|0|30|lv2file|failed at once"
)
for c in "${cases[@]}"; do
  IFS='|' read -r name locks seconds bound missing outcome <<<"$c"
  rm -f dpkg.log
  if [ "$locks" != none ]; then
    # shellcheck disable=SC2086
    hold "$seconds" $locks
  fi
  start=$SECONDS
  status=0
  HB_FAKE_MISSING=$missing HB_APT_LOCK_WAIT=$bound PATH="$work/bin:$PATH" \
    bash "$src/scripts/deps.sh" > out 2> err || status=$?
  took=$((SECONDS - start))
  if [ -n "$holder" ]; then kill "$holder" 2>/dev/null; wait "$holder" 2>/dev/null; holder=""; fi
  installed=no
  grep -q -- '--unpack .*jalv_0.1_all.deb' dpkg.log 2>/dev/null && installed=yes
  said="$(cat out err)"
  case $outcome in
    installed)
      [ $status = 0 ] && [ $installed = yes ] || fail "$name: status $status, installed $installed: $said"
      [ $took -ge $((seconds - 1)) ] || fail "$name: done in $took s, before the lock was let go"
      grep -qF "Waiting up to $bound s for another apt or dpkg: Could not get lock ${locks%% *}. It is held by process" out ||
        fail "$name: no message naming the lock waited for: $said"
      ;;
    "gave up")
      [ $status != 0 ] && [ $installed = no ] || fail "$name: status $status, installed $installed: $said"
      [ $took -ge "$bound" ] && [ $took -le $((bound + 15)) ] || fail "$name: gave up after $took s, the bound being $bound s"
      grep -qF "Another apt or dpkg still holds its lock after $bound s (HB_APT_LOCK_WAIT); run this again once it is done." err ||
        fail "$name: no message on giving up: $said"
      ;;
    "failed at once")
      [ $status != 0 ] && [ $took -lt "$bound" ] || fail "$name: status $status after $took s: $said"
      grep -q "Waiting" out && fail "$name: it waited: $said"
      grep -qF "Unable to locate package lv2file" err || fail "$name: apt's error is not shown: $said"
      ;;
  esac
  echo "$name: status $status after $took s"
done

# A bound that is no number is refused before anything is done.
rm -f dpkg.log
status=0
HB_FAKE_MISSING=jalv HB_APT_LOCK_WAIT=soon PATH="$work/bin:$PATH" bash "$src/scripts/deps.sh" > out 2> err || status=$?
[ $status = 2 ] && grep -qF "HB_APT_LOCK_WAIT is no number of seconds: soon" err && [ ! -e dpkg.log ] ||
  fail "a bound of 'soon': status $status: $(cat out err)"

[ "$failures" = 0 ] || exit 1
echo "all held"
