// The real program's own files under hostile conditions, without any audio
// server: settings.ini and program files that another program keeps
// locked, read-only and hard-linked program files, settings files it has
// to move aside or cannot read, and port names the file must keep whole.

#include "e2e_harness.h"
#include "held_lock.h"
#include "test_env.h"

#include <sys/socket.h>
#include <sys/un.h>

namespace {

using namespace e2e;

// A whole settings file but for its MIDI output port, which start-up
// writes in: a file start-up would change.
const char kSettingsWithoutOutdev[] =
    "[audio]\ndriver=0\nin1=1\nin2=2\nindev=Built-in Input\niovs=512\nmonoinput=0\nout1=1\n"
    "out2=2\noutdev=Built-in Output\nsigvs=32\nsr=44100\n\n[midi]\ninchan=0\nindev=off\n"
    "outchan=0\n\n";

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size()) ++n;
  return n;
}

// The value of a key in settings.ini's text, or "?" without it.
std::string IniValue(const std::string& text, const std::string& section, const std::string& key) {
  const size_t start = text.find("[" + section + "]\n");
  if (start == std::string::npos) return "?";
  const size_t end = text.find("\n[", start + 1);
  const size_t at = text.find("\n" + key + "=", start);
  if (at == std::string::npos || at > end) return "?";
  const size_t value = at + key.size() + 2;
  return text.substr(value, text.find('\n', value) - value);
}

class ProgramFiles : public ProgramTest {
protected:
  void WriteSettings(const std::string& text) {
    ASSERT_EQ(system(("mkdir -p '" + Home() + "/.config/Harshbloom'").c_str()), 0);
    writeText(SettingsPath(), text);
  }
  void Quit(Program& p) {
    p.Send("menu 40007");
    EXPECT_EQ(p.Wait(30), 0) << p.Log();
  }
};

// Another program keeps a lock on settings.ini for the whole run. A lock
// that bars reading is waited for about two seconds, then the settings are
// read as the file stands, standard error says so once, and the file is
// left as it is; one that only bars writing lets the settings be read and
// the start-up save give up with the reason. Either way the window comes
// up at once rather than when the other program lets go.
TEST_F(ProgramFiles, SettingsLockedByAnotherProgramAtStart) {
  const std::string path = SettingsPath();
  const std::string readUnlocked = "Settings were read from " + path +
                                   " while another program holds the file locked; it is left as "
                                   "it is until the settings are saved again.";
  const std::string notSaved =
      "Settings could not be saved to " + path + ": another program holds the file locked.";
  struct Case {
    HeldLock::Kind kind;
    std::string message;
  } cases[] = {{HeldLock::FlockExclusive, readUnlocked},
               {HeldLock::RecordWrite, readUnlocked},
               {HeldLock::FlockShared, notSaved}};
  for (const Case& c : cases) {
    SCOPED_TRACE(HeldLock::Name(c.kind));
    WriteSettings(kSettingsWithoutOutdev);
    HeldLock lock(path, c.kind);
    ASSERT_TRUE(lock.held());
    Program p;
    const auto start = Clock::now();
    Launch(p, NoAudioServer(), std::string("errors_") + HeldLock::Name(c.kind) + ".txt");
    if (HasFatalFailure()) return;
    // Without a bound the program would wait as long as the lock is held:
    // for the whole test.
    const double seconds = SecondsSince(start);
    EXPECT_LT(seconds, 12.0) << p.Log();
    printf("%s: the program answered %.1f s after it was started\n", HeldLock::Name(c.kind),
           seconds);
    EXPECT_EQ(Occurrences(p.Errors(), c.message), 1u) << p.Log();
    EXPECT_EQ(Occurrences(p.Errors(), "another program holds"), 1u) << p.Log();
    Quit(p);
    EXPECT_EQ(readText(path), kSettingsWithoutOutdev);
    EXPECT_EQ(folderListing(Home() + "/.config/Harshbloom"),
              "settings.ini " + std::to_string(strlen(kSettingsWithoutOutdev)) + "\n");
  }
}

