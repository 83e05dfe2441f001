// The keyboard in the real program's dialogs, on a display of its own, with desktop
// key presses sent to the X server: Tab and Shift+Tab move a focus that can
// be seen from control to control in Preferences, Space toggles the focused
// check box, the arrow keys step a drop-down list, Return is OK and Escape
// Cancel wherever the focus is; in a message box Tab moves the focus between
// its buttons. The program runs without any audio server (the dialogs are
// the same). Return presses the button that has the ring (Cancel in
// Preferences, Replace in the question before a file is replaced), whose
// ring shows on the blue default button too; without MIDI, Preferences shows
// its lists disabled and says why. Pictures of the focus are left in the
// build folder (dialog_keys_*.png) to be looked at.

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>

#include "e2e_harness.h"
#include "x_input.h"

namespace {

using namespace e2e;

const uint32_t kFocusRing = 0x4D90FE;

struct Box {
  int x = 0, y = 0, w = 0, h = 0;
  bool contains(int px, int py) const { return px >= x && py >= y && px < x + w && py < y + h; }
};

class DialogKeys : public ProgramTest {
protected:
  void SetUp() override {
    Launch(p, NoAudioServer(), "errors.txt");
    if (HasFatalFailure()) return;
    ASSERT_TRUE(input.Open(mDisplay.name, mDisplay.auth)) << "no XTEST on " << mDisplay.name;
  }
  void TearDown() override { input.Close(); }

  // The X ids of the visible windows with that title.
  std::vector<std::string> Windows(const std::string& title) {
    std::istringstream in(
        RunOnDisplay(mDisplay, "xdotool search --sync --onlyvisible --name '^" + title + "$'"));
    std::vector<std::string> ids;
    for (std::string id; std::getline(in, id);)
      if (!id.empty()) ids.push_back(id);
    return ids;
  }
  plat::Bitmap Picture(const std::string& window) {
    const std::string dump = dir.path("window.xwd");
    RunOnDisplay(mDisplay, "xwd -silent -id " + window + " -out '" + dump + "'");
    plat::Bitmap shot;
    std::string error;
    if (!ReadXwd(dump, &shot, &error)) ADD_FAILURE() << error;
    return shot;
  }
  // The picture once the focus ring shows in one box and not in another
  // (an empty one after 15 s): the window may be caught half drawn.
  plat::Bitmap RingedPicture(const std::string& window, const Box& ringed, const Box& clear = {}) {
    const auto start = Clock::now();
    do {
      plat::Bitmap now = Picture(window);
      if (Ring(now, ringed) > 60 && Ring(now, clear) == 0) return now;
      SleepMs(20);
    } while (SecondsSince(start) < 15);
    return plat::Bitmap();
  }
  // The pixels that differ between two pictures of one size all lie in one
  // of the boxes.
  static bool DiffersOnlyIn(const plat::Bitmap& a, const plat::Bitmap& b,
                            const std::vector<Box>& boxes, std::string* where) {
    for (int y = 0; y < a.height(); ++y)
      for (int x = 0; x < a.width(); ++x) {
        if (a.row(y)[x] == b.row(y)[x]) continue;
        if (std::any_of(boxes.begin(), boxes.end(), [&](const Box& r) { return r.contains(x, y); }))
          continue;
        *where = std::to_string(x) + "," + std::to_string(y);
        return false;
      }
    return true;
  }
  static uint32_t At(const plat::Bitmap& b, int x, int y) {
    return x >= 0 && y >= 0 && x < b.width() && y < b.height() ? b.row(y)[x] & 0xFFFFFF : 0;
  }
  // The pixels of the focus ring's colour in a box of a picture.
  static int Ring(const plat::Bitmap& b, const Box& r) {
    int n = 0;
    for (int y = r.y; y < r.y + r.h; ++y)
      for (int x = r.x; x < r.x + r.w; ++x) n += At(b, x, y) == kFocusRing;
    return n;
  }

