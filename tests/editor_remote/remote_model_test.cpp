// The plug-in editor's model on its own, without a host or a plug-in: what
// the plug-in tells it (a program, a curve, pictures, meters) is what it
// shows, and each edit goes to the plug-in once, as the message it is, with
// the files it writes itself read back whole.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "DrawnCurve.h"
#include "HarshbloomFiles.h"
#include "HarshbloomPrograms.h"
#include "HarshbloomRemoteModel.h"
#include "programs/ParameterTags.h"
#include "temp_dir.h"

namespace {

namespace Tags = Rawnfield::Harshbloom;
using Model = HarshbloomRemoteModel;

// The plug-in's side, written down.
class RecordingSink : public Model::Sink {
public:
  std::vector<std::string> sent;
  std::vector<double> curve;
  std::vector<double> view;
  void sendCurve(const double* values, int count) override {
    sent.push_back("curve");
    curve.assign(values, values + count);
  }
  void sendCurveAction(int action) override { sent.push_back("action " + std::to_string(action)); }
  void sendProgram(int index) override { sent.push_back("program " + std::to_string(index)); }
  void sendName(const char* name) override { sent.push_back(std::string("name ") + name); }
  void sendView(const double* v, int count) override {
    sent.push_back("view");
    view.assign(v, v + count);
  }
  void sendPeakReset(int number) override { sent.push_back("reset " + std::to_string(number)); }
  void sendFile(bool program, const std::string& path) override {
    sent.push_back(std::string(program ? "program file " : "curve file ") + path);
  }
  void askProgram() override { sent.push_back("ask"); }
};

// The host's side: the ports the model writes.
class RecordingHost : public IFxHost {
public:
  std::vector<int> written;
  void InformHostOfParamChange(int idx, double) override { written.push_back(idx); }
};

class RemoteModel : public ::testing::Test {
protected:
  void SetUp() override {
    model.reset(new Model(&sink));
    model->plug().SetHostCallbacks(&host);
  }
  void TearDown() override { model->plug().SetHostCallbacks(nullptr); }

  // A state as the plug-in sends it.
  static std::vector<unsigned char> chunkOf(const HarshbloomState& state) {
    ByteChunk chunk;
    EXPECT_TRUE(state.write(&chunk));
    return std::vector<unsigned char>(chunk.GetBytes(), chunk.GetBytes() + chunk.Size());
  }
  bool Take(const HarshbloomState& state, const char* name, double rate = 48000.0) {
    const std::vector<unsigned char> bytes = chunkOf(state);
    return model->takeProgram(bytes.data(), bytes.size(), name, rate);
  }
  double Value(int param) { return model->plug().GetParam(param)->Value(); }

