/*
 * Splits a stereo signal into a low band and a high band using Butterworth low-pass and high-pass
 * designs of order 1, 2, 4 and 8, one pair per slope, chosen by the two slope settings. The eight
 * designs are made once per process in settled form: default cutoff, with their glides run out on
 * silence. Later splitters with the same scratch length copy them, so a new or restarted splitter
 * starts from the same filter state. Each cutoff control reaches every design of its side, and
 * process filters copies of the caller's blocks in four work buffers.
 */
#include "BandSplitFilter.h"

#include <cstring>
#include <vector>

#include "UnitFilters.h"
#include "UnitMath.h"

namespace Rawnfield {

using namespace UnitFilters;

// The order matters. init() settles on capacity() frames, so the buffers must be grown first. The
// cutoff setters skip null designs, so they only take effect after init().
BandSplitFilter::BandSplitFilter() {
  setBypass(false);
  setBlockSize(kDefaultBlockSize);
  init();
  setHighPassCutoff(kDefaultSubBandCutOffControlValue);
  setLowPassCutoff(kDefaultSubBandCutOffControlValue);
  reset();
}

BandSplitFilter::~BandSplitFilter() {
  for (Dsp::Filter*& f : designs) {
    delete f;
    f = nullptr;
  }
}

namespace {

using Designs = Dsp::Filter* [BandSplitFilter::kNumDesigns];

// The designs of every order set to the default cutoff, their glides run
// to the end on the silence in band (frames long, changed by them).
void settle(Designs& designs, int frames, double* const* band) {
  using namespace Dsp;
  for (Filter* f : designs) f->setParams(f->getDefaultParams());
  // Designs sit in low/high pairs, so index i has order orders[i]. setCutoff relies on even
  // indices being low-pass and odd ones high-pass.
  const int orders[BandSplitFilter::kNumDesigns] = {1, 1, 2, 2, 4, 4, 8, 8};
  for (int i = 0; i < BandSplitFilter::kNumDesigns; ++i) designs[i]->setParamById(idOrder, orders[i]);
  for (Filter* f : designs) f->setParamById(idFrequency, BandSplitFilter::kDefaultSubBandCutOffHz);
  for (Filter* f : designs) f->process(frames, band);
}

// The designs made, then settled.
void makeSettled(Designs& designs, int frames, double* const* band) {
  using namespace Dsp;
  designs[BandSplitFilter::kLowPass1] = makeSmoothed<Butterworth::Design::LowPass<1>, DirectFormII>();
  designs[BandSplitFilter::kHighPass1] = makeSmoothed<Butterworth::Design::HighPass<1>, DirectFormII>();
  designs[BandSplitFilter::kLowPass2] = makeSmoothed<Butterworth::Design::LowPass<2>, DirectFormII>();
  designs[BandSplitFilter::kHighPass2] = makeSmoothed<Butterworth::Design::HighPass<2>, DirectFormII>();
  designs[BandSplitFilter::kLowPass4] = makeSmoothed<Butterworth::Design::LowPass<4>, DirectFormII>();
  designs[BandSplitFilter::kHighPass4] = makeSmoothed<Butterworth::Design::HighPass<4>, DirectFormII>();
  designs[BandSplitFilter::kLowPass8] = makeSmoothed<Butterworth::Design::LowPass<8>, DirectFormII>();
  designs[BandSplitFilter::kHighPass8] = makeSmoothed<Butterworth::Design::HighPass<8>, DirectFormII>();
  settle(designs, frames, band);
}

// Copy-constructs the concrete design, so the new splitter gets the settled parameters and state
// as its own allocation, which its destructor deletes.
template <class Design>
Dsp::Filter* copyOf(const Dsp::Filter& f) {
  using Smoothed = Dsp::SmoothedFilterDesign<Design, 2, Dsp::DirectFormII>;
  return new Smoothed(static_cast<const Smoothed&>(f));
}

template <class Design>
void assign(Dsp::Filter& to, const Dsp::Filter& from) {
  using Smoothed = Dsp::SmoothedFilterDesign<Design, 2, Dsp::DirectFormII>;
  // Copy-assigns in place, which lets restart() return an existing design to the settled state
  // without allocating.
  static_cast<Smoothed&>(to) = static_cast<const Smoothed&>(from);
}

// Copies of the designs makeSettled makes, in list order, and the same
// designs set equal to others (allocating nothing).
using Copy = Dsp::Filter* (*)(const Dsp::Filter&);
// The static_casts hold only if entry i names the design makeSettled stores at index i, so these
// lists and makeSettled must keep the same order.
const Copy kCopies[BandSplitFilter::kNumDesigns] = {
    copyOf<Dsp::Butterworth::Design::LowPass<1>>,  copyOf<Dsp::Butterworth::Design::HighPass<1>>,
    copyOf<Dsp::Butterworth::Design::LowPass<2>>,  copyOf<Dsp::Butterworth::Design::HighPass<2>>,
    copyOf<Dsp::Butterworth::Design::LowPass<4>>,  copyOf<Dsp::Butterworth::Design::HighPass<4>>,
    copyOf<Dsp::Butterworth::Design::LowPass<8>>,  copyOf<Dsp::Butterworth::Design::HighPass<8>>};
using Assign = void (*)(Dsp::Filter&, const Dsp::Filter&);
const Assign kAssigns[BandSplitFilter::kNumDesigns] = {
    assign<Dsp::Butterworth::Design::LowPass<1>>,  assign<Dsp::Butterworth::Design::HighPass<1>>,
    assign<Dsp::Butterworth::Design::LowPass<2>>,  assign<Dsp::Butterworth::Design::HighPass<2>>,
    assign<Dsp::Butterworth::Design::LowPass<4>>,  assign<Dsp::Butterworth::Design::HighPass<4>>,
    assign<Dsp::Butterworth::Design::LowPass<8>>,  assign<Dsp::Butterworth::Design::HighPass<8>>};

// Every splitter starts from the same settled designs: they are made once
// per process, for the first splitter's scratch length, and copied.
struct Settled {
  // For n below 1 the bands are empty and the settle run covers no frames.
  explicit Settled(int n) : frames(n), left(n > 0 ? n : 0), right(n > 0 ? n : 0) {
    double* band[2] = {left.data(), right.data()};
    makeSettled(designs, frames, band);
  }
  ~Settled() {
    for (Dsp::Filter* f : designs) delete f;
  }
  Settled(const Settled&) = delete;
  Settled& operator=(const Settled&) = delete;

