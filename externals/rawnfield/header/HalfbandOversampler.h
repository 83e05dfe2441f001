#pragma once

#include <vector>

namespace Rawnfield {

// Runs a nonlinear stage at 2, 4, 8 or 16 times the base rate through a
// cascade of linear-phase half-band filters, one per octave. Each filter is
// a Kaiser-windowed sinc, flat up to 0.4535 x the base rate (20 kHz at
// 44.1 kHz) and down by `attenuation` dB from 0.5465 x the base rate on, so
// what a stage puts out above the base band is removed before it can fold
// back into it.
//
// Up and down together delay a signal by a whole number of base frames
// (delayFrames()): the odd part of the filters' delay is made whole by a
// short delay at the top rate. Every frequency in the passband is delayed
// alike, so a dry copy delayed by the same frames lines up with the wet
// one at every frequency.
//
// prepare() designs and allocates (never on the audio thread); reset()
// clears the memory; run() allocates nothing and takes longer blocks in
// pieces of at most maxPiece() frames.
class HalfbandOversampler {
public:
  static constexpr int kMaxStages = 4;

  // stages 1..4 (factor 2^stages); blocks of up to maxPiece base frames
  // per stage call.
  // minDelay: at least this many base frames of delay (a pass of fewer
  // stages made as late as one of more, so that either can stand for the
  // other).
  // firstDownStop: where the first octave's filter on the way down stops
  // (attenuation dB down from there on), in Hz at a base rate of 44.1 kHz;
  // 0 for 24.1 kHz as on the way up. Between 22.05 kHz and it, what the
  // stage makes folds back in part, above the band: a steeper edge there
  // costs taps on the way down only.
  void prepare(int stages, int maxPiece, double attenuation = 100.0, int minDelay = 0,
               double firstDownStop = 0.0);
  // The delay prepare() gives with minDelay 0.
  static int delayFor(int stages, double attenuation = 100.0, double firstDownStop = 0.0);
  void reset();
  int factor() const { return 1 << mStages; }
  int maxPiece() const { return mMaxPiece; }
  int delayFrames() const { return mDelayFrames; }

  template <class Stage>
  void run(double** io, int n, Stage&& stage) {
    if (mStages < 1 || !io || !io[0] || !io[1]) return;
    for (int done = 0; done < n;) {
      const int m = n - done < mMaxPiece ? n - done : mMaxPiece;
      double* piece[2] = {io[0] + done, io[1] + done};
      double** top = up(piece, m);
      stage(top, m << mStages);
      down(piece, m);
      done += m;
    }
  }

  // The two halves of run(), for a test or an owner with its own stage:
  // up() gives the oversampled block (m << stages frames per channel), which
  // the owner may change in place before down() writes m frames to io.
  double** up(double** io, int m);
  void down(double** io, int m);

private:
  struct Stage {
    std::vector<double> taps;  // the side taps g1..gk, nearest the centre first
    int k = 0;
    std::vector<double> downTaps;  // the way down's (the same but for a steeper first stage)
    int downK = 0;
    // Per channel: the up filter's input (history then the new samples)
    // and the down filter's input.
    std::vector<double> upIn[2], downIn[2], downOdd[2];  // downIn: the even samples
    int upHistory = 0, downHistory = 0;
  };
  void upStage(Stage& s, const double* in, int n, double* out, int c);
  void downStage(Stage& s, const double* in, int n, double* out, int c);

  int mStages = 0;
  int mMaxPiece = 0;
  double mAttenuation = 0.0;
  int mDelayFrames = 0;
  int mTopDelay = 0;  // samples at the top rate that make the delay whole
  Stage mStage[kMaxStages];
  std::vector<double> mLevel[kMaxStages + 1][2];  // each rate's block, per channel
  std::vector<double> mTopHeld[2];
  std::vector<double> mCarry;
  int mMinDelay = 0;
  double mFirstDownStop = 0.0;
  std::vector<double> mSums;
  double* mTop[2] = {nullptr, nullptr};
};

}  // namespace Rawnfield
