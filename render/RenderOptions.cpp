/*
 * Turns a command line's words into an Options value, or into an exit code with its reason in
 * *why. parseOptions walks the words once, taking each option's value either after '=' or from the
 * next word. It checks numbers with readNumber and readCount and returns at the first bad word.
 * Help, version and the lists skip the remaining checks. Otherwise the inputs, the output and the
 * Ogg-with-bits pairing are checked, and only then are the --set texts resolved into Settings.
 * *out is written only when kExitOk comes back.
 */
#include "RenderOptions.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace hbrender {

namespace {

// Accepts only text that strtod takes whole, with no range error and a finite result: "1.5"
// passes, while "1.5s", "inf" and "1e999" fail. *out is written even when false comes back.
bool readNumber(const std::string& text, double* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  // Cleared so that only this call's range error is seen.
  errno = 0;
  *out = std::strtod(text.c_str(), &end);
  return *end == '\0' && errno == 0 && std::isfinite(*out);
}

// Digits alone, at most nine, so strtol can neither overflow a long nor give an int too large;
// then lo to hi inclusive. With lo 1 and hi 1024, "08" gives 8, while "+3", "-1" and "0" fail.
bool readCount(const std::string& text, long lo, long hi, int* out) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 9)
    return false;
  const long v = std::strtol(text.c_str(), nullptr, 10);
  if (v < lo || v > hi) return false;
  *out = static_cast<int>(v);
  return true;
}

}  // namespace

std::string usageText() {
  return "Usage: harshbloom-render [OPTION]... -o OUTPUT INPUT...\n"
         "Runs audio files through the Harshbloom distortion.\n"
         "\n"
         "  -o, --output PATH         the output file (one input), or a folder for the\n"
         "                            outputs, named as their inputs\n"
         "  -p, --program N|NAME      a factory program by its number or name, as the\n"
         "                            editor shows them (--list-programs)\n"
         "  -f, --program-file FILE   a program file\n"
         "  -c, --curve FILE          a distortion curve file (.csv or .wav)\n"
         "  -s, --set \"NAME=VALUE\"    a parameter by name, in its unit (\"Output Volume=-6 dB\");\n"
         "                            stepped ones by step name or number (--list-parameters),\n"
         "                            switches off and on\n"
         "  -t, --tail SECONDS        seconds of silence run on after each input (0)\n"
         "  -j, --jobs N              files rendered at once (one per core)\n"
         "  -b, --block FRAMES        frames per block, 1 to 8192 (1024)\n"
         "      --format TYPE         wav, flac, aiff or ogg (the output's extension's, or\n"
         "                            the input's)\n"
         "      --bits BITS           16, 24, 32, float or double (the input's)\n"
         "  -y, --overwrite           replace outputs that exist\n"
         "      --list-programs       the factory programs, by number, under their headings\n"
         "      --list-parameters     the parameters' names, units, ranges and steps\n"
         "  -h, --help                this text\n"
         "  -V, --version             the version\n"
         "\n"
         "The program, the program file, the curve and the settings are applied in this\n"
         "order. Each output keeps its input's rate, channels and samples unless told\n"
         "otherwise, and takes the format its name says. A progress bar shows on a\n"
         "terminal.\n"
         "\n"
         "Exit codes: 0 done; 1 an output not written; 2 a bad command line; 3 an input\n"
         "missing; 4 an input that is no audio it reads; 5 a bad program or program file;\n"
         "6 a bad curve file; 7 an unknown parameter; 8 a bad value; 9 a sample rate out\n"
         "of range; 10 an output that exists.\n";
}

