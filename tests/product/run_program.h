#pragma once

// Runs the program as a user would from a terminal, in a home of its own
// without a display or an audio server, and keeps what it printed.

#include <string>
#include <vector>

struct ProgramRun {
  int status = -1;        // exit status; 128 + signal when a signal ended it
  bool ended = false;     // ended by itself within the time given
  std::string out, err;   // standard output and standard error
};

class ProgramHome {
 public:
  ProgramHome();
  ~ProgramHome();
  const std::string& path() const { return mPath; }
  // The files the program made in it (settings, the kept program), as
  // paths below it.
  std::vector<std::string> files() const;

  // Runs the program with `args`; waits up to `seconds` for it to end.
  // With `until` given, the program is sent SIGTERM once its standard error
  // holds that text (or the time is up), and then given `seconds` again.
  ProgramRun run(const std::vector<std::string>& args, double seconds,
                 const std::string& until = "") const;

 private:
  std::string mPath;
};
