#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "CurveMath.h"
#include "DistoTypes.h"

namespace Rawnfield {

// One waveshaping curve over the input range [-1, 1]: entry i is the output
// for the input -1 + 2i/(size-1), negative half first. `base` is the curve as
// edited; `second` can replace one half of it (polarity); `working` is base
// with that half replaced, rebuilt on every call that reads it.
//
// What is the same for many curves is held once: a 512-entry `second`
// that nothing has written is the process's ramp (editSecond() gives a
// curve its own), an owner whose curves are read one at a time can give
// them one `working` table to share (shareWorking), and a curve nobody has
// edited can read a fixed `base` that every owner shares (shareFixed): its
// owner gives it writable memory before the first edit.
class LookUp {
public:
  struct Table {
    double* data = nullptr;
    int32_t capacity = 0;  // allocated entries (the array holds one more)
    int32_t length = 0;    // entries asked for at the last allocation
    bool owned = true;     // false: the array belongs to someone else
    bool fixed = false;    // read-only, shared: never written
  };

  // A curve with no tables at all, for an owner that gives it shared ones.
  struct NoTables {};

  // The process's 512-entry straight line from -1 to +1 and its spare
  // entry, read-only.
  static const double* ramp();

  // Zero-crossing fade factors, from the centre outwards.
  static const double kSmoothLut[8];

  // All three tables start as the straight line; cosine interpolation.
  explicit LookUp(unsigned short size = 512);
  explicit LookUp(NoTables) {}
  ~LookUp();
  LookUp(const LookUp&) = delete;
  LookUp& operator=(const LookUp&) = delete;

  // Grows any table whose capacity is below size (new arrays hold zeros; a
  // table large enough keeps its contents), then takes size as the length.
  void allocateMem(unsigned short size);

  // Shapes a stereo block in place through the working table.
  void process(double** io, int n);

  // working := base, with one half taken from second as polarity says; the
  // entry after the last repeats it.
  void buildWorking();

  // The table process() reads, ready for reading: base itself while
  // polarity takes nothing from second and base is at its full length (its
  // spare entry then repeats the last, as working's does), else working,
  // rebuilt. Null when there are no tables. Saves copying the whole curve
  // for every block.
  const double* tableForReading();

  // The curve value at input x read from table T with this curve's
  // interpolation; inputs beyond +-1 read the end entries, NaN reads entry 0.
  // T must hold `size` entries, and size must be at least 1.
  double read(const double* T, double x) const {
    switch (interpolation) {
      case Types::kNoInterpolation:
        return readAs<Types::kNoInterpolation>(T, x);
      case Types::kCosineInterpolation:
        return readAs<Types::kCosineInterpolation>(T, x);
      default:  // any other code reads linearly
        return readAs<Types::kLinearInterpolation>(T, x);
    }
  }

  template <uint32_t Mode>
  double readAs(const double* T, double x) const {
    const double xc = x >= -1.0 ? x : -1.0;
    const double p = xc > 1.0 ? 1.0 : (xc + 1.0) / 2.0;
    const double pos = p * sizeMinusOne;
    const unsigned i = static_cast<unsigned short>(static_cast<int>(pos));
    const double f = pos - i;
    const unsigned j = i + 1u < size ? i + 1u : size - 1u;
    if (Mode == Types::kNoInterpolation) return T[i];
    if (Mode == Types::kCosineInterpolation) {
      const double w = (1.0 - CurveMath::cosine(f * CurveMath::kPi)) / 2.0;
      return (1.0 - w) * T[i] + w * T[j];
    }
    return (1.0 - f) * T[i] + f * T[j];
  }

  // The curve's antiderivative from -1 over a table T as read(): the
  // running integral at every entry (the same for linear and cosine
  // reading, whose halves balance), within a segment the integral of its
  // interpolation, and beyond +-1 the end entries held. mean(x, p) is the
  // curve's mean over the step from p to x (its value at the midpoint for
  // a step too short for the difference to be exact): run sample by
  // sample, it keeps the curve's corners from spraying harmonics.
  struct Integral {
    const double* T = nullptr;
    const LookUp* curve = nullptr;
    double* sums = nullptr;  // size entries, the owner's
    int size = 0;
    double step = 0.0;

    void build(const LookUp& c, const double* table, double* at) {
      curve = &c;
      T = table;
      sums = at;
      size = c.size;
      step = 2.0 / (size - 1);
      sums[0] = 0.0;
      const bool held = c.interpolation == Types::kNoInterpolation;
      for (int i = 1; i < size; ++i)
        sums[i] = sums[i - 1] + step * (held ? T[i - 1] : 0.5 * (T[i - 1] + T[i]));
    }
    double operator()(double x) const {
      if (!(x > -1.0)) return (x + 1.0) * T[0];
      if (x >= 1.0) return sums[size - 1] + (x - 1.0) * T[size - 1];
      const double pos = (x + 1.0) / 2.0 * curve->sizeMinusOne;
      int i = static_cast<int>(pos);
      if (i > size - 2) i = size - 2;
      const double f = pos - i;
      const double a = T[i], b = T[i + 1];
      double w;
      switch (curve->interpolation) {
        case Types::kNoInterpolation:
          w = 0.0;
          break;
        case Types::kCosineInterpolation:
          w = 0.5 * f - std::sin(CurveMath::kPi * f) / (2.0 * CurveMath::kPi);
          break;
        default:
          w = 0.5 * f * f;
          break;
      }
      return sums[i] + step * (a * f + (b - a) * w);
    }
    double mean(double x, double p) const {
      const double d = x - p;
      if (std::fabs(d) < 1e-6) return curve->read(T, 0.5 * (x + p));
      return ((*this)(x) - (*this)(p)) / d;
    }
    // The same with the antiderivative at p known (ap), giving the one at
    // x (ax) for the next step.
    double mean(double x, double p, double ap, double* ax) const {
      *ax = (*this)(x);
      const double d = x - p;
      if (std::fabs(d) < 1e-6) return curve->read(T, 0.5 * (x + p));
      return (*ax - ap) / d;
    }
  };

