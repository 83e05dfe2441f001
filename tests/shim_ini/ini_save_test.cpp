// Ini files that are no files, and several processes saving one file at
// once while another reads it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "child_check.h"
#include "held_lock.h"
#include "shim-ini.h"
#include "temp_dir.h"
#include "test_env.h"
#include "unprivileged.h"

namespace {

std::string IniError(const std::string& file) {
  char buf[512] = "";
  return SHIM_GetIniFileError(file.c_str(), buf, sizeof buf) ? buf : "";
}

mode_t LinkMode(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

// A named pipe, a link to a device that never ends, or a file far larger
// than any ini file, under an ini file's name: refused at once (a stuck
// read ends the check's process), never written, left as it is.
TEST(IniSpecialFiles, AreRefusedAtOnceAndKept) {
  TempDir dir;
  struct Case {
    const char* what;
    std::string path;
    std::string reason;
  } cases[] = {
      {"named pipe", dir.path("pipe.ini"), "it is a named pipe, not a file"},
      {"link to /dev/zero", dir.path("zero.ini"), "it is a device, not a file"},
      {"link to /dev/urandom", dir.path("random.ini"), "it is a device, not a file"},
      {"sparse 2 GiB file", dir.path("huge.ini"),
       "it is 2147483648 bytes long; an ini file holds at most 67108864 bytes"},
      {"socket", dir.path("socket.ini"), "it is a socket, not a file"},
  };
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  struct sockaddr_un addr;
  memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  ASSERT_LT(cases[4].path.size(), sizeof addr.sun_path);
  strcpy(addr.sun_path, cases[4].path.c_str());
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  close(sock);
  ASSERT_EQ(mkfifo(cases[0].path.c_str(), 0644), 0);
  ASSERT_EQ(symlink("/dev/zero", cases[1].path.c_str()), 0);
  ASSERT_EQ(symlink("/dev/urandom", cases[2].path.c_str()), 0);
  writeText(cases[3].path, "[s]\nk=1\n");
  ASSERT_EQ(truncate(cases[3].path.c_str(), 2147483648LL), 0);
  for (const Case& c : cases) {
    const mode_t before = LinkMode(c.path);
    const ino_t inode = InodeOf(c.path);
    EXPECT_EQ(RunInChildProcess([&]() -> std::string {
                alarm(10);
                const auto start = std::chrono::steady_clock::now();
                char buf[64];
                GetPrivateProfileString("s", "k", "DEF", buf, sizeof buf, c.path.c_str());
                const double seconds =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                if (seconds > 1.0) return "the read took " + std::to_string(seconds) + " s";
                CHECK_TEXT(buf, "DEF");
                CHECK_TEXT(IniError(c.path), c.reason);
                CHECK_TEXT(std::to_string(WritePrivateProfileString("s", "k", "1", c.path.c_str())),
                           "0");
                CHECK_TEXT(IniError(c.path),
                           "the file was not read whole (" + c.reason + "); it is kept as it is");
                return "";
              }),
              "")
        << c.what;
    EXPECT_EQ(LinkMode(c.path), before) << c.what;
    EXPECT_EQ(InodeOf(c.path), inode) << c.what;
  }
  char target[32] = "";
  ASSERT_GT(readlink(cases[1].path.c_str(), target, sizeof target - 1), 0);
  EXPECT_STREQ(target, "/dev/zero");
}

// A file not read whole, then moved aside (as the program does with its
// settings): the next write makes the file anew under the name, and the
// one moved aside stays as it was.
TEST(IniSpecialFiles, AFileMovedAsideIsSavedAnew) {
  TempDir dir;
  const std::string folder = dir.path("f");
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  struct Case {
    const char* what;
    std::string path;
    std::string reason;
  } cases[] = {
      {"70 MiB", folder + "/big.ini",
       "it is 73400320 bytes long; an ini file holds at most 67108864 bytes"},
      {"unreadable", folder + "/unreadable.ini", "Permission denied"},
  };
  for (const Case& c : cases) writeText(c.path, "[s]\nk=1\n");
  ASSERT_EQ(truncate(cases[0].path.c_str(), 70 << 20), 0);
  ASSERT_EQ(chmod(cases[1].path.c_str(), 0), 0);
  EXPECT_EQ(RunUnprivileged(
                [&]() -> std::string {
                  for (const Case& c : cases) {
                    char buf[64];
                    GetPrivateProfileString("s", "k", "DEF", buf, sizeof buf, c.path.c_str());
                    CHECK_TEXT(buf, "DEF");
                    CHECK_TEXT(IniError(c.path), c.reason);
                    if (rename(c.path.c_str(), (c.path + ".bad").c_str()) != 0)
                      return "cannot move " + c.path;
                    CHECK_TEXT(std::to_string(WritePrivateProfileString("s", "k", "2",
                                                                        c.path.c_str())),
                               "1");
                    CHECK_TEXT(IniError(c.path), "");
                    CHECK_TEXT(readText(c.path), "[s]\nk=2\n\n");
                  }
                  return "";
                },
                {folder, cases[0].path, cases[1].path}),
            "");
  struct stat st;
  ASSERT_EQ(stat((cases[0].path + ".bad").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 70 << 20);
  ASSERT_EQ(stat((cases[1].path + ".bad").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0u);
}

// Another program's lock, flock's or a POSIX record lock: a lock that
// bars reading is waited for about two seconds, then the file is read as
// it stands and the caller can tell; a write gives up after as long with
// the reason, the file whole and nothing left beside it.
TEST(IniLocks, AnotherProgramsLockIsWaitedForAboutTwoSeconds) {
  TempDir dir;
  const std::string text = "[s]\nk=1\n\n";
  for (HeldLock::Kind kind : {HeldLock::FlockShared, HeldLock::FlockExclusive,
                              HeldLock::RecordRead, HeldLock::RecordWrite}) {
    const std::string what = HeldLock::Name(kind);
    const std::string path = dir.path(what + ".ini");
    writeText(path, text);
    HeldLock lock(path, kind);
    ASSERT_TRUE(lock.held()) << what;
    const bool barsReading = kind == HeldLock::FlockExclusive || kind == HeldLock::RecordWrite;
    auto seconds = [](const std::function<void()>& work) {
      const auto start = std::chrono::steady_clock::now();
      work();
      return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    char buf[64] = "";
    const double read = seconds(
        [&] { GetPrivateProfileString("s", "k", "DEF", buf, sizeof buf, path.c_str()); });
    EXPECT_STREQ(buf, "1") << what;
    EXPECT_EQ(SHIM_IniFileReadUnlocked(path.c_str()), barsReading ? 1 : 0) << what;
    if (barsReading) {
      EXPECT_GT(read, 1.5) << what;
      EXPECT_LT(read, 8.0) << what;
    } else {
      EXPECT_LT(read, 1.0) << what;
    }
    int written = -1;
    const double write =
        seconds([&] { written = WritePrivateProfileString("s", "k", "2", path.c_str()); });
    EXPECT_EQ(written, 0) << what;
    EXPECT_GT(write, 1.5) << what;
    EXPECT_LT(write, 8.0) << what;
    EXPECT_EQ(IniError(path), "another program holds the file locked") << what;
    EXPECT_EQ(readText(path), text) << what;
    // A save right after the failed one reads the file anew and saves it,
    // and waits once for both: two waits take four seconds however idle the
    // machine, so anything under that is one wait, stretched by the load.
    const double again =
        seconds([&] { written = WritePrivateProfileString("s", "k", "3", path.c_str()); });
    EXPECT_EQ(written, 0) << what;
    EXPECT_GT(again, 1.5) << what;
    EXPECT_LT(again, 3.9) << what;
    EXPECT_EQ(readText(path), text) << what;
    // Once it lets go, the change goes out.
    lock.Release();
    EXPECT_EQ(WritePrivateProfileString("s", "k", "2", path.c_str()), 1) << what;
    EXPECT_EQ(readText(path), "[s]\nk=2\n\n") << what;
    EXPECT_EQ(SHIM_IniFileReadUnlocked(path.c_str()), 0) << what;
  }
  EXPECT_EQ(folderListing(FolderOf(dir)),
            "fcntl_read.ini 9\nfcntl_write.ini 9\nflock_exclusive.ini 9\nflock_shared.ini 9\n");
}

// What one writer puts in the file in one round: ten keys, all with the
// same value, so that a file mixed from two saves or cut short shows.
std::string RoundValue(int writer, int round) {
  return "w" + std::to_string(writer) + "r" + std::to_string(round);
}

std::string RoundText(const std::string& value) {
  std::string text = "[s]\n";
  for (int k = 0; k < 10; ++k) text += "k" + std::to_string(k) + "=" + value + "\n";
  return text + "\n";
}

// The value of a whole round's file, or "" when the text is none.
std::string WholeRound(const std::string& text) {
  const size_t eq = text.find('=');
  if (eq == std::string::npos) return "";
  const std::string value = text.substr(eq + 1, text.find('\n', eq) - eq - 1);
  return text == RoundText(value) ? value : "";
}

// Copies of the program saving one file at once: every save succeeds, a
// reader never meets an empty or partial file, the last complete file wins
// whole and no temporary file stays.
TEST(IniSaves, ManyProcessesSaveAndAReaderNeverSeesLess) {
  TempDir dir;
  const std::string file = dir.path("settings.ini");
  writeText(file, RoundText("start"));
  const int kWriters = 4, kRounds = 25;
  std::vector<pid_t> writers;
  std::vector<int> answers;
  fflush(nullptr);
  auto spawn = [&](const std::function<std::string()>& work) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(fds[0]);
      const std::string result = work();
      if (!result.empty() && write(fds[1], result.data(), result.size()) < 0) _exit(2);
      _exit(0);
    }
    close(fds[1]);
    writers.push_back(pid);
    answers.push_back(fds[0]);
  };
  // The reader runs until the file names the end.
  const std::string stop = dir.path("stop");
  spawn([&]() -> std::string {
    long reads = 0;
    while (!Exists(stop) || reads < 1000) {
      const std::string text = readText(file);
      ++reads;
      if (WholeRound(text).empty()) return "read " + std::to_string(reads) + ": \"" + text + "\"";
    }
    return "";
  });
  for (int w = 0; w < kWriters; ++w)
    spawn([&, w]() -> std::string {
      for (int r = 0; r < kRounds; ++r) {
        const std::string value = RoundValue(w, r);
        std::vector<SHIM_IniEntry> entries;
        std::vector<std::string> keys;
        for (int k = 0; k < 10; ++k) keys.push_back("k" + std::to_string(k));
        for (const std::string& key : keys) entries.push_back({"s", key.c_str(), value.c_str()});
        if (!SHIM_WritePrivateProfileEntries(entries.data(), 10, file.c_str()))
          return "save " + value + " failed: " + IniError(file);
      }
      return "";
    });
  auto answerOf = [&](size_t i) {
    std::string answer;
    char buf[4096];
    for (ssize_t n; (n = read(answers[i], buf, sizeof buf)) > 0;)
      answer.append(buf, static_cast<size_t>(n));
    close(answers[i]);
    int status = 0;
    waitpid(writers[i], &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) answer += " (ended abnormally)";
    return answer;
  };
  for (size_t i = 1; i < writers.size(); ++i) EXPECT_EQ(answerOf(i), "") << "writer " << i - 1;
  writeText(stop, "");
  EXPECT_EQ(answerOf(0), "") << "reader";
  // The last save of some writer, whole.
  const std::string last = WholeRound(readText(file));
  ASSERT_NE(last, "") << readText(file);
  EXPECT_EQ(last.substr(last.find('r')), "r" + std::to_string(kRounds - 1)) << readText(file);
  unlink(stop.c_str());
  EXPECT_EQ(folderListing(FolderOf(dir)),
            "settings.ini " + std::to_string(RoundText(last).size()) + "\n");
}

}  // namespace
