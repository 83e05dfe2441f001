#pragma once

// The one path by which anything reaches the engine while its blocks run,
// the same in every host. The thread that runs the blocks owns the engine;
// nothing it does waits, locks or allocates.
//
// - Parameter values: written into atomics by any one thread, taken at the
//   top of a block (HarshbloomValues).
// - Curves: a curve drawn, imported or restored, and curve actions, each
//   numbered when asked; taken at a piece's start by the blocks (a curve
//   by a pointer swap), the last curve asked replacing what came before
//   it.
// - Programs (a preset, a state, a program file): numbered when asked and
//   prepared on a thread that may wait. The blocks lend the engine at a
//   block boundary and hold their output meanwhile; the preparing thread
//   puts the program's values and curve in, settles the chain on silence
//   and gives it back; the blocks take it back at a boundary and fade the
//   program in. Curves and values asked before the program go in before
//   it, those asked after it after it. A loan that nobody takes up within
//   kAnswerSeconds is taken back: the blocks play on with what they had,
//   and the preparing side may ask again.
// While no block runs (stopped), everything goes into the engine at once,
// on the caller's thread.

#include <atomic>
#include <cstdint>

#include "HarshbloomValues.h"
#include "HarshbloomSizes.h"

class HarshbloomEngine;

class HarshbloomChanges {
public:
  static constexpr int kNumValues = HarshbloomValues::kNumValues;
  static constexpr int kCurveSize = HarshbloomSizes::kCurveSize;
  // A loan not taken up within this long is taken back.
  static constexpr double kAnswerSeconds = 1.0;
  // Blocks that have not come for this long have stalled (a stream that
  // stopped without a word, a paused server): a preparing thread then
  // takes the engine between two blocks itself.
  static constexpr double kStallSeconds = 0.2;
  // A preparing thread that waits for a loan waits at most this long.
  static constexpr double kLendWaitSeconds = 5.0;

  explicit HarshbloomChanges(HarshbloomEngine& engine);
  HarshbloomChanges(const HarshbloomChanges&) = delete;
  HarshbloomChanges& operator=(const HarshbloomChanges&) = delete;

  // ---- Blocks run between start() and stop(), both called on a thread
  // that runs no block. stop() puts what is still on its way in at once.
  void start();
  void stop();
  bool running() const { return mRunning.load(std::memory_order_acquire); }

  // A number for a change asked now: later asks have larger ones.
  uint64_t ask() { return mAsked.fetch_add(1, std::memory_order_acq_rel) + 1; }

  // ---- Values, from any one thread (or the blocks' own, between blocks):
  // plain values within their parameters' ranges.
  void setValue(int index, double value);
  double value(int index) const { return mValues.get(index); }

  // ---- Curves, from any one thread besides a preparing one (or the
  // blocks' own): kCurveSize values. A drawn curve goes in only while the
  // effect units run.
  void askCurve(const double* curve, bool drawn);
  void askCurveAction(int action);

  // ---- Rooms for edited curves (HarshbloomEngine::curveRoomsReady): a
  // curve or an action waits while the engine has no room for it. By
  // default the threads that ask (and stop(), and the thread preparing a
  // program) refill the engine's spares. A host that asks on the blocks'
  // thread says so here and refills them from a thread of its own
  // (supplyRooms() there, whenever roomsWanted()).
  void setRoomsSuppliedByHost(bool byHost) { mRoomsByHost = byHost; }
  bool roomsWanted() const;
  void supplyRooms();

  // ---- Programs.
  struct Program {
    const double* values = nullptr;  // kNumValues plain values
    const double* curve = nullptr;   // kCurveSize values, or null for none
    uint64_t number = 0;             // as asked (ask()); 0: now
  };
  // On a thread that may wait: while blocks run, the program is heard as a
  // program change (the blocks lend the engine at their next start, this
  // thread prepares it; on the blocks' own thread, between two blocks, it
  // is lent and prepared there and then; before the first block, or when
  // the blocks have stalled for kStallSeconds, this thread takes the
  // engine between two blocks itself); otherwise it goes in at once. False
  // when the blocks ran but lent nothing within kLendWaitSeconds: the
  // program then waits for finishPending().
  bool changeProgram(const Program& program);
  // The program still waiting for a loan, put in if the blocks have lent
  // the engine since (or at once when they stopped). False while it waits.
  bool finishPending();
  bool pending() const { return mPendingNumber.load(std::memory_order_acquire) != 0; }

