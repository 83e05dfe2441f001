#pragma once

// What an editor shows of the sound as plain data: the scope's ring, the
// about page's two levels, the peaks behind MAX LEVEL, the curve pictures
// and the redraw flags. The engine fills the measurements from its output
// side (one writer, the audio thread) and publishes what the pictures are
// drawn from; an editor reads them on its own thread without a lock. It
// knows nothing of drawing.

#include <atomic>
#include <cstdint>

#include "CircularBuffer.h"
#include "HarshbloomSizes.h"
#include "HarshbloomValueTexts.h"

namespace Rawnfield {

// The two bands of the crossover, as the band pictures hold them.
enum BandId : int { kSubBand = 0, kDistoBand = 1 };
// How the scope draws a trace (the configuration's draw mode): connected,
// filled from the centre line, or mirrored about it.
enum eRnScopeDrawMode : int { kScopeDrawLine = 0, kScopeDrawFilled = 1, kScopeDrawMirrored = 2 };

}  // namespace Rawnfield

struct HarshbloomViews : HarshbloomValueTexts {
  // Points of the curve pictures: the drawing area and the preview.
  static constexpr int kCurvePicturePoints = 133;
  static constexpr int kPreviewPicturePoints = 120;
  static constexpr int kScopeSize = 601;
  // Points of each band's curve in the band frequency display, at the
  // normalised frequencies (i/n)^2 * 0.5, i = 0..n-1: the display's width
  // at 1x, and at most at the largest scale.
  static constexpr int kBandCurvePoints = 178;
  static constexpr int kMaxBandPoints = 4 * kBandCurvePoints;
  static constexpr int kCurveSize = HarshbloomSizes::kCurveSize;

  // Views the editor redraws when the effect raises their flag.
  enum eDisplay : int {
    kScopeDisplay = 0,
    kLevelDisplays,  // the about page's two level meters
    kMaxLevelText,
    kHostInfoText,
    kCurveEditor,  // the drawing area
    kCurvePreview,
    kFilter1TypeMenu,
    kFilter2TypeMenu,
    kBandFreqDisplay,
    kLimiterLevelControl,  // greyed out while the limiter is off
    kPresetDisplay,
    kConfigViews,  // tab pages, zoom text and scope switches re-read the configuration
    kNumDisplays,
  };

  // Texts and tool tips of the editor's value displays: eValueText.

  // Views of the curve editor.
  enum eCurveView : int { kDistortionView = 0, kDynShaperView = 1 };

  // The editor's pages.
  enum ePage : int { kPlugPage = 0, kScopePage, kAboutPage, kNumPages };
};

// Values one thread writes now and then and another reads whole, without
// a lock: the reader copies them and tries again if a write came between
// (a sequence count, odd while a write is under way).
template <int N>
class PublishedValues {
public:
  PublishedValues() {
    for (auto& v : mValues) v.store(0.0, std::memory_order_relaxed);
  }
  void write(const double* values) {
    mSequence.fetch_add(1, std::memory_order_acq_rel);
    for (int i = 0; i < N; ++i) mValues[i].store(values[i], std::memory_order_relaxed);
    mSequence.fetch_add(1, std::memory_order_release);
  }
  // False (out as far as it got) when writes kept coming.
  bool read(double* out) const {
    for (int attempt = 0; attempt < 64; ++attempt) {
      const uint32_t before = mSequence.load(std::memory_order_acquire);
      if (before & 1) continue;
      for (int i = 0; i < N; ++i) out[i] = mValues[i].load(std::memory_order_relaxed);
      std::atomic_thread_fence(std::memory_order_acquire);
      if (mSequence.load(std::memory_order_relaxed) == before) return true;
    }
    return false;
  }
  // Changes with every write.
  uint32_t version() const { return mSequence.load(std::memory_order_acquire); }

private:
  std::atomic<uint32_t> mSequence{0};
  std::atomic<double> mValues[N];
};

class HarshbloomDisplays : public HarshbloomViews {
public:
  using Ring = Rawnfield::CircularBuffer<Rawnfield::Types::VisSample>;
  // Values of the meters as the plug-in carries them to its editor: the two
  // peaks, the two levels, then four per scope entry.
  static constexpr int kMeterHead = 4;

  // picturesShown: an editor shows the pictures from the start.
  explicit HarshbloomDisplays(bool picturesShown = false);
  HarshbloomDisplays(const HarshbloomDisplays&) = delete;
  HarshbloomDisplays& operator=(const HarshbloomDisplays&) = delete;

  // ---- Filled by the engine (its audio thread alone).
  // What the blocks measure for an editor, as a set of eWanted flags: set
  // by whoever knows what the editor shows (an editor's page shows the
  // scope, or the levels), read by the engine per block. Nothing is
  // measured that is not wanted.
  enum eWanted : int { kWantNothing = 0, kWantLevels = 1, kWantScope = 2 };
  void setWanted(int wanted) { mWanted.store(wanted, std::memory_order_relaxed); }
  int wanted() const { return mWanted.load(std::memory_order_relaxed); }
  // What a page of the editor wants measured.
  static int wantedOnPage(int page) {
    return page == kAboutPage ? kWantLevels : (page == kScopePage ? kWantScope : kWantNothing);
  }
  void setZoom(double percent) { mZoom.store(percent, std::memory_order_relaxed); }
  double zoom() const { return mZoom.load(std::memory_order_relaxed); }
  // A block's peaks (its largest magnitudes): MAX LEVEL follows them, and
  // is cleared here when asked since the last block.
  void takePeaks(double left, double right);
  void setLevels(double left, double right);
  void writeScope(const Rawnfield::Types::VisSample& s) { mScope.write(s); }
  // A block's scope entries are written: the scope is drawn again.
  void scopeWritten() { markDirty(kScopeDisplay); }
  // The blank entries asked for (setFreeze, blankScope), written by the
  // ring's one writer: the engine at each block, or the editor's thread
  // while no block runs.
  void serveScopeRequests();

