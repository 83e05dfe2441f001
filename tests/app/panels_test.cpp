// The real program's file panels and message boxes, on a display of its own, without
// any audio server. The desktop's dialogs come from a stand-in `zenity`
// first on PATH, which writes down how it is called and answers as its
// control files say (at once, only once told to, leaving a child that keeps
// its output open, or never); the program's own panel is typed into. The
// program's buttons are pressed with desktop clicks and keys, its window
// closed as a window manager closes it.
//
// What must hold: an answer that is not a full path is refused with an
// error, a name without the program file's extension gets it, a failed
// load says so in an error box, the window keeps answering while zenity is
// asked about its options, and closing the window while a panel or message
// is open (zenity's, even one that never ends, or the program's own) quits
// cleanly and at once with the file the user aimed at left whole. In the
// own panel, a name typed while the focus ring is on a button or the list
// goes whole into the name field.

#include <errno.h>
#include <signal.h>
#include <sys/stat.h>

#include <functional>

#include "desktop_program.h"
#include "e2e_harness.h"
#include "x_input.h"

namespace {

using namespace e2e;

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

class ProgramPanels : public DesktopProgramTest {
protected:
  void SetUp() override {
    z = dir.path("z");
    ASSERT_EQ(mkdir(z.c_str(), 0777), 0);
    WriteFile(z + "/zenity", R"SH(#!/bin/sh
Z=')SH" + z + R"SH('
printf '%s\n' --call "$@" >> "$Z/log"
case "$1" in
  --help-*) if [ -e "$Z/slowhelp" ]; then sleep 5; fi; exit 0 ;;
  --file-selection) ;;
  *) exit 0 ;;
esac
answer=$(cat "$Z/answer")
case "$(cat "$Z/mode" 2>/dev/null)" in
  wait)
    # Answers when it is told to end, as a slow user would at that moment.
    trap 'echo "$answer"; exit 0' TERM
    touch "$Z/started"
    while :; do sleep 0.1; done ;;
  child)
    sleep 60 &
    echo $! > "$Z/childpid"
    echo "$answer"
    exit 0 ;;
  stuck)
    trap '' TERM
    sleep 60 &
    echo $! > "$Z/childpid"
    touch "$Z/started"
    while :; do sleep 0.1; done ;;
  *) echo "$answer" ;;
esac
)SH");
    ASSERT_EQ(chmod((z + "/zenity").c_str(), 0755), 0);
    Start();
  }
  // Starts the program (again), without any audio server: the dialogs are
  // the same. own: its own panels and message boxes, not zenity's.
  void Start(bool own = false) {
    input.Close();
    const char* path = getenv("PATH");
    std::vector<std::string> env = NoAudioServer();
    env.push_back("PATH=" + z + ":" + (path ? path : "/usr/bin:/bin"));
    env.push_back(own ? "HB_OWN_PANELS=1" : "HB_OWN_PANELS=");
    LaunchWithInput(env);
  }

  // The stand-in's next answer: how, and the line it prints.
  void Answer(const std::string& mode, const std::string& line) {
    WriteFile(z + "/mode", mode);
    WriteFile(z + "/answer", line + "\n");
    unlink((z + "/started").c_str());
    unlink((z + "/childpid").c_str());
  }
  // The stand-in's calls so far, each its arguments.
  std::vector<std::vector<std::string>> Calls() {
    std::vector<std::vector<std::string>> calls;
    std::istringstream in(ReadFile(z + "/log"));
    for (std::string line; std::getline(in, line);) {
      if (line == "--call")
        calls.emplace_back();
      else if (!calls.empty())
        calls.back().push_back(line);
    }
    return calls;
  }
  // The first call after `from` whose first argument is `kind`, once made.
  std::vector<std::string> WaitForCall(size_t from, const std::string& kind, double seconds = 20) {
    std::vector<std::string> found;
    WaitUntil(
        [&] {
          const auto calls = Calls();
          for (size_t i = from; i < calls.size(); ++i)
            if (!calls[i].empty() && calls[i][0] == kind) return found = calls[i], true;
          return false;
        },
        seconds);
    return found;
  }
  void Press(const std::string& tip) {
    const std::string a = p.Ask("find " + tip, "find");
    std::istringstream in(a);
    std::string word;
    int x = 0, y = 0, w = 0, h = 0;
    in >> word >> x >> y >> w >> h;
    ASSERT_GT(w, 0) << a;
    // Apart from the last click by more than the double-click time: each
    // is a click of its own.
    const double wait = 0.6 - SecondsSince(lastClick);
    if (wait > 0) SleepMs(int(wait * 1000) + 1);
    input.MoveTo(originX + x + w / 2, originY + y + h / 2);
    input.Click();
    lastClick = Clock::now();
  }
  static bool Says(const std::vector<std::string>& call, const std::string& text) {
    for (const std::string& a : call)
      if (a.find(text) != std::string::npos) return true;
    return false;
  }
  bool NoModal() {
    return WaitUntil([&] { return p.Ask("modal", "modal") == "modal none"; }, 20);
  }
  void ExpectCleanEnd(int status) {
    EXPECT_EQ(status, 0) << p.Log();
    const std::string errors = p.Errors();
    for (const char* report : {"ERROR: AddressSanitizer", "runtime error:", "ERROR: LeakSanitizer"})
      EXPECT_EQ(errors.find(report), std::string::npos) << errors;
  }

  std::string z;
  Clock::time_point lastClick;
};

