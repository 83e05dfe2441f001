// The one save of every file the program keeps: in place where the folder
// takes no new file (also on a full disk), and the temporary files of
// killed saves removed by the next save, never anyone else's.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <stddef.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "failing_disk.h"
#include "filesave.h"
#include "temp_dir.h"
#include "test_env.h"
#include "unprivileged.h"

namespace {

const std::string kOld = "the old file\nwith two lines\n";

std::string Letters(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += static_cast<char>('a' + i % 26);
  return s;
}

// Saves text to path; "" when it was saved, else why not.
std::string Save(const std::string& path, const std::string& text) {
  std::string why;
  return KIT_SaveFileWhole(path, text.data(), text.size(), &why) ? "" : why;
}

// A folder that takes no new file: a writable file in it is written in
// place, longer or shorter, and stays the same file; a read-only file or
// a new one cannot be saved there, and the reason says so.
TEST(FileSaveInPlace, WhereTheFolderTakesNoNewFile) {
  TempDir dir;
  const std::string folder = dir.path("locked");
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  const std::string file = folder + "/p.txt", readOnly = folder + "/r.txt";
  writeText(file, kOld);
  writeText(readOnly, kOld);
  ASSERT_EQ(chmod(readOnly.c_str(), 0444), 0);
  const ino_t inode = InodeOf(file);
  const std::string result = RunUnprivileged(
      [&]() -> std::string {
        if (chmod(folder.c_str(), 0555) != 0) return "cannot lock the folder";
        struct Case {
          std::string path, text, reason, after;
        } cases[] = {
            {file, Letters(5000), "", Letters(5000)},
            {file, "short", "", "short"},
            {file, "", "", ""},
            {readOnly, "new", "it is read-only", kOld},
            {folder + "/new.txt", "new", "Permission denied", ""},
        };
        for (const Case& c : cases) {
          CHECK_TEXT(Save(c.path, c.text), c.reason);
          CHECK_TEXT(readText(c.path), c.after);
        }
        return "";
      },
      {folder, file, readOnly});
  chmod(folder.c_str(), 0755);
  EXPECT_EQ(result, "");
  EXPECT_EQ(InodeOf(file), inode);
  EXPECT_EQ(folderListing(folder), "p.txt 0\nr.txt " + std::to_string(kOld.size()) + "\n");
}

// On a full disk an in-place save that needs more room is refused before
// anything is written: the old bytes stay whole. One that fits in the
// room the file has is saved.
TEST(FileSaveInPlace, OnAFullDiskTheOldFileStaysWhole) {
  TempDir dir;
  const std::string disk = dir.path("disk");
  ASSERT_EQ(mkdir(disk.c_str(), 0755), 0);
  const std::string result = RunOnFullDisk(
      disk,
      [](const std::string& d) {
        writeText(d + "/old.txt", kOld);
        return std::string();
      },
      [](const std::string& d) {
        const std::string file = d + "/old.txt";
        return RunUnprivileged(
            [&]() -> std::string {
              if (chmod(d.c_str(), 0555) != 0) return "cannot lock the folder";
              CHECK_TEXT(Save(file, Letters(65536)), "No space left on device");
              CHECK_TEXT(readText(file), kOld);
              CHECK_TEXT(Save(file, "fits"), "");
              CHECK_TEXT(readText(file), "fits");
              return "";
            },
            {d, file});
      });
  if (NoFullDisk(result)) GTEST_SKIP() << result;
  EXPECT_EQ(result, "");
}

// Makes every fallocate of this process fail as on a file system that
// cannot reserve space; false when the system lets no filter be set.
bool NoFallocate() {
  struct sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_fallocate, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EOPNOTSUPP),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  struct sock_fprog prog = {static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog) == 0;
}

