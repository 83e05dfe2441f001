#pragma once

// The effect's sizes, in one place: every table of parameter values and
// every curve takes its length from here (the state's layout, the engine,
// the displays, the editors, the plug-in's port table). Code that cannot
// include this (the program model's own tables) is tied to it by a
// static_assert where the two meet.

namespace HarshbloomSizes {

// Parameters 0..84: those the editor shows (and the plug-in's ports), then
// the reserved ones.
constexpr int kNumParams = 85;
// Points of a distortion curve: the negative half, then the positive.
constexpr int kCurveSize = 512;

}  // namespace HarshbloomSizes
