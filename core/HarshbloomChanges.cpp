#include "HarshbloomChanges.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "HarshbloomEngine.h"

HarshbloomChanges::HarshbloomChanges(HarshbloomEngine& engine) : mEngine(engine) {
  engine.setPieceHook(atPiece, this);
  for (int i = 0; i < kNumValues; ++i) mValues.keep(i, engine.value(i));
}

void HarshbloomChanges::start() {
  mGate.store(kIdle, std::memory_order_release);
  mBlocks.store(0, std::memory_order_relaxed);
  mRunning.store(true, std::memory_order_release);
}

bool HarshbloomChanges::roomsWanted() const {
  return mEngine.curveRoomsWanted();
}

void HarshbloomChanges::supplyRooms() {
  mEngine.supplyCurveRooms();
}

void HarshbloomChanges::refillRooms() {
  if (!mRoomsByHost) mEngine.supplyCurveRooms();
}

void HarshbloomChanges::stop() {
  mRunning.store(false, std::memory_order_release);
  mLendAsked.store(false, std::memory_order_release);
  // A loan nobody took up comes back; what was on its way goes in now,
  // in order, rooms made here for what waited for them (no block runs).
  if (mEngine.lentUnclaimed()) mEngine.reclaim();
  // Each refill lets at least one more in, unless memory ran out: then
  // what is left waits for the next start.
  int refills = 0;
  if (mRoomWait) {
    while (!takeCurves(mValuesTakenAt + 1, true) && refills++ < kMaxRefills) mEngine.supplyCurveRooms();
    mRoomWait = !takeCurves(mValuesTakenAt + 1, true);
  }
  if (!mRoomWait) {
    takeValues();
    while (!takeCurves(0, true) && refills++ < kMaxRefills) mEngine.supplyCurveRooms();
  }
  finishPending();
}

void HarshbloomChanges::setValue(int index, double value) {
  if (index < 0 || index >= kNumValues) return;
  if (running()) {
    mValues.set(index, value);
    return;
  }
  mValues.keep(index, value);
  mEngine.setValue(index, value);
}

void HarshbloomChanges::askCurve(const double* curve, bool drawn) {
  if (!curve) return;
  refillRooms();
  const uint64_t number = ask();
  if (!running()) {
    mCurveTaken = number;
    mEngine.setCurve(curve, drawn);
    return;
  }
  Curve& c = mCurves[mCurveBack];
  c.number = number;
  c.drawn = drawn;
  std::memcpy(c.values, curve, sizeof c.values);
  mCurveBack = mCurveMiddle.exchange(mCurveBack | kFresh, std::memory_order_acq_rel) & 3;
}

void HarshbloomChanges::askCurveAction(int action) {
  refillRooms();
  const uint64_t number = ask();
  if (!running()) {
    mEngine.curveAction(static_cast<Rawnfield::Types::eDistoCurveAction>(action));
    return;
  }
  const uint32_t tail = mActionTail.load(std::memory_order_relaxed);
  // Sixteen waiting is more than any editor asks between two blocks: one
  // more goes nowhere.
  if (tail - mActionHead.load(std::memory_order_acquire) >= static_cast<uint32_t>(kActions)) return;
  mActions[tail % kActions] = {number, action};
  mActionTail.store(tail + 1, std::memory_order_release);
}

void HarshbloomChanges::takeValues() {
  mValuesTakenAt = mAsked.load(std::memory_order_acquire);
  mValues.take([this](int index, double value) { mEngine.setValue(index, value); });
}

