// Debian's console host runs the plug-in on a JACK dummy server of the
// test's own and passes sound: a tone sent into its inputs comes back out
// at the level the effect gives it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "effect_reference.h"
#include "jack_harness.h"
#include "lv2_host.h"
#include "state_props.h"
#include "temp_dir.h"
#include "test_env.h"
#include "tone.h"

namespace {

constexpr double kToneHz = 441.0;
constexpr float kToneLevel = 0.4f;

float toneAt(uint64_t frame, int rate) {
  return kToneLevel * static_cast<float>(std::sin(2.0 * M_PI * kToneHz * static_cast<double>(frame) / rate));
}

// Plays the tone on both outputs and records both inputs.
class ToneClient {
public:
  explicit ToneClient(size_t frames) {
    for (auto& r : mRecorded) r.assign(frames, 0.0f);
  }
  ~ToneClient() { CloseStereoClient(&mClient); }

  bool Open(const char* name) {
    mClient = OpenStereoClient(name, mPorts);
    if (!mClient) return false;
    mRate = static_cast<int>(jack_get_sample_rate(mClient));
    jack_set_process_callback(mClient, &ToneClient::Process, this);
    jack_set_xrun_callback(mClient, &ToneClient::Xrun, this);
    return jack_activate(mClient) == 0;
  }
  jack_client_t* client() const { return mClient; }
  jack_port_t* port(int i) const { return mPorts[i]; }
  // Recording starts once the plug-in's outputs are connected; started
  // again, it records from the start.
  void StartRecording() {
    mRecording.store(false);
    // A cycle that began before this is over by then.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    mCount.store(0);
    mRecording.store(true);
  }
  size_t Recorded() const { return mCount.load(); }
  // The cycles the server has not finished in time so far (on a loaded
  // machine a client may miss one, and what the host played is then cut).
  int Xruns() const { return mXruns.load(); }
  const std::vector<float>& Channel(int ch) const { return mRecorded[ch]; }

private:
  static int Process(jack_nframes_t n, void* arg) {
    auto* self = static_cast<ToneClient*>(arg);
    for (int ch = 0; ch < 2; ++ch) {
      float* out = static_cast<float*>(jack_port_get_buffer(self->mPorts[ch], n));
      for (jack_nframes_t i = 0; i < n; ++i) out[i] = toneAt(self->mFrame + i, self->mRate);
    }
    if (self->mRecording.load()) {
      size_t at = self->mCount.load(std::memory_order_relaxed);
      for (int ch = 0; ch < 2; ++ch) {
        const float* in = static_cast<float*>(jack_port_get_buffer(self->mPorts[2 + ch], n));
        for (jack_nframes_t i = 0; i < n && at + i < self->mRecorded[ch].size(); ++i)
          self->mRecorded[ch][at + i] = in[i];
      }
      self->mCount.store(std::min(at + n, self->mRecorded[0].size()), std::memory_order_release);
    }
    self->mFrame += n;
    return 0;
  }
  static int Xrun(void* arg) {
    static_cast<ToneClient*>(arg)->mXruns.fetch_add(1);
    return 0;
  }

