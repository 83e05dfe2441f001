#pragma once

// The tests' hands on harshbloom-render: runs it as a user does, and makes
// and reads the audio files it takes and gives.

#include <sndfile.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace rendertest {

struct Result {
  int code = -1;  // the exit code, or 128 + the signal that ended it
  std::string out, err;
};

// The program with these arguments, to its end; its output and errors.
Result run(const std::vector<std::string>& args, const std::string& cwd = "");
// The program started: its process, its errors going to errPath.
pid_t start(const std::vector<std::string>& args, const std::string& errPath);
// Waits for a started program; its exit code or 128 + signal.
int finish(pid_t pid);

// Audio: interleaved samples as doubles.
struct Audio {
  int rate = 48000;
  int channels = 2;
  int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  std::vector<double> samples;
  long frames() const { return channels ? static_cast<long>(samples.size()) / channels : 0; }
};

// A signal with something of everything the chain reacts to: tones, a
// swell of level and a little noise, different on each side.
Audio testAudio(double seconds, int rate = 48000, int channels = 2,
                int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16);
bool writeAudio(const std::string& path, const Audio& a);
// False when it does not read; then *a is untouched.
bool readAudio(const std::string& path, Audio* a);

// The path of the program under test.
std::string program();

}  // namespace rendertest
