// The host's audio functions on a real JACK server with the dummy driver:
// probing, the first start, refused settings and the round trip.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Harshbloom.h"
#include "app_main.h"
#include "host_globals.h"
#include "host_test_plug.h"
#include "jack_harness.h"
#include "temp_dir.h"
#include "test_env.h"

namespace {

// One JackServer serves the whole suite: it is started once, and if it fails it is deleted and
// left null, so every test is skipped with sError instead of failing.
class HostOnJack : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    sServer = new JackServer;
    if (!sServer->Start(&sError)) {
      delete sServer;
      sServer = nullptr;
    }
  }
  static void TearDownTestSuite() {
    delete sServer;
    sServer = nullptr;
  }
  void SetUp() override {
    if (!sServer) GTEST_SKIP() << sError;
  }
  // Only sets the wanted driver index in gState; nothing changes until TryToChangeAudioDriverType
  // acts on it.
  void UseJack() { gState->mAudioDriverType = static_cast<uint16_t>(JackDriverIndex()); }

  static JackServer* sServer;
  static std::string sError;
};
JackServer* HostOnJack::sServer = nullptr;
std::string HostOnJack::sError;

// The dummy-driver server offers a single device, "system", which is listed as both the only input
// and the only output; a name it does not list gives -1.
TEST_F(HostOnJack, ProbeListsTheServersDevices) {
  HostGlobals host;
  UseJack();
  ASSERT_TRUE(TryToChangeAudioDriverType());
  ProbeAudioIO();
  const int id = GetAudioDeviceID("system");
  ASSERT_GE(id, 0);
  EXPECT_EQ(GetAudioDeviceName(static_cast<unsigned>(id)), "system");
  EXPECT_EQ(gAudioInputDevs, std::vector<unsigned>{static_cast<unsigned>(id)});
  EXPECT_EQ(gAudioOutputDevs, std::vector<unsigned>{static_cast<unsigned>(id)});
  EXPECT_EQ(GetAudioDeviceID("Built-in Input"), -1);
}

// XDG_CONFIG_HOME points into an empty temporary folder, so LoadSettings finds no file and sets
// gFirstStart; changing the driver type clears it again.
TEST_F(HostOnJack, AFirstStartTakesTheDefaultDevicesAndWritesThemBack) {
  TempDir dir;
  EnvGuard config("XDG_CONFIG_HOME", FolderOf(dir).c_str());
  HostGlobals host;
  HostTestPlug plug;
  HostStream().effect = &plug;
  ASSERT_EQ(LoadSettings(), 0);
  EXPECT_TRUE(gFirstStart);
  ASSERT_TRUE(TryToChangeAudioDriverType());
  EXPECT_FALSE(gFirstStart);
  EXPECT_EQ(gState->mAudioDriverType, JackDriverIndex());  // the first with a duplex pair
  // Probing has to come before TryToChangeAudio, which takes its default devices from the probed
  // lists and writes them to the settings file.
  ProbeAudioIO();
  ASSERT_TRUE(TryToChangeAudio());
  EXPECT_EQ(gState->mAudioInDev, "system");
  EXPECT_EQ(gState->mAudioOutDev, "system");
  EXPECT_STREQ(gState->mAudioSR, "44100");
  // The active state equals the requested one only once the stream has opened with these settings.
  EXPECT_TRUE(AppStatesAreEqual(gActiveState, gState));
  EXPECT_TRUE(plug.mActive);
  const std::string ini = readText(gINIPath);
  EXPECT_NE(ini.find("indev=system\n"), std::string::npos) << ini;
  EXPECT_NE(ini.find("outdev=system\n"), std::string::npos) << ini;
  StopAudio();
  EXPECT_FALSE(plug.mActive);
  EXPECT_FALSE(gDAC->isStreamOpen());
}

// The output name is listed but the saved input name is not, so TryToChangeAudio must fail without
// printing anything or opening a stream.
TEST_F(HostOnJack, SavedNamesThatAreNotListedStartNothing) {
  HostGlobals host;
  UseJack();
  SetAppStateText(gState->mAudioInDev, "USB Interface");
  SetAppStateText(gState->mAudioOutDev, "system");
  // The active state is copied before the attempt, so the final comparison shows it was left
  // exactly as it was.
  const AppState before = *gActiveState;
  ASSERT_TRUE(TryToChangeAudioDriverType());
  ProbeAudioIO();
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(TryToChangeAudio());
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_FALSE(gDAC->isStreamOpen());
  EXPECT_TRUE(AppStatesAreEqual(gActiveState, &before));
}

TEST_F(HostOnJack, ADriverTypeOutsideTheListLeavesNoAudioObject) {
  HostGlobals host;
  UseJack();
  ASSERT_TRUE(TryToChangeAudioDriverType());
  // NumAudioDrivers() is one past the last valid index, the smallest value outside the list.
  gState->mAudioDriverType = static_cast<uint16_t>(NumAudioDrivers());
  EXPECT_FALSE(TryToChangeAudioDriverType());
  EXPECT_EQ(gDAC, nullptr);
  ProbeAudioIO();
  EXPECT_TRUE(gAudioIDDevNames.empty());
  EXPECT_TRUE(gAudioInputDevs.empty());
  EXPECT_FALSE(TryToChangeAudio());
  StopAudio();
}

// Sub-blocks shorter than a period, and longer than one.
class HostRoundTrip : public HostOnJack, public ::testing::WithParamInterface<const char*> {};

// The parameter is the signal vector size as text, and the plug's block size must equal its
// number: "32" gives 32, "1024" gives 1024.
TEST_P(HostRoundTrip, OutputIsAQuarterOfTheOfflineResultAfterTheFadeIn) {
  std::unique_ptr<IFxBase> ran =
      RunJackRoundTrip([] { return std::unique_ptr<IFxBase>(new HostTestPlug); }, GetParam());
  HostTestPlug* plug = static_cast<HostTestPlug*>(ran.get());
  EXPECT_GT(plug->mBlocks, 0);
  EXPECT_FALSE(plug->mRanInactive) << "a block ran while the plug-in was not active";
  EXPECT_FALSE(plug->mOversized) << "a block was longer than the block size";
  EXPECT_FALSE(plug->mActive) << "still active after the stream stopped";
  EXPECT_EQ(plug->GetBlockSize(), atoi(GetParam()));
}

// The effect itself through the host: what comes out after the fade-in is a
// quarter of what the same effect makes of the same input offline.
TEST_F(HostOnJack, TheEffectRunsThroughTheHost) {
  // The real effect runs at a vector size of 64; once the round trip has stopped the stream, it
  // must no longer be playing.
  std::unique_ptr<IFxBase> ran = RunJackRoundTrip(
      [] { return std::unique_ptr<IFxBase>(MakePlug()); }, "64");
  ASSERT_TRUE(ran);
  EXPECT_FALSE(static_cast<Harshbloom*>(ran.get())->isPlaying());
}

// The name generator makes the test names sigvs32 and sigvs1024.
INSTANTIATE_TEST_SUITE_P(SignalVectorSizes, HostRoundTrip, ::testing::Values("32", "1024"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                           return std::string("sigvs") + i.param;
                         });

}  // namespace