  // Asks until the answer satisfies ok, for at most `seconds`.
  bool AskUntil(const std::string& command, const std::string& prefix,
                const std::function<bool(const std::string&)>& ok, std::string* last,
                double seconds = 15) {
    const auto start = Clock::now();
    do {
      *last = p.Ask(command, prefix);
      if (ok(*last)) return true;
      SleepMs(10);
    } while (SecondsSince(start) < seconds);
    return false;
  }
  // The control that has the focus once it is `id`, and its box.
  bool WaitForFocus(int id, Box* box) {
    std::string a;
    const std::string want = "focus " + std::to_string(id) + " ";
    const bool ok = AskUntil(
        "focus", "focus",
        [&](const std::string& s) { return s.compare(0, want.size(), want) == 0; }, &a);
    std::istringstream in(a.substr(std::min(a.size(), want.size())));
    in >> box->x >> box->y >> box->w >> box->h;
    if (!ok) ADD_FAILURE() << "the focus is not on " << id << ": " << a;
    return ok;
  }
  bool WaitForAnswer(const std::string& command, const std::string& want) {
    std::string a;
    const bool ok = AskUntil(
        command, command.substr(0, command.find(' ')),
        [&](const std::string& s) { return s == want; }, &a);
    if (!ok) ADD_FAILURE() << command << ": " << a << ", not " << want;
    return ok;
  }
  void ShiftTab() { RunOnDisplay(mDisplay, "xdotool key shift+Tab"); }
  // Tab, each press waited for, until the focus is on `id`.
  bool TabTo(int id, Box* box) {
    std::string now = p.Ask("focus", "focus");
    const std::string want = "focus " + std::to_string(id) + " ";
    for (int presses = 0; presses < 40; ++presses) {
      if (now.compare(0, want.size(), want) == 0) return WaitForFocus(id, box);
      input.Key("Tab");
      const std::string before = now;
      AskUntil(
          "focus", "focus", [&](const std::string& s) { return s != before; }, &now);
    }
    ADD_FAILURE() << "Tab does not reach " << id << ": " << now;
    return false;
  }
  // The selection of a drop-down list of the key window.
  int Selected(int id) {
    std::istringstream words(p.Ask("combo " + std::to_string(id), "combo"));
    std::string word;
    int count = 0, selected = -1;
    words >> word >> word >> count >> selected;
    return selected;
  }
  static std::string FileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void OpenPreferences() {
    p.Send("menu 40006");
    ASSERT_TRUE(p.WaitForModal("Preferences")) << p.Log();
    const std::vector<std::string> ids = Windows("Preferences");
    ASSERT_EQ(ids.size(), 1u) << p.Log();
    prefs = ids[0];
  }
  // Whether settings.ini says mono input.
  bool MonoSaved() {
    std::ifstream in(SettingsPath());
    for (std::string line; std::getline(in, line);)
      if (line == "monoinput=1") return true;
    return false;
  }

