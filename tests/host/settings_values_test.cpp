// What settings.ini gets back: the channels as the stream connects them, and
// device and port names whole, however long.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "app_main.h"
#include "host_globals.h"
#include "temp_dir.h"
#include "test_env.h"

namespace {

class SettingsValues : public ::testing::Test {
protected:
  std::string File() const { return dir.path("cfg/Harshbloom/settings.ini"); }
  void SetUp() override {
    ASSERT_EQ(mkdir(dir.path("cfg").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(dir.path("cfg/Harshbloom").c_str(), 0700), 0);
  }
  // The value of key in the file's section, "" when it has none.
  std::string Written(const std::string& key, const std::string& section = "audio") const {
    const std::string text = readText(File());
    const size_t audio = text.find("[" + section + "]\n");
    const size_t at = text.find("\n" + key + "=", audio);
    if (audio == std::string::npos || at == std::string::npos) return std::string();
    const size_t from = at + key.size() + 2;
    return text.substr(from, text.find('\n', from) - from);
  }

  TempDir dir;
  EnvGuard config{"XDG_CONFIG_HOME", dir.path("cfg").c_str()};
  HostGlobals host;
};

// The stream takes the left channel and the one after it: the right channel
// read is that one, and the file says so.
TEST_F(SettingsValues, ChannelsAreWrittenAsTheStreamConnectsThem) {
  const struct {
    const char* file;
    unsigned in1, in2, out1, out2;
  } cases[] = {
      {"in1=2\nin2=2\n", 2, 3, 1, 2},
      {"in1=3\nin2=1\n", 3, 4, 1, 2},
      {"out1=2\nout2=2\n", 1, 2, 2, 3},
      {"out1=3\nout2=1\n", 1, 2, 3, 4},
      {"in1=1\nin2=2\nout1=7\nout2=8\n", 1, 2, 7, 8},
      {"in1=5\nout1=9\n", 5, 6, 9, 10},
      {"in1=0\nin2=7\nout1=4\nout2=65535\n", 1, 2, 4, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    writeText(File(), std::string("[audio]\n") + c.file);
    ASSERT_EQ(LoadSettings(), 0);
    EXPECT_EQ(gState->mAudioInChanL, c.in1);
    EXPECT_EQ(gState->mAudioInChanR, c.in2);
    EXPECT_EQ(gState->mAudioOutChanL, c.out1);
    EXPECT_EQ(gState->mAudioOutChanR, c.out2);
    EXPECT_EQ(Written("in1"), std::to_string(c.in1));
    EXPECT_EQ(Written("in2"), std::to_string(c.in2));
    EXPECT_EQ(Written("out1"), std::to_string(c.out1));
    EXPECT_EQ(Written("out2"), std::to_string(c.out2));
  }
}

// Audio and MIDI systems give long device and port names (PulseAudio
// descriptions, USB devices, ALSA client and port names together): cut, a
// saved name would never match its device again.
TEST_F(SettingsValues, DeviceNamesOfAnyLengthRoundTrip) {
  std::string in(200, 'i'), out;
  in.replace(0, 12, "USB Audio: \xC3\xA9");
  for (int i = 0; out.size() < 5000; ++i) out += (i ? " Output " : "Output ") + std::to_string(i);
  const std::string midiIn = "USB MIDI Keyboard:" + std::string(150, 'k') + " 20:0",
                    midiOut = std::string(1000, 'o');
  writeText(File(), "[audio]\nindev=" + in + "\noutdev=" + out + "\n[midi]\nindev=" + midiIn +
                        "\noutdev=" + midiOut + "\n");
  ASSERT_EQ(LoadSettings(), 0);
  EXPECT_EQ(gState->mAudioInDev, in);
  EXPECT_EQ(gState->mAudioOutDev, out);
  EXPECT_EQ(gState->mMidiInDev, midiIn);
  EXPECT_EQ(gState->mMidiOutDev, midiOut);
  EXPECT_EQ(Written("indev"), in);
  EXPECT_EQ(Written("outdev"), out);
  EXPECT_EQ(Written("indev", "midi"), midiIn);
  EXPECT_EQ(Written("outdev", "midi"), midiOut);

  // Chosen in the program, saved, and read at the next start.
  const std::string chosen = std::string(300, 'c') + " (analog stereo)";
  const std::string chosenPort = midiIn + " (second)";
  gState->mAudioInDev = chosen;
  gState->mMidiInDev = chosenPort;
  ASSERT_TRUE(UpdateINI());
  const AppState saved = *gState;
  ASSERT_EQ(LoadSettings(), 0);
  EXPECT_EQ(gState->mAudioInDev, chosen);
  EXPECT_EQ(gState->mMidiInDev, chosenPort);
  EXPECT_TRUE(AppStatesAreEqual(gState, &saved));
  EXPECT_EQ(Written("indev"), chosen);
  EXPECT_EQ(Written("indev", "midi"), chosenPort);

  // Names alike in their first hundred bytes are different ports.
  AppState other = saved;
  other.mMidiInDev = midiIn + " (third)";
  EXPECT_FALSE(AppStatesAreEqual(&other, &saved));
  EXPECT_FALSE(MIDISettingsInStateAreEqual(&other, &saved));
}

}  // namespace
