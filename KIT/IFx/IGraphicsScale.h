#pragma once

// The editor's scales: the steps a window is resized by and a user picks
// from, the scale an editor opens at, and the largest one that fits a
// screen. A choice is kept as text in settings: "auto" or the scale.

#include <string>
#include <vector>

namespace IGraphicsScale {

// 0.75 to 3 by quarters.
const std::vector<double>& Steps();
// The largest step at or below the scale (the smallest step below that).
double StepAtOrBelow(double scale);
// The user's choice (0: automatic), else the host's (0: none), else the
// desktop's, held to the editor's range.
double Choose(double userChoice, double hostScale, double desktopScale);
// `wanted` when the editor of w x h units at it, with extraW x extraH
// pixels around it, fits into availW x availH; else the largest step below
// it that fits, and the smallest step when none does.
double Fit(double wanted, int w, int h, int extraW, int extraH, int availW, int availH);
// The largest step whose editor fits into availW x availH pixels (the
// smallest when none does).
double StepForSize(int w, int h, int availW, int availH);
// "auto" for 0, else the scale ("1.5"); and back: 0 for "auto" and for
// anything that is not a scale of the range.
std::string Format(double choice);
double Parse(const std::string& text);

}  // namespace IGraphicsScale