// Program saves: a file another program keeps locked (either kind of lock)
// is given up after about two seconds with the reason, whole and with
// nothing left beside it; a read-only one is refused; one with a second
// name is saved in place, so both names hold the new program.
TEST_F(ProgramFiles, ProgramSavesMeetLocksReadOnlyFilesAndHardLinks) {
  Program p;
  Launch(p, NoAudioServer(), "errors.txt");
  if (HasFatalFailure()) return;
  const std::string folder = dir.path("programs");
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  const std::string old = "an older program\n";

  for (HeldLock::Kind kind : {HeldLock::FlockExclusive, HeldLock::RecordWrite}) {
    SCOPED_TRACE(HeldLock::Name(kind));
    const std::string file = folder + "/" + HeldLock::Name(kind) + ".rn";
    writeText(file, old);
    const std::string before = folderListing(folder);
    HeldLock lock(file, kind);
    ASSERT_TRUE(lock.held());
    const auto start = Clock::now();
    EXPECT_EQ(p.Ask("saveprog " + file, "saveprog"),
              "saveprog failed another program holds the file locked");
    const double seconds = SecondsSince(start);
    EXPECT_GT(seconds, 1.5);
    EXPECT_LT(seconds, 10.0);
    EXPECT_EQ(readText(file), old);
    EXPECT_EQ(folderListing(folder), before);
  }

  const std::string readOnly = folder + "/read-only.rn";
  writeText(readOnly, old);
  ASSERT_EQ(chmod(readOnly.c_str(), 0444), 0);
  const std::string before = folderListing(folder);
  EXPECT_EQ(p.Ask("saveprog " + readOnly, "saveprog"), "saveprog failed it is read-only");
  EXPECT_EQ(readText(readOnly), old);
  EXPECT_EQ(folderListing(folder), before);

  const std::string linked = folder + "/linked.rn", other = folder + "/other-name.rn";
  writeText(linked, old);
  ASSERT_EQ(link(linked.c_str(), other.c_str()), 0);
  EXPECT_EQ(p.Ask("saveprog " + other, "saveprog"), "saveprog ok");
  const std::string saved = readText(linked);
  EXPECT_EQ(saved.rfind("[Harshbloom_Program]\n", 0), 0u) << saved.substr(0, 100);
  EXPECT_EQ(readText(other), saved);
  EXPECT_EQ(InodeOf(linked), InodeOf(other));
  Quit(p);
}

