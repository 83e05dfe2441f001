#pragma once

// The editor's curve pictures, drawn off the audio thread: from the plain
// values the engine publishes (HarshbloomDisplays: the curve, the values,
// the units' rate) into units of its own, set up as the engine's are, so
// that drawing a picture never touches a unit that plays. One thread uses
// it at a time (the editor's, or a plug-in's worker); it may allocate.

#include <cstdint>
#include <memory>

#include "HarshbloomDisplays.h"

namespace Rawnfield {
class DistoFxUnit;
class SubBandProcessor;
}  // namespace Rawnfield

class HarshbloomPictures {
public:
  HarshbloomPictures();
  ~HarshbloomPictures();
  HarshbloomPictures(const HarshbloomPictures&) = delete;
  HarshbloomPictures& operator=(const HarshbloomPictures&) = delete;

  // The pictures whose inputs changed since they were last drawn here (all
  // of them with `all`, or when the displays asked for all), written into
  // the displays' pictures; the bands at the displays' band points. True
  // when any was drawn.
  bool draw(HarshbloomDisplays& displays, bool all = false);

  // The same from values given here: kNumParams values, the units' rate and
  // the curve (kCurveSize values).
  void distortion(const double* values, double rate, const double* curve, double* picture,
                  double* preview);
  void shaper(const double* values, double* picture, double* preview);
  // Both bands at n points: the sub band's n magnitudes, then the disto
  // band's, at the normalised frequencies (i/n)^2 * 0.5.
  void bands(const double* values, double rate, int n, double* out);

private:
  // The units are made at the first picture: an instance whose pictures
  // nobody looks at (a host that runs it without its editor) keeps none.
  void make();
  void take(const double* values, double rate, const double* curve);

  std::unique_ptr<Rawnfield::DistoFxUnit> mUnit;
  std::unique_ptr<Rawnfield::SubBandProcessor> mSubBand;
  double mRate = 0.0;
  uint32_t mInputsDrawn = 0, mCurveDrawn = 0, mBandPoints = 0;
  // The displays last drawn for: others are drawn whole.
  uint64_t mDrawnFor = 0;
};