  RecordingSink sink;
  RecordingHost host;
  std::unique_ptr<Model> model;
};

// A program of the plug-in: its values, curve and name shown, its rate in
// the texts; the configuration taken the first time only, the editor's own
// stand kept after that; a chunk that does not read changes nothing.
TEST_F(RemoteModel, ThePluginsProgramIsWhatItShows) {
  Rawnfield::DrawnCurve drawn(133);
  model->attachDrawnCurve(&drawn);
  HarshbloomState state;
  state.values[Tags::kQuantization] = 0.5;
  state.values[Tags::kDistortionType] = 5.0 / 42.0;
  for (int i = 0; i < HarshbloomState::kCurveSize; ++i) state.curve[i] = std::sin(i * 0.01);
  state.config.visibleTab = 2;
  state.config.scopeZoom = 250;
  ASSERT_TRUE(Take(state, "My Own Program"));
  EXPECT_EQ(Value(Tags::kQuantization), 0.5);
  EXPECT_EQ(model->heldValue(Tags::kDistortionType), 5.0 / 42.0);
  EXPECT_EQ(model->textContext().sampleRate, 48000.0);
  EXPECT_EQ(model->config().visibleTab, 2.0);
  EXPECT_STREQ(model->plug().GetPresetName(model->plug().GetCurrentPresetIdx()), "My Own Program");
  // The drawing shows the curve the other way up, column k the entry at k/133.
  for (int k : {0, 40, 132})
    EXPECT_EQ(drawn.value(k), -state.curve[static_cast<int>(std::floor(k / 133.0 * 511))]) << k;
  EXPECT_TRUE(model->takeDirty(HarshbloomModel::kConfigViews));
  EXPECT_TRUE(model->takeDirty(HarshbloomModel::kPresetDisplay));

  // The editor moves on; the plug-in's next program does not move it back.
  model->setPage(HarshbloomModel::kScopePage);
  state.config.visibleTab = 0;
  state.config.setText(Rawnfield::PlugConfig::kLastCurveFile, "/a/curve.csv");
  ASSERT_TRUE(Take(state, "My Own Program"));
  EXPECT_EQ(model->config().visibleTab, 1.0);
  EXPECT_EQ(model->config().scopeZoom, 250.0);
  EXPECT_STREQ(model->config().getText(Rawnfield::PlugConfig::kLastCurveFile), "/a/curve.csv");

  // A factory program's name is that program's place.
  ASSERT_TRUE(Take(state, model->plug().GetPresetName(7)));
  EXPECT_EQ(model->plug().GetCurrentPresetIdx(), 7);
  EXPECT_EQ(Value(Tags::kQuantization), 0.5);

  const std::vector<unsigned char> bytes = chunkOf(state);
  EXPECT_FALSE(model->takeProgram(bytes.data(), bytes.size() - 1, "Cut", 96000.0));
  EXPECT_EQ(model->textContext().sampleRate, 48000.0);
  EXPECT_EQ(model->plug().GetCurrentPresetIdx(), 7);
  // None of it went back to the plug-in or the host.
  EXPECT_EQ(sink.sent, (std::vector<std::string>{"view"}));
  EXPECT_TRUE(host.written.empty());
}

// The user's edits, each once and as what it is; settings that do not
// change say nothing.
TEST_F(RemoteModel, EachEditGoesToThePluginOnce) {
  model->setPage(HarshbloomModel::kAboutPage);
  model->setPage(HarshbloomModel::kAboutPage);
  EXPECT_EQ(model->zoomScope(true, 2), 120.0);
  model->setDrawMode(Rawnfield::kScopeDrawMirrored);
  model->curveAction(Rawnfield::Types::kSmoothCurve);
  model->resetPeaks();
  model->loadProgramFile("/p.rn");
  model->importCurveFile("/c.wav", true);
  model->renameProgram("Renamed");
  EXPECT_EQ(sink.sent, (std::vector<std::string>{"view", "view", "view", "action 2", "reset 1",
                                                 "program file /p.rn", "curve file /c.wav",
                                                 "name Renamed"}));
  EXPECT_EQ(sink.view, (std::vector<double>{2, 2, 1, 1, 120}));

  // A factory program: its values shown at once, the plug-in told of the
  // program once (and asked for it when its type brings another curve);
  // no port is written, or a host would play the values before the
  // program's change.
  sink.sent.clear();
  host.written.clear();
  const double type = Value(Tags::kDistortionType);
  model->choosePreset(3);
  if (Value(Tags::kDistortionType) == type)
    EXPECT_EQ(sink.sent, (std::vector<std::string>{"program 3"}));
  else
    EXPECT_EQ(sink.sent, (std::vector<std::string>{"ask", "program 3"}));
  EXPECT_TRUE(host.written.empty()) << host.written.size() << " ports written";
  const HarshbloomState* third = HarshbloomPrograms::factory(3);
  ASSERT_NE(third, nullptr);
  for (int p = 0; p < HarshbloomState::kNumParams; ++p) {
    if (!std::isnan(third->values[p])) {
      EXPECT_EQ(Value(p), third->values[p]) << p;
    }
  }
  // One outside the list does nothing.
  sink.sent.clear();
  model->choosePreset(1000);
  EXPECT_TRUE(sink.sent.empty());
}

// A category heading's slot is refused with a reason: nothing goes to the
// plug-in or the host's ports, the editor stays on its program.
TEST_F(RemoteModel, AHeadingIsNoProgramToChoose) {
  model->choosePreset(3);
  const int shown = model->plug().GetCurrentPresetIdx();
  std::vector<double> values;
  for (int p = 0; p < HarshbloomState::kNumParams; ++p) values.push_back(Value(p));
  sink.sent.clear();
  host.written.clear();
  testing::internal::CaptureStderr();
  model->choosePreset(13);  // "### HARDCORE ###"
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("13, \"### HARDCORE ###\", is the heading of the programs after it, not a "
                      "program"),
            std::string::npos)
      << said;
  EXPECT_TRUE(sink.sent.empty());
  EXPECT_TRUE(host.written.empty());
  EXPECT_EQ(model->plug().GetCurrentPresetIdx(), shown);
  for (int p = 0; p < HarshbloomState::kNumParams; ++p) {  // a reserved one holds NaN
    if (!std::isnan(values[p])) {
      EXPECT_EQ(Value(p), values[p]) << p;
    }
  }
}

