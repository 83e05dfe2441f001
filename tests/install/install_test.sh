#!/usr/bin/env bash
# The install as a user, a system and a package make it, looked at from
# outside, all in a temporary folder:
#  - `cmake --install` staged with DESTDIR for /usr: every file where it
#    belongs, nothing beside the prefix, the modes a system expects, every
#    file named in the install manifest (what removing it goes by);
#  - an install into a prefix in the user's home: the plug-in in ~/.lv2;
#  - the menu entry and the AppStream metadata through Debian's validators,
#    the icon the entry names, one version everywhere;
#  - the staged program started by the entry's command on a virtual display:
#    its window shows, with every image found in the installed tree;
#  - `cpack -G DEB`: the package's files under /usr, its dependencies, its
#    entry naming the installed program, and no error from lintian.
# Arguments: the build folder, the source folder, the project's version, the
# program that runs a command on a display of its own (hb_with_display).
set -euo pipefail

build=$1
src=$2
version=$3
with_display=$4
app_id=com.rawnfield.harshbloom

work=$(mktemp -d "${TMPDIR:-/tmp}/hb-install-test.XXXXXX")
# cmake --install and cpack write the install manifest into the build
# folder: a user's own manifest (from a real install) is put back after.
manifest=$build/install_manifest.txt
had_manifest=0
if [ -e "$manifest" ]; then
  cp -p "$manifest" "$work/manifest.kept"
  had_manifest=1
fi
program_pid=
cleanup() {
  if [ -n "$program_pid" ]; then kill -KILL "$program_pid" 2>/dev/null || true; fi
  if [ "$had_manifest" = 1 ]; then cp -p "$work/manifest.kept" "$manifest"; else rm -f "$manifest"; fi
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
step() { echo "--- $*"; }

# ---- A system install, staged

step "cmake --install --prefix /usr, staged with DESTDIR"
root=$work/root
mkdir -p "$work/home"
HOME=$work/home DESTDIR=$root cmake --install "$build" --prefix /usr > "$work/install.log" 2>&1 ||
  { cat "$work/install.log"; fail "cmake --install failed"; exit 1; }
cp "$manifest" "$work/manifest.staged"

expected=(
  usr/bin/harshbloom
  usr/share/applications/$app_id.desktop
  usr/share/metainfo/$app_id.metainfo.xml
  usr/share/icons/hicolor/scalable/apps/$app_id.svg
  usr/share/doc/harshbloom/copyright
  usr/share/doc/harshbloom/changelog.gz
  usr/lib/lv2/harshbloom.lv2/harshbloom.so
  usr/lib/lv2/harshbloom.lv2/harshbloom_ui.so
  usr/lib/lv2/harshbloom.lv2/manifest.ttl
  usr/lib/lv2/harshbloom.lv2/harshbloom.ttl
  usr/lib/lv2/harshbloom.lv2/presets.ttl
)
for size in 16 24 32 48 64 128 256; do
  expected+=("usr/share/icons/hicolor/${size}x$size/apps/$app_id.png")
done
for f in "${expected[@]}"; do
  [ -f "$root/$f" ] || fail "not installed: /$f"
done
[ -x "$root/usr/bin/harshbloom" ] || fail "/usr/bin/harshbloom is not executable"
# The images, as in the source, for the program and inside the plug-in's bundle.
for images in usr/share/harshbloom/resources usr/lib/lv2/harshbloom.lv2/resources; do
  diff -r -x README.md "$src/resources" "$root/$images" > "$work/diff.txt" ||
    { cat "$work/diff.txt"; fail "/$images differs from the source's resources/"; }
done
# Nothing beside the prefix, nothing in the home folder.
beside=$(cd "$root" && ls -A)
[ "$beside" = usr ] || fail "installed beside /usr: $beside"
[ -z "$(ls -A "$work/home")" ] || fail "a system install wrote into the home folder: $(ls -A "$work/home")"
# Modes: nothing writable but by its owner; folders and the program 755.
odd_modes=$(find "$root" -mindepth 1 \( -type d ! -perm 755 \) -o \( -type f -perm /022 \) \
  -o \( -type f -perm /111 ! -path "$root/usr/bin/harshbloom" \))
[ -z "$odd_modes" ] || fail "unexpected modes: $odd_modes"
# Every file installed is in the manifest (which names them as on the
# target, without DESTDIR), and the manifest names no other.
(cd "$root" && find . -type f | sed 's|^\.||' | sort) > "$work/staged.files"
sort "$work/manifest.staged" > "$work/manifest.sorted"
diff "$work/staged.files" "$work/manifest.sorted" > "$work/diff.txt" ||
  { cat "$work/diff.txt"; fail "the install manifest and the files installed differ"; }

# ---- An install for one user

step "cmake --install --prefix ~/.local"
user_home=$work/user
mkdir -p "$user_home"
HOME=$user_home cmake --install "$build" --prefix "$user_home/.local" > "$work/user.log" 2>&1 ||
  { cat "$work/user.log"; fail "cmake --install for one user failed"; }
[ -f "$user_home/.lv2/harshbloom.lv2/harshbloom.so" ] || fail "a user install puts no plug-in into ~/.lv2"
[ ! -e "$user_home/.local/lib/lv2" ] || fail "a user install puts the plug-in into ~/.local/lib/lv2"
[ -x "$user_home/.local/bin/harshbloom" ] || fail "a user install puts no program into ~/.local/bin"
grep -qx "Exec=$user_home/.local/bin/harshbloom" "$user_home/.local/share/applications/$app_id.desktop" ||
  fail "the user's entry does not start ~/.local/bin/harshbloom"

# ---- The entry, the metadata, the icon, the version

step "desktop-file-validate, appstreamcli validate"
entry=$root/usr/share/applications/$app_id.desktop
metainfo=$root/usr/share/metainfo/$app_id.metainfo.xml
desktop-file-validate "$entry" || fail "desktop-file-validate refuses the entry"
appstreamcli validate --no-net --pedantic "$metainfo" || fail "appstreamcli refuses the metadata"
grep -qx 'Categories=AudioVideo;Audio;.*' "$entry" || fail "the entry is not in AudioVideo;Audio;"
icon=$(sed -n 's/^Icon=//p' "$entry")
[ "$icon" = "$app_id" ] || fail "the entry names the icon '$icon'"
grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" ||
  fail "the metadata does not name the entry"
grep -q "<binary>harshbloom</binary>" "$metainfo" || fail "the metadata does not name the program"
grep -q "<library>harshbloom.so</library>" "$metainfo" || fail "the metadata does not name the plug-in"
newest_release=$(grep -o '<release version="[^"]*"' "$metainfo" | head -1 | cut -d'"' -f2)
[ "$newest_release" = "$version" ] || fail "the metadata's newest release is $newest_release, not $version"
newest_change=$(zcat "$root/usr/share/doc/harshbloom/changelog.gz" | head -1)
case "$newest_change" in
  "harshbloom ($version) "*) ;;
  *) fail "the changelog's newest entry is '$newest_change', not version $version" ;;
