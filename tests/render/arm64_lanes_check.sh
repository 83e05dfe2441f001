#!/usr/bin/env bash
# The arm64 build's per-sample code in NEON: the functions that clamp, compare and convert
# two samples at a time (the curve lookup, the saturator, the distortion, the dynamic shaper,
# the rate reducer's positions, the output's limiter) are read back from the arm64 objects.
# Each must compare and select with vector instructions (fcmgt/fcmge on .2d lanes, then
# bsl/bit/bif) and convert with a vector fcvtzs, not with scalar fcmp and branches per lane
# (the scalar compares left are those of the frames taken one by one, which the optimiser
# may inline beside the lanes' loops).
#
#   tests/render/arm64_lanes_check.sh ARM64_BUILD
#
# Prints, per function: scalar fcmp, conditional branches, vector compares, vector selects,
# vector conversions, all instructions on .2d lanes.
set -euo pipefail
arm=$(cd "$1" && pwd)
objdump=${OBJDUMP:-aarch64-linux-gnu-objdump}
command -v "$objdump" > /dev/null || { echo "missing: $objdump"; exit 1; }

object() {
  local o
  o=$(find "$arm" -path "*$1.dir*" -name "$2.cpp.o" | head -n 1)
  [ -n "$o" ] || { echo "missing: the object of $2.cpp in $arm" >&2; exit 1; }
  echo "$o"
}

# One function's figures: scalar-compares branches vector-compares selects conversions lanes.
figures() {
  "$objdump" -d --no-show-raw-insn -C "$1" | awk -v want="$2" '
    /^[0-9a-f]+ </ { name = $0; sub(/^[0-9a-f]+ </, "", name); sub(/>:$/, "", name)
                     inside = (index(name, want) == 1); if (inside) found = 1; next }
    inside && NF >= 2 {
      op = $2; args = $3
      if ((op == "fcmp" || op == "fcmpe") && args ~ /^d/) scalar++
      if (op ~ /^b\./ || op == "cbz" || op == "cbnz" || op == "tbz" || op == "tbnz") branch++
      if (op ~ /^fcm(gt|ge|eq|lt|le)$/ && $0 ~ /\.2d/) vcmp++
      if (op == "bsl" || op == "bit" || op == "bif") vsel++
      if (op ~ /^fcvtz[su]$/ && $0 ~ /\.2d/) vcvt++
      if ($0 ~ /v[0-9]+\.2d/) lanes++
    }
    END { if (!found) { print "absent"; exit }
          printf "%d %d %d %d %d %d\n", scalar, branch, vcmp, vsel, vcvt, lanes }'
}

failed=0
printf '%-52s %6s %8s %8s %7s %7s %6s\n' function fcmp branches vcompare vselect vconvert lanes
# What each function must show: its object's target and source, the function, and which of
# "select" (vector compares and selects) and "convert" (vector fcvtzs) apply.
check() {
  local o f s b c v t l
  o=$(object "$1" "$2")
  f=$(figures "$o" "$3")
  if [ "$f" = absent ]; then
    echo "$3: not in $o"
    failed=1
    return
  fi
  read -r s b c v t l <<< "$f"
  local verdict=""
  case " $4 " in *" select "*) [ "$c" -gt 0 ] && [ "$v" -gt 0 ] || verdict+=" no-vector-select" ;; esac
  case " $4 " in *" convert "*) [ "$t" -gt 0 ] || verdict+=" no-vector-convert" ;; esac
  printf '%-52s %6d %8d %8d %7d %7d %6d%s\n' "$3" "$s" "$b" "$c" "$v" "$t" "$l" \
    "${verdict:+  FAILED:$verdict}"
  [ -z "$verdict" ] || failed=1
}

check rawnfield_disto LookUp "void Rawnfield::CurveLanes::shape<0u>" "select convert"
check rawnfield_disto LookUp "void Rawnfield::CurveLanes::shape<2u>" "select convert"
check rawnfield_disto Saturator "Rawnfield::Saturator::processPiece" "select convert"
check rawnfield_disto Distortion "Rawnfield::Distortion::distortPiece" "select"
check rawnfield_disto DynShaper "Rawnfield::DynShaper::process(" "select"
check rawnfield_disto SmpRateConverter "Rawnfield::(anonymous namespace)::findAllPositions" "convert"
check harshbloom_core HarshbloomEngineBlock "HarshbloomEngine::limitAndMeasure" "select"

if [ "$failed" -ne 0 ]; then
  echo "the arm64 lanes fall back to scalar code: see DspLib/Lanes.h's NEON forms"
  exit 1
fi
echo "arm64 lanes check passed"