// The editor's step buttons pass over a heading to the program beyond it,
// one way and the other, by one or by ten; a step past either end of the
// list, or onto headings to its end, does nothing.
TEST_F(RemoteModel, StepsPassOverHeadings) {
  auto heading = [&](int i) { return strchr(model->plug().GetPresetName(i), '#') != nullptr; };
  const int count = model->plug().NPresets();
  ASSERT_TRUE(heading(13));  // "### HARDCORE ###"
  struct Step {
    int from, step, lands;
  };
  const Step steps[] = {{12, 1, 14}, {14, -1, 12}, {3, 10, 14}, {23, -10, 12}, {1, -1, 0},
                        {0, -1, 0},  {count - 1, 1, count - 1}};
  for (const Step& s : steps) {
    SCOPED_TRACE(std::to_string(s.from) + " by " + std::to_string(s.step));
    ASSERT_FALSE(heading(s.from));
    model->choosePreset(s.from);
    ASSERT_EQ(model->plug().GetCurrentPresetIdx(), s.from);
    sink.sent.clear();
    model->stepPreset(s.step);
    EXPECT_EQ(model->plug().GetCurrentPresetIdx(), s.lands);
    EXPECT_EQ(sink.sent.empty(), s.lands == s.from);
  }
}

// A new distortion type, from the host or the user, asks the plug-in for
// its program once (its curve); the same type again, or a program from the
// plug-in, asks nothing.
TEST_F(RemoteModel, ANewTypeAsksForTheProgramOnce) {
  model->takeValue(Tags::kDistortionType, 12.0 / 42.0);
  model->takeValue(Tags::kDistortionType, 12.0 / 42.0);
  model->plug().SetParameterFromGUI(Tags::kDistortionType, 12.2 / 42.0);  // the same type
  EXPECT_EQ(sink.sent, (std::vector<std::string>{"ask"}));
  model->plug().SetParameterFromGUI(Tags::kDistortionType, 30.0 / 42.0);
  EXPECT_EQ(sink.sent, (std::vector<std::string>{"ask", "ask"}));
  HarshbloomState state;
  state.values[Tags::kDistortionType] = 2.0 / 42.0;
  ASSERT_TRUE(Take(state, nullptr));
  EXPECT_EQ(sink.sent.size(), 2u);
}

// The drawing goes to the plug-in as the curve's values, the right way up,
// and is what a saved program holds until the plug-in sends another.
TEST_F(RemoteModel, ADrawnCurveGoesOutAsTheCurvesValues) {
  Rawnfield::DrawnCurve drawn(133);
  model->attachDrawnCurve(&drawn);
  for (int k = 0; k < 133; ++k) drawn.setCurveValue(k, 0.5 * std::cos(k * 0.1));
  model->curveDrawn();
  ASSERT_EQ(sink.curve.size(), static_cast<size_t>(Model::kCurveSize));
  for (int i : {0, 100, 511})
    EXPECT_EQ(sink.curve[i], -drawn.getCurveValue(i / 512.0)) << i;
  HarshbloomState shown;
  model->programOf(&shown);
  EXPECT_EQ(std::vector<double>(shown.curve, shown.curve + HarshbloomState::kCurveSize), sink.curve);
  EXPECT_EQ(model->curveView(), HarshbloomModel::kDistortionView);
}

