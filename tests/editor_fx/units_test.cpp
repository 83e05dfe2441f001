// The plain values the parameter table gives (what the plug-in's ports
// carry, in their units) are the figures the editor shows: read from the
// editor's own captions and value texts, for every parameter
// that is no switch or menu, across its range.

#include <cmath>
#include <cstdlib>
#include <string>

#include "DistoFxControls.h"
#include "HarshbloomParams.h"
#include "editor_fx_fixture.h"

namespace {

namespace Tags = Rawnfield::Harshbloom;
using HarshbloomParams::Unit;

// The first number in a text, and what follows it.
double numberIn(const std::string& text, std::string* rest = nullptr) {
  const char* s = text.c_str();
  while (*s && !(std::isdigit(static_cast<unsigned char>(*s)) || *s == '-' || *s == '+' || *s == '.'))
    ++s;
  char* end = nullptr;
  const double v = std::strtod(s, &end);
  if (rest) *rest = end;
  return end == s ? NAN : v;
}

class Units : public EditorFx {
protected:
  // The caption the editor shows beside a parameter's knob, or null.
  IRnCaptionControl* captionOf(int param) {
    for (int i = 0; i < g->NControls(); ++i)
      if (auto* c = dynamic_cast<IRnCaptionControl*>(g->GetControl(i)))
        if (c->ParamIdx() == param) return c;
    return nullptr;
  }
  // The value text the editor shows now.
  std::string shownText(Harshbloom::eValueText which) {
    Tick();
    auto* c = dynamic_cast<ITextControl*>(editor->getEditorLinks().valueTexts[which]);
    return c ? c->GetTextForPlug() : "(none)";
  }
};

struct Shown {
  int param;
  Harshbloom::eValueText text;  // kNumValueTexts: the knob's caption
  Unit unit;
  double precision;  // of the figure shown
};

}  // namespace

TEST_F(Units, ThePlainValuesAreTheFiguresTheEditorShows) {
  const Harshbloom::eValueText caption = Harshbloom::kNumValueTexts;
  const Shown shown[] = {
      {Tags::kInputVolume, caption, HarshbloomParams::kDb, 0.005},
      {Tags::kInputDCOffset, caption, HarshbloomParams::kNoUnit, 0.0005},
      {Tags::kInputSaturation, caption, HarshbloomParams::kPercent, 0.05},
      {Tags::kQuantization, Harshbloom::kBitDepthText, HarshbloomParams::kBits, 0.05},
      {Tags::kGate, Harshbloom::kGateText, HarshbloomParams::kDb, 0.05},
      {Tags::kFilterType, Harshbloom::kFilterBalanceText, HarshbloomParams::kPercent, 0.05},
      {Tags::kFilterCutoff, Harshbloom::kFilterCutoffText, HarshbloomParams::kHz, 0.05},
      {Tags::kBassAmount, Harshbloom::kEqBassText, HarshbloomParams::kDb, 0.005},
      {Tags::kHighAmount, Harshbloom::kEqHighText, HarshbloomParams::kDb, 0.005},
      {Tags::kSubBandGain, caption, HarshbloomParams::kDb, 0.005},
      {Tags::kSubBandSaturation, caption, HarshbloomParams::kPercent, 0.05},
      {Tags::kSubBandLowMidAmount, Harshbloom::kSubEqLowMidText, HarshbloomParams::kDb, 0.005},
      {Tags::kDistoBandGain, caption, HarshbloomParams::kDb, 0.005},
      {Tags::kPan, caption, HarshbloomParams::kNoUnit, 0.0005},
      {Tags::kSaturation, caption, HarshbloomParams::kPercent, 0.05},
      {Tags::kLimiterLevel, caption, HarshbloomParams::kDb, 0.005},
      {Tags::kDryWet, caption, HarshbloomParams::kPercent, 0.05},
      {Tags::kVolume, caption, HarshbloomParams::kDb, 0.005},
  };
  for (const Shown& s : shown) {
    const HarshbloomParams::Row* row = HarshbloomParams::row(s.param);
    ASSERT_NE(row, nullptr);
    SCOPED_TRACE(row->name);
    EXPECT_EQ(row->unit, s.unit);
    IRnCaptionControl* knob = s.text == caption ? captionOf(s.param) : nullptr;
    if (s.text == caption) {
      ASSERT_NE(knob, nullptr) << "no caption shows it";
    }
    for (double at : {0.0, 0.03, 0.25, 0.5, 0.61, 0.9, 1.0}) {
      const double v = row->min + at * (row->max - row->min);
      plug->SetParameterFromGUI(s.param, (v - row->min) / (row->max - row->min));
      const double value = plug->GetParam(s.param)->Value();
      std::string text = knob ? knob->CaptionFor(value) : shownText(s.text);
      if (s.param == Tags::kFilterType) text = text.substr(text.find('/') + 1);
      std::string rest;
      double figure = numberIn(text, &rest);
      // Silence, or the gate always open.
      if (text.find("oo") != std::string::npos || text.find("inf") != std::string::npos)
        figure = -HUGE_VAL;
      const double plain = HarshbloomParams::plainOf(s.param, value);
      double lo, hi;
      HarshbloomParams::plainRange(s.param, &lo, &hi);
      EXPECT_GE(plain, lo);
      EXPECT_LE(plain, hi);
      if (std::isinf(figure)) {
        // Below the plain range's floor the value is silence.
        EXPECT_EQ(plain, lo) << text;
        EXPECT_EQ(HarshbloomParams::valueOf(s.param, plain), 0.0);
        continue;
      }
      if (plain == lo && figure < lo) continue;  // a gain below the floor
      EXPECT_NEAR(plain, figure, s.precision * 1.0001) << at << ": the editor shows " << text;
      // The unit the editor writes, where it writes one.
      const std::string symbol = HarshbloomParams::unitSymbol(s.unit);
      if (!symbol.empty()) {
        EXPECT_NE(rest.find(symbol), std::string::npos) << text;
      }
      // And back: the plain value is the parameter's value (within the
      // range the unit takes; the filters take no frequency beyond theirs).
      if (plain > lo && plain < hi) {
        EXPECT_NEAR(HarshbloomParams::valueOf(s.param, plain), value, 1e-9);
      }
    }
  }
}

