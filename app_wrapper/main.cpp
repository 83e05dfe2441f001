// The Harshbloom program: the command line is answered first (--help,
// --version and options it does not know start nothing: no window, no
// audio); then control goes to the platform's application, whose delegate
// drives the host through SHIMAppMain.

#include <string>
#include <vector>

#include "app_main.h"
#include "app_usage.h"

int main(int argc, char** argv) {
  const AppUsage::CommandLine line = AppUsage::Parse(argc, argv);
  const int status = AppUsage::Answer(line, stdout, stderr);
  if (status >= 0) return status;
  // The files alone go on, as the desktop would hand them over.
  std::vector<std::string> files = line.files;
  std::vector<char*> args{argv[0]};
  for (std::string& f : files) args.push_back(&f[0]);
  args.push_back(nullptr);
  return HostMain(static_cast<int>(args.size()) - 1, args.data());
}
