/*
 * Turns command-line text into values the effect takes, and plays one instance of the effect block
 * by block. A parameter's description comes from the effect's parameter table and the plug-in's
 * control list. The program and step names are built once, on first use, in a shared Names object.
 * parseValue reads the text as a Quality word, a step given by number or by name, or a plain value
 * with an optional unit, and stores the effect's own value for it. RenderEffect takes program,
 * file and setting calls before start(), which sizes the input copies that process() writes into.
 */
#include "RenderEffect.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Harshbloom.h"
#include "HarshbloomLv2.h"
#include "HarshbloomParams.h"
#include "programs/ParameterTags.h"

namespace hbrender {

namespace {

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string trimmed(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

// The steps a parameter's control shows, as the plug-in's ports show them.
int stepsOf(int param) {
  // A linear search of the plug-in's controls; a parameter with no control gets 0 steps, and
  // parameterInfo then treats it as a plain value.
  for (int i = 0; i < HarshbloomLv2::kNumControls; ++i)
    if (HarshbloomLv2::controls()[i].param == param) return HarshbloomLv2::controls()[i].steps;
  return 0;
}

// A plain value as the messages write it.
std::string plainText(double v) {
  char text[64];
  // %.6g keeps six significant digits: 0.0001 stays "0.0001", 1234567 becomes "1.23457e+06".
  snprintf(text, sizeof text, "%.6g", v);
  return text;
}

// The distortion types are numbered as the editor's menu numbers them,
// from 1; every other list of steps from 0, as a host gets them.
int firstStepOf(int param) { return param == Rawnfield::Harshbloom::kDistortionType ? 1 : 0; }

struct Names {
  std::vector<std::string> programs;
  std::vector<std::vector<std::string>> steps;  // by parameter
  // Only parameters with more than two steps get names; a switch's entry stays empty.
  Names() {
    Harshbloom fx;
    for (int i = 0; i < fx.NPresets(); ++i) programs.push_back(fx.GetPresetName(i));
    // The units name the steps of an effect kept for naming alone.
    Harshbloom naming;
    // Sized so that steps[param] exists for every parameter below kFirstReserved.
    steps.resize(static_cast<size_t>(HarshbloomParams::kFirstReserved));
    for (int p = 0; p < HarshbloomParams::kFirstReserved; ++p) {
      const int n = stepsOf(p);
      for (int i = 0; n > 2 && i < n; ++i)
        steps[static_cast<size_t>(p)].push_back(HarshbloomLv2::stepName(&naming, p, i, n));
    }
  }
};
const Names& names() {
  // Built on the first call and shared by every later one; C++11 makes that first construction
  // happen once even across threads.
  static const Names n;
  return n;
}

// A whole number, all of the text.
bool wholeNumber(const std::string& t, long* out) {
  // The cap of 9 digits keeps strtol within a long, so it never overflows. A sign or a space is
  // refused, so "-1" and " 3" are not whole numbers.
  if (t.empty() || t.size() > 9 || t.find_first_not_of("0123456789") != std::string::npos)
    return false;
  *out = std::strtol(t.c_str(), nullptr, 10);
  return true;
}

// The step (from 0) of a name: the first of that name as written, else the
// only one of that name in any case.
long stepNamed(const ParameterInfo& info, const std::string& t) {
  // Gives -1 when no step has the name and -2 when it is ambiguous. For steps "Soft" and "soft",
  // "sOfT" gives -2. Two steps both spelt "Fold" still give the first of them for "fold".
  for (size_t i = 0; i < info.stepNames.size(); ++i)
    if (info.stepNames[i] == t) return static_cast<long>(i);
  long found = -1;
  const std::string w = lower(t);
  for (size_t i = 0; i < info.stepNames.size(); ++i) {
    if (lower(info.stepNames[i]) != w) continue;
    // Two steps of one name in another case: the text does not tell which.
    if (found >= 0 && info.stepNames[static_cast<size_t>(found)] != info.stepNames[i]) return -2;
    if (found < 0) found = static_cast<long>(i);
  }
  return found;
}

// The step (from 0) a text stands for: its number, its name, or both as
// the editor writes them ("17: Tube-Distort").
bool stepOf(const ParameterInfo& info, const std::string& t, long* step, std::string* why) {
  // With first 1 and 20 steps, range reads "1 to 20".
  const std::string last = std::to_string(info.first + info.steps - 1);
  const std::string range = std::to_string(info.first) + " to " + last;
  const std::string w = lower(t);
  // The comparison's bool becomes the step: "on" gives 1, "off" gives 0.
  if (info.steps == 2 && (w == "on" || w == "off")) {
    *step = w == "on";
    return true;
  }
  long number = 0;
  // Numbers count from first: for the distortion types, "17" is step 16.
  if (wholeNumber(t, &number)) {
    if (number < info.first || number > info.first + info.steps - 1) {
      *why = info.name + " takes the steps " + range + ", not " + t;
      return false;
    }
    *step = number - info.first;
    return true;
  }
  if (info.steps > 2) {
    long named = stepNamed(info, t);
    const size_t colon = t.find(':');
    // Only tried when the whole text names no step, so a step name that holds a colon still
    // matches by name first. For "17: Tube-Distort", 17 is checked against the range and
    // "Tube-Distort" against stepNames[16], in any case.
    if (named == -1 && colon != std::string::npos &&
        wholeNumber(trimmed(t.substr(0, colon)), &number)) {
      // The number and the name of one step.
      const std::string name = trimmed(t.substr(colon + 1));
      if (number < info.first || number > info.first + info.steps - 1) {
        *why = info.name + " takes the steps " + range + ", not " + std::to_string(number);
        return false;
      }
      // The index is within stepNames because the number passed the range check above.
      const std::string& own = info.stepNames[static_cast<size_t>(number - info.first)];
      if (lower(own) != lower(name)) {
        *why = "step " + std::to_string(number) + " of " + info.name + " is " + own + ", not " +
               name;
        return false;
      }
      named = number - info.first;
    }
    if (named >= 0) {
      *step = named;
      return true;
    }
    if (named == -2) {
      *why = "\"" + t + "\" is the name of several steps of " + info.name +
             " in other cases; write it as listed";
      return false;
    }
  }
  *why = "\"" + t + "\" is not a step of " + info.name + " (" + range +
         (info.steps == 2 ? ", or off and on)" : ", or a name --list-parameters lists)");
  return false;
}

}  // namespace

int numParameters() { return HarshbloomParams::kFirstReserved; }

ParameterInfo parameterInfo(int param) {
  ParameterInfo info;
  // Quality is not in the effect's parameter table, so its description is fixed here.
  if (param == kQualitySetting) {
    info.name = "Quality";
    info.steps = 2;
    info.hi = 1.0;
    info.stepNames = {"Classic", "Alias-free"};
    return info;
  }
  const HarshbloomParams::Row* row = HarshbloomParams::row(param);
  // An unknown parameter gets an empty name, 0 steps and the range 0 to 1.
  if (!row || !row->name) return info;
  info.name = row->name;
  info.steps = stepsOf(param);
  if (info.steps >= 2) {
    // lo and hi are step numbers here; only a list of more than two steps may start at 1.
    info.first = info.steps > 2 ? firstStepOf(param) : 0;
    info.lo = info.first;
    info.hi = info.first + info.steps - 1;
    if (info.steps > 2) info.stepNames = names().steps[static_cast<size_t>(param)];
    return info;
  }
  info.unit = HarshbloomParams::unitSymbol(row->unit);
  HarshbloomParams::plainRange(param, &info.lo, &info.hi);
  return info;
}

int findParameter(const std::string& name) {
  // Parameters are searched before "quality", so a parameter of that name would be found first.
  const std::string want = lower(trimmed(name));
  for (int i = 0; i < numParameters(); ++i)
    if (lower(parameterInfo(i).name) == want) return i;
  if (want == "quality") return kQualitySetting;
  return -1;
}

bool parseValue(int param, const std::string& text, Setting* out, std::string* why) {
  const ParameterInfo info = parameterInfo(param);
  const std::string t = trimmed(text);
  out->param = param;
  if (param == kQualitySetting) {
    const std::string w = lower(t);
    // Quality takes its two words in any case, or 0 or 1.
    if (w == "classic" || w == "0") {
      out->value = 0.0;
    } else if (w == "alias-free" || w == "1") {
      out->value = 1.0;
    } else {
      *why = "Quality is Classic (0) or Alias-free (1), not \"" + t + "\"";
      return false;
    }
    return true;
  }
  if (info.steps >= 2) {
    long step = -1;
    if (!stepOf(info, t, &step, why)) return false;
    // Maps the step onto 0 to 1: with 5 steps, step 2 gives 0.5.
    out->value = static_cast<double>(step) / (info.steps - 1);
    return true;
  }
  // A plain value in the parameter's unit; the unit may be left out.
  const char* start = t.c_str();
  char* end = nullptr;
  double v = std::strtod(start, &end);
  // strtod also reads forms such as "inf" and "-inf"; a NaN is refused.
  if (end == start || std::isnan(v)) {
    *why = "\"" + t + "\" is not a value of " + info.name;
    return false;
  }
  // What follows the number is the unit: "440 Hz" leaves "hz", "-6dB" leaves "db".
  const std::string unit = lower(trimmed(end));
  const std::string own = lower(info.unit);
  if (!unit.empty() && unit != own) {
    // "2.5 kHz" for a parameter in Hz becomes 2500.
    if (own == "hz" && unit == "khz")
      v *= 1000.0;
    else if (own == "bit" && unit == "bits")
      ;
    else {
      *why = info.name + " is given in " + (info.unit.empty() ? "no unit" : info.unit) + ", not \"" +
             trimmed(end) + "\"";
      return false;
    }
  }
  // A gain may be silence (-inf dB) when its lowest value is.
  const bool silence = std::isinf(v) && v < 0.0 && HarshbloomParams::valueOf(param, v) == 0.0 &&
                       info.lo != -HUGE_VAL;
  // The slack lets a finite value that misses a bound by rounding pass: for 20000 it is 2e-5.
  const double slack = 1e-9 * std::max(1.0, std::fabs(v));
  if (!silence && !(v >= info.lo - slack && v <= info.hi + slack)) {
    *why = info.name + " takes " + plainText(info.lo) + " to " + plainText(info.hi) +
           (info.unit.empty() ? "" : " " + info.unit) + ", not " + t;
    return false;
  }
  // The effect's own value from valueOf is stored, not the number as typed.
  out->value = HarshbloomParams::valueOf(param, v);
  return true;
}

int numPrograms() { return static_cast<int>(names().programs.size()); }

// A number out of range gives "", which isHeading and headingLabel then receive.
std::string programName(int program) {
  return program >= 0 && program < numPrograms() ? names().programs[static_cast<size_t>(program)]
                                                 : std::string();
}

bool isHeading(int program) { return HarshbloomLv2::isCategory(programName(program)); }

std::string headingLabel(int program) { return HarshbloomLv2::categoryLabel(programName(program)); }

int findProgram(const std::string& text) {
  const std::string t = trimmed(text);
  if (!t.empty() && t.find_first_not_of("0123456789") == std::string::npos) {
    // More than four digits are refused before strtol. "1" gives slot 0, and "0" gives -1.
    const long n = t.size() > 4 ? -1 : std::strtol(t.c_str(), nullptr, 10);
    return n >= 1 && n <= numPrograms() ? static_cast<int>(n - 1) : -1;
  }
  const std::string want = lower(t);
  // Names are compared trimmed and in any case; the first match wins.
  for (int i = 0; i < numPrograms(); ++i)
    if (lower(trimmed(programName(i))) == want) return i;
  return -1;
}

RenderEffect::RenderEffect() : mFx(new Harshbloom()) {
  // As the standalone program and the plug-in start: on the first program.
  mFx->RestorePreset(0);
}

RenderEffect::~RenderEffect() = default;

void RenderEffect::useProgram(int program) { mFx->RestorePreset(program); }

// The reason is copied even when the file is done, so that a remark reaches the caller.
bool RenderEffect::loadProgramFile(const std::string& path, std::string* why) {
  const Harshbloom::FileOutcome outcome = mFx->loadProgramFile(path);
  *why = outcome.reason;
  return outcome.done;
}

bool RenderEffect::loadCurveFile(const std::string& path, std::string* why) {
  // The kind by the name, as the effect's own file actions tell it.
  const bool wave = path.find(".wav") != std::string::npos || path.find(".WAV") != std::string::npos;
  const bool csv = path.find(".csv") != std::string::npos || path.find(".CSV") != std::string::npos;
  if (!wave && !csv) {
    *why = "a curve file's name holds .csv or .wav";
    return false;
  }
  const Harshbloom::FileOutcome outcome = mFx->importCurveFile(path, wave);
  *why = outcome.reason;
  return outcome.done;
}

void RenderEffect::set(const Setting& setting) {
  if (setting.param == kQualitySetting) {
    // Quality goes through setQuality, bypassing the parameter table; any value above 0.5, such as
    // 1.0, is alias-free.
    mFx->setQuality(setting.value > 0.5 ? HarshbloomEngine::kAliasFree : HarshbloomEngine::kClassic);
    return;
  }
  // The lock is held across both the stored value and the change notice, and is released at the
  // end of the scope.
  KIT_MutexLock lock(mFx->GetMutex());
  mFx->GetParam(setting.param)->Set(setting.value);
  mFx->OnParamChange(setting.param);
}

void RenderEffect::start(double rate, int maxBlock) {
  // The input copies get maxBlock frames, so process() must come after start() and take no more
  // frames than that.
  for (std::vector<double>& b : mIn) b.assign(static_cast<size_t>(maxBlock), 0.0);
  mFx->SetBlockSize(maxBlock);
  mFx->SetSampleRate(rate);
  mFx->Reset();
  mFx->OnActivate(true);
}

void RenderEffect::process(const double* inL, const double* inR, double* outL, double* outR,
                           int n) {
  // The chain may change its input in place: it gets a copy.
  std::memcpy(mIn[0].data(), inL, sizeof(double) * static_cast<size_t>(n));
  std::memcpy(mIn[1].data(), inR, sizeof(double) * static_cast<size_t>(n));
  double* ins[2] = {mIn[0].data(), mIn[1].data()};
  double* outs[2] = {outL, outR};
  // The chain reads the copies and writes straight into the caller's output buffers.
  mFx->ProcessDoubleReplacing(ins, outs, n);
}

}  // namespace hbrender