  jack_client_t* mClient = nullptr;
  jack_port_t* mPorts[4] = {};
  int mRate = JackServer::kSampleRate;
  uint64_t mFrame = 0;
  std::atomic<bool> mRecording{false};
  std::atomic<size_t> mCount{0};
  std::atomic<int> mXruns{0};
  std::vector<float> mRecorded[2];
};

// The console host as a child process of the test, stopped when the test
// ends; its input stays open (it reads commands from it).
class Jalv {
public:
  ~Jalv() { Stop(); }
  // state: a saved state's folder jalv opens first ("" for none).
  bool Start(const std::string& clientName, const std::string& log, const std::string& state = "") {
    int fds[2];
    if (pipe(fds) != 0) return false;
    mInput = fds[1];
    fcntl(mInput, F_SETFD, FD_CLOEXEC);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // JACK_DEFAULT_SERVER comes from the server.
    std::vector<std::string> env = EnvironmentWith(lv2host::outsideHostEnvironment());
    std::vector<std::string> args = {"jalv", "-n", clientName, "-x"};
    if (!state.empty()) {
      args.push_back("-l");
      args.push_back(state);
    }
    args.push_back(lv2host::kPluginUri);
    std::vector<char*> envp = ExecList(env), argv = ExecList(args);
    const int err = posix_spawnp(&mPid, "jalv", &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(fds[0]);
    if (err != 0) mPid = -1;
    return mPid > 0;
  }
  bool Running() {
    if (mPid <= 0) return false;
    int status;
    if (waitpid(mPid, &status, WNOHANG) == mPid) mPid = -1;
    return mPid > 0;
  }
  void Stop() {
    if (mInput >= 0) close(mInput);
    mInput = -1;
    if (mPid <= 0) return;
    kill(mPid, SIGTERM);
    for (int i = 0; i < 200 && Running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (mPid > 0) {
      kill(mPid, SIGKILL);
      waitpid(mPid, nullptr, 0);
      mPid = -1;
    }
  }

private:
  pid_t mPid = -1;
  int mInput = -1;
};

}  // namespace

// The plug-in in jalv on a JACK server, a tone through it: as the effect
// sounds with the same program. Once with the program it starts with, once
// with a state saved by 0.2.0, whose ports jalv sets as that release
// showed them, and once with one of 0.4.0.
TEST(Lv2Jalv, RunsOnJackAndPassesSound) {
  struct Case {
    const char* what;
    std::string state;  // "": none
  };
  const Case cases[] = {
      {"the start program", ""},
      {"a state of 0.2.0", std::string(HB_LV2_RELEASES) + "/v0.2.0/states/program_and_curve"},
      {"a state of 0.4.0", std::string(HB_LV2_RELEASES) + "/v0.4.0/states/program_and_curve"},
  };
  for (const Case& c : cases) {
  SCOPED_TRACE(c.what);
  TempDir dir;
  JackServer server;
  std::string error;
  ASSERT_TRUE(server.Start(&error)) << error;
  const int rate = JackServer::kSampleRate;

  const std::vector<std::string> symbols = lv2host::Instance(rate).audioSymbols();
  const std::string name = "hbjalv" + std::to_string(getpid());
  Jalv jalv;
  ASSERT_TRUE(jalv.Start(name, dir.path("jalv.log"), c.state));
  const size_t frames = static_cast<size_t>(rate);
  ToneClient tone(frames);
  ASSERT_TRUE(tone.Open(("hbtone" + std::to_string(getpid())).c_str()));

  // The host's ports appear once it has loaded the plug-in; a loaded machine
  // may take a while.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  std::vector<jack_port_t*> ports(4, nullptr);
  while (std::chrono::steady_clock::now() < deadline) {
    for (int i = 0; i < 4; ++i)
      ports[static_cast<size_t>(i)] = jack_port_by_name(tone.client(), (name + ":" + symbols[static_cast<size_t>(i)]).c_str());
    if (ports[0] && ports[1] && ports[2] && ports[3]) break;
    ASSERT_TRUE(jalv.Running()) << "jalv ended:\n" << readText(dir.path("jalv.log"));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(ports[0] && ports[1] && ports[2] && ports[3]) << readText(dir.path("jalv.log"));
  // Its ports exist a moment before it activates its client, and until then
  // the server refuses connections to them: try again until the deadline.
  auto connect = [&](jack_port_t* from, jack_port_t* to) {
    int result = -1;
    while ((result = jack_connect(tone.client(), jack_port_name(from), jack_port_name(to))) != 0 &&
           result != EEXIST && std::chrono::steady_clock::now() < deadline && jalv.Running())
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return result == 0 || result == EEXIST;
  };
  for (int ch = 0; ch < 2; ++ch) {
    ASSERT_TRUE(connect(tone.port(ch), ports[static_cast<size_t>(ch)]))
        << readText(dir.path("jalv.log"));
    ASSERT_TRUE(connect(ports[static_cast<size_t>(2 + ch)], tone.port(2 + ch)))
        << readText(dir.path("jalv.log"));
  }
  // What comes back in the first cycles after connecting is not yet the
  // steady tone: wait a little, then record a second.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // A second in which a cycle was missed is recorded again (a few times).
  const auto recordDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  for (int attempt = 0; attempt < 5; ++attempt) {
    const int xruns = tone.Xruns();
    tone.StartRecording();
    while (tone.Recorded() < frames && std::chrono::steady_clock::now() < recordDeadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (tone.Xruns() == xruns) break;
    std::printf("a cycle was missed while recording (%s), recording again\n", c.what);
  }
  ASSERT_EQ(tone.Recorded(), frames) << readText(dir.path("jalv.log"));
  jalv.Stop();

  // The effect with the same program on the same tone, at the same rate.
  EffectReference ref(rate, -1);
  if (!c.state.empty()) {
    // The state's program, as the plug-in took it.
    lv2host::World& w = lv2host::World::get();
    LilvState* state = lilv_state_new_from_file(w.world(), w.mapFeature(), nullptr,
                                                (c.state + "/state.ttl").c_str());
    ASSERT_NE(state, nullptr);
    lv2host::Instance plug(rate);
    plug.restoreState(state);
    lilv_state_free(state);
    std::vector<float> silence(64, 0.0f), out(64);
    plug.runBlock(silence.data(), silence.data(), out.data(), out.data(), 64);
    const std::vector<StateProp> props = savedProps(plug);
    ByteChunk chunk;
    const std::string& bytes = props[largestProp(props)].value;
    chunk.PutBytes(bytes.data(), static_cast<int>(bytes.size()));
    ASSERT_GE(ref.effect().loadState(&chunk, false), 0);
  }
  lv2host::Stereo in(static_cast<size_t>(rate) * 2);
  for (size_t i = 0; i < in.size(); ++i) in.l[i] = in.r[i] = toneAt(i, rate);
  const lv2host::Stereo want = ref.render(in, {JackServer::kPeriod});
  const double w = 2.0 * M_PI * kToneHz / rate;
  for (int ch = 0; ch < 2; ++ch) {
    SCOPED_TRACE(ch ? "right" : "left");
    const std::vector<float>& wantCh = ch ? want.r : want.l;
    const std::vector<double> expected(wantCh.begin() + rate, wantCh.end());
    const std::vector<double> got(tone.Channel(ch).begin(), tone.Channel(ch).end());
    const double a = toneAmplitude(expected, w), b = toneAmplitude(got, w);
    EXPECT_GT(a, 0.05);
    EXPECT_NEAR(b, a, a * 0.01);
  }
  }
}