bool HarshbloomChanges::takeCurves(uint64_t before, bool unitsRun) {
  if (!mCurveWaiting.load(std::memory_order_relaxed) &&
      (mCurveMiddle.load(std::memory_order_acquire) & kFresh)) {
    mCurveFront = mCurveMiddle.exchange(mCurveFront, std::memory_order_acq_rel) & 3;
    mCurveWaiting.store(true, std::memory_order_release);
  }
  for (;;) {
    const uint32_t head = mActionHead.load(std::memory_order_relaxed);
    const bool haveAction = head != mActionTail.load(std::memory_order_acquire);
    const Action action = haveAction ? mActions[head % kActions] : Action{0, 0};
    const Curve* curve =
        mCurveWaiting.load(std::memory_order_relaxed) ? &mCurves[mCurveFront] : nullptr;
    if (!curve && !haveAction) return true;
    // In the order asked.
    const bool curveFirst = curve && (!haveAction || curve->number < action.number);
    const uint64_t number = curveFirst ? curve->number : action.number;
    if (before && number >= before) return true;
    // No room for it yet on some chain (a curve not edited before): it
    // waits, and what was asked after it with it (values too), for the
    // spares refilled.
    if (!mEngine.curveRoomsReady()) {
      mRoomWait = true;
      return false;
    }
    if (curveFirst) {
      if (curve->drawn && !unitsRun) return true;  // waits for the effect units
      mEngine.setCurve(curve->values, curve->drawn);
      mCurveTaken = curve->number;
      mCurveWaiting.store(false, std::memory_order_release);
      continue;
    }
    // An action asked before the curve last put in had its curve replaced.
    if (action.number > mCurveTaken)
      mEngine.curveAction(static_cast<Rawnfield::Types::eDistoCurveAction>(action.action));
    mActionHead.store(head + 1, std::memory_order_release);
  }
}

void HarshbloomChanges::atPiece(void* owner, HarshbloomEngine& engine) {
  HarshbloomChanges* self = static_cast<HarshbloomChanges*>(owner);
  // While curves wait for a room, those asked after the values were last
  // taken wait for the values asked since.
  self->takeCurves(self->mRoomWait ? self->mValuesTakenAt + 1 : 0, engine.effectUnitsRun());
}

void HarshbloomChanges::putProgram(const Program& program) {
  // Never inside a block: the spares are full for what goes in
  // here (at most one room a chain for the curves and actions asked
  // before, which share a type, and one for the program's curve).
  refillRooms();
  // What was asked before the program goes in before it (what waited for a
  // room with the values it was asked with).
  if (mRoomWait && takeCurves(mValuesTakenAt + 1, true)) mRoomWait = false;
  takeCurves(program.number, true);
  takeValues();
  for (int i = 0; i < kNumValues; ++i) {
    mValues.keep(i, program.values[i]);
    mEngine.setValue(i, program.values[i]);
  }
  if (program.curve) mEngine.setCurve(program.curve);
  if (program.curve && program.number > mCurveTaken) mCurveTaken = program.number;
}

void HarshbloomChanges::applyNow(const Program& program) {
  putProgram(program);
}

bool HarshbloomChanges::takeGate() {
  int idle = kIdle;
  return mGate.compare_exchange_strong(idle, kPreparing, std::memory_order_acq_rel);
}

void HarshbloomChanges::prepareHeld(const Program& program) {
  // No block runs: lent here as a block would lend it, then prepared.
  if (!mEngine.lentOut()) mEngine.lend();
  if (!prepareLent(program)) applyNow(program);
  mGate.store(kIdle, std::memory_order_release);
}

bool HarshbloomChanges::onBlockThread() const {
  return mBlockThread.load(std::memory_order_relaxed) == static_cast<unsigned long>(pthread_self());
}

int HarshbloomChanges::pendingCurveAction() const {
  const uint32_t head = mActionHead.load(std::memory_order_acquire);
  if (head == mActionTail.load(std::memory_order_acquire)) return Rawnfield::Types::kNoCurveAction;
  return mActions[head % kActions].action;
}

