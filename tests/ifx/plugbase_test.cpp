/*
 * Exercises the plug-in base as a standalone build: channel I/O strings and the connection, label
 * and bus-label setters that follow from them, default and float-buffer processing, locking around
 * processing and GUI parameter changes, editor attach and detach, and MIDI output. ChannelPlug
 * builds a bare IFxStandalone from an I/O string, while TestPlug supplies the parameters and the
 * hooks (onProcess, onParamChange, informed, changes) that the tests inspect. The MIDI tests swap
 * the back end of an RtMidiOut for CaptureApi, so every byte sent is recorded instead of reaching
 * a port.
 */
#include <RtMidi.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "IGraphicsDesktop.h"
#include "test_plug.h"

namespace {

// Only the channel I/O string varies between instances; every other constructor argument is fixed.
class ChannelPlug : public IFxStandalone {
public:
  explicit ChannelPlug(const char* io)
      : IFxStandalone(IFxInstanceInfo(), 0, io, 0, "Channels", "", "Maker", 0x10000, 1, 2, 0, false,
                      false, false, 0) {}
};

// An I/O string with the expected number of pairs and the largest input and output counts among
// them.
struct ChannelCase {
  const char* io;
  int pairs, ins, outs;
};

class ChannelStrings : public ::testing::TestWithParam<ChannelCase> {};

TEST_P(ChannelStrings, GiveThePairsAndTheLargestCounts) {
  ChannelPlug plug(GetParam().io);
  EXPECT_EQ(plug.NChannelIO(), GetParam().pairs);
  EXPECT_EQ(plug.NInChannels(), GetParam().ins);
  EXPECT_EQ(plug.NOutChannels(), GetParam().outs);
}

// Counts are maxima over all pairs, not the first pair's, so "0-2 1-1" gives 1 input and 2
// outputs. Parsing stops at the first token that is not a pair, so "1-1 junk 2-2" keeps only 1-1,
// and an empty string gives no pairs and zero counts.
INSTANTIATE_TEST_SUITE_P(Strings, ChannelStrings,
                         ::testing::Values(ChannelCase{"2-2", 1, 2, 2},
                                           ChannelCase{"1-1 2-2", 2, 2, 2},
                                           ChannelCase{"0-2 1-1", 2, 1, 2},
                                           ChannelCase{"1-1 junk 2-2", 1, 1, 1},
                                           ChannelCase{"", 0, 0, 0}),
                         [](const ::testing::TestParamInfo<ChannelCase>& info) {
                           // Cases are named by index because the I/O strings hold spaces and
                           // hyphens, which test names may not contain.
                           return "case" + std::to_string(info.index);
                         });

TEST(PlugBase, ChannelPairsAndConnections) {
  ChannelPlug plug("1-1 2-2 4-4");
  int in = 0, out = 0;
  // Index 1 is the second pair, 2-2; index 3 is past the three pairs and returns false.
  ASSERT_TRUE(plug.GetChannelIO(1, &in, &out));
  EXPECT_EQ(in, 2);
  EXPECT_EQ(out, 2);
  EXPECT_FALSE(plug.GetChannelIO(3, &in, &out));
  EXPECT_TRUE(plug.LegalIO(2, 2));
  // An input count of -1 matches any pair whose output count fits, here 4-4, while 1-2 matches no
  // pair.
  EXPECT_TRUE(plug.LegalIO(-1, 4));
  EXPECT_FALSE(plug.LegalIO(1, 2));

  // The standalone plug-in connects every channel.
  EXPECT_TRUE(plug.IsInChannelConnected(3));
  // The largest pair, 4-4, gives four inputs, so index 4 is past the end.
  EXPECT_FALSE(plug.IsInChannelConnected(4));
  // Afterwards input 2 reads as disconnected, while input 1 and output 3 stay connected.
  plug.LimitToStereoIO();
  EXPECT_TRUE(plug.IsInChannelConnected(1));
  EXPECT_FALSE(plug.IsInChannelConnected(2));
  EXPECT_TRUE(plug.IsOutChannelConnected(3));
  // A count far past the four outputs is accepted: output 3 goes off and output 0 stays on.
  plug.SetOutputChannelConnections(1, 100, false);
  EXPECT_TRUE(plug.IsOutChannelConnected(0));
  EXPECT_FALSE(plug.IsOutChannelConnected(3));

  plug.SetInputLabel(0, "left in");
  // Index 9 is past the four inputs, so this label is dropped.
  plug.SetInputLabel(9, "ignored");
  EXPECT_STREQ(plug.GetInputLabel(0), "left in");
  plug.SetInputBusLabel(0, "main");
  // Setting bus 0 again replaces its label; bus 2 is refused, and bus 1, never set, reads as an
  // empty string.
  plug.SetInputBusLabel(0, "main 2");
  plug.SetInputBusLabel(2, "refused");
  plug.SetOutputBusLabel(0, "out");
  EXPECT_STREQ(plug.GetInputBusLabel(0), "main 2");
  EXPECT_STREQ(plug.GetInputBusLabel(1), "");
  EXPECT_STREQ(plug.GetOutputBusLabel(0), "out");
}

// TestPlug run standalone reports the standalone API and host and fixed audio settings; 22050
// samples per beat is half a second at 44100 Hz.
TEST(PlugBase, StandaloneDefaults) {
  TestPlug plug;
  EXPECT_EQ(plug.GetAPI(), kAPIStandalone);
  EXPECT_STREQ(plug.GetAPIString(), "Standalone");
  EXPECT_EQ(plug.GetHost(), kHostStandalone);
  EXPECT_EQ(plug.GetHostVersion(true), 10203);
  EXPECT_EQ(plug.GetEffectVersion(false), TestPlug::kVersion);
  char text[32];
  plug.GetEffectVersionStr(text);
  EXPECT_STREQ(text, "v1.2.3");
  EXPECT_EQ(plug.GetBlockSize(), 1024);
  EXPECT_EQ(plug.GetSampleRate(), 44100.0);
  EXPECT_EQ(plug.GetSamplesPerBeat(), 22050.0);
  EXPECT_STREQ(plug.GetBundleID(), "com.test.effect");
  EXPECT_STREQ(plug.GetArchString(), "x64");
  // With no note names the call returns false and leaves the buffer holding an empty string.
  EXPECT_FALSE(plug.MidiNoteName(60, text));
  EXPECT_STREQ(text, "");
}

TEST(PlugBase, NamesLongerThanTheirFieldsAreCut) {
  const std::string longName(300, 'e');
  IFxStandalone other(IFxInstanceInfo(), 0, "1-1", 0, longName.c_str(), longName.c_str(),
                      longName.c_str(), 0, 0, 0, 0, false, false, false, 0);
  // A 300-character name keeps only its first 127 characters.
  EXPECT_EQ(std::string(other.GetEffectName()), longName.substr(0, 127));
  EXPECT_EQ(std::string(other.GetMfrName()), longName.substr(0, 127));
}

TEST(PlugBase, DefaultProcessingCopiesSharedChannelsAndZeroesTheRest) {
  ChannelPlug plug("1-2");
  double in0[4] = {1, 2, 3, 4}, out0[4] = {}, out1[4] = {9, 9, 9, 9};
  double* ins[] = {in0};
  double* outs[] = {out0, out1};
  // With "1-2" output 0 shares a channel with input 0 and gets a copy, while output 1 has no input
  // and is zeroed over its 9s.
  plug.ProcessDoubleReplacing(ins, outs, 4);
  EXPECT_EQ(std::vector<double>(out0, out0 + 4), std::vector<double>(in0, in0 + 4));
  EXPECT_EQ(std::vector<double>(out1, out1 + 4), std::vector<double>(4, 0.0));
}

TEST(PlugBase, FloatBuffersConvertThroughTheScratchBuffers) {
  ChannelPlug plug("2-2");
  // The scratch buffers hold four frames, so the eight frames offered below are cut to four.
  plug.SetBlockSize(4);
  float inL[8] = {1, 2, 3, 4, 5, 6, 7, 8}, inR[4] = {-1, -2, -3, -4};
  float outL[8] = {}, outR[4] = {10, 10, 10, 10};
  float* ins[] = {inL, inR};
  float* outs[] = {outL, outR};
  // Eight frames asked for, four held: only four are touched.
  plug.AttachInputBuffers(0, 2, ins, 8);
  plug.AttachOutputBuffers(0, 2, outs);
  // Accumulating adds the input to what the output holds: outR runs from 10 + -1 = 9 down to 10 +
  // -4 = 6, and outL's last four frames stay zero.
  plug.ProcessBuffersAccumulating(0.0f, 8);
  EXPECT_EQ(std::vector<float>(outR, outR + 4), (std::vector<float>{9, 8, 7, 6}));
  EXPECT_EQ(std::vector<float>(outL, outL + 8), (std::vector<float>{1, 2, 3, 4, 0, 0, 0, 0}));
}

TEST(PlugBase, SetBlockSizeZeroesScratchOnlyOnChange) {
  ChannelPlug plug("1-1");
  plug.SetBlockSize(4);
  // With input 0 disconnected, processing reads its scratch buffer rather than any attached input.
  plug.SetInputChannelConnections(0, 1, false);
  float in[4] = {1, 1, 1, 1}, out[4] = {};
  float* outs[] = {out};
  plug.AttachOutputBuffers(0, 1, outs);
  // A disconnected input reads its scratch buffer, which is zero.
  plug.ProcessBuffers(0.0f, 4);
  EXPECT_EQ(out[0], 0.0f);

  plug.SetInputChannelConnections(0, 1, true);
  float* ins[] = {in};
  plug.AttachInputBuffers(0, 1, ins, 4);  // scratch now holds ones
  // Disconnecting again leaves the ones in scratch, so the next pass shows whether SetBlockSize
  // cleared them.
  plug.SetInputChannelConnections(0, 1, false);
  plug.SetBlockSize(4);  // unchanged size: contents kept
  plug.ProcessBuffers(0.0f, 4);
  EXPECT_EQ(out[3], 1.0f);
  plug.SetBlockSize(64);  // new size: zeroed, and the slot follows the new block
  // The outputs are attached again after the resize, before processing.
  plug.AttachOutputBuffers(0, 1, outs);
  plug.ProcessBuffers(0.0f, 4);
  EXPECT_EQ(out[3], 0.0f);
}

TEST(PlugBase, MutexIsHeldAroundProcessingAndEditorChanges) {
  TestPlug plug;
  MutexProbe probe;
  bool heldDuringCall = false;
  // Runs inside the call under test: a probe thread tries the mutex, and if it cannot enter within
  // 50 the call must be holding it.
  auto check = [&] {
    probe.Start(plug.GetMutex());
    heldDuringCall = !probe.EnteredWithin(50);
  };

  // The probe itself gets in when nobody holds the mutex.
  MutexProbe free;
  // Control run: the probe enters a free mutex, so a later failure to enter can only mean the
  // mutex was held.
  free.Start(plug.GetMutex());
  free.Join();
  EXPECT_TRUE(free.Entered());

  plug.onProcess = check;
  double buf[8] = {};
  double* io[] = {buf, buf};
  plug.LockMutexAndProcessDoubleReplacing(io, io, 8);
  probe.Join();
  EXPECT_TRUE(heldDuringCall);
  // The probe got in once the call returned, so the lock was released.
  EXPECT_TRUE(probe.Entered());

  MutexProbe probe2;
  heldDuringCall = false;
  plug.onProcess = nullptr;
  plug.onParamChange = [&] {
    probe2.Start(plug.GetMutex());
    heldDuringCall = !probe2.EnteredWithin(50);
  };
  // Normalised 0.75 on the gain range -12..12 gives -12 + 0.75 * 24 = 6 dB; informed records the
  // normalised value, and changes records the index once.
  plug.SetParameterFromGUI(TestPlug::kGain, 0.75);
  probe2.Join();
  EXPECT_TRUE(heldDuringCall);
  EXPECT_DOUBLE_EQ(plug.GetParam(TestPlug::kGain)->Value(), 6.0);
  ASSERT_EQ(plug.informed.size(), 1u);
  EXPECT_EQ(plug.informed[0], (std::pair<int, double>(TestPlug::kGain, 0.75)));
  EXPECT_EQ(plug.changes, std::vector<int>{TestPlug::kGain});
}

TEST(PlugBase, SetParameterFromGUIIgnoresBadIndicesAndNaN) {
  TestPlug plug;
  // -1 and kNumParams lie outside the parameter indices and NaN is no value; each is dropped, so
  // nothing is reported and steps keeps 5.
  plug.SetParameterFromGUI(-1, 0.5);
  plug.SetParameterFromGUI(TestPlug::kNumParams, 0.5);
  plug.SetParameterFromGUI(TestPlug::kSteps, std::nan(""));
  EXPECT_TRUE(plug.changes.empty());
  EXPECT_EQ(plug.GetParam(TestPlug::kSteps)->Value(), 5.0);
}

// Records every value the plug-in pushes and each PrepDraw, and sets the caller's flag on
// destruction so a test can see the editor gone.
class FakeEditor : public IGraphicsDesktop {
public:
  FakeEditor(IFxBase* plug, bool* deleted, int w = 650, int h = 830)
      : IGraphicsDesktop(plug, w, h), mDeleted(deleted) {}
  ~FakeEditor() override { *mDeleted = true; }
  void SetParameterFromPlug(int idx, double v, bool normalized) override {
    pushed.push_back({idx, v, normalized});
  }
  void PrepDraw() override { ++prepared; }

