// The program in the test process on a JACK server with the dummy driver:
// the stream from start-up, Preferences restarting it or not, saved devices
// that are gone, the server going away and coming back, and Quit while
// audio runs.

#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

#include "jack_harness.h"
#include "jack_listener.h"
#include "platform/audio_server.h"
#include "program_fixture.h"

namespace {

bool StreamRunning() {
  try {
    return gDAC && gDAC->isStreamRunning();
  } catch (const RtAudioError&) {
    return false;
  }
}

// Waits (on the real clock) until the stream has run `callbacks` callbacks
// since its last start. The program's run loop turns meanwhile, as it does
// when it runs: on a loaded machine the server may not answer the first
// start in time, and the program asks again from there.
bool WaitForCallbacks(unsigned callbacks, double seconds = 20) {
  return RunUntil([callbacks] { return HostStream().elapsed.load() >= callbacks; }, seconds, 0.01);
}

class ProgramOnJack : public ProgramTest {
protected:
  void SetUp() override {
    ProgramTest::SetUp();
    std::string error;
    ASSERT_TRUE(server.Start(&error)) << error;
    ASSERT_GE(JackDriverIndex(), 0);
  }
  void TearDown() override {
    ProgramTest::TearDown();
    server.Stop();
  }
  HWND OpenPreferences() {
    return SHIM_CreateDialog(SHIM_curmodule_dialogresource_head, APP_RESID(IDD_DIALOG_PREF), gHWND,
                             PreferencesDlgProc, 0);
  }
  // Starts the program and joins the listener to its stream, which must be
  // heard: fatal failures otherwise.
  void StartHeard(Listener& listener);
  JackServer server;
};

TEST_F(ProgramOnJack, TheStreamRunsFromStartUpOnTheServersDevices) {
  Start();
  ASSERT_TRUE(StreamRunning());
  EXPECT_TRUE(WaitForCallbacks(60));
  EXPECT_EQ(gState->mAudioDriverType, JackDriverIndex());
  const std::string saved = readText(SettingsFile());
  EXPECT_NE(saved.find("indev=system\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("outdev=system\n"), std::string::npos) << saved;
  EXPECT_TRUE(AppStatesAreEqual(gActiveState, gState));
}

TEST_F(ProgramOnJack, OkWithoutAChangeKeepsTheStreamApplyAndChangesRestartIt) {
  Start();
  ASSERT_TRUE(WaitForCallbacks(60));
  HWND dlg = OpenPreferences();
  EXPECT_EQ(ItemText(dlg, IDC_COMBO_AUDIO_IN_DEV, 0), "system");
  EXPECT_EQ(Items(dlg, IDC_COMBO_AUDIO_SR), (std::vector<std::string>{"44100"}));
  EXPECT_EQ(Items(dlg, IDC_COMBO_AUDIO_IN_R), (std::vector<std::string>{"1", "2"}));
  // The right channels follow the left ones: shown, but no choice.
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, IDC_COMBO_AUDIO_IN_L)));
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, IDC_COMBO_AUDIO_IN_R)));
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, IDC_COMBO_AUDIO_OUT_R)));
  SendMessage(dlg, WM_COMMAND, IDOK, 0);
  EXPECT_GE(HostStream().elapsed.load(), 60u);  // not restarted

  dlg = OpenPreferences();
  SendMessage(dlg, WM_COMMAND, IDC_BUTTON_APPLY, 0);
  EXPECT_LT(HostStream().elapsed.load(), 30u);  // restarted
  EXPECT_TRUE(StreamRunning());
  SendMessage(dlg, WM_COMMAND, IDCANCEL, 0);  // nothing changed: no restart
  ASSERT_TRUE(WaitForCallbacks(60));

  dlg = OpenPreferences();
  Choose(dlg, IDC_COMBO_AUDIO_SIGVS, 2);  // "64"
  SendMessage(dlg, WM_COMMAND, IDOK, 0);
  EXPECT_LT(HostStream().elapsed.load(), 30u);
  EXPECT_EQ(HostStream().sigvs, 64u);
  EXPECT_TRUE(StreamRunning());
}

