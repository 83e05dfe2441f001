// Prints the aliasing table of Classic and Alias-free: programs 07, 14 and
// 63, sines at -6 dBFS, the largest component off every harmonic in dBc.
//   alias_table [rate ...]     (44100 and 48000 unless given)

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "alias_measure.h"

int main(int argc, char** argv) {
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
