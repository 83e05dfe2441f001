#pragma once

// The program and curve files, read and written on their own: what loading
// a file would take in, what saving one writes, and what the user is told.
// No effect is needed, so any thread may read a file and hand over what it
// holds.

#include <string>

#include "HarshbloomState.h"
#include "PlugConfig.h"
#include "programs/HarshbloomProgram.h"

namespace HarshbloomFiles {

// What a file action came to. done: the file was saved, loaded or
// imported. message: what the user is told ("" for nothing); an action that
// was done with a message fell short in part (a program file incomplete or
// its curve unreadable, a path too long to remember). reason: why it failed
// or fell short, as the message gives it ("; " between two reasons).
struct Outcome {
  bool done = false;
  std::string message;
  std::string reason;
};

// A program file: its program, its curve when it holds one that reads, and
// the configuration loading it leaves, from the live one given.
struct ProgramFile {
  Rawnfield::HarshbloomProgram program;
  bool hasCurve = false;
  double curve[HarshbloomState::kCurveSize];
  Rawnfield::PlugConfig config;
};

enum eCurveExport { kCsvExport, kWaveExport, kCodeExport };

// The extension tests: the text anywhere in the path, in any case (the
// file panel lists "Kick.Wav" among the WAV files). A path that fails its
// kind's test is not read or written, and nothing is said.
bool isCurvePath(const std::string& path, bool wave);
bool isExportPath(const std::string& path, eCurveExport kind);
// The name a code export gives the curve of a distortion type (0..42).
std::string curveName(int type);

// A program file read against the live configuration.
Outcome readProgramFile(const std::string& path, const Rawnfield::PlugConfig& live,
                        ProgramFile* out);
// A curve file: its kCurveSize values into curve (left as it was when the
// file is not done).
Outcome readCurveFile(const std::string& path, bool wave, double* curve);
// The program (values, curve, name, configuration) saved to a program
// file; the path it leaves remembered goes into *remembered's program file
// text.
Outcome writeProgramFile(const std::string& path, const HarshbloomState& program,
                         Rawnfield::PlugConfig* remembered);
// The curve exported; the path remembered into *remembered's curve file
// text.
Outcome writeCurveFile(const std::string& path, const double* curve, eCurveExport kind,
                       const std::string& name, Rawnfield::PlugConfig* remembered);

}  // namespace HarshbloomFiles
