#pragma once

// The parameters' values on their way to the audio thread: one atomic per
// parameter and a mark for each one changed. Any one thread writes them
// (the editor's, the host's); the thread that runs the blocks takes the
// marked ones at the top of a block, in index order, as a program load
// would. No lock, no allocation.

#include <atomic>
#include <cstdint>
#include "HarshbloomSizes.h"

class HarshbloomValues {
public:
  static constexpr int kNumValues = HarshbloomSizes::kNumParams;

  HarshbloomValues() {
    for (auto& v : mValue) v.store(0.0, std::memory_order_relaxed);
    for (auto& m : mMarks) m.store(0, std::memory_order_relaxed);
  }
  HarshbloomValues(const HarshbloomValues&) = delete;
  HarshbloomValues& operator=(const HarshbloomValues&) = delete;

  // The value for the next block.
  void set(int index, double value) {
    if (index < 0 || index >= kNumValues) return;
    mValue[index].store(value, std::memory_order_relaxed);
    mMarks[index / 64].fetch_or(uint64_t(1) << (index % 64), std::memory_order_release);
  }
  // The value last set (unmarked: nothing goes to the blocks).
  void keep(int index, double value) {
    if (index >= 0 && index < kNumValues) mValue[index].store(value, std::memory_order_relaxed);
  }
  double get(int index) const {
    return index >= 0 && index < kNumValues ? mValue[index].load(std::memory_order_relaxed) : 0.0;
  }
  bool anyMarked() const {
    return (mMarks[0].load(std::memory_order_relaxed) | mMarks[1].load(std::memory_order_relaxed)) != 0;
  }
  // Each value set since the last take, once: take(index, value).
  template <class Take>
  void take(Take&& takeValue) {
    for (int word = 0; word < 2; ++word) {
      uint64_t marks = mMarks[word].exchange(0, std::memory_order_acquire);
      while (marks) {
        const int bit = __builtin_ctzll(marks);
        marks &= marks - 1;
        const int index = word * 64 + bit;
        takeValue(index, mValue[index].load(std::memory_order_relaxed));
      }
    }
  }

private:
  std::atomic<double> mValue[kNumValues];
  std::atomic<uint64_t> mMarks[2];
};