  int frames;
  std::vector<double> left, right;  // the band as the glides left it
  Designs designs = {};
};

// The settled designs, made by the first splitter made.
const Settled& settledDesigns(int frames) {
  // A function-local static is built on the first call and is thread-safe under C++11. Every later
  // call returns it whatever frames it passes, which is why callers compare settled.frames with
  // their own length.
  static const Settled settled(frames);
  return settled;
}

}  // namespace

void BandSplitFilter::init() {
  // Designs already made are kept, so init() builds them once per splitter.
  if (designs[0]) return;
  const int frames = capacity();
  double* band[2] = {lowLeft.data, lowRight.data};
  const Settled& settled = settledDesigns(frames);
  // Suppose the shared designs settled over 256 frames and this splitter's capacity is 512.
  // Copying would give a state from a different run length, so it makes and settles its own
  // designs on its low-band buffers instead.
  if (frames != settled.frames) {
    makeSettled(designs, frames, band);
    return;
  }
  for (int i = 0; i < kNumDesigns; ++i) designs[i] = kCopies[i](*settled.designs[i]);
  // The low buffers receive the band as the shared glides left it, which is exactly what
  // makeSettled would have written there.
  if (frames > 0) {
    std::memcpy(band[0], settled.left.data(), sizeof(double) * frames);
    std::memcpy(band[1], settled.right.data(), sizeof(double) * frames);
  }
}

void BandSplitFilter::restart() {
  restartFade();
  setBypass(false);
  link = true;
  lowPassControl = highPassControl = kDefaultSubBandCutOffControlValue;
  // As construction left them: settled on blocks of its default size, on
  // silence; the settled designs (made by the first construction) are
  // taken as they are where they match.
  const int frames = capacity() < kDefaultBlockSize ? capacity() : kDefaultBlockSize;
  double* band[2] = {lowLeft.data, lowRight.data};
  const Settled& settled = settledDesigns(frames);
  // Matching designs are reset in place without allocating. Otherwise each existing design
  // restarts and is settled again on a zeroed band; with no designs yet, only the band is zeroed.
  if (designs[0] && frames == settled.frames) {
    for (int i = 0; i < kNumDesigns; ++i) kAssigns[i](*designs[i], *settled.designs[i]);
    if (frames > 0) {
      std::memcpy(band[0], settled.left.data(), sizeof(double) * frames);
      std::memcpy(band[1], settled.right.data(), sizeof(double) * frames);
    }
  } else {
    for (Dsp::Filter* f : designs)
      if (f) f->restart();
    for (double* b : band)
      for (int i = 0; i < frames; ++i) b[i] = 0.0;
    if (designs[0]) settle(designs, frames, band);
  }
  // link is already true, so this high-pass call also moves the low-pass designs; the next line
  // sets the same value again.
  setHighPassCutoff(kDefaultSubBandCutOffControlValue);
  setLowPassCutoff(kDefaultSubBandCutOffControlValue);
  reset();
}

int BandSplitFilter::capacity() const {
  // The smallest capacity of the four buffers. It is the longest block process accepts and the
  // length init() settles on.
  int n = lowLeft.capacity;
  for (const WorkBuffer* b : {&lowRight, &highLeft, &highRight})
    if (b->capacity < n) n = b->capacity;
  return n;
}

void BandSplitFilter::setBlockSize(int n) {
  // grow only enlarges, so a smaller n keeps the current buffers and their contents; the designs
  // are not settled again.
  for (WorkBuffer* b : {&lowLeft, &lowRight, &highLeft, &highRight}) b->grow(n);
}

void BandSplitFilter::setSampleRate(double rate) {
  AudioProcessingUnit::setSampleRate(rate);
  // Designs not yet made are skipped.
  for (Dsp::Filter* f : designs)
    if (f) applyRate(*f, rate);
}

void BandSplitFilter::reset() {
  for (Dsp::Filter* f : designs)
    if (f) f->reset();
}

void BandSplitFilter::setCutoff(int side, double v) {
  const double hz = clampHz(controlToHz(v), kMinCutoffHz, kMaxCutoffHz);
  // Steps by two from side: side 0 reaches every low-pass design and side 1 every high-pass one,
  // so a later slope change finds its cutoff already set.
  for (int i = side; i < kNumDesigns; i += 2)
    if (designs[i]) applyFrequency(*designs[i], hz);
}

void BandSplitFilter::setLowPassCutoff(double v) {
  lowPassControl = v;
  setCutoff(0, v);
}

void BandSplitFilter::setHighPassCutoff(double v) {
  highPassControl = v;
  setCutoff(1, v);
  // With link on, every high-pass change also sets the low-pass control and designs to the same
  // value.
  if (link) setLowPassCutoff(v);
}

Dsp::Filter* BandSplitFilter::designFor(int side, eBandSplitSlope slope) const {
  // The slope picks the order pair and the side picks its low-pass (0) or high-pass (1) member; a
  // slope past the list gives null.
  return slope < kNumSlopes ? designs[2 * slope + side] : nullptr;
}

void BandSplitFilter::process(double** low, double** high, int frames) {
  // A faded-out unit, a malformed block or a block longer than capacity() returns with the work
  // buffers unchanged.
  if (isFadedOut() || !UnitMath::isBlock(low, frames) || !UnitMath::isBlock(high, frames)) return;
  if (frames > capacity()) return;
  double* lowBands[2] = {lowLeft.data, lowRight.data};
  double* highBands[2] = {highLeft.data, highRight.data};
  const size_t bytes = sizeof(double) * frames;
  for (int c = 0; c < 2; ++c) {
    // Filtering works on copies: the caller's blocks are only read, and the split bands stay in
    // the member work buffers.
    std::memcpy(lowBands[c], low[c], bytes);
    std::memcpy(highBands[c], high[c], bytes);
  }
  // The two bands' filters are independent: their recurrences overlap.
  Dsp::processSideBySide(designFor(0, lowPassSlope), lowBands, designFor(1, highPassSlope),
                         highBands, frames);
}

double BandSplitFilter::getSubBandFilterCutoffFreqHz() const {
  return frequencyOf(designFor(0, lowPassSlope));
}

double BandSplitFilter::getDistoBandFilterCutoffFreqHz() const {
  return frequencyOf(designFor(1, highPassSlope));
}

double BandSplitFilter::getSubBandFilterFreqResponse(double f) const {
  const Dsp::Filter* d = designFor(0, lowPassSlope);
  // With no design for the slope the band counts as unfiltered, giving a flat response of 1.
  return d ? magnitude(*d, f) : 1.0;
}

double BandSplitFilter::getDistoBandFilterFreqResponse(double f) const {
  const Dsp::Filter* d = designFor(1, highPassSlope);
  return d ? magnitude(*d, f) : 1.0;
}

}  // namespace Rawnfield
