#include "DumpExpand.h"

#include "CurveMath.h"
#include "UnitFilters.h"

namespace Rawnfield {

using namespace UnitFilters;

DumpExpand::DumpExpand() {
  init();
  setBlockSize(kDefaultBlockSize);
  // Placing the cutoffs needs the filters, so init runs first.
  setDumpExpand(kDefaultPosition);
}

DumpExpand::~DumpExpand() {
  delete lowPass;
  delete highPass;
}

void DumpExpand::init() {
  // Filters are built once; a repeated init leaves them and their settings alone.
  if (lowPass) return;
  using namespace Dsp;
  lowPass = makeSmoothed<ChebyshevI::Design::LowPass<4>, DirectFormI>();
  highPass = makeSmoothed<ChebyshevI::Design::HighPass<4>, DirectFormI>();
  setUp();
}

void DumpExpand::restart() {
  restartFade();
  // Before init there are no filters, so only the fade is restarted.
  if (!lowPass) return;
  lowPass->restart();
  highPass->restart();
  setUp();
  setDumpExpand(kDefaultPosition);
}

void DumpExpand::setUp() {
  using namespace Dsp;
  lowPass->setParams(lowPass->getDefaultParams());
  highPass->setParams(highPass->getDefaultParams());
  highPassParams = highPass->getParams();
  setEntry(*highPass, highPassParams, idOrder, 2);
  setEntry(*highPass, highPassParams, idFrequency, kMinHz);
  highPass->setParams(highPassParams);
  lowPassParams = lowPass->getParams();
  setEntry(*lowPass, lowPassParams, idOrder, 2);
  setEntry(*lowPass, lowPassParams, idFrequency, kMaxHz);
  lowPass->setParams(lowPassParams);
  reset();
}

void DumpExpand::setBlockSize(int n) {
  wetLeft.grow(n);
  wetRight.grow(n);
}

void DumpExpand::setSampleRate(double rate) {
  AudioProcessingUnit::setSampleRate(rate);
  setEntry(*highPass, highPassParams, Dsp::idSampleRate, rate);
  setEntry(*lowPass, lowPassParams, Dsp::idSampleRate, rate);
  // Frequencies fixed for the old rate may lie above half the new one.
  setDumpExpand(position);
}

void DumpExpand::reset() {
  highPass->reset();
  lowPass->reset();
}

void DumpExpand::setSide(Dsp::Filter& filter, Dsp::Params& block, double control) {
  double hz = controlToHz(control);
  // At rates above kUnclampedAboveRate the kMinHz..kMaxHz clamp is skipped, but limitToRate still
  // applies.
  if (sampleRate <= kUnclampedAboveRate) hz = clampHz(hz, kMinHz, kMaxHz);
  setEntry(filter, block, Dsp::idFrequency, limitToRate(hz, sampleRate));
  filter.setParams(block);
}

void DumpExpand::setDumpExpand(double v) {
  position = CurveMath::clampPosition(v);
  // Position p feeds the high-pass 2p-1 and the low-pass min(2p, 1). At 0.75 the low-pass gets 1
  // and the high-pass clampPosition(0.5); at 0.25 the low-pass gets 0.5 and the high-pass
  // clampPosition(-0.5).
  const double h = CurveMath::clampPosition(2.0 * position - 1.0);
  const double l = 2.0 * position < 1.0 ? 2.0 * position : 1.0;
  setSide(*highPass, highPassParams, h);
  setSide(*lowPass, lowPassParams, l);
}

double DumpExpand::getDumpExpandFreq() const {
  return frequencyOf(activeSide());
}

double DumpExpand::getDumpExpandFreqResponse(double f) const {
  return magnitude(*activeSide(), f);
}

void DumpExpand::updateGUIData(double* data, int n) const {
  if (!data || n < 1) return;
  for (int i = 0; i < n; ++i) {
    const double r = static_cast<double>(i) / n;
    // f = r²·0.5 spaces the points quadratically, densest at low frequencies: i = n/2 reads f =
    // 0.125.
    data[i] = getDumpExpandFreqResponse(r * r * 0.5);
  }
  // Above the middle position the last point is drawn at 1.
  if (position > 0.5) data[n - 1] = 1.0;
}

void DumpExpand::process(double** io, int frames) {
  processWithFade(*this, io, frames, wetLeft, wetRight, [this](double** wet, int n) {
    Dsp::Filter* const filters[2] = {lowPass, highPass};
    Dsp::processSeries(filters, 2, n, wet);
  });
}

}  // namespace Rawnfield
