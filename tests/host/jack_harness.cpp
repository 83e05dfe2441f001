#include "jack_harness.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "app_main.h"
#include "host_globals.h"
#include "own_dev_shm.h"
#include "platform/audio_server.h"

// The JACK client library's metadata store (Berkeley DB) loses its buffers
// when it closes after the server that made its files went away, as servers
// do under these tests: not a leak of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdb-5\n"; }

namespace {

// The test's JACK servers and clients meet no other test's (see
// own_dev_shm.h): taken as the program starts, before any thread runs.
const bool gOwnDevShm = TakeOwnDevShm();

}  // namespace

namespace {

// Before the test opens a client of its own in the process: the program's
// call given up on the JACK server, or the clean-up after one, may still be
// closing a client of the program's. After a server went away, the client
// library deletes every client of the process when another opens, that one
// included, under the closing thread's feet. The program holds its own
// opens back meanwhile; the test does the same (at most 30 s, for a call
// held for good in the library).
void AwaitProgramsCalls() {
  for (int i = 0; i < 3000 && plat::audioSystemAtWork(plat::kJackSystem); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// The test's own refusals while it waits for a server are not worth
// printing; the rest goes on to whatever took the library's errors before
// (the program, in its tests): what the program's threads say of a server
// gone, and the deletion of the process's clients that the test's open may
// cause, which the program must hear.
std::atomic<void (*)(const char*)> gQuietFallback{nullptr};
thread_local bool tQuiet = false;
void Quiet(const char* text) {
  if (tQuiet && !strstr(text, "clients are still allocated")) return;
  if (void (*const fallback)(const char*) = gQuietFallback.load()) fallback(text);
}

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// A known, non-repeating signal in -0.4..0.4: a hash of the frame index.
float Signal(int channel, uint64_t frame) {
  uint64_t z = frame * 2 + static_cast<uint64_t>(channel) + 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  return (static_cast<float>(z >> 40) / 16777216.0f - 0.5f) * 0.8f;
}

// The test's own JACK client: plays the signal, records what comes back and,
// each cycle, how many callbacks the host's stream has run.
class ProbeClient {
public:
  static constexpr size_t kMaxCycles = 1200;

  ~ProbeClient() { Close(); }

  bool Open() {
    mClient = OpenStereoClient("hbprobe", mPorts);
    if (!mClient) return false;
    for (auto& rec : mRecorded) rec.assign(kMaxCycles * JackServer::kPeriod, 0.0f);
    mElapsed.assign(kMaxCycles, 0);
    jack_set_process_callback(mClient, &ProbeClient::Process, this);
    jack_set_xrun_callback(mClient, &ProbeClient::XRun, this);
    return jack_activate(mClient) == 0;
  }

  // Connects our outputs to the host's inputs and its outputs to ours.
  bool ConnectToHost() { return ConnectToHostStream(mClient, mPorts); }

  void Close() { CloseStereoClient(&mClient); }

  size_t Cycles() const { return mCycles.load(std::memory_order_acquire); }
  // Cycles the server could not finish in time, where some client's buffers
  // were not filled.
  int XRuns() const { return mXRuns; }
  // The cycles recorded when the last such report came (it comes after the
  // cycle it is about).
  size_t LastXRunCycle() const { return mLastXRunCycle.load(); }
  bool OddPeriod() const { return mOddPeriod; }
  unsigned Elapsed(size_t cycle) const { return mElapsed[cycle]; }
  float Recorded(int ch, size_t frame) const { return mRecorded[ch][frame]; }

private:
  static int Process(jack_nframes_t n, void* arg) {
    ProbeClient* self = static_cast<ProbeClient*>(arg);
    float* out[2] = {static_cast<float*>(jack_port_get_buffer(self->mPorts[0], n)),
                     static_cast<float*>(jack_port_get_buffer(self->mPorts[1], n))};
    const float* in[2] = {static_cast<float*>(jack_port_get_buffer(self->mPorts[2], n)),
                          static_cast<float*>(jack_port_get_buffer(self->mPorts[3], n))};
    for (int ch = 0; ch < 2; ++ch)
      for (jack_nframes_t i = 0; i < n; ++i) out[ch][i] = Signal(ch, self->mFrame + i);
    const size_t c = self->mCycles.load(std::memory_order_relaxed);
    if (n != static_cast<jack_nframes_t>(JackServer::kPeriod)) self->mOddPeriod = true;
    if (c < kMaxCycles && !self->mOddPeriod) {
      for (int ch = 0; ch < 2; ++ch)
        std::copy(in[ch], in[ch] + n, self->mRecorded[ch].begin() + static_cast<long>(c * n));
      self->mElapsed[c] = HostStream().elapsed.load(std::memory_order_relaxed);
      self->mCycles.store(c + 1, std::memory_order_release);
    }
    self->mFrame += n;
    return 0;
  }

  static int XRun(void* arg) {
    ProbeClient* self = static_cast<ProbeClient*>(arg);
    self->mLastXRunCycle.store(self->mCycles.load());
    ++self->mXRuns;
    return 0;
  }

  jack_client_t* mClient = nullptr;
  std::atomic<int> mXRuns{0};
  std::atomic<size_t> mLastXRunCycle{0};
  jack_port_t* mPorts[4] = {};
  std::vector<float> mRecorded[2];
  std::vector<unsigned> mElapsed;
  std::atomic<size_t> mCycles{0};
  std::atomic<bool> mOddPeriod{false};
  uint64_t mFrame = 0;  // frame index of the signal; cycle c starts at c * period
};

// The plug-in's offline result for the signal from `start` on, cut into the
// same sub-blocks as the host's callbacks of one period each.
void RenderOffline(IFxBase* plug, unsigned sigvs, uint64_t start, size_t frames,
                   std::vector<double> out[2]) {
  plug->SetBlockSize(static_cast<int>(sigvs));
  plug->SetSampleRate(JackServer::kSampleRate);
  plug->Reset();
  plug->OnActivate(true);
  std::vector<double> in[2];
  for (int ch = 0; ch < 2; ++ch) {
    in[ch].resize(frames);
    out[ch].assign(frames, 0.0);
    for (size_t i = 0; i < frames; ++i) in[ch][i] = Signal(ch, start + i);
  }
  const size_t period = JackServer::kPeriod;
  for (size_t p = 0; p < frames; p += period)
    for (size_t s = 0; s < period && p + s < frames;) {
      const size_t n = std::min<size_t>({sigvs, period - s, frames - p - s});
      double* ins[2] = {&in[0][p + s], &in[1][p + s]};
      double* outs[2] = {&out[0][p + s], &out[1][p + s]};
      plug->ProcessDoubleReplacing(ins, outs, static_cast<int>(n));
      s += n;
    }
  plug->OnActivate(false);
}

}  // namespace

namespace {

// The jackd on the search path, or "".
std::string FindJackd() {
  const char* path = getenv("PATH");
  std::string dirs = path && *path ? path : "/usr/bin:/bin";
  size_t pos = 0;
  while (pos <= dirs.size()) {
    const size_t colon = std::min(dirs.find(':', pos), dirs.size());
    const std::string candidate = dirs.substr(pos, colon - pos) + "/jackd";
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    pos = colon + 1;
  }
  return std::string();
}

// What jackd wrote to its log, without the banner it starts with.
std::string ReadLog(const std::string& path) {
  std::ifstream log(path);
  static const char* const kBanner[] = {"jackdmp ", "Copyright ", "This is free software",
                                        "under certain conditions"};
  std::string words, line;
  while (std::getline(log, line)) {
    bool banner = false;
    for (const char* b : kBanner) banner |= line.compare(0, strlen(b), b) == 0;
    if (!banner) words += line + "\n";
  }
  return words.empty() ? "(nothing)" : words;
}

// JACK keeps the servers of the machine in a registry of eight entries in
// /dev/shm; a server killed outright leaves its entry behind until a server
// of the same name starts. The test servers of a process take their names
// from a set of that size, so that it alone never needs more entries than
// there are, and every entry it leaves is one it can take back by name.
// The names carry the process id: no other test, of this run or another,
// ever takes one, not even while its server is down between a stop and a
// start.
constexpr int kNames = 8;
const char kTestPrefix[] = "hbjack_";
std::string TestServerName(int i) {
  return kTestPrefix + std::to_string(getpid()) + "_" + std::to_string(i);
}
// The process id in a test server's name, or 0 for another name.
pid_t TestServerProcess(const std::string& name) {
  const size_t prefix = strlen(kTestPrefix);
  if (name.compare(0, prefix, kTestPrefix)) return 0;
  char* end = nullptr;
  const long pid = strtol(name.c_str() + prefix, &end, 10);
  return pid > 0 && *end == '_' && end[1] >= '0' && end[1] <= '9' ? static_cast<pid_t>(pid) : 0;
}
// Earlier test runs named their servers hbtest_0 to hbtest_15 and hbjack_0
// to hbjack_7, shared by every run: entries they left are taken back as
// well, and their servers never meet these names.
constexpr int kOldNames = 24;
std::string OldServerName(int i) {
  return i < 16 ? "hbtest_" + std::to_string(i) : kTestPrefix + std::to_string(i - 16);
}
const char kJackFolder[] = "/dev/shm";
const char kRegistry[] = "/dev/shm/jack-shm-registry";

// A name is a test's own while it holds the name's lock: a file beside
// JACK's own in /dev/shm, so that every test run on the machine sees it,
// whichever checkout it comes from. The test's jackd holds the lock too,
// so the name stays taken until the test and its server are both gone.
std::string LockPath(const std::string& name) {
  struct stat st;
  const bool shm = stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode);
  return std::string(shm ? "/dev/shm" : "/tmp") + "/hbtest-jack-" + name + ".lock";
}

// The descriptor holding the name's lock, or -1 when someone holds it.
int TryLockName(const std::string& name) {
  const int fd = open(LockPath(name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  fchmod(fd, 0666);  // for test runs of other users as well (fails harmlessly if not ours)
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
  close(fd);
  return -1;
}

bool ProcessAlive(pid_t pid) { return kill(pid, 0) == 0 || errno == EPERM; }

// The server entries of JACK's registry (process id, name as registered),
// none when there is no registry yet, false when the file cannot be read as
// such: a header of six 32-bit words (the magic "JACK", the file's size in
// the fourth, the header's length in the fifth), then the eight server
// entries fill the rest of the header.
bool ReadRegistry(std::vector<std::pair<pid_t, std::string>>* servers) {
  std::ifstream in(kRegistry, std::ios::binary);
  if (!in) return errno == ENOENT;
  std::vector<char> head(8192);
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  const size_t got = static_cast<size_t>(in.gcount());
  if (got < 24) return false;
  uint32_t word[6];
  memcpy(word, head.data(), sizeof word);
  const size_t headerLength = word[4];
  if (memcmp(head.data(), "KCAJ", 4) != 0 || headerLength > got || headerLength < 24 + 8 * 8 ||
      (headerLength - 24) % 8 != 0)
    return false;
  const size_t entry = (headerLength - 24) / 8;
  for (size_t i = 0; i < 8; ++i) {
    const char* e = head.data() + 24 + i * entry;
    int32_t pid;
    memcpy(&pid, e, sizeof pid);
    servers->push_back({pid, std::string(e + 4, strnlen(e + 4, entry - 4))});
  }
  return true;
}

// The server name of a registry entry of this user's servers
// ("jack-<uid>:<name>:"), or "" for another user's (whose entry only that
// user's server can take back).
std::string OwnServerName(const std::string& registered) {
  const std::string prefix = "jack-" + std::to_string(getuid()) + ":";
  if (registered.size() <= prefix.size() + 1 || registered.compare(0, prefix.size(), prefix) ||
      registered.back() != ':')
    return std::string();
  const std::string name = registered.substr(prefix.size(), registered.size() - prefix.size() - 1);
  // Never a path: the name goes into file names of the test's own.
  return name.find('/') == std::string::npos ? name : std::string();
}

bool IsSuiteName(const std::string& name) {
  for (int i = 0; i < kNames; ++i)
    if (name == TestServerName(i)) return true;
  for (int i = 0; i < kOldNames; ++i)
    if (name == OldServerName(i)) return true;
  return false;
}

const char kOtherPrefix[] = "hbother";

// Whether a server of the name goes when a test of another run ends: a test
// server, or a server another test run started under a name of its own.
bool GoesWithATest(const std::string& name) {
  if (IsSuiteName(name) || TestServerProcess(name) > 0) return true;
  const size_t prefix = strlen(kOtherPrefix);
  if (name.compare(0, prefix, kOtherPrefix)) return false;
  const pid_t pid = static_cast<pid_t>(atol(name.c_str() + prefix));
  return pid > 0 && pid != getpid();
}

// The names of this user's registry entries, each with whether its
// process runs.
std::vector<std::pair<std::string, bool>> RegisteredNames() {
  std::vector<std::pair<pid_t, std::string>> servers;
  std::vector<std::pair<std::string, bool>> names;
  if (!ReadRegistry(&servers)) return names;
  for (const auto& s : servers) {
    const std::string name = OwnServerName(s.second);
    if (s.first > 0 && !name.empty()) names.push_back({name, ProcessAlive(s.first)});
  }
  return names;
}

// The words of a server that cannot start, then who holds JACK's registry
// and the sockets servers listen at in JACK's folder.
std::string WithRegistryHolders(std::string words) {
  if (!words.empty() && words.back() != '\n') words += "\n";
  std::string text = words + "JACK's registry (" + kRegistry + ") holds:";
  const std::vector<std::string> held = RegisteredServers();
  if (held.empty()) text += " no server";
  for (size_t i = 0; i < held.size(); ++i) text += (i ? ", " : " ") + held[i];
  text += std::string("; server sockets in ") + kJackFolder + ":";
  std::string sockets;
  if (DIR* dir = opendir(kJackFolder)) {
    while (dirent* d = readdir(dir)) {
      struct stat st;
      const std::string entry = d->d_name;
      if (entry.compare(0, 5, "jack_") == 0 &&
          stat((std::string(kJackFolder) + "/" + entry).c_str(), &st) == 0 && S_ISSOCK(st.st_mode))
        sockets += " " + entry;
    }
    closedir(dir);
  }
  return text + (sockets.empty() ? " none" : sockets);
}

enum class Entry { kNone, kLive, kLeft };

// Whether the registry holds a server of the name, and whether that one
// still runs; an entry left behind whenever the registry cannot be read.
Entry RegistryEntry(const std::string& name) {
  std::vector<std::pair<pid_t, std::string>> servers;
  if (!ReadRegistry(&servers)) return Entry::kLeft;
  for (const auto& s : servers)
    if (s.first > 0 && s.second.find(":" + name + ":") != std::string::npos)
      return ProcessAlive(s.first) ? Entry::kLive : Entry::kLeft;
  return Entry::kNone;
}

// 1 when the process holds the socket the server `name` listens at (JACK's
// servers listen at <its tmpdir>/jack_<name>_<uid>_<n>), so that clients
// asking for the name reach it; 0 when not; -1 when the system does not say.
int Serves(pid_t pid, const std::string& name) {
  std::ifstream table("/proc/net/unix");
  if (!table) return -1;
  const std::string prefix = "jack_" + name + "_" + std::to_string(getuid()) + "_";
  std::set<std::string> inodes;
  std::string line;
  std::getline(table, line);  // the heading
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string num, refs, protocol, type, state, inode, path;
    unsigned long flags = 0;
    fields >> num >> refs >> protocol >> std::hex >> flags >> type >> state >> inode >> path;
    const size_t slash = path.rfind('/');
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    if ((flags & 0x10000) && base.compare(0, prefix.size(), prefix) == 0) inodes.insert(inode);
  }
  if (inodes.empty()) return 0;
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  DIR* dir = opendir(fds.c_str());
  if (!dir) return -1;
  int found = 0;
  while (dirent* d = readdir(dir)) {
    char target[64];
    const ssize_t n = readlink((fds + "/" + d->d_name).c_str(), target, sizeof target - 1);
    if (n <= 0) continue;
    target[n] = 0;
    if (strncmp(target, "socket:[", 8) == 0) {
      std::string inode(target + 8);
      if (!inode.empty() && inode.back() == ']') inode.pop_back();
      if (inodes.count(inode)) found = 1;
    }
  }
  closedir(dir);
  return found;
}

// Starts jackd with the dummy driver under the name; it writes to the log,
// and keeps a copy of lockFd, so that it holds the name's lock as long as
// it runs.
pid_t SpawnJackd(const std::string& jackd, const std::string& name, int sampleRate, int lockFd,
                 const std::string& log) {
  const std::string rate = std::to_string(sampleRate);
  const char* argv[] = {jackd.c_str(), "-n", name.c_str(), "--no-realtime", "-d", "dummy",
                        "-r", rate.c_str(), "-p", "512", "-C", "2", "-P", "2", nullptr};
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    // The server ends with the test, even one that is killed.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(1);
    const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
      dup2(fd, STDOUT_FILENO);
      dup2(fd, STDERR_FILENO);
    }
    if (lockFd >= 0) fcntl(lockFd, F_DUPFD, 3);  // a copy without close-on-exec
    execv(jackd.c_str(), const_cast<char**>(argv));
    _exit(127);
  }
  return pid;
}

// kJammed: the server holds its name's socket but refuses every new client,
// as jackd does once a client that closed stays in its table with a dead
// socket (it then fails each new client while telling the dead one of it).
enum class Outcome { kUp, kEnded, kSilent, kJammed };

// What jackd says when a client that went stays in its table: every new
// client is refused from then on.
bool SaysJammed(const std::string& log) {
  if (log.empty()) return false;
  std::ifstream in(log);
  std::string line;
  while (std::getline(in, line))
    if (line.find("NotifyAddClient old_client fails") != std::string::npos) return true;
  return false;
}

// Whether the server of the name takes a client (opened, kept for a few of
// the server's periods, closed): asked by hb_jack_probe, a process of its
// own, given at most `seconds`. The test's own process opens no client
// for it: its client library may be stuck (a close waiting for a lock a
// cancelled thread of the library left taken holds every later client of
// the process), and a client it opens would make the library delete the
// clients of a program running in the test's process once a server went
// away.
bool ServerTakesAClient(const std::string& name, const char* client, double seconds = 15) {
  const pid_t parent = getpid();
  const pid_t probe = fork();
  if (probe == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(3);
    execl(HB_JACK_PROBE, HB_JACK_PROBE, name.c_str(), client, static_cast<char*>(nullptr));
    _exit(4);
  }
  if (probe < 0) return false;
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  int st = 0;
  for (;;) {
    const pid_t done = waitpid(probe, &st, WNOHANG);
    if (done == probe) break;
    if (done < 0 && errno != EINTR) return false;
    if (std::chrono::steady_clock::now() > until) {
      kill(probe, SIGKILL);
      waitpid(probe, &st, 0);
      return false;
    }
    SleepMs(10);
  }
  return WIFEXITED(st) && WEXITSTATUS(st) == 0;
}

// Waits until the server of the child answers a client as `name`, the
// child ends, or `seconds` pass. The child's server is up only when it
// holds the name's socket and is still running after a client reached
// the name: a jackd that finds the name taken ends, and until then the
// name leads to someone else's server. Once a client came and went, a
// second one must be taken as well (asked for at most 5 s): a server that
// took the first and refuses the next one is jammed, as it is as soon as
// its log (`log`, when given) says so.
Outcome AwaitServer(pid_t pid, const std::string& name, double seconds,
                    const std::string& log = std::string()) {
  // The refusals meanwhile are not worth printing; whatever took the
  // library's messages before (the program, in its tests) takes them again.
  void (*const reporter)(const char*) = jack_error_callback;
  gQuietFallback = reporter;
  tQuiet = true;
  jack_set_error_function(Quiet);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  Outcome outcome = Outcome::kSilent;
  bool answered = false;
  auto confirmBy = deadline;
  while (std::chrono::steady_clock::now() < (answered ? confirmBy : deadline)) {
    int st;
    if (waitpid(pid, &st, WNOHANG) == pid) {
      outcome = Outcome::kEnded;
      break;
    }
    if (Serves(pid, name) != 0) {
      if (ServerTakesAClient(name, answered ? "hbready" : "hbwait")) {
        if (waitpid(pid, &st, WNOHANG) == pid) {
          outcome = Outcome::kEnded;
          break;
        }
        if (Serves(pid, name) != 0) {
          if (answered) {
            outcome = Outcome::kUp;
            break;
          }
          answered = true;
          confirmBy = std::chrono::steady_clock::now() + std::chrono::seconds(5);
          SleepMs(20);
          continue;
        }
      } else if (SaysJammed(log)) {
        outcome = Outcome::kJammed;
        break;
      }
    }
    SleepMs(50);
  }
  if (answered && outcome == Outcome::kSilent) outcome = Outcome::kJammed;
  jack_set_error_function(reporter);
  tQuiet = false;
  return outcome;
}

// Ends the server as a user stopping it does; false when it had to be
// killed after 10 s.
bool EndServer(pid_t pid, bool asked = false) {
  int st;
  for (int i = asked ? 1 : 0; i < 1000; ++i) {
    // Asked again each second: a jackd still setting up may miss the first.
    if (i % 100 == 0) kill(pid, SIGTERM);
    if (waitpid(pid, &st, WNOHANG) == pid) return true;
    SleepMs(10);
  }
  kill(pid, SIGKILL);
  waitpid(pid, &st, 0);
  return false;
}

// Removes what servers of the name left in JACK's folder: the semaphores of
// their clients (a server that ends while a client is open leaves that
// client's), and the sockets of a killed one. Only while no server of the
// name runs, its lock held by the caller.
void RemoveLeftovers(const std::string& name) {
  const std::string uid = std::to_string(getuid());
  const std::string semaphore = "jack_sem." + uid + "_" + name + "_";
  const std::string socket = "jack_" + name + "_" + uid + "_";
  DIR* dir = opendir(kJackFolder);
  if (!dir) return;
  while (dirent* d = readdir(dir)) {
    const std::string entry = d->d_name;
    if (entry.compare(0, semaphore.size(), semaphore) == 0 ||
        entry.compare(0, socket.size(), socket) == 0)
      unlink((std::string(kJackFolder) + "/" + entry).c_str());
  }
  closedir(dir);
}

// Starts and stops a server under the name (its lock held by the caller),
// which takes back the entry a killed server of that name left.
bool TakeBack(const std::string& jackd, const std::string& name, int lockFd) {
  if (jackd.empty()) return false;
  const std::string log =
      ::testing::TempDir() + name + "." + std::to_string(getpid()) + ".takeback.log";
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (attempt) SleepMs(500);
    const pid_t pid = SpawnJackd(jackd, name, JackServer::kSampleRate, lockFd, log);
    if (pid < 0) break;
    const Outcome outcome = AwaitServer(pid, name, 20);
    if (outcome != Outcome::kEnded && EndServer(pid) && outcome == Outcome::kUp) {
      unlink(log.c_str());
      return true;
    }
  }
  unlink(log.c_str());
  return false;
}

}  // namespace

