// The one reader and the one writer of every file the effect touches: a
// write that fails leaves the old file byte for byte and nothing beside it;
// a read never waits on a special file and refuses a huge one at once.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>

#include "FileBytes.h"
#include "failing_disk.h"
#include "held_lock.h"
#include "temp_dir.h"
#include "unprivileged.h"

namespace FileBytes = Rawnfield::FileBytes;

namespace {

const std::string kOld = "the old file\nwith two lines\n";

// The result is exactly n bytes long and cycles through the 26 lowercase letters, so bigText(28)
// ends in "ab". The exact length is what the size-bound read cases rely on, such as 1048576
// against 1048577.
std::string bigText(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += static_cast<char>('a' + i % 26);
  return s;
}

// The mask keeps the setuid, setgid and sticky bits along with the permission bits. A failed stat
// gives 0, so a missing file fails any mode check instead of crashing. stat follows symbolic
// links.
mode_t modeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The steady clock is not moved by changes to the wall clock, so the measured span is only the
// time spent inside work. It is used both to bound lock waits and to show that refused reads
// return at once.
double secondsFor(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One write that must fail: the old file at "old.txt" stays byte for byte,
// the folder holds what it held, and the reason is the one given.
std::string expectFailedWrite(const std::string& folder, const std::string& target,
                              const std::string& bytes, const std::string& reason) {
  // The listing is taken before the write, so a file left beside the target after the failure, or
  // a change to an existing entry, shows up as a difference.
  const std::string before = folderListing(folder);
  std::string why;
  // A successful write is what fails this check. Any non-empty return reports a failure, and ""
  // means every check held. The reason is checked first, then old.txt, then the folder listing.
  if (FileBytes::replaceWhole(target, bytes, &why)) return "the write succeeded";
  CHECK_TEXT(why, reason);
  // This always reads old.txt, not the target. Cases that aim at a folder, a pipe or a missing
  // path therefore also show that the file beside the target kept its bytes.
  CHECK_TEXT(readText(folder + "/old.txt"), kOld);
  CHECK_TEXT(folderListing(folder), before);
  return "";
}

// A write to old.txt while another program keeps a lock of this kind on
// it: given up after about two seconds, the rest as any failed write.
std::string expectHeldWrite(TempDir& dir, HeldLock::Kind kind) {
  // The lock lives until this function returns, so it covers the whole timed write.
  HeldLock lock(dir.path("old.txt"), kind);
  // Without the lock the case could not show a wait, so it fails with this message instead of
  // passing.
  if (!lock.held()) return "the other program holds no lock";
  std::string result;
  // The timing covers the whole failed-write check, not only the write itself.
  const double seconds = secondsFor([&] {
    result = expectFailedWrite(dir.path(""), dir.path("old.txt"), "new",
                               "another program holds the file locked");
  });
  if (!result.empty()) return result;
  // A write that gives up almost at once, or one that waits far past about two seconds, fails. The
  // window from 1.5 to 8.0 seconds leaves slack for slow machines.
  if (seconds < 1.5 || seconds > 8.0) return "gave up after " + std::to_string(seconds) + " s";
  return "";
}

}  // namespace

// what becomes the test's name through the name generator of the instantiation below. A run result
// that starts with kNoFullDisk turns the case into a skip.
struct FailedWrite {
  const char* what;
  // Runs the check where the write fails; "" when all held.
  std::function<std::string(TempDir& dir)> run;
};

class FileBytesWrite : public ::testing::TestWithParam<FailedWrite> {};

TEST_P(FileBytesWrite, FailureLeavesTheOldFileAndNothingElse) {
  // Each case gets a fresh folder, so no case sees another case's files or permissions.
  TempDir dir;
  // old.txt is made in the top folder even for cases that work in their own subfolder, and it is
  // checked again after the run.
  writeText(dir.path("old.txt"), kOld);
  const std::string result = GetParam().run(dir);
  // rfind with position 0 only matches at the start, so this is a starts-with test.
  if (result.rfind(kNoFullDisk, 0) == 0) GTEST_SKIP() << result;
  EXPECT_EQ(result, "");
  // For cases that use their own folder, such as full_disk and no_permission, this shows that the
  // top folder's old.txt was not touched either.
  EXPECT_EQ(readText(dir.path("old.txt")), kOld);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileBytesWrite,
    ::testing::Values(FailedWrite{"full_disk",
                                  [](TempDir& dir) {
                                    // The full-disk folder lives inside the test's folder, so it
                                    // is removed along with it.
                                    const std::string disk = dir.path("disk");
                                    mkdir(disk.c_str(), 0755);
                                    // The first lambda prepares the disk and the second one runs
                                    // the failing write. Its result is returned as it is, so a
                                    // kNoFullDisk message reaches the skip check in the test.
                                    return RunOnFullDisk(
                                        disk,
                                        [](const std::string& d) {
                                          writeText(d + "/old.txt", kOld);
                                          return std::string();
                                        },
                                        [](const std::string& d) {
                                          // 65536 bytes is far more than the old file holds. The
                                          // expected reason is the system's text for ENOSPC.
                                          return expectFailedWrite(d, d + "/old.txt",
                                                                   bigText(65536),
                                                                   "No space left on device");
                                        });
                                  }},
                      FailedWrite{"file_size_limit",
                                  [](TempDir& dir) {
                                    // The 4000-byte write is over the 1000-byte limit, while kOld
                                    // is well under it. The expected reason is the system's text
                                    // for EFBIG.
                                    return RunWithFileSizeLimit(1000, [&] {
                                      return expectFailedWrite(dir.path(""), dir.path("old.txt"),
                                                               bigText(4000), "File too large");
                                    });
                                  }},
                      FailedWrite{"no_permission",
                                  [](TempDir& dir) {
                                    // A separate folder is used so that its mode can be locked
                                    // down and restored without touching the top folder.
                                    const std::string folder = dir.path("locked");
                                    mkdir(folder.c_str(), 0755);
                                    writeText(folder + "/old.txt", kOld);
                                    // Both the folder (0555) and the file (0444) must be
                                    // unwritable, because a writable file alone would be saved in
                                    // place and the write would succeed.
                                    const std::string result = RunUnprivileged(
                                        [&]() -> std::string {
                                          // A writable file would be saved in place.
                                          if (chmod(folder.c_str(), 0555) != 0 ||
                                              chmod((folder + "/old.txt").c_str(), 0444) != 0)
                                            return "cannot lock the folder";
                                          return expectFailedWrite(folder, folder + "/old.txt",
                                                                   "new", "it is read-only");
                                        },
                                        {folder, folder + "/old.txt"});
                                    // Without write permission on the folder its contents could
                                    // not be removed when the test ends.
                                    chmod(folder.c_str(), 0755);  // for the clean-up
                                    return result;
                                  }},
                      FailedWrite{"read_only_in_a_writable_folder",
                                  [](TempDir& dir) {
                                    // The folder still allows new entries, yet the expected reason
                                    // matches the locked-folder case. A read-only file is refused
                                    // rather than replaced through its folder.
                                    chmod(dir.path("old.txt").c_str(), 0444);
                                    return expectFailedWrite(dir.path(""), dir.path("old.txt"),
                                                             "new", "it is read-only");
                                  }},
                      FailedWrite{"held_with_flock_shared",
                                  [](TempDir& dir) {
                                    // The other program holds a shared flock on old.txt.
                                    return expectHeldWrite(dir, HeldLock::FlockShared);
                                  }},
                      FailedWrite{"held_with_fcntl_read",
                                  [](TempDir& dir) {
                                    // The other program holds a read record lock (fcntl) on
                                    // old.txt.
                                    return expectHeldWrite(dir, HeldLock::RecordRead);
                                  }},
                      FailedWrite{"held_with_fcntl_and_hard_linked",
                                  [](TempDir& dir) {
                                    // Saved in place: the same wait, the same answer.
                                    EXPECT_EQ(link(dir.path("old.txt").c_str(), dir.path("other").c_str()), 0);
                                    // The hard link is made before expectFailedWrite takes its
                                    // listing, so "other" is part of the expected folder contents.
                                    return expectHeldWrite(dir, HeldLock::RecordWrite);
                                  }},
                      FailedWrite{"target_is_a_folder",
                                  [](TempDir& dir) {
                                    // The expected reason names the kind of object at the path
                                    // instead of giving a system error text.
                                    mkdir(dir.path("sub").c_str(), 0755);
                                    return expectFailedWrite(dir.path(""), dir.path("sub"), "new",
                                                             "it is a folder, not a file");
                                  }},
                      FailedWrite{"target_is_a_named_pipe",
                                  [](TempDir& dir) {
                                    // Under POSIX, a blocking open for writing of a pipe with no
                                    // reader waits, so this case also guards against a hang.
                                    mkfifo(dir.path("pipe").c_str(), 0644);
                                    return expectFailedWrite(dir.path(""), dir.path("pipe"), "new",
                                                             "it is a named pipe, not a file");
                                  }},
                      FailedWrite{"missing_folder",
                                  [](TempDir& dir) {
                                    // Two folder levels are missing. The expected reason is the
                                    // system's text for ENOENT.
                                    return expectFailedWrite(dir.path(""),
                                                             dir.path("no/such/x.txt"), "new",
                                                             "No such file or directory");
                                  }},
                      FailedWrite{"link_loop",
                                  [](TempDir& dir) {
                                    // a and b point at each other, so resolving either one fails
                                    // with ELOOP.
                                    EXPECT_EQ(symlink("b", dir.path("a").c_str()), 0);
                                    EXPECT_EQ(symlink("a", dir.path("b").c_str()), 0);
                                    return expectFailedWrite(dir.path(""), dir.path("a"), "new",
                                                             "Too many levels of symbolic links");
                                  }},
                      FailedWrite{"empty_path",
                                  [](TempDir& dir) {
                                    // Under POSIX an empty path gives ENOENT.
                                    return expectFailedWrite(dir.path(""), "", "new",
                                                             "No such file or directory");
                                  }}),
    [](const ::testing::TestParamInfo<FailedWrite>& i) { return std::string(i.param.what); });

TEST(FileBytesWrite, ReplacesTheWholeFileAndKeepsItsMode) {
  TempDir dir;
  // The file starts at 100000 bytes and ends at 5 bytes, so it must be truncated and not only
  // overwritten.
  const std::string path = dir.path("p.txt");
  writeText(path, bigText(100000));
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  const std::string before = folderListing(dir.path(""));
  // The sentinel shows that a successful write leaves the reason untouched.
  std::string why = "untouched";
  ASSERT_TRUE(FileBytes::replaceWhole(path, std::string("short"), &why));
  EXPECT_EQ(why, "untouched");
  EXPECT_EQ(readText(path), "short");
  EXPECT_EQ(modeOf(path), 0640u);
  // Only p.txt, now 5 bytes, may remain. The earlier listing is printed on failure to help
  // diagnose it.
  EXPECT_EQ(folderListing(dir.path("")), "p.txt 5\n") << before;

  // This call omits the reason argument. Empty content must leave a zero-byte file.
  ASSERT_TRUE(FileBytes::replaceWhole(path, std::string()));
  EXPECT_EQ(readText(path), "");
}

TEST(FileBytesWrite, NewFileGetsThePlainCreateMode) {
  TempDir dir;
  // With each mask a new file should get 0666 & ~mask: 022 gives 0644, 077 gives 0600, 002 gives
  // 0664. The name uses the mask in decimal, so 022 makes "new18".
  for (mode_t mask : {022, 077, 002}) {
    const mode_t old = umask(mask);
    const std::string path = dir.path("new" + std::to_string(mask));
    const bool written = FileBytes::replaceWhole(path, std::string("x"));
    // The old umask is restored before the assertion, so a failing case cannot leave the process
    // with a changed mask.
    umask(old);
    ASSERT_TRUE(written);
    EXPECT_EQ(modeOf(path), 0666u & ~mask) << mask;
  }
}

// Every name of a file with several sees the new bytes: it stays one file.
TEST(FileBytesWrite, HardLinkedFileIsSavedInPlace) {
  TempDir dir;
  const std::string path = dir.path("p.txt"), other = dir.path("q.txt");
  writeText(path, kOld);
  ASSERT_EQ(link(path.c_str(), other.c_str()), 0);
  struct stat before, after;
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  // The long text and then the short one show the in-place save both grows the file and truncates
  // it.
  for (const std::string& text : {bigText(5000), std::string("short")}) {
    ASSERT_TRUE(FileBytes::replaceWhole(other, text));
    EXPECT_EQ(readText(path), text);
    EXPECT_EQ(readText(other), text);
  }
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  // The same inode with two links shows both names still point at one file.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_nlink, 2u);
  EXPECT_EQ(folderListing(dir.path("")), "p.txt 5\nq.txt 5\n");
}

// A link stays a link; the file it points to (made when missing) takes the
// bytes, beside itself.
TEST(FileBytesWrite, SymbolicLinksStay) {
  TempDir dir;
  mkdir(dir.path("real").c_str(), 0755);
  writeText(dir.path("real/file.txt"), kOld);
  ASSERT_EQ(symlink("real/file.txt", dir.path("link").c_str()), 0);
  // link2 reaches real/file.txt through two links.
  ASSERT_EQ(symlink("link", dir.path("link2").c_str()), 0);
  // This link is dangling: its target real/later.txt does not exist yet.
  ASSERT_EQ(symlink("real/later.txt", dir.path("dangling").c_str()), 0);
  ASSERT_TRUE(FileBytes::replaceWhole(dir.path("link2"), std::string("through two links")));
  ASSERT_TRUE(FileBytes::replaceWhole(dir.path("dangling"), std::string("made")));
  struct stat st;
  for (const char* link : {"link", "link2", "dangling"}) {
    // lstat does not follow the link, so this checks the name itself is still a symbolic link.
    ASSERT_EQ(lstat(dir.path(link).c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << link;
  }
  EXPECT_EQ(readText(dir.path("real/file.txt")), "through two links");
  EXPECT_EQ(readText(dir.path("real/later.txt")), "made");
  // "through two links" is 17 bytes and "made" is 4. The listing shows that no extra file was left
  // beside the targets.
  EXPECT_EQ(folderListing(dir.path("real")), "file.txt 17\nlater.txt 4\n");
}

struct RefusedRead {
  const char* what;
  // Makes the file in dir and returns its path.
  std::function<std::string(TempDir& dir)> make;
  // This is the exact reason text the refusal must give.
  std::string reason;
};

class FileBytesRead : public ::testing::TestWithParam<RefusedRead> {};

// Refused at once: nothing is waited for and nothing of a huge file read.
TEST_P(FileBytesRead, RefusedAtOnceWithTheReason) {
  TempDir dir;
  const std::string path = GetParam().make(dir);
  // The "kept" sentinel shows a refused read leaves out unchanged. read starts as true, so the
  // lambda must set it to false.
  std::string out = "kept", why;
  bool read = true;
  const double seconds =
      secondsFor([&] { read = FileBytes::readRegular(path, 1048576, out, &why); });
  EXPECT_FALSE(read);
  EXPECT_EQ(why, GetParam().reason);
  EXPECT_EQ(out, "kept");
  // A wait on a pipe, or a read of 2 GB, would go past one second.
  EXPECT_LT(seconds, 1.0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileBytesRead,
    ::testing::Values(
        RefusedRead{"missing", [](TempDir& d) { return d.path("missing"); },
                    "No such file or directory"},
        RefusedRead{"folder", [](TempDir& d) { return d.path(""); }, "it is a folder, not a file"},
        RefusedRead{"named_pipe",
                    [](TempDir& d) {
                      // Under POSIX, a blocking open for reading of a pipe with no writer waits.
                      mkfifo(d.path("p.csv").c_str(), 0644);
                      return d.path("p.csv");
                    },
                    "it is a named pipe, not a file"},
        RefusedRead{"device", [](TempDir&) { return std::string("/dev/zero"); },
                    "it is a device, not a file"},
        RefusedRead{"socket",
                    [](TempDir& d) {
                      // One that nobody listens on cannot even be opened.
                      const std::string p = d.path("s.csv");
                      // The socket file stays on disk after close, with nobody listening on it.
                      const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
                      struct sockaddr_un addr;
                      memset(&addr, 0, sizeof addr);
                      addr.sun_family = AF_UNIX;
                      snprintf(addr.sun_path, sizeof addr.sun_path, "%s", p.c_str());
                      bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
                      close(fd);
                      return p;
                    },
                    "it is a socket, not a file"},
        RefusedRead{"sparse_2_GB",
                    [](TempDir& d) {
                      const std::string p = d.path("huge.wav");
                      writeText(p, "");
                      // 2^31 bytes made by extending an empty file, which uses almost no disk
                      // space. If that fails, the path "?" is returned and the reason check fails.
                      if (truncate(p.c_str(), 2147483648LL) != 0) return std::string("?");
                      return p;
                    },
                    "it is 2147483648 bytes long; such a file holds at most 1048576 bytes"},
        RefusedRead{"one_byte_too_many",
                    [](TempDir& d) {
                      // This file is one byte over the bound. The refusal names both the size and
                      // the bound.
                      writeText(d.path("big"), bigText(1048577));
                      return d.path("big");
                    },
                    "it is 1048577 bytes long; such a file holds at most 1048576 bytes"}),
    [](const ::testing::TestParamInfo<RefusedRead>& i) { return std::string(i.param.what); });

TEST(FileBytesRead, ReadsRegularFilesUpToTheBound) {
  TempDir dir;
  const std::string full = bigText(1048576);
  writeText(dir.path("full"), full);
  std::string out, why;
  // A file of exactly 1048576 bytes is accepted, so the bound is inclusive.
  ASSERT_TRUE(FileBytes::readRegular(dir.path("full"), 1048576, out, &why)) << why;
  EXPECT_EQ(out, full);
  writeText(dir.path("empty"), "");
  // out still holds 1 MiB from the previous read, yet it comes back empty. A read replaces out
  // rather than appending to it.
  ASSERT_TRUE(FileBytes::readRegular(dir.path("empty"), 10, out));
  EXPECT_EQ(out, "");
  // Through a link, as any reader does.
  ASSERT_EQ(symlink("full", dir.path("link").c_str()), 0);
  ASSERT_TRUE(FileBytes::readRegular(dir.path("link"), 1048576, out));
  EXPECT_EQ(out.size(), full.size());
}

TEST(FileBytesRead, UnreadableFileSaysSo) {
  TempDir dir;
  const std::string path = dir.path("secret.txt");
  writeText(path, kOld);
  // With mode 0200 the file is write-only for its owner. The check runs unprivileged because root
  // ignores permission bits.
  ASSERT_EQ(chmod(path.c_str(), 0200), 0);
  EXPECT_EQ(RunUnprivileged(
                [&]() -> std::string {
                  std::string out = "kept", why;
                  if (FileBytes::readRegular(path, 100, out, &why)) return "it was read";
                  // This is the system's text for EACCES. out stays as it was, as in the
                  // refused-read cases.
                  CHECK_TEXT(why, "Permission denied");
                  CHECK_TEXT(out, "kept");
                  return "";
                },
                {path}),
            "");
}
