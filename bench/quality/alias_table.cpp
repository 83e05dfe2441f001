// Prints the aliasing table of Classic and Alias-free: programs 07, 14 and
// 63, sines at -6 dBFS, the largest component off every harmonic in dBc.
//   alias_table [rate ...]     (44100 and 48000 unless given)
// or the rate table: for every factory program, the largest difference of
// its small-signal response (20 Hz to 16 kHz, -70 dBFS probes) at each rate
// from its response at 44.1 kHz, in Alias-free and in Classic.
//   alias_table --rates

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "alias_measure.h"

namespace {

int rateTable() {
  const std::vector<double> probe = {20, 45, 100, 220, 500, 1000, 2200, 4700, 8000, 10000, 12500, 16000};
  const double rates[] = {48000, 88200, 96000, 176400, 192000};
  std::printf("program   quality      48k   88.2k     96k  176.4k    192k  (largest |dB| from 44.1k)\n");
  for (int p = 0; p < HarshbloomPrograms::count(); ++p) {
    const HarshbloomState* s = HarshbloomPrograms::factory(p);
    if (!s || std::string(s->name).find('#') != std::string::npos) continue;  // a heading
    for (int q : {HarshbloomEngine::kAliasFree, HarshbloomEngine::kClassic}) {
      const auto at = [&](double rate) {
        HarshbloomEngine e;
        e.setQuality(q);
        AliasMeasure::take(e, p);
        e.prepare(rate, 512);
        return AliasMeasure::smallSignal(e, rate, probe, -70.0);
      };
      const AliasMeasure::Response base = at(44100);
      std::printf("%02d        %-10s", p, q ? "Alias-free" : "Classic");
      for (double rate : rates) {
        const AliasMeasure::Response r = at(rate);
        double worst = 0.0;
        for (size_t i = 0; i < probe.size(); ++i)
          if (base.db[i] > -100.0) worst = std::max(worst, std::fabs(r.db[i] - base.db[i]));
        std::printf("  %6.2f", worst);
      }
      std::printf("\n");
      std::fflush(stdout);
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--rates") return rateTable();
  std::vector<double> rates;
  for (int i = 1; i < argc; ++i) rates.push_back(std::atof(argv[i]));
  if (rates.empty()) rates = {44100.0, 48000.0};
  for (double rate : rates)
    for (int q : {HarshbloomEngine::kClassic, HarshbloomEngine::kAliasFree})
      for (int p : {7, 14, 63}) {
        std::printf("%-10s %6.0f  program %02d:", q ? "Alias-free" : "Classic", rate, p);
        for (double hz : {997.0, 4999.0, 8999.0, 14999.0}) {
          const AliasMeasure::ToneResult r = AliasMeasure::tone(p, q, rate, hz);
          std::printf("  %6.1f@%5.0f", r.aliasDbc, r.aliasHz);
        }
        std::printf("\n");
        std::fflush(stdout);
      }
  return 0;
}
