// settings.ini as something other than a plain file: a named pipe, a
// device, a link to a file not made yet.

#include <gtest/gtest.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>

#include "app_main.h"
#include "child_check.h"
#include "host_globals.h"
#include "temp_dir.h"
#include "test_env.h"

namespace {

const char kDefaultFile[] =
    "[audio]\ndriver=0\nin1=1\nin2=2\nindev=Built-in Input\niovs=512\nmonoinput=0\nout1=1\n"
    "out2=2\noutdev=Built-in Output\nsigvs=32\nsr=44100\n\n"
    "[editor]\nscale=auto\n\n"
    "[midi]\ninchan=0\nindev=off\noutchan=0\noutdev=off\n\n";

class SettingsFiles : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(mkdir(dir.path("cfg").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(Folder().c_str(), 0700), 0);
  }
  std::string Folder() const { return dir.path("cfg/Harshbloom"); }
  std::string File() const { return Folder() + "/settings.ini"; }

  TempDir dir;
  EnvGuard config{"XDG_CONFIG_HOME", dir.path("cfg").c_str()};
  HostGlobals host;
};

mode_t LinkMode(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

// Loading answers at once (a stuck read ends the check's process), says on
// standard error why the file is not read and that it is kept, starts
// from the defaults, and leaves the file as it was: not replaced, not
// moved aside.
TEST_F(SettingsFiles, ANamedPipeOrADeviceIsKeptAndTheDefaultsUsed) {
  struct Case {
    const char* what;
    std::function<int(const std::string&)> make;
    std::string reason;
  } cases[] = {
      {"named pipe", [](const std::string& p) { return mkfifo(p.c_str(), 0600); },
       "it is a named pipe, not a file"},
      {"link to /dev/zero", [](const std::string& p) { return symlink("/dev/zero", p.c_str()); },
       "it is a device, not a file"},
      {"link to /dev/urandom",
       [](const std::string& p) { return symlink("/dev/urandom", p.c_str()); },
       "it is a device, not a file"},
  };
  for (const Case& c : cases) {
    unlink(File().c_str());
    ASSERT_EQ(c.make(File()), 0) << c.what;
    const mode_t before = LinkMode(File());
    EXPECT_EQ(RunInChildProcess([&]() -> std::string {
                alarm(10);
                ::testing::internal::CaptureStderr();
                const auto start = std::chrono::steady_clock::now();
                const int loaded = LoadSettings();
                const double seconds =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                const std::string err = ::testing::internal::GetCapturedStderr();
                if (seconds > 1.0) return "loading took " + std::to_string(seconds) + " s";
                CHECK_TEXT(std::to_string(loaded), "0");
                CHECK_TEXT(err,
                           "Settings could not be read from " + File() + ": " + c.reason +
                               ". The file is kept as it is.\nSettings could not be saved to " +
                               File() + ": the file was not read whole (" + c.reason +
                               "); it is kept as it is.\n");
                AppState defaults;
                SetAppStateDefaults(&defaults);
                if (!AppStatesAreEqual(gState, &defaults)) return "not the defaults";
                return "";
              }),
              "")
        << c.what;
    EXPECT_EQ(LinkMode(File()), before) << c.what;
    EXPECT_EQ(folderListing(Folder()), "settings.ini 0\n") << c.what;  // nothing moved or added
  }
}

// A settings.ini link to a file not made yet: the file is made where the
// link points, as on a first start, and the link stays.
TEST_F(SettingsFiles, ALinkToAFileNotThereYetIsWrittenThrough) {
  ASSERT_EQ(mkdir(dir.path("dotfiles").c_str(), 0700), 0);
  const std::string real = dir.path("dotfiles/harshbloom.ini");
  ASSERT_EQ(symlink(real.c_str(), File().c_str()), 0);
  ASSERT_EQ(LoadSettings(), 0);
  EXPECT_TRUE(gFirstStart);
  EXPECT_TRUE(S_ISLNK(LinkMode(File())));
  EXPECT_EQ(readText(real), kDefaultFile);
  // Read back through the link at the next start.
  SetAppStateText(gState->mAudioSR, "48000");
  ASSERT_TRUE(UpdateINI());
  ASSERT_EQ(LoadSettings(), 0);
  EXPECT_FALSE(gFirstStart);
  EXPECT_STREQ(gState->mAudioSR, "48000");
  EXPECT_TRUE(S_ISLNK(LinkMode(File())));
  EXPECT_EQ(folderListing(dir.path("dotfiles")),
            "harshbloom.ini " + std::to_string(readText(real).size()) + "\n");
}

}  // namespace
