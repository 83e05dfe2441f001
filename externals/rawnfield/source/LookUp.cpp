#include "LookUp.h"

#include <cstring>

#include "CurveLanes.h"

namespace Rawnfield {

const double LookUp::kSmoothLut[8] = {0.0, 0.125, 0.25, 0.375, 0.5, 0.625, 0.75, 0.875};

namespace {

constexpr int kRampSize = 512;

// The 512-entry ramp, and its spare entry, that every unedited `second`
// reads. Never written.
double* sharedRamp() {
  static double* const ramp = [] {
    static double r[kRampSize + 1];
    CurveMath::fillRamp(r, kRampSize);
    r[kRampSize] = r[kRampSize - 1];
    return r;
  }();
  return ramp;
}

void release(LookUp::Table& t) {
  if (t.owned) delete[] t.data;
  t.data = nullptr;
  t.capacity = t.length = 0;
  t.owned = true;
  t.fixed = false;
}

// One entry more than asked for: buildWorking repeats the last point of
// the working table there, so that a read can always take the entry after
// the one below its input. A shared table that is too small is replaced by
// an array of the curve's own.
void growTable(LookUp::Table& t, unsigned short size) {
  if (t.capacity >= size) return;
  release(t);
  t.data = new double[size + 1]();
  t.capacity = t.length = size;
}

void shareRamp(LookUp::Table& t) {
  release(t);
  t.data = sharedRamp();
  t.capacity = t.length = kRampSize;
  t.owned = false;
}

template <uint32_t Mode>
void shapeBlock(const LookUp& lut, const double* T, double** io, int n) {
  for (int c = 0; c < 2; ++c)
    if (io[c]) CurveLanes::shape<Mode>(lut, T, io[c], n);
}

}  // namespace

const double* LookUp::ramp() {
  return sharedRamp();
}

LookUp::LookUp(unsigned short n) {
  try {
    if (n == kRampSize) shareRamp(second);
    allocateMem(n);
  } catch (...) {
    // The destructor does not run for a half-built object.
    for (Table* t : {&base, &second, &working}) release(*t);
    throw;
  }
  if (n > 0) resetToRamp();
}

LookUp::~LookUp() {
  for (Table* t : {&base, &second, &working}) release(*t);
}

bool LookUp::secondIsSharedRamp() const {
  return !second.owned && second.data == sharedRamp();
}

double* LookUp::editSecond() {
  if (second.owned) return second.data;
  Table own;
  own.data = new double[second.capacity + 1];
  std::memcpy(own.data, second.data, sizeof(double) * (second.capacity + 1));
  own.capacity = second.capacity;
  own.length = second.length;
  second = own;
  return second.data;
}

void LookUp::copySecond(const LookUp& src) {
  if (secondIsSharedRamp() && src.secondIsSharedRamp()) return;
  const int n = src.size < second.capacity ? src.size : second.capacity;
  if (n > 0) std::memcpy(editSecond(), src.second.data, sizeof(double) * n);
}

void LookUp::shareWorking(const Table& shared) {
  release(working);
  working = shared;
  working.owned = false;
}

void LookUp::shareFixed(const double* data, unsigned short n) {
  release(base);
  base.data = const_cast<double*>(data);
  base.capacity = base.length = n;
  base.owned = false;
  base.fixed = true;
  if (!second.data) {
    if (n == kRampSize) {
      shareRamp(second);
    } else {
      growTable(second, n);
      CurveMath::fillRamp(second.data, n);
    }
  }
  size = n;
  sizeMinusOne = static_cast<double>(n) - 1.0;
}

void LookUp::useBase(double* data, unsigned short n) {
  release(base);
  base.data = data;
  base.capacity = base.length = n;
  base.owned = false;
  size = n;
  sizeMinusOne = static_cast<double>(n) - 1.0;
}

void LookUp::allocateMem(unsigned short n) {
  // The shared ramp is a 512-entry one: a curve of another length gets a
  // second of its own (holding the ramp, as a table large enough keeps its
  // contents).
  if (secondIsSharedRamp() && n != kRampSize) editSecond();
  growTable(base, n);
  growTable(second, n);
  growTable(working, n);
  size = n;
  sizeMinusOne = static_cast<double>(n) - 1.0;
}

void LookUp::resetToRamp() {
  CurveMath::fillRamp(base.data, size);
  // The shared ramp is already one; a second of the curve's own is filled
  // (no allocation or release here: this runs on the audio path).
  if (!secondIsSharedRamp()) CurveMath::fillRamp(second.data, size);
  CurveMath::fillRamp(working.data, size);
}

void LookUp::buildWorking() {
  if (!working.data || !base.data) return;
  memcpy(working.data, base.data, sizeof(double) * size);
  const int half = size / 2;
  if (polarity == Types::kPolaritySecondNegative)
    memcpy(working.data, second.data, sizeof(double) * half);
  else if (polarity == Types::kPolaritySecondPositive)
    memcpy(working.data + half, second.data + half, sizeof(double) * half);
  if (size > 0) working.data[size] = working.data[size - 1];
}

const double* LookUp::tableForReading() {
  if (!working.data || !base.data) return nullptr;
  if (polarity == Types::kPolaritySecondNegative || polarity == Types::kPolaritySecondPositive) {
    buildWorking();
    return working.data;
  }
  // Only the spare entry after a full-length table is free to write: below
  // the capacity, the entries past the length still hold the longer curve.
  // A fixed table's spare entry repeats its last already.
  if (size == 0 || size != base.capacity) {
    buildWorking();
    return working.data;
  }
  if (!base.fixed) base.data[size] = base.data[size - 1];
  return base.data;
}

void LookUp::process(double** io, int n) {
  if (!io || n < 1) return;
  const double* T = tableForReading();
  if (!T || size == 0) {
    for (int c = 0; c < 2; ++c)
      if (io[c]) memset(io[c], 0, sizeof(double) * n);
    return;
  }
  switch (interpolation) {
    case Types::kNoInterpolation:
      shapeBlock<Types::kNoInterpolation>(*this, T, io, n);
      break;
    case Types::kCosineInterpolation:
      shapeBlock<Types::kCosineInterpolation>(*this, T, io, n);
      break;
    default:
      shapeBlock<Types::kLinearInterpolation>(*this, T, io, n);
      break;
  }
}

void LookUp::smoothZeroCrossing(double* d, int n) {
  if (!d || n < 4) return;
  const int h = n / 2;
  const int k = h < 8 ? h : 8;
  for (int j = 0; j < k; ++j) {
    d[h - 1 - j] *= kSmoothLut[j];
    d[h + j] *= kSmoothLut[j];
  }
}

}  // namespace Rawnfield