bool HarshbloomChanges::changeProgram(const Program& program) {
  if (!running()) {
    applyNow(program);
    return true;
  }
  if (onBlockThread()) {
    // Between two blocks on their own thread: lent and prepared here and
    // then.
    if (!(lendHere() && prepareLent(program))) applyNow(program);
    return true;
  }
  // Before the first block, the engine is taken here as the blocks would
  // lend it.
  if (mBlocks.load(std::memory_order_acquire) == 0 && takeGate()) {
    prepareHeld(program);
    return true;
  }
  using Clock = std::chrono::steady_clock;
  const auto until = Clock::now() + std::chrono::duration<double>(kLendWaitSeconds);
  uint64_t blocks = mBlocks.load(std::memory_order_acquire);
  auto since = Clock::now();
  mLendAsked.store(true, std::memory_order_release);
  while (!mEngine.lentUnclaimed()) {
    const auto now = Clock::now();
    if (!running()) {
      mLendAsked.store(false, std::memory_order_release);
      applyNow(program);
      return true;
    }
    // A loan this thread did not take up in time was taken back by the
    // blocks: asked again.
    if (!mLendAsked.load(std::memory_order_acquire) && !mEngine.lentOut())
      mLendAsked.store(true, std::memory_order_release);
    const uint64_t b = mBlocks.load(std::memory_order_acquire);
    if (b != blocks) {
      blocks = b;
      since = now;
    } else if (std::chrono::duration<double>(now - since).count() >= kStallSeconds && takeGate()) {
      // The blocks have stalled: taken here between two of them (a block
      // that comes meanwhile plays silence).
      mLendAsked.store(false, std::memory_order_release);
      prepareHeld(program);
      return true;
    }
    if (now >= until && mLendAsked.exchange(false, std::memory_order_acq_rel)) {
      // The blocks run but lend nothing (the engine is lent elsewhere):
      // the program waits for them.
      for (int i = 0; i < kNumValues; ++i) mPendingValues[i] = program.values[i];
      mPendingHasCurve = program.curve != nullptr;
      if (program.curve) std::memcpy(mPendingCurve, program.curve, sizeof mPendingCurve);
      mPendingNumber.store(program.number ? program.number : ask(), std::memory_order_release);
      return finishPending();
    }
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  if (!prepareLent(program)) {
    // Stopped meanwhile: nothing runs now.
    applyNow(program);
  }
  return true;
}

bool HarshbloomChanges::finishPending() {
  const uint64_t number = mPendingNumber.load(std::memory_order_acquire);
  if (!number) return true;
  Program program;
  program.values = mPendingValues;
  program.curve = mPendingHasCurve ? mPendingCurve : nullptr;
  program.number = number;
  if (!running()) {
    applyNow(program);
  } else if (!prepareLent(program)) {
    mLendAsked.store(true, std::memory_order_release);
    return false;
  }
  mPendingNumber.store(0, std::memory_order_release);
  return true;
}

bool HarshbloomChanges::lendHere() {
  return !mEngine.lentOut() && mEngine.lend();
}

bool HarshbloomChanges::prepareLent(const Program& program) {
  if (!mEngine.claim()) return false;
  // Taken up: a loan still asked would be lent again with nobody to take
  // it.
  mLendAsked.store(false, std::memory_order_release);
  putProgram(program);
  mEngine.settleLent();
  return true;
}

void HarshbloomChanges::takeBack() {
  if (mEngine.lentUnclaimed()) mEngine.reclaim();
}

bool HarshbloomChanges::curvesPending() const {
  return mCurveWaiting.load(std::memory_order_acquire) ||
         (mCurveMiddle.load(std::memory_order_acquire) & kFresh) ||
         mActionHead.load(std::memory_order_acquire) != mActionTail.load(std::memory_order_acquire);
}

bool HarshbloomChanges::lent() const {
  return mEngine.lentOut();
}

void HarshbloomChanges::process(const double* inL, const double* inR, double* outL, double* outR,
                                int frames) {
  int idle = kIdle;
  if (!mGate.compare_exchange_strong(idle, kInBlock, std::memory_order_acq_rel)) {
    // A preparing thread holds the engine (before the first block, or
    // while the blocks stalled).
    for (double* out : {outL, outR})
      if (out) std::fill(out, out + frames, 0.0);
    return;
  }
  mBlockThread.store(static_cast<unsigned long>(pthread_self()), std::memory_order_relaxed);
  // A loan asked by a preparing thread, at this boundary.
  if (mLendAsked.load(std::memory_order_acquire) && !mEngine.lentOut() &&
      mLendAsked.exchange(false, std::memory_order_acq_rel))
    mEngine.lend();
  // A loan nobody took up within its time comes back: the blocks play on.
  if (mEngine.lentUnclaimed() &&
      static_cast<double>(mEngine.heldFrames()) >= mEngine.rate() * kAnswerSeconds)
    mEngine.reclaim();
  if (!mEngine.lentOut()) {
    if (mRoomWait) {
      // Curves that waited for a room go in first, those asked before the
      // values were last taken (as they would have gone in then); the
      // values asked since after them, once none of those waits.
      if (takeCurves(mValuesTakenAt + 1, mEngine.effectUnitsRun())) {
        mRoomWait = false;
        takeValues();
      }
    } else {
      takeValues();
    }
  }
  mEngine.process(inL, inR, outL, outR, frames);
  mBlocks.store(mBlocks.load(std::memory_order_relaxed) + 1, std::memory_order_release);
  mGate.store(kIdle, std::memory_order_release);
}
