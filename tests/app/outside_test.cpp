// The real program under xvfb-run, on a JACK server of its own, against
// what happens outside it: the end signals and its main window destroyed by
// another program while a panel is open end it as its Quit does (the panel
// cancelled, zenity and its child ended, the program kept, a clean exit
// within the bound); a child it starts (a stand-in zenity) holds none of its
// descriptors; and at rest it starts no threads.

#include <signal.h>
#include <string.h>

#include <cmath>
#include <cstring>

#include "e2e_harness.h"
#include "jack_harness.h"
#include "sanitizers.h"
#include "x_input.h"

namespace {

using namespace e2e;

// What the user waits at most for a quit, and the same with room for a
// loaded machine.
constexpr double kBound = 3.0;
constexpr double kLoadedBound = kBound + 4.0;

class Outside : public ProgramTest {
protected:
  void SetUp() override {
    z = dir.path("z");
    ASSERT_EQ(mkdir(z.c_str(), 0777), 0);
    // A file panel that never answers and ignores being asked to end, with
    // a child of its own; it notes what descriptors it holds (listed by a
    // child of its own: the shell itself keeps a copy of the output it
    // redirects).
    writeText(z + "/zenity", R"SH(#!/bin/sh
Z=')SH" + z + R"SH('
case "$1" in
  --file-selection) ;;
  *) exit 0 ;;
esac
(ls -l /proc/$$/fd) > "$Z/fds"
trap '' TERM
sleep 60 &
echo $! > "$Z/childpid"
echo $$ > "$Z/pid"
touch "$Z/started"
while :; do sleep 0.1; done
)SH");
    ASSERT_EQ(chmod((z + "/zenity").c_str(), 0755), 0);
    std::string error;
    ASSERT_TRUE(server.Start(&error)) << error;
  }
  void TearDown() override { input.Close(); }

  void StartProgram() {
    const char* path = getenv("PATH");
    Launch(p,
           {"PATH=" + z + ":" + (path ? path : "/usr/bin:/bin"), "HB_OWN_PANELS=",
            "JACK_DEFAULT_SERVER=" + server.Name(), "JACK_NO_START_SERVER=1"},
           "errors.txt");
    if (HasFatalFailure()) return;
    main = MainWindowId();
    ASSERT_FALSE(main.empty()) << p.Log();
    pid = pid_t(atol(RunOnDisplay(mDisplay, "xdotool getwindowpid " + main).c_str()));
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(input.Open(mDisplay.name, mDisplay.auth)) << "no XTEST on " << mDisplay.name;
    ASSERT_TRUE(input.Origin(main, &originX, &originY));
    ASSERT_TRUE(WaitUntil([&] { return p.Ask("status", "callbacks").find("running") != std::string::npos; }, 30))
        << p.Log();
  }
  // Clicks the editor's control with that tool tip.
  void Press(const std::string& tip) {
    std::istringstream in(p.Ask("find " + tip, "find"));
    std::string word;
    int x = 0, y = 0, w = 0, h = 0;
    in >> word >> x >> y >> w >> h;
    ASSERT_GT(w, 0);
    input.MoveTo(originX + x + w / 2, originY + y + h / 2);
    input.Click();
  }
  // Opens the Load panel: zenity's stand-in, once it runs.
  void OpenPanel() {
    Press("Program Load Button");
    ASSERT_TRUE(WaitUntil([&] { return Exists(z + "/started"); }, 20)) << p.Log();
  }
  std::string KeptFile() const { return Home() + "/.local/state/Harshbloom/program.state"; }
  // Parameter n as the kept file holds it, read from the file's text on
  // its own: the state's bytes in hexadecimal, the parameters' doubles
  // from byte 9296 on. NaN when the file holds none.
  double KeptParam(int n) const {
    const std::string text = readText(KeptFile());
    const size_t at = text.find("\nstate ");
    const size_t offset = at + 7 + 2 * (9296 + 8 * size_t(n));
    if (at == std::string::npos || offset + 16 > text.size()) return std::nan("");
    unsigned char bytes[8];
    for (int i = 0; i < 8; ++i)
      bytes[i] = static_cast<unsigned char>(strtoul(text.substr(offset + 2 * i, 2).c_str(), nullptr, 16));
    double v;
    memcpy(&v, bytes, sizeof v);
    return v;
  }
  void ExpectCleanEnd(int status) {
    EXPECT_EQ(status, 0) << p.Log();
    const std::string errors = p.Errors();
    for (const char* report : {"ERROR: AddressSanitizer", "runtime error:", "ERROR: LeakSanitizer",
                               "X error"})
      EXPECT_EQ(errors.find(report), std::string::npos) << errors;
  }

  JackServer server;
  Program p;
  XInput input;
  std::string z, main;
  pid_t pid = -1;
  int originX = 0, originY = 0;
};

