#!/usr/bin/env bash
# The arm64 build against the x86-64 build: harshbloom-render and the LV2
# plug-in's DSP module render a table of programs on both (arm64 under
# qemu-user), and the outputs are compared sample by sample.
#
#   tests/render/arm64_check.sh X86_BUILD ARM64_BUILD
#
# Every case must give the same samples bit for bit on both: the chain's own
# code (its lanes included) is built without contraction, and the filter
# designs take hypot and the complex arithmetic from their own library
# (DspLib/PortableMath.h), not from the C library and the compiler's runtime,
# whose arm64 builds fuse multiplies and adds; so does the bit crusher's step
# (a power of two of the bit depth).
set -euo pipefail
x86=$(cd "$1" && pwd)
arm=$(cd "$2" && pwd)
qemu=(qemu-aarch64 -L /)
probe="$x86/tests/render/cross/lv2_dsp_probe"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for f in "$x86/render/harshbloom-render" "$arm/render/harshbloom-render" "$probe" \
         "$arm/tests/render/cross/lv2_dsp_probe" "$x86/lv2/harshbloom.lv2/harshbloom.so" \
         "$arm/lv2/harshbloom.lv2/harshbloom.so"; do
  [ -e "$f" ] || { echo "missing: $f"; exit 1; }
done
file "$arm/render/harshbloom-render" | grep -q "ARM aarch64" || { echo "not an arm64 build: $arm"; exit 1; }

"$probe" --signal "$work/in48.wav" 48000 2
"$probe" --signal "$work/in96.wav" 96000 1
"$probe" --signal "$work/in44.wav" 44100 2
# A drawn curve for the program-file case.
awk 'BEGIN { for (i = 0; i < 512; i++) printf "%s%.10f", (i ? "," : ""), (i - 255.5) / 256 * (1 - 0.3 * ((i - 255.5) / 256) ^ 2) }' \
  > "$work/curve.csv"

# How a pair of renders compares, in $said: anything but "equal" fails the
# check. (Called as it is, not in $(...), whose subshell would lose $failed.)
failed=0
judge() {
  said=$("$probe" --compare "$1" "$2") || true
  if [ "$said" != equal ]; then
    said="$said  FAILED"
    failed=1
  fi
}

printf '%-44s | %s\n' "case" "arm64 against x86-64"
n=0
# One case: its input, then harshbloom-render's options.
render_case() {
  local input=$1
  shift
  n=$((n + 1))
  local args=(-b 512 --bits float "$@") in="$work/$input.wav"
  "$x86/render/harshbloom-render" "${args[@]}" -o "$work/x$n.wav" "$in"
  "${qemu[@]}" "$arm/render/harshbloom-render" "${args[@]}" -o "$work/a$n.wav" "$in"
  judge "$work/x$n.wav" "$work/a$n.wav"
  printf '%-44s | %s\n' "render $input ${*//$work\//}" "$said"
}

"$probe" --program-file 52 "$work/program.txt"
render_case in48 -p 1
render_case in48 -p 3 -b 7
render_case in48 -p 5
render_case in44 -p 9
render_case in44 -p 12 -b 64
render_case in96 -p 16
render_case in48 -p 20
render_case in48 -p 28 -b 300
render_case in48 -p 33 -s Oversampling=on
render_case in96 -p 38
render_case in48 -p 46 -b 4096
render_case in44 -p 50
render_case in44 -p 60
render_case in48 -p 66 -b 64
render_case in48 -p 70
render_case in96 -p 77 -s Oversampling=on
render_case in96 -p 82
render_case in48 -p 90
render_case in48 -f "$work/program.txt" -c "$work/curve.csv" -s "Output Volume=-6 dB"
render_case in48 -p 38 -s Oversampling=on
render_case in44 -p 60 -s Oversampling=on -s "Output Limiter Mode=on"
# Typed bit depths that are not whole: the crusher's step, a power of two of them, is the
# filter library's on both, not the C library's exp2, which rounds these differently.
render_case in96 -p 16 -s "Bit-Crash Quantization=1.4414 bit"
render_case in96 -p 16 -s "Bit-Crash Quantization=2.4944 bit"
render_case in96 -p 46 -s "Bit-Crash Quantization=2.4944 bit" -s Oversampling=on
render_case in48 -p 3 -s "Bit-Crash Quantization=7.3183 bit"

# The plug-in's DSP module, its ports at a factory program's values.
for program in 0 11 22 37 53 69 74 89; do
  "$probe" "$x86/lv2/harshbloom.lv2/harshbloom.so" $program 512 "$work/in48.wav" "$work/px$program.wav"
  "${qemu[@]}" "$arm/tests/render/cross/lv2_dsp_probe" "$arm/lv2/harshbloom.lv2/harshbloom.so" \
    $program 512 "$work/in48.wav" "$work/pa$program.wav"
  judge "$work/px$program.wav" "$work/pa$program.wav"
  printf '%-44s | %s\n' "plug-in, program $((program + 1))" "$said"
done

if [ $failed -ne 0 ]; then
  echo "arm64 and x86-64 disagree: some function the effect calls rounds differently on the two"
  echo "(docs/developer.md, Building for ARM64 boards, says which ones the designs compute themselves)"
  exit 1
fi
echo "arm64 check passed"
