#pragma once

namespace Rawnfield {

// Takes the constant part out of a stereo signal: a first-order high-pass
// whose corner sits at kCornerHz at every sample rate, far enough below the
// audible band that 20 Hz loses less than 0.05 dB. Its gain at the Nyquist
// frequency is exactly 1.
//
// Non-finite samples leave as 0 and restart the channel from silence;
// states that decay below 2^-54 become 0, so silence costs no denormals.
class DcBlocker {
public:
  static constexpr double kCornerHz = 2.0;

  DcBlocker() { setSampleRate(44100.0); }

  // The pole for this rate; a rate that is not a positive finite number
  // keeps the last one. Does not touch the states.
  void setSampleRate(double rate);
  // Back to silence.
  void reset();
  // In place, n frames of io[0] and io[1].
  void process(double** io, int n);

  double pole() const { return mPole; }

private:
  double mPole = 0.0;
  double mGain = 0.5;  // (1 + pole) / 2
  double mLastIn[2] = {0.0, 0.0};
  double mLastOut[2] = {0.0, 0.0};
};

}  // namespace Rawnfield