  // For a host whose changes are asked on the blocks' thread (the LV2
  // plug-in's run()): lendHere() lends the engine now, between two blocks
  // (false when it cannot be: no block prepared for, or lent already); a
  // thread that may wait then calls prepareLent(), which is false, with
  // nothing changed, when the loan was taken back meanwhile.
  bool lendHere();
  bool prepareLent(const Program& program);
  // Lent and not yet given back.
  bool lent() const;
  // A loan nobody took up taken back, on the blocks' thread: the blocks
  // play on with what they had.
  void takeBack();
  // Curves or curve actions asked and not yet taken by the blocks.
  bool curvesPending() const;
  // The program in at once, on a thread while no block runs or while it
  // holds the loan; curves and values asked before it first.
  void applyNow(const Program& program);

  // The oldest curve action still on its way (for a look between blocks).
  int pendingCurveAction() const;

  // ---- The blocks' thread: one block of any length.
  void process(const double* inL, const double* inR, double* outL, double* outR, int frames);

private:
  struct Curve {
    uint64_t number = 0;
    bool drawn = false;
    double values[kCurveSize];
  };
  static constexpr int kActions = 16;
  struct Action {
    uint64_t number;
    int action;
  };

  static void atPiece(void* owner, HarshbloomEngine& engine);
  // The values marked, and the curves and actions asked before `before`
  // (0: all), into the engine; unitsRun: a drawn curve may go in.
  void takeValues();
  // False when a curve or action waits for a room (mRoomWait set).
  bool takeCurves(uint64_t before, bool unitsRun);
  void putProgram(const Program& program);

  HarshbloomEngine& mEngine;
  bool mRoomsByHost = false;
  // Curves wait for a room (the blocks' thread's): the values asked since
  // wait behind them. The last number asked when values were last taken:
  // a curve asked by then goes in with those values, as without a wait.
  bool mRoomWait = false;
  static constexpr int kMaxRefills = 256;
  uint64_t mValuesTakenAt = 0;
  // The engine's spares refilled here, unless the host does it.
  void refillRooms();
  HarshbloomValues mValues;
  std::atomic<bool> mRunning{false};
  std::atomic<uint64_t> mAsked{0};

  // The latest curve asked: three slots, the asking side writing one, the
  // blocks reading another, the third between them (with kFresh while it
  // holds one the blocks have not taken).
  static constexpr int kFresh = 4;
  Curve mCurves[3];
  int mCurveBack = 0, mCurveFront = 1;
  std::atomic<int> mCurveMiddle{2};
  // The front slot holds one not yet in. Written by whoever takes curves
  // (the blocks, or the thread preparing a lent engine), read by the blocks
  // meanwhile.
  std::atomic<bool> mCurveWaiting{false};
  uint64_t mCurveTaken = 0;  // the number of the last curve put in

  // Curve actions, oldest first: one thread writes, one reads.
  Action mActions[kActions];
  std::atomic<uint32_t> mActionHead{0}, mActionTail{0};

  // Who has the engine: nobody between two blocks (kIdle), a block
  // (kInBlock), or a preparing thread (kPreparing) that took it itself
  // before the first block or while the blocks stall, as the blocks would
  // between two; a block that finds it taken plays silence.
  enum eGate : int { kIdle = 0, kInBlock, kPreparing };
  std::atomic<int> mGate{kIdle};
  // Blocks run since start().
  std::atomic<uint64_t> mBlocks{0};
  bool takeGate();
  // The program put in while this thread holds the gate.
  void prepareHeld(const Program& program);
  // The thread that ran the last block: a program asked on it between two
  // blocks is prepared there and then.
  std::atomic<unsigned long> mBlockThread{0};
  bool onBlockThread() const;
  // A loan asked by a preparing thread, served by the next block.
  std::atomic<bool> mLendAsked{false};
  // The program waiting for a loan (finishPending), and its values.
  std::atomic<uint64_t> mPendingNumber{0};
  double mPendingValues[kNumValues];
  double mPendingCurve[kCurveSize];
  bool mPendingHasCurve = false;
};
