// The one folder maker: missing parents owner-only, the folder itself with
// the mode asked, a trailing '/' or none, and a clear false when something
// that is not a folder stands in the way.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "platform/workspace.h"
#include "temp_dir.h"

namespace {

mode_t modeOf(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return 0;
  return st.st_mode & 07777;
}

}  // namespace

TEST(MakeFolders, ParentsOwnerOnlyAndTheFolderWithItsMode) {
  TempDir dir;
  const mode_t mask = umask(0);
  struct {
    const char* folder;
    mode_t mode;
  } cases[] = {{"a/b/c", 0755}, {"d/e/", 0700}, {"f", 0777}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    const std::string folder = dir.path(c.folder);
    EXPECT_TRUE(plat::makeFolders(folder, c.mode));
    std::string trimmed = folder;
    if (trimmed.back() == '/') trimmed.pop_back();
    EXPECT_EQ(modeOf(trimmed), c.mode);
    for (size_t at = trimmed.rfind('/'); at > dir.path("").size(); at = trimmed.rfind('/', at - 1))
      EXPECT_EQ(modeOf(trimmed.substr(0, at)), 0700u) << trimmed.substr(0, at);
    // There already: true again, its mode left as it is.
    EXPECT_TRUE(plat::makeFolders(folder, 0700));
    EXPECT_EQ(modeOf(trimmed), c.mode);
  }
  umask(mask);
}

TEST(MakeFolders, AFileInTheWayIsFalse) {
  TempDir dir;
  std::ofstream(dir.path("file")) << "not a folder";
  EXPECT_FALSE(plat::makeFolders(dir.path("file"), 0700));
  EXPECT_FALSE(plat::makeFolders(dir.path("file/below"), 0700));
}