namespace {

// Once a server went away (stopped or killed under the test), the JACK
// library deletes every client the process still has as soon as the process
// opens another one, as the host does whenever it lists devices or opens a
// stream, and says so through its error function just before. A client of
// the test that the library may have deleted is let go, never used again.
struct ClientWatch {
  std::atomic<bool> serverGone{false};  // its shutdown handler ran
  int deletionsAtOpen = 0;
  // The deletions the program's own report hook heard: the library's
  // errors go to whichever hook was set last, the test's or the program's.
  unsigned programDeletionsAtOpen = 0;
};
std::mutex gWatchesMutex;
std::map<jack_client_t*, std::unique_ptr<ClientWatch>> gWatches;
// The watches of clients let go, kept to the very end of the process.
auto* const gLetGo = new std::vector<std::unique_ptr<ClientWatch>>;
std::atomic<int> gDeletions{0};   // the library's deletions of the process's clients
void (*gLibraryErrors)(const char*) = nullptr;  // what took the library's errors before

void NoteLibraryError(const char* text) {
  if (strstr(text, "clients are still allocated")) ++gDeletions;
  if (gLibraryErrors) gLibraryErrors(text);
}

// In front of whatever takes the library's errors now. A new audio object
// puts its own in place again; the test's next client puts this one back.
void WatchLibraryErrors() {
  if (jack_error_callback == NoteLibraryError) return;
  gLibraryErrors = jack_error_callback;
  jack_set_error_function(NoteLibraryError);
}

void NoteServerGone(void* watch) { static_cast<ClientWatch*>(watch)->serverGone = true; }

}  // namespace

