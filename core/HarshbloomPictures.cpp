/*
 * Draws the editor's distortion and shaper curves, their previews and the crossover's two band
 * responses on a DistoFxUnit and SubBandProcessor of its own. make() builds them on first use, and
 * take() loads every parameter value, the filter link and the curve into them before each picture.
 * draw() compares the published input and curve versions, the band point count and the displays'
 * serial with those of its last drawing. It redraws the curves and bands, only the bands when just
 * the point count changed, or nothing at all.
 */
#include "HarshbloomPictures.h"

#include <cmath>

#include "DistortionFx.h"
#include "HarshbloomEngine.h"
#include "SubBandProcessor.h"
#include "programs/ParameterTags.h"

namespace {
constexpr int kNumParams = HarshbloomSizes::kNumParams;
constexpr int kCurveSize = HarshbloomSizes::kCurveSize;
}  // namespace

HarshbloomPictures::HarshbloomPictures() = default;

HarshbloomPictures::~HarshbloomPictures() = default;

void HarshbloomPictures::make() {
  // Only the first call builds the units; later calls return at once, so every take() can call it.
  if (mUnit) return;
  mUnit.reset(new Rawnfield::DistoFxUnit);
  // The sub band processor is given the unit's own sub band distortion, so it can only be made
  // after mUnit.
  mSubBand.reset(new Rawnfield::SubBandProcessor(mUnit->subBand().distortion));
  // Set up as the engine sets up its own.
  mUnit->init();
  mSubBand->init(mUnit->provider);
  // The unit's block size is set to the preview's point count.
  mUnit->setBlockSize(HarshbloomViews::kPreviewPicturePoints);
}

void HarshbloomPictures::take(const double* values, double rate, const double* curve) {
  make();
  // A non-finite, zero, negative or unchanged rate leaves the units as they are. A new rate also
  // resets the sub band's filters. shaper() passes mRate, so it never changes the rate.
  if (std::isfinite(rate) && rate > 0.0 && rate != mRate) {
    mRate = rate;
    mUnit->setSampleRate(rate);
    mSubBand->setSampleRate(rate);
    mSubBand->reset();
  }
  // Every parameter, reserved ones included, goes through the engine's own setter, so the units
  // take values as the playing ones do.
  for (int i = 0; i < kNumParams; ++i) HarshbloomEngine::setDistoFxValue(*mUnit, i, values[i]);
  // Above 0.5 links the filters: 0.6 links them, 0.5 does not.
  mSubBand->crossover.setFilterLink(values[Rawnfield::Harshbloom::kFilterLink] > 0.5);
  // The curve goes into the table of the type just set, as in the engine.
  if (curve) mUnit->restoreUserCurve(curve, kCurveSize);
}

void HarshbloomPictures::distortion(const double* values, double rate, const double* curve,
                                    double* picture, double* preview) {
  take(values, rate, curve);
  // The preview runs a sine through the distortion: from a settled drive,
  // so that it shows the curve at the amount set, whatever drew it before.
  Rawnfield::Distortion& d = mUnit->master().distortion;
  // The smoother starts at its target and both channels' last inputs at zero, so the sine is
  // shaped at the set amount from its first point.
  d.amountSmoother.state = d.amount;
  d.lastIn[0] = d.lastIn[1] = 0.0;
  mUnit->updateDistoGuiData(picture, HarshbloomViews::kCurvePicturePoints, preview,
                            HarshbloomViews::kPreviewPicturePoints);
}

void HarshbloomPictures::shaper(const double* values, double* picture, double* preview) {
  take(values, mRate, nullptr);
  mUnit->updateDynShaperGuiData(picture, HarshbloomViews::kCurvePicturePoints, preview,
                                HarshbloomViews::kPreviewPicturePoints);
}

void HarshbloomPictures::bands(const double* values, double rate, int n, double* out) {
  if (n < 1) return;
  take(values, rate, nullptr);
  const Rawnfield::BandSplitFilter& crossover = mSubBand->crossover;
  for (int i = 0; i < n; ++i) {
    const double r = static_cast<double>(i) / n;
    // Squaring crowds the points toward low frequencies and keeps them below 0.5. With n = 4, i =
    // 0..3 gives 0, 0.03125, 0.125 and 0.28125.
    const double f = r * r * 0.5;
    out[i] = crossover.getSubBandFilterFreqResponse(f);
    // The disto band's magnitudes go n places after the sub band's, as the header's layout says.
    out[n + i] = crossover.getDistoBandFilterFreqResponse(f);
  }
}

bool HarshbloomPictures::draw(HarshbloomDisplays& displays, bool all) {
  const bool asked = displays.takeAskedPictures() != 0;
  // The versions before the values: a write after them is drawn next time.
  const uint32_t inputs = displays.pictureInputs.version();
  const uint32_t curveVersion = displays.curve.version();
  const int points = displays.bandPoints();
  const bool curves =
      all || asked || mDrawnFor != displays.serial() || inputs != mInputsDrawn || curveVersion != mCurveDrawn;
  // A change of point count alone redraws the bands without the curves.
  const bool bandsToo = curves || static_cast<uint32_t>(points) != mBandPoints;
  if (!bandsToo) return false;

  double values[HarshbloomDisplays::kPictureInputs];
  displays.pictureInputs.read(values);
  const double rate = values[HarshbloomDisplays::kPictureRate];
  if (curves) {
    double curve[kCurveSize];
    displays.curve.read(curve);
    double picture[HarshbloomViews::kCurvePicturePoints];
    double preview[HarshbloomViews::kPreviewPicturePoints];
    distortion(values, rate, curve, picture, preview);
    displays.distoCurve.write(picture);
    displays.distoPreview.write(preview);
    // The picture and preview buffers are reused for the shaper, so the distortion's must be
    // written to the displays first.
    shaper(values, picture, preview);
    displays.shaperCurve.write(picture);
    displays.shaperPreview.write(preview);
  }
  // Zero-filled: entry 0 holds the count, and entries past 2 * points stay 0. With points below 1,
  // bands() writes nothing and only the count goes out.
  double bandValues[1 + 2 * HarshbloomViews::kMaxBandPoints] = {};
  bandValues[0] = points;
  bands(values, rate, points, bandValues + 1);
  displays.bands.write(bandValues);

  // These are the versions read before the values, so a write that came during this drawing still
  // differs next time.
  mInputsDrawn = inputs;
  mCurveDrawn = curveVersion;
  mBandPoints = static_cast<uint32_t>(points);
  mDrawnFor = displays.serial();
  return true;
}