// Peaks measured before the plug-in took a Reset are left out until it says
// it took it, or a second has gone by; levels and the scope come all along.
TEST_F(RemoteModel, PeaksWaitForTheResetToBeTaken) {
  const float before[] = {0.9f, 0.8f, 0.5f, 0.4f, 0.1f, 0.2f, 0.3f, 0.4f};
  model->takeMeters(before, 8, 0, 10.0);
  EXPECT_FLOAT_EQ(model->maxLevel(), 0.9f);
  model->resetPeaks();
  EXPECT_EQ(model->maxLevel(), 0.0);
  model->takeMeters(before, 8, 0, 10.1);
  EXPECT_EQ(model->maxLevel(), 0.0);
  EXPECT_FLOAT_EQ(model->level(1), 0.4f);
  const float after[] = {0.2f, 0.1f, 0.5f, 0.4f};
  model->takeMeters(after, 4, 1, 10.2);
  EXPECT_FLOAT_EQ(model->maxLevel(), 0.2f);
  // An answer that never comes: a second later the peaks show again.
  model->resetPeaks();
  model->takeMeters(before, 4, 1, 20.0);
  model->takeMeters(before, 4, 1, 20.5);
  EXPECT_EQ(model->maxLevel(), 0.0);
  model->takeMeters(before, 4, 1, 21.1);
  EXPECT_FLOAT_EQ(model->maxLevel(), 0.9f);
  // The scope's entries went into the ring.
  EXPECT_FLOAT_EQ(model->scope().read(0).outRight, 0.4f);
}

// The crossover's curves as the plug-in sent them, at the points the
// display asks for; flat until they come.
TEST_F(RemoteModel, BandCurvesAreThePluginsAtTheDisplaysPoints) {
  double out[4] = {1, 1, 1, 1};
  model->bandCurve(Rawnfield::kSubBand, out, 4);
  EXPECT_EQ(out[3], 0.0);
  std::vector<double> bands(2 * 8);
  for (int i = 0; i < 16; ++i) bands[i] = i;
  model->takePictures(nullptr, nullptr, nullptr, nullptr, bands.data(), 8, -1);
  model->bandCurve(Rawnfield::kSubBand, out, 4);
  EXPECT_EQ(std::vector<double>(out, out + 4), (std::vector<double>{0, 2, 4, 6}));
  model->bandCurve(Rawnfield::kDistoBand, out, 4);
  EXPECT_EQ(std::vector<double>(out, out + 4), (std::vector<double>{8, 10, 12, 14}));
}

// The files the editor writes itself, from the program it shows: read back,
// they hold that program; a path that cannot be written says so.
TEST_F(RemoteModel, SavedAndExportedFilesHoldTheProgramShown) {
  std::vector<HarshbloomModel::Answer> answers;
  struct Listener : HarshbloomModel::Listener {
    std::vector<HarshbloomModel::Answer>* to;
    void fileAnswered(HarshbloomModel::eFileAction, const HarshbloomModel::Answer& a) override {
      to->push_back(a);
    }
  } listener;
  listener.to = &answers;
  model->setListener(&listener);

  HarshbloomState state;
  state.values[Tags::kFilterCutoff] = 0.25;
  for (int i = 0; i < HarshbloomState::kCurveSize; ++i) state.curve[i] = (i % 7) / 7.0 - 0.5;
  ASSERT_TRUE(Take(state, "Saved Here"));
  TempDir dir;
  const std::string program = dir.path("saved.rn");
  model->saveProgramFile(program);
  HarshbloomFiles::ProgramFile read;
  ASSERT_TRUE(HarshbloomFiles::readProgramFile(program, model->config(), &read).done);
  EXPECT_EQ(read.program.getParameterValue(Tags::kFilterCutoff), 0.25);
  EXPECT_EQ(read.program.getProgramName(), "Saved Here");
  ASSERT_TRUE(read.hasCurve);
  EXPECT_NEAR(read.curve[6], state.curve[6], 1e-9);  // ten decimals in the file
  EXPECT_STREQ(model->config().getText(Rawnfield::PlugConfig::kLastProgramFile), program.c_str());

  const std::string csv = dir.path("curve.csv");
  model->exportCurveFile(csv, HarshbloomModel::kCsvExport);
  double curve[HarshbloomState::kCurveSize];
  ASSERT_TRUE(HarshbloomFiles::readCurveFile(csv, false, curve).done);
  EXPECT_NEAR(curve[13], state.curve[13], 1e-9);

  answers.clear();
  model->saveProgramFile(dir.path("no/such/folder/x.rn"));
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_FALSE(answers[0].done);
  EXPECT_NE(answers[0].message.find("could not be saved"), std::string::npos) << answers[0].message;
  // Not a CSV path: nothing written, nothing said.
  answers.clear();
  model->exportCurveFile(dir.path("curve.txt"), HarshbloomModel::kCsvExport);
  EXPECT_TRUE(answers.empty());
  model->setListener(nullptr);
}

}  // namespace
