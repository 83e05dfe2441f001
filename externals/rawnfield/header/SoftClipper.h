#pragma once

#include <cstdint>

#include "UnitMath.h"

namespace Rawnfield {

// The output limiter: each sample's magnitude passes a static compressor
// curve with a quadratic soft knee. A new threshold is reached through a
// smoothed copy of it, which the whole curve follows (knee bounds and
// threshold term alike), and so does the make-up while it moves: a jump of
// the threshold glides from the old ceiling to the new one instead of
// bending the knee around a threshold it has not reached yet. An optional
// automatic make-up then brings a full-scale input back to just under full
// scale.
//
// The owner writes `mode` and `autoMakeUp` directly. After switching
// auto make-up on, or changing the mode while it is on, it calls
// updateMakeUpGain(); setThreshold() does so itself while auto make-up is on.
class SoftClipper {
public:
  static constexpr uint32_t kDefaultMode = 1;
  static constexpr double kMinThreshold = 0.003981071705534;  // -48 dB
  static constexpr double kMaxThreshold = 1.0;
  static constexpr double kDefaultThreshold = 0.7079457843841379;  // -3 dB
  static constexpr double kDefaultKneeWidth = 0.5;
  static constexpr double kDefaultRatio = 10.0;
  static constexpr double kDefaultLimiterKneeWidth = 0.02;
  static constexpr double kDefaultLimiterRatio = 1000.0;
  static constexpr double kMakeUpHeadRoomGainFactor = 0.998849;
  static constexpr double kMaxAutoMakeUpSampleValue = 1.0;

  // Modes the owner sets.
  enum eMode : uint32_t { kModeOff = 0, kModeLimiter = 1 };

  SoftClipper() = default;

  // Stores t, kept within [kMinThreshold, kMaxThreshold] (a non-finite t is
  // ignored) so the make-up gain stays finite; recomputes the make-up gain
  // while auto make-up is on.
  void setThreshold(double t);
  // make-up gain = 1 / (sign(m) x curve(|m|)) for m = kMaxAutoMakeUpSampleValue.
  // Before the limiter has run, with whatever knee, ratio and bounds are
  // stored now; once it has, with the limiter's curve as it settles on the
  // threshold (the stored bounds may still belong to an earlier one, whose
  // knee would bend the curve into a gain of any size or sign).
  void updateMakeUpGain();
  // The static curve for a magnitude a >= 0 (NaN stays NaN), with the
  // stored knee, ratio and bounds and the threshold as set.
  double curve(double a) const;
  // Reads in, writes out; the same block may be passed for both. Mode 0
  // writes nothing; mode 1 limits. Any other mode applies the curve with
  // the stored knee, ratio and bounds, without the limiter's per-sample
  // update.
  void process(double** in, double** out, int n);

  double threshold = kDefaultThreshold;
  Smoother thresholdSmoother{0.9944, kDefaultThreshold};
  double kneeWidth = kDefaultKneeWidth;
  double ratio = kDefaultRatio;
  double kneeLow = 0.0;
  double kneeHigh = 0.0;
  uint32_t mode = kDefaultMode;
  bool autoMakeUp = false;
  double makeUpGain = 1.0;
  // Set by an owner that runs the unit oversampled for the alias-free
  // quality: the curve is taken as its mean over the step from the last
  // sample (through its antiderivative). Off, the unit is as it always was.
  bool antialiased = false;
  double lastIn[2] = {0.0, 0.0};

private:
  // The limiter's ratio and knee around the smoothed threshold s.
  void setLimiterBounds(double s);
  // curve(a) with t as the threshold term.
  double curveWith(double a, double t) const;
  // The limiter's curve settled on threshold t, at full scale.
  static double settledFullScale(double t);
  // One frame of a limiter whose threshold is on its way (s, the bounds
  // set around it): curve and make-up follow s. fullScale is
  // settledFullScale(threshold).
  void glideFrame(double** in, double** out, int i, double s, bool makeUp, double fullScale);
  // Frame by frame, the make-up with each sample: what process() does when the
  // channels share memory.
  void processFrames(double** in, double** out, int n);
  void processAntialiased(double** in, double** out, int n);
  // The curve's antiderivative from 0 to the magnitude a, with the bounds
  // as stored and the threshold t.
  double integralWith(double a, double t) const;
  // processAntialiased's steps of channel c from frame `from` on, the curve
  // settled on t: one channel at a time, eight steps at once where the
  // processor has eight lanes. at/known: the integral at lastIn[c].
  // One step of a channel's mean over the step from its last input to x
  // (a non-finite x is 0): the curve at the midpoint for a step too short to
  // divide, else the integrals' difference over the step; `at` holds the
  // integral at the last input while `known`.
  double meanStep(int c, double x, double t, double* at, bool* known);
  void meansFrom(const double* in, double* out, int from, int n, int c, double t, bool makeUp,
                 double gain, double* at, bool* known);
  friend struct ClipMeans;
};

}  // namespace Rawnfield