TEST_F(ProgramOnJack, SavedDevicesThatAreGoneGiveWayToTheServersOwn) {
  ASSERT_EQ(mkdir(dir.path("cfg").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(dir.path("cfg/Harshbloom").c_str(), 0700), 0);
  writeText(SettingsFile(), "[audio]\ndriver=" + std::to_string(JackDriverIndex()) +
                                "\nindev=USB Gone\noutdev=USB Gone\nin1=5\nin2=6\nsr=22050\n"
                                "iovs=256\n");
  testing::internal::CaptureStderr();
  Start();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(StreamRunning()) << err;
  EXPECT_NE(err.find("\"USB Gone\" is not available"), std::string::npos) << err;
  EXPECT_EQ(gState->mAudioInDev, "system");
  EXPECT_EQ(gState->mAudioOutDev, "system");
  EXPECT_EQ(gState->mAudioInChanL, 1);
  EXPECT_EQ(gState->mAudioInChanR, 2);
  EXPECT_STREQ(gState->mAudioSR, "44100");
  EXPECT_STREQ(gState->mAudioIOVS, "256");  // what works is kept
  // The file keeps the saved choice for when the device is back.
  EXPECT_NE(readText(SettingsFile()).find("indev=USB Gone\n"), std::string::npos);
}

// The server runs at its own buffer size (512 frames here), whatever the
// settings ask: Preferences shows the size the stream really has, until
// another one is chosen; the file keeps the size asked for.
TEST_F(ProgramOnJack, PreferencesShowsTheBufferSizeTheServerRuns) {
  ASSERT_EQ(mkdir(dir.path("cfg").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(dir.path("cfg/Harshbloom").c_str(), 0700), 0);
  writeText(SettingsFile(), "[audio]\ndriver=" + std::to_string(JackDriverIndex()) + "\niovs=1024\n");
  Start();
  ASSERT_TRUE(WaitForCallbacks(10));
  EXPECT_EQ(HostStream().iovs, unsigned(JackServer::kPeriod));
  HWND dlg = OpenPreferences();
  const int sel = SHIM_CB_GetCurSel(dlg, IDC_COMBO_AUDIO_IOVS);
  ASSERT_GE(sel, 0);
  EXPECT_EQ(ItemText(dlg, IDC_COMBO_AUDIO_IOVS, sel), std::to_string(JackServer::kPeriod));
  // OK with nothing chosen changes nothing and keeps the stream.
  SendMessage(dlg, WM_COMMAND, IDOK, 0);
  EXPECT_GE(HostStream().elapsed.load(), 10u);
  EXPECT_STREQ(gState->mAudioIOVS, "1024");
  EXPECT_NE(readText(SettingsFile()).find("iovs=1024\n"), std::string::npos);
  // A size chosen shows until the stream runs on it.
  dlg = OpenPreferences();
  Choose(dlg, IDC_COMBO_AUDIO_IOVS, 7);  // "4096"
  PopulateAudioDialogs(dlg);
  EXPECT_EQ(ItemText(dlg, IDC_COMBO_AUDIO_IOVS, SHIM_CB_GetCurSel(dlg, IDC_COMBO_AUDIO_IOVS)), "4096");
  SendMessage(dlg, WM_COMMAND, IDCANCEL, 0);
}

TEST_F(ProgramOnJack, ASavedAudioSystemWithoutDevicesGivesWayForTheRun) {
  int other = -1;  // an audio system without a server here
  for (int i = 0; i < NumAudioDrivers() && other < 0; ++i)
    if (i != JackDriverIndex() && GetAudioDriverName(i) != "ALSA") other = i;
  if (other < 0) GTEST_SKIP() << "no second audio system in this build";
  ASSERT_EQ(mkdir(dir.path("cfg").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(dir.path("cfg/Harshbloom").c_str(), 0700), 0);
  writeText(SettingsFile(), "[audio]\ndriver=" + std::to_string(other) +
                                "\nindev=system\noutdev=system\n");
  testing::internal::CaptureStderr();
  Start();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(StreamRunning()) << err;
  EXPECT_EQ(gState->mAudioDriverType, JackDriverIndex());
  EXPECT_NE(err.find("offers no devices; using"), std::string::npos) << err;
  EXPECT_NE(readText(SettingsFile()).find("driver=" + std::to_string(other) + "\n"),
            std::string::npos);
}

// The listener opened and joined to the program's stream. On a loaded
// machine the server may refuse a client or a connection for a while: it
// is asked again, the program's run loop turning meanwhile.
bool Join(Listener& listener) {
  return RunUntil([&] { return listener.Open(); }, 30, 0.2);
}

void ProgramOnJack::StartHeard(Listener& listener) {
  Start();
  ASSERT_TRUE(WaitForCallbacks(60));
  ASSERT_TRUE(Join(listener));
  ASSERT_TRUE(RunUntil([&] { return listener.TakePeak() > 0.01f; }, 20)) << "no sound at first";
}

std::string WindowTitle() { return SHIM_View(gHWND)->window()->title(); }

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; ++at) ++n;
  return n;
}

// What the program notes of the listener's four connections to its ports.
const std::vector<std::string> kListenerLinks = {
    "hblisten:out_1 -> inport 0", "hblisten:out_2 -> inport 1", "outport 0 -> hblisten:in_1",
    "outport 1 -> hblisten:in_2"};

std::vector<std::string> ListenerLinks() {
  std::vector<std::string> links;
  for (const std::string& link : NotedAudioLinks())
    if (link.find("hblisten:") != std::string::npos) links.push_back(link);
  std::sort(links.begin(), links.end());
  return links;
}

// The server is killed while the program plays and started again under its
// name, at the same rate or another: sound comes back by itself within 5 s.
class ServerComesBack : public ProgramOnJack, public ::testing::WithParamInterface<int> {};

TEST_P(ServerComesBack, SoundReturnsWithinFiveSeconds) {
  const int rate = GetParam();
  Listener listener;
  ASSERT_NO_FATAL_FAILURE(StartHeard(listener));
  listener.Close();

  const std::string name = server.Name();
  testing::internal::CaptureStderr();
  server.Kill();
  // Noticed within the watch's period, said once, shown in the title.
  EXPECT_TRUE(RunUntil([] { return !AudioStoppedReason().empty(); }, 5));
  EXPECT_FALSE(StreamRunning());
  EXPECT_NE(WindowTitle().find("audio stopped"), std::string::npos) << WindowTitle();
  RunUntil([] { return false; }, 3);  // retries meet no server

  std::string error;
  ASSERT_TRUE(server.Start(&error, name, rate)) << error;
  const auto back = std::chrono::steady_clock::now();
  bool connected = false;
  RunUntil([&] {
    if (!StreamRunning()) return false;
    if (!connected) connected = listener.Open();  // the program's ports are new
    return connected && listener.TakePeak() > 0.01f;
  }, 20);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - back).count();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(connected && seconds < 5.0) << "sound came back after " << seconds << " s\n" << err;
  EXPECT_EQ(atoi(gState->mAudioSR), rate);
  EXPECT_EQ(WindowTitle(), "Harshbloom");
  EXPECT_EQ(AudioStoppedReason(), "");
  size_t said = 0;
  for (size_t at = 0; (at = err.find("Audio stopped:", at)) != std::string::npos; ++at) ++said;
  EXPECT_EQ(said, 1u) << err;
  EXPECT_NE(err.find("Audio plays again"), std::string::npos) << err;
  // The settings file keeps the rate that was saved.
  EXPECT_NE(readText(SettingsFile()).find("sr=44100\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Rates, ServerComesBack, ::testing::Values(44100, 48000),
                         [](const ::testing::TestParamInfo<int>& i) {
                           return i.param == 44100 ? std::string("SameRate") : "OtherRate";
                         });

// A saved rate the server does not run at is said at start-up, and again,
// naming the saved rate, when the server comes back at a third rate; a
// server back at the rate already in use changes nothing and says nothing.
TEST_F(ProgramOnJack, TheRateMessageNamesTheSavedRate) {
  ASSERT_EQ(mkdir(dir.path("cfg").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(dir.path("cfg/Harshbloom").c_str(), 0700), 0);
  writeText(SettingsFile(), "[audio]\ndriver=" + std::to_string(JackDriverIndex()) +
                                "\nindev=system\noutdev=system\nsr=22050\n");
  testing::internal::CaptureStderr();
  Start();
  std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(StreamRunning()) << err;
  EXPECT_EQ(Count(err, "The devices do not offer 22050 Hz; using 44100 Hz."), 1u) << err;

  const std::string name = server.Name();
  const struct {
    int rate;
    const char* said;
  } returns[] = {{48000, "The devices do not offer 22050 Hz; using 48000 Hz.\n"}, {48000, nullptr}};
  for (const auto& back : returns) {
    SCOPED_TRACE(back.rate);
    testing::internal::CaptureStderr();
    server.Kill();
    EXPECT_TRUE(RunUntil([] { return !AudioStoppedReason().empty(); }, 10));
    std::string error;
    const bool started = server.Start(&error, name, back.rate);
    if (started) RunUntil([] { return StreamRunning(); }, 20);
    err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(started) << error;
    ASSERT_TRUE(StreamRunning()) << err;
    EXPECT_EQ(atoi(gState->mAudioSR), back.rate) << err;
    EXPECT_EQ(Count(err, "The devices do not offer"), back.said ? 1u : 0u) << err;
    if (back.said) {
      EXPECT_EQ(Count(err, back.said), 1u) << err;
    }
  }
  EXPECT_NE(readText(SettingsFile()).find("sr=22050\n"), std::string::npos);
}

// Preferences while the stream is lost: Apply finds the server that came
// back at another rate and shows that rate; OK alone starts a stream that
// does not run.
TEST_F(ProgramOnJack, PreferencesRestartALostStream) {
  Start();
  ASSERT_TRUE(WaitForCallbacks(60));
  const std::string name = server.Name();
  server.Kill();
  ASSERT_TRUE(RunUntil([] { return !AudioStoppedReason().empty(); }, 5));

  HWND dlg = OpenPreferences();
  SendMessage(dlg, WM_COMMAND, IDC_BUTTON_APPLY, 0);  // no server: fails cleanly
  EXPECT_FALSE(StreamRunning());

  std::string error;
  ASSERT_TRUE(server.Start(&error, name, 48000)) << error;
  SendMessage(dlg, WM_COMMAND, IDC_BUTTON_APPLY, 0);
  EXPECT_TRUE(StreamRunning());
  EXPECT_EQ(Items(dlg, IDC_COMBO_AUDIO_SR), (std::vector<std::string>{"48000"}));
  EXPECT_EQ(SHIM_CB_GetCurSel(dlg, IDC_COMBO_AUDIO_SR), 0);
  EXPECT_TRUE(WaitForCallbacks(60));
  SendMessage(dlg, WM_COMMAND, IDOK, 0);

  // Lost again; the server returns; OK without a change starts it.
  server.Kill();
  ASSERT_TRUE(RunUntil([] { return !AudioStoppedReason().empty(); }, 5));
  ASSERT_TRUE(server.Start(&error, name, 48000)) << error;
  dlg = OpenPreferences();
  SendMessage(dlg, WM_COMMAND, IDOK, 0);
  EXPECT_TRUE(StreamRunning());
  EXPECT_EQ(AudioStoppedReason(), "");
}

// What the server shows of a port's connections follows a change within a
// few of its periods: waits until the listener's ports hold `want`
// connections in all, and says how many they hold.
::testing::AssertionResult ConnectionsBecome(const Listener& l, int want) {
  int got = 0;
  RunUntil([&] { return (got = l.Connections()) == want; }, 5);
  if (got == want) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the listener's ports hold " << got << " connections";
}

// The program's own restarts keep what the user connected to its ports:
// Apply, and another audio system chosen and then cancelled. Closing the
// stream for that choice is no loss: nothing says audio stopped, nothing is
// retried; Cancel brings the stream back and says so.
TEST_F(ProgramOnJack, OwnRestartsKeepTheConnectionsAndReportNoLoss) {
  int other = -1;
  for (int i = 0; i < NumAudioDrivers() && other < 0; ++i)
    if (i != JackDriverIndex()) other = i;
  Listener listener;
  ASSERT_NO_FATAL_FAILURE(StartHeard(listener));
  testing::internal::CaptureStderr();

  HWND dlg = OpenPreferences();
  SendMessage(dlg, WM_COMMAND, IDC_BUTTON_APPLY, 0);
  EXPECT_LT(HostStream().elapsed.load(), 30u);  // restarted
  EXPECT_TRUE(ConnectionsBecome(listener, 4));
  EXPECT_EQ(ListenerLinks(), kListenerLinks);
  listener.TakePeak();
  EXPECT_TRUE(RunUntil([&] { return listener.TakePeak() > 0.01f; }, 20)) << "no sound after Apply";

  if (other >= 0) {
    Choose(dlg, IDC_COMBO_AUDIO_DRIVER, other);
    EXPECT_FALSE(StreamRunning());
    EXPECT_TRUE(ConnectionsBecome(listener, 0));
    RunUntil([] { return false; }, 3);  // longer than a retry's period
    EXPECT_EQ(AudioStoppedReason(), "");
    EXPECT_EQ(WindowTitle(), "Harshbloom");
    EXPECT_FALSE(StreamRunning());
    SendMessage(dlg, WM_COMMAND, IDCANCEL, 0);
    EXPECT_EQ(gState->mAudioDriverType, JackDriverIndex());
    EXPECT_TRUE(StreamRunning());
    EXPECT_TRUE(ConnectionsBecome(listener, 4));
    listener.TakePeak();
    EXPECT_TRUE(RunUntil([&] { return listener.TakePeak() > 0.01f; }, 20))
        << "no sound after Cancel";
  } else {
    SendMessage(dlg, WM_COMMAND, IDCANCEL, 0);
  }
  RunUntil([] { return false; }, 1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(Count(err, "Audio stopped"), 0u) << err;
  // Apply's restart was no break in the sound; Cancel's return after the
  // other system was.
  EXPECT_EQ(Count(err, "Audio plays again (44100 Hz)."), other >= 0 ? 1u : 0u) << err;
  EXPECT_EQ(WindowTitle(), "Harshbloom");
}

// A server that comes back: the program's new ports are connected again to
// the ports it was connected to, once those are there again.
TEST_F(ProgramOnJack, AServerThatComesBackGetsTheConnectionsAgain) {
  Listener listener;
  ASSERT_NO_FATAL_FAILURE(StartHeard(listener));
  ASSERT_TRUE(RunUntil([] { return ListenerLinks() == kListenerLinks; }, 5));

  const std::string name = server.Name();
  listener.Close();  // no note of the program's can come in between: the loop stands still
  server.Kill();
  ASSERT_TRUE(RunUntil([] { return !AudioStoppedReason().empty(); }, 5));
  std::string error;
  ASSERT_TRUE(server.Start(&error, name)) << error;
  // The listener is back before the program's retry (the loop stands
  // still meanwhile) and connects nothing itself.
  ASSERT_TRUE(listener.Open(false));
  EXPECT_TRUE(RunUntil([&] { return StreamRunning() && listener.TakePeak() > 0.01f; }, 20))
      << "no sound through the connections made again";
  EXPECT_TRUE(ConnectionsBecome(listener, 4));
}

// A client of the test's that outlives its server: the process's first
// client on the server started anew (another client of the test's, unless
// the program's own retry came first) makes the client library delete
// every client the process still has. The program hears of it, as it does
// of any deletion, and carries on: a client of its own deleted unheard
// would be closed again later, and a close of a deleted client is a crash.
TEST_F(ProgramOnJack, ADeletionTheTestsWaitForTheServerCausesIsHeard) {
  Start();
  ASSERT_TRUE(WaitForCallbacks(60));
  Listener listener;
  ASSERT_TRUE(listener.Open(false));
  const std::string name = server.Name();
  server.Kill();
  ASSERT_TRUE(RunUntil([] { return !AudioStoppedReason().empty(); }, 5));
  // The listener's client heard the server gone (the program's stream did).
  const unsigned deletions = plat::audioClientsDeleted();
  std::string error;
  ASSERT_TRUE(server.Start(&error, name)) << error;
  Listener second;
  ASSERT_TRUE(second.Open(false));
  EXPECT_EQ(plat::audioClientsDeleted(), deletions + 1);
  EXPECT_TRUE(RunUntil([] { return StreamRunning(); }, 20)) << "no stream on the server back";
  listener.Close();  // let go, never closed: the library deleted it
}

// A call of the program's given up on the server, still at work (on a
// client of its own, as a close is): the test's next client waits until it
// ended, as the program's own do; opening beside it could delete the
// call's client under its feet.
TEST_F(ProgramOnJack, TheTestsClientsWaitForTheProgramsCallsAtWork) {
  Start();
  ASSERT_TRUE(WaitForCallbacks(10));
  auto release = std::make_shared<std::atomic<bool>>(false);
  ASSERT_EQ(plat::boundedAudioCall(
                plat::kJackSystem,
                [release] {
                  while (!*release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
                },
                nullptr, 0.05),
            plat::AudioCall::kGivenUp);
  std::atomic<bool> released{false};
  std::thread releaser([&released, release] {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    released = true;
    *release = true;
  });
  Listener listener;
  const bool opened = listener.Open(false);
  const bool afterTheCall = released.load();
  releaser.join();
  EXPECT_TRUE(opened);
  EXPECT_TRUE(afterTheCall) << "the test's client opened beside the program's call";
}

// The same for the ports one port of the listener is connected to.
::testing::AssertionResult LinksBecome(const Listener& l, const std::string& port,
                                       std::vector<std::string> want) {
  std::sort(want.begin(), want.end());
  std::vector<std::string> got;
  RunUntil([&] { return (got = l.LinksOf(port)) == want; }, 5);
  if (got == want) return ::testing::AssertionSuccess();
  std::string text;
  for (const std::string& g : got) text += " " + g;
  return ::testing::AssertionFailure() << port << " is connected to:" << text;
}

// Another output device chosen in Preferences takes the stream's outputs
// from the old one, and Cancel gives them back: the user's own connections
// stay through both restarts, and so does a connection of the unchanged
// input device that the user took away.
TEST_F(ProgramOnJack, AnotherDeviceTakesTheOutputsAndARemovedLinkStaysRemoved) {
  // A second device on the server, listed from the start.
  jack_port_t* devicePorts[4];
  jack_client_t* device = OpenStereoClient("hbdevice", devicePorts);
  ASSERT_NE(device, nullptr);
  ASSERT_EQ(jack_activate(device), 0);  // ports of inactive clients take no connections
  Start();
  ASSERT_TRUE(WaitForCallbacks(60));
  Listener listener;
  ASSERT_TRUE(Join(listener));
  ASSERT_TRUE(LinksBecome(listener, "Harshbloom:inport 0", {"hblisten:out_1", "system:capture_1"}));
  ASSERT_EQ(jack_disconnect(device, "system:capture_1", "Harshbloom:inport 0"), 0);
  ASSERT_TRUE(LinksBecome(listener, "Harshbloom:inport 0", {"hblisten:out_1"}));
  RunUntil([] { return false; }, 1.5);  // the program notes what it has

  HWND dlg = OpenPreferences();
  const std::vector<std::string> outputs = Items(dlg, IDC_COMBO_AUDIO_OUT_DEV);
  const auto at = std::find(outputs.begin(), outputs.end(), "hbdevice");
  ASSERT_NE(at, outputs.end());
  Choose(dlg, IDC_COMBO_AUDIO_OUT_DEV, static_cast<int>(at - outputs.begin()));
  SendMessage(dlg, WM_COMMAND, IDC_BUTTON_APPLY, 0);
  ASSERT_TRUE(StreamRunning());
  EXPECT_TRUE(LinksBecome(listener, "Harshbloom:outport 0", {"hbdevice:in_1", "hblisten:in_1"}));
  EXPECT_TRUE(LinksBecome(listener, "Harshbloom:outport 1", {"hbdevice:in_2", "hblisten:in_2"}));
  EXPECT_TRUE(LinksBecome(listener, "Harshbloom:inport 0", {"hblisten:out_1"}));
  EXPECT_TRUE(LinksBecome(listener, "Harshbloom:inport 1", {"hblisten:out_2", "system:capture_2"}));
  RunUntil([] { return false; }, 1.5);

  SendMessage(dlg, WM_COMMAND, IDCANCEL, 0);
  ASSERT_TRUE(StreamRunning());
  EXPECT_EQ(gState->mAudioOutDev, "system");
  EXPECT_TRUE(LinksBecome(listener, "Harshbloom:outport 0", {"hblisten:in_1", "system:playback_1"}));
  EXPECT_TRUE(LinksBecome(listener, "Harshbloom:outport 1", {"hblisten:in_2", "system:playback_2"}));
  EXPECT_TRUE(LinksBecome(listener, "Harshbloom:inport 0", {"hblisten:out_1"}));
  listener.TakePeak();
  EXPECT_TRUE(RunUntil([&] { return listener.TakePeak() > 0.01f; }, 20)) << "no sound after Cancel";
  CloseStereoClient(&device);
}

// With another client under the program's name (a second copy of it), the
// server names the stream "Harshbloom-01": that one's connections are made
// again after Apply and after OK, and the other client is left as it is.
TEST_F(ProgramOnJack, AnotherClientOfTheProgramsNameIsLeftAlone) {
  jack_port_t* otherPorts[4];
  jack_client_t* other = OpenStereoClient("Harshbloom", otherPorts);
  ASSERT_NE(other, nullptr);
  ASSERT_EQ(jack_activate(other), 0);
  ASSERT_EQ(jack_connect(other, "Harshbloom:out_1", "system:playback_1"), 0);
  Start();
  ASSERT_TRUE(WaitForCallbacks(60));
  Listener listener;
  ASSERT_TRUE(Join(listener));  // to the stream's ports, which only the program has
  ASSERT_TRUE(LinksBecome(listener, "Harshbloom-01:inport 0", {"hblisten:out_1", "system:capture_1"}));
  EXPECT_TRUE(RunUntil([] { return ListenerLinks() == kListenerLinks; }, 5));

  // Restarted by Apply, then by OK with a change.
  HWND dlg = OpenPreferences();
  SendMessage(dlg, WM_COMMAND, IDC_BUTTON_APPLY, 0);
  SendMessage(dlg, WM_COMMAND, IDCANCEL, 0);
  ASSERT_TRUE(StreamRunning());
  EXPECT_TRUE(LinksBecome(listener, "Harshbloom-01:outport 0", {"hblisten:in_1", "system:playback_1"}));
  dlg = OpenPreferences();
  Choose(dlg, IDC_COMBO_AUDIO_SIGVS, 2);  // "64"
  SendMessage(dlg, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(StreamRunning());
  EXPECT_EQ(HostStream().sigvs, 64u);
  EXPECT_TRUE(LinksBecome(listener, "Harshbloom-01:outport 0", {"hblisten:in_1", "system:playback_1"}));
  EXPECT_TRUE(LinksBecome(listener, "Harshbloom-01:inport 1", {"hblisten:out_2", "system:capture_2"}));
  EXPECT_TRUE(LinksBecome(listener, "Harshbloom:out_1", {"system:playback_1"}));
  EXPECT_TRUE(LinksBecome(listener, "Harshbloom:in_1", {}));
  listener.TakePeak();
  EXPECT_TRUE(RunUntil([&] { return listener.TakePeak() > 0.01f; }, 20)) << "no sound after OK";
  CloseStereoClient(&other);
}

TEST_F(ProgramOnJack, QuitWhileAudioRuns) {
  Start();
  ASSERT_TRUE(WaitForCallbacks(55));
  SendMessage(gHWND, WM_COMMAND, ID_QUIT, 0);
  Settle();
  EXPECT_TRUE(plat::app().isTerminated());
  EXPECT_EQ(gDAC, nullptr);
  EXPECT_EQ(HostStream().effect.load(), nullptr);
}

// The largest step from one sample to the next in [from, to).
float LargestStep(const std::vector<float>& x, size_t from, size_t to) {
  float step = 0.0f;
  for (size_t i = std::max<size_t>(from, 1); i < to && i < x.size(); ++i)
    step = std::max(step, std::fabs(x[i] - x[i - 1]));
  return step;
}

// A stream the program stops, with a tone playing through it, fades out:
// the largest step where the sound ends stays within three times the
// largest step of the sound before (a cut at full level is many times
// that). The restart's fade-in is another test's.
struct StopCase {
  const char* what;
  bool quit;  // else Apply in Preferences
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.what; }

class StopFadesOut : public ProgramOnJack, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StopFadesOut, TheStepWhereTheSoundEndsIsLikeTheSoundsOwn) {
  Listener listener;
  ASSERT_NO_FATAL_FAILURE(StartHeard(listener));
  listener.Record();
  // A second of the sound as it plays, then the stop.
  ASSERT_TRUE(RunUntil([&] { return listener.Recorded() >= 44100; }, 20));
  const size_t stopAt = listener.Recorded();
  HWND dlg = OpenPreferences();
  if (GetParam().quit) {
    SendMessage(dlg, WM_COMMAND, IDCANCEL, 0);
    SendMessage(gHWND, WM_COMMAND, ID_QUIT, 0);
    Settle();
  } else {
    SendMessage(dlg, WM_COMMAND, IDC_BUTTON_APPLY, 0);
  }
  RunUntil([&] { return listener.Recorded() >= stopAt + 22050; }, 20);
  const std::vector<float> x = listener.Take();
  ASSERT_GE(x.size(), stopAt + 22050);
  // The sound ends where a quarter second of silence starts.
  size_t silentFrom = 0;
  for (size_t i = stopAt, zeros = 0; i < x.size() && !silentFrom; ++i) {
    zeros = x[i] == 0.0f ? zeros + 1 : 0;
    if (zeros == 11025) silentFrom = i + 1 - zeros;
  }
  ASSERT_GT(silentFrom, 0u) << "the sound did not stop";
  const float normal = LargestStep(x, 0, stopAt);
  ASSERT_GT(normal, 0.001f);
  const float atStop = LargestStep(x, stopAt, silentFrom + 1);
  for (size_t i = stopAt + 1; i < silentFrom + 1; ++i)
    if (std::fabs(x[i] - x[i - 1]) > 3 * normal)
    for (size_t i = silentFrom - 600; i < silentFrom + 2; i += 20) printf("%g ", x[i]);
  printf("\n");
  EXPECT_LE(atStop, 3.0f * normal) << "the step at the stop is " << atStop / normal
                                   << " times the sound's largest";
}

INSTANTIATE_TEST_SUITE_P(
    Stops, StopFadesOut,
    ::testing::Values(StopCase{"Apply", false}, StopCase{"Quit", true}),
    [](const ::testing::TestParamInfo<StopCase>& i) { return std::string(i.param.what); });

// Started before its server: the title says audio is unavailable, the saved
// devices are tried every 2 s, and sound comes a few seconds after the
// server starts, 2 s after the program.
class ProgramBeforeServer : public ProgramTest {
protected:
  void TearDown() override {
    ProgramTest::TearDown();
    server.Stop();
  }
  JackServer server;
};

TEST_F(ProgramBeforeServer, SoundStartsSoonAfterTheServer) {
  ASSERT_GE(JackDriverIndex(), 0);
  ASSERT_EQ(mkdir(dir.path("cfg").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(dir.path("cfg/Harshbloom").c_str(), 0700), 0);
  writeText(SettingsFile(), "[audio]\ndriver=" + std::to_string(JackDriverIndex()) +
                                "\nindev=system\noutdev=system\n");
  testing::internal::CaptureStderr();
  Start();
  if (gState->mAudioDriverType != JackDriverIndex()) {
    testing::internal::GetCapturedStderr();
    GTEST_SKIP() << "another audio system plays here";
  }
  EXPECT_FALSE(StreamRunning());
  EXPECT_TRUE(RunUntil([] { return WindowTitle() != "Harshbloom"; }, 5));
  EXPECT_EQ(WindowTitle(),
            "Harshbloom - audio unavailable: Jack offers no output device (is its server "
            "running?) (retrying)");
  RunUntil([] { return false; }, 2);  // retries meet no server

  std::string error;
  ASSERT_TRUE(server.Start(&error)) << error;
  const auto up = std::chrono::steady_clock::now();
  Listener listener;
  bool connected = false;
  RunUntil([&] {
    if (!StreamRunning()) return false;
    if (!connected) connected = listener.Open();
    return connected && listener.TakePeak() > 0.01f;
  }, 20);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - up).count();
  const std::string err = testing::internal::GetCapturedStderr();
  // The next retry within 2 s, then the start of the stream, its muted
  // first callbacks and the listener's own start: on a loaded machine (or
  // under the sanitizers) that may take a few seconds more.
  EXPECT_TRUE(connected && seconds < 8.0) << "sound came after " << seconds << " s\n" << err;
  EXPECT_EQ(WindowTitle(), "Harshbloom");
  EXPECT_EQ(AudioStoppedReason(), "");
  EXPECT_NE(err.find("Audio is unavailable: Jack offers no output device (is its server "
                     "running?). Trying again every 2 seconds"),
            std::string::npos)
      << err;
  EXPECT_EQ(Count(err, "Audio plays now (44100 Hz).\n"), 1u) << err;
  EXPECT_EQ(Count(err, "Audio stopped"), 0u) << err;
  // Nothing of the settings changed on the way.
  EXPECT_NE(readText(SettingsFile()).find("indev=system\n"), std::string::npos);
}



// A stream that has played for weeks (the callbacks counted past what their
// counters hold: a few weeks of the smallest periods) plays on: its callbacks
// still count as coming, nothing says that audio stopped, nothing restarts.
TEST_F(ProgramOnJack, CountersAtTheirEndDoNotStopTheStream) {
  Listener listener;
  ASSERT_NO_FATAL_FAILURE(StartHeard(listener));
  testing::internal::CaptureStderr();
  HostStream().elapsed.store(0xFFFFFFFFu - 20);
  HostStream().beats.store(0xFFFFFFFFu - 20);
  // Several times what the watch waits for a callback.
  int silentStretches = 0;
  for (int i = 0; i < 8; ++i) {
    listener.TakePeak();
    RunUntil([] { return false; }, 0.5);
    silentStretches += listener.TakePeak() <= 0.01f;
  }
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(silentStretches, 0);
  EXPECT_EQ(AudioStoppedReason(), "");
  EXPECT_EQ(WindowTitle(), "Harshbloom");
  EXPECT_EQ(Count(err, "Audio stopped"), 0u) << err;
  EXPECT_GT(HostStream().elapsed.load(), 0xFFFFFFFFu - 20);  // not restarted
  EXPECT_LT(HostStream().beats.load(), 1000u);           // counted on, past its end
}

}  // namespace
