#pragma once

// The control ports of the plug-in's 0.2.0 release, which carried each
// parameter's value (0..1) or its step where this release's carry the
// plain value in its unit. A session of that release names the values its
// ports held under its own key; the host sets the ports as it saved them,
// or brought into the new ports' ranges (Ardour), and either leaves the
// state's program as it is. A value the host sets before the first block
// after such a state is taken as that release's port would have shown it.

#include <cstddef>

#include "IFxLv2.h"

namespace Ports020 {

// The state key under which 0.2.0 saved its ports' values.
constexpr const char* kPortsKey = "urn:harshbloom:harshbloom#controlPorts";

// Whether a state's control ports showed 0.2.0's values: its version
// marker when it has one (marker >= 0), else the form of its chunk's count
// (versioned: 0.4.0's) and whether it holds this release's port values.
bool OldUnits(int marker, bool versionedCount, bool hasNewPortValues, int portUnitsVersion);

// For each port, the value that a host bringing the saved value into the
// port's new range sets: it changes nothing. The host's bypass has the
// place of 0.2.0's own bypass port, whose value a host may set there
// (Ardour does); one that knows no value for it sets it on. The parameter
// values give each stepped port's default.
void AltValues(const IFxLv2Control* controls, int n, const float* saved, const double* defaults,
               float* alt);

// The parameter value a port showed in 0.2.0: the value itself, or the
// step of a stepped parameter, within lo..hi.
double ValueOf(const IFxLv2Control& control, float port, double lo, double hi);

}  // namespace Ports020
