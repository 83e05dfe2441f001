// The program kept from one run to the next, in the test process: the
// preset, its name and the effect's whole state come back exactly at the
// next start; the file is written a few seconds after a change (a crash
// loses little) and at Quit; a file that cannot be used is moved aside and
// the program starts from the first factory program; the file's text
// round-trips and any change of it is found.

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "Harshbloom.h"
#include "HarshbloomEditor.h"
#include "app_effect.h"
#include "program_fixture.h"

namespace {

class KeptProgram : public ProgramTest {
protected:
  std::string StateFile() const { return dir.path("state/Harshbloom/program.state"); }
  static Harshbloom* Fx() { return AppEffect(); }
  // Quits, and starts the program anew in the same folders.
  void Restart() {
    Quit();
    SHIM_ShutdownForTests();
    plat::app().useVirtualClock(true);
    plat::setPanelRunner(&panels);
    Start();
  }
  // What the file keeps, as the effect shows it.
  struct Seen {
    int preset;
    std::string name, curve;
    std::vector<double> values;
    double page, zoom;
    bool operator==(const Seen& o) const {
      if (values.size() != o.values.size()) return false;
      for (size_t i = 0; i < values.size(); ++i)
        if (!(values[i] == o.values[i] || (std::isnan(values[i]) && std::isnan(o.values[i]))))
          return false;
      return preset == o.preset && name == o.name && curve == o.curve && page == o.page &&
             zoom == o.zoom;
    }
  };
  static Seen Look() {
    Harshbloom* fx = Fx();
    Seen s;
    s.preset = fx->GetCurrentPresetIdx();
    s.name = fx->GetPresetName(s.preset);
    s.curve = fx->getDistoFx().chains[0].distortion.getLutDataString();
    for (int i = 0; i < fx->NParams(); ++i) s.values.push_back(fx->GetParam(i)->Value());
    s.page = fx->getConfig().visibleTab;
    s.zoom = fx->getConfig().scopeZoom;
    return s;
  }
  // The state of the first factory program at a first start.
  Seen Factory() {
    Seen s = Look();
    EXPECT_EQ(s.preset, 0);
    return s;
  }
  // Changes what a user changes: the preset, a knob to a value a program
  // file would round, the curve, the name, the page and the zoom.
  static void Change() {
    Harshbloom* fx = Fx();
    HarshbloomEditor* editor = AppEditor();
    fx->RestorePreset(7);
    fx->SetParameterFromGUI(3, 0.123456789012345);
    editor->distoCurveAction(Rawnfield::Types::eDistoCurveAction(4));  // noise
    fx->ModifyCurrentPreset("Gr\xc3\xb6\xc3\x9f" "e; ours\n");
    editor->onScopeTab();
    editor->zoomScope(true, 3);
  }
  // Waits (real time: the file is written by a thread of its own) until
  // the file holds a change.
  bool WaitForFile(const std::string& old) {
    for (int i = 0; i < 500; ++i) {
      if (readText(StateFile()) != old && !readText(StateFile()).empty()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
};

TEST_F(KeptProgram, TheWholeProgramComesBackAtTheNextStart) {
  Start();
  const Seen factory = Factory();
  EXPECT_FALSE(Exists(StateFile())) << "nothing to keep yet";
  Change();
  const Seen changed = Look();
  ASSERT_FALSE(changed == factory);
  Restart();
  EXPECT_TRUE(Exists(StateFile()));
  EXPECT_TRUE(Look() == changed) << "the knob came back as " << Look().values[3];
  EXPECT_EQ(Look().name, "Gr\xc3\xb6\xc3\x9f" "e; ours\n");
  EXPECT_EQ(Look().page, 1.0);
  // The preset menu's slot holds the program under its name, as the rename
  // left it.
  EXPECT_TRUE(Fx()->RestorePreset(7));
  EXPECT_TRUE(Look() == changed);
  // Back on a factory program, kept so again.
  Fx()->RestorePreset(0);
  const Seen first = Look();
  Restart();
  EXPECT_TRUE(Look() == first);
}

// Changes are written a few seconds after they are made, not only at Quit:
// a program that is killed keeps what it had a moment before.
TEST_F(KeptProgram, AChangeIsWrittenWithinSecondsWithoutAQuit) {
  Start();
  Change();
  plat::app().runFor(5);  // the virtual clock: the host's timer runs
  ASSERT_TRUE(WaitForFile("")) << "nothing written before the quit";
  const std::string written = readText(StateFile());
  int preset = -1;
  std::string name, state, why;
  ASSERT_TRUE(ParseProgramState(written, &preset, &name, &state, &why)) << why;
  EXPECT_EQ(preset, 7);
  EXPECT_EQ(name, "Gr\xc3\xb6\xc3\x9f" "e; ours\n");
  // Nothing changed since: nothing written again.
  plat::app().runFor(10);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(readText(StateFile()), written);
}

// Whatever is wrong with the file, the program starts from the first
// factory program and says why; a file, or whatever else is in its place
// (a named pipe, a link to a device), is moved aside (nothing of it is
// lost, and nothing is read from a pipe or a device) and the program is
// kept anew at Quit; a folder stays.
TEST_F(KeptProgram, AFileThatCannotBeUsedIsSetAside) {
  Start();
  const Seen factory = Factory();
  Change();
  Quit();
  const std::string good = readText(StateFile());
  ASSERT_FALSE(good.empty());
  const size_t stateAt = good.find("\nstate ") + 7;
  std::string flipped = good;
  flipped[stateAt + 100] = flipped[stateAt + 100] == '0' ? '1' : '0';
  const std::string body = good.substr(0, good.rfind("check "));
  // A whole file of another program's state: a chunk the effect refuses.
  const std::string refused = ProgramStateText(3, "x", std::string(100, 'z'));
  const std::string noSuchPreset = ProgramStateText(9999, "x", std::string(100, 'z'));
  enum Kind { kText, kFolder, kPipe, kLinkToZero };
  struct Case {
    const char* what;
    std::string text;  // the file's, for kText
    Kind kind;
    const char* why;
  } cases[] = {
      {"cut short", good.substr(0, good.size() / 2), kText, "its check does not match"},
      {"a byte changed", flipped, kText, "its check does not match"},
      {"without its check", body, kText, "its check does not match"},
      {"empty", "", kText, "it is not a kept program"},
      {"another file", "[audio]\ndriver=0\n", kText, "it is not a kept program"},
      {"a state the effect refuses", refused, kText, "the effect does not take the state"},
      {"a preset the program lacks", noSuchPreset, kText, "names preset 10000"},
      {"a folder", "", kFolder, "it is a folder"},
      {"a named pipe", "", kPipe, "named pipe"},
      {"a link to /dev/zero", "", kLinkToZero, "device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SHIM_ShutdownForTests();
    plat::app().useVirtualClock(true);
    plat::setPanelRunner(&panels);
    unlink((StateFile() + ".bad").c_str());
    unlink(StateFile().c_str());
    rmdir(StateFile().c_str());
    if (c.kind == kFolder)
      ASSERT_EQ(mkdir(StateFile().c_str(), 0755), 0);
    else if (c.kind == kPipe)
      ASSERT_EQ(mkfifo(StateFile().c_str(), 0644), 0);
    else if (c.kind == kLinkToZero)
      ASSERT_EQ(symlink("/dev/zero", StateFile().c_str()), 0);
    else
      writeText(StateFile(), c.text);
    testing::internal::CaptureStderr();
    Start();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(Look() == factory);
    EXPECT_NE(said.find("could not be read from " + StateFile()), std::string::npos) << said;
    EXPECT_NE(said.find(c.why), std::string::npos) << said;
    EXPECT_NE(said.find("starts from the first factory program"), std::string::npos) << said;
    struct stat st;
    if (c.kind == kFolder) {
      EXPECT_NE(said.find("is kept as it is"), std::string::npos) << said;
      EXPECT_TRUE(stat(StateFile().c_str(), &st) == 0 && S_ISDIR(st.st_mode));
      Quit();
      continue;
    }
    EXPECT_NE(said.find("moved to " + StateFile() + ".bad"), std::string::npos) << said;
    const std::string aside = StateFile() + ".bad";
    if (c.kind == kText) {
      EXPECT_EQ(readText(aside), c.text) << "the file was not kept aside";
    } else {
      EXPECT_TRUE(lstat(aside.c_str(), &st) == 0 &&
                  (c.kind == kPipe ? S_ISFIFO(st.st_mode) : S_ISLNK(st.st_mode)))
          << "what was in its place was not kept aside";
    }
    Change();
    Quit();
    EXPECT_TRUE(lstat(StateFile().c_str(), &st) == 0 && S_ISREG(st.st_mode)) << "not kept anew";
    unlink((StateFile() + ".bad").c_str());
  }
  rmdir(StateFile().c_str());
}

// Two copies running: each keeps its own program. Once another copy wrote
// the file (here the test, writing what another copy would), this copy
// says so and no longer writes over it while it runs; at Quit it writes its
// own and says whose it replaces, so that the copy quit last comes back,
// changed since its last write or not.
TEST_F(KeptProgram, TheCopyQuitLastIsTheOneThatComesBack) {
  for (bool changedAfter : {true, false}) {
    SCOPED_TRACE(changedAfter ? "changed after the other's write" : "unchanged since");
    unlink(StateFile().c_str());
    Start();
    Change();
    plat::app().runFor(5);
    ASSERT_TRUE(WaitForFile("")) << "nothing written before the quit";
    const std::string others = ProgramStateText(2, "the other copy's", "not this copy's state");
    writeText(StateFile(), others);
    if (changedAfter) Fx()->SetParameterFromGUI(3, 0.875);
    const Seen ours = Look();
    testing::internal::CaptureStderr();
    plat::app().runFor(10);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(readText(StateFile()), others) << "the other copy's program was written over";
    if (changedAfter) {
      EXPECT_NE(said.find("Another copy of Harshbloom kept its program in " + StateFile()),
                std::string::npos)
          << said;
    }
    testing::internal::CaptureStderr();
    Restart();
    said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("The program another copy of Harshbloom kept in " + StateFile() +
                        " is replaced by this copy's"),
              std::string::npos)
        << said;
    EXPECT_TRUE(Look() == ours) << "the copy quit last did not come back";
    Quit();
    SHIM_ShutdownForTests();
    plat::app().useVirtualClock(true);
    plat::setPanelRunner(&panels);
  }
}

// The file's text: every byte of the name and the state comes back; a
// change of any one byte of the file is found.
TEST(KeptProgramText, RoundTripsAndFindsAnyChange) {
  std::string state;
  for (int i = 0; i < 256; ++i) state += static_cast<char>(i);
  const std::string name = "a\n;\x01\xff name";
  const std::string text = ProgramStateText(42, name, state);
  int preset = -1;
  std::string gotName, gotState, why;
  ASSERT_TRUE(ParseProgramState(text, &preset, &gotName, &gotState, &why)) << why;
  EXPECT_EQ(preset, 42);
  EXPECT_EQ(gotName, name);
  EXPECT_EQ(gotState, state);
  for (size_t i = 0; i < text.size(); ++i) {
    std::string changed = text;
    changed[i] = static_cast<char>(changed[i] ^ 0x04);
    EXPECT_FALSE(ParseProgramState(changed, &preset, &gotName, &gotState, &why)) << i;
  }
  EXPECT_FALSE(ParseProgramState(text + "more\n", &preset, &gotName, &gotState, &why));
  EXPECT_FALSE(ParseProgramState(text.substr(0, text.size() - 1), &preset, &gotName, &gotState, &why));
}

}  // namespace
