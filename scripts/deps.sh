#!/usr/bin/env bash
# The Debian packages the build, the tests and the program need. Run as
# root it installs those that are missing; run as another user it names
# them and how to install them, and stops (exit status 1), so that nothing
# asks for a password halfway through a build.
#   scripts/deps.sh --arm64   also the arm64 libraries of the whole product's
#                             cross build and its tests (docs/developer.md)
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libgtest-dev libbenchmark-dev
  librtaudio-dev librtmidi-dev libpng-dev zlib1g-dev libasound2-dev
  libsdl2-dev libx11-dev libxi-dev libxext-dev libxtst-dev libfreetype-dev libfontconfig-dev fontconfig
  fonts-liberation2 fonts-dejavu-core
  jackd2 libjack-jackd2-dev
  xvfb xauth xdotool x11-apps x11-utils x11-xkb-utils xkb-data zenity openbox fluxbox strace
  libdbus-1-dev dbus-daemon
  libgl-dev libgl1-mesa-dri libglx-mesa0 libegl1 libegl-mesa0
  libatk1.0-dev libatk-bridge2.0-dev libatspi2.0-dev at-spi2-core python3 python3-pyatspi orca
  lv2-dev liblilv-dev lilv-utils sordi jalv lv2file ardour libqt5x11extras5
  gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
  desktop-file-utils appstream lintian file dpkg-dev man-db groff-base binutils
  libsndfile1-dev parallel rsync openssh-server openssh-client
  g++-aarch64-linux-gnu qemu-user libsndfile1-dev:arm64 lv2-dev:arm64
)
if [ "${1:-}" = --arm64 ]; then
  packages+=(librtaudio-dev:arm64 librtmidi-dev:arm64 libpng-dev:arm64 zlib1g-dev:arm64
    libasound2-dev:arm64 libsdl2-dev:arm64 libx11-dev:arm64 libxi-dev:arm64 libxext-dev:arm64
    libfreetype-dev:arm64 libfontconfig-dev:arm64 libdbus-1-dev:arm64 libatk1.0-dev:arm64
    libatk-bridge2.0-dev:arm64 libjack-jackd2-dev:arm64 libgtest-dev:arm64 liblilv-dev:arm64)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

# The arm64 cross build's libraries come as packages of that architecture,
# which dpkg must know first.
architecture=""
if printf '%s\n' "${missing[@]}" | grep -q ':arm64$' &&
   ! dpkg --print-foreign-architectures | grep -qx arm64; then
  architecture="dpkg --add-architecture arm64"
fi

if [ "$(id -u)" -ne 0 ]; then
  first=${architecture:+$architecture && }
  cat >&2 <<MESSAGE
These Debian packages are missing: ${missing[*]}

Install them as root, then run this again:
  su -c '${first}apt-get update && apt-get install --no-install-recommends ${missing[*]}'
or, where sudo is set up for you:
  ${architecture:+sudo $architecture && }sudo apt-get update && sudo apt-get install --no-install-recommends ${missing[*]}
MESSAGE
  exit 1
fi

# Another apt or dpkg at work (an unattended upgrade, another build's run of
# this) holds its lock: wait for it, HB_APT_LOCK_WAIT seconds at most (300
# unless told), trying again every 2 s.
lock_wait=${HB_APT_LOCK_WAIT:-300}
[[ $lock_wait =~ ^[0-9]+$ ]] || { echo "HB_APT_LOCK_WAIT is no number of seconds: $lock_wait" >&2; exit 2; }
apt_get() {
  local deadline=$((SECONDS + lock_wait)) err held status said=""
  err=$(mktemp)
  while :; do
    status=0
    apt-get "$@" 2> "$err" || status=$?
    held=$(grep -m 1 -E '^E: (Could not get lock|Unable to acquire the dpkg frontend lock)' "$err") || break
    if [ $SECONDS -ge $deadline ]; then
      echo "Another apt or dpkg still holds its lock after ${lock_wait} s (HB_APT_LOCK_WAIT);" \
        "run this again once it is done." >> "$err"
      break
    fi
    [ -n "$said" ] || echo "Waiting up to ${lock_wait} s for another apt or dpkg: ${held#E: }"
    said=1
    sleep 2
  done
  cat "$err" >&2
  rm -f "$err"
  return $status
}

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
if [ -n "$architecture" ]; then $architecture; fi
apt_get update -qq
apt_get install -y -qq --no-install-recommends "${missing[@]}"