jack_client_t* OpenStereoClient(const char* name, jack_port_t* ports[4]) {
  // A server that runs but is too busy to take the client at once (a
  // loaded machine) is asked again, for some seconds; one that is gone is
  // not.
  jack_client_t* client = nullptr;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    AwaitProgramsCalls();
    jack_status_t status;
    client = jack_client_open(name, JackNoStartServer, &status);
    if (client || std::chrono::steady_clock::now() > until || !plat::audioServerListening()) break;
    SleepMs(200);
  }
  if (!client) return nullptr;
  const char* names[4] = {"out_1", "out_2", "in_1", "in_2"};
  for (int i = 0; i < 4; ++i) {
    ports[i] = jack_port_register(client, names[i], JACK_DEFAULT_AUDIO_TYPE,
                                  i < 2 ? JackPortIsOutput : JackPortIsInput, 0);
    if (!ports[i]) {
      jack_client_close(client);
      return nullptr;
    }
  }
  std::unique_ptr<ClientWatch> watch(new ClientWatch);
  WatchLibraryErrors();
  watch->deletionsAtOpen = gDeletions.load();
  watch->programDeletionsAtOpen = plat::audioClientsDeleted();
  jack_on_shutdown(client, NoteServerGone, watch.get());
  std::lock_guard<std::mutex> lock(gWatchesMutex);
  gWatches[client] = std::move(watch);
  return client;
}

