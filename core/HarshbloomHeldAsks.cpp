/*
 * Keeps every ask as a fixed-size copy, with paths and the name cut to fit their buffers, and
 * passes to Replaced each held file path that a new ask drops. applyTo is const, so it puts what
 * is held into a program without taking any of it.
 */
#include "HarshbloomHeldAsks.h"

#include <cstring>

#include "HarshbloomPrograms.h"

namespace {

// A len of kPathLen or more keeps only the first kPathLen - 1 bytes, and the terminator is written
// at dest[len] whatever the caller passed.
void copyPath(char* dest, const char* path, size_t len) {
  if (len >= static_cast<size_t>(HarshbloomHeldAsks::kPathLen))
    len = static_cast<size_t>(HarshbloomHeldAsks::kPathLen) - 1;
  memcpy(dest, path, len);
  dest[len] = 0;
}

}  // namespace

void HarshbloomHeldAsks::holdProgram(int factory, const char* path, size_t len, Replaced replaced,
                                     void* owner) {
  // Clearing first answers the held program and curve files, before the new ask overwrites
  // mProgramPath.
  clear(replaced, owner);
  if (path) {
    mProgram = kFile;
    copyPath(mProgramPath, path, len);
  } else {
    mProgram = kFactory;
    mFactory = factory;
  }
}

void HarshbloomHeldAsks::holdCurve(const double* values, const char* path, size_t len,
                                   Replaced replaced, void* owner) {
  if (mCurve == kFile && replaced) replaced(owner, mCurvePath);
  // Actions held before the new curve are dropped, while a held program and name stay.
  mNumActions = 0;
  if (path) {
    mCurve = kFile;
    copyPath(mCurvePath, path, len);
  } else {
    mCurve = kDrawn;
    memcpy(mValues, values, sizeof mValues);
  }
}

bool HarshbloomHeldAsks::holdCurveAction(int action) {
  if (mNumActions == kMaxActions) return false;
  mActions[mNumActions++] = action;
  return true;
}

void HarshbloomHeldAsks::holdName(const char* name) {
  size_t n = strlen(name);
  if (n >= sizeof mName) n = sizeof mName - 1;
  memcpy(mName, name, n);
  mName[n] = 0;
  mNamed = true;
}

void HarshbloomHeldAsks::clear(Replaced replaced, void* owner) {
  if (replaced) {
    if (mProgram == kFile) replaced(owner, mProgramPath);
    if (mCurve == kFile) replaced(owner, mCurvePath);
  }
  mProgram = kNone;
  mCurve = kNone;
  mNumActions = 0;
  mNamed = false;
}

void HarshbloomHeldAsks::takeActions(int n) {
  if (n <= 0) return;
  if (n > mNumActions) n = mNumActions;
  mNumActions -= n;
  // The oldest n go and the rest move to the front: with 5 held, takeActions(2) leaves the last 3
  // at indices 0..2.
  memmove(mActions, mActions + n, sizeof(int) * static_cast<size_t>(mNumActions));
}

void HarshbloomHeldAsks::applyTo(HarshbloomState& program, ReadFile read, void* owner) const {
  if (mProgram == kFactory) {
    // An unknown factory index leaves the program as it was.
    if (const HarshbloomState* factory = HarshbloomPrograms::factory(mFactory)) {
      const Rawnfield::PlugConfig config = program.config;
      program = *factory;
      program.config = config;
    }
  } else if (mProgram == kFile && read) {
    read(owner, program, true, mProgramPath);
  }
  if (mCurve == kDrawn)
    memcpy(program.curve, mValues, sizeof program.curve);
  else if (mCurve == kFile && read)
    read(owner, program, false, mCurvePath);
  if (mNamed) program.setName(mName);
}
