// Saves over other users' files keep what the files were: owner, group and
// mode, whoever saves (root, or a user allowed to write another's file);
// root's new files in a user's folder are that user's. These need root, to
// make files of other users and to save as another user.

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "child_check.h"
#include "filesave.h"
#include "temp_dir.h"
#include "test_env.h"

namespace {

// Two users and their groups, by number (no account needed): the one whose
// files are saved over, and another one who saves.
constexpr uid_t kOwner = 65534;
constexpr gid_t kOwnerGroup = 65534;
constexpr uid_t kSaver = 65533;
constexpr gid_t kSaverGroup = 65533;

std::string Save(const std::string& path, const std::string& text) {
  std::string why;
  return KIT_SaveFileWhole(path, text.data(), text.size(), &why) ? "" : why;
}

// "uid:gid mode" of a file (its link's target), or "missing".
std::string OwnerAndMode(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return "missing";
  char text[64];
  snprintf(text, sizeof text, "%u:%u %04o", unsigned(st.st_uid), unsigned(st.st_gid),
           unsigned(st.st_mode & 07777));
  return text;
}

std::string Of(uid_t uid, gid_t gid, unsigned mode) {
  char text[64];
  snprintf(text, sizeof text, "%u:%u %04o", unsigned(uid), unsigned(gid), mode);
  return text;
}

// A file with the old text, its owner, group and mode.
void MakeFile(const std::string& path, uid_t uid, gid_t gid, mode_t mode) {
  writeText(path, "old");
  ASSERT_EQ(chown(path.c_str(), uid, gid), 0);
  ASSERT_EQ(chmod(path.c_str(), mode), 0);
}

void MakeFolder(const std::string& path, uid_t uid, gid_t gid, mode_t mode) {
  ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
  ASSERT_EQ(chown(path.c_str(), uid, gid), 0);
  ASSERT_EQ(chmod(path.c_str(), mode), 0);
}

class FileOwners : public ::testing::Test {
protected:
  void SetUp() override {
    if (geteuid() != 0)
      GTEST_SKIP() << "saves over other users' files need the tests to run as root";
  }
  TempDir dir;
};

// Root saves a user's files: each keeps its owner, group and mode (the
// set-group-id bit too, which a change of owner clears), also through a
// symbolic link; a new file in the user's folder is the user's.
TEST_F(FileOwners, RootsSavesKeepTheUsersOwnershipAndMode) {
  const std::string home = dir.path("home");
  MakeFolder(home, kOwner, kOwnerGroup, 0755);
  struct Case {
    const char* what;
    std::string path;     // saved through
    std::string target;   // where the bytes land
    unsigned mode;        // of the target before the save; 0: no target yet
    std::string after;    // owner and mode after
  } cases[] = {
      {"settings", home + "/settings.ini", home + "/settings.ini", 0600,
       Of(kOwner, kOwnerGroup, 0600)},
      {"set-group-id", home + "/shared.rn", home + "/shared.rn", 02660,
       Of(kOwner, kOwnerGroup, 02660)},
      {"through a link", dir.path("link.csv"), home + "/curve.csv", 0644,
       Of(kOwner, kOwnerGroup, 0644)},
      {"a new file", home + "/new.wav", home + "/new.wav", 0, Of(kOwner, kOwnerGroup, 0644)},
      {"a new file of root's folder", dir.path("root.rn"), dir.path("root.rn"), 0,
       Of(0, 0, 0644)},
  };
  ASSERT_EQ(symlink((home + "/curve.csv").c_str(), dir.path("link.csv").c_str()), 0);
  const mode_t mask = umask(022);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.mode) MakeFile(c.target, kOwner, kOwnerGroup, c.mode);
    EXPECT_EQ(Save(c.path, "new"), "");
    EXPECT_EQ(readText(c.target), "new");
    EXPECT_EQ(OwnerAndMode(c.target), c.after);
  }
  umask(mask);
  struct stat st;
  EXPECT_EQ(lstat(dir.path("link.csv").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(folderListing(home), "curve.csv 3\nnew.wav 3\nsettings.ini 3\nshared.rn 3\n");
}

// A user who may write another user's file, or a file of a group the user
// is not in, saves it in place: owner, group and mode stay, and so does the
// file (the same inode). That holds in a sticky folder, where the name of
// another's file may not be replaced, and in the saver's own folder, where
// it could. The saver's own file is replaced as usual.
TEST_F(FileOwners, AnotherUsersWritableFileIsSavedInPlace) {
  const std::string sticky = dir.path("sticky"), own = dir.path("own");
  MakeFolder(sticky, 0, 0, 01777);
  MakeFolder(own, kSaver, kSaverGroup, 0755);
  struct Case {
    const char* what;
    std::string path;
    uid_t uid;
    gid_t gid;
    unsigned mode;
    bool inPlace;
  } cases[] = {
      {"another's file in a sticky folder", sticky + "/theirs.rn", kOwner, kOwnerGroup, 0666, true},
      {"another's file in the saver's folder", own + "/theirs.rn", kOwner, kOwnerGroup, 0666, true},
      {"the saver's file of another group", own + "/group.rn", kSaver, kOwnerGroup, 0664, true},
      {"the saver's own file", own + "/mine.rn", kSaver, kSaverGroup, 0640, false},
      {"the saver's own file in a sticky folder", sticky + "/mine.rn", kSaver, kSaverGroup, 0600,
       false},
  };
  std::vector<ino_t> before;
  for (const Case& c : cases) {
    MakeFile(c.path, c.uid, c.gid, c.mode);
    before.push_back(InodeOf(c.path));
  }
  const std::string result = RunInChildProcess([&]() -> std::string {
    if (setgroups(0, nullptr) != 0 || setresgid(kSaverGroup, kSaverGroup, kSaverGroup) != 0 ||
        setresuid(kSaver, kSaver, kSaver) != 0)
      return "cannot become the other user";
    for (const Case& c : cases) CHECK_TEXT(Save(c.path, std::string(c.what) + " saved"), "");
    return "";
  });
  EXPECT_EQ(result, "");
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    EXPECT_EQ(readText(c.path), std::string(c.what) + " saved");
    EXPECT_EQ(OwnerAndMode(c.path), Of(c.uid, c.gid, c.mode));
    EXPECT_EQ(InodeOf(c.path) == before[i], c.inPlace);
  }
  // Nothing left beside them.
  const auto size = [&](size_t i) { return std::to_string(strlen(cases[i].what) + 6); };
  EXPECT_EQ(folderListing(sticky), "mine.rn " + size(4) + "\ntheirs.rn " + size(0) + "\n");
}

}  // namespace
