// The program's look at the devices of a JACK server that is too busy to
// answer every new client: what the server does not answer at first it is
// asked again, what it never answers the Preferences dialog says, and a
// server that went away is not asked again.

#include <dlfcn.h>
#include <jack/jack.h>
#include <stdarg.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "host_globals.h"
#include "jack_harness.h"
#include "program_fixture.h"

namespace {

// The audio library opens a client "RtApiJackCount" to count the devices
// and one "RtApiJackInfo" for each device it describes.
std::atomic<int> gInfoRefusals{0};  // still to refuse; -1: every one
std::atomic<int> gCountOpens{0};
std::atomic<int> gCountRefusal{0};  // the count of opens at which one is refused; 0: none

}  // namespace

// The client library's jack_client_open, as every caller in the test
// reaches it: the clients that describe devices are refused as a server
// too busy to answer refuses them.
extern "C" jack_client_t* jack_client_open(const char* name, jack_options_t options,
                                           jack_status_t* status, ...) {
  using Open = jack_client_t* (*)(const char*, jack_options_t, jack_status_t*, ...);
  static const Open library = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "jack_client_open"));
  const char* server = nullptr;
  if (options & JackServerName) {
    va_list args;
    va_start(args, status);
    server = va_arg(args, const char*);
    va_end(args);
  }
  if (!strcmp(name, "RtApiJackCount") && ++gCountOpens == gCountRefusal.load()) {
    if (status) *status = static_cast<jack_status_t>(JackFailure | JackServerFailed);
    return nullptr;
  }
  int left = gInfoRefusals.load();
  if (!strcmp(name, "RtApiJackInfo") && left != 0) {
    while (left > 0 && !gInfoRefusals.compare_exchange_weak(left, left - 1)) {
    }
    if (status) *status = static_cast<jack_status_t>(JackFailure | JackServerFailed);
    return nullptr;
  }
  return server ? library(name, options, status, server) : library(name, options, status);
}

