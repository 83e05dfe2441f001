#pragma once

// Silence costs nothing: once the input has been silent for as long as the
// program's tail lasts, and its output has stayed quiet as long, the
// engine sleeps: its blocks write exact zeros and run nothing else. The
// first block with a sound in it wakes it and runs as usual, from where the
// chain stood (no sample lost, nothing faded), so that the output differs
// from an engine that never slept by no more than what the chain still
// held when it fell asleep and only until its filters have forgotten it.
// While it never sleeps, nothing in the output changes.
//
// Quiet is not quite silent: every filter of the chain adds its denormal
// guard, +-1e-8 turn about, so on silent input the output settles into a
// tone at half the sample rate of its own, between -140 and -110 dBFS with
// the factory programs, where an engine that never sleeps stays. The
// output is quiet while that tone is all there is: no sample beyond
// kFloorOutput, and every two neighbours' sum (which cancels the tone)
// below -150 dBFS. Asleep, the output is exact zeros instead of that tone;
// at waking the guards are put back in step with an engine that never
// slept (one silent frame run after a sleep of an odd number of frames),
// and the chain's state is where that engine's is.
//
// The program's tail is measured rather than worked out: the input must
// have been silent for at least kTailSeconds (and kTailFrames), in which
// every glide and smoother of the chain comes to rest, and the output
// quiet for as long, which a filter's ring reaches only once it has died
// away. A program whose output is not quiet on silent input (an offset, a
// bump added to every sample) never sleeps. Any change of the values, the
// curve or the program (stir) wakes it and starts the count again, so that
// a change made while asleep glides on silence as it would have.
//
// Owned by the engine and called from the thread that runs its blocks.
class HarshbloomSleep {
public:
  // Input at or below this magnitude (-200 dBFS) is silence, and so is
  // what the engine takes as silence (non-finite samples, and those beyond
  // its input limit).
  static constexpr double kSilentInput = 1e-10;
  // Quiet output: what the guards' tone leaves out below -150 dBFS, the
  // tone itself below -100 dBFS.
  static constexpr double kQuietOutput = 3.1622776601683795e-8;
  static constexpr double kFloorOutput = 1e-5;
  // The least tail: longer than any glide of the chain's filters (2048
  // frames) and than its smoothers take to settle.
  static constexpr double kTailSeconds = 0.1;
  static constexpr long kTailFrames = 4096;

  // The tail in frames at this rate; counting starts again.
  void prepare(double rate, double inputLimit);
  // Something changed: awake, counting from now.
  void stir() {
    if (mAsleep && mSleptFrames % 2) mPhaseOwed = true;
    mAsleep = false;
    mSleptFrames = 0;
    mSilentFrames = mQuietFrames = 0;
  }
  // Once after waking from a sleep of an odd number of frames: the owner
  // runs the chain on one frame of silence before the next block.
  bool takePhaseOwed() {
    const bool owed = mPhaseOwed;
    mPhaseOwed = false;
    return owed;
  }
  bool asleep() const { return mAsleep; }
  // Whether it may sleep at all (on by default); off wakes it.
  void allow(bool on) {
    mAllowed = on;
    stir();
  }
  long tailFrames() const { return mTail; }

  // Asleep: whether this block's input is silent all through, so that the
  // sleep goes on; false wakes the engine, which then runs the block.
  bool staysAsleep(const double* inL, const double* inR, int n);
  // staysAsleep for a block of n frames of silence.
  bool staysAsleepOnSilence(int n) {
    if (!mAsleep) return false;
    mSleptFrames += n;
    return true;
  }
  // A block the chain ran for the ear, with its input and output: counts
  // silent input and quiet output, and falls asleep once both have lasted
  // the tail. `steady` says no change was under way in it (false counts
  // from the start again).
  void ran(const double* const* in, const double* const* out, int n, bool steady) {
    ranPiece(in, out, n);
    endBlock(steady);
  }
  // The same for a block run in pieces: each piece in turn, then the end of
  // the block (`steady` as it ends).
  void ranPiece(const double* const* in, const double* const* out, int n);
  void endBlock(bool steady);

private:
  bool silent(const double* x, int n) const;
  // Quiet, with the sample before the block.
  static bool quiet(const double* x, int n, double before);

  bool mAsleep = false;
  bool mAllowed = true;
  bool mPhaseOwed = false;
  long mSleptFrames = 0;
  double mLastOut[2] = {0.0, 0.0};
  long mSilentFrames = 0;
  long mQuietFrames = 0;
  // The block under way: its frames, whether all were silent in and quiet
  // out, and its last output.
  long mBlockFrames = 0;
  bool mBlockSilent = true;
  bool mBlockQuiet = true;
  double mBlockLast[2] = {0.0, 0.0};
  long mTail = kTailFrames;
  double mInputLimit = 1000.0;
};
