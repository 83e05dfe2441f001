// The real program on a display of its own with a JACK server that does not answer:
// one stopped with SIGSTOP (at start-up, under a playing stream, at Apply,
// OK and Quit) and a socket at the server's place that takes connections
// and never replies. The program gives up on the server within its bound
// (1.5 s a call, 3 s for anything the user does), says so, and plays again
// once the server goes on. The measured times allow for a loaded machine;
// a program that waits for the server waits as long as it stays silent.
// And ALSA without a card, which has no server to ask.

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include "e2e_harness.h"
#include "app_main.h"
#include "jack_harness.h"

namespace {

using namespace e2e;

// What the user waits at most, and the same with room for a loaded machine
// (the server stays silent much longer than that).
constexpr double kBound = 3.0;
constexpr double kLoadedBound = kBound + 4.0;
const char kNoAnswer[] = "server does not answer";

// A socket where the JACK server of the name would listen: it takes
// connections (the kernel does, for the listen queue) and never answers.
class MuteSocket {
public:
  explicit MuteSocket(const std::string& name)
      : mPath("/dev/shm/jack_" + name + "_" + std::to_string(getuid()) + "_0") {}
  ~MuteSocket() {
    if (mFd >= 0) close(mFd);
    unlink(mPath.c_str());
  }
  bool Open() {
    mFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    snprintf(addr.sun_path, sizeof addr.sun_path, "%s", mPath.c_str());
    unlink(mPath.c_str());
    return mFd >= 0 && bind(mFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
           listen(mFd, 64) == 0;
  }

private:
  std::string mPath;
  int mFd = -1;
};

class SilentServer : public ProgramTest {
protected:
  // Launches the program and returns the seconds until its window answered.
  double LaunchTimed(Program& p, const std::vector<std::string>& env) {
    const auto start = Clock::now();
    Launch(p, env, "errors.txt");
    return SecondsSince(start);
  }
  // Asks until the stream is in the state (running or stopped).
  static bool WaitForStream(Program& p, const std::string& state, double seconds) {
    const auto start = Clock::now();
    while (SecondsSince(start) < seconds) {
      if (p.Ask("status", "callbacks").find("stream " + state) != std::string::npos) return true;
      SleepMs(100);
    }
    return false;
  }
  // Quits and returns the seconds it took; the exit status goes to *status.
  static double QuitTimed(Program& p, int* status) {
    const auto start = Clock::now();
    p.Send("menu 40007");
    *status = p.Wait(30);
    return SecondsSince(start);
  }
  // The seconds until the key window answers again after a click on its
  // control, and the reason label's text then.
  static double ClickTimed(Program& p, int id, std::string* reason) {
    const auto start = Clock::now();
    EXPECT_EQ(p.Ask("click " + std::to_string(id), "click"), "click ok");
    *reason = p.Ask("state 40030", "state");
    return SecondsSince(start);
  }
};

struct Silence {
  const char* what;
  bool stopped;  // a stopped server; else a mute socket
};

void PrintTo(const Silence& s, std::ostream* os) { *os << s.what; }

class SilentAtStartUp : public SilentServer, public ::testing::WithParamInterface<Silence> {};

TEST_P(SilentAtStartUp, TheWindowComesAndSaysTheServerDoesNotAnswer) {
  JackServer server;
  std::unique_ptr<MuteSocket> mute;
  std::string name;
  if (GetParam().stopped) {
    std::string error;
    ASSERT_TRUE(server.Start(&error)) << error;
    server.Pause();
    name = server.Name();
  } else {
    name = "hbmute_" + std::to_string(getpid());
    mute.reset(new MuteSocket(name));
    ASSERT_TRUE(mute->Open());
  }
  Program p;
  // The launch includes the X server's start.
  const double seconds = LaunchTimed(
      p, {"JACK_DEFAULT_SERVER=" + name, "JACK_NO_START_SERVER=1",
          "PULSE_SERVER=unix:/nonexistent/hb-pulse"});
  EXPECT_LT(seconds, kLoadedBound + 2.0) << p.Log();
  EXPECT_NE(p.Ask("status", "callbacks").find("stream stopped"), std::string::npos);
  EXPECT_NE(p.Errors().find(kNoAnswer), std::string::npos) << p.Log();
  int status = -1;
  EXPECT_LT(QuitTimed(p, &status), kLoadedBound) << p.Log();
  EXPECT_EQ(status, 0) << p.Log();
}

INSTANTIATE_TEST_SUITE_P(Servers, SilentAtStartUp,
                         ::testing::Values(Silence{"Stopped", true}, Silence{"MuteSocket", false}),
                         [](const ::testing::TestParamInfo<Silence>& i) {
                           return std::string(i.param.what);
                         });

// Stopped under a playing stream: the stream is no longer said to run,
// Apply and OK come back within the bound and say why, sound returns once
// the server goes on, the next Apply works as usual, and Quit does not wait
// for a server stopped again.
TEST_F(SilentServer, StoppedUnderThePlayingStream) {
  JackServer server;
  std::string error;
  ASSERT_TRUE(server.Start(&error)) << error;
  Program p;
  LaunchTimed(p, {"JACK_DEFAULT_SERVER=" + server.Name(), "JACK_NO_START_SERVER=1"});
  ASSERT_TRUE(AwaitFirstUse(server, [&] { return WaitForStream(p, "running", 20); })) << p.Log();

  server.Pause();
  EXPECT_TRUE(WaitForStream(p, "stopped", kLoadedBound)) << "callbacks stopped, the stream runs";

  p.Send("menu 40006");
  ASSERT_TRUE(p.WaitForModal("Preferences", kLoadedBound + 20)) << p.Log();
  std::string reason;
  EXPECT_LT(ClickTimed(p, 40024, &reason), kLoadedBound) << p.Log();  // Apply
  EXPECT_NE(reason.find(kNoAnswer), std::string::npos) << reason;
  EXPECT_LT(ClickTimed(p, 40024, &reason), kLoadedBound) << p.Log();  // again, at once
  EXPECT_NE(reason.find(kNoAnswer), std::string::npos) << reason;
  auto start = Clock::now();
  EXPECT_EQ(p.Ask("click 1", "click"), "click ok");  // OK
  EXPECT_EQ(p.Answer("menu 40006", kLoadedBound + 20), "menu 40006 done") << p.Log();
  EXPECT_LT(SecondsSince(start), kLoadedBound) << p.Log();
  EXPECT_NE(p.Ask("status", "callbacks").find("stream stopped"), std::string::npos);

  // The server goes on: the program's retries bring the sound back.
  server.Resume();
  EXPECT_TRUE(WaitForStream(p, "running", 20)) << p.Log();
  p.Send("menu 40006");
  ASSERT_TRUE(p.WaitForModal("Preferences")) << p.Log();
  const char kStart[] = "trying to start audio stream";
  const size_t starts = p.Count(kStart);
  ClickTimed(p, 40024, &reason);
  EXPECT_EQ(reason, "state 40030 1 ") << p.Log();
  EXPECT_EQ(p.Count(kStart), starts + 1) << p.Log();
  EXPECT_EQ(p.Ask("key escape", "key"), "key ok");
  EXPECT_EQ(p.Answer("menu 40006"), "menu 40006 done") << p.Log();
  EXPECT_TRUE(WaitForStream(p, "running", 20)) << p.Log();

  server.Pause();
  int status = -1;
  EXPECT_LT(QuitTimed(p, &status), kLoadedBound) << p.Log();
  EXPECT_EQ(status, 0) << p.Log();
  server.Resume();
}

// A call given up on a stopped server, and then the server killed or
// ended: the call ends with the server's death (its writes to the server's socket
// meet a closed connection, which must not end the program), and a server
// of the same name brings the sound back. Over and over, since the order
// of the call's end and the server's death varies from run to run.
TEST_F(SilentServer, KilledAfterACallWasGivenUpTheProgramLivesAndPlaysAgain) {
  JackServer server;
  std::string error;
  ASSERT_TRUE(server.Start(&error)) << error;
  const std::string name = server.Name();
  Program p;
  LaunchTimed(p, {"JACK_DEFAULT_SERVER=" + name, "JACK_NO_START_SERVER=1"});
  ASSERT_TRUE(AwaitFirstUse(server, [&] { return WaitForStream(p, "running", 20); })) << p.Log();
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    p.Send("menu 40006");
    ASSERT_TRUE(p.WaitForModal("Preferences", kLoadedBound + 20)) << p.Log();
    server.Pause();
    std::string reason;
    EXPECT_LT(ClickTimed(p, 40024, &reason), kLoadedBound) << p.Log();  // Apply, given up
    EXPECT_NE(reason.find(kNoAnswer), std::string::npos) << reason;
    // Killed, or ended as a user ends it (it goes on first), on the spot
    // or a moment after the call was given up.
    if (round % 3 == 1) SleepMs(300);
    if (round % 2)
      server.Stop();
    else
      server.Kill();
    SleepMs(round * 100);
    EXPECT_EQ(p.Ask("key escape", "key"), "key ok") << p.Log();
    ASSERT_EQ(p.Answer("menu 40006", kLoadedBound + 20), "menu 40006 done") << p.Log();
    ASSERT_EQ(p.Ask("ping", "pong"), "pong") << p.Log();
    ASSERT_TRUE(server.Start(&error, name)) << error;
    EXPECT_TRUE(WaitForStream(p, "running", 20)) << p.Log();
  }
  int status = -1;
  EXPECT_LT(QuitTimed(p, &status), kLoadedBound) << p.Log();
  EXPECT_EQ(status, 0) << p.Log();
}

// ALSA has no server: without a sound card, what the program says is what
// the ALSA library said, never a question about a server.
TEST_F(SilentServer, AlsaWithoutACardSaysWhatAlsaSaid) {
  struct stat st;
  if (stat("/dev/snd", &st) == 0) GTEST_SKIP() << "this machine has sound cards";
  int alsa = -1;
  for (int i = 0; i < NumAudioDrivers(); ++i)
    if (GetAudioDriverName(i) == "ALSA") alsa = i;
  if (alsa < 0) GTEST_SKIP() << "no ALSA in this build";
  ASSERT_EQ(system(("mkdir -p '" + Home() + "/.config/Harshbloom'").c_str()), 0);
  writeText(SettingsPath(), "[audio]\ndriver=" + std::to_string(alsa) + "\n");
  Program p;
  LaunchTimed(p, NoAudioServer());
  const std::string said = "ALSA offers no output device (cannot find card '0')";
  EXPECT_NE(p.Errors().find("Audio is unavailable: " + said), std::string::npos) << p.Log();
  p.Send("menu 40006");
  ASSERT_TRUE(p.WaitForModal("Preferences")) << p.Log();
  EXPECT_EQ(p.Ask("state 40030", "state"), "state 40030 1 " + said);
  EXPECT_EQ(p.Ask("key escape", "key"), "key ok");
  EXPECT_EQ(p.Answer("menu 40006"), "menu 40006 done") << p.Log();
  EXPECT_EQ(p.Errors().find("is its server running"), std::string::npos) << p.Log();
  int status = -1;
  QuitTimed(p, &status);
  EXPECT_EQ(status, 0) << p.Log();
}

}  // namespace
