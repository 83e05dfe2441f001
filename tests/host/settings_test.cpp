// The host's settings record and settings.ini.

#include <gtest/gtest.h>
#include <string.h>
#include <sys/stat.h>

#include <string>

#include "app_main.h"
#include "host_globals.h"
#include "temp_dir.h"
#include "test_env.h"
#include "unprivileged.h"

namespace {

// Tests of LoadSettings, UpdateINI and the state helpers beside them, each run with
// XDG_CONFIG_HOME pointing into a fresh temporary folder, so the settings land in
// cfg/Harshbloom/settings.ini. Most tests write a settings.ini, or put something else at that
// path, call LoadSettings, then check gState and the text written back. kDefaultFile is the exact
// text of a defaults save: keys in alphabetical order within each section, and a blank line after
// each section. Failures are checked through captured standard error, the .bad copies set beside
// the file, and TakeSettingsSaveError.
const char kDefaultFile[] =
    "[audio]\ndriver=0\nin1=1\nin2=2\nindev=Built-in Input\niovs=512\nmonoinput=0\nout1=1\n"
    "out2=2\noutdev=Built-in Output\nsigvs=32\nsr=44100\n\n"
    "[editor]\nscale=auto\n\n"
    "[midi]\ninchan=0\nindev=off\noutchan=0\noutdev=off\n\n";

// Members are built in declaration order, so dir exists before config reads its path. Only
// XDG_CONFIG_HOME is set, and cfg itself is not made, so a test that writes nothing sees a first
// start.
class Settings : public ::testing::Test {
protected:
  std::string Folder() const { return dir.path("cfg/Harshbloom"); }
  std::string File() const { return Folder() + "/settings.ini"; }
  // mkdir fails on an existing folder, so a test can call this at most once; a failed ASSERT here
  // leaves only this helper, not the test.
  void WriteSettings(const std::string& text) {
    ASSERT_EQ(mkdir((dir.path("cfg")).c_str(), 0700), 0);
    ASSERT_EQ(mkdir(Folder().c_str(), 0700), 0);
    writeText(File(), text);
  }