bool StereoClientMayBeGone(jack_client_t* client) {
  std::lock_guard<std::mutex> lock(gWatchesMutex);
  const auto it = gWatches.find(client);
  // The host's stream heard its server gone: the same server.
  return it == gWatches.end() || it->second->serverGone || plat::streamServerGone() ||
         gDeletions.load() != it->second->deletionsAtOpen ||
         plat::audioClientsDeleted() != it->second->programDeletionsAtOpen;
}

void CloseStereoClient(jack_client_t** client) {
  if (!*client) return;
  const bool gone = StereoClientMayBeGone(*client);
  if (!gone) {
    jack_deactivate(*client);
    jack_client_close(*client);
  }
  std::lock_guard<std::mutex> lock(gWatchesMutex);
  const auto it = gWatches.find(*client);
  // A client let go may still be alive in the library, whose thread then
  // runs its shutdown handler later: the watch stays for it.
  if (it != gWatches.end() && gone) gLetGo->push_back(std::move(it->second));
  gWatches.erase(*client);
  *client = nullptr;
}

bool ConnectToHostStream(jack_client_t* client, jack_port_t* const ports[4]) {
  if (StereoClientMayBeGone(client)) return false;
  // The host's stream is the JACK client named after the program.
  const char** hostIn = jack_get_ports(client, "^Harshbloom[^:]*:inport ", nullptr, JackPortIsInput);
  const char** hostOut =
      jack_get_ports(client, "^Harshbloom[^:]*:outport ", nullptr, JackPortIsOutput);
  bool ok = hostIn && hostOut && hostIn[0] && hostIn[1] && hostOut[0] && hostOut[1];
  for (int ch = 0; ok && ch < 2; ++ch) {
    ok = jack_connect(client, jack_port_name(ports[ch]), hostIn[ch]) == 0 &&
         jack_connect(client, hostOut[ch], jack_port_name(ports[2 + ch])) == 0;
  }
  if (hostIn) jack_free(hostIn);
  if (hostOut) jack_free(hostOut);
  return ok;
}

