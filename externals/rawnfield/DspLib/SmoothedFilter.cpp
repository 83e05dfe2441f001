/*
 * Instantiates the two-channel smoothed filter for each listed design, and keeps a table of the
 * block piece that each thread is running. A Scope claims the calling thread's entry, or else the
 * first free one found by probing from a hashed slot. It gives the piece a new nonzero serial and
 * restores the earlier piece on exit, releasing the entry only if it claimed it. find() reads the
 * calling thread's piece, or kNone when the thread holds no entry.
 */
#include "Dsp.h"

#include "BlockPiece.h"

#include <pthread.h>

namespace Dsp {

#define DSP_DEFINE_SMOOTHED(D, S) template class SmoothedFilterDesign<D, 2, S>;
DSP_SMOOTHED_DESIGNS(DSP_DEFINE_SMOOTHED)
#undef DSP_DEFINE_SMOOTHED

}  // namespace Dsp

namespace Dsp {

namespace {

// One entry per thread that runs a block in pieces now; its owner's id 0
// when free.
constexpr int kThreads = 256;
struct Entry {
  std::atomic<uintptr_t> owner{0};
  BlockPiece piece;
};
Entry gEntries[kThreads];
std::atomic<uint32_t> gSerial{0};

uintptr_t self() {
  return static_cast<uintptr_t>(pthread_self());
}

int firstSlot(uintptr_t id) {
  return static_cast<int>((id >> 12) * 2654435761u % kThreads);
}

Entry* entryOf(uintptr_t id) {
  const int start = firstSlot(id);
  for (int k = 0; k < kThreads; ++k) {
    Entry& e = gEntries[(start + k) % kThreads];
    if (e.owner.load(std::memory_order_relaxed) == id) return &e;
  }
  return nullptr;
}

}  // namespace

const BlockPiece BlockPiece::kNone;
std::atomic<int> BlockPiece::sPieced{0};

const BlockPiece& BlockPiece::find() {
  const Entry* e = entryOf(self());
  return e ? e->piece : kNone;
}

void BlockPiece::touch() {
  // Atomic steps that change nothing: safe beside threads that use them.
  sPieced.fetch_add(0, std::memory_order_relaxed);
  for (Entry& e : gEntries) e.owner.fetch_add(0, std::memory_order_relaxed);
}

BlockPiece::Scope::Scope(int frames) : mEntry(nullptr), mPiece(nullptr), mClaimed(false) {
  const uintptr_t id = self();
  Entry* e = entryOf(id);
  if (!e) {
    const int start = firstSlot(id);
    for (int k = 0; k < kThreads && !e; ++k) {
      Entry& c = gEntries[(start + k) % kThreads];
      uintptr_t free = 0;
      // The compare-exchange from 0 lets only one thread take a free entry, even when several
      // probe it at once.
      if (c.owner.compare_exchange_strong(free, id, std::memory_order_acq_rel)) e = &c;
    }
    if (!e) return;  // every entry taken: the pieces run as blocks of their own
    mClaimed = true;
    e->piece = BlockPiece();
    sPieced.fetch_add(1, std::memory_order_relaxed);
  }
  mEntry = e;
  mPiece = &e->piece;
  // Saved so that a nested Scope on the same thread hands the outer piece back when it ends.
  mSaved = *mPiece;
  uint32_t serial = gSerial.fetch_add(1, std::memory_order_relaxed) + 1;
  // Serial 0 marks no block (isFadedOut records nothing then), so if the counter wraps to 0 the
  // next value is taken.
  if (serial == 0) serial = gSerial.fetch_add(1, std::memory_order_relaxed) + 1;
  mPiece->serial = serial;
  mPiece->offset = 0;
  mPiece->frames = frames;
}

BlockPiece::Scope::~Scope() {
  if (!mPiece) return;
  *mPiece = mSaved;
  if (!mClaimed) return;
  sPieced.fetch_sub(1, std::memory_order_relaxed);
  static_cast<Entry*>(mEntry)->owner.store(0, std::memory_order_release);
}

void BlockPiece::Scope::at(int offset) {
  if (mPiece) mPiece->offset = offset;
}

}  // namespace Dsp
