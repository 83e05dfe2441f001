#pragma once

// The factory programs as states: each one's values, the built-in curve of
// its distortion type and its name, with the configuration a new effect
// starts with. Made once per process, on first use (from any thread), and
// read by every effect after that.

#include "HarshbloomState.h"

namespace HarshbloomPrograms {

// The number of factory programs (90).
int count();
// Factory program `index`, null outside 0..count()-1.
const HarshbloomState* factory(int index);

}  // namespace HarshbloomPrograms