namespace {

// "30 s", "2.5 s".
std::string Seconds(double s) {
  char text[32];
  snprintf(text, sizeof text, "%g s", s);
  return text;
}

}  // namespace

JackServer::~JackServer() {
  Stop();
  ReleaseName();
}

bool JackServer::Start(std::string* error, const std::string& name, int sampleRate) {
  const std::string jackd = FindJackd();
  if (jackd.empty()) {
    *error = "jackd is not installed (Debian package jackd2)";
    return false;
  }
  setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
  if (Running()) Stop();
  // Other test runs on the machine may hold every name, and a loaded
  // machine starts servers slowly: a generous deadline for both.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  auto remaining = [&] {
    return std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
  };
  if (!name.empty() && (name != mName || mLockFd < 0)) {
    ReleaseName();
    while ((mLockFd = TryLockName(name)) < 0 && remaining() > 0) SleepMs(200);
    if (mLockFd < 0) {
      *error = "the server name " + name + " stayed in use by another test (" + LockPath(name) +
               ")";
      return false;
    }
    mName = name;
  } else if (name.empty()) {
    ReleaseName();
  }
  static unsigned counter = 0;
  // Names a server outside the tests' locks holds: it lasts (a server
  // started by hand, or a killed one's entry whose process id another
  // process has now).
  std::set<std::string> refused;
  std::string words, why = "jackd did not start as ";
  bool saidWaiting = false;
  int failures = 0, restarts = 0;
  while (remaining() > 0) {
    if (mLockFd < 0) {
      for (int k = 0; k < kNames && mLockFd < 0; ++k) {
        const std::string candidate =
            TestServerName(static_cast<int>((static_cast<unsigned>(getpid()) + counter++) % kNames));
        if (refused.count(candidate)) continue;
        if ((mLockFd = TryLockName(candidate)) >= 0) mName = candidate;
      }
      if (mLockFd < 0 && refused.size() == static_cast<size_t>(kNames)) {
        why = "every test server name is held by a server outside the tests, the last ";
        break;
      }
      if (mLockFd < 0) {
        words = "every test server name is in use by other tests (" + LockPath("*") + ")";
        SleepMs(200);
        continue;
      }
    }
    mLog = ::testing::TempDir() + mName + "." + std::to_string(getpid()) + ".log";
    const pid_t pid = SpawnJackd(jackd, mName, sampleRate, mLockFd, mLog);
    if (pid < 0) {
      *error = "cannot start jackd";
      return false;
    }
    const Outcome outcome =
        AwaitServer(pid, mName, std::min(mAnswerWait, std::max(remaining(), 5.0)), mLog);
    words = ReadLog(mLog);
    if (outcome == Outcome::kUp) {
      // The log stays while the server runs: its words tell why, should it
      // refuse clients later.
      mRate = sampleRate;
      mPid = pid;
      mKilled = false;
      setenv("JACK_DEFAULT_SERVER", mName.c_str(), 1);
      setenv("JACK_NO_START_SERVER", "1", 1);
      return true;
    }
    unlink(mLog.c_str());
    if (outcome == Outcome::kSilent || outcome == Outcome::kJammed) {
      // Ended and started again under its name, a few times: a loaded
      // machine sometimes leaves a new server that never answers, or one
      // that keeps a closed client in its table and refuses every later one.
      if (!EndServer(pid)) mKilled = true;
      const std::string what = outcome == Outcome::kSilent
                                   ? "did not answer a client within " + Seconds(mAnswerWait)
                                   : "refuses every new client";
      if (restarts < kRestarts) {
        ++restarts;
        printf("the test server %s %s; restarting it under its name (%d of %d). jackd's words:\n%s",
               mName.c_str(), what.c_str(), restarts, kRestarts, words.c_str());
        fflush(stdout);
        if (mKilled && TakeBack(jackd, mName, mLockFd)) mKilled = false;
        RemoveLeftovers(mName);
        deadline += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(mAnswerWait + 5.0));
        continue;
      }
      *error = WithRegistryHolders("jackd did not answer within " + Seconds(mAnswerWait) + " as " +
                                   mName + " (started " + std::to_string(restarts + 1) +
                                   " times; it " + what + "): " + words);
      return false;
    }
    // "Too many servers already active": every entry of the registry taken.
    if (words.find("oo many servers") != std::string::npos) {
      // Entries of servers that are gone are taken back, whatever their
      // names.
      if (!TakeBackStaleServers().empty()) continue;
      // The entries of other test runs' servers come free as their tests
      // go on; other servers that run keep theirs.
      const auto held = RegisteredNames();
      if (std::none_of(held.begin(), held.end(), [](const std::pair<std::string, bool>& entry) {
            return GoesWithATest(entry.first);
          }))
        break;
      if (!saidWaiting)
        printf("%s\n", WithRegistryHolders("JACK's registry is full; waiting for other test runs' "
                                            "servers.")
                           .c_str());
      saidWaiting = true;
      SleepMs(1000);
      continue;
    }
    // "`<name>' server already active": a server outside the tests' locks
    // has the name. Its files in JACK's folder are its own: only the lock is
    // given up.
    if (words.find("server already active") != std::string::npos) {
      close(mLockFd);
      mLockFd = -1;
      mKilled = false;  // that server took the name's entry
      if (!name.empty()) break;
      refused.insert(mName);
      continue;
    }
    if (++failures >= 6) break;
    SleepMs(failures < 3 ? 500 : 2000);
  }
  *error = WithRegistryHolders(why + mName + "; its last words: " + words);
  return false;
}