// A later -o, -p, -t, -j, -b, --format or --bits replaces an earlier one; --set texts and inputs
// accumulate in the order given.
int parseOptions(const std::vector<std::string>& args, Options* out, std::string* why) {
  Options o;
  std::vector<std::string> sets;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string a = args[i];
    std::string value;
    bool hasValue = false;
    // --name=value as well as --name value.
    if (a.compare(0, 2, "--") == 0 && a.find('=') != std::string::npos) {
      value = a.substr(a.find('=') + 1);
      a = a.substr(0, a.find('='));
      hasValue = true;
    }
    // Takes the '=' value if there was one, else consumes the next word whatever it looks like, so
    // "-o -x" makes "-x" the output. The reason names the option without its '=' part.
    auto needs = [&](const char* what) -> bool {
      if (hasValue) return true;
      if (i + 1 >= args.size()) {
        *why = a + " needs " + what;
        return false;
      }
      value = args[++i];
      return true;
    };
    // Every word after "--" is an input, even "-h".
    if (a == "--") {
      for (++i; i < args.size(); ++i) o.inputs.push_back(args[i]);
      break;
    } else if (a == "-h" || a == "--help") {
      o.help = true;
    } else if (a == "-V" || a == "--version") {
      o.version = true;
    } else if (a == "--list-programs") {
      o.listPrograms = true;
    } else if (a == "--list-parameters") {
      o.listParameters = true;
    } else if (a == "-y" || a == "--overwrite") {
      o.overwrite = true;
    } else if (a == "-o" || a == "--output") {
      if (!needs("a path")) return kExitUsage;
      // Refused here because an empty output later means that no -o was given.
      if (value.empty()) {
        *why = "the output's path is empty";
        return kExitUsage;
      }
      o.output = value;
    } else if (a == "-p" || a == "--program") {
      if (!needs("a program's number or name")) return kExitUsage;
      // findProgram gives a zero-based index, below 0 for no match. The message adds one, so it
      // names the program by its one-based number.
      o.program = findProgram(value);
      if (o.program < 0) {
        *why = "there is no factory program \"" + value + "\" (--list-programs lists them)";
        return kExitBadProgram;
      }
      // A heading is found like a program but cannot be chosen.
      if (isHeading(o.program)) {
        *why = std::to_string(o.program + 1) + ", \"" + programName(o.program) +
               "\", is the heading of the programs after it, not a program" +
               " (--list-programs lists them)";
        return kExitBadProgram;
      }
    } else if (a == "-f" || a == "--program-file") {
      if (!needs("a file")) return kExitUsage;
      o.programFile = value;
    } else if (a == "-c" || a == "--curve") {
      if (!needs("a file")) return kExitUsage;
      o.curveFile = value;
    } else if (a == "-s" || a == "--set") {
      if (!needs("NAME=VALUE")) return kExitUsage;
      sets.push_back(value);
    } else if (a == "-t" || a == "--tail") {
      if (!needs("seconds")) return kExitUsage;
      // The tail is 0 to 3600 seconds inclusive; fractions pass.
      if (!readNumber(value, &o.tailSeconds) || o.tailSeconds < 0.0 || o.tailSeconds > 3600.0) {
        *why = "the tail is 0 to 3600 seconds, not \"" + value + "\"";
        return kExitUsage;
      }
    } else if (a == "-j" || a == "--jobs") {
      if (!needs("a count")) return kExitUsage;
      if (!readCount(value, 1, 1024, &o.jobs)) {
        *why = "the jobs are 1 to 1024, not \"" + value + "\"";
        return kExitUsage;
      }
    } else if (a == "-b" || a == "--block") {
      if (!needs("frames")) return kExitUsage;
      if (!readCount(value, 1, kMaxBlock, &o.block)) {
        *why = "a block is 1 to " + std::to_string(kMaxBlock) + " frames, not \"" + value + "\"";
        return kExitUsage;
      }
    } else if (a == "--format") {
      if (!needs("a type")) return kExitUsage;
      if (value == "wav") o.container = Container::kWav;
      else if (value == "flac") o.container = Container::kFlac;
      else if (value == "aiff") o.container = Container::kAiff;
      else if (value == "ogg") o.container = Container::kOgg;
      else {
        *why = "the format is wav, flac, aiff or ogg, not \"" + value + "\"";
        return kExitUsage;
      }
    } else if (a == "--bits") {
      if (!needs("a depth")) return kExitUsage;
      if (value == "16") o.samples = Samples::kPcm16;
      else if (value == "24") o.samples = Samples::kPcm24;
      else if (value == "32") o.samples = Samples::kPcm32;
      else if (value == "float") o.samples = Samples::kFloat;
      else if (value == "double") o.samples = Samples::kDouble;
      else {
        *why = "the bits are 16, 24, 32, float or double, not \"" + value + "\"";
        return kExitUsage;
      }
    } else if (a.size() > 1 && a[0] == '-') {
      *why = "unknown option " + a + " (--help lists them)";
      return kExitUsage;
    } else {
      o.inputs.push_back(a);
    }
  }
  // Any of these returns before the inputs, the output or the --set texts are checked.
  if (o.help || o.version || o.listPrograms || o.listParameters) {
    *out = o;
    return kExitOk;
  }
  if (o.inputs.empty()) {
    *why = "no input file (--help shows how)";
    return kExitUsage;
  }
  if (o.output.empty()) {
    *why = "no output: -o names the output file, or a folder for several";
    return kExitUsage;
  }
  // Checked after every word is read, so "--bits 24 --format ogg" fails as well as the reverse
  // order. Only --format is looked at here, not the output's name.
  if (o.container == Container::kOgg && o.samples != Samples::kKeep) {
    *why = "an Ogg file has no bit depth to choose";
    return kExitUsage;
  }
  // Settings are resolved last, so a bad --set is reported only when every other option is valid.
  // Each text splits at its first '=', so "Output Volume=-6 dB" gives the name "Output Volume" and
  // the value "-6 dB", and a value may hold further '=' signs.
  for (const std::string& s : sets) {
    const size_t eq = s.find('=');
    if (eq == std::string::npos) {
      *why = "--set takes NAME=VALUE, not \"" + s + "\"";
      return kExitUsage;
    }
    const std::string name = s.substr(0, eq);
    const int param = findParameter(name);
    if (param < 0) {
      *why = "there is no parameter \"" + name + "\" (--list-parameters lists them)";
      return kExitUnknownParameter;
    }
    Setting setting;
    // parseValue fills *why with its own reason on failure.
    if (!parseValue(param, s.substr(eq + 1), &setting, why)) return kExitBadValue;
    o.settings.push_back(setting);
  }
  *out = o;
  return kExitOk;
}

}  // namespace hbrender
