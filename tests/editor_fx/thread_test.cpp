// Blocks run on an audio thread, without a lock, as the standalone program
// and the plug-in run them, while the editor, on this thread, reads the
// displays (scope, meters, curves), redraws and changes its settings the
// way a user does. Built on its own
// so that it can run under ThreadSanitizer (HB_TSAN); in the other builds it
// is a stress loop under the address sanitizer or none.

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "DistoFxControls.h"
#include "HarshbloomPrograms.h"
#include "UiControls.h"
#include "editor_fx_fixture.h"
#include "programs/ParameterTags.h"
#include "temp_dir.h"

namespace {

TEST_F(EditorFx, ScopeRedrawsWhileBlocksRun) {
  Open();
  editor->onScopeTab();
  editor->zoomScope(true, 40.0);  // an entry every 14 samples: the ring turns often
  plug->OnActivate(true);
  const HarshbloomEditor::EditorLinks& links = editor->getEditorLinks();
  IRECT scope = *links.waveDrawer->GetRECT();

  std::atomic<bool> stop{false};
  std::atomic<long> blocks{0};
  std::thread audio([&] {
    constexpr int kN = 128;
    double l[kN], r[kN], outL[kN], outR[kN];
    double* in[2] = {l, r};
    double* out[2] = {outL, outR};
    for (long b = 0; !stop.load(); ++b) {
      for (int i = 0; i < kN; ++i) {
        const double t = double(b * kN + i) / 44100.0;
        l[i] = 0.8 * std::sin(2.0 * M_PI * 50.0 * t);
        r[i] = 0.4 * std::sin(2.0 * M_PI * 75.0 * t);
      }
      plug->ProcessDoubleReplacing(in, out, kN);
      blocks.fetch_add(1);
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  });

  // At least this many frames and blocks, for at most about a second.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
  int frames = 0;
  IMouseMod left(true, false);
  for (; frames < 400 || blocks.load() < 400; ++frames) {
    if (frames >= 40 && std::chrono::steady_clock::now() > deadline) break;
    Tick();
    g->Draw(&scope);
    switch (frames % 8) {
      case 1: links.freezeButton->OnMouseDown(0, 0, &left); break;  // freezes, then unfreezes
      case 3: editor->zoomScope(frames % 16 == 3, 3.0); break;
      case 5: links.drawModeButton->OnMouseDown(0, 0, &left); break;
      case 7: editor->onScopeTab(); break;  // blanks the whole ring
      default: break;
    }
    // The whole editor now and then: the meters and the other displays.
    if (frames % 16 == 0) DrawAll();
  }
  stop.store(true);
  audio.join();
  plug->OnActivate(false);

  EXPECT_GE(frames, 40);
  EXPECT_GT(blocks.load(), 0);
  // Whatever the ring holds was written whole: captured input within the
  // sines' range, blanks all zero.
  const auto& ring = plug->displays().scope();
  for (int i = 0; i < ring.capacity(); ++i) {
    const Rawnfield::Types::VisSample s = ring.read(i);
    ASSERT_LE(std::fabs(s.dryLeft), 0.8) << i;
    ASSERT_LE(std::fabs(s.dryRight), 0.4) << i;
    if (s.gap) {
      ASSERT_EQ(s.outLeft, 0.0) << i;
    }
  }
}

// Presets chosen, programs loaded and knobs turned while blocks run, the
// editor drawn whole (its meters, curves and texts read from the displays)
// after each: the blocks take the values at their boundaries.
TEST_F(EditorFx, PresetsAndKnobsChangeWhileBlocksRun) {
  Open();
  plug->SetSampleRate(48000.0);
  plug->SetBlockSize(64);
  plug->Reset();
  plug->OnActivate(true);
  std::atomic<bool> stop{false};
  std::atomic<long> blocks{0};
  std::atomic<bool> finite{true};
  std::thread audio([&] {
    constexpr int kN = 64;
    double l[kN], r[kN], outL[kN], outR[kN];
    double* in[2] = {l, r};
    double* out[2] = {outL, outR};
    for (long b = 0; !stop.load(); ++b) {
      for (int i = 0; i < kN; ++i) l[i] = r[i] = 0.5 * std::sin(0.05 * double(b * kN + i));
      plug->ProcessDoubleReplacing(in, out, kN);
      for (int i = 0; i < kN; ++i)
        if (!std::isfinite(outL[i]) || !std::isfinite(outR[i])) finite = false;
      blocks.fetch_add(1);
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  });
  std::vector<IControl*> knobs;
  for (int i = 0; i < g->NControls(); ++i)
    if (IControl* c = g->GetControl(i))
      if (c->ParamIdx() >= 0) knobs.push_back(c);
  TempDir dir;
  const std::string program = dir.path("program.rn");
  plug->saveProgramFile(program);
  for (int p = 0; p < Harshbloom::kNumPresets; p += 3) {
    ASSERT_TRUE(plug->RestorePreset(p));
    for (size_t k = 0; k < knobs.size(); k += 5) knobs[k]->SetValueFromUserInput((p % 7) / 7.0);
    if (p % 15 == 0) plug->loadProgramFile(program);
    DrawAll();
  }
  stop.store(true);
  audio.join();
  plug->OnActivate(false);
  EXPECT_GT(blocks.load(), 0);
  EXPECT_TRUE(finite.load());
}

// Curves drawn and curve actions, the drive and the shaper moved while
// blocks run, the editor drawing its curve pictures after each (drawn on
// this thread from what the blocks publish): once the blocks stop, the
// pictures shown are those of the curve and values the engine ended with.
TEST_F(EditorFx, CurvePicturesFollowWhileBlocksRun) {
  Open();
  plug->SetSampleRate(48000.0);
  plug->SetBlockSize(64);
  plug->Reset();
  plug->OnActivate(true);
  std::atomic<bool> stop{false};
  std::atomic<long> blocks{0};
  std::thread audio([&] {
    constexpr int kN = 64;
    double l[kN], r[kN], outL[kN], outR[kN];
    double* in[2] = {l, r};
    double* out[2] = {outL, outR};
    for (long b = 0; !stop.load(); ++b) {
      for (int i = 0; i < kN; ++i) l[i] = r[i] = 0.5 * std::sin(0.03 * double(b * kN + i));
      plug->ProcessDoubleReplacing(in, out, kN);
      blocks.fetch_add(1);
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  });
  namespace Tags = Rawnfield::Harshbloom;
  IControl* drive = nullptr;
  IControl* shaper = nullptr;
  for (int i = 0; i < g->NControls(); ++i)
    if (IControl* c = g->GetControl(i)) {
      if (c->ParamIdx() == Tags::kDistortion) drive = c;
      if (c->ParamIdx() == Tags::kDynShaper) shaper = c;
    }
  ASSERT_NE(drive, nullptr);
  ASSERT_NE(shaper, nullptr);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
  for (int k = 0; k < 120; ++k) {
    if (k >= 24 && std::chrono::steady_clock::now() > deadline) break;
    switch (k % 4) {
      case 0: plug->setCurve(HarshbloomPrograms::factory(k % 90)->curve); break;
      case 1: plug->distoCurveAction(Rawnfield::Types::kSmoothCurve); break;
      case 2: drive->SetValueFromUserInput((k % 9) / 9.0); break;
      case 3: shaper->SetValueFromUserInput((k % 7) / 7.0); break;
    }
    DrawAll();
  }
  stop.store(true);
  audio.join();
  plug->OnActivate(false);  // what was still on its way goes in
  DrawAll();
  EXPECT_GT(blocks.load(), 0);

  // The engine's own units, the drive settled, as the reference.
  HarshbloomEngine& engine = const_cast<HarshbloomEngine&>(plug->engine());
  Rawnfield::Distortion& master = engine.distoFx().master().distortion;
  master.amountSmoother.state = master.amount;
  master.lastIn[0] = master.lastIn[1] = 0.0;
  double curve[HarshbloomViews::kCurvePicturePoints], preview[HarshbloomViews::kPreviewPicturePoints];
  engine.distoFx().updateDistoGuiData(curve, HarshbloomViews::kCurvePicturePoints, preview,
                                      HarshbloomViews::kPreviewPicturePoints);
  for (int i = 0; i < HarshbloomViews::kCurvePicturePoints; ++i)
    ASSERT_EQ(plug->getDistoCurvePicture()[i], curve[i]) << i;
  for (int i = 0; i < HarshbloomViews::kPreviewPicturePoints; ++i)
    ASSERT_EQ(plug->getDistoPreviewPicture()[i], preview[i]) << i;
  engine.distoFx().updateDynShaperGuiData(curve, HarshbloomViews::kCurvePicturePoints, preview,
                                          HarshbloomViews::kPreviewPicturePoints);
  for (int i = 0; i < HarshbloomViews::kCurvePicturePoints; ++i)
    ASSERT_EQ(plug->getShaperCurvePicture()[i], curve[i]) << i;
  for (int i = 0; i < HarshbloomViews::kPreviewPicturePoints; ++i)
    ASSERT_EQ(plug->getShaperPreviewPicture()[i], preview[i]) << i;
}

}  // namespace
