// Where the program's own files are found: beside it in a build tree, in
// the share folder of an installed tree, wherever that tree was put.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "programdir.h"
#include "temp_dir.h"

namespace {

TEST(ProgramDir, FindsTheBuildTreeThenTheInstalledTree) {
  struct Case {
    const char* what;
    std::vector<std::string> folders;
    const char* file;      // a plain file made there too, or null
    const char* exe;       // below the temporary root
    const char* expected;  // below the temporary root
  };
  const Case cases[] = {
      {"build tree", {"build/app/resources", "build/share/app/resources"}, nullptr,
       "build/app/app", "build/app/resources/"},
      {"installed tree", {"opt/x/bin", "opt/x/share/app/resources"}, nullptr, "opt/x/bin/app",
       "opt/x/share/app/resources/"},
      // The share folder is named after the program as it is installed.
      {"other name", {"usr/bin", "usr/share/app/resources"}, nullptr, "usr/bin/other",
       "usr/bin/resources/"},
      {"neither", {"usr/bin"}, nullptr, "usr/bin/app", "usr/bin/resources/"},
      // A file where the folder should be does not count.
      {"file in the way", {"usr/bin", "usr/share/app"}, "usr/share/app/resources", "usr/bin/app",
       "usr/bin/resources/"},
  };
  for (const Case& c : cases) {
    TempDir tmp;
    const std::string root = tmp.path("t");
    for (const std::string& f : c.folders) std::filesystem::create_directories(root + "/" + f);
    if (c.file) writeText(root + "/" + c.file, "x");
    EXPECT_EQ(KIT_ResourceDirFor(root + "/" + c.exe), root + "/" + c.expected) << c.what;
  }
}

TEST(ProgramDir, ProgramsAtTheRootAndWithoutAPath) {
  EXPECT_EQ(KIT_ResourceDirFor(""), "resources/");
  // No "//" in what a message would show.
  EXPECT_EQ(KIT_ResourceDirFor("/no-such-program-here"), "/resources/");
  EXPECT_EQ(KIT_ResourceDirFor("app"), "./resources/");
}

TEST(ProgramDir, TheRunningProgram) {
  const std::string exe = KIT_ExecutablePath();
  ASSERT_FALSE(exe.empty());
  ASSERT_EQ(exe[0], '/');
  struct stat st;
  ASSERT_EQ(stat(exe.c_str(), &st), 0) << exe;
  EXPECT_EQ(exe.substr(exe.rfind('/') + 1), "kit_file_tests");
  EXPECT_EQ(KIT_ProgramResourceDir(), KIT_ResourceDirFor(exe));
}

}  // namespace
