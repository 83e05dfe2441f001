/*
 * Keeps what an editor reads of the sound: peaks, levels, the scope ring and redraw flags. The
 * engine's audio thread writes them through atomics, and the editor reads them on its own thread
 * without a lock. The editor asks for cleared peaks or blank scope entries through flags, which
 * takePeaks and serveScopeRequests take on the ring writer's side. readMeters flattens the peaks,
 * the levels and the scope entries since a caller's cursor into one float array.
 */
#include "HarshbloomDisplays.h"

#include <cmath>

namespace {
// Counts the displays made in the process; each constructor takes the count before it plus one as
// its serial, so the first serial is 1.
std::atomic<uint64_t> gDisplaysMade{0};
}  // namespace

HarshbloomDisplays::HarshbloomDisplays(bool picturesShown)
    : mSerial(gDisplaysMade.fetch_add(1, std::memory_order_relaxed) + 1),
      mPicturesShown(picturesShown) {
  for (auto& level : mMaxLevel) level.store(0.0);
  for (auto& level : mLevel) level.store(0.0);
  for (auto& flag : mDirty) flag.store(false);
  mScope.resize(kScopeSize);
}

void HarshbloomDisplays::takePeaks(double left, double right) {
  bool changed = false;
  const double peaks[2] = {left, right};
  for (int c = 0; c < 2; ++c) {
    if (peaks[c] > mMaxLevel[c].load(std::memory_order_relaxed)) {
      mMaxLevel[c].store(peaks[c], std::memory_order_relaxed);
      changed = true;
    }
  }
  // A clear asked since the last block wins over the peaks just stored: the max levels end this
  // block at 0.
  if (mClearPeaks.exchange(false, std::memory_order_acq_rel)) {
    for (auto& level : mMaxLevel) level.store(0.0, std::memory_order_relaxed);
    changed = true;
  }
  if (changed) markDirty(kMaxLevelText);
}

void HarshbloomDisplays::setLevels(double left, double right) {
  mLevel[0].store(left, std::memory_order_relaxed);
  mLevel[1].store(right, std::memory_order_relaxed);
  markDirty(kLevelDisplays);
}

double HarshbloomDisplays::maxLevel(int channel) const {
  return channel == 0 || channel == 1 ? mMaxLevel[channel].load(std::memory_order_relaxed) : 0.0;
}

double HarshbloomDisplays::maxSampleValue() const {
  const double l = maxLevel(0), r = maxLevel(1);
  return l > r ? l : r;
}

double HarshbloomDisplays::level(int channel) const {
  return channel == 0 || channel == 1 ? mLevel[channel].load(std::memory_order_relaxed) : 0.0;
}

void HarshbloomDisplays::clearPeaks() {
  mClearPeaks.store(false, std::memory_order_relaxed);
  for (auto& level : mMaxLevel) level.store(0.0, std::memory_order_relaxed);
  markDirty(kMaxLevelText);
}

void HarshbloomDisplays::setFreeze(bool freeze) {
  mFreeze.store(freeze, std::memory_order_relaxed);
  if (freeze) return;
  // Adds kUnfreezeGap blank entries to any count still pending, unless the whole trace is already
  // asked blank; the compare-exchange retries if another request changed mBlank in between (0
  // pending becomes 20).
  int asked = mBlank.load(std::memory_order_relaxed);
  while (asked != kBlankAll &&
         !mBlank.compare_exchange_weak(asked, asked + kUnfreezeGap, std::memory_order_acq_rel)) {
  }
}

void HarshbloomDisplays::serveScopeRequests() {
  // Taking and zeroing the request in one exchange serves each request once.
  const int asked = mBlank.exchange(0, std::memory_order_acq_rel);
  if (!asked) return;
  Rawnfield::Types::VisSample blank;
  blank.gap = true;
  if (asked == kBlankAll) {
    mScope.fill(blank);
    return;
  }
  // Counts above kScopeSize stop at the ring's size.
  for (int i = 0; i < asked && i < kScopeSize; ++i) mScope.write(blank);
}

void HarshbloomDisplays::markDirty(eDisplay which) {
  if (which >= 0 && which < kNumDisplays) mDirty[which].store(true, std::memory_order_release);
}

bool HarshbloomDisplays::takeDirty(eDisplay which) {
  // True once per markDirty, since the exchange lowers the flag.
  return which >= 0 && which < kNumDisplays && mDirty[which].exchange(false);
}

int HarshbloomDisplays::readMeters(uint16_t* cursor, float* out, int capacity) const {
  if (!cursor || !out || capacity < kMeterHead) return 0;
  for (int c = 0; c < 2; ++c) {
    out[c] = static_cast<float>(maxLevel(c));
    out[2 + c] = static_cast<float>(level(c));
  }
  int n = kMeterHead;
  const int size = mScope.capacity();
  uint16_t at = *cursor;
  const uint16_t end = mScope.writeCounter();
  // A cursor outside the ring starts at the write counter, so only entries written later are sent.
  if (size <= 0 || at >= size) at = end;
  // Each entry needs four floats; the loop stops when one no longer fits, leaving the cursor on
  // the first entry not sent.
  while (at != end && n + 4 <= capacity) {
    const Rawnfield::Types::VisSample s = mScope.read(at);
    out[n++] = static_cast<float>(s.dryLeft);
    out[n++] = static_cast<float>(s.dryRight);
    out[n++] = static_cast<float>(s.outLeft);
    out[n++] = static_cast<float>(s.outRight);
    at = static_cast<uint16_t>(at + 1 < size ? at + 1 : 0);
  }
  *cursor = at;
  return n;
}
