// What a preset change does to a tone, over every factory preset in turn:
// the gap's length and the largest step at its two edges. Prints one line
// per change (with --each) and a table (minimum, median, maximum).
//
//   preset_change_probe [rate] [frames] [--each]
//
// The tone is 440 Hz at 0.25 on both channels. Each preset plays for half a
// second before the next is restored between two blocks, as a host's editor
// does. The gap is the longest run of samples after the change whose
// magnitude stays below 1% of the louder program's level. The fade-out edge
// runs from the last sample before the change to the gap, the fade-in edge
// over the 5 ms after it. Their largest difference between neighbouring
// samples is given as a multiple of the tone's own largest step, and of the
// larger of the two programs' largest steps while they play steadily (up to
// 1, the change adds no step of its own).

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "Harshbloom.h"

namespace {

struct Result {
  double gapMs, gapBlocks;
  double outTone, inTone;  // edge steps over the tone's step
  double outOwn, inOwn;    // edge steps over the programs' own
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

void row(const char* what, const std::vector<Result>& results, double Result::*field,
         const char* format) {
  std::vector<double> v;
  for (const Result& r : results) v.push_back(r.*field);
  std::printf("%-26s", what);
  for (double x : {*std::min_element(v.begin(), v.end()), median(v),
                   *std::max_element(v.begin(), v.end())})
    std::printf(format, x);
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  const double rate = argc > 1 ? std::atof(argv[1]) : 44100.0;
  const int frames = argc > 2 ? std::atoi(argv[2]) : 64;
  const bool each = argc > 3 && std::strcmp(argv[3], "--each") == 0;
  if (!(rate > 0.0) || frames < 1) {
    std::fprintf(stderr, "usage: preset_change_probe [rate] [frames] [--each]\n");
    return 2;
  }

  std::unique_ptr<Harshbloom> plug(MakePlug());
  plug->SetSampleRate(rate);
  plug->SetBlockSize(frames);
  plug->Reset();
  plug->RestorePreset(0);
  plug->OnActivate(true);

  const double amplitude = 0.25, freq = 440.0;
  const double toneStep = 2.0 * amplitude * std::sin(M_PI * freq / rate);
  const long before = static_cast<long>(0.5 * rate), after = static_cast<long>(0.3 * rate);
  const size_t fade = static_cast<size_t>(0.005 * rate);

  std::vector<double> inL(frames), inR(frames), outL(frames), outR(frames);
  double* in[2] = {inL.data(), inR.data()};
  double* out[2] = {outL.data(), outR.data()};
  long clock = 0;
  std::vector<double> take;  // both channels, frame by frame
  std::vector<double> takeR;
  const auto play = [&](long count) {
    for (long done = 0; done < count; done += frames) {
      for (int i = 0; i < frames; ++i)
        inL[i] = inR[i] = amplitude * std::sin(2.0 * M_PI * freq * (clock + i) / rate);
      clock += frames;
      plug->ProcessDoubleReplacing(in, out, frames);
      take.insert(take.end(), outL.begin(), outL.end());
      takeR.insert(takeR.end(), outR.begin(), outR.end());
    }
  };
  // Level and largest step over [from, to), the step into `from` included.
  const auto measure = [&](size_t from, size_t to, double& level, double& step) {
    level = step = 0.0;
    for (size_t i = from; i < to; ++i) {
      level = std::max({level, std::fabs(take[i]), std::fabs(takeR[i])});
      step = std::max({step, std::fabs(take[i] - take[i - 1]), std::fabs(takeR[i] - takeR[i - 1])});
    }
  };

  play(before);
  std::vector<Result> results;
  const int presets = Harshbloom::kNumPresets;
  for (int step = 1; step <= presets; ++step) {
    const int preset = step % presets;
    const size_t at = take.size();
    const size_t steady = static_cast<size_t>(0.1 * rate);
    double oldLevel, oldStep, newLevel, newStep;
    measure(at - steady, at, oldLevel, oldStep);
    plug->RestorePreset(preset);
    play(before);
    measure(take.size() - steady, take.size(), newLevel, newStep);
    const double quiet = 0.01 * std::max(oldLevel, newLevel);
    size_t run = 0, longest = 0, gapEnd = at;
    for (size_t i = at; i < at + static_cast<size_t>(after); ++i) {
      const bool below = std::fabs(take[i]) < quiet && std::fabs(takeR[i]) < quiet;
      run = below ? run + 1 : 0;
      if (run > longest) {
        longest = run;
        gapEnd = i + 1;
      }
    }
    double level, outStep, inStep;
    measure(at, gapEnd - longest + 1, level, outStep);
    measure(gapEnd, gapEnd + fade, level, inStep);
    const double own = std::max(oldStep, newStep);
    const Result r{1000.0 * static_cast<double>(longest) / rate,
                   static_cast<double>(longest) / frames,
                   outStep / toneStep,
                   inStep / toneStep,
                   own > 0.0 ? outStep / own : 0.0,
                   own > 0.0 ? inStep / own : 0.0};
    results.push_back(r);
    if (each)
      std::printf(
          "to %2d: gap %6.1f ms (%5.1f blocks), fade-out step %5.2f, fade-in step %5.2f x the "
          "tone's (%4.2f, %4.2f x the programs'; levels %.3f -> %.3f)\n",
          preset, r.gapMs, r.gapBlocks, r.outTone, r.inTone, r.outOwn, r.inOwn, oldLevel,
          newLevel);
  }

  std::printf("%d changes at %.0f Hz, %d frames a block; tone step %.5f\n", presets, rate,
              frames, toneStep);
  std::printf("%-26s%10s%10s%10s\n", "", "min", "median", "max");
  row("gap (ms)", results, &Result::gapMs, "%10.1f");
  row("gap (blocks)", results, &Result::gapBlocks, "%10.1f");
  row("fade-out step (x tone)", results, &Result::outTone, "%10.2f");
  row("fade-in step (x tone)", results, &Result::inTone, "%10.2f");
  row("fade-out step (x own)", results, &Result::outOwn, "%10.2f");
  row("fade-in step (x own)", results, &Result::inOwn, "%10.2f");
  return 0;
}
