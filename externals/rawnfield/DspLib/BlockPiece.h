#pragma once

// Where the piece a unit processes lies in the block its owner runs. An
// owner that takes a long block in pieces (so that its work buffers stay
// small) sets this around each piece, on the thread that runs them; the
// units whose processing decides something once per block (a glide's step,
// a switch's state at the block's start, a reduction relative to the
// block's length) decide it at the first piece and keep it for the others,
// so that the pieces give the same samples as the block in one go. Where
// no owner set it (serial 0), every call is a block of its own. A thread
// runs at most one block at a time; a block may open another inside it
// (the chain settled between two blocks), which ends before it goes on.

#include <atomic>
#include <cstdint>

namespace Dsp {

struct BlockPiece {
  int offset = 0;       // frames of the block before this piece
  int frames = 0;       // the whole block's length
  uint32_t serial = 0;  // the block's number; 0: no block set

  // The current piece on this thread (serial 0 where none is set). While
  // no thread runs a block in pieces this is one load.
  static const BlockPiece& current() {
    if (sPieced.load(std::memory_order_relaxed) == 0) return kNone;
    return find();
  }
  // A piece after the first of the block that `seen` was noted in.
  static bool continues(uint32_t seen) {
    const BlockPiece& p = current();
    return p.serial != 0 && p.offset > 0 && p.serial == seen;
  }

  // Brings in the table's pages (a block's first look at them would wait
  // on the kernel otherwise): called where memory may be touched, before
  // the blocks.
  static void touch();

  // A block of `frames` frames for its scope, its first piece at offset 0
  // (at(offset) moves to another); the block before it is back after it.
  class Scope;

private:
  static const BlockPiece kNone;
  // Threads running a block in pieces now.
  static std::atomic<int> sPieced;
  static const BlockPiece& find();
};

// The thread's piece is kept in a fixed table of the process (no memory of
// the thread's own: the first block on a new thread allocates nothing).
class BlockPiece::Scope {
public:
  explicit Scope(int frames);
  ~Scope();
  void at(int offset);
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;

private:
  void* mEntry;        // the thread's entry in the table, null when it is full
  BlockPiece* mPiece;  // its piece
  BlockPiece mSaved;
  bool mClaimed;       // the entry was taken for this scope
};

}  // namespace Dsp
