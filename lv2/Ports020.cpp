/*
 * Works out how a state saved by 0.2.0 showed its control ports and converts those ports' values.
 * A state's version marker, or else the form of its chunk, tells whether its ports carried old
 * values. The old values are compared with what a host would set by clamping them into the new
 * ranges. An old port value becomes a parameter value again.
 */
#include "Ports020.h"

#include <algorithm>
#include <cmath>

namespace Ports020 {

bool OldUnits(int marker, bool versionedCount, bool hasNewPortValues, int portUnitsVersion) {
  if (marker >= 0) return marker < portUnitsVersion;
  return !versionedCount && !hasNewPortValues;
}

void AltValues(const IFxLv2Control* controls, int n, const float* saved, const double* defaults,
               float* alt) {
  for (int i = 0; i < n; ++i) {
    const IFxLv2Control& c = controls[i];
    // The inverted port is the host's bypass, so its value comes from the parameter's default
    // rather than the saved value.
    if (c.inverted) {
      alt[i] = IFxLv2::PortValue(c, defaults[i], c.lo);
      continue;
    }
    const float a = IFxLv2::PortValue(c, c.lo, c.lo), b = IFxLv2::PortValue(c, c.hi, c.lo);
    const float lo = std::min(a, b), hi = std::max(a, b);
    alt[i] = saved[i] < lo ? lo : (saved[i] > hi ? hi : saved[i]);
  }
}

double ValueOf(const IFxLv2Control& control, float port, double lo, double hi) {
  double v = port;
  // A stepped port held its step number: with 5 steps, a port value of 2.6 rounds to 3 and gives
  // 3/4 = 0.75, which is then clamped to lo..hi.
  if (control.steps >= 2)
    v = std::floor(std::min(std::max(v, 0.0), double(control.steps - 1)) + 0.5) /
        (control.steps - 1);
  return v < lo ? lo : (v > hi ? hi : v);
}

}  // namespace Ports020
