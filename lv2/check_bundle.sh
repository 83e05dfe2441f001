#!/usr/bin/env bash
# The generated bundle as LV2's own tools see it: its files validate, and the
# plug-in shows 2 + 2 audio ports, 66 controls (one of them the host's
# bypass, one the quality), a latency port, 82 presets in 8 banks, its maintainer and
# project, and its editor's notifications and features; every control's
# default and every preset's values lie within the control's range.
#   lv2/check_bundle.sh <bundle folder> <the package's version>
set -uo pipefail
bundle="$(cd "$1" && pwd)" || exit 1
status=0
fail() { echo "FAIL: $*"; status=1; }

validation="$(lv2_validate "$bundle"/*.ttl 2>&1)" || fail "lv2_validate exited with an error"
if grep -E "^(error|warning)" <<<"$validation" >/dev/null; then
  grep -E "^(error|warning)" <<<"$validation" | sort | uniq -c
  fail "lv2_validate found faults"
fi

info="$(LV2_PATH="$(dirname "$bundle")" lv2info urn:harshbloom:harshbloom 2>&1)" ||
  fail "lv2info could not describe the plug-in"
# One line per port: its types and designation.
ports="$(awk '
  /^\tPort [0-9]+:/ { if (p != "") print p; p = ""; inport = 1; next }
  /^\t[A-Z]/ && !/^\tPort/ { if (p != "") print p; p = ""; inport = 0 }
  inport && /Type:|#(Audio|Control|Input|Output|Atom)Port|Designation:/ { p = p " " $NF }
  END { if (p != "") print p }' <<<"$info")"
count() { grep -cE "$1" <<<"$ports"; }
expect() {
  local what="$1" want="$2" got="$3"
  [ "$got" = "$want" ] || fail "$what: $got, not $want"
}
expect "audio inputs" 2 "$(count 'AudioPort.*InputPort|InputPort.*AudioPort')"
expect "audio outputs" 2 "$(count 'AudioPort.*OutputPort|OutputPort.*AudioPort')"
expect "control inputs" 66 "$(count 'ControlPort.*InputPort|InputPort.*ControlPort')"
expect "latency outputs" 1 "$(count 'OutputPort.*lv2core#latency')"
presets="$(awk '/^\tPresets:/ { on = 1; next } on && /^\t +[^ ]/ { n++; next } on { on = 0 }
                END { print n + 0 }' <<<"$info")"
expect "presets" 82 "$presets"
expect "the host's bypass" 1 "$(count 'lv2core#enabled')"
grep -q "Author: *Harshbloom" <<<"$info" || fail "the maintainer is not Harshbloom"

# The triples themselves, as sordi reads them.
triples="$(for f in "$bundle"/*.ttl; do sordi -o ntriples "$f" "file://$bundle/$(basename "$f")"; done)"
has() { grep -cF -- "$1" <<<"$triples"; }
[ "$(has '<http://lv2plug.in/ns/ext/presets#bank>')" -ge 69 ] || fail "presets without their banks"
[ "$(has '<http://lv2plug.in/ns/ext/presets#Bank>')" -ge 8 ] || fail "fewer than 8 banks"

# The package's version (the second argument, 0.5.0 say) as LV2's minor and
# micro version; the plug-in and its editor described for hosts.
IFS=. read -r _ minor micro <<<"$2"
[ "$(has "<http://lv2plug.in/ns/lv2core#minorVersion> \"$minor\"")" -ge 1 ] &&
  [ "$(has "<http://lv2plug.in/ns/lv2core#microVersion> \"$micro\"")" -ge 1 ] ||
  fail "not version $2 (minor $minor, micro $micro)"
# A bundle without the editor's module (a build of the core alone) names no editor.
subjects=(urn:harshbloom:harshbloom)
editor=1
[ -e "$bundle/harshbloom_ui.so" ] || editor=0
[ $editor -eq 1 ] && subjects+=(urn:harshbloom:harshbloom#ui)
if [ $editor -eq 0 ] && [ "$(has '<http://lv2plug.in/ns/extensions/ui#ui>')" -ne 0 ]; then
  fail "the manifest names an editor the bundle does not hold"
fi
[ "$(has '<http://lv2plug.in/ns/lv2core#project>')" -ge ${#subjects[@]} ] || fail "no lv2:project"
for subject in "${subjects[@]}"; do
  [ "$(has "<$subject> <http://www.w3.org/2000/01/rdf-schema#comment>")" -ge 1 ] ||
    fail "$subject has no rdfs:comment"
done
if [ $editor -eq 1 ]; then
  [ "$(has '<http://lv2plug.in/ns/extensions/ui#portNotification>')" -ge 1 ] ||
    fail "the editor hears no notifications"
  for f in instance-access data-access; do
    [ "$(has "<http://lv2plug.in/ns/ext/$f>")" -ge 1 ] || fail "the editor does not name $f"
  done
fi
[ "$(has '<http://lv2plug.in/ns/extensions/units#unit>')" -eq 24 ] || fail "not 23 controls and the latency with units"
grep -q 'rdf-schema#label> "### ' <<<"$triples" && fail "a category's head is a preset"

# Every control's default, and every preset's value of it, in its range.
ranges="$(awk '/^\tPort [0-9]+:/ { sym = ""; lo = ""; hi = "" } /Symbol:/ { sym = $2 }
  /Minimum:/ { lo = $2 } /Maximum:/ { hi = $2 }
  /Default:/ { if (lo != "") print sym, lo, hi, $2 }' <<<"$info")"
out="$(awk -v ranges="$ranges" '
  BEGIN { n = split(ranges, lines, "\n"); for (i = 1; i <= n; i++) { split(lines[i], f, " ");
          lo[f[1]] = f[2]; hi[f[1]] = f[3]; if (f[4] < f[2] || f[4] > f[3]) print "default of " f[1] } }
  /lv2:symbol/ { match($0, /"[^"]*"/); sym = substr($0, RSTART + 1, RLENGTH - 2);
                 match($0, /pset:value [-0-9.e+]+/); v = substr($0, RSTART + 11, RLENGTH - 11) + 0;
                 if (!(sym in lo)) print "no control " sym;
                 else if (v < lo[sym] - 1e-6 || v > hi[sym] + 1e-6) print sym " = " v }
' <(grep -o '\[ lv2:symbol "[^"]*" ; pset:value [^ ]* \]' "$bundle/presets.ttl"))"
[ -z "$out" ] || { echo "$out" | sort | uniq -c | head; fail "values beyond their controls' ranges"; }
[ "$status" = 0 ] && echo "The bundle validates: 2 + 2 audio ports, 66 controls, the host's bypass," \
  "latency, 82 presets in 8 banks, every value in range."
exit "$status"
