#pragma once

// The factory programs as states: each one's values, the built-in curve of
// its distortion type and its name, with the configuration a new effect
// starts with. Made once per process, on first use (from any thread), and
// read by every effect after that.

#include <cstddef>
#include <cstring>
#include <string>

#include "HarshbloomState.h"

namespace HarshbloomPrograms {

// The number of factory programs (90).
int count();
// Factory program `index`, null outside 0..count()-1.
const HarshbloomState* factory(int index);

// A factory program whose name holds '#' heads the programs after it (the
// program menu opens a section there) and is no program of its own. Its
// label is the name without the marks around it. Inline: the editor module,
// which holds nothing of the engine, asks it too.
inline bool isHeading(const char* name) { return name && std::strchr(name, '#') != nullptr; }
std::string headingLabel(const std::string& name);
// Factory program `index` as a program to choose: null for an index it
// does not have or a heading, and why in `why` (a sentence without its
// full stop). Allocates nothing.
const HarshbloomState* choose(int index, char* why, size_t whySize);

}  // namespace HarshbloomPrograms
