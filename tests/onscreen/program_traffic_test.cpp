// What the real program sends its X server, counted by a proxy between the
// two (hb_x11_count): at rest on every page, with its stream running on
// silence on a JACK server of the test's own, and with music on the scope
// page, on a server that offers shared memory and on one that does not.

#include <jack/jack.h>
#include <math.h>

#include <atomic>
#include <fstream>

#include "e2e_harness.h"
#include "jack_harness.h"

namespace {

using namespace e2e;

// The scope's picture at 1x (its image's size), and the editor's frames.
constexpr double kScopeW = 620, kScopeH = 560, kFramesPerSecond = 25;

// A tone into the program's inputs while it lives.
class Tone {
public:
  ~Tone() { CloseStereoClient(&mClient); }
  bool Start() {
    mClient = OpenStereoClient(("hbtraffic" + std::to_string(getpid())).c_str(), mPorts);
    if (!mClient) return false;
    mRate = double(jack_get_sample_rate(mClient));
    jack_set_process_callback(mClient, &Tone::Process, this);
    if (jack_activate(mClient) != 0) return false;
    for (int i = 0; i < 200; ++i) {
      if (ConnectToHostStream(mClient, mPorts)) return true;
      SleepMs(50);
    }
    return false;
  }

private:
  static int Process(jack_nframes_t n, void* arg) {
    auto* self = static_cast<Tone*>(arg);
    for (int ch = 0; ch < 2; ++ch) {
      float* out = static_cast<float*>(jack_port_get_buffer(self->mPorts[ch], n));
      for (jack_nframes_t i = 0; i < n; ++i)
        out[i] = float(0.5 * sin(2 * M_PI * 220.0 * double(self->mPlayed + i) / self->mRate) *
                       (1.0 + 0.5 * sin(2 * M_PI * 0.7 * double(self->mPlayed + i) / self->mRate)) / 1.5);
    }
    self->mPlayed += n;
    return 0;
  }
  jack_client_t* mClient = nullptr;
  jack_port_t* mPorts[4] = {};
  double mRate = 44100;
  uint64_t mPlayed = 0;
};

class XTraffic : public ProgramTest {
protected:
  std::string Counts() const { return dir.path("x11-counts.txt"); }
  uint64_t ToServer() const {
    std::ifstream in(Counts());
    uint64_t up = 0;
    in >> up;
    return up;
  }
  // Bytes a second to the server over the next few seconds.
  double Rate(double seconds = 4) {
    const uint64_t before = ToServer();
    const auto start = Clock::now();
    SleepMs(int(seconds * 1000));
    const double took = SecondsSince(start);
    return double(ToServer() - before) / took;
  }
  void Start(const std::vector<std::string>& env) {
    Launch(program, env, "errors.txt", {HB_X11_COUNT, Counts()});
    // The pointer off the editor: nothing lights under it.
    RunOnDisplay(mDisplay, "xdotool mousemove 0 1000");
  }
  void ShowPage(int page) {
    ASSERT_EQ(program.Ask("page " + std::to_string(page), "page"), "page ok") << program.Log();
    // The page drawn and sent, the redraws of its showing over.
    SleepMs(1500);
  }
  Program program;
};

const char* const kPages[] = {"plug-in", "scope", "about"};

// At rest no page sends more than 50 KB a second: without any audio server
// (nothing moves), and with the stream running on silence (the scope and
// the meters redraw what they showed). On a server without shared memory,
// where every picture sent goes through the socket.
TEST_F(XTraffic, AtRestEveryPageSendsAtMost50KBASecond) {
  for (const bool jack : {false, true}) {
    SCOPED_TRACE(jack ? "stream on silence" : "no audio server");
    JackServer server;
    std::vector<std::string> env = NoAudioServer();
    if (jack) {
      std::string error;
      ASSERT_TRUE(server.Start(&error)) << error;
      env = {"JACK_DEFAULT_SERVER=" + server.Name(), "JACK_NO_START_SERVER=1"};
    }
    env.push_back("HB_XVFB_NO_EXTENSIONS=MIT-SHM");
    Start(env);
    if (jack) {
      ASSERT_TRUE(StreamRuns(program)) << program.Log();
    }
    for (int page : {1, 0, 2, 1}) {
      SCOPED_TRACE(kPages[page]);
      ShowPage(page);
      const double rate = Rate();
      printf("%s, %s page at rest: %.0f bytes/s\n", jack ? "silence" : "no audio", kPages[page], rate);
      EXPECT_LE(rate, 50000.0) << program.Log();
    }
    program.Send("menu 40007");  // File > Quit
    EXPECT_EQ(program.Wait(30), 0) << program.Log();
  }
}

// Music on the scope page: its traces move every frame. With shared memory
// the pictures do not go through the socket (at most 200 KB a second);
// without, no more than the scope's own picture goes each frame, and
// something does (the measure sees the frames).
TEST_F(XTraffic, MusicOnTheScopePageSendsOnlyTheScope) {
  for (const bool shm : {true, false}) {
    SCOPED_TRACE(shm ? "MIT-SHM offered" : "no MIT-SHM");
    JackServer server;
    std::string error;
    ASSERT_TRUE(server.Start(&error)) << error;
    std::vector<std::string> env = {"JACK_DEFAULT_SERVER=" + server.Name(), "JACK_NO_START_SERVER=1",
                                    "GDK_SCALE=", "QT_SCALE_FACTOR="};
    if (!shm) env.push_back("HB_XVFB_NO_EXTENSIONS=MIT-SHM");
    Start(env);
    Tone tone;
    ASSERT_TRUE(tone.Start()) << program.Log();
    ShowPage(1);
    const double rate = Rate();
    printf("music, scope page, %s: %.0f bytes/s\n", shm ? "MIT-SHM" : "no MIT-SHM", rate);
    if (shm) {
      EXPECT_LE(rate, 200000.0);
    } else {
      EXPECT_GT(rate, 5 * kScopeW * 4);
      EXPECT_LE(rate, 1.1 * kFramesPerSecond * kScopeW * kScopeH * 4);
    }
    program.Send("menu 40007");
    EXPECT_EQ(program.Wait(30), 0) << program.Log();
  }
}

}  // namespace
