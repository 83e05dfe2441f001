/*
 * Builds and holds the table of distortion transfer curves that the distortion stages read. In
 * each DistoData, entry 256+j holds point j of the positive half and entry 255-j its negative
 * counterpart, so the midpoint lies between entries 255 and 256. One Build-tagged instance is made
 * on first use and owns the curves, while every default-constructed provider just points at that
 * instance's array. The curves are filled by a fixed sequence of builders: some compute shapes
 * over x values taken from the linear curve, others resample stored 512-entry tables.
 */
#include "DistortionDataProvider.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "CurveMath.h"
#include "LookUp.h"
#include "StoredCurves.h"

namespace Rawnfield {

using CurveMath::clampUnit;

// The trailing () value-initialises the array, so a new curve starts as all zeros.
DistoData::DistoData(unsigned short n) : size(n), data(new double[n]()) {}

DistoData::~DistoData() {
  delete[] data;
  data = nullptr;
}

void DistoData::smoothZeroCrossing() {
  LookUp::smoothZeroCrossing(data, size);
}

// Borrows the curves of the one built instance and allocates none itself.
DistortionDataProvider::DistortionDataProvider() : curves(built().curves) {}

DistortionDataProvider::DistortionDataProvider(Build) : owned(new DistoData[kNumCurves]) {
  curves = owned;
  init();
}

const DistortionDataProvider& DistortionDataProvider::built() {
  // A function-local static is constructed on the first call only, and C++ makes that first
  // construction thread-safe.
  static const DistortionDataProvider process{Build{}};
  return process;
}

DistortionDataProvider::~DistortionDataProvider() {
  delete[] owned;
}

void DistortionDataProvider::init() {
  // The noise curves draw from the process-wide generator; seeding it here
  // makes every provider hold the same curves.
  srand(1600);
  // Order matters wherever a builder reads another curve: gridX takes its x values from the linear
  // curve.
  initLinear();
  initCompressor();
  initSoftKneeCompressor();
  initLimiter();
  initSoftLimiter();
  initWarmSaturation();
  initClassicSaturation();
  initHardOverload();
  initFullClip();
  initFuzzDrive1();
  initFuzzDrive2();
  initFuzzDrive3();
  initFuzzDrive4();
  initTroskDrive();
  initZadiredFuzz();
  initZRMDrive();
  initTube();
  initSoftTube();
  initSigmoidDrive();
  initQuellbrandDrive();
  initBiggies();
  initViciousViper();
  initAssKicking();
  initTigersBlood();
  initMadCat();
  initElDiablo();
  initTransistor();
  initToxicDrive();
  initInvertDrive();
  initAngryZombie();
  initFuriousMonster();
  initRawnfield();
  initHardcoreFuzz();
  initIndustrial();
  initNeoFuzz();
  initStairway2Hell();
  initCustomDistortions();
  initUnitCompressor();
  initOutputSaturation();
  initOutputLimiter();
  initFuzzyFilterDrive();
}

void DistortionDataProvider::initCustomDistortions() {
  struct Stored {
    int curve;
    const double* table;
  };
  static const Stored kStored[] = {
      {54, gNeuroFunk1},
      {55, gNeuroFunk2},
      {56, gDubStep1},
      {57, gDubStep2},
      {59, gMorvelLut},
      {60, gSkarth},
      {58, gWendrickNameOfTheDj},
      {61, gVelmo},
      {62, gPrandixSystem},
      {63, gQzarPublicEnemy},
      {64, gQzarStraightLut},
      {65, gQzarGangstarizmLut},
      {66, gOlverin},
      {67, gTarvixSystem},
      {68, gBrellow},
      {69, gWemsyLut},
      {70, gYostraLut},
      {71, gTroskLut},
      {72, gDremloLut},
      {73, gPlonqLut},
      {74, gTheVarlock},
      {75, gPlimb},
      {76, gTheOzzarim},
      {77, gGrelsh},
      {78, gMorbaxHardAsHell},
      {79, gMorbaxSycoKilla},
      {80, gZrmThrashcore},
  };
  // Each stored table is resampled to 512 points into its own slot, curves 54 to 80.
  for (const Stored& s : kStored) convertData(curves[s.curve], s.table, 512);
}

// Returns the x value of positive-half point j from the linear curve at index 256+j; an index
// outside the curve, such as j = 300 on a 512-point curve, gives 0.
double DistortionDataProvider::gridX(int j) const {
  const DistoData& grid = curves[kLinearCurve];
  const int i = 256 + j;
  return i >= 0 && i < grid.size ? grid.data[i] : 0.0;
}

void DistortionDataProvider::setPoint(DistoData& c, int j, double positive, double negative) {
  // Point j writes the pair 256+j and 255-j, so j = 0 sets entries 256 and 255; either write is
  // skipped when its index falls outside the curve.
  const int p = 256 + j, n = 255 - j;
  if (p >= 0 && p < c.size) c.data[p] = positive;
  if (n >= 0 && n < c.size) c.data[n] = negative;
}

// Makes the curve odd: for j = 0..255 entry 255-j becomes minus entry 256+j, so entry 255 = -entry
// 256.
void DistortionDataProvider::mirror(DistoData& c) {
  for (int j = 0; j < 256; ++j) {
    const int p = 256 + j, n = 255 - j;
    if (p < c.size && n < c.size) c.data[n] = -c.data[p];
  }
}

void DistortionDataProvider::clampPass(DistoData& c) {
  for (int i = 0; i < c.size; ++i) c.data[i] = clampUnit(c.data[i]);
}

// A running average forward from -1, then backward from +1; it lags and
// flattens steps.
void DistortionDataProvider::smoothPass(DistoData& c) {
  const int n = c.size;
  if (n < 1) return;
  double* d = c.data;
  // The forward pass is seeded as if a -1 preceded the first point, so d[0] = -1 gives ((-2)·0.25
  // - 1)·0.5 = -0.75. After that, each point becomes the mean of its input and the previous
  // output, passed through clampUnit.
  double y = clampUnit(((d[0] + (-1.0)) * 0.25 + d[0]) * 0.5);
  d[0] = y;
  for (int i = 1; i < n; ++i) {
    y = clampUnit((y + d[i]) * 0.5);
    d[i] = y;
  }
  // The backward pass runs over the forward result, seeded toward +1 the same way: d[n-1] = 1
  // becomes 0.75.
  y = clampUnit(((d[n - 1] + 1.0) * 0.25 + d[n - 1]) * 0.5);
  d[n - 1] = y;
  for (int i = n - 2; i >= 0; --i) {
    y = clampUnit((y + d[i]) * 0.5);
    d[i] = y;
  }
}

void DistortionDataProvider::normalisePass(DistoData& c) {
  double peak = 0.0;
  for (int i = 0; i < c.size; ++i) {
    const double a = std::fabs(c.data[i]);
    if (a > peak) peak = a;
  }
  // An all-zero curve is left as it is instead of being divided by zero; otherwise the largest
  // magnitude becomes exactly 1.
  if (peak == 0.0) return;
  for (int i = 0; i < c.size; ++i) c.data[i] = c.data[i] / peak;
}

double DistortionDataProvider::randomUnit() {
  // rand() is divided by 2147483647 and mapped linearly, so 0 gives -1 and 2147483647 gives +1.
  return (rand() / 2147483647.0) * 2 + (-1.0);
}

void DistortionDataProvider::initSoftLimiter(DistoData& curve, double t, double k, double r) const {
  if (curve.size == 0) return;
  // The ramp is laid down first, so any entry the loop and mirror do not write keeps it.
  CurveMath::fillRamp(curve.data, curve.size);
  double held = 0.0;
  const int points = curve.size / 2;
  for (int j = 0; j < points; ++j) {
    const double x = gridX(j);
    double y;
    // Below the knee edge t-k/2 the curve is the identity. Inside the knee, u runs from 0 to k and
    // y = x + u²(1/r-1)/(2k). For example, t = 0.5, k = 0.2 and r = 2 at x = 0.5 give u = 0.1 and
    // y = 0.5 - 0.0125 = 0.4875.
    if (x < t - k / 2) {
      y = x;
    } else if (x < t + k / 2) {
      const double u = x - t + k / 2;
      held = u * (1 / r - 1) * u / (2 * k) + x;
      y = held;
    } else {
      y = held;  // flat at the last value inside the knee
    }
    if (256 + j < curve.size) curve.data[256 + j] = y;
  }
  // Only the positive half is computed; mirror fills the negative half from it.
  mirror(curve);
}

void DistortionDataProvider::convertData(DistoData& curve, const double* table, unsigned short n) {
  // A missing table converts to silence rather than to the temporary
  // table's straight line.
  const int count = curve.size < 512 ? curve.size : 512;
  if (!table || n == 0) {
    for (int i = 0; i < count; ++i) curve.data[i] = 0.0;
    return;
  }
  LookUp lut(n);
  CurveMath::loadClamped(lut.base.data, table, n);
  for (int i = 0; i < count; ++i) {
    // i = 0 reads the table at x = -1, and each later index moves x one fixed step further.
    double x = i * 0.003913894324853229 + (-1.0);
    if (x < -1.0) x = -1.0;
    curve.data[i] = lut.read(lut.base.data, x);
  }
}

}  // namespace Rawnfield