bool JackServer::RestartIfJammed(std::string* error) {
  error->clear();
  if (!Running()) {
    *error = "the server does not run";
    return false;
  }
  void (*const reporter)(const char*) = jack_error_callback;
  gQuietFallback = reporter;
  tQuiet = true;
  jack_set_error_function(Quiet);
  bool takes = false;
  // A loaded machine may keep the server from taking the client at once.
  for (int i = 0; i < 25 && !takes && Running(); ++i) {
    if (i) SleepMs(200);
    if (ServerTakesAClient(mName, "hbcheck")) takes = true;
  }
  jack_set_error_function(reporter);
  tQuiet = false;
  if (takes) return false;
  const std::string name = mName, words = ReadLog(mLog);
  printf("the test server %s refuses every new client; restarting it under its name. jackd's "
         "words:\n%s",
         name.c_str(), words.c_str());
  fflush(stdout);
  Stop();
  return Start(error, name, mRate);
}

void JackServer::Pause() {
  if (mPid > 0) kill(mPid, SIGSTOP);
}

void JackServer::Resume() {
  if (mPid > 0) kill(mPid, SIGCONT);
}

void JackServer::Kill() {
  if (mPid <= 0) return;
  kill(mPid, SIGKILL);
  int st;
  waitpid(mPid, &st, 0);
  mPid = -1;
  unlink(mLog.c_str());
  mKilled = true;
}