esac

# ---- The staged program, started by the entry's command

step "the program from its entry, on a virtual display"
exec_line=$(sed -n 's/^Exec=//p' "$entry")
[ "$exec_line" = /usr/bin/harshbloom ] || fail "the entry starts '$exec_line'"
cat > "$work/window.sh" <<'EOF'
# On the virtual display: starts the program, waits for its window.
"$HB_PROGRAM" 2> "$HB_WORK/program.err" &
echo $! > "$HB_WORK/program.pid"
if timeout 60 xdotool search --sync --onlyvisible --name '^Harshbloom' > "$HB_WORK/window.id"; then
  xdotool getwindowgeometry "$(head -1 "$HB_WORK/window.id")" > "$HB_WORK/window.geometry"
fi
kill -TERM $! 2>/dev/null
for _ in $(seq 100); do kill -0 $! 2>/dev/null || break; sleep 0.1; done
kill -KILL $! 2>/dev/null
wait
exit 0
EOF
mkdir -p "$work/program-home"
env -u XDG_CONFIG_HOME -u HB_HEADLESS -u HB_TEST_CONTROL \
  HB_PROGRAM="$root$exec_line" HB_WORK="$work" HOME="$work/program-home" \
  JACK_DEFAULT_SERVER=hb_absent_$$ JACK_NO_START_SERVER=1 PULSE_SERVER=unix:/nonexistent/hb-pulse \
  "$with_display" --screen 1280x1024x24 --tmpdir "$work" -- bash "$work/window.sh" ||
  fail "the program could not be run on a display of its own"
if [ -s "$work/window.id" ]; then
  grep -q "Geometry: 650x852" "$work/window.geometry" ||
    fail "the window is not the editor's size: $(cat "$work/window.geometry")"
else
  fail "no window of the staged program showed within 60 s"
fi
if grep -q "could not be loaded" "$work/program.err"; then
  fail "the staged program did not find its images"
fi
[ "$failures" = 0 ] || cat "$work/program.err"

# ---- The Debian package

step "cpack -G DEB"
(cd "$build" && cpack -G DEB -B "$work/package") > "$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack failed"; exit 1; }
deb=$work/package/harshbloom_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || { ls "$work/package"; fail "no package $deb"; exit 1; }
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' | grep -v '/$' | sort > "$work/package.files"
diff "$work/staged.files" "$work/package.files" > "$work/diff.txt" ||
  { cat "$work/diff.txt"; fail "the package's files are not those of the staged install"; }
depends=$(dpkg-deb -f "$deb" Depends)
for needed in libc6 libstdc++6 libsdl2 librtaudio fonts-liberation2; do
  case "$depends" in *"$needed"*) ;; *) fail "the package does not depend on $needed: $depends" ;; esac
done
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the package's version is not $version"
dpkg-deb -x "$deb" "$work/unpacked"
grep -qx "Exec=/usr/bin/harshbloom" "$work/unpacked/usr/share/applications/$app_id.desktop" ||
  fail "the package's entry does not start /usr/bin/harshbloom"
if grep -rlF "$build" "$work/unpacked/usr/share" > "$work/leaks.txt"; then
  fail "files of the package name the build folder: $(cat "$work/leaks.txt")"
fi

step "lintian"
# Errors fail; warnings and notes are shown.
lintian_status=0
lintian --fail-on error "$deb" > "$work/lintian.txt" 2>&1 || lintian_status=$?
grep -v "running with root privileges" "$work/lintian.txt" || true
[ "$lintian_status" = 0 ] || fail "lintian finds errors in the package (status $lintian_status)"

[ "$failures" = 0 ] || { echo "$failures failure(s)" >&2; exit 1; }
echo "all held"
