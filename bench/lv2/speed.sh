#!/usr/bin/env bash
# The LV2 plug-in's speed beside the effect's own, in one run. Prints the
# real-time factor (seconds of audio per second of CPU time, 44.1 kHz,
# blocks of 512 frames) of each and the plug-in's ratio to the effect:
#   - the effect's benchmark (bench/effect) and the plug-in through the
#     tests' lilv host (bench/lv2) on the same program and tone;
#   - lv2bench (Debian's lilv-utils) on the plug-in beside the effect on
#     the same silence.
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

# lv2bench prints the seconds it took for the frames; the best of the runs.
lv2time=$(for _ in $(seq "$reps"); do
  LV2_PATH="$build/lv2" lv2bench -b 512 -n "$frames" urn:harshbloom:harshbloom 2>/dev/null | awk 'NF == 2 { print $1 }'
done | sort -g | head -1)
lv2bench_rt=$(awk -v t="$lv2time" -v n="$frames" 'BEGIN { printf "%.3f", n / 44100 / t }')

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
printf "%-44s %10s %10s %7s\n" "case" "plug-in" "effect" "ratio"
printf "%-44s %10s %10s %7s\n" "8-bit program oversampled (effect_bench)" \
  "$(get BM_Lv2Oversampled)" "$(get BM_FactoryProgramOversampled)" \
  "$(ratio "$(get BM_Lv2Oversampled)" "$(get BM_FactoryProgramOversampled)")"
printf "%-44s %10s %10s %7s\n" "8-bit program oversampled (same binary)" \
  "$(get BM_Lv2Oversampled)" "$(get BM_EffectOversampled)" \
  "$(ratio "$(get BM_Lv2Oversampled)" "$(get BM_EffectOversampled)")"
printf "%-44s %10s %10s %7s\n" "starting program, tone" \
  "$(get BM_Lv2StartingProgram)" "$(get BM_EffectStartingProgram)" \
  "$(ratio "$(get BM_Lv2StartingProgram)" "$(get BM_EffectStartingProgram)")"
printf "%-44s %10s %10s %7s\n" "starting program, silence (lv2bench)" \
  "$lv2bench_rt" "$(get BM_EffectSilence)" "$(ratio "$lv2bench_rt" "$(get BM_EffectSilence)")"