void JackServer::StopPaused(int ms) { End(true, ms); }

void JackServer::Stop() { End(false); }

void JackServer::End(bool signalFirst, int ms) {
  if (mPid > 0) {
    if (signalFirst) {
      kill(mPid, SIGTERM);
      SleepMs(ms);
    }
    Resume();
    if (!EndServer(mPid, signalFirst)) mKilled = true;
    mPid = -1;
    unlink(mLog.c_str());
  }
  // The registry keeps a killed server's entry until a server of its name
  // starts: one is started and stopped to take the entry back.
  if (mKilled && mLockFd >= 0 && TakeBack(FindJackd(), mName, mLockFd)) mKilled = false;
  if (mLockFd >= 0) RemoveLeftovers(mName);
  unsetenv("JACK_DEFAULT_SERVER");
}

void JackServer::ReleaseName() {
  if (mLockFd < 0) return;
  if (mKilled) TakeBack(FindJackd(), mName, mLockFd);
  if (mPid <= 0) RemoveLeftovers(mName);
  // The name is this process's only: its lock file goes with it, unless a
  // server left in the registry still needs the name to be taken back.
  if (RegistryEntry(mName) != Entry::kLeft) unlink(LockPath(mName).c_str());
  mKilled = false;
  close(mLockFd);
  mLockFd = -1;
}

bool AwaitFirstUse(JackServer& server, const std::function<bool()>& ready) {
  if (ready()) return true;
  std::string error;
  if (!server.RestartIfJammed(&error)) {
    if (!error.empty()) printf("the test server could not be started again: %s\n", error.c_str());
    return false;
  }
  return ready();
}

std::vector<std::string> TakeBackStaleServers() {
  std::vector<std::string> taken;
  const std::string jackd = FindJackd();
  if (jackd.empty()) return taken;
  setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
  std::vector<std::string> names;
  for (int i = 0; i < kNames; ++i) names.push_back(TestServerName(i));
  for (int i = 0; i < kOldNames; ++i) names.push_back(OldServerName(i));
  for (const auto& entry : RegisteredNames())
    if (!entry.second && !IsSuiteName(entry.first)) names.push_back(entry.first);
  // The names of test processes that are gone, by their lock files.
  const std::string lockPrefix = "hbtest-jack-" + std::string(kTestPrefix);
  const std::string lockFolder = LockPath("x").substr(0, LockPath("x").rfind('/'));
  if (DIR* dir = opendir(lockFolder.c_str())) {
    while (dirent* d = readdir(dir)) {
      const std::string entry = d->d_name;
      if (entry.compare(0, lockPrefix.size(), lockPrefix) || entry.size() < 5 ||
          entry.compare(entry.size() - 5, 5, ".lock"))
        continue;
      const std::string name = entry.substr(12, entry.size() - 12 - 5);
      const pid_t owner = TestServerProcess(name);
      if (owner > 0 && owner != getpid() && !ProcessAlive(owner) &&
          std::find(names.begin(), names.end(), name) == names.end())
        names.push_back(name);
    }
    closedir(dir);
  }
  for (const std::string& name : names) {
    if (RegistryEntry(name) == Entry::kLive) continue;
    const int fd = TryLockName(name);
    if (fd < 0) continue;  // a test of some run has it now
    const bool suite = IsSuiteName(name) || TestServerProcess(name) > 0;
    if (RegistryEntry(name) == Entry::kLeft && TakeBack(jackd, name, fd)) taken.push_back(name);
    // Of another name, what the server left in JACK's folder is its
    // owner's. The lock of a moment is not kept, nor that of a name no
    // server holds any more.
    const bool free = RegistryEntry(name) == Entry::kNone;
    if (suite && free) RemoveLeftovers(name);
    if (!suite || free) unlink(LockPath(name).c_str());
    close(fd);
  }
  return taken;
}

pid_t StartOtherServer(const std::string& name, const std::string& log) {
  const std::string jackd = FindJackd();
  if (jackd.empty()) return -1;
  setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
  return SpawnJackd(jackd, name, JackServer::kSampleRate, -1, log);
}

std::string OtherServerName(const std::string& suffix) {
  return kOtherPrefix + std::to_string(getpid()) + "_" + suffix;
}

std::vector<std::string> RegisteredServers() {
  std::vector<std::pair<pid_t, std::string>> servers;
  if (!ReadRegistry(&servers)) return {std::string("(") + kRegistry + " cannot be read)"};
  std::vector<std::string> taken;
  for (const auto& s : servers)
    if (s.first > 0)
      taken.push_back(s.second + " (process " + std::to_string(s.first) +
                      (ProcessAlive(s.first) ? ")" : ", gone)"));
  return taken;
}

int JackDriverIndex() {
  for (int i = 0; i < NumAudioDrivers(); ++i)
    if (GetAudioDriverName(i) == RtAudio::getApiDisplayName(RtAudio::UNIX_JACK)) return i;
  return -1;
}

