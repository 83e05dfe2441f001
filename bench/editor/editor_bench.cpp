// Redraws of a full 650 x 830 editor of stock controls into its bitmap: a
// background image, 48 knobs from a 128-frame strip, 24 two-frame switches,
// 4 radio groups, 4 faders, panels and 24 text labels. Reports us_per_op
// (microseconds per redraw) for the whole editor and for one knob, at the
// scale given as the argument in percent (100: 1x, 200: 2x; the images'
// scaled versions are made once, before the timing).

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "IControls.h"
#include "IFxStandalone.h"
#include "IGraphicsDesktop.h"
#include "pix.h"

namespace {

// Size of the editor in unscaled pixels; the background image is made at exactly this size.
const int kW = 650, kH = 830;

class BenchPlug : public IFxStandalone {
public:
  static const int kParams = 100;
  // Every one of the 100 parameters starts at 0.5 in [0, 1] with step 0.001. The editor binds only
  // indices 0 to 79, so the count leaves room.
  BenchPlug()
      : IFxStandalone(IFxInstanceInfo(), kParams, "2-2", 1, "Bench", "Bench", "Bench", 0x010000, 1,
                      1, 0, false, false, false, 0) {
    for (int i = 0; i < kParams; ++i) GetParam(i)->InitDouble("Param", 0.5, 0.0, 1.0, 0.001);
  }
};

// Pixels with some variety, opaque, with transparent corners on request.
PIX_MemBitmap* Image(int w, int h, bool corners, unsigned seed) {
  PIX_MemBitmap* b = new PIX_MemBitmap(w, h, 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Each pixel advances a linear congruential sequence. Its top 24 bits become the colour and
      // the alpha byte is forced to 0xFF.
      seed = seed * 1664525u + 1013904223u;
      const int fx = x % w, fy = y % (w ? w : 1);
      // Since fy wraps every w rows, a strip w wide has its top two corners cleared in each w-row
      // block. For example, in every 48 x 48 knob frame, pixels with fx + fy < 6 are cleared, such
      // as (0,0) to (5,0).
      const bool clear = corners && (fx + fy < 6 || (w - 1 - fx) + fy < 6);
      // Rows are addressed by getRowSpan() rather than by w, so any padding at the row end is
      // skipped.
      b->getBits()[size_t(b->getRowSpan()) * size_t(y) + size_t(x)] =
          clear ? 0u : (0xFF000000u | (seed >> 8));
    }
  return b;
}

struct Editor {
  BenchPlug plug;
  std::unique_ptr<IGraphicsDesktop> owned;
  IGraphicsDesktop* g;
  IKnobMultiControl* knob = nullptr;
  // Owns each bitmap made by Image, so the bitmaps live exactly as long as the Editor and its
  // controls.
  std::vector<std::unique_ptr<PIX_MemBitmap>> images;

  explicit Editor(double scale) {
    owned.reset(new IGraphicsDesktop(&plug, kW, kH));
    g = owned.get();
    g->SetScale(scale);
    IBitmap bg = Keep(Image(kW, kH, false, 1), 1);
    // There are 128 frames stacked vertically, each 48 x 48.
    IBitmap knobStrip = Keep(Image(48, 48 * 128, true, 2), 128);
    IBitmap sw = Keep(Image(30, 40, true, 3), 2);
    IBitmap radio = Keep(Image(14, 28, true, 4), 2);
    IBitmap handle = Keep(Image(24, 12, false, 5), 1);
    g->AttachControl(new IBitmapControl(&plug, 0, 0, &bg, IChannelBlend::kBlendCopy));
    const IColor panel(255, 30, 30, 40);
    for (int i = 0; i < 4; ++i)
      g->AttachControl(new IPanelControl(&plug, IRECT(20 + 155 * i, 20, 160 + 155 * i, 200), &panel));
    // Parameters are handed out in order: knobs 0 to 47, switches 48 to 71, radio groups 72 to 75
    // and faders 76 to 79.
    int param = 0;
    for (int row = 0; row < 8; ++row)
      for (int col = 0; col < 6; ++col) {
        // The knob grid is 6 x 8, from (30, 220) to (530, 710); the first one attached is kept as
        // knob.
        IKnobMultiControl* k = new IKnobMultiControl(&plug, 30 + 100 * col, 220 + 70 * row,
                                                     param++, &knobStrip);
        g->AttachControl(k);
        if (!knob) knob = k;
      }
    for (int i = 0; i < 24; ++i)
      g->AttachControl(new ISwitchControl(&plug, 20 + 26 * i, 790, param++, &sw,
                                          IChannelBlend::kBlendCopy));
    for (int i = 0; i < 4; ++i)
      g->AttachControl(new IRadioButtonsControl(&plug, IRECT(30 + 155 * i, 30, 44 + 155 * i, 190),
                                                param++, 5, &radio));
    for (int i = 0; i < 4; ++i)
      g->AttachControl(new IFaderControl(&plug, 100 + 155 * i, 30, 160, param++, &handle));
    IText label(11, &COLOR_WHITE, "Helvetica");
    for (int i = 0; i < 24; ++i)
      g->AttachControl(new ITextControl(&plug, IRECT(30 + 100 * (i % 6), 270 + 140 * (i / 6),
                                                     100 + 100 * (i % 6), 284 + 140 * (i / 6)),
                                        &label, "Label 123"));
    g->AttachToPlug();
    IRECT all;
    // The first full draw happens here, outside any timing, so each benchmark starts from an
    // editor that has already been painted once.
    g->IsDirty(&all);
    g->Draw(&all);
  }
  IBitmap Keep(PIX_MemBitmap* b, int frames) {
    images.emplace_back(b);
    return IBitmap(b, b->getWidth(), b->getHeight(), frames);
  }
};

typedef std::chrono::steady_clock Clock;

void Report(benchmark::State& state, Clock::time_point start) {
  // The time spans the whole loop and is divided by its iterations. For example, 2 s over 1000
  // redraws gives 2000 us_per_op.
  const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
  state.counters["us_per_op"] = us / double(state.iterations());
}

// For example, an argument of 150 gives scale 1.5.
double ScaleArg(const benchmark::State& state) { return double(state.range(0)) / 100.0; }

void BM_FullRedraw(benchmark::State& state) {
  Editor e(ScaleArg(state));
  const auto start = Clock::now();
  for (auto _ : state) {
    // Marks every control dirty, so the rectangle IsDirty returns covers the whole editor.
    e.g->SetAllControlsDirty();
    IRECT r;
    e.g->IsDirty(&r);
    e.g->Draw(&r);
  }
  Report(state, start);
}
BENCHMARK(BM_FullRedraw)->Unit(benchmark::kMicrosecond)->Arg(100)->Arg(150)->Arg(200)->Arg(300);

void BM_OneKnobRedraw(benchmark::State& state) {
  Editor e(ScaleArg(state));
  double v = 0.0;
  const auto start = Clock::now();
  for (auto _ : state) {
    // v steps by 0.01 and returns to 0 once it passes 0.9, so each iteration gives the knob a new
    // value.
    v = v > 0.9 ? 0.0 : v + 0.01;
    e.knob->SetValueFromPlug(v);
    IRECT r;
    e.g->IsDirty(&r);
    e.g->Draw(&r);
  }
  Report(state, start);
}
BENCHMARK(BM_OneKnobRedraw)->Unit(benchmark::kMicrosecond)->Arg(100)->Arg(150)->Arg(200)->Arg(300);

}  // namespace