  Program p;
  XInput input;
  std::string prefs;
};

TEST_F(DialogKeys, PreferencesAndAMessageBoxByKeyboard) {
  OpenPreferences();
  if (HasFatalFailure()) return;
  // The first control has the focus as the dialog opens, and shows it.
  Box box;
  ASSERT_TRUE(WaitForFocus(40008, &box));
  plat::Bitmap before = RingedPicture(prefs, box);
  ASSERT_GT(before.width(), 0) << "no focus ring on the first control";
  // Tab by Tab: the ring leaves one control and rings the next, and nothing
  // else on the screen changes.
  auto step = [&](const std::function<void()>& press, int to) {
    SCOPED_TRACE(to);
    const Box from = box;
    press();
    ASSERT_TRUE(WaitForFocus(to, &box));
    const plat::Bitmap after = RingedPicture(prefs, box, from);
    ASSERT_GT(after.width(), 0) << "the focus moved to " << to << " and its ring did not follow";
    std::string where;
    EXPECT_TRUE(DiffersOnlyIn(before, after, {from, box}, &where)) << "a change at " << where;
    before = after;
  };
  // Without an audio server the device, channel and rate lists are empty
  // and disabled, as the MIDI lists are: Tab passes them by.
  for (int id : {40023, 40011, 40012}) step([&] { input.Key("Tab"); }, id);
  before.savePNG(std::string(HB_BINARY_DIR) + "/dialog_keys_preferences.png");
  step([&] { ShiftTab(); }, 40011);
  step([&] { ShiftTab(); }, 40023);
  step([&] { ShiftTab(); }, 40008);
  step([&] { input.Key("Tab"); }, 40023);
  for (int id : {40009, 40010, 40013, 40014, 40015, 40016, 40017})
    EXPECT_EQ(p.Ask("state " + std::to_string(id), "state"), "state " + std::to_string(id) + " 0 ");
  // Space toggles the Mono box; Escape cancels: nothing is saved.
  EXPECT_EQ(p.Ask("check 40023", "check"), "check 40023 0");
  input.Key("space");
  WaitForAnswer("check 40023", "check 40023 1");
  input.Key("Escape");
  EXPECT_EQ(p.Answer("menu 40006"), "menu 40006 done") << p.Log();
  EXPECT_FALSE(MonoSaved());

  // Again: the arrow keys step the focused IO vector size, and Return is OK
  // with the focus on the check box, which saves the settings.
  OpenPreferences();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(WaitForFocus(40008, &box));
  for (int id : {40023, 40011}) {
    input.Key("Tab");
    ASSERT_TRUE(WaitForFocus(id, &box));
  }
  const std::string combo = p.Ask("combo 40011", "combo");
  std::istringstream words(combo);
  std::string word, id;
  int count = 0, selected = -1;
  words >> word >> id >> count >> selected;
  ASSERT_GE(selected, 0) << combo;
  ASSERT_LT(selected + 1, count) << combo;
  input.Key("Down");
  WaitForAnswer("combo 40011",
                "combo 40011 " + std::to_string(count) + " " + std::to_string(selected + 1));
  input.Key("Up");
  WaitForAnswer("combo 40011",
                "combo 40011 " + std::to_string(count) + " " + std::to_string(selected));
  ShiftTab();
  ASSERT_TRUE(WaitForFocus(40023, &box));
  input.Key("space");
  WaitForAnswer("check 40023", "check 40023 1");
  input.Key("Return");
  EXPECT_EQ(p.Answer("menu 40006"), "menu 40006 done") << p.Log();
  EXPECT_TRUE(MonoSaved()) << "Return did not press OK";

  // A message box: Tab moves the focus from its button (About has one: the
  // ring stays on it); a Yes/No box is not reachable from the menus, so the
  // picture of About is what is looked at.
  p.Send("menu 40005");
  ASSERT_TRUE(p.WaitForModal("Harshbloom")) << p.Log();
  std::string about;
  const auto start = Clock::now();
  while (about.empty() && SecondsSince(start) < 15) {
    for (const std::string& w : Windows("Harshbloom")) {
      plat::Bitmap shot = Picture(w);
      if (shot.width() > 0 && shot.width() < 600) about = w;  // not the main window
    }
    SleepMs(50);
  }
  ASSERT_FALSE(about.empty());
  const plat::Bitmap box1 = RingedPicture(about, {0, 0, 1000, 1000});
  ASSERT_GT(box1.width(), 0) << "no focus ring around the OK button";
  box1.savePNG(std::string(HB_BINARY_DIR) + "/dialog_keys_about.png");
  input.Key("space");
  EXPECT_EQ(p.Answer("menu 40005"), "menu 40005 done") << p.Log();
  EXPECT_EQ(p.Ask("modal", "modal"), "modal none");

  p.Send("menu 40007");
  EXPECT_EQ(p.Wait(30), 0) << p.Log();
}

// Return presses the button with the ring. Preferences: a size chosen,
// then Tab to the buttons, which it visits as they read (Apply, OK, Cancel),
// and Return on Cancel: the dialog ends and keeps nothing.
TEST_F(DialogKeys, ReturnPressesTheButtonWithTheRing) {
  const std::string saved = FileText(SettingsPath());
  ASSERT_FALSE(saved.empty());
  OpenPreferences();
  if (HasFatalFailure()) return;
  Box box;
  ASSERT_TRUE(TabTo(40011, &box));
  const int size = Selected(40011);
  ASSERT_GE(size, 0);
  input.Key("Down");
  WaitForAnswer("combo 40011", "combo 40011 9 " + std::to_string(size + 1));
  ASSERT_TRUE(TabTo(40024, &box));
  // The default button's ring: its colour all round, and a white line just
  // inside it that keeps it apart from the blue face.
  input.Key("Tab");
  ASSERT_TRUE(WaitForFocus(1, &box));
  const plat::Bitmap ok = RingedPicture(prefs, box);
  ASSERT_GT(ok.width(), 0) << "no ring on the default button";
  ok.savePNG(std::string(HB_BINARY_DIR) + "/dialog_keys_default_button.png");
  int inside = 0, light = 0;
  for (int x = box.x + 3; x < box.x + box.w - 3; ++x)
    for (int y : {box.y + 2, box.y + box.h - 3}) {
      ++inside;
      const uint32_t c = At(ok, x, y);
      light += ((c >> 16) & 0xFF) > 220 && ((c >> 8) & 0xFF) > 220 && (c & 0xFF) > 220;
    }
  EXPECT_EQ(light, inside) << "the ring on the default button runs into its face";
  input.Key("Tab");
  ASSERT_TRUE(WaitForFocus(2, &box));
  ASSERT_GT(RingedPicture(prefs, box).width(), 0) << "no ring on Cancel";
  input.Key("Return");
  EXPECT_EQ(p.Answer("menu 40006"), "menu 40006 done") << p.Log();
  EXPECT_EQ(FileText(SettingsPath()), saved) << "Return on Cancel saved the settings";
  OpenPreferences();
  if (HasFatalFailure()) return;
  EXPECT_EQ(Selected(40011), size) << "Return on Cancel kept the size chosen";
  input.Key("Escape");
  EXPECT_EQ(p.Answer("menu 40006"), "menu 40006 done") << p.Log();

  // The question before a file is replaced: Cancel has the ring first, Tab
  // moves it to Replace, and Return then replaces the file.
  const std::string main =
      RunOnDisplay(mDisplay, "xdotool search --sync --onlyvisible --name '^Harshbloom'");
  ASSERT_FALSE(main.empty());
  int wx = 0, wy = 0;
  ASSERT_TRUE(input.Origin(main.substr(0, main.find('\n')), &wx, &wy));
  std::istringstream found(p.Ask("find Program Save Button", "find"));
  std::string word;
  Box save;
  found >> word >> save.x >> save.y >> save.w >> save.h;
  ASSERT_GT(save.w, 0);
  const std::string path = Home() + "/twice.rn";
  struct stat first, now;
  for (int round = 0; round < 2; ++round) {
    // A window that is not key may spend a click on becoming key.
    bool open = false;
    for (int click = 0; click < 3 && !open; ++click) {
      input.MoveTo(wx + save.x + save.w / 2, wy + save.y + save.h / 2);
      input.Click();
      open = p.WaitForModal("Save Program", 5);
    }
    ASSERT_TRUE(open) << p.Log();
    input.Type("twice");
    input.Key("Return");
    if (round == 0) {
      ASSERT_TRUE(WaitForAnswer("modal", "modal none"));
      ASSERT_EQ(stat(path.c_str(), &first), 0) << p.Log();
    }
  }
  ASSERT_TRUE(p.WaitForModal("Replace File")) << p.Log();
  input.Key("Tab");
  input.Key("Return");
  ASSERT_TRUE(WaitForAnswer("modal", "modal none"));
  ASSERT_EQ(stat(path.c_str(), &now), 0);
  EXPECT_NE(now.st_ino, first.st_ino) << "Return with the ring on Replace did not replace the file";

  p.Send("menu 40007");
  EXPECT_EQ(p.Wait(30), 0) << p.Log();
}

// Without MIDI (no ALSA sequencer here) the four MIDI lists are disabled and
// the line below them gives the reason found; with MIDI they are enabled and
// the line is empty.
TEST_F(DialogKeys, PreferencesSayWhyThereIsNoMidi) {
  struct stat st;
  const bool sequencer = stat("/dev/snd/seq", &st) == 0;
  OpenPreferences();
  if (HasFatalFailure()) return;
  for (int id : {40018, 40019, 40020, 40021}) {
    const std::string want = "state " + std::to_string(id) + (sequencer ? " 1" : " 0");
    EXPECT_EQ(p.Ask("state " + std::to_string(id), "state").substr(0, want.size()), want);
  }
  EXPECT_EQ(p.Ask("state 40031", "state"),
            sequencer ? std::string("state 40031 1 ")
                      : "state 40031 1 no ALSA sequencer: /dev/snd/seq: No such file or directory");
  const plat::Bitmap shot = Picture(prefs);
  if (shot.width() > 0) shot.savePNG(std::string(HB_BINARY_DIR) + "/dialog_keys_midi.png");
  input.Key("Escape");
  EXPECT_EQ(p.Answer("menu 40006"), "menu 40006 done") << p.Log();
  p.Send("menu 40007");
  EXPECT_EQ(p.Wait(30), 0) << p.Log();
}

}  // namespace