TEST_F(ProgramPanels, AnswersAreCheckedAndFailuresShowAsErrors) {
  // A name typed without the extension gets it.
  Answer("answer", Home() + "/mysong");
  Press("Program Save Button");
  ASSERT_TRUE(WaitUntil([&] { return Exists(Home() + "/mysong.rn"); }, 30)) << p.Log();
  EXPECT_FALSE(Exists(Home() + "/mysong"));
  EXPECT_EQ(p.Ask("loadprog " + Home() + "/mysong.rn", "loadprog"), "loadprog ok");

  // The same name again: before the replace question its options are asked
  // (which icon it takes), and that does not hold the window: it answers
  // while the question hangs. The stand-in's OK replaces the file.
  ASSERT_TRUE(NoModal());
  WriteFile(Home() + "/mysong.rn", "old");
  WriteFile(z + "/slowhelp", "");
  const size_t calls = Calls().size();
  Press("Program Save Button");
  ASSERT_FALSE(WaitForCall(calls, "--help-question").empty()) << p.Log();
  const auto asked = Clock::now();
  EXPECT_EQ(p.Ask("ping", "pong", 20), "pong");
  EXPECT_LT(SecondsSince(asked), 2.0) << "the window waits for zenity's help";
  ASSERT_TRUE(WaitUntil([&] { return ReadFile(Home() + "/mysong.rn") != "old"; }, 30)) << p.Log();
  EXPECT_EQ(p.Ask("loadprog " + Home() + "/mysong.rn", "loadprog"), "loadprog ok");
  unlink((z + "/slowhelp").c_str());

  // Answers that are not full paths are refused with an error, and nothing
  // is written where the program was started.
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  for (const std::string answer : {"relative.rn", "\x01garbage"}) {
    SCOPED_TRACE(answer);
    ASSERT_TRUE(NoModal());
    const size_t before = Calls().size();
    Answer("answer", answer);
    Press("Program Save Button");
    const std::vector<std::string> error = WaitForCall(before, "--error");
    ASSERT_FALSE(error.empty()) << "no error box after the answer\n"
                                << ReadFile(z + "/log") << p.Log();
    EXPECT_TRUE(Says(error, "is not a full path to a file. Nothing was chosen.")) << error.size();
    EXPECT_FALSE(Exists(std::string(cwd) + "/relative.rn"));
    EXPECT_FALSE(Exists(Home() + "/relative.rn"));
  }

  // Answers longer than a path can be are refused with an error that says
  // so, at once: a path past the system's bound, and an answer of a
  // megabyte (which once held the window for minutes).
  struct Long {
    std::string answer;
    const char* said;
  } longs[] = {
      {"/" + std::string(5000, 'a') + ".rn",
       "bytes long, longer than a path to a file can be (4095 bytes). Nothing was chosen."},
      {"/" + std::string(1 << 20, 'b'),
       "The file dialog answered more than 65536 bytes, longer than a path it was asked for can "
       "be. Nothing was chosen."},
  };
  for (const Long& l : longs) {
    SCOPED_TRACE(l.answer.size());
    ASSERT_TRUE(NoModal());
    const size_t before = Calls().size();
    Answer("answer", l.answer);
    Press("Program Save Button");
    const auto pressed = Clock::now();
    const std::vector<std::string> error = WaitForCall(before, "--error");
    ASSERT_FALSE(error.empty()) << "no error box after the answer\n" << p.Log();
    EXPECT_LT(SecondsSince(pressed), 10.0) << "the answer held the window";
    EXPECT_TRUE(Says(error, l.said)) << p.Log();
    EXPECT_EQ(p.Ask("ping", "pong", 20), "pong");
  }

  // A file that is not a program: the load fails with an error box.
  WriteFile(Home() + "/junk.rn", "hello\n");
  const size_t before = Calls().size();
  Answer("answer", Home() + "/junk.rn");
  ASSERT_TRUE(NoModal());
  Press("Program Load Button");
  const std::vector<std::string> error = WaitForCall(before, "--error");
  ASSERT_FALSE(error.empty()) << p.Log();
  EXPECT_TRUE(Says(error, "is not a Harshbloom program. Nothing was loaded."));

  ASSERT_TRUE(NoModal());
  p.Send("menu 40007");
  ExpectCleanEnd(p.Wait(30));
}

