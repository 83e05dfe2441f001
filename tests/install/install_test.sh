#!/usr/bin/env bash
# The install as a user, a system and a package make it, looked at from
# outside, all in a temporary folder:
#  - `cmake --install` staged with DESTDIR for /usr: every file where it
#    belongs, nothing beside the prefix, the modes a system expects, every
#    file named in the install manifest (what removing it goes by), the
#    images once (the bundle links to the program's), the binaries stripped
#    and hardened (bound at load, checked C library calls);
#  - an install into a prefix in the user's home: the plug-in in ~/.lv2,
#    standing alone with its images, which the program links to;
#  - a bundle that lacks a file its manifest names (the editor module), or
#    the editor's images: refused with a message, nothing installed;
#  - the menu entry and the AppStream metadata through Debian's validators,
#    the icon the entry names, one version everywhere;
#  - the staged program started by the entry's command on a virtual display:
#    its window shows, with every image found in the installed tree;
#  - after `scripts/run.sh` alone, in a build folder of its own (not in a
#    sanitizer build, whose own run would be the same): the install and the
#    package complete, with the same files as after scripts/test.sh;
#  - `cpack -G DEB`: the package's files under /usr, its dependencies, its
#    entry naming the installed program, its installed size (at most half
#    of the 43,158 KiB of 0.4.0), and neither error nor warning from
#    lintian --pedantic (its manual page included).
# Arguments: the build folder, the source folder, the project's version, the
# program that runs a command on a display of its own (hb_with_display),
# and ON for a sanitizer build.
set -euo pipefail