// The crossover's two frequencies are kept, but the crossover stays at the
// frequency their default stands for, which the editor shows whatever they
// hold: their plain values are frequencies by the filters' mapping, the
// default that one.
TEST_F(Units, TheCrossoversFrequenciesAreItsDefault) {
  for (int p : {Tags::kSubBandCutoff, Tags::kDistoBandCutoff}) {
    const HarshbloomParams::Row* row = HarshbloomParams::row(p);
    SCOPED_TRACE(row->name);
    EXPECT_EQ(row->unit, HarshbloomParams::kHz);
    EXPECT_EQ(row->shape, HarshbloomParams::kFrequency);
    EXPECT_NEAR(HarshbloomParams::plainOf(p, plug->GetParam(p)->GetDefault()), 200.0, 0.05);
  }
  EXPECT_EQ(shownText(Harshbloom::kSubBandCutoffText), "200.0Hz");
  EXPECT_EQ(shownText(Harshbloom::kDistoBandCutoffText), "200.0Hz");
}

// Every other parameter that is no switch or menu shows its value itself
// (or no figure): its plain value is that value.
TEST_F(Units, TheOthersKeepTheirValue) {
  for (int p : {Tags::kSampleRate, Tags::kDistortion, Tags::kDynShaper, Tags::kDynShaperWidth,
                Tags::kFilterInputDrive, Tags::kFilterResonance, Tags::kSubBandDistortion,
                Tags::kDumpExpand}) {
    const HarshbloomParams::Row* row = HarshbloomParams::row(p);
    SCOPED_TRACE(row->name);
    EXPECT_EQ(row->unit, HarshbloomParams::kNoUnit);
    for (double v : {0.0, 0.3, 1.0}) {
      EXPECT_EQ(HarshbloomParams::plainOf(p, v), v);
      EXPECT_EQ(HarshbloomParams::valueOf(p, v), v);
    }
  }
  // The examples users read: the cutoff's quarter and the volume's half.
  EXPECT_NEAR(HarshbloomParams::plainOf(Tags::kFilterCutoff, 0.25), 68.5, 0.05);
  EXPECT_NEAR(HarshbloomParams::plainOf(Tags::kVolume, 0.5), -6.02, 0.005);
}