// A child of zenity that keeps its output open holds neither the answer
// nor the quit, and is ended with zenity.
TEST_F(ProgramPanels, AChildHoldingZenitysOutputHoldsNothing) {
  Answer("child", Home() + "/kept.rn");
  Press("Program Save Button");
  ASSERT_TRUE(WaitUntil([&] { return Exists(Home() + "/kept.rn"); }, 20))
      << "the answer waits for zenity's child\n"
      << p.Log();
  const pid_t child = pid_t(atoi(ReadFile(z + "/childpid").c_str()));
  ASSERT_GT(child, 0);
  EXPECT_TRUE(WaitUntil([&] { return ProcessGone(child); }, 10)) << "zenity's child outlives it";
  ASSERT_TRUE(NoModal());
  p.Send("menu 40007");
  ExpectCleanEnd(p.Wait(30));
}

// The window closed while zenity is open: the dialog is ended (its late
// answer counts for nothing) and the program quits cleanly and soon, also
// when zenity ignores being told to end and its child holds its output.
TEST_F(ProgramPanels, ClosingTheWindowWhileZenityIsOpenQuitsCleanly) {
  const std::string target = Home() + "/target.rn";
  for (const char* mode : {"wait", "stuck"}) {
    SCOPED_TRACE(mode);
    if (std::string(mode) == "stuck") {
      // Again: the program ended with the last case.
      Start();
      if (HasFatalFailure()) return;
    }
    ASSERT_EQ(p.Ask("saveprog " + target, "saveprog"), "saveprog ok");
    const std::string saved = ReadFile(target);
    ASSERT_FALSE(saved.empty());
    Answer(mode, target);
    Press("Program Save Button");
    ASSERT_TRUE(WaitUntil([&] { return Exists(z + "/started"); }, 20)) << p.Log();
    ASSERT_TRUE(input.CloseWindow(main));
    const auto closed = Clock::now();
    const int status = p.Wait(30);
    // Zenity gets half a second to end; the rest is the program's own quit
    // and its X server's end, with room for a busy machine.
    EXPECT_LT(SecondsSince(closed), 4.0) << "the quit waited for zenity";
    ExpectCleanEnd(status);
    EXPECT_EQ(ReadFile(target), saved) << "the file is not whole";
    if (Exists(z + "/childpid")) {
      const pid_t c = pid_t(atoi(ReadFile(z + "/childpid").c_str()));
      EXPECT_TRUE(c > 0 && WaitUntil([&] { return ProcessGone(c); }, 5))
          << "zenity's child outlives the program";
    }
  }
}

// The program's own panel and message box: closing the window (or Ctrl+Q)
// while one is open ends it and quits cleanly.
TEST_F(ProgramPanels, ClosingTheWindowWhileTheOwnPanelIsOpenQuitsCleanly) {
  const std::function<void()> close = [&] { ASSERT_TRUE(input.CloseWindow(main)); };
  struct Case {
    const char* what;
    std::function<void()> open;
    const char* title;
    std::function<void()> quit;
  } cases[] = {
      {"the file panel", [&] { Press("Program Save Button"); }, "Save Program", close},
      {"About", [&] { p.Send("menu 40005"); }, "Harshbloom", close},
      {"the file panel, Ctrl+Q", [&] { Press("Program Save Button"); }, "Save Program",
       [&] { RunOnDisplay(mDisplay, "xdotool key ctrl+q"); }},
  };
  const std::string target = Home() + "/target.rn";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Start(true);
    if (HasFatalFailure()) return;
    ASSERT_EQ(p.Ask("saveprog " + target, "saveprog"), "saveprog ok");
    const std::string saved = ReadFile(target);
    c.open();
    ASSERT_TRUE(p.WaitForModal(c.title)) << p.Log();
    c.quit();
    const auto closed = Clock::now();
    const int status = p.Wait(30);
    EXPECT_LT(SecondsSince(closed), 4.0);
    ExpectCleanEnd(status);
    EXPECT_EQ(ReadFile(target), saved);
  }
}

// Typing a name with a space while the own panel's focus ring is on the
// list or a button: the whole name is saved, nothing is pressed on the way.
TEST_F(ProgramPanels, TypingWithTheOwnPanelsRingOnAButtonNamesTheFile) {
  Start(true);
  if (HasFatalFailure()) return;
  // Tab from the name field: the list, New Folder, Cancel, Save.
  for (int tabs = 1; tabs <= 4; ++tabs) {
    SCOPED_TRACE(tabs);
    ASSERT_TRUE(NoModal());
    Press("Program Save Button");
    ASSERT_TRUE(p.WaitForModal("Save Program")) << p.Log();
    for (int i = 0; i < tabs; ++i) input.Key("Tab");
    const std::string name = "my song" + std::to_string(tabs);
    input.Type(name);
    // Still the panel: the space pressed nothing.
    EXPECT_EQ(p.Ask("modal", "modal"), "modal Save Program");
    input.Key("Return");
    ASSERT_TRUE(WaitUntil([&] { return Exists(Home() + "/" + name + ".rn"); }, 20))
        << "the folder holds:\n"
        << RunOnDisplay(mDisplay, "ls -la '" + Home() + "'") << p.Log();
  }
  ASSERT_TRUE(NoModal());
  p.Send("menu 40007");
  ExpectCleanEnd(p.Wait(30));
}

}  // namespace