  // ---- Read and asked by an editor (any one thread).
  double maxLevel(int channel) const;
  double maxSampleValue() const;
  double level(int channel) const;
  // Peaks back to 0: by the next block that runs, or at once with nothing
  // running (clearPeaks).
  void askPeaksCleared() { mClearPeaks.store(true, std::memory_order_release); }
  bool peaksClearAsked() const { return mClearPeaks.load(std::memory_order_acquire); }
  void clearPeaks();
  const Ring& scope() const { return mScope; }
  // While frozen the scope takes nothing; unfreezing leaves a gap of blank
  // entries between the old trace and the new.
  void setFreeze(bool freeze);
  bool frozen() const { return mFreeze.load(std::memory_order_relaxed); }
  // Blank entries in place of the whole trace (the scope page opened).
  void blankScope() { mBlank.store(kBlankAll, std::memory_order_release); }

  // Redraw flags: raised by whoever changes what a view shows, taken by the
  // editor's timer (true once per request).
  void markDirty(eDisplay which);
  bool takeDirty(eDisplay which);

  // The meters as they travel to a plug-in's editor: the peaks, the levels,
  // then the scope entries written since *cursor (a write counter). The
  // count written to out (up to capacity); no allocation.
  int readMeters(uint16_t* cursor, float* out, int capacity) const;

  // ---- Pictures. The engine publishes what they are drawn from, as plain
  // values: the curve (as a state holds it) and pictureInputs (the values
  // of the parameters, then the units' rate). A HarshbloomPictures on a
  // thread that runs no block draws them from these into the distortion's
  // and the shaper's curve and preview and the two bands' frequency curves
  // (sub band, then disto band), which an editor reads whole.
  static constexpr int kPictureRate = HarshbloomSizes::kNumParams;
  static constexpr int kPictureInputs = kPictureRate + 1;
  PublishedValues<kPictureInputs> pictureInputs;
  // The pictures are followed while an editor shows them.
  void setPicturesShown(bool shown) { mPicturesShown.store(shown, std::memory_order_release); }
  bool picturesShown() const { return mPicturesShown.load(std::memory_order_acquire); }
  // Asks for every picture afresh (an editor that opens), whatever changed.
  enum ePictures : int { kDistortionPictures = 1, kShaperPictures = 2, kCurvePicture = 4,
                         kBandPictures = 8, kAllPictures = 15 };
  void askPictures(int which) { mAsked.fetch_or(which, std::memory_order_acq_rel); }
  int takeAskedPictures() { return mAsked.exchange(0, std::memory_order_acq_rel); }
  bool picturesAsked() const { return mAsked.load(std::memory_order_acquire) != 0; }
  // These displays among all in the process (their versions count alike).
  uint64_t serial() const { return mSerial; }
  PublishedValues<kCurvePicturePoints> distoCurve, shaperCurve;
  PublishedValues<kPreviewPicturePoints> distoPreview, shaperPreview;
  PublishedValues<kCurveSize> curve;
  // Counts the curve's changes that the drawing area follows: all but a
  // drawn curve going in (the drawing shows it already).
  void curveRedrawn() { mCurveRedraws.fetch_add(1, std::memory_order_acq_rel); }
  uint32_t curveRedraws() const { return mCurveRedraws.load(std::memory_order_acquire); }
  // The points of each band (n, as bandPoints asked), then the sub band's
  // n values and the disto band's.
  PublishedValues<1 + 2 * kMaxBandPoints> bands;
  void setBandPoints(int n) {
    mBandPoints.store(n < 1 ? 1 : (n > kMaxBandPoints ? kMaxBandPoints : n),
                      std::memory_order_relaxed);
  }
  int bandPoints() const { return mBandPoints.load(std::memory_order_relaxed); }
  void setCurveView(eCurveView view) { mCurveView.store(view, std::memory_order_relaxed); }
  int curveView() const { return mCurveView.load(std::memory_order_relaxed); }
  void setLimiterGrayed(bool grayed) { mLimiterGrayed.store(grayed, std::memory_order_relaxed); }
  bool limiterGrayed() const { return mLimiterGrayed.load(std::memory_order_relaxed); }

private:
  std::atomic<uint32_t> mCurveRedraws{0};
  const uint64_t mSerial;
  static constexpr int kUnfreezeGap = 20;
  static constexpr int kBlankAll = -1;
  Ring mScope;
  // Blank entries asked for: a count, or kBlankAll.
  std::atomic<int> mBlank{0};
  std::atomic<int> mWanted{kWantNothing};
  std::atomic<double> mZoom{100.0};
  std::atomic<double> mMaxLevel[2];
  std::atomic<double> mLevel[2];
  std::atomic<bool> mClearPeaks{false};
  std::atomic<bool> mFreeze{false};
  std::atomic<bool> mDirty[kNumDisplays];
  std::atomic<int> mCurveView{kDistortionView};
  std::atomic<bool> mPicturesShown{false};
  std::atomic<int> mBandPoints{kBandCurvePoints};
  std::atomic<int> mAsked{0};
  std::atomic<bool> mLimiterGrayed{false};
};
