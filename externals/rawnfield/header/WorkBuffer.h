#pragma once

#include <cstddef>
#include <cstdint>

namespace Rawnfield {

// A unit's scratch array of doubles. It only ever grows, and only outside
// the audio path (in the units' setBlockSize).
class WorkBuffer {
public:
  // The most a unit that takes long blocks in pieces keeps for them: its
  // memory then does not grow with the host's largest block.
  static constexpr int kPieceLimit = 1024;
  static int piece(int n) { return n < kPieceLimit ? n : kPieceLimit; }

  // n zeroed doubles (none for n < 1).
  explicit WorkBuffer(int n = 0);
  ~WorkBuffer();
  WorkBuffer(const WorkBuffer&) = delete;
  WorkBuffer& operator=(const WorkBuffer&) = delete;

  // When the capacity is below n, the array is replaced by n zeroed doubles
  // and capacity and length become n (true); a large enough array keeps its
  // contents. The old array stays in place if the allocation throws. A
  // large new array is pages of its own, zeroed by the system and touched
  // only once written: a host's largest block costs memory only when it
  // comes.
  bool grow(int n);
  // Zeroes all `capacity` entries.
  void clear();
  // Brings in the page holding the first entries of an array mapped on its
  // own, and every page of one from the heap (a block's first writes fault
  // there otherwise), contents kept.
  void touchFirstPage();
  // grow(n), then all entries zero: the scratch rule of the units'
  // setBlockSize.
  void growCleared(int n) {
    if (!grow(n)) clear();
  }

  double* data = nullptr;  // on a 64-byte boundary
  int32_t capacity = 0;    // doubles allocated
  int32_t length = 0;      // the size that last made the array grow

private:
  void release();

  double* block = nullptr;  // as allocated, data within it
  size_t mapped = 0;        // bytes of a block mapped on its own; 0: from the heap
};

}  // namespace Rawnfield
