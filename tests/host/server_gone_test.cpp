// The host's stream when its JACK server goes away (killed, or stopped) at
// some point of the stream's life: on its start, while it plays with a
// client of the test connected, before another client of the process
// opens, and just before the host stops it, closes it for shut-down or
// restarts it. The process lives on, every call returns, the plug-in hears
// that no block runs, and a loss the host did not cause is reported.

#include <gtest/gtest.h>
#include <jack/jack.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

#include "app_main.h"
#include "host_globals.h"
#include "host_test_plug.h"
#include "jack_harness.h"
#include "platform/audio_server.h"

namespace {

// Ends the process with a message when it is not disarmed in time: a call
// that waits for a server that is gone waits for ever.
class Deadline {
public:
  Deadline(const char* what, int seconds) : mWhat(what) {
    mThread = std::thread([this, seconds] {
      std::unique_lock<std::mutex> lock(mMutex);
      if (!mDone.wait_for(lock, std::chrono::seconds(seconds), [this] { return mDisarmed; })) {
        fprintf(stderr, "%s did not return within %d s\n", mWhat, seconds);
        abort();
      }
    });
  }
  ~Deadline() {
    {
      std::lock_guard<std::mutex> lock(mMutex);
      mDisarmed = true;
    }
    mDone.notify_one();
    mThread.join();
  }

private:
  const char* mWhat;
  std::mutex mMutex;
  std::condition_variable mDone;
  bool mDisarmed = false;
  std::thread mThread;
};

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool WaitUntil(const std::function<bool()>& pred, double seconds) {
  const double end = Now() + seconds;
  while (!pred()) {
    if (Now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// The test's client plays silence into the host's inputs.
int PlaySilence(jack_nframes_t n, void* arg) {
  jack_port_t** ports = static_cast<jack_port_t**>(arg);
  for (int ch = 0; ch < 2; ++ch)
    if (float* out = static_cast<float*>(jack_port_get_buffer(ports[ch], n)))
      std::fill(out, out + n, 0.0f);
  return 0;
}

enum class At { kStart, kPlaying, kAnotherClient, kStop, kQuit, kRestart };

struct Case {
  const char* name;
  At at;
  bool killed;  // else stopped, as a user stops it
};

// Test names say which case it is.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class StreamServerGone : public ::testing::TestWithParam<Case> {
protected:
  void SetUp() override {
    // As the program does from its start: the JACK library's messages
    // reach the host, which hears through them when a client of its is
    // done with a server that went away.
    HoldLibraryReports();
    std::string error;
    ASSERT_TRUE(server.Start(&error)) << error;
    ASSERT_GE(JackDriverIndex(), 0);
  }
  void TearDown() override { WriteLibraryReports(); }
  void EndServer() { GetParam().killed ? server.Kill() : server.Stop(); }
  // Lists the devices, and starts the stream unless only listing: tried
  // again when the server refused a client, as a loaded machine, or
  // another test's client of the same name opening on its own server at
  // that moment, can make it.
  bool ListAndStart(bool start) {
    for (int attempt = 0; attempt < 4; ++attempt) {
      if (attempt) std::this_thread::sleep_for(std::chrono::milliseconds(250));
      if (!TryToChangeAudioDriverType()) return false;
      ProbeAudioIO();
      if (gAudioOutputDevs.empty() || gAudioInputDevs.empty()) continue;
      if (!start || TryToChangeAudio()) return true;
    }
    return false;
  }

  JackServer server;
};

TEST_P(StreamServerGone, TheHostLivesOnAndSaysWhatItLost) {
  const Case c = GetParam();
  HostGlobals host;
  HostTestPlug plug;
  HostStream().effect = &plug;
  gState->mAudioDriverType = static_cast<uint16_t>(JackDriverIndex());
  SetAppStateText(gState->mAudioInDev, "system");
  SetAppStateText(gState->mAudioOutDev, "system");
  ASSERT_TRUE(ListAndStart(c.at != At::kStart)) << "the stream did not start";

  if (c.at == At::kStart) {
    EndServer();
    Deadline deadline("The stream's start", 30);
    EXPECT_FALSE(TryToChangeAudio());
    EXPECT_FALSE(plug.mActive);
    EXPECT_FALSE(gDAC->isStreamOpen());
    return;
  }

  jack_port_t* ports[4];
  jack_client_t* client = OpenStereoClient("hbgone", ports);
  ASSERT_NE(client, nullptr) << "the server refused the test's client";
  // Closed, or let go, however the test ends.
  std::unique_ptr<jack_client_t*, void (*)(jack_client_t**)> closer(&client, CloseStereoClient);
  jack_set_process_callback(client, PlaySilence, ports);
  ASSERT_EQ(jack_activate(client), 0);
  ASSERT_TRUE(ConnectToHostStream(client, ports));
  ASSERT_TRUE(WaitUntil([] { return HostStream().elapsed.load() >= 10; }, 20)) << "the stream did not run";
  ASSERT_TRUE(plug.mActive);

  EndServer();
  {
    Deadline deadline(c.name, 30);
    switch (c.at) {
      case At::kPlaying: {
        // The audio library closes nothing behind the host's back: the
        // stream no longer runs, but it is the host that closes it.
        EXPECT_TRUE(WaitUntil([] { return !AudioStreamRunning(); }, 10));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_TRUE(gDAC->isStreamOpen());
        EXPECT_TRUE(WatchAudio(Now(), false));
        EXPECT_EQ(AudioStoppedReason(), "Jack server or device gone");
        break;
      }
      case At::kAnotherClient: {
        // Once a client of the process heard the server gone, the JACK
        // library deletes every client of the process, the stream's
        // among them, when the process opens another: the host lets that
        // client be and carries on with an audio object of its own.
        EXPECT_TRUE(WaitUntil([] { return !AudioStreamRunning(); }, 10));
        const unsigned deletions = plat::audioClientsDeleted();
        jack_port_t* otherPorts[4];
        jack_client_t* other = OpenStereoClient("hbother", otherPorts);
        CloseStereoClient(&other);
        EXPECT_EQ(plat::audioClientsDeleted(), deletions + 1);
        EXPECT_TRUE(WatchAudio(Now(), false));
        EXPECT_EQ(AudioStoppedReason(), "Jack server or device gone");
        ASSERT_NE(gDAC, nullptr);
        break;
      }
      case At::kStop:
        StopAudio();
        break;
      case At::kQuit:
        // Shut-down's order: the stream stopped, then closed, then the
        // audio object deleted.
        StopAudioStream();
        StopAudio();
        delete gDAC;
        gDAC = nullptr;
        break;
      case At::kRestart:
        EXPECT_FALSE(RestartAudio());
        break;
      case At::kStart:
        break;
    }
  }
  EXPECT_FALSE(plug.mActive) << "the plug-in still expects blocks";
  EXPECT_FALSE(gDAC && gDAC->isStreamOpen());
  EXPECT_FALSE(AudioStreamRunning());
  if (c.at != At::kPlaying && c.at != At::kAnotherClient) {
    // The host ended the stream itself: that is no loss to report.
    EXPECT_FALSE(WatchAudio(Now(), false));
    EXPECT_EQ(AudioStoppedReason(), "");
  }

  // Listing the devices again opens clients of the audio library's, and
  // with them the JACK library deletes whatever clients of the process the
  // server left: the host keeps none, the test's own is let go.
  {
    Deadline deadline("Listing the devices of a server that is gone", 30);
    ASSERT_TRUE(TryToChangeAudioDriverType());
    ProbeAudioIO();
  }
  EXPECT_TRUE(gAudioOutputDevs.empty());
  EXPECT_TRUE(StereoClientMayBeGone(client));
}

INSTANTIATE_TEST_SUITE_P(
    Points, StreamServerGone,
    ::testing::Values(Case{"StartKilled", At::kStart, true}, Case{"StartStopped", At::kStart, false},
                      Case{"PlayingKilled", At::kPlaying, true},
                      Case{"PlayingStopped", At::kPlaying, false},
                      Case{"AnotherClientKilled", At::kAnotherClient, true},
                      Case{"AnotherClientStopped", At::kAnotherClient, false},
                      Case{"StopKilled", At::kStop, true}, Case{"StopStopped", At::kStop, false},
                      Case{"QuitKilled", At::kQuit, true}, Case{"QuitStopped", At::kQuit, false},
                      Case{"RestartKilled", At::kRestart, true},
                      Case{"RestartStopped", At::kRestart, false}),
    [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace
