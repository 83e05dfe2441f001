#!/usr/bin/env bash
# scripts/deps.sh with stand-ins for id, dpkg-query, dpkg, apt-get and sudo on the
# PATH: as root it installs what is missing and nothing else; as another
# user it names the missing packages and the commands to install them, and
# stops without calling apt-get or sudo; with nothing missing it is silent.
#   tests/product/deps_test.sh <source folder>
set -uo pipefail
src=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/hb-deps-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
cat > "$work/bin/id" <<'STUB'
#!/bin/sh
[ "$1" = -u ] && echo "$HB_FAKE_UID"
STUB
cat > "$work/bin/dpkg-query" <<'STUB'
#!/bin/sh
# The last argument is the package.
for p; do :; done
case " $HB_FAKE_MISSING " in *" $p "*) exit 1 ;; esac
printf 'install ok installed'
STUB
# dpkg knows no foreign architecture until it is told one.
cat > "$work/bin/dpkg" <<'STUB'
#!/bin/sh
[ "$1" = --print-foreign-architectures ] && exit 0
echo "dpkg $*" >> "$HB_FAKE_LOG"
STUB
for tool in apt-get sudo; do
  printf '#!/bin/sh\necho "%s $*" >> "$HB_FAKE_LOG"\n' "$tool" > "$work/bin/$tool"
done
chmod +x "$work/bin/"*

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# run <uid> <missing packages>: sets status, out, err, calls.
run() {
  : > "$work/log"
  status=0
  HB_FAKE_UID=$1 HB_FAKE_MISSING=$2 HB_FAKE_LOG=$work/log PATH="$work/bin:$PATH" \
    bash "$src/scripts/deps.sh" > "$work/out" 2> "$work/err" || status=$?
  out=$(cat "$work/out")
  err=$(cat "$work/err")
  calls=$(cat "$work/log")
}

# Not root, two packages missing.
run 1000 "lv2-dev jalv"
[ "$status" = 1 ] || fail "not root: exit status $status, not 1"
[ -z "$calls" ] || fail "not root: it called $calls"
grep -qF "These Debian packages are missing: lv2-dev jalv" <<<"$err" ||
  fail "not root: the missing packages are not named: $err"
grep -qF "su -c 'apt-get update && apt-get install --no-install-recommends lv2-dev jalv'" <<<"$err" ||
  fail "not root: no command as root: $err"
grep -qF "sudo apt-get update && sudo apt-get install --no-install-recommends lv2-dev jalv" <<<"$err" ||
  fail "not root: no command through sudo: $err"

# Root (CI, a container): installs the missing package, never through sudo.
run 0 "jalv"
[ "$status" = 0 ] || fail "root: exit status $status: $err"
expected=$'apt-get update -qq\napt-get install -y -qq --no-install-recommends jalv'
[ "$calls" = "$expected" ] || fail "root: the calls were '$calls'"

# A package of the arm64 cross build: its architecture is added first.
run 0 "lv2-dev:arm64"
expected=$'dpkg --add-architecture arm64\napt-get update -qq\napt-get install -y -qq --no-install-recommends lv2-dev:arm64'
[ "$status" = 0 ] && [ "$calls" = "$expected" ] || fail "root, arm64: status $status, calls '$calls'"
run 1000 "lv2-dev:arm64"
[ "$status" = 1 ] && [ -z "$calls" ] || fail "not root, arm64: status $status, calls '$calls'"
grep -qF "su -c 'dpkg --add-architecture arm64 && apt-get update && apt-get install --no-install-recommends lv2-dev:arm64'" <<<"$err" ||
  fail "not root, arm64: the command does not add the architecture: $err"

# Nothing missing: nothing said, nothing done, as root or not.
for uid in 0 1000; do
  run "$uid" ""
  [ "$status" = 0 ] && [ -z "$out$err$calls" ] ||
    fail "nothing missing (uid $uid): status $status, said '$out$err', called '$calls'"
done

[ "$failures" = 0 ] || exit 1
echo "all held"
