#pragma once

// Asks that change the program and come while a change is on its way: of
// each kind only the last counts, so nothing waits in a room that can fill
// and nothing asked last is passed over.
// - A program (a factory program or a program file) replaces everything
//   held before it.
// - A curve (drawn, or a curve file) replaces the curve and the curve
//   actions held before it; actions after it wait in order.
// - A name replaces the name.
// They are taken in that order: the program, the curve, the actions, the
// name. Plain data that allocates nothing: a host's adapter holds one on
// the thread that runs the blocks, and copies it beside the program as
// asked for save(), which puts it in with applyTo().

#include <cstddef>

#include "HarshbloomState.h"

class HarshbloomHeldAsks {
public:
  static constexpr int kPathLen = 4096;  // terminator included
  static constexpr int kMaxActions = 64;
  static constexpr int kCurveSize = HarshbloomState::kCurveSize;
  enum eKind : int { kNone = -1, kFactory, kFile, kDrawn };

  // A file asked and replaced before it was taken: its path, to be
  // answered.
  using Replaced = void (*)(void* owner, const char* path);

  bool any() const { return mProgram != kNone || mCurve != kNone || mNumActions > 0 || mNamed; }

  // Factory program `factory`, or the program file `path` (len bytes,
  // less than kPathLen) when path is given.
  void holdProgram(int factory, const char* path, size_t len, Replaced replaced, void* owner);
  // kCurveSize values, or the curve file `path` when path is given.
  void holdCurve(const double* values, const char* path, size_t len, Replaced replaced, void* owner);
  // False, nothing held, when kMaxActions wait already.
  bool holdCurveAction(int action);
  void holdName(const char* name);
  // Everything dropped (a state came after it); the files answered.
  void clear(Replaced replaced, void* owner);

  // What is held, in the order it is taken; each take empties its kind.
  int program() const { return mProgram; }
  int factory() const { return mFactory; }
  const char* programPath() const { return mProgramPath; }
  int curve() const { return mCurve; }
  const double* curveValues() const { return mValues; }
  const char* curvePath() const { return mCurvePath; }
  int numActions() const { return mNumActions; }
  int action(int i) const { return mActions[i]; }
  bool named() const { return mNamed; }
  const char* name() const { return mName; }
  void takeProgram() { mProgram = kNone; }
  void takeCurve() { mCurve = kNone; }
  void takeActions(int n);
  void takeName() { mNamed = false; }

  // The program as save() writes it: `program`, the program as asked, with
  // the held program, curve and name put in as taking them would (a
  // factory program keeps the configuration; a file is read by `read`,
  // which leaves the program as it was when it cannot). Curve actions are
  // not put in: some are not the same twice (noise), and they reach the
  // program as asked when the blocks have taken them.
  using ReadFile = bool (*)(void* owner, HarshbloomState& program, bool programFile,
                            const char* path);
  void applyTo(HarshbloomState& program, ReadFile read, void* owner) const;

private:
  int mProgram = kNone;
  int mFactory = 0;
  char mProgramPath[kPathLen] = {};
  int mCurve = kNone;
  double mValues[kCurveSize] = {};
  char mCurvePath[kPathLen] = {};
  int mActions[kMaxActions] = {};
  int mNumActions = 0;
  bool mNamed = false;
  char mName[HarshbloomState::kNameSize] = {};
};
