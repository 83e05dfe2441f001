#pragma once

// The texts the editor shows beside some of its controls and in three tool
// tips, each made from parameter values and the configuration alone: what
// the units make of a value is worked out here from the value, so any
// holder of the values (the effect itself, or the plug-in editor's copy of
// the plug-in's values) shows the same strings.

#include <string>

struct HarshbloomValueTexts {
  enum eValueText : int {
    kBitDepthText = 0,
    kSampleRateText,
    kGateText,
    kInterpolationText,
    kShaperTypeText,
    kShaperModeText,
    kFilterBalanceText,
    kFilterCutoffText,
    kFilterTransitionText,
    kEqBassText,  // the disto band's equaliser, four bands
    kEqLowMidText,
    kEqHighMidText,
    kEqHighText,
    kSubEqBassText,  // the sub band's equaliser, four bands
    kSubEqLowMidText,
    kSubEqHighMidText,
    kSubEqHighText,
    kSubBandCutoffText,
    kDistoBandCutoffText,
    kSweepText,       // the output low/high-pass
    kInputModeTip,    // tool tip of the input channel-mode switch
    kSubBandModeTip,  // tool tip of the sub-band channel-mode switch
    kHqFilterTip,     // tool tip of the high-quality filter switch
    kHostOsInfoText,  // the about page's technical line
    kNumValueTexts,
  };

  // What some texts need besides the values.
  struct Context {
    double sampleRate = 44100.0;
    // The longest block the rate reducer is prepared for, in frames: the
    // converted rate is counted on it (the effect's block with room for
    // oversampling; 1024 frames at least).
    int reducerFrames = 8192;
    // The host's name as the about page gives it; empty while no host has
    // said who it is, and then the technical line is empty too.
    std::string host;
  };

  // The text of `which` for the parameter values (values[i] the value of
  // parameter i, as the parameter holds it, for every parameter); "" for a
  // text that does not exist.
  static std::string text(eValueText which, const double* values, const Context& context);
  // The parameter whose value a text shows; -1 for those that show none
  // (the crossover's, the high-quality filter's and the technical line).
  static int parameterOf(eValueText which);
  // The three tool tips, which are no text of a text control.
  static bool isToolTip(eValueText which);
};