// Each way out, while zenity's panel is open (or the program's own
// Preferences): the panel goes as cancelled, zenity and its child are ended,
// the sound fades and the program is kept as it was at that moment, and the
// program ends at once with a clean exit.
struct WayOut {
  const char* what;
  int signal;     // 0: the main window destroyed by another program
  bool settings;  // Preferences open, not a file panel
};

void PrintTo(const WayOut& w, std::ostream* os) { *os << w.what; }

class WaysOut : public Outside, public ::testing::WithParamInterface<WayOut> {};

TEST_P(WaysOut, EndTheProgramAsQuitDoes) {
  const WayOut& way = GetParam();
  StartProgram();
  if (HasFatalFailure()) return;
  // A change kept a moment later, then another one just before the end:
  // only the quit keeps that.
  EXPECT_EQ(p.Ask("param 3 0.25", "param"), "param 3 0.25");
  ASSERT_TRUE(WaitUntil([&] { return KeptParam(3) == 0.25; }, 20)) << p.Log();
  EXPECT_EQ(p.Ask("param 3 0.75", "param"), "param 3 0.75");
  if (way.settings) {
    p.Send("menu 40006");
    ASSERT_TRUE(p.WaitForModal("Preferences")) << p.Log();
  } else {
    OpenPanel();
    if (HasFatalFailure()) return;
  }
  const auto start = Clock::now();
  if (way.signal)
    ASSERT_EQ(kill(pid, way.signal), 0);
  else
    ASSERT_TRUE(input.DestroyWindow(main));
  const int status = p.Wait(30);
  EXPECT_LT(SecondsSince(start), kLoadedBound) << p.Log();
  ExpectCleanEnd(status);
  EXPECT_EQ(KeptParam(3), 0.75) << "the program was not kept at the end";
  if (!way.settings) {
    const pid_t zenity = pid_t(atoi(readText(z + "/pid").c_str()));
    const pid_t child = pid_t(atoi(readText(z + "/childpid").c_str()));
    EXPECT_TRUE(zenity > 0 && WaitUntil([&] { return ProcessGone(zenity); }, 5)) << "zenity lives on";
    EXPECT_TRUE(child > 0 && WaitUntil([&] { return ProcessGone(child); }, 5))
        << "zenity's child lives on";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ways, WaysOut,
    ::testing::Values(WayOut{"SIGTERM", SIGTERM, false}, WayOut{"SIGINT", SIGINT, false},
                      WayOut{"SIGHUP", SIGHUP, false}, WayOut{"SIGUSR1", SIGUSR1, false},
                      WayOut{"SIGUSR2", SIGUSR2, false}, WayOut{"XDestroyWindow", 0, false},
                      WayOut{"SIGTERM_InPreferences", SIGTERM, true},
                      WayOut{"XDestroyWindow_InPreferences", 0, true}),
    [](const ::testing::TestParamInfo<WayOut>& i) { return std::string(i.param.what); });

// A crash is no silent end: the program says on standard error what
// stopped it, on which thread and where, then ends by the same signal.
// (Under the sanitizers their own reports do this.)
class Crashes : public Outside, public ::testing::WithParamInterface<int> {};

TEST_P(Crashes, SayWhatStoppedTheProgramAndWhere) {
#if defined(HB_UNDER_ASAN) || defined(HB_UNDER_TSAN)
  GTEST_SKIP() << "the sanitizers report crashes themselves";
#endif
  StartProgram();
  if (HasFatalFailure()) return;
  const int signal = GetParam();
  ASSERT_EQ(kill(pid, signal), 0);
  EXPECT_EQ(p.Wait(30), 128 + signal) << p.Log();
  const std::string errors = p.Errors();
  const std::string said = std::string("Harshbloom stopped on ") +
                           (signal == SIGSEGV ? "a segmentation fault" : "a bus error") +
                           " (signal " + std::to_string(signal) + ") on thread ";
  const size_t at = errors.find(said);
  ASSERT_NE(at, std::string::npos) << errors;
  const size_t where = errors.find("where it was:\n", at);
  ASSERT_NE(where, std::string::npos) << errors;
  // The stack: lines of frames in the program's binary or its libraries.
  EXPECT_NE(errors.find("harshbloom", where), std::string::npos) << errors;
}

INSTANTIATE_TEST_SUITE_P(Signals, Crashes, ::testing::Values(SIGSEGV, SIGBUS),
                         [](const ::testing::TestParamInfo<int>& i) {
                           return std::string(i.param == SIGSEGV ? "SIGSEGV" : "SIGBUS");
                         });

// zenity, started while the stream plays on JACK, holds nothing of the
// program's but its standard streams: no socket to the server, no file.
// (Its own script, which the shell keeps open, is the one other entry.)
TEST_F(Outside, AChildHoldsNoDescriptorOfTheProgram) {
  StartProgram();
  if (HasFatalFailure()) return;
  OpenPanel();
  if (HasFatalFailure()) return;
  std::istringstream listing(readText(z + "/fds"));
  int entries = 0;
  for (std::string line; std::getline(listing, line);) {
    const size_t arrow = line.find(" -> ");
    if (arrow == std::string::npos) continue;
    const size_t space = line.rfind(' ', arrow - 1);
    const int fd = atoi(line.substr(space + 1, arrow - space - 1).c_str());
    const std::string target = line.substr(arrow + 4);
    ++entries;
    if (fd > 2) {
      EXPECT_EQ(target, z + "/zenity") << "zenity holds the program's descriptor " << fd;
    }
  }
  EXPECT_GE(entries, 3) << readText(z + "/fds");
  kill(pid, SIGTERM);
  ExpectCleanEnd(p.Wait(30));
}

// At rest (the plug-in page shown, the stream playing silence) the program
// starts no thread: strace watches it for some seconds.
TEST_F(Outside, AtRestNoThreadIsStarted) {
  const std::string strace = plat::findProgram("strace");
  if (strace.empty()) GTEST_SKIP() << "strace is not installed (scripts/deps.sh installs it)";
  StartProgram();
  if (HasFatalFailure()) return;
  SleepMs(3000);  // start-up's own work settles
  const std::string log = dir.path("clones.txt");
  const std::string command = "timeout -s INT 6 " + strace +
                              " -f -qq -e trace=clone,clone3,fork,vfork -p " +
                              std::to_string(pid) + " -o '" + log + "' 2>&1";
  const int traced = system(command.c_str());
  (void)traced;
  ASSERT_TRUE(Exists(log)) << "strace could not watch the program";
  const std::string calls = readText(log);
  size_t starts = 0;
  for (size_t at = 0; (at = calls.find("clone", at)) != std::string::npos; ++at) ++starts;
  EXPECT_EQ(starts, 0u) << calls;
  EXPECT_EQ(p.Ask("ping", "pong"), "pong");
  kill(pid, SIGTERM);
  ExpectCleanEnd(p.Wait(30));
}

}  // namespace
