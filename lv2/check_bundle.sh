#!/usr/bin/env bash
# The generated bundle as LV2's own tools see it: its files validate, and the
# plug-in shows 2 + 2 audio ports, 65 controls, a latency port and 90
# presets.
#   lv2/check_bundle.sh <bundle folder>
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
expect "control inputs" 65 "$(count 'ControlPort.*InputPort|InputPort.*ControlPort')"
expect "latency outputs" 1 "$(count 'OutputPort.*lv2core#latency')"
presets="$(awk '/^\tPresets:/ { on = 1; next } on && /^\t +[^ ]/ { n++; next } on { on = 0 }
                END { print n + 0 }' <<<"$info")"
expect "presets" 90 "$presets"
[ "$status" = 0 ] && echo "The bundle validates: 2 + 2 audio ports, 65 controls, latency, 90 presets."
exit "$status"
