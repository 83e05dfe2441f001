#pragma once

// The effect's 85 parameters: name, group, label, range and display step of
// every index, in one table. The index is the program tag, so the same
// number addresses the parameter, the program value, the program-file line
// and the value's place in a state chunk. 65..84 are reserved: kept and
// saved, read by nothing.

#include "HarshbloomSizes.h"

class IParam;

namespace HarshbloomParams {

constexpr int kNumParams = HarshbloomSizes::kNumParams;
constexpr int kFirstReserved = 65;

// The unit of a parameter's plain value: what the editor shows of it, and
// what a host that shows plain values (the LV2 plug-in's ports) shows.
enum Unit : int { kNoUnit = 0, kHz, kDb, kPercent, kBits };

// How a parameter's value maps to its plain value.
enum Shape : int {
  kSame = 0,   // the value itself
  kLinear,     // a + b v
  kGain,       // 20 a log10 v dB; with a range from 0, b dB (the floor) stands for 0
  kFrequency,  // the filters' cutoff mapping, within the frequencies they take
  kEqGain,     // the equalisers' gain mapping
  kBitDepth,   // the bit crusher's depth
};

struct Row {
  const char* name;
  const char* group;
  const char* label;
  double step;  // display precision only; values are not quantised
  double min;
  double max;
  Unit unit = kNoUnit;
  Shape shape = kSame;
  double a = 0.0, b = 0.0;
};

// The row of index 0..84, or null. Reserved rows carry no name: see
// reservedName.
const Row* row(int index);
// The plain value of a parameter value, and back: the value the plain value
// stands for, within the parameter's range. Monotonic; a plain value below
// a gain's floor is 0 (silence, or the gate open).
double plainOf(int index, double value);
double valueOf(int index, double plain);
// The plain values of the parameter's minimum and maximum.
void plainRange(int index, double* lo, double* hi);
// The unit's symbol as the editor writes it ("Hz", "dB", "%", "bit"; ""
// for none).
const char* unitSymbol(Unit unit);

// "Reserved Parameter NN" for index 65 + NN.
void reservedName(int index, char* out, int outSize);
// Initialises the parameter of an index as a linear double parameter of its
// row, with the given default, which also becomes its value (a NaN too).
void initParam(IParam* param, int index, double defaultValue);

}  // namespace HarshbloomParams
