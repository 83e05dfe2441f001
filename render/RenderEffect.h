#pragma once

// The effect as harshbloom-render uses it: the only file of the renderer
// that knows the effect's core. One RenderEffect is one instance of the
// effect, played from its first block to its last on one thread.

#include <memory>
#include <string>
#include <vector>

class Harshbloom;

namespace hbrender {

// Rates the effect plays at, the longest block it takes.
constexpr double kMinRate = 22050.0;
constexpr double kMaxRate = 192000.0;
constexpr int kMaxBlock = 8192;

// A parameter value asked for on the command line, as the effect takes it.
struct Setting {
  int param = -1;
  double value = 0.0;
};

// What a parameter takes on the command line: its name, a plain value in
// its unit within [lo, hi], or with steps (2 or more) one of its steps, by
// number or by name ("off" and "on" for a switch). The steps are numbered
// from `first`: the distortion types as the editor numbers them (from 1),
// every other list as the plug-in's ports (from 0).
struct ParameterInfo {
  std::string name;
  std::string unit;  // "" for none
  double lo = 0.0, hi = 1.0;
  int steps = 0;
  int first = 0;
  std::vector<std::string> stepNames;  // steps > 2: the name of each
};

int numParameters();
// The instance's quality, set like a parameter though no program holds it:
// "Quality", steps "Classic" and "Alias-free".
constexpr int kQualitySetting = 1000;
ParameterInfo parameterInfo(int param);
// The parameter of a name (any case), or -1.
int findParameter(const std::string& name);
// The value a text stands for ("-6 dB", "440 Hz", "50 %", "on", "2",
// "Tube-Distort", or the editor's "17: Tube-Distort"):
// false with the reason for a text that is no value of the parameter, or
// one outside its range.
bool parseValue(int param, const std::string& text, Setting* out, std::string* why);

// The factory programs' slots: their count and names, in order. Some
// slots are the headings of the programs after them, not programs.
int numPrograms();
std::string programName(int program);
bool isHeading(int program);
// The heading's own words ("HARDCORE" for "### HARDCORE ###").
std::string headingLabel(int program);
// A slot by its number from 1 (as the editor numbers them) or by its name
// (any case), or -1. A heading is found as well: the caller refuses it.
int findProgram(const std::string& text);

class RenderEffect {
public:
  RenderEffect();
  ~RenderEffect();
  RenderEffect(const RenderEffect&) = delete;
  RenderEffect& operator=(const RenderEffect&) = delete;

  // What the effect plays, before start(). A file that is not done gives
  // false and the reason; a file done with a remark (a program file whose
  // curve does not read) gives true and the remark in *why.
  void useProgram(int program);
  bool loadProgramFile(const std::string& path, std::string* why);
  bool loadCurveFile(const std::string& path, std::string* why);
  void set(const Setting& setting);

  // Prepares the effect for a rate within the range and blocks of at most
  // maxBlock frames (at most kMaxBlock), and starts it.
  void start(double rate, int maxBlock);
  // One block of n frames (at most maxBlock), inputs left and right.
  void process(const double* inL, const double* inR, double* outL, double* outR, int n);

private:
  std::unique_ptr<Harshbloom> mFx;
  std::vector<double> mIn[2];
};

}  // namespace hbrender