  TempDir dir;
  EnvGuard config{"XDG_CONFIG_HOME", (dir.path("cfg")).c_str()};
  HostGlobals host;
};

TEST_F(Settings, AFirstStartMakesTheFolderAndWritesTheDefaults) {
  ASSERT_EQ(LoadSettings(), 0);
  EXPECT_TRUE(gFirstStart);
  // The path comes from XDG_CONFIG_HOME plus Harshbloom/settings.ini, made on the way.
  EXPECT_EQ(std::string(gINIPath), File());
  EXPECT_EQ(readText(File()), kDefaultFile);
  AppState defaults;
  SetAppStateDefaults(&defaults);
  // A first start fills all three records, not only gState, with the defaults.
  for (const AppState* s : {gState, gTempState, gActiveState})
    EXPECT_TRUE(AppStatesAreEqual(s, &defaults));
}

TEST_F(Settings, WithoutXdgTheFolderIsInHomesConfig) {
  EnvGuard noXdg("XDG_CONFIG_HOME", nullptr);
  EnvGuard home("HOME", FolderOf(dir).c_str());
  ASSERT_EQ(LoadSettings(), 0);
  EXPECT_EQ(std::string(gINIPath), dir.path(".config/Harshbloom/settings.ini"));
  EXPECT_EQ(readText(gINIPath), kDefaultFile);
  struct stat st;
  // Only .config's mode is checked: 0700.
  ASSERT_EQ(stat((dir.path(".config")).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);  // the desktop's rule for its configuration folder
}

// Keys are read in any order and written back sorted; the unknown key is kept, and the missing
// [editor] section is added with its default.
TEST_F(Settings, ASavedFileIsReadAndWrittenBack) {
  WriteSettings(
      "[audio]\ndriver=2\nindev=USB In\noutdev=USB Out\nin1=3\nin2=4\nout1=5\nout2=6\n"
      "monoinput=1\niovs=256\nsigvs=64\nsr=48000\nunknown=kept?\n"
      "[midi]\nindev=virtual input\noutdev=Port B\ninchan=3\noutchan=70000\n");
  ASSERT_EQ(LoadSettings(), 0);
  EXPECT_FALSE(gFirstStart);
  EXPECT_EQ(gState->mAudioDriverType, 2);
  EXPECT_EQ(gState->mAudioInDev, "USB In");
  EXPECT_EQ(gState->mAudioOutDev, "USB Out");
  EXPECT_EQ(gState->mAudioInChanL, 3);
  EXPECT_EQ(gState->mAudioInChanR, 4);
  EXPECT_EQ(gState->mAudioOutChanL, 5);
  EXPECT_EQ(gState->mAudioOutChanR, 6);
  EXPECT_EQ(gState->mAudioInIsMono, 1);
  EXPECT_STREQ(gState->mAudioIOVS, "256");
  EXPECT_STREQ(gState->mAudioSigVS, "64");
  EXPECT_STREQ(gState->mAudioSR, "48000");
  EXPECT_EQ(gState->mMidiInDev, "virtual input");
  EXPECT_EQ(gState->mMidiOutDev, "Port B");
  EXPECT_EQ(gState->mMidiInChan, 3);
  // Unlike most audio channels in the next test, an unusable MIDI channel falls back to 0.
  EXPECT_EQ(gState->mMidiOutChan, 0);  // 70000 names no channel
  // Only the settings' copy is read; the other records keep their defaults.
  EXPECT_EQ(gTempState->mAudioInDev, "Built-in Input");
  // This is the whole file after loading, so the load itself rewrote it.
  EXPECT_EQ(readText(File()),
            "[audio]\ndriver=2\nin1=3\nin2=4\nindev=USB In\niovs=256\nmonoinput=1\nout1=5\n"
            "out2=6\noutdev=USB Out\nsigvs=64\nsr=48000\nunknown=kept?\n\n"
            "[editor]\nscale=auto\n\n"
            "[midi]\ninchan=3\nindev=virtual input\noutchan=0\noutdev=Port B\n\n");
}

// With no [midi] section the ports become "no input" and "no output", not the "off" of the
// defaults file.
TEST_F(Settings, AFileWithoutMidiNamesNoPort) {
  WriteSettings("[audio]\nin1=3\n");
  ASSERT_EQ(LoadSettings(), 0);
  EXPECT_EQ(gState->mMidiInDev, "no input");
  EXPECT_EQ(gState->mMidiOutDev, "no output");
  EXPECT_NE(readText(File()).find("[midi]\ninchan=0\nindev=no input\n"), std::string::npos);
}

// Numbers the program cannot use are replaced by what it uses instead, and
// that is what the file gets back: never a number cut to 16 bits.
TEST_F(Settings, NumbersOutOfRangeAreWrittenBackAsTheValuesUsed) {
  // Each case is one key with a bad value, and the number the file must hold after loading. For
  // example, out1=65536 cut to 16 bits would read 0, and 65537 would read 1; the test wants 1 and
  // 0 instead.
  struct Case {
    const char* key;
    const char* value;
    unsigned used;
  } cases[] = {
      {"in2", "70000", 4},  // in1=3 below: the channel after it
      {"out1", "-5", 1},       {"out1", "65536", 1},   {"out1", "0", 1},
      {"out2", "-1", 2},       {"in2", "0", 4},        {"driver", "-1", 0},
      {"driver", "70000", 0},  {"monoinput", "70001", 0}, {"monoinput", "2", 0},
      {"inchan", "-3", 0},     {"outchan", "65537", 0}, {"outchan", "16", 16},
      {"in2", "9", 4},  // the stream takes the channel after the left, whatever the file says
  };
  ASSERT_EQ(mkdir((dir.path("cfg")).c_str(), 0700), 0);
  ASSERT_EQ(mkdir(Folder().c_str(), 0700), 0);
  for (const Case& c : cases) {
    // MIDI channel keys need a [midi] header after the [audio] line; all other keys stay in
    // [audio].
    const bool midi = !strcmp(c.key, "inchan") || !strcmp(c.key, "outchan");
    writeText(File(), std::string("[audio]\nin1=3\n") + (midi ? "[midi]\n" : "") + c.key + "=" +
                          c.value + "\n");
    // Each pass overwrites the file, so no value from an earlier case is read.
    ASSERT_EQ(LoadSettings(), 0);
    const std::string want = std::string(c.key) + "=" + std::to_string(c.used) + "\n";
    const std::string file = readText(File());
    // The pair may sit anywhere in the file; in1=3 is on every pass, which is why in2 is always
    // expected as 4.
    EXPECT_NE(file.find(want), std::string::npos) << c.key << "=" << c.value << "\n" << file;
  }
}

// Sizes the stream cannot use go back to their defaults before any callback
// could divide by them.
TEST_F(Settings, UnusableAudioValuesAreReplaced) {
  // Each case writes sigvs, iovs, sr and in1 together and gives what each must become. 33 and 100
  // fall back to 32 and 512, while 16, 32, 1024 and 8192 are kept. A rate with trailing text, such
  // as 48000x, is refused like a negative one.
  struct Case {
    const char* sigvs;
    const char* iovs;
    const char* sr;
    const char* in1;
    const char* wantSigvs;
    const char* wantIovs;
    const char* wantSr;
    unsigned wantIn1;
  } cases[] = {
      {"0", "0", "0", "0", "32", "512", "44100", 1},
      {"abc", "abc", "abc", "2", "32", "512", "44100", 2},
      {"33", "100", "-48000", "2", "32", "512", "44100", 2},
      {"1024", "8192", "96000", "2", "1024", "8192", "96000", 2},
      {"16", "32", "48000x", "2", "16", "32", "44100", 2},
  };
  ASSERT_EQ(mkdir((dir.path("cfg")).c_str(), 0700), 0);
  ASSERT_EQ(mkdir(Folder().c_str(), 0700), 0);
  for (const Case& c : cases) {
    writeText(File(), std::string("[audio]\nsigvs=") + c.sigvs + "\niovs=" + c.iovs + "\nsr=" + c.sr +
                         "\nin1=" + c.in1 + "\n");
    ASSERT_EQ(LoadSettings(), 0);
    EXPECT_STREQ(gState->mAudioSigVS, c.wantSigvs) << c.sigvs;
    EXPECT_STREQ(gState->mAudioIOVS, c.wantIovs) << c.iovs;
    EXPECT_STREQ(gState->mAudioSR, c.wantSr) << c.sr;
    EXPECT_EQ(gState->mAudioInChanL, c.wantIn1) << c.in1;
    // Only sigvs is checked in the file; the other fields are checked in gState above.
    EXPECT_NE(readText(File()).find(std::string("sigvs=") + c.wantSigvs + "\n"), std::string::npos);
  }
}

// A plain file where cfg should be makes the folder impossible; loading returns 1, and the file is
// not touched.
TEST_F(Settings, AFolderThatCannotBeMadeEndsLoadingWithOne) {
  writeText(dir.path("cfg"), "a file where the folder should be");
  EXPECT_EQ(LoadSettings(), 1);
  EXPECT_EQ(readText(dir.path("cfg")), "a file where the folder should be");
}

// A folder name of 5000 bytes cannot become a path; loading returns 1 and leaves gINIPath empty.
TEST_F(Settings, AnOverlongPathFailsCleanly) {
  const std::string deep = FolderOf(dir) + "/" + std::string(5000, 'd');
  EnvGuard longConfig("XDG_CONFIG_HOME", deep.c_str());
  EXPECT_EQ(LoadSettings(), 1);
  EXPECT_STREQ(gINIPath, "");
  // Called with the path empty; the test only needs it to return.
  UpdateINI();  // writes nowhere
}

// A file that is there but cannot be read whole is never rewritten: moved
// aside when it can be, kept otherwise; standard error says which.
TEST_F(Settings, AFileNotReadWholeIsMovedAsideFirst) {
  // 300 KiB with no section header at its start goes past the 256 KiB limit the message names.
  const std::string junk = std::string(300 * 1024, 'x') + "\n[audio]\nsigvs=64\n";
  WriteSettings(junk);
  ::testing::internal::CaptureStderr();
  ASSERT_EQ(LoadSettings(), 0);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(readText(File() + ".bad"), junk);
  // Once the bad file is moved aside, loading goes on as on a first start and saves the defaults.
  EXPECT_EQ(readText(File()), kDefaultFile);  // saved anew, as on a first start
  EXPECT_TRUE(gFirstStart);
  EXPECT_NE(err.find("Settings could not be read from " + File() +
                     ": not an ini file (more than 256 KiB before its first section). The file "
                     "was moved to " + File() + ".bad"),
            std::string::npos)
      << err;
  // An earlier one set aside is not replaced.
  writeText(File(), junk + "2");
  ::testing::internal::CaptureStderr();
  ASSERT_EQ(LoadSettings(), 0);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(readText(File() + ".bad"), junk);
  EXPECT_EQ(readText(File() + ".bad.1"), junk + "2");
}

// Random bytes, or a file zeroed by a crash, are not settings: moved aside
// whole, never rewritten as sections of junk.
TEST_F(Settings, FilesOfOtherKindsAreMovedAside) {
  // The same pseudo-random bytes on every run: a linear congruential step seeded with 12345, and
  // bits 23 and up of each state cut to a char.
  std::string random(300 * 1024, 0);
  uint32_t z = 12345;
  for (char& ch : random) {
    z = z * 1103515245u + 12345u;
    ch = static_cast<char>(z >> 23);
  }
  struct Case {
    const char* what;
    std::string text;
    std::string reason;
  } cases[] = {
      {"random bytes", random, ""},  // whichever rule tells first
      {"NUL bytes", std::string(4096, '\0'), "no section in it). "},
  };
  ASSERT_EQ(mkdir((dir.path("cfg")).c_str(), 0700), 0);
  ASSERT_EQ(mkdir(Folder().c_str(), 0700), 0);
  for (const Case& c : cases) {
    // Removed, so each case's file is moved to .bad itself rather than .bad.1.
    unlink((File() + ".bad").c_str());
    writeText(File(), c.text);
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(LoadSettings(), 0);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(readText(File() + ".bad"), c.text) << c.what;
    EXPECT_EQ(readText(File()), kDefaultFile) << c.what;
    // Position 0: the message must be the first thing written to standard error.
    EXPECT_EQ(err.find("Settings could not be read from " + File() + ": not an ini file (" + c.reason),
              0u)
        << c.what << ": " << err;
    EXPECT_NE(err.find(". The file was moved to " + File() + ".bad;"), std::string::npos) << err;
  }
}

// A section that comes again (a file edited by hand) loses no setting of
// the first: of a key in both the later value holds.
TEST_F(Settings, ARepeatedSectionLosesNoSetting) {
  // [audio] comes twice. iovs, sigvs and driver come only from the first, and sr comes from both,
  // where the later 48000 wins.
  WriteSettings("[audio]\ndriver=1\niovs=256\nsigvs=64\nsr=44100\n[midi]\ninchan=3\n"
                "[audio]\nsr=48000\n");
  ASSERT_EQ(LoadSettings(), 0);
  EXPECT_STREQ(gState->mAudioIOVS, "256");
  EXPECT_STREQ(gState->mAudioSigVS, "64");
  EXPECT_STREQ(gState->mAudioSR, "48000");
  EXPECT_EQ(gState->mAudioDriverType, 1);
  EXPECT_EQ(gState->mMidiInChan, 3);
  const std::string saved = readText(File());
  EXPECT_NE(saved.find("iovs=256\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("sr=48000\n"), std::string::npos) << saved;
  // The first and last [audio] are at the same place, so the rewrite has merged the two sections
  // into one.
  EXPECT_EQ(saved.find("[audio]"), saved.rfind("[audio]")) << saved;
}

// Every setting goes out in one rewrite of the file; a run killed while it
// saved left its half-written copy, which the next start removes.
TEST_F(Settings, SettingsAreSavedInOneRewriteAndLeftoversRemoved) {
  // A large unknown section, about 10 KB, that must survive the rewrite whole.
  std::string other = "[other]\n";
  for (int i = 0; i < 1000; ++i) other += "k" + std::to_string(i) + "=kept\n";
  WriteSettings(other);
  // A 700-byte partial copy under the temporary name, as a killed save would leave it.
  writeText(Folder() + "/.settings.ini.new", other.substr(0, 700));
  RenameCounter rewrites(File());
  ASSERT_EQ(LoadSettings(), 0);
  // One rename onto settings.ini for the whole load.
  EXPECT_EQ(rewrites.Take(), 1);
  EXPECT_FALSE(Exists(Folder() + "/.settings.ini.new"));
  const std::string saved = readText(File());
  // Everything before [midi] is the defaults' text; the kept [other] section comes after.
  EXPECT_EQ(saved.substr(0, saved.find("[midi]")),
            std::string(kDefaultFile).substr(0, std::string(kDefaultFile).find("[midi]")));
  EXPECT_NE(saved.find("[other]\nk0=kept\n"), std::string::npos);
  EXPECT_NE(saved.find("k999=kept\n"), std::string::npos);

  // Held: many saves, one rewrite when the hold ends.
  HoldSettingsWrites();
  SetAppStateText(gState->mAudioIOVS, "128");
  EXPECT_TRUE(UpdateINI());
  gState->mMidiInChan = 5;
  EXPECT_TRUE(UpdateINI());
  // While held, each UpdateINI reports success but renames nothing; the one rewrite comes when the
  // hold ends.
  EXPECT_EQ(rewrites.Take(), 0);
  EXPECT_TRUE(EndHeldSettingsWrites());
  EXPECT_EQ(rewrites.Take(), 1);
  EXPECT_NE(readText(File()).find("iovs=128\n"), std::string::npos);
  // A second end with nothing held, and a save with nothing changed, both return true without a
  // rename.
  EXPECT_TRUE(EndHeldSettingsWrites());  // nothing held: nothing written
  EXPECT_TRUE(UpdateINI());              // nothing changed
  EXPECT_EQ(rewrites.Take(), 0);
}

TEST_F(Settings, ASettingsFileThatIsAFolderIsKeptAndEverySaveSaysWhy) {
  ASSERT_EQ(mkdir((dir.path("cfg")).c_str(), 0700), 0);
  ASSERT_EQ(mkdir(Folder().c_str(), 0700), 0);
  ASSERT_EQ(mkdir(File().c_str(), 0700), 0);
  // A file inside the folder shows that neither loading nor saving deletes or replaces it.
  writeText(File() + "/inside", "mine");
  ::testing::internal::CaptureStderr();
  ASSERT_EQ(LoadSettings(), 0);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Settings could not be read from " + File() +
                     ": Is a directory. The file is kept as it is."),
            std::string::npos)
      << err;
  const std::string why =
      File() + ": the file was not read whole (Is a directory); it is kept as it is";
  EXPECT_NE(err.find("Settings could not be saved to " + why + ".\n"), std::string::npos) << err;
  EXPECT_EQ(TakeSettingsSaveError(), why);
  // The same message and the same TakeSettingsSaveError text come back on every save, not only on
  // the first.
  for (int i = 0; i < 2; ++i) {  // every time
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(UpdateINI());
    err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "Settings could not be saved to " + why + ".\n");
    EXPECT_EQ(TakeSettingsSaveError(), why);
  }
  EXPECT_EQ(readText(File() + "/inside"), "mine");
}

// A folder or a file its owner made read-only: the settings are read. A
// read-only file is left alone and saving fails with the reason, every time;
// a writable file in a read-only folder is saved in place.
TEST_F(Settings, ReadOnlyFolderOrFile) {
  // The saved file differs from the defaults only in sigvs=64; written is the text a save must
  // produce. The 8 replaced bytes are "sigvs=32".
  const std::string saved = "[audio]\nsigvs=64\n[midi]\nindev=off\noutdev=off\n";
  std::string written = kDefaultFile;
  written.replace(written.find("sigvs=32"), 8, "sigvs=64");
  struct Case {
    const char* what;
    mode_t folderMode, fileMode;
    std::string reason;  // "" when saved
  } cases[] = {
      {"read-only folder", 0555, 0644, ""},
      {"read-only file", 0755, 0444, "the file cannot be written: Permission denied"},
  };
  WriteSettings(saved);
  for (const Case& c : cases) {
    // Made writable first, so a file left 0444 by the last case can be rewritten.
    chmod(File().c_str(), 0644);
    writeText(File(), saved);
    chmod(File().c_str(), c.fileMode);
    chmod(Folder().c_str(), c.folderMode);
    // Permission bits hold back only an account without root's rights, so the checks run through
    // RunUnprivileged with the three paths. A failed CHECK_TEXT gives the lambda a message, and ""
    // means it passed.
    const std::string result = RunUnprivileged(
        [&]() -> std::string {
          ::testing::internal::CaptureStderr();
          const int loaded = LoadSettings();
          const std::string err = ::testing::internal::GetCapturedStderr();
          CHECK_TEXT(std::to_string(loaded), "0");
          CHECK_TEXT(gState->mAudioSigVS, "64");
          if (c.reason.empty()) {
            CHECK_TEXT(err, "");
            CHECK_TEXT(readText(File()), written);
            // Only settings.ini is in the listing: in a read-only folder the file is written in
            // place, and no temporary file is left.
            CHECK_TEXT(folderListing(Folder()),
                       "settings.ini " + std::to_string(written.size()) + "\n");
            return "";
          }
          const std::string why = File() + ": " + c.reason;
          CHECK_TEXT(err, "Settings could not be saved to " + why + ".\n");
          // UpdateINI's false prints as "0".
          CHECK_TEXT(std::to_string(UpdateINI()), "0");
          CHECK_TEXT(TakeSettingsSaveError(), why);
          CHECK_TEXT(readText(File()), saved);
          return "";
        },
        {dir.path("cfg"), Folder(), File()});
    EXPECT_EQ(result, "") << c.what;
    // The folder is made writable again for the next case and for the temporary folder's removal.
    chmod(Folder().c_str(), 0755);
  }
}

TEST_F(Settings, TextFieldsAreCutAndPadded) {
  AppState s;
  // Filled with 'x' first, so the zero check below proves the padding is written.
  memset(s.mAudioSR, 'x', sizeof s.mAudioSR);
  SetAppStateText(s.mAudioSR, std::string(150, 'n').c_str());
  // 150 bytes are cut to 99, leaving room for the terminator.
  EXPECT_EQ(strlen(s.mAudioSR), 99u);
  SetAppStateText(s.mAudioSR, "ab");
  for (size_t i = 2; i < sizeof s.mAudioSR; ++i) EXPECT_EQ(s.mAudioSR[i], 0);
  // Setting a field from itself keeps its text.
  SetAppStateText(s.mAudioSR, s.mAudioSR);
  EXPECT_STREQ(s.mAudioSR, "ab");
}

TEST(SettingsCompare, AudioAndMidiFieldsAreComparedApart) {
  struct Case {
    const char* what;
    void (*change)(AppState*);
    bool audioEqual, midiEqual;
  } cases[] = {
      {"driver", [](AppState* s) { s->mAudioDriverType = 1; }, false, true},
      {"indev", [](AppState* s) { SetAppStateText(s->mAudioInDev, "x"); }, false, true},
      {"outdev", [](AppState* s) { SetAppStateText(s->mAudioOutDev, "x"); }, false, true},
      {"sr", [](AppState* s) { SetAppStateText(s->mAudioSR, "48000"); }, false, true},
      {"iovs", [](AppState* s) { SetAppStateText(s->mAudioIOVS, "64"); }, false, true},
      {"sigvs", [](AppState* s) { SetAppStateText(s->mAudioSigVS, "64"); }, false, true},
      {"in1", [](AppState* s) { s->mAudioInChanL = 3; }, false, true},
      {"in2", [](AppState* s) { s->mAudioInChanR = 3; }, false, true},
      {"out1", [](AppState* s) { s->mAudioOutChanL = 3; }, false, true},
      {"out2", [](AppState* s) { s->mAudioOutChanR = 3; }, false, true},
      {"mono", [](AppState* s) { s->mAudioInIsMono = 1; }, false, true},
      {"midi in", [](AppState* s) { SetAppStateText(s->mMidiInDev, "x"); }, true, false},
      {"midi out", [](AppState* s) { SetAppStateText(s->mMidiOutDev, "x"); }, true, false},
      {"midi in chan", [](AppState* s) { s->mMidiInChan = 2; }, true, false},
      {"midi out chan", [](AppState* s) { s->mMidiOutChan = 2; }, true, false},
  };
  // a stays at the defaults; b is reset on each pass, so only one field differs from a at a time.
  AppState a, b;
  SetAppStateDefaults(&a);
  for (const Case& c : cases) {
    SetAppStateDefaults(&b);
    c.change(&b);
    EXPECT_EQ(AudioSettingsInStateAreEqual(&a, &b), c.audioEqual) << c.what;
    EXPECT_EQ(MIDISettingsInStateAreEqual(&a, &b), c.midiEqual) << c.what;
  }
}

}  // namespace
