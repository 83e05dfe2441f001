#pragma once

// The reference for every sound the plug-in makes: the effect itself, driven
// as the standalone drives it (a program restored before the stream starts,
// then SetBlockSize, SetSampleRate, Reset, OnActivate, and every block under
// the plug-in lock), processing in double and converted to float.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Harshbloom.h"
#include "lv2_host.h"

class EffectReference {
public:
  // program < 0 keeps the program the effect starts with.
  EffectReference(double rate, int program, int maxBlock = 8192);
  Harshbloom& effect() { return *mFx; }
  // Starts the stream, as the host does before its first callback (once).
  void start();
  // Starts the stream (once), then runs the blocks.
  lv2host::Stereo render(const lv2host::Stereo& in, const std::vector<int>& blocks);

private:
  std::unique_ptr<Harshbloom> mFx;
  double mRate;
  int mMaxBlock;
  bool mStarted = false;
};

// The factory programs' names, in program order, and the URI of the preset
// that carries a program's name ("" when none does: a category's head).
std::vector<std::string> programNames();
std::string presetOf(int program);
// The programs that are presets (every one but the categories' heads).
std::vector<int> presetPrograms();

// The parameter value a control port's value stands for, as the plug-in
// takes it (by the port of that parameter).
double valueOfPort(int param, float port);
// The port value that shows a parameter value.
float portOfValue(int param, double value);
// The symbol of the control port of a parameter.
std::string symbolOf(const lv2host::Instance& plug, int param);

// A distortion curve as the CSV text curve files hold: 512 values.
std::string csvCurve();

// Where two renders first differ, as a test failure message.
::testing::AssertionResult sameAudio(const lv2host::Stereo& got, const lv2host::Stereo& want);
// The same, but each sample may lie up to `steps` representable floats from
// the other's (renders whose oversampled passes ran in other block lengths:
// the oversampler's recursion takes eight frames at once where it can, one
// at a time where it must, and the two forms round apart in the last bits
// of a double).
::testing::AssertionResult nearAudio(const lv2host::Stereo& got, const lv2host::Stereo& want,
                                     int steps);

// Frames [from, to) of a render, and two renders one after the other.
lv2host::Stereo slice(const lv2host::Stereo& s, size_t from, size_t to);
lv2host::Stereo joined(const lv2host::Stereo& a, const lv2host::Stereo& b);
