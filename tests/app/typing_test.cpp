// Text typed into the real program under xvfb-run, without an audio server,
// by desktop key presses under a German keyboard layout (set on the test's
// own X server once the program runs): its own file panel's name field and
// the preset name field take what the layout types with Shift and AltGr,
// what a dead key composes and Unicode text that xdotool types through
// spare keys, whole; Backspace takes back a whole character; a copy pasted
// after itself keeps the text; the preset name keeps what a program file
// keeps (32 bytes), cut between two characters. Ctrl+Q quits under that
// layout.

#include <sys/stat.h>

#include <functional>

#include "desktop_program.h"

namespace {

using namespace e2e;

// "Größe üÄß" and more of what a German keyboard has no key for.
const std::string kUnicode = "Gr\xC3\xB6\xC3\x9F" "e \xC3\xBC\xC3\x84\xC3\x9F \xC3\xB1\xC5\x82";

class Typing : public DesktopProgramTest {
public:
  // Keys by their names on the layout ("shift+7", "ISO_Level3_Shift+q",
  // "dead_acute"), pressed one after the other.
  void Keys(const std::string& keys) { RunOnDisplay(mDisplay, "xdotool key --delay 60 " + keys); }
  // Text as xdotool types it: keys of the layout where it has them, spare
  // keys given the other characters.
  void Type(const std::string& text) {
    // In a UTF-8 locale: in the tests' own, xdotool stops at the first
    // character beyond ASCII.
    RunOnDisplay(mDisplay, "env LC_ALL=C.UTF-8 xdotool type --delay 60 '" + text + "'");
  }

protected:
  void SetUp() override {
    LaunchWithInput(NoAudioServer());
    if (HasFatalFailure()) return;
    // Only now: an X server without clients goes back to its own layout.
    RunOnDisplay(mDisplay, "setxkbmap de");
    ASSERT_NE(RunOnDisplay(mDisplay, "setxkbmap -query").find("layout:     de"), std::string::npos)
        << "setxkbmap could not set the German layout (scripts/deps.sh installs it)";
  }

  void ClickAt(int x, int y, int button) {
    // Apart from the last click by more than the double-click time.
    const double wait = 0.6 - SecondsSince(lastClick);
    if (wait > 0) SleepMs(int(wait * 1000) + 1);
    input.MoveTo(originX + x, originY + y);
    input.Button(button, true);
    input.Button(button, false);
    lastClick = Clock::now();
  }
  // The preset name field, opened by a right click on the preset display;
  // the pointer then rests on the heading. Its old name is selected.
  void OpenNameField() {
    const Box display = Control("Drop-Down Factory Preset Selection");
    const std::string before = p.Ask("focus", "focus");
    ClickAt(display.cx(), display.cy(), 3);
    input.MoveTo(originX + 600, originY + 40);
    // The field has the keyboard.
    EXPECT_TRUE(Until([&] { return p.Ask("focus", "focus") != before; })) << p.Log();
  }
  // The own Save panel, its name's stem selected.
  void OpenSavePanel() {
    const Box save = Control("Program Save Button");
    ClickAt(save.cx(), save.cy(), 1);
    ASSERT_TRUE(p.WaitForModal("Save Program")) << p.Log();
  }
  bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
  }

  Clock::time_point lastClick;
};

// What is typed, and the text it gives; in the preset name field and in the
// own panel's name field (the file then saved under that name).
struct TypedText {
  const char* what;
  std::function<void(Typing&)> type;
  std::string text;
};

std::vector<TypedText> TypedTexts() {
  return {
      // US keys would give "a*b2c()" or "a*bqc()".
      {"Shift and AltGr on the German layout",
       [](Typing& t) { t.Keys("a shift+8 b ISO_Level3_Shift+q c shift+9 shift+0"); }, "a(b@c)="},
      {"dead keys", [](Typing& t) { t.Keys("dead_acute e dead_circumflex a"); },
       "\xC3\xA9\xC3\xA2"},
      {"Unicode text", [](Typing& t) { t.Type(kUnicode); }, kUnicode},
      {"Backspace after Unicode text",
       [](Typing& t) {
         t.Type("x\xC3\xB6\xC5\x82");
         t.Keys("BackSpace");
       },
       "x\xC3\xB6"},
      {"a copy pasted after itself",
       [](Typing& t) {
         t.Keys("ctrl+a");
         t.Type("\xC3\xA4z");
         t.Keys("ctrl+a ctrl+c End ctrl+v");
       },
       "\xC3\xA4z\xC3\xA4z"},
  };
}

TEST_F(Typing, ThePresetNameFieldTakesWhatTheLayoutTypes) {
  for (const TypedText& c : TypedTexts()) {
    SCOPED_TRACE(c.what);
    OpenNameField();
    c.type(*this);
    Keys("Return");
    EXPECT_TRUE(Until([&] { return PresetName() == c.text; })) << "the name is " << PresetName();
  }
}

TEST_F(Typing, TheOwnPanelsNameFieldTakesWhatTheLayoutTypes) {
  for (const TypedText& c : TypedTexts()) {
    SCOPED_TRACE(c.what);
    OpenSavePanel();
    if (HasFatalFailure()) return;
    c.type(*this);
    Keys("Return");
    EXPECT_TRUE(Until([&] { return Exists(Home() + "/" + c.text + ".rn"); }))
        << "the folder holds:\n"
        << RunOnDisplay(mDisplay, "ls -la '" + Home() + "'") << p.Log();
    EXPECT_TRUE(Until([&] { return p.Ask("modal", "modal") == "modal none"; }));
  }
}

// The name keeps 32 bytes: a letter and 15 two-byte characters, the 16th
// cut whole. Ctrl+Q then quits on the German layout.
TEST_F(Typing, ThePresetNameKeepsWholeCharactersWithinItsBytes) {
  OpenNameField();
  std::string many;
  for (int i = 0; i < 20; ++i) many += "\xC3\xB6";
  Type("a" + many);
  Keys("Return");
  const std::string want = "a" + many.substr(0, 30);
  EXPECT_TRUE(Until([&] { return PresetName() == want; })) << "the name is " << PresetName();
  Keys("ctrl+q");
  EXPECT_EQ(p.Wait(30), 0) << p.Log();
}

}  // namespace
