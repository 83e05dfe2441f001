// The program and curve files as the effect reads and writes them. Every
// file is read with a size bound and only when it is a regular file, and
// written whole or not at all; every failure is said.

#include "HarshbloomFiles.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <string>

#include "CurveFiles.h"
#include "DistoTypes.h"
#include "FileBytes.h"
#include "FileSections.h"
#include "programs/HarshbloomProgram.h"

using Rawnfield::PlugConfig;
namespace Tags = Rawnfield::Harshbloom;

namespace HarshbloomFiles {

namespace {
// The extension tests look for the text anywhere in the path, in any case
// (the file panel lists "Kick.Wav" among the WAV files).
bool contains(const std::string& path, std::initializer_list<const char*> parts) {
  std::string lower = path;
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (const char* part : parts)
    if (lower.find(part) != std::string::npos) return true;
  return false;
}

bool isCsvPath(const std::string& p) {
  return contains(p, {".csv"});
}
bool isWavePath(const std::string& p) {
  return contains(p, {".wav"});
}
bool isCodePath(const std::string& p) {
  return contains(p, {".h", ".c"});
}

// Whether a save would replace a file that is there now.
bool isFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

const char* leftAsItWas(bool existed) {
  return existed ? "The file there was left as it was." : "Nothing was written.";
}

// "<what> "<path>": <why>. <after>"
Outcome failed(const char* what, const std::string& path, const std::string& why,
                               const char* after) {
  return {false, std::string(what) + " \"" + path + "\": " + why + ". " + after, why};
}

// What a done action has to say: its sentences after a first one that
// names the action, each with its reason; nothing when there are none.
struct DoneNotes {
  explicit DoneNotes(const std::string& first) : lead(first) {}
  std::string lead;
  std::string message, reason;
  // The first sentence alone says something, for this reason.
  void sayLead(const std::string& why) {
    message = lead;
    reason = why;
  }
  void add(const std::string& sentence, const std::string& why) {
    message = (message.empty() ? lead : message) + " " + sentence;
    reason += (reason.empty() ? "" : "; ") + why;
  }
  // The remembered path becomes p when it fits whole; otherwise it stays and
  // this is said.
  void remember(PlugConfig& config, PlugConfig::eText which, const std::string& p) {
    if (PlugConfig::textFits(p)) {
      config.setText(which, p);
      return;
    }
    const std::string why = "its path is too long to be remembered (" + std::to_string(p.size()) +
                            " bytes; at most " + std::to_string(PlugConfig::kTextSize - 1) + ")";
    add("But " + why + ": the file panel does not start from it.", why);
  }
  Outcome outcome() const { return {true, message, reason}; }
};

}  // namespace

bool isCurvePath(const std::string& p, bool wave) {
  return wave ? isWavePath(p) : isCsvPath(p);
}

bool isExportPath(const std::string& p, eCurveExport kind) {
  return kind == kCsvExport ? isCsvPath(p) : kind == kWaveExport ? isWavePath(p) : isCodePath(p);
}

std::string curveName(int type) {
  // The top position reads Hard Overload's curve.
  return Rawnfield::Types::kDistortionTypeNames[type >= 0 && type < Rawnfield::Types::kNumDistortionTypes
                                                    ? type
                                                    : int(Rawnfield::Types::kHardOverload)];
}

Outcome readCurveFile(const std::string& p, bool wave, double* curve) {
  if (!(wave ? isWavePath(p) : isCsvPath(p))) return {};
  // A file that does not import leaves the curve as it was.
  std::string why;
  std::array<double, HarshbloomState::kCurveSize> read;
  if (!(wave ? Rawnfield::CurveFiles::readWave(p, read.data(), HarshbloomState::kCurveSize, &why)
             : Rawnfield::CurveFiles::readCsv(p, read.data(), HarshbloomState::kCurveSize, &why)))
    return failed("The curve could not be imported from", p, why, "The curve was left as it was.");
  std::copy(read.begin(), read.end(), curve);
  DoneNotes notes{"The curve was imported from \"" + p + "\"."};
  PlugConfig scratch;
  notes.remember(scratch, PlugConfig::kLastCurveFile, p);
  return notes.outcome();
}

Outcome readProgramFile(const std::string& p, const PlugConfig& live, ProgramFile* out) {
  // One bounded read serves the program and its configuration section.
  std::string text, why;
  if (!Rawnfield::FileBytes::readRegular(p, Rawnfield::File::kMaxProgramFileBytes, text, &why))
    return failed("The program could not be loaded from", p, why, "Nothing was changed.");
  Rawnfield::HarshbloomProgram program;
  std::string curve, curveUnread;
  int valueLines = 0;
  program.loadProgramText(text, curve, &valueLines, &curveUnread);
  if (valueLines == 0) {
    // Not a program (an image, an empty file): nothing of it is taken, not
    // even a configuration section.
    const std::string reason = "it is not a Harshbloom program";
    return {false, "\"" + p + "\" is not a Harshbloom program. Nothing was loaded.", reason};
  }
  // A curve that does not read leaves the curves as they are, as a file
  // without a curve line does.
  out->hasCurve = !curve.empty() &&
                  Rawnfield::CurveFiles::parseText(curve, out->curve, HarshbloomState::kCurveSize, &curveUnread);
  PlugConfig& config = out->config;
  config = live;
  const std::string remembered = config.getText(PlugConfig::kLastProgramFile);
  config.loadConfigText(text);
  // The file just loaded, whatever its configuration section names: a path
  // written inside a file must never aim a later save at another file.
  config.setText(PlugConfig::kLastProgramFile, remembered);
  const std::string missing = PlugConfig::missingEnd(text);
  DoneNotes notes{missing.empty() ? "The program was loaded from \"" + p + "\"."
                                  : "The program file \"" + p + "\" is incomplete: " + missing +
                                        ". What it holds was loaded."};
  if (!missing.empty()) notes.sayLead(missing);
  if (!curveUnread.empty())
    notes.add("Its curve could not be read: " + curveUnread + ". The curve was left as it was.",
              curveUnread);
  notes.remember(config, PlugConfig::kLastProgramFile, p);
  out->program = program;
  return notes.outcome();
}

Outcome writeCurveFile(const std::string& p, const double* curve, eCurveExport kind,
                       const std::string& name, PlugConfig* remembered) {
  if (!isExportPath(p, kind)) return {};
  const bool existed = isFile(p);
  std::string why;
  namespace CurveFiles = Rawnfield::CurveFiles;
  const int n = HarshbloomState::kCurveSize;
  const bool written = kind == kCsvExport    ? CurveFiles::writeCsv(p, curve, n, &why)
                       : kind == kWaveExport ? CurveFiles::writeWave(p, curve, n, &why)
                                             : CurveFiles::writeCode(p, curve, n, name, &why);
  if (!written) return failed("The curve could not be exported to", p, why, leftAsItWas(existed));
  DoneNotes notes{"The curve was exported to \"" + p + "\"."};
  notes.remember(*remembered, PlugConfig::kLastCurveFile, p);
  return notes.outcome();
}

Outcome writeProgramFile(const std::string& p, const HarshbloomState& state,
                         PlugConfig* remembered) {
  Rawnfield::HarshbloomProgram program;
  program.setProgramName(state.name);
  for (int i = 0; i < Tags::kNumProgramValues; ++i)
    program.setParameterValue(static_cast<Tags::eParameterTags>(i), state.values[i]);
  const std::string curve = Rawnfield::CurveFiles::text(state.curve, HarshbloomState::kCurveSize);
  PlugConfig config = state.config;
  // The file names itself, so that saving it again after loading it writes
  // the same; a path too long to remember leaves the one remembered.
  DoneNotes notes{"The program was saved to \"" + p + "\"."};
  notes.remember(config, PlugConfig::kLastProgramFile, p);
  const bool existed = isFile(p);
  std::string why;
  // Program and configuration in one write: the file is whole or untouched.
  if (!Rawnfield::FileBytes::replaceWhole(p, program.programText(curve) + config.configText(),
                                          &why))
    return failed("The program could not be saved to", p, why, leftAsItWas(existed));
  remembered->setText(PlugConfig::kLastProgramFile, config.getText(PlugConfig::kLastProgramFile));
  return notes.outcome();
}

}  // namespace HarshbloomFiles
