#pragma once

// The program's command line: what it takes, the usage that --help prints
// and the manual page says, and --version's text. One description feeds
// both the usage and the manual page (harshbloom_manpage writes the page
// at build time), so they cannot drift apart.

#include <stdio.h>

#include <string>
#include <vector>

namespace AppUsage {

enum class Action {
  kRun,      // start the program, offering `files` as documents to open
  kHelp,     // print Usage() on standard output, exit 0
  kVersion,  // print VersionText() on standard output, exit 0
  kRefuse,   // print `error` and Usage() on standard error, exit 2
};

struct CommandLine {
  Action action = Action::kRun;
  std::vector<std::string> files;
  std::string error;
};

// An argument that starts with "-" is an option (a lone "-" too); "--" ends
// the options, and what follows it is taken as file names. The first of
// --help and --version wins; an unknown option is refused, whatever else
// the line holds.
CommandLine Parse(int argc, const char* const* argv);

// The usage, lines of at most 79 characters.
std::string Usage();
// The package's version, then the effect's own identity, labelled.
std::string VersionText();
// The manual page (man(7) macros), dated as given ("2026-12-13").
std::string ManPage(const std::string& date);

// What main() does for one command line: prints what the action asks and
// gives the exit status, or -1 for kRun.
int Answer(const CommandLine& line, FILE* out, FILE* err);

}  // namespace AppUsage
