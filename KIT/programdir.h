#pragma once

// Where the running program is, and where the files installed with it are.
// Every lookup of the program's own place goes through here.

#include <string>

// The running program's file, symbolic links resolved; empty when the
// system does not say.
std::string KIT_ExecutablePath();

// The folder of the program's own files (its images), ending in '/', for a
// program whose file is exePath: the folder "resources" beside it (a build
// tree), else <prefix>/share/<its name>/resources/ for a program installed
// as <prefix>/bin/<its name>. When neither folder is there, the first, so
// that what is missing is named where a user would put it; "resources/"
// when exePath is empty.
std::string KIT_ResourceDirFor(const std::string& exePath);

// KIT_ResourceDirFor the running program.
std::string KIT_ProgramResourceDir();