build=$1
src=$2
version=$3
with_display=$4
sanitized=${5:-OFF}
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
run_alone_pid=
cleanup() {
  if [ -n "$program_pid" ]; then kill -KILL "$program_pid" 2>/dev/null || true; fi
  if [ -n "$run_alone_pid" ]; then kill -- -"$run_alone_pid" 2>/dev/null || true; fi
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

# ---- scripts/run.sh alone, begun first: it builds for some minutes

# In a build folder of its own, which only scripts/run.sh has built; the
# program it starts is asked for its version, so it ends at once. Through
# ccache where there is one, the same sources hitting its cache again.
if [ "$sanitized" != ON ]; then
  if command -v ccache > /dev/null; then
    export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache CCACHE_NOHASHDIR=1
  fi
  setsid nice -n 10 env HB_BUILD_DIR="$work/run-alone" bash "$src/scripts/run.sh" --version \
    > "$work/run-alone.log" 2>&1 &
  run_alone_pid=$!
fi

# ---- A system install, staged

step "cmake --install --prefix /usr, staged with DESTDIR"
root=$work/root
mkdir -p "$work/home"
HOME=$work/home DESTDIR=$root cmake --install "$build" --prefix /usr > "$work/install.log" 2>&1 ||
  { cat "$work/install.log"; fail "cmake --install failed"; exit 1; }
cp "$manifest" "$work/manifest.staged"

expected=(
  usr/bin/harshbloom
  usr/bin/harshbloom-render
  usr/share/man/man1/harshbloom.1.gz
  usr/share/man/man1/harshbloom-render.1.gz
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
# The images, as in the source, once: for the program, and the plug-in's
# bundle links to them (a link within /usr, relative).
diff -r -x README.md "$src/resources" "$root/usr/share/harshbloom/resources" > "$work/diff.txt" ||
  { cat "$work/diff.txt"; fail "/usr/share/harshbloom/resources differs from the source's resources/"; }
bundle_images=$root/usr/lib/lv2/harshbloom.lv2/resources
[ "$(readlink "$bundle_images")" = ../../../share/harshbloom/resources ] ||
  fail "the bundle's resources is not a link to the program's images: $(ls -ld "$bundle_images")"
[ -f "$bundle_images/img/GUI_background.png" ] || fail "the bundle's link to the images leads nowhere"
# Stripped, and hardened as Debian asks: bound at load, fortified calls.
for binary in usr/bin/harshbloom usr/bin/harshbloom-render usr/lib/lv2/harshbloom.lv2/harshbloom.so \
              usr/lib/lv2/harshbloom.lv2/harshbloom_ui.so; do
  what=$(file "$root/$binary")
  dynamic=$(readelf -d "$root/$binary")
  symbols=$(readelf --dyn-syms -W "$root/$binary")
  grep -q ", stripped" <<<"$what" || fail "/$binary is not stripped: $what"
  # A sanitizer build goes without Debian's hardening (the sanitizers check
  # more, their own way): its package is looked at for everything else.
  if [ "$sanitized" != ON ]; then
    grep -q "FLAGS.*BIND_NOW" <<<"$dynamic" || fail "/$binary is not bound at load"
    grep -q "__[a-z]*_chk" <<<"$symbols" || fail "/$binary calls no fortified function"
  fi
done
# Nothing beside the prefix, nothing in the home folder.
beside=$(cd "$root" && ls -A)
[ "$beside" = usr ] || fail "installed beside /usr: $beside"
[ -z "$(ls -A "$work/home")" ] || fail "a system install wrote into the home folder: $(ls -A "$work/home")"
# Modes: nothing writable but by its owner; folders and the program 755.
odd_modes=$(find "$root" -mindepth 1 \( -type d ! -perm 755 \) -o \( -type f -perm /022 \) \
  -o \( -type f -perm /111 ! -path "$root/usr/bin/harshbloom" ! -path "$root/usr/bin/harshbloom-render" \))
[ -z "$odd_modes" ] || fail "unexpected modes: $odd_modes"
# Every file installed is in the manifest (which names them as on the
# target, without DESTDIR), and the manifest names no other.
(cd "$root" && find . ! -type d | sed 's|^\.||' | sort) > "$work/staged.files"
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
# The bundle in ~/.lv2 stands alone: its images are its own; the program's
# link to them.
[ -d "$user_home/.lv2/harshbloom.lv2/resources" ] && [ ! -L "$user_home/.lv2/harshbloom.lv2/resources" ] ||
  fail "the bundle in ~/.lv2 does not hold its images itself"
[ "$(readlink "$user_home/.local/share/harshbloom/resources")" = "$user_home/.lv2/harshbloom.lv2/resources" ] ||
  fail "the user's program does not link to the bundle's images"
diff -r -x README.md "$src/resources" "$user_home/.local/share/harshbloom/resources" > "$work/diff.txt" ||
  { cat "$work/diff.txt"; fail "the user's images differ from the source's resources/"; }
grep -q ", stripped" <<<"$(file "$user_home/.local/bin/harshbloom")" || fail "a user install's program is not stripped"
grep -qx "Exec=$user_home/.local/bin/harshbloom" "$user_home/.local/share/applications/$app_id.desktop" ||
  fail "the user's entry does not start ~/.local/bin/harshbloom"

# ---- A bundle that is not whole

step "a bundle without its editor module, or without the editor's images"
# The install script's own check, on a bundle made for it: everything its
# manifest names but the one left out.
refused() {
  local bundle=$work/broken/$1/harshbloom.lv2 out=$work/broken/$1.log
  rm -rf "$work/broken/$1"
  mkdir -p "$bundle/resources/img" "$work/broken/$1-root"
  cp "$build/lv2/harshbloom.lv2/manifest.ttl" "$bundle/"
  touch "$bundle/harshbloom.so" "$bundle/harshbloom_ui.so" "$bundle/harshbloom.ttl" "$bundle/presets.ttl"
  rm -r "${bundle:?}/$1"
  if DESTDIR=$work/broken/$1-root cmake -DCMAKE_INSTALL_PREFIX=/usr -DHB_APP_ID=$app_id \
       -DHB_PACKAGING_DIR="$src/packaging" -DHB_WORK_DIR="$work/broken/$1-work" \
       -DHB_RESOURCES="$src/resources" -DHB_LV2_BUNDLE="$bundle" -DHB_LV2_INSTALL_DIR= \
       -DHB_STRIP= -P "$src/cmake/InstallAtPrefix.cmake" > "$out" 2>&1; then
    fail "a bundle without $1 was installed"
  fi
  tr -s ' \n' '  ' < "$out" | grep -qF "lacks $2" ||
    { cat "$out"; fail "the refusal of a bundle without $1 does not name it"; }
  [ -z "$(ls -A "$work/broken/$1-root")" ] ||
    fail "a bundle without $1 was refused, but files were installed: $(cd "$work/broken/$1-root" && find .)"
}
refused harshbloom_ui.so "harshbloom_ui.so"
refused resources/img "resources/img/"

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
grep -qx /usr/share/man/man1/harshbloom.1.gz "$work/package.files" || fail "the package has no manual page"
dpkg-deb -x "$deb" "$work/unpacked"
grep -qx "Exec=/usr/bin/harshbloom" "$work/unpacked/usr/share/applications/$app_id.desktop" ||
  fail "the package's entry does not start /usr/bin/harshbloom"
if grep -rlF "$build" "$work/unpacked/usr/share" > "$work/leaks.txt"; then
  fail "files of the package name the build folder: $(cat "$work/leaks.txt")"
fi

# Half of what 0.4.0 took (43,158 KiB, every image twice and the modules
# unstripped at home) at most.
installed_size=$(dpkg-deb -f "$deb" Installed-Size)
echo "installed size: $installed_size KiB"
# A sanitizer build's binaries carry the sanitizers' code: several times
# larger, they are not what is shipped.
if [ "$sanitized" != ON ]; then
  [ "$installed_size" -le 21579 ] || fail "the package takes $installed_size KiB installed, over 21,579"
fi

step "lintian --pedantic"
# Errors and warnings fail; the other tags are shown.
lintian_status=0
lintian -I --pedantic --fail-on error,warning "$deb" > "$work/lintian.txt" 2>&1 || lintian_status=$?
grep -v "running with root privileges" "$work/lintian.txt" || true
[ "$lintian_status" = 0 ] || fail "lintian finds errors or warnings in the package (status $lintian_status)"

# ---- The install and the package after scripts/run.sh alone

if [ -n "$run_alone_pid" ]; then
  step "cmake --install and cpack after scripts/run.sh alone"
  run_alone_status=0
  wait "$run_alone_pid" || run_alone_status=$?
  run_alone_pid=
  alone=$work/run-alone
  if [ "$run_alone_status" != 0 ]; then
    tail -n 40 "$work/run-alone.log"
    fail "scripts/run.sh --version failed (status $run_alone_status)"
  else
    tail -n 2 "$work/run-alone.log" | grep -qx "harshbloom $version" ||
      fail "the program scripts/run.sh started did not say its version: $(tail -n 2 "$work/run-alone.log")"
    HOME=$work/home DESTDIR=$work/alone-root cmake --install "$alone" --prefix /usr \
      > "$work/alone-install.log" 2>&1 ||
      { cat "$work/alone-install.log"; fail "cmake --install after scripts/run.sh alone failed"; }
    (cd "$work/alone-root" && find . ! -type d | sed 's|^\.||' | sort) > "$work/alone.files"
    diff "$work/staged.files" "$work/alone.files" > "$work/diff.txt" ||
      { cat "$work/diff.txt"; fail "after scripts/run.sh alone the install differs from the full build's"; }
    (cd "$alone" && cpack -G DEB -B "$work/alone-package") > "$work/alone-cpack.log" 2>&1 ||
      { cat "$work/alone-cpack.log"; fail "cpack after scripts/run.sh alone failed"; }
    [ -f "$work/alone-package/$(basename "$deb")" ] || fail "no package after scripts/run.sh alone"
  fi
fi

[ "$failures" = 0 ] || { echo "$failures failure(s)" >&2; exit 1; }
echo "all held"