// Where no space can be reserved, an in-place save may only write over
// the room the file has: a longer content is refused with the old file
// whole, a shorter one is saved.
TEST(FileSaveInPlace, WithoutReservedSpaceOnlyShorterContentsAreWritten) {
  TempDir dir;
  const std::string folder = dir.path("locked");
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  const std::string file = folder + "/p.txt";
  writeText(file, kOld);
  // In a process of its own: the filter stays with the process.
  const std::string result = RunInChildProcess([&] {
    return RunUnprivileged(
        [&]() -> std::string {
          if (chmod(folder.c_str(), 0555) != 0) return "cannot lock the folder";
          if (!NoFallocate()) return "no system call filter here";
          CHECK_TEXT(Save(file, kOld + "more"),
                     "the folder takes no new file, and the file system cannot reserve the space "
                     "to write a longer one in place");
          CHECK_TEXT(readText(file), kOld);
          CHECK_TEXT(Save(file, "same length, other words.\n.."), "");
          CHECK_TEXT(readText(file), "same length, other words.\n..");
          CHECK_TEXT(Save(file, "less"), "");
          CHECK_TEXT(readText(file), "less");
          return "";
        },
        {folder, file});
  });
  chmod(folder.c_str(), 0755);
  if (result == "no system call filter here") GTEST_SKIP() << result;
  EXPECT_EQ(result, "");
}

// Saves killed while they wait to rename (a reader holds the file) leave
// their temporary files; the next save, once they are some seconds old,
// removes them and only them.
TEST(FileSaveLeftovers, KilledSavesAreCleanedUpByTheNextSave) {
  TempDir dir;
  const std::string file = dir.path("prog.txt");
  writeText(file, kOld);
  const int reader = open(file.c_str(), O_RDONLY);
  ASSERT_GE(reader, 0);
  ASSERT_EQ(flock(reader, LOCK_SH), 0);
  for (int i = 0; i < 3; ++i) {
    fflush(nullptr);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      Save(file, Letters(100000));
      _exit(0);
    }
    // Killed once its temporary file is whole and it waits for the reader.
    const size_t leftovers = static_cast<size_t>(i + 1);
    for (int wait = 0; wait < 2000; ++wait) {
      std::string listing = folderListing(FolderOf(dir));
      size_t whole = 0;
      for (size_t at = 0; (at = listing.find(" 100000\n", at)) != std::string::npos; ++at) ++whole;
      if (whole == leftovers) break;
      usleep(5000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  close(reader);
  EXPECT_EQ(readText(file), kOld);
  std::vector<std::string> killed;
  const std::string listing = folderListing(FolderOf(dir));
  for (size_t at = 0, end; (end = listing.find('\n', at)) != std::string::npos; at = end + 1) {
    const std::string name = listing.substr(at, listing.find(' ', at) - at);
    if (name.rfind(".prog.txt.harshbloom-", 0) == 0) killed.push_back(name);
  }
  ASSERT_EQ(killed.size(), 3u) << listing;

  // Too young yet: a save may still be at work on them.
  for (const std::string& name : killed) utimensat(AT_FDCWD, dir.path(name).c_str(), nullptr, 0);
  EXPECT_EQ(Save(file, "one"), "");
  for (const std::string& name : killed) EXPECT_TRUE(Exists(dir.path(name))) << name;

  // Names of other programs and other targets, old and of this user; one
  // of this save's names that another save holds; a link under such a name.
  std::vector<std::string> others = {
      ".prog.txt.AbC123",
      ".prog.txt.harshbloom-AbC12",
      ".prog.txt.harshbloom-AbC1234",
      ".prog.txt.harshbloom-AbC12!",
      ".other.txt.harshbloom-AbC123",
      "prog.txt.harshbloom-AbC123",
      ".prog.txt.harshbloom-held00",
  };
  for (const std::string& name : others) writeText(dir.path(name), "theirs");
  ASSERT_EQ(symlink(file.c_str(), dir.path(".prog.txt.harshbloom-link00").c_str()), 0);
  const int held = open(dir.path(".prog.txt.harshbloom-held00").c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  for (const std::string& name : others) SetOldTime(dir.path(name));
  for (const std::string& name : killed) SetOldTime(dir.path(name));

  if (geteuid() == 0) {
    const std::string notMine = dir.path(".prog.txt.harshbloom-nobody");
    writeText(notMine, "theirs");
    ASSERT_EQ(chown(notMine.c_str(), kUnprivilegedId, kUnprivilegedId), 0);
    SetOldTime(notMine);
    others.push_back(".prog.txt.harshbloom-nobody");
  }

  EXPECT_EQ(Save(file, "two"), "");
  close(held);
  EXPECT_EQ(readText(file), "two");
  for (const std::string& name : killed) EXPECT_FALSE(Exists(dir.path(name))) << name;
  for (const std::string& name : others) EXPECT_EQ(readText(dir.path(name)), "theirs") << name;
  struct stat st;
  EXPECT_EQ(lstat(dir.path(".prog.txt.harshbloom-link00").c_str(), &st), 0);
}

}  // namespace