namespace {

const char kRefused[] = "RtApiJack::getDeviceInfo: Jack server not found or connection error!";

class ProbeOnABusyServer : public ProgramTest {
protected:
  void SetUp() override {
    ProgramTest::SetUp();
    gInfoRefusals = 0;
    std::string error;
    ASSERT_TRUE(server.Start(&error)) << error;
    ASSERT_GE(JackDriverIndex(), 0);
    // A second device on the server, and settings that name the JACK
    // system (the first start's look for a system asks the server too).
    device = OpenStereoClient("hbdevice", devicePorts);
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(jack_activate(device), 0);
    ASSERT_EQ(mkdir(dir.path("cfg").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(dir.path("cfg/Harshbloom").c_str(), 0700), 0);
    writeText(SettingsFile(), "[audio]\ndriver=" + std::to_string(JackDriverIndex()) +
                                  "\nindev=system\noutdev=system\n");
  }
  void TearDown() override {
    gInfoRefusals = 0;
    gCountRefusal = 0;
    ProgramTest::TearDown();
    CloseStereoClient(&device);
    server.Stop();
  }
  static HWND OpenPreferences() {
    return SHIM_CreateDialog(SHIM_curmodule_dialogresource_head, APP_RESID(IDD_DIALOG_PREF), gHWND,
                             PreferencesDlgProc, 0);
  }
  static std::string Problem(HWND dlg) {
    char text[256] = "";
    GetDlgItemText(dlg, IDC_TEXT_AUDIO_PROBLEM, text, sizeof text);
    return text;
  }
  static bool Lists(HWND dlg, int id, const char* device) {
    const std::vector<std::string> items = Items(dlg, id);
    return std::find(items.begin(), items.end(), device) != items.end();
  }

  JackServer server;
  jack_client_t* device = nullptr;
  jack_port_t* devicePorts[4] = {};
};

TEST_F(ProbeOnABusyServer, DevicesThatDidNotAnswerAtFirstAreListed) {
  // Both devices refused once, then the first once more.
  gInfoRefusals = 3;
  Start();
  EXPECT_EQ(gInfoRefusals.load(), 0);
  EXPECT_TRUE(gDAC && gDAC->isStreamRunning());
  HWND dlg = OpenPreferences();
  for (int id : {IDC_COMBO_AUDIO_IN_DEV, IDC_COMBO_AUDIO_OUT_DEV}) {
    EXPECT_TRUE(Lists(dlg, id, "system")) << id;
    EXPECT_TRUE(Lists(dlg, id, "hbdevice")) << id;
  }
  EXPECT_EQ(Problem(dlg), "");
  EXPECT_EQ(AudioDevicesMissingReason(), "");
  SendMessage(dlg, WM_COMMAND, IDCANCEL, 0);
}

// The machine's JACK shared memory is the whole machine's: with other test
// runs' servers and clients about, a server now and then refuses a client
// itself (the count's as well as the others'). Looked at again until the
// count was answered: then every device is the test's to refuse.
void LookUntilCounted() {
  for (int i = 0; i < 10 && gAudioIDDevNames.empty(); ++i) ProbeAudioIO();
}

TEST_F(ProbeOnABusyServer, AServerThatNeverAnswersIsAskedAFewTimesAndPreferencesSaysWhy) {
  gInfoRefusals = -1;
  Start();
  EXPECT_FALSE(gDAC && gDAC->isStreamRunning());
  LookUntilCounted();
  EXPECT_EQ(AudioDevicesMissingReason(), kRefused);
  // Asked again, but not without end.
  gCountOpens = 0;
  ProbeAudioIO();
  EXPECT_GE(gCountOpens.load(), 2);
  EXPECT_LE(gCountOpens.load(), 4);
  LookUntilCounted();
  EXPECT_EQ(AudioDevicesMissingReason(), kRefused);
  HWND dlg = OpenPreferences();
  EXPECT_EQ(Items(dlg, IDC_COMBO_AUDIO_IN_DEV), std::vector<std::string>());
  EXPECT_EQ(Items(dlg, IDC_COMBO_AUDIO_OUT_DEV), std::vector<std::string>());
  EXPECT_EQ(Problem(dlg), "Jack server not found or connection error!");

  // The server answers again: Apply lists its devices and says nothing more
  // (Apply again, as a user would, after a refusal of the server's own).
  gInfoRefusals = 0;
  for (int i = 0; i < 5 && !(i && Lists(dlg, IDC_COMBO_AUDIO_OUT_DEV, "hbdevice")); ++i)
    SendMessage(dlg, WM_COMMAND, IDC_BUTTON_APPLY, 0);
  EXPECT_TRUE(Lists(dlg, IDC_COMBO_AUDIO_OUT_DEV, "hbdevice"));
  EXPECT_EQ(Problem(dlg), "");
  EXPECT_TRUE(gDAC && gDAC->isStreamRunning());
  SendMessage(dlg, WM_COMMAND, IDOK, 0);
}

// Opening the stream, the audio library counts the devices again.
TEST_F(ProbeOnABusyServer, TheStreamOpensThoughTheCountAtItsOpeningIsRefused) {
  Start();
  HWND dlg = OpenPreferences();
  // Apply's probe counts first, then the opening.
  gCountOpens = 0;
  gCountRefusal = 2;
  SendMessage(dlg, WM_COMMAND, IDC_BUTTON_APPLY, 0);
  EXPECT_GE(gCountOpens.load(), 3);
  EXPECT_TRUE(gDAC && gDAC->isStreamRunning());
  SendMessage(dlg, WM_COMMAND, IDOK, 0);
}

// The look for an audio system that has devices, when the saved one has
// none, asks a busy server again too.
TEST_F(ProbeOnABusyServer, ASavedSystemWithoutDevicesGivesWayToTheBusyServer) {
  int other = -1;  // an audio system without a server here
  for (int i = 0; i < NumAudioDrivers() && other < 0; ++i)
    if (i != JackDriverIndex() && GetAudioDriverName(i) != "ALSA") other = i;
  if (other < 0) GTEST_SKIP() << "no second audio system in this build";
  writeText(SettingsFile(), "[audio]\ndriver=" + std::to_string(other) +
                                "\nindev=system\noutdev=system\n");
  gInfoRefusals = 2;
  Start();
  EXPECT_EQ(gInfoRefusals.load(), 0);
  EXPECT_EQ(gState->mAudioDriverType, JackDriverIndex());
  EXPECT_TRUE(gDAC && gDAC->isStreamRunning());
}

// Killed, a server leaves its socket file behind: nothing listens there,
// and the probe does not ask again.
TEST(ProbeOfAGoneServer, IsOneLook) {
  JackServer server;
  std::string error;
  ASSERT_TRUE(server.Start(&error)) << error;
  const int driver = JackDriverIndex();
  ASSERT_GE(driver, 0);
  HostGlobals host;
  gState->mAudioDriverType = static_cast<uint16_t>(driver);
  ASSERT_TRUE(TryToChangeAudioDriverType());
  server.Kill();
  struct stat st;
  const std::string socket =
      "/dev/shm/jack_" + server.Name() + "_" + std::to_string(getuid()) + "_0";
  EXPECT_EQ(stat(socket.c_str(), &st), 0) << socket << " is not left behind";
  gCountOpens = 0;
  ProbeAudioIO();
  EXPECT_EQ(gCountOpens.load(), 1);
  EXPECT_TRUE(gAudioOutputDevs.empty());
  EXPECT_EQ(AudioDevicesMissingReason(), "Jack offers no output device (is its server running?)");
  server.Stop();
}

}  // namespace
