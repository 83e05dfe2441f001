#pragma once

// harshbloom-render's command line: what it asks for, and the exit codes
// that tell each kind of failure apart.

#include <string>
#include <vector>

#include "RenderEffect.h"

namespace hbrender {

enum ExitCode : int {
  kExitOk = 0,
  kExitWriteFailed = 1,     // an output could not be written
  kExitUsage = 2,           // an option or an argument that is not one
  kExitMissingInput = 3,    // an input that does not exist
  kExitUnreadableAudio = 4, // an input that is no audio this program reads
  kExitBadProgram = 5,      // no such factory program, or a program file that does not load
  kExitBadCurve = 6,        // a curve file that does not import
  kExitUnknownParameter = 7,
  kExitBadValue = 8,        // a value that is none, in another unit, or out of range
  kExitBadRate = 9,         // an input's rate the effect does not play at
  kExitOutputExists = 10,   // an output that exists, without --overwrite
};

// The output's container and samples when they are not the input's.
enum class Container { kKeep, kWav, kFlac, kAiff, kOgg };
enum class Samples { kKeep, kPcm16, kPcm24, kPcm32, kFloat, kDouble };

struct Options {
  std::vector<std::string> inputs;
  std::string output;  // a file (one input) or a folder
  int program = -1;    // a factory program, -1 for none asked
  std::string programFile;
  std::string curveFile;
  std::vector<Setting> settings;
  double tailSeconds = 0.0;
  int jobs = 0;  // 0: one per core
  int block = 1024;
  Container container = Container::kKeep;
  Samples samples = Samples::kKeep;
  bool overwrite = false;
  bool help = false, version = false, listPrograms = false, listParameters = false;
};

// Reads the arguments (without the program's name). On failure: the exit
// code, and the message in *why.
int parseOptions(const std::vector<std::string>& args, Options* out, std::string* why);

std::string usageText();

}  // namespace hbrender
