#pragma once

// One input rendered into one output through a temporary file beside it,
// which takes the output's name only once it is whole.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "RenderOptions.h"

namespace hbrender {

struct FileOutcome {
  FileOutcome() = default;
  FileOutcome(int c, std::string w, std::string r = std::string())
      : code(c), why(std::move(w)), remark(std::move(r)) {}
  int code = kExitOk;  // kExitOk, an exit code, or kInterrupted
  std::string why;     // what went wrong, for the message
  std::string remark;  // a warning on an output that was written
};
constexpr int kInterrupted = -1;

// What every file's render shares: the options, the stop asked by a
// signal (checked between blocks), the audio rendered so far in
// nanoseconds of audio (for the progress bar), and the temporary files
// that exist. A temporary file is made, renamed and removed only with
// `files` held and stop not asked, so that whoever asks the stop may then
// remove every one of them.
struct RenderShared {
  const Options* options = nullptr;
  std::atomic<bool> stop{false};
  std::atomic<uint64_t> audioNanos{0};
  std::mutex files;
  std::set<std::string> temporary;
  // Asks the stop and removes the temporary files; `files` stays held, for
  // a process that ends at once.
  void removeAllTemporary();
};

// The container an output's name asks for by its extension (.wav or .wave,
// .flac, .aif, .aiff or .aifc, .ogg or .oga, any case); kKeep for any
// other name.
Container containerOfName(const std::string& path);

// Removes, in a folder, the temporary files of renders on this machine
// whose process is gone (killed outright, or the machine stopped); those of
// running renders and of other machines stay. The count removed.
int removeStaleTemporaries(const std::string& folder);

// The folder a path is in ("." for a bare name).
std::string folderOf(const std::string& path);

// The output's name for an input in a folder (the input's, with the
// extension of the format asked for).
std::string outputNameIn(const std::string& folder, const std::string& input, Container container);

// The order the inputs are handed to the jobs: the largest file first, so
// that no long one starts last while the other jobs have nothing left;
// files of one size in the order given, inputs that cannot be read last.
std::vector<size_t> renderOrder(const std::vector<std::string>& inputs);

FileOutcome renderFile(const std::string& input, const std::string& output, RenderShared* shared);

// Sets up an effect as the options ask; false with the exit code and the
// reason when a file of theirs does not load. A remark on a file that
// loads comes back in *remark.
bool prepareEffect(const Options& options, RenderEffect* fx, int* code, std::string* why,
                   std::string* remark);

}  // namespace hbrender
