#!/usr/bin/env bash
# The LV2 plug-in's speed beside the effect's own, in one run. Prints the
# real-time factor (seconds of audio per second of CPU time, 44.1 kHz,
# blocks of 512 frames) of each and the plug-in's ratio to the effect:
#   - the effect's benchmark (bench/effect) and the plug-in through the
#     tests' lilv host (bench/lv2) on the same program and tone;
#   - lv2bench (Debian's lilv-utils) on the plug-in: 10 s of silence
#     beside the effect started afresh on the same silence (lv2bench times
#     the first blocks after the start, which cost more as the filters
#     glide to their settings), and 100 s beside the effect's steady speed
#     on silence.
# Each figure is the best of several repetitions, run interleaved, so that
# a busy machine disturbs the comparison as little as it can.
#   bench/lv2/speed.sh [build folder]
set -euo pipefail
# lv2bench needs an absolute LV2_PATH.
build=$(cd "${1:-build}" && pwd)
reps=${REPS:-10}
frames=441000

# The best rt_factor of each benchmark in Google Benchmark's CSV output.
best() {
  awk -F, '/^"BM_/ && !/_(mean|median|stddev|cv)"/ {
      gsub(/"/, "", $1); v = $NF + 0; if (!($1 in b) || v > b[$1]) b[$1] = v }
    END { for (k in b) printf "%s %.3f\n", k, b[k] }'
}

results=$(
  {
    "$build/bench/effect/effect_bench" --benchmark_filter=BM_FactoryProgramOversampled \
      --benchmark_repetitions="$reps" --benchmark_format=csv 2>/dev/null
    "$build/bench/lv2/lv2_bench" --benchmark_repetitions="$reps" \
      --benchmark_enable_random_interleaving=true --benchmark_format=csv 2>/dev/null
  } | best)
get() { awk -v k="$1" '$1 == k { print $2 }' <<<"$results"; }

# lv2bench prints the seconds it took for the frames: the best of the
# runs, as a real-time factor.
lv2bench_rt() {
  local t
  t=$(for _ in $(seq "$reps"); do
    LV2_PATH="$build/lv2" lv2bench -b 512 -n "$1" urn:harshbloom:harshbloom 2>/dev/null | awk 'NF == 2 { print $1 }'
  done | sort -g | head -1)
  awk -v t="$t" -v n="$1" 'BEGIN { printf "%.3f", n / 44100 / t }'
}
short_rt=$(lv2bench_rt 441000)
long_rt=$(lv2bench_rt 4410000)

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
row() { printf "%-48s %10s %10s %7s\n" "$1" "$2" "$3" "${4:-$(ratio "$2" "$3")}"; }
row "case" "plug-in" "effect" "ratio"
row "8-bit program oversampled (effect_bench)" \
  "$(get BM_Lv2Oversampled)" "$(get BM_FactoryProgramOversampled)"
row "8-bit program oversampled (same binary)" "$(get BM_Lv2Oversampled)" "$(get BM_EffectOversampled)"
row "starting program, tone" "$(get BM_Lv2StartingProgram)" "$(get BM_EffectStartingProgram)"
row "starting program, volume moved every block" \
  "$(get BM_Lv2VolumeMoving)" "$(get BM_EffectVolumeMoving)"
row "starting program, silence" "$(get BM_Lv2Silence)" "$(get BM_EffectSilence)"
row "lv2bench, 10 s of silence from the start" "$short_rt" "$(get BM_EffectSilenceFromStart)"
row "lv2bench, 100 s of silence" "$long_rt" "$(get BM_EffectSilence)"
