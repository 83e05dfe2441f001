#pragma once

#include <cstdint>
#include <memory>

#include "AudioProcessingUnit.h"

namespace Rawnfield {

// Imitates a lower sample rate: each block keeps m evenly spaced samples
// (m = ratio x n, at least 2) and holds each one over its share of the
// block. The reduction is relative to the block, whatever its length.
// The bypass switch acts at once, without the base's ramp.
class SmpRateConverter : public AudioProcessingUnit {
public:
  static constexpr int kMinimumSampleRate = 2;  // samples kept per block, at least
  static constexpr int kDefaultBlockSize = 1024;

  SmpRateConverter();
  ~SmpRateConverter() override;

  // Takes n as the largest block (never less than before), and makes room
  // for the frame positions of blocks of up to n frames, kPositionLimit at
  // most: longer blocks work them out in pieces, with the same result. (The
  // engine's blocks come in pieces of this length at most.)
  void setBlockSize(int n);
  static constexpr int kPositionLimit = 256;
  // ratio = v^3, the share of each block's samples that is kept.
  void setSampleRateConversion(double v);
  // The rate the reduction amounts to at the largest block size, in Hz,
  // truncated; the full rate while nothing is reduced.
  int64_t getConvertedSampleRate() const;
  void reset() {}
  // In place. Nothing for an empty block, while bypassed, or for a ratio of
  // 1 or more (or NaN).
  void process(double** io, int n);

  // The largest block, as counts only: the unit reduces in place, and the
  // scratch it once had served only to bound the kept samples.
  struct Room {
    int32_t capacity = 0;
    int32_t length = 0;
  };

  double ratio = 1.0;
  Room scratchLeft;
  Room scratchRight;

private:
  // Samples kept for a block of n frames, limited to what the scratch holds.
  int keptSamples(int n) const;
  // n frames at `offset` of a block of `frames` (numbered `block`) that its
  // owner runs in pieces: as the block in one go.
  void processPiece(double** io, int offset, int n, int frames, uint32_t block);
  // What a piece leaves the next of the same block: per channel the last
  // kInputs input frames, the kept sample its last frame held and that
  // frame's value.
  struct Carry {
    static constexpr int kInputs = 4;
    struct Channel {
      double input[kInputs] = {};
      int32_t held = -1;
      double out = 0.0;
    } channel[2];
    uint32_t block = 0;
  } carry;

  // Frame k of a block of heldFrames frames that keeps heldKept samples
  // takes the input's frame source[k], kept sample j is frame taken[j].
  // Worked out again only when either count changes: most blocks keep the
  // last block's positions.
  // Room for `positions` of each, written before they are read (nothing
  // clears them).
  std::unique_ptr<int32_t[]> source;
  std::unique_ptr<int32_t[]> taken;
  int positions = 0;
  int heldFrames = 0;
  int heldKept = 0;
};

}  // namespace Rawnfield