// A settings file of 70 MiB is moved aside and saved anew at once, and the
// messages say just that.
TEST_F(ProgramFiles, ASettingsFileMovedAsideIsSavedAnewInTheSameRun) {
  WriteSettings("[audio]\nin1=3\n");
  ASSERT_EQ(truncate(SettingsPath().c_str(), 70 << 20), 0);
  Program p;
  Launch(p, NoAudioServer(), "errors.txt");
  if (HasFatalFailure()) return;
  const std::string errors = p.Errors();
  EXPECT_NE(errors.find("Settings could not be read from " + SettingsPath() +
                        ": it is 73400320 bytes long; an ini file holds at most 67108864 "
                        "bytes. The file was moved to " +
                        SettingsPath() + ".bad; the settings start from their defaults and are "
                                         "saved anew."),
            std::string::npos)
      << p.Log();
  EXPECT_EQ(errors.find("could not be saved"), std::string::npos) << p.Log();
  const std::string text = readText(SettingsPath());
  EXPECT_EQ(IniValue(text, "audio", "in1"), "1") << text;
  EXPECT_EQ(IniValue(text, "midi", "outdev"), "off") << text;
  struct stat st;
  ASSERT_EQ(stat((SettingsPath() + ".bad").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 70 << 20);
  Quit(p);
}

// A socket under the settings file's name is named for what it is and
// kept.
TEST_F(ProgramFiles, ASocketAsSettingsFileIsNamedAndKept) {
  WriteSettings("");
  unlink(SettingsPath().c_str());
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  struct sockaddr_un addr;
  memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  ASSERT_LT(SettingsPath().size(), sizeof addr.sun_path);
  strcpy(addr.sun_path, SettingsPath().c_str());
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  Program p;
  Launch(p, NoAudioServer(), "errors.txt");
  if (HasFatalFailure()) return;
  EXPECT_NE(p.Errors().find("Settings could not be read from " + SettingsPath() +
                            ": it is a socket, not a file. The file is kept as it is."),
            std::string::npos)
      << p.Log();
  EXPECT_EQ(p.Errors().find("No such device or address"), std::string::npos) << p.Log();
  Quit(p);
  struct stat st;
  ASSERT_EQ(lstat(SettingsPath().c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  close(sock);
}

// MIDI port names of any length come back whole, and a missing output
// port is written as "off", with or without the MIDI system.
TEST_F(ProgramFiles, LongMidiNamesStayWholeAndAMissingOutputPortIsWrittenOff) {
  std::string name;
  while (name.size() < 300) name += (name.empty() ? "Port " : " Port ") + std::to_string(name.size());
  std::string text = kSettingsWithoutOutdev;
  const size_t at = text.find("indev=off");
  text.replace(at, strlen("indev=off"), "indev=" + name);
  WriteSettings(text);
  Program p;
  Launch(p, NoAudioServer(), "errors.txt");
  if (HasFatalFailure()) return;
  Quit(p);
  const std::string after = readText(SettingsPath());
  EXPECT_EQ(IniValue(after, "midi", "outdev"), "off") << after;
  struct stat st;
  // Without the MIDI system a saved port is kept; with it, one that is not
  // there is switched off.
  const bool haveMidi = stat("/dev/snd/seq", &st) == 0;
  EXPECT_EQ(IniValue(after, "midi", "indev"), haveMidi ? "off" : name) << after;
}

// The program kept from one run to the next: the preset, a knob, the
// curve, the name, the page and the scope's zoom are as they were at the
// next start, from the file in the state folder.
TEST_F(ProgramFiles, TheProgramIsKeptFromOneRunToTheNext) {
  const std::vector<std::string> questions = {"preset", "param 5", "curve", "config"};
  std::vector<std::string> before;
  {
    Program p;
    Launch(p, NoAudioServer(), "errors.txt");
    if (HasFatalFailure()) return;
    for (const std::string& q : questions) before.push_back(p.Ask(q, q.substr(0, q.find(' '))));
    EXPECT_EQ(p.Ask("preset 12", "preset").substr(0, 10), "preset 12 ");
    EXPECT_EQ(p.Ask("param 5 0.3125", "param"), "param 5 0.3125");
    EXPECT_EQ(p.Ask("curveaction 4", "curveaction"), "curveaction ok");
    EXPECT_EQ(p.Ask("rename Kept Song", "rename"), "rename ok");
    EXPECT_EQ(p.Ask("page 1", "page"), "page ok");
    EXPECT_EQ(p.Ask("zoom in", "zoom"), "zoom ok");
    std::vector<std::string> changed;
    for (const std::string& q : questions) changed.push_back(p.Ask(q, q.substr(0, q.find(' '))));
    for (size_t i = 0; i < questions.size(); ++i) EXPECT_NE(changed[i], before[i]) << questions[i];
    before = changed;
    Quit(p);
  }
  EXPECT_TRUE(Exists(Home() + "/.local/state/Harshbloom/program.state"));
  Program p;
  Launch(p, NoAudioServer(), "errors2.txt");
  if (HasFatalFailure()) return;
  for (size_t i = 0; i < questions.size(); ++i)
    EXPECT_EQ(p.Ask(questions[i], questions[i].substr(0, questions[i].find(' '))), before[i]);
  EXPECT_EQ(before[0], "preset 12 Kept Song");
  Quit(p);
}

// A kept program that is damaged, or that the program may not read, is
// moved aside with a word on standard error; the program starts from the
// first factory program and is kept anew. (Root reads any file: that case
// then runs the program without the right to pass over permissions.)
TEST_F(ProgramFiles, AKeptProgramThatCannotBeReadIsSetAside) {
  const std::string kept = Home() + "/.local/state/Harshbloom/program.state";
  std::string factory, factoryKnob;
  {
    Program p;
    Launch(p, NoAudioServer(), "errors.txt");
    if (HasFatalFailure()) return;
    factory = p.Ask("preset", "preset");
    factoryKnob = p.Ask("param 5", "param");
    EXPECT_EQ(p.Ask("param 5 0.3125", "param"), "param 5 0.3125");
    Quit(p);
  }
  const std::string good = readText(kept);
  ASSERT_FALSE(good.empty());
  std::vector<std::string> asRoot;
  if (geteuid() == 0) {
    if (plat::findProgram("setpriv").empty()) GTEST_SKIP() << "setpriv is not installed";
    asRoot = {"setpriv", "--bounding-set=-dac_override,-dac_read_search",
              "--inh-caps=-dac_override,-dac_read_search"};
  }
  struct Case {
    const char* what;
    std::string text;
    mode_t mode;
    std::vector<std::string> prefix;
    const char* why;
  } cases[] = {
      {"cut short", good.substr(0, good.size() - 40), 0644, {}, "its check does not match"},
      {"unreadable", good, 0, asRoot, "Permission denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    unlink((kept + ".bad").c_str());
    writeText(kept, c.text);
    ASSERT_EQ(chmod(kept.c_str(), c.mode), 0);
    Program p;
    Launch(p, NoAudioServer(), std::string("errors_") + c.what + ".txt", c.prefix);
    if (HasFatalFailure()) return;
    const std::string errors = p.Errors();
    EXPECT_NE(errors.find("The program kept from the last run could not be read from " + kept),
              std::string::npos)
        << errors;
    EXPECT_NE(errors.find(c.why), std::string::npos) << errors;
    EXPECT_NE(errors.find("moved to " + kept + ".bad"), std::string::npos) << errors;
    EXPECT_EQ(p.Ask("preset", "preset"), factory);
    EXPECT_EQ(p.Ask("param 5", "param"), factoryKnob);
    EXPECT_EQ(p.Ask("param 5 0.625", "param"), "param 5 0.625");
    Quit(p);
    struct stat st;
    ASSERT_EQ(stat((kept + ".bad").c_str(), &st), 0) << "not set aside";
    EXPECT_EQ(st.st_mode & 0777, c.mode);
    chmod((kept + ".bad").c_str(), 0644);
    EXPECT_EQ(readText(kept + ".bad"), c.text);
    EXPECT_NE(readText(kept), good) << "not kept anew";
  }
}

// Run as root (sudo -E) over a user's files, the program leaves every one
// of them the user's, with its mode: the settings it rewrites, a program
// file and a curve exported over theirs (the curve through a symbolic
// link), and the folders and the file it makes to keep the program.
TEST_F(ProgramFiles, RunAsRootTheUsersFilesStayTheirs) {
  if (geteuid() != 0) GTEST_SKIP() << "this needs the tests to run as root";
  constexpr uid_t kUser = 65534;
  constexpr gid_t kGroup = 65534;
  const std::string home = Home();
  ASSERT_EQ(system(("mkdir -p '" + home + "/.config/Harshbloom' '" + home + "/curves'").c_str()), 0);
  writeText(SettingsPath(), kSettingsWithoutOutdev);
  writeText(home + "/song.rn", "old");
  writeText(home + "/curves/real.csv", "old");
  ASSERT_EQ(symlink((home + "/curves/real.csv").c_str(), (home + "/link.csv").c_str()), 0);
  struct Owned {
    std::string path;
    mode_t mode;
  } files[] = {{home, 0755},
               {home + "/.config", 0700},
               {home + "/.config/Harshbloom", 0700},
               {SettingsPath(), 0600},
               {home + "/song.rn", 0640},
               {home + "/curves", 0755},
               {home + "/curves/real.csv", 0604}};
  for (const Owned& f : files) {
    ASSERT_EQ(chown(f.path.c_str(), kUser, kGroup), 0) << f.path;
    ASSERT_EQ(chmod(f.path.c_str(), f.mode), 0) << f.path;
  }
  Program p;
  Launch(p, NoAudioServer(), "errors.txt");
  if (HasFatalFailure()) return;
  EXPECT_EQ(p.Ask("saveprog " + home + "/song.rn", "saveprog"), "saveprog ok");
  EXPECT_EQ(p.Ask("savecurve " + home + "/link.csv", "savecurve"), "savecurve ok");
  EXPECT_EQ(p.Ask("param 5 0.3125", "param"), "param 5 0.3125");
  Quit(p);
  EXPECT_EQ(IniValue(readText(SettingsPath()), "midi", "outdev"), "off") << "not rewritten";
  EXPECT_NE(readText(home + "/song.rn"), "old");
  EXPECT_NE(readText(home + "/curves/real.csv"), "old");
  struct stat st;
  ASSERT_EQ(lstat((home + "/link.csv").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  for (const Owned& f : files) {
    ASSERT_EQ(stat(f.path.c_str(), &st), 0) << f.path;
    EXPECT_EQ(st.st_uid, kUser) << f.path;
    EXPECT_EQ(st.st_gid, kGroup) << f.path;
    EXPECT_EQ(st.st_mode & 07777, f.mode) << f.path;
  }
  for (const std::string made : {"/.local", "/.local/state", "/.local/state/Harshbloom",
                                 "/.local/state/Harshbloom/program.state"}) {
    ASSERT_EQ(stat((home + made).c_str(), &st), 0) << made;
    EXPECT_EQ(st.st_uid, kUser) << made;
    EXPECT_EQ(st.st_gid, kGroup) << made;
  }
}

}  // namespace