  // A 512-entry curve read through, driven by a gain g and limited to
  // +-1, on a grid eight times finer than the table's, with its
  // antiderivative: mean(x, p) is the shape's mean over the step from p to
  // x, for an owner whose drive has settled. update() makes the grid again
  // only when the gain, the table or its reading changed.
  struct SettledShape {
    static constexpr int kEntries = 512;
    static constexpr int kFine = 8 * (kEntries - 1);
    double values[kFine + 1] = {};
    double sums[kFine + 1] = {};
    double table[kEntries] = {};
    double gain = 0.0;
    uint32_t interpolation = 0;
    bool ready = false;

    // False (nothing made) for a curve of another size.
    bool update(const LookUp& c, const double* T, double g) {
      if (c.size != kEntries) return false;
      bool same = ready && sameBits(g, gain) && interpolation == c.interpolation;
      for (int i = 0; same && i < kEntries; ++i) same = sameBits(T[i], table[i]);
      if (same) return true;
      const double h = 2.0 / kFine;
      for (int k = 0; k <= kFine; ++k) values[k] = CurveMath::clampUnit(g * c.read(T, -1.0 + h * k));
      sums[0] = 0.0;
      for (int k = 1; k <= kFine; ++k) sums[k] = sums[k - 1] + 0.5 * h * (values[k - 1] + values[k]);
      for (int i = 0; i < kEntries; ++i) table[i] = T[i];
      gain = g;
      interpolation = c.interpolation;
      ready = true;
      return true;
    }
    // The antiderivative of the grid's straight-line interpolation, and
    // that interpolation.
    // (x + 1) / h as a product: kFine / 2 is exact.
    static constexpr double kSteps = kFine / 2.0;
    double integral(double x) const {
      const double h = 2.0 / kFine;
      if (!(x > -1.0)) return (x + 1.0) * values[0];
      if (x >= 1.0) return sums[kFine] + (x - 1.0) * values[kFine];
      const double pos = (x + 1.0) * kSteps;
      int k = static_cast<int>(pos);
      if (k > kFine - 1) k = kFine - 1;
      const double t = pos - k;
      return sums[k] + h * t * (values[k] + 0.5 * t * (values[k + 1] - values[k]));
    }
    double value(double x) const {
      if (!(x > -1.0)) return values[0];
      if (x >= 1.0) return values[kFine];
      const double pos = (x + 1.0) * kSteps;
      int k = static_cast<int>(pos);
      if (k > kFine - 1) k = kFine - 1;
      const double t = pos - k;
      return values[k] + t * (values[k + 1] - values[k]);
    }
    // The mean from p (whose antiderivative is *ap) to x; *ap becomes x's.
    double mean(double x, double p, double* ap) const {
      const double ax = integral(x);
      const double d = x - p;
      const double y = std::fabs(d) < 1e-9 ? value(0.5 * (x + p)) : (ax - *ap) / d;
      *ap = ax;
      return y;
    }
    // mean() over a block in place: x[i] becomes the mean over the step
    // from the sample before (p before the first; a non-finite sample
    // reads 0), mixed with what x[i] was as w y + (1 - w) x[i] where mix.
    // p and its integral ap carry on to the next block. The same results
    // as mean() sample by sample, eight samples at a time where the
    // processor has eight lanes.
    void means(double* x, int n, double& p, double& ap, bool mix, double w) const;
    static bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }
  };

  // Sets base, second and working to the straight line from -1 to +1.
  void resetToRamp();

  // `second` as an array of this curve's own (the ramp copied when it was
  // the shared one), to write. Allocates then: not on the audio path.
  double* editSecond();
  // src's second over this one's first src.size entries (nothing to copy
  // while both are the shared ramp).
  void copySecond(const LookUp& src);
  // From now on `working` is the owner's table (of at least `size`
  // entries, the spare one included), shared with its other curves: only
  // one of them may be read at a time. This curve's own is freed.
  void shareWorking(const Table& shared);
  // `base` becomes `data`, a read-only curve of n entries and a spare one
  // that repeats the last, kept by someone else; a `second` is made where
  // there is none (the shared ramp for 512 entries). Writing the curve
  // then needs writable memory first (useBase).
  void shareFixed(const double* data, unsigned short n);
  // `base` becomes `data`, n + 1 writable entries kept by someone else.
  void useBase(double* data, unsigned short n);

  // Fades the 16 base entries around the centre towards 0.
  void smoothZeroCrossing() { smoothZeroCrossing(base.data, size); }
  // The same on any curve array of n points (nothing when n < 4).
  static void smoothZeroCrossing(double* d, int n);

  uint16_t size = 0;
  double sizeMinusOne = 0.0;
  uint32_t interpolation = Types::kCosineInterpolation;
  uint32_t polarity = Types::kPolarityBaseOnly;
  Table base;
  Table second;
  Table working;
  std::string name;

private:
  // The shared ramp as `second`, where a ramp is what it should hold.
  bool secondIsSharedRamp() const;
};

}  // namespace Rawnfield
