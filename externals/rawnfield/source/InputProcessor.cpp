/*
 * Prepares a stereo block before saturation: it routes the channels (swap, mono mix, or one side
 * copied to both), applies a smoothed volume and, unless the offset is 0.5, a smoothed offset,
 * then runs the input saturator. init sets both smoothers' coefficients and readies the saturator,
 * and setBlockSize sizes the scratch that the channel swap goes through.
 */
#include "InputProcessor.h"

#include <cstring>

#include "Settling.h"

namespace Rawnfield {

InputProcessor::~InputProcessor() {}

void InputProcessor::init(DistortionDataProvider& provider) {
  offsetSmoother.setCoefficient(0.999);
  volumeSmoother.setCoefficient(0.9777);
  inputSaturator.init(provider);
  inputSaturator.setDryWetThreshold(Saturator::kFastDryWetThreshold);
}

void InputProcessor::setBlockSize(int n) {
  // The scratch's capacity, from WorkBuffer::piece(n), sets the piece length used by the swap
  // below.
  scratch.grow(WorkBuffer::piece(n));
  inputSaturator.setBlockSize(n);
}

void applyChannelMode(uint32_t mode, double* left, double* right, int n, WorkBuffer& scratch) {
  const size_t bytes = sizeof(double) * n;
  switch (mode) {
    case kInverseStereo: {
      // Through the scratch, in pieces it can hold.
      const int piece = scratch.capacity;
      // With no scratch, the channels are swapped one sample at a time instead.
      if (piece < 1) {
        for (int i = 0; i < n; ++i) {
          const double l = left[i];
          left[i] = right[i];
          right[i] = l;
        }
        break;
      }
      // Each pass swaps at most one scratch-full, e.g. n = 1000 with capacity 256 gives pieces of
      // 256, 256, 256 and 232.
      for (int done = 0; done < n; done += piece) {
        const size_t m = sizeof(double) * (n - done < piece ? n - done : piece);
        std::memcpy(scratch.data, left + done, m);
        std::memcpy(left + done, right + done, m);
        std::memcpy(right + done, scratch.data, m);
      }
      break;
    }
    case kMonoMix:
      // Both channels get the average, e.g. 0.4 and 0.2 each become 0.3.
      for (int i = 0; i < n; ++i) left[i] = right[i] = (left[i] + right[i]) * 0.5;
      break;
    case kMonoLeft:
      std::memcpy(right, left, bytes);
      break;
    case kMonoRight:
      std::memcpy(left, right, bytes);
      break;
    default:  // stereo, and any other code
      break;
  }
}

void InputProcessor::applyChannelMode(double* left, double* right, int n) {
  Rawnfield::applyChannelMode(channelMode, left, right, n, scratch);
}

void InputProcessor::process(double** io, int n) {
  // A block that UnitMath::isBlock rejects is left untouched and is not saturated.
  if (!UnitMath::isBlock(io, n)) return;
  processBeforeSaturation(io, n);
  inputSaturator.process(io, n);
}

void InputProcessor::processBeforeSaturation(double** io, int n) {
  if (!UnitMath::isBlock(io, n)) return;
  double* left = io[0];
  double* right = io[1];
  applyChannelMode(left, right, n);
  Settling::scaleBoth(volumeSmoother, volume, left, right, n);
  // Exactly 0.5 adds nothing and holds the smoother, so a later offset
  // starts from the value it had reached.
  if (offset != 0.5) Settling::offsetBoth(offsetSmoother, 2.0 * offset - 1.0, left, right, n);
}

}  // namespace Rawnfield
