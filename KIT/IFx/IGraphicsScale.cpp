/*
 * Builds quarter scale steps across the editor's range and picks among them: the opening scale,
 * the largest step that fits an area, and the text kept in settings. Fit and StepForSize share one
 * rule that rounds each scaled side to whole pixels.
 */
#include "IGraphicsScale.h"

#include <stdio.h>

#include <cmath>
#include <locale>
#include <sstream>

#include "IGraphics.h"

namespace IGraphicsScale {

const std::vector<double>& Steps() {
  static const std::vector<double> steps = [] {
    std::vector<double> s;
    // The 1e-9 slack keeps kMaxScale as a step when the summed quarters land a hair above it.
    for (double v = IGraphics::kMinScale; v <= IGraphics::kMaxScale + 1e-9; v += 0.25) s.push_back(v);
    return s;
  }();
  return steps;
}

double StepAtOrBelow(double scale) {
  double best = Steps().front();
  for (double s : Steps())
    if (s <= scale + 1e-9) best = s;
  return best;
}

double Choose(double userChoice, double hostScale, double desktopScale) {
  // Only values above 0 count; when none does, 1.0 is used.
  const double s = userChoice > 0 ? userChoice : hostScale > 0 ? hostScale : desktopScale;
  return IGraphics::ClampScale(s > 0 ? s : 1.0);
}

namespace {

bool Fits(double scale, int w, int h, int extraW, int extraH, int availW, int availH) {
  // Each side rounds to the nearest pixel: 101 units at 1.25 gives 126.25, so 126.
  return std::floor(w * scale + 0.5) + extraW <= availW &&
         std::floor(h * scale + 0.5) + extraH <= availH;
}

}  // namespace

double Fit(double wanted, int w, int h, int extraW, int extraH, int availW, int availH) {
  wanted = IGraphics::ClampScale(wanted);
  if (Fits(wanted, w, h, extraW, extraH, availW, availH)) return wanted;
  double best = Steps().front();
  for (double s : Steps())
    if (s < wanted && Fits(s, w, h, extraW, extraH, availW, availH)) best = s;
  return best;
}

double StepForSize(int w, int h, int availW, int availH) {
  double best = Steps().front();
  for (double s : Steps())
    if (Fits(s, w, h, 0, 0, availW, availH)) best = s;
  return best;
}

std::string Format(double choice) {
  // NaN fails this test too and comes out as auto.
  if (!(choice > 0)) return "auto";
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out << IGraphics::ClampScale(choice);
  return out.str();
}

double Parse(const std::string& text) {
  std::istringstream in(text);
  in.imbue(std::locale::classic());
  double v = 0;
  if (!(in >> v)) return 0;
  in >> std::ws;
  // Trailing spaces pass, but other trailing text such as "1.5x" gives 0.
  if (!in.eof() || !std::isfinite(v) || v < IGraphics::kMinScale || v > IGraphics::kMaxScale)
    return 0;
  return v;
}

}  // namespace IGraphicsScale