  struct Push {
    int idx;
    double value;
    bool normalized;
  };
  std::vector<Push> pushed;
  int prepared = 0;

private:
  bool* mDeleted;
};

// Reports a fixed frame (left 100, top 50, right 900, bottom 1000) and records the last frame set.
class FakeWindow : public IFxHostWindow {
public:
  bool GetFrame(int* l, int* t, int* r, int* b) override {
    *l = 100, *t = 50, *r = 900, *b = 1000;
    return true;
  }
  void SetFrame(int x, int y, int w, int h) override { frame = {x, y, w, h}; }
  std::vector<int> frame;
};

TEST(PlugBase, AnAttachedEditorGetsNormalisedValuesAndLetsGoWhenDeleted) {
  bool deleted = false;
  {
    TestPlug plug;
    EXPECT_EQ(plug.GetParamView(), nullptr);
    plug.RedrawParamControls();  // no editor: nothing to do

    FakeEditor* editor = new FakeEditor(&plug, &deleted);
    // Attaching pushes each of the four parameters normalised and prepares drawing once.
    editor->AttachToPlug();
    EXPECT_EQ(plug.GetParamView(), editor);
    ASSERT_EQ(editor->pushed.size(), 4u);
    EXPECT_EQ(editor->pushed[0].value, 0.5);  // gain 0 dB on -12..12
    EXPECT_TRUE(editor->pushed[0].normalized);
    EXPECT_EQ(editor->prepared, 1);

    editor->pushed.clear();
    // A redraw pushes plain values, so steps reads 5.0 rather than a fraction.
    plug.RedrawParamControls();
    ASSERT_EQ(editor->pushed.size(), 4u);
    EXPECT_EQ(editor->pushed[2].value, 5.0);  // plain values this time
    EXPECT_FALSE(editor->pushed[2].normalized);

    FakeWindow window;
    plug.SetHostWindow(&window);
    plug.ResizeGraphics(650, 830);
    // The window keeps its left edge and its bottom edge at 1000: y = 1000 - 22 - 830 = 148, and
    // the height 852 is the editor's 830 plus 22.
    EXPECT_EQ(window.frame, (std::vector<int>{100, 1000 - 22 - 830, 650, 852}));

    // Whoever made the editor deletes it; the plug-in then shows nothing.
    delete editor;
    EXPECT_TRUE(deleted);
    // Deleting the editor detaches it, so the redraw after it has nothing to reach.
    EXPECT_EQ(plug.GetParamView(), nullptr);
    plug.RedrawParamControls();
  }
}

TEST(PlugBase, ResizeGraphicsWithoutEditorLeavesTheWindow) {
  TestPlug plug;
  FakeWindow window;
  plug.SetHostWindow(&window);
  // With no editor attached no frame is set, so the recorded frame stays empty.
  plug.ResizeGraphics(10, 10);
  EXPECT_TRUE(window.frame.empty());
}

// Captures what reaches a MIDI output port.
class CaptureApi : public MidiOutApi {
public:
  RtMidi::Api getCurrentApi() override { return RtMidi::RTMIDI_DUMMY; }
  void openPort(unsigned int, const std::string&) override {}
  void openVirtualPort(const std::string&) override {}
  void closePort() override {}
  void setClientName(const std::string&) override {}
  void setPortName(const std::string&) override {}
  unsigned int getPortCount() override { return 0; }
  std::string getPortName(unsigned int) override { return ""; }
  // Copies each message's bytes so the test can compare them after the send returns.
  void sendMessage(const unsigned char* m, size_t n) override { sent.emplace_back(m, m + n); }
  std::vector<std::vector<unsigned char>> sent;

protected:
  void initialize(const std::string&) override {}
};

class CaptureMidiOut : public RtMidiOut {
public:
  // The JACK back end needs no server until a port opens.
  CaptureMidiOut() : RtMidiOut(RtMidi::UNIX_JACK) {
    // Drops the back end the constructor made and installs CaptureApi in its place; api keeps the
    // typed pointer so tests can read sent.
    delete rtapi_;
    api = new CaptureApi;
    rtapi_ = api;
  }
  CaptureApi* api;
};

// Whether the plug-in does MIDI, the output channel it is given, the status sent, and the status
// expected at the port.
struct MidiCase {
  bool doesMidi;
  int channel;
  uint8_t status;
  int sentStatus;  // -1: nothing sent
};

class SendMidi : public ::testing::TestWithParam<MidiCase> {};

TEST_P(SendMidi, RewritesTheChannelOfChannelMessages) {
  const MidiCase& c = GetParam();
  CaptureMidiOut out;
  unsigned short channel = static_cast<unsigned short>(c.channel);
  // The channel is passed by pointer, so the plug-in reads the test's value when it sends.
  TestPlug plug(true, 4, c.doesMidi, &out, &channel);
  IMidiMsg msg(0, c.status, 60, 100);
  const bool sent = plug.SendMidiMsg(&msg);
  EXPECT_EQ(sent, c.sentStatus >= 0);
  if (c.sentStatus < 0) {
    EXPECT_TRUE(out.api->sent.empty());
  } else {
    ASSERT_EQ(out.api->sent.size(), 1u);
    EXPECT_EQ(out.api->sent[0],
              (std::vector<unsigned char>{static_cast<unsigned char>(c.sentStatus), 60, 100}));
  }
  EXPECT_EQ(msg.mStatus, c.status);  // the caller's message is left alone
}

// Channels 1 to 16 replace the status's low nibble with channel - 1: 10 on 0x90 gives 0x99, 16 on
// 0xB3 gives 0xBF. Channels 0 and 17 leave the status as it is, as does 0xF8, which carries no
// channel; a plug-in without MIDI sends nothing and returns false.
INSTANTIATE_TEST_SUITE_P(Channels, SendMidi,
                         ::testing::Values(MidiCase{true, 0, 0x93, 0x93},
                                           MidiCase{true, 10, 0x90, 0x99},
                                           MidiCase{true, 16, 0xB3, 0xBF},
                                           MidiCase{true, 17, 0x93, 0x93},
                                           MidiCase{true, 10, 0xF8, 0xF8},  // no channel
                                           MidiCase{false, 10, 0x90, -1}),
                         [](const ::testing::TestParamInfo<MidiCase>& info) {
                           // The status is printed in decimal, so names hold only letters, digits
                           // and underscores.
                           return std::string(info.param.doesMidi ? "midi" : "nomidi") +
                                  "_channel" + std::to_string(info.param.channel) + "_status" +
                                  std::to_string(info.param.status);
                         });

TEST(PlugBase, MidiPassesThroughProcessMidiMsgAndSysEx) {
  CaptureMidiOut out;
  TestPlug withMidi(true, 4, true, &out, nullptr);
  IMidiMsg msg(0, 0x80, 1, 2);
  // ProcessMidiMsg forwards the message as the first send; the SysEx bytes go out unchanged as the
  // second.
  withMidi.ProcessMidiMsg(&msg);
  const uint8_t bytes[] = {0xF0, 0x01, 0xF7};
  ISysEx sysex(0, bytes, 3);
  EXPECT_TRUE(withMidi.SendSysEx(&sysex));
  ASSERT_EQ(out.api->sent.size(), 2u);
  EXPECT_EQ(out.api->sent[1], (std::vector<unsigned char>{0xF0, 0x01, 0xF7}));

  IMidiMsg a(0, 0x90, 60, 1), b(0, 0x80, 60, 0);
  KIT_PtrList<IMidiMsg> list;
  list.Add(&a);
  list.Add(&b);
  // Each message in the list goes out on its own: two more sends, four in all.
  EXPECT_TRUE(withMidi.SendMidiMsgs(&list));
  EXPECT_EQ(out.api->sent.size(), 4u);

  // Without an output, every send path returns false.
  TestPlug noOutput(true, 4, true, nullptr, nullptr);
  EXPECT_FALSE(noOutput.SendMidiMsg(&msg));
  EXPECT_FALSE(noOutput.SendSysEx(&sysex));
  EXPECT_FALSE(noOutput.SendMidiMsgs(&list));
}

}  // namespace