namespace {

const size_t kCompared = 24;  // periods compared after the fade-in

struct Attempt {
  std::unique_ptr<IFxBase> plug;
  std::unique_ptr<ProbeClient> client;
  bool started = false, connected = false;
};

// The first cycle in which the probe saw the host's 52nd callback done: the
// cycle whose recording holds the fade-in.
size_t FadeCycle(const ProbeClient& client) {
  for (size_t c = 0; c < client.Cycles(); ++c)
    if (client.Elapsed(c) >= 52) return c;
  return ProbeClient::kMaxCycles;
}

// Runs the stream with the probe connected until enough periods after the
// fade-in are recorded, then stops both.
Attempt Record(const std::function<std::unique_ptr<IFxBase>()>& makePlug, const char* sigvs,
               int driver) {
  Attempt a;
  HostGlobals host;
  a.plug = makePlug();
  HostStream().effect = a.plug.get();
  gState->mAudioDriverType = static_cast<uint16_t>(driver);
  SetAppStateText(gState->mAudioInDev, "system");
  SetAppStateText(gState->mAudioOutDev, "system");
  SetAppStateText(gState->mAudioSigVS, sigvs);
  a.client.reset(new ProbeClient);
  if (!TryToChangeAudioDriverType() || !a.client->Open()) return a;
  ProbeAudioIO();
  a.started = TryToChangeAudio();
  a.connected = a.started && a.client->ConnectToHost();
  // Generous time on a loaded machine.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  ProbeClient& client = *a.client;
  while (a.connected && std::chrono::steady_clock::now() < deadline &&
         client.Cycles() < ProbeClient::kMaxCycles &&
         (FadeCycle(client) == ProbeClient::kMaxCycles ||
          client.Cycles() < FadeCycle(client) + kCompared + 1))
    SleepMs(20);
  StopAudio();
  client.Close();
  HostStream().effect = nullptr;
  return a;
}

void Check(const Attempt& a, const std::function<std::unique_ptr<IFxBase>()>& makePlug,
           const char* sigvs) {
  EXPECT_TRUE(a.started) << "the host's stream did not start";
  EXPECT_TRUE(a.connected) << "the probe could not reach the host's ports";
  const ProbeClient& client = *a.client;
  EXPECT_FALSE(client.OddPeriod());
  const size_t pf = FadeCycle(client);
  ASSERT_LT(pf, ProbeClient::kMaxCycles) << "the host's output never faded in";
  ASSERT_GE(client.Cycles(), pf + kCompared);
  // The host's first callback, as seen from the probe: 51 muted ones follow.
  size_t first = 0;
  while (first < client.Cycles() && client.Elapsed(first) < 1) ++first;
  EXPECT_NEAR(static_cast<double>(pf - first), 51.0, 1.0);

  const size_t period = JackServer::kPeriod;
  size_t nonzero = 0;
  for (int ch = 0; ch < 2; ++ch)
    for (size_t i = 0; i < pf * period; ++i) nonzero += client.Recorded(ch, i) != 0.0f;
  EXPECT_EQ(nonzero, 0u) << "output before the fade-in";

  // The host processed, in its fade-in callback, the signal of a period
  // some whole periods earlier: find that latency.
  const size_t frames = kCompared * period;
  int matches = 0;
  for (size_t latency = 0; latency < 4 && latency <= pf; ++latency) {
    std::unique_ptr<IFxBase> offline = makePlug();
    std::vector<double> expected[2];
    RenderOffline(offline.get(), static_cast<unsigned>(atoi(sigvs)), (pf - latency) * period,
                  frames, expected);
    double fade = 0.0, worst = 0.0;
    for (size_t i = 0; i < frames; ++i) {
      if (fade < 1.0) fade = std::min(fade + 1.0 / period, 1.0);
      for (int ch = 0; ch < 2; ++ch) {
        const double want = expected[ch][i] * fade * 0.25;
        worst = std::max(worst, std::fabs(client.Recorded(ch, pf * period + i) - want));
      }
    }
    if (worst < 1e-6) {
      ++matches;
      printf("round trip matches with a graph latency of %zu periods\n", latency);
    }
  }
  EXPECT_EQ(matches, 1) << "the output is not 0.25 times the offline result at any latency";
}

}  // namespace

std::unique_ptr<IFxBase> RunJackRoundTrip(
    const std::function<std::unique_ptr<IFxBase>()>& makePlug, const char* sigvs) {
  const int driver = JackDriverIndex();
  EXPECT_GE(driver, 0) << "RtAudio offers no JACK driver";
  if (driver < 0) return nullptr;
  // As the program does from its start: the JACK library's messages reach
  // the host, which hears through them when its stream's client is done
  // with a server that went away.
  HoldLibraryReports();
  // A cycle the server could not finish in time leaves some buffer unfilled,
  // and a server slowed down by a loaded machine can time a new client out:
  // that is the machine's load, not the host, so such a run is repeated. On
  // a loaded machine under the sanitizers most recordings miss a cycle, the
  // one of the plug-in's first block (its first pass through cold memory),
  // so there are a good many tries.
  const int kAttempts = 12;
  Attempt a;
  for (int i = 0; i < kAttempts; ++i) {
    a = Record(makePlug, sigvs, driver);
    if (!a.started || !a.connected) {
      printf("the stream did not start or could not be reached: trying again\n");
      continue;
    }
    if (!a.client->XRuns()) break;
    printf("the server missed %d cycles (the last reported in cycle %zu, the fade-in in %zu): "
           "recording again\n",
           a.client->XRuns(), a.client->LastXRunCycle(), FadeCycle(*a.client));
  }
  WriteLibraryReports();
  Check(a, makePlug, sigvs);
  return std::move(a.plug);
}
