// The program kept from one run to the next: the effect's whole state (its
// state chunk: every value, the curve, the page, the scope's settings and
// the last files), the preset it is on and that preset's name, in
// $XDG_STATE_HOME/Harshbloom/program.state. Written as the program's other
// files are (KIT_SaveFileWhole), a few seconds after a change and at Quit,
// on a thread of its own so that the window never waits for the disk.
//
// Each running copy of the program keeps its own program: it writes the
// file only while the file holds what it last read or wrote there. Once
// another copy wrote it, this copy says so and leaves it until it quits;
// then it writes its own, saying whose it replaces, so that the copy quit
// last is the one the next start brings back.
//
// The file is text, every line ended by a line feed:
//   Harshbloom program state 1
//   preset <index of the preset, decimal>
//   name <the preset's name, UTF-8 bytes as hexadecimal digits>
//   state <the effect's state chunk, bytes as hexadecimal digits>
//   check <CRC-32 of every byte before this line, 8 hexadecimal digits>
// Hexadecimal digits are lower case, two per byte. A file that differs in
// anything from this form is damaged.

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "FileBytes.h"
#include "Harshbloom.h"
#include "app_effect.h"
#include "app_main.h"
#include "filesave.h"
#include "platform/workspace.h"

namespace {

const char kHeadLine[] = "Harshbloom program state 1";
const char kFileName[] = "program.state";
// A real one is some 20 KB.
constexpr size_t kMaxFileBytes = 1 << 20;
// How often the program is looked at for a change, and the least time
// between two writes.
constexpr double kLookSeconds = 1.0;
constexpr double kKeepSeconds = 3.0;

std::string Hex(const void* data, size_t n) {
  static const char kDigits[] = "0123456789abcdef";
  const unsigned char* p = static_cast<const unsigned char*>(data);
  std::string out;
  out.reserve(2 * n);
  for (size_t i = 0; i < n; ++i) {
    out += kDigits[p[i] >> 4];
    out += kDigits[p[i] & 15];
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool Unhex(const std::string& text, std::string* out) {
  if (text.size() % 2) return false;
  out->clear();
  for (size_t i = 0; i < text.size(); i += 2) {
    const int hi = HexDigit(text[i]), lo = HexDigit(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    *out += static_cast<char>(hi << 4 | lo);
  }
  return true;
}

std::string Check(const std::string& text) {
  const uLong crc = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(text.data()),
                          static_cast<uInt>(text.size()));
  char digits[16];
  snprintf(digits, sizeof digits, "%08lx", static_cast<unsigned long>(crc & 0xFFFFFFFFul));
  return digits;
}

// The text after "<word> " on the line that starts at *at; *at moves past
// the line. False when the line is missing or says something else.
bool TakeLine(const std::string& text, size_t* at, const std::string& word, std::string* value) {
  const size_t end = text.find('\n', *at);
  if (end == std::string::npos) return false;
  const std::string line = text.substr(*at, end - *at);
  *at = end + 1;
  if (line.compare(0, word.size() + 1, word + " ") != 0) return false;
  *value = line.substr(word.size() + 1);
  return true;
}

bool Damaged(std::string* why, const char* what) {
  *why = what;
  return false;
}

// --- writing, on a thread of its own

class Writer {
public:
  // What the file held when this copy read it at its start (absent: no
  // file), before anything is written.
  void expect(bool exists, const std::string& text) {
    std::lock_guard<std::mutex> hold(mLock);
    mExpectedExists = exists;
    mExpected = text;
    mSaidOther = false;
  }
  // Hands the text over to be written; a text handed over earlier and not
  // written yet is replaced. At Quit it is written whoever wrote the file
  // last, and `unchanged` (the text handed over before, or read at the
  // start) only over another copy's.
  void write(const std::string& path, const std::string& text, bool atQuit = false,
             bool unchanged = false) {
    std::lock_guard<std::mutex> hold(mLock);
    mPath = path;
    mText = text;
    mAtQuit = atQuit;
    mUnchanged = unchanged;
    mPending = true;
    if (!mThread.joinable()) {
      try {
        mThread = std::thread([this] { run(); });
      } catch (const std::system_error&) {
        mPending = false;
        mFailed = true;
        return;
      }
    }
    mWork.notify_one();
  }
  // Writes what is pending and ends the thread.
  void finish() {
    {
      std::lock_guard<std::mutex> hold(mLock);
      mStop = true;
    }
    mWork.notify_one();
    if (mThread.joinable()) mThread.join();
    mStop = false;
  }
  // Whether a write failed since the last call.
  bool takeFailure() {
    std::lock_guard<std::mutex> hold(mLock);
    const bool failed = mFailed;
    mFailed = false;
    return failed;
  }

private:
  void run() {
    std::unique_lock<std::mutex> hold(mLock);
    for (;;) {
      mWork.wait(hold, [this] { return mPending || mStop; });
      if (!mPending) return;
      const std::string path = mPath, text = mText;
      const bool atQuit = mAtQuit, unchanged = mUnchanged;
      mPending = false;
      hold.unlock();
      const bool ok = Save(path, text, atQuit, unchanged);
      hold.lock();
      if (!ok) mFailed = true;
    }
  }
  // Whether another copy's program is in the file: it holds something
  // else than what this copy last read or wrote there.
  bool Others(const std::string& path) {
    std::string now, why;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 && errno == ENOENT) return false;
    return !mExpectedExists || !Rawnfield::FileBytes::readRegular(path, kMaxFileBytes, now, &why) ||
           now != mExpected;
  }
  bool Save(const std::string& path, const std::string& text, bool atQuit, bool unchanged) {
    const std::string folder = path.substr(0, path.rfind('/') + 1);
    std::string why;
    if (!plat::makeFolders(folder, 0700)) {
      why = "the folder " + folder + " cannot be made: " + strerror(errno);
    } else {
      // The look at the file and the write are one step for every copy.
      const int lock = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (lock >= 0)
        while (flock(lock, LOCK_EX) != 0 && errno == EINTR) {
        }
      bool saved = false, wrote = true;
      if (Others(path)) {
        if (!atQuit) {
          if (!mSaidOther)
            fprintf(stderr,
                    "Another copy of " APP_PRODUCT_NAME
                    " kept its program in %s; this copy keeps its own there when it quits.\n",
                    path.c_str());
          mSaidOther = true;
          wrote = false;
        } else {
          fprintf(stderr,
                  "The program another copy of " APP_PRODUCT_NAME
                  " kept in %s is replaced by this copy's, which quit last.\n",
                  path.c_str());
        }
      } else if (unchanged) {
        wrote = false;  // this copy's program is kept already, or was never changed
      }
      if (wrote && KIT_SaveFileWhole(path, text.data(), text.size(), &why)) {
        std::lock_guard<std::mutex> hold(mLock);
        mExpected = text;
        mExpectedExists = true;
      }
      saved = !wrote || why.empty();
      if (lock >= 0) close(lock);
      if (saved) return true;
    }
    // Said once for each reason, not at every try.
    if (why != mLastReason) {
      fprintf(stderr, "The program could not be kept in %s: %s.\n", path.c_str(), why.c_str());
      mLastReason = why;
    }
    return false;
  }

  std::mutex mLock;
  std::condition_variable mWork;
  std::thread mThread;
  std::string mPath, mText, mLastReason;
  bool mPending = false, mStop = false, mFailed = false, mAtQuit = false, mUnchanged = false;
  // What the file held as this copy last read or wrote it.
  std::string mExpected;
  bool mExpectedExists = false;
  // Whether another copy's write was said.
  bool mSaidOther = false;
};

Writer* const gWriter = new Writer;  // lives to the process's end

// The file, "" while nothing is kept (no folder, or a file that could not
// be set aside).
std::string gPath;
// The text last handed to the writer (or read at start), and when.
std::string gKept;
double gKeptAt = -1e300, gNextLook = 0.0;

Harshbloom* Effect() { return AppEffect(); }

// The program as the file keeps it, "" when it cannot be had.
std::string CurrentText() {
  Harshbloom* fx = Effect();
  ByteChunk chunk;
  if (!fx || !fx->SerializeState(&chunk)) return std::string();
  const int preset = fx->GetCurrentPresetIdx();
  return ProgramStateText(preset, fx->GetPresetName(preset),
                          std::string(reinterpret_cast<const char*>(chunk.GetBytes()),
                                      static_cast<size_t>(chunk.Size())));
}

// A file that cannot be used is moved aside, so that nothing of it is lost
// and the program can be kept again; one that cannot be moved is left as
// it is and nothing is kept in this run.
void SetAside(const std::string& why) {
  // Whatever is in its place (a link, a named pipe) but a folder.
  const std::string aside = SetFileAside(gPath, true);
  gWriter->expect(false, std::string());
  if (!aside.empty()) {
    fprintf(stderr,
            "The program kept from the last run could not be read from %s: %s. The file was "
            "moved to %s; the program starts from the first factory program.\n",
            gPath.c_str(), why.c_str(), aside.c_str());
    return;
  }
  fprintf(stderr,
          "The program kept from the last run could not be read from %s: %s. The file is kept as "
          "it is, and the program is not kept in this run; it starts from the first factory "
          "program.\n",
          gPath.c_str(), why.c_str());
  gPath.clear();
}

}  // namespace

std::string ProgramStateText(int preset, const std::string& name, const std::string& state) {
  std::string text = std::string(kHeadLine) + "\n";
  text += "preset " + std::to_string(preset) + "\n";
  text += "name " + Hex(name.data(), name.size()) + "\n";
  text += "state " + Hex(state.data(), state.size()) + "\n";
  return text + "check " + Check(text) + "\n";
}

bool ParseProgramState(const std::string& text, int* preset, std::string* name, std::string* state,
                       std::string* why) {
  const size_t checkAt = text.rfind("check ");
  if (text.compare(0, sizeof kHeadLine, std::string(kHeadLine) + "\n") != 0)
    return Damaged(why, "it is not a kept program");
  if (checkAt == std::string::npos || checkAt == 0 || text[checkAt - 1] != '\n' ||
      text.substr(checkAt) != "check " + Check(text.substr(0, checkAt)) + "\n")
    return Damaged(why, "it is damaged (its check does not match)");
  size_t at = sizeof kHeadLine;
  std::string number, nameHex, stateHex;
  if (!TakeLine(text, &at, "preset", &number) || !TakeLine(text, &at, "name", &nameHex) ||
      !TakeLine(text, &at, "state", &stateHex) || at != checkAt)
    return Damaged(why, "it is damaged (a line is missing)");
  char* end = nullptr;
  errno = 0;
  const long index = strtol(number.c_str(), &end, 10);
  if (number.empty() || *end || errno || index < 0 || index > 0x7FFFFFFF || number[0] == '+')
    return Damaged(why, "it is damaged (no preset number)");
  if (!Unhex(nameHex, name) || !Unhex(stateHex, state))
    return Damaged(why, "it is damaged (not hexadecimal)");
  *preset = static_cast<int>(index);
  return true;
}

std::string KeptProgramPath() {
  const std::string base = plat::userStateFolder();
  return base.empty() ? std::string() : base + "/" APP_PRODUCT_NAME "/" + kFileName;
}

void RestoreKeptProgram() {
  gPath = KeptProgramPath();
  gKept.clear();
  gKeptAt = -1e300;
  gNextLook = 0.0;
  Harshbloom* fx = Effect();
  if (gPath.empty() || !fx) return;
  struct stat st;
  if (lstat(gPath.c_str(), &st) != 0 && errno == ENOENT) {
    // Nothing kept yet: nothing to write either until something changes.
    gWriter->expect(false, std::string());
    gKept = CurrentText();
    return;
  }
  std::string text, why, name, state;
  int preset = 0;
  if (!Rawnfield::FileBytes::readRegular(gPath, kMaxFileBytes, text, &why) ||
      !ParseProgramState(text, &preset, &name, &state, &why))
    return SetAside(why);
  gWriter->expect(true, text);
  if (preset >= fx->NPresets()) return SetAside("it names preset " + std::to_string(preset + 1) +
                                                ", which the program does not have");
  ByteChunk chunk;
  chunk.PutBytes(state.data(), static_cast<int>(state.size()));
  // The preset it was on first (the menu's mark, the slot a rename or a
  // program file changes), then the program as it was.
  if (!fx->RestorePreset(preset) || fx->loadState(&chunk, false) < 0) {
    fx->RestorePreset(0);
    return SetAside("the effect does not take the state it holds");
  }
  // Renamed, or a program file loaded into it: the slot holds the program
  // under its name, as it did then.
  if (name != fx->GetPresetName(preset)) fx->ModifyCurrentPreset(name.c_str());
  gKept = CurrentText();
}

void KeepProgramWhenChanged(double now) {
  if (gPath.empty() || now < gNextLook) return;
  gNextLook = now + kLookSeconds;
  if (gWriter->takeFailure()) gKept.clear();  // tried again after the pause
  if (now - gKeptAt < kKeepSeconds) return;
  const std::string text = CurrentText();
  if (text.empty() || text == gKept) return;
  gWriter->write(gPath, text);
  gKept = text;
  gKeptAt = now;
}

void KeepProgramAtQuit() {
  if (!gPath.empty()) {
    const std::string text = CurrentText();
    if (!text.empty()) gWriter->write(gPath, text, true, text == gKept);
    gKept = text;
  }
  gWriter->finish();
}
