/*
 * Maps each parameter index to a row giving its name, group, label, step, control range and the
 * shape that turns its control value into the plain value a user reads. plainOf applies that
 * shape: linear, decibel gain with a floor, filter cutoff, EQ gain or bit depth. valueOf runs the
 * same shape backwards and clamps the result into the row's range, so a plain value from a program
 * lands back on a control. Reserved indices share one unnamed row, and plainOf and valueOf return
 * the values of indices with no row unchanged.
 */
#include "HarshbloomParams.h"

#include <cmath>
#include <cstdio>

#include "BitCrasher.h"
#include "FilterUnit.h"
#include "IParam.h"
#include "DspLib/Dsp.h"
#include "SoftClipper.h"

namespace HarshbloomParams {

namespace {

// These group names are passed to InitDouble; the reserved group is used only by the shared
// reserved row, and the bypass row has no group.
const char kInputGroupStr[] = "Input";
const char kFilterFxGroupStr[] = "Disto-Band Filter";
const char kDistortionGroupStr[] = "Distortion/Dynamic Shaper";
const char kEqGroupStr[] = "4-Band Disto-Band EQ";
const char kSubBandEqGroupStr[] = "4-Band Sub-Band EQ";
const char kSubBandProcGroupStr[] = "Sub-Band Processor";
const char kOutputGroupStr[] = "Output";
const char kReservedGroupStr[] = "Reserved Group";

// These are steps for controls over 0..1: a step of a third gives the positions 0, 1/3, 2/3 and 1,
// and a twelfth gives thirteen positions.
constexpr double kThird = 1.0 / 3.0;
constexpr double kTwelfth = 1.0 / 12.0;
// The limiter level's control runs between the soft clipper's thresholds rather than 0..1, so its
// plain range comes from these bounds.
constexpr double kMinLimiter = Rawnfield::SoftClipper::kMinThreshold;
constexpr double kMaxLimiter = Rawnfield::SoftClipper::kMaxThreshold;
// The lowest gains a plain value shows; below, the value is 0 (silence, or
// the gate always open). The volumes' floor is far below anything audible;
// the gate's threshold is the fourth power of its value, so its decibels
// fall four times as fast.
constexpr double kVolumeFloor = -90.0;
// With a=4 the gate reads 80·log10(v) dB, so -120 is reached at v≈0.032, while a volume, with a=1,
// reaches -90 only at v≈0.00003.
constexpr double kGateFloor = -120.0;

// Names longer than a parameter's 31 characters lose their leading
// "Output " (their group says it): indices 57 and 58.
const Row kRows[kFirstReserved] = {
    {"Input Volume", kInputGroupStr, "", 0.001, 0.0, 1.0, kDb, kGain, 1.0, kVolumeFloor},
    {"Input DC Offset", kInputGroupStr, "", 0.001, 0.0, 1.0, kNoUnit, kLinear, -1.0, 2.0},
    {"Input Saturation", kInputGroupStr, "", 0.001, 0.0, 1.0, kPercent, kLinear, 0.0, 100.0},
    {"Input Saturation Mode", kInputGroupStr, "", kThird, 0.0, 1.0},
    {"Input Mono/Stereo Mode", kInputGroupStr, "", 0.2, 0.0, 1.0},
    {"Bit-Crash Quantization", kDistortionGroupStr, "", 0.001, 0.0, 1.0, kBits, kBitDepth},
    {"Sample-Rate Reduction", kDistortionGroupStr, "", 0.001, 0.0, 1.0},
    {"Noise-Gate Level", kDistortionGroupStr, "", 0.001, 0.0, 1.0, kDb, kGain, 4.0, kGateFloor},
    {"Distortion Unit On/Off", kDistortionGroupStr, "", 1.0, 0.0, 1.0},
    {"Distortion Amount", kDistortionGroupStr, "", 0.001, 0.0, 1.0},
    {"Distortion Type", kDistortionGroupStr, "", 0.001, 0.0, 1.0},  // 10
    {"Distortion Mode", kDistortionGroupStr, "", kThird, 0.0, 1.0},
    {"Distortion Curve Interpolation", kDistortionGroupStr, "", 0.001, 0.0, 1.0},
    {"Distortion Polarity", kDistortionGroupStr, "", kThird, 0.0, 1.0},
    {"Distortion Pre-Filter Process", kDistortionGroupStr, "", 0.5, 0.0, 1.0},
    {"Distortion Post-Filter Process", kDistortionGroupStr, "", 0.5, 0.0, 1.0},
    {"Dynamic Shaper Amount", kDistortionGroupStr, "", 0.001, 0.0, 1.0},
    {"Dynamic Shaper Width", kDistortionGroupStr, "", 0.001, 0.0, 1.0},
    {"Dynamic Shaper Invert Shape", kDistortionGroupStr, "", 1.0, 0.0, 1.0},
    {"Dynamic Shaper Waveform", kDistortionGroupStr, "", kThird, 0.0, 1.0},
    {"Dynamic Shaper Mode", kDistortionGroupStr, "", 0.001, 0.0, 1.0},  // 20
    {"Dynamic Shaper Polarity", kDistortionGroupStr, "", kThird, 0.0, 1.0},
    {"Filter Unit On/Off", kFilterFxGroupStr, "", 1.0, 0.0, 1.0},
    {"Filter Input Drive", kFilterFxGroupStr, "", 0.001, 0.0, 1.0},
    {"Filter 1/2 Balance", kFilterFxGroupStr, "", 0.001, 0.0, 1.0, kPercent, kLinear, 0.0, 100.0},
    {"Filter Cutoff Frequency", kFilterFxGroupStr, "Hz", 0.001, 0.0, 1.0, kHz, kFrequency},
    {"Filter Resonance/Band-Width", kFilterFxGroupStr, "", 0.001, 0.0, 1.0},
    {"Filter 1 Type", kFilterFxGroupStr, "", kTwelfth, 0.0, 1.0},
    {"Filter 2 Type", kFilterFxGroupStr, "", kTwelfth, 0.0, 1.0},
    {"Filter Transition Speed", kFilterFxGroupStr, "", kThird, 0.0, 1.0},
    {"Disto-Band EQ On/Off", kEqGroupStr, "", 1.0, 0.0, 1.0},  // 30
    {"Disto-Band EQ Bass Range", kEqGroupStr, "", 0.001, 0.0, 1.0, kDb, kEqGain},
    {"Disto-Band EQ Low Mid Range", kEqGroupStr, "", 0.001, 0.0, 1.0, kDb, kEqGain},
    {"Disto-Band EQ High Mid Range", kEqGroupStr, "", 0.001, 0.0, 1.0, kDb, kEqGain},
    {"Disto-Band EQ High Range", kEqGroupStr, "", 0.001, 0.0, 1.0, kDb, kEqGain},
    {"Sub-Band/Disto-Band On/Off", kSubBandProcGroupStr, "", 1.0, 0.0, 1.0},
    {"Sub-Band Mono/Stereo Mode", kSubBandProcGroupStr, "", 0.2, 0.0, 1.0},
    {"Sub-Band Gain Amount", kSubBandProcGroupStr, "", 0.001, 0.0, 1.0, kDb, kGain, 1.0, kVolumeFloor},
    {"Sub-Band Saturation", kSubBandProcGroupStr, "", 0.001, 0.0, 1.0, kPercent, kLinear, 0.0, 100.0},
    {"Sub-Band Saturation Mode", kSubBandProcGroupStr, "", 0.001, 0.0, 1.0},
    {"Sub-Band Distortion", kSubBandProcGroupStr, "", 0.001, 0.0, 1.0},  // 40
    {"Sub-Band EQ On/Off", kSubBandEqGroupStr, "", 1.0, 0.0, 1.0},
    {"Sub-Band EQ Bass Amount", kSubBandEqGroupStr, "", 0.001, 0.0, 1.0, kDb, kEqGain},
    {"Sub-Band EQ Mid Amount", kSubBandEqGroupStr, "", 0.001, 0.0, 1.0, kDb, kEqGain},
    {"Sub-Band EQ High Mid Amount", kSubBandEqGroupStr, "", 0.001, 0.0, 1.0, kDb, kEqGain},
    {"Sub-Band EQ High Amount", kSubBandEqGroupStr, "", 0.001, 0.0, 1.0, kDb, kEqGain},
    {"Sub-Band/Disto-Band Filter Link", kSubBandProcGroupStr, "", 0.001, 0.0, 1.0},
    {"Sub-Band Cutoff Frequency", kSubBandProcGroupStr, "", 0.001, 0.0, 1.0, kHz, kFrequency},
    {"Sub-Band Filter Slope", kSubBandProcGroupStr, "", 0.25, 0.0, 1.0},
    {"Disto-Band Cutoff Frequency", kSubBandProcGroupStr, "", 0.001, 0.0, 1.0, kHz, kFrequency},
    {"Disto-Band Filter Slope", kSubBandProcGroupStr, "", 1.0, 0.0, 1.0},  // 50
    {"Disto-Band Gain Amount", kSubBandProcGroupStr, "", 0.001, 0.0, 1.0, kDb, kGain, 1.0, kVolumeFloor},
    {"Bypass All Effect Units", "", "", 1.0, 0.0, 1.0},
    {"Output Stereo Panning", kOutputGroupStr, "", 0.001, 0.0, 1.0, kNoUnit, kLinear, -0.5, 1.0},
    {"Output Saturation", kOutputGroupStr, "", 0.001, 0.0, 1.0, kPercent, kLinear, 0.0, 100.0},
    {"Output Saturation Mode", kOutputGroupStr, "", kThird, 0.0, 1.0},
    {"High-Quality Output Filter", kOutputGroupStr, "", kThird, 0.0, 1.0},
    {"Low-Pass/High-Pass Filter", kOutputGroupStr, "", 0.001, 0.0, 1.0},
    {"Low-Pass/High-Pass Filter Slope", kOutputGroupStr, "", 1.0, 0.0, 1.0},
    {"Output Limiter Level", kOutputGroupStr, "", 0.001, kMinLimiter, kMaxLimiter, kDb, kGain, 1.0},
    {"Output Limiter Mode", kOutputGroupStr, "", 0.5, 0.0, 1.0},  // 60
    {"Oversampling", kOutputGroupStr, "", 0.001, 0.0, 1.0},
    {"Output Dry/Wet Mix", kOutputGroupStr, "", 0.001, 0.0, 1.0, kPercent, kLinear, 0.0, 100.0},
    {"Output Volume", kOutputGroupStr, "", 0.001, 0.0, 1.0, kDb, kGain, 1.0, kVolumeFloor},
    {"Auto Make-Up", kOutputGroupStr, "", 0.5, 0.0, 1.0},
};

// Every reserved index shares this row, and its null name makes initParam number it instead.
const Row kReservedRow = {nullptr, kReservedGroupStr, "", 0.001, 0.0, 1.0};

// The descriptors the filters map their controls with.
const Dsp::ParamInfo& cutoffMapping() {
  // Built on first use and shared by both directions, so plainOf and valueOf map through the same
  // descriptor.
  static const Dsp::ParamInfo info = Dsp::ParamInfo::defaultCutoffFrequencyParam();
  return info;
}
const Dsp::ParamInfo& eqGainMapping() {
  static const Dsp::ParamInfo info = Dsp::ParamInfo::defaultGainParam();
  return info;
}

using Rawnfield::BitCrasher;
using Rawnfield::FilterUnit;

// A NaN would pass through because both comparisons are false, but plainOf and valueOf return NaN
// before they reach this.
double clampTo(double v, double lo, double hi) {
  return v < lo ? lo : (v > hi ? hi : v);
}

}  // namespace

double plainOf(int index, double v) {
  const Row* r = row(index);
  if (!r || std::isnan(v)) return v;
  v = clampTo(v, r->min, r->max);
  switch (r->shape) {
    case kLinear:
      // Linear rows read a + b·v: the DC offset row gives -1 + 2v (-1..1), panning gives -0.5 + v,
      // and percentages give 100v.
      return r->a + r->b * v;
    case kGain: {
      // Decibels are 20·a·log10(v), so a volume at v=0.5 reads about -6.02 dB. v=0 gives
      // -HUGE_VAL, which, like any value below b on a row starting at 0, shows as b, the floor.
      const double db = v > 0.0 ? 20.0 * r->a * std::log10(v) : -HUGE_VAL;
      return r->min == 0.0 && db < r->b ? r->b : db;
    }
    case kFrequency:
      // The cutoff is kept inside the filter unit's range whatever the descriptor returns.
      return clampTo(cutoffMapping().toNativeValue(v), FilterUnit::kMinCutoffHz,
                     FilterUnit::kMaxCutoffHz);
    case kEqGain:
      return eqGainMapping().toNativeValue(v);
    case kBitDepth:
      // Bit depth rises with the square of v, so v=0.5 lands a quarter of the way from kStartBit
      // to kMaxBit.
      return BitCrasher::kStartBit + (BitCrasher::kMaxBit - BitCrasher::kStartBit) * v * v;
    case kSame:
    default:
      return v;
  }
}

// This is the inverse of plainOf, clamped to the row's control range at the end, so a plain value
// beyond the row's plain range lands on the nearest end.
double valueOf(int index, double plain) {
  const Row* r = row(index);
  if (!r || std::isnan(plain)) return plain;
  double v = plain;
  switch (r->shape) {
    case kLinear:
      v = (plain - r->a) / r->b;
      break;
    case kGain:
      // At or below the floor the control is 0, so -90 dB and -200 dB both give 0 on a volume;
      // above it, -60 dB on the gate gives 10^(-60/80) ≈ 0.178.
      v = r->min == 0.0 && plain <= r->b ? 0.0 : std::pow(10.0, plain / (20.0 * r->a));
      break;
    case kFrequency:
      v = cutoffMapping().toControlValue(
          clampTo(plain, FilterUnit::kMinCutoffHz, FilterUnit::kMaxCutoffHz));
      break;
    case kEqGain:
      v = eqGainMapping().toControlValue(plain);
      break;
    case kBitDepth: {
      const double q = (plain - BitCrasher::kStartBit) / (BitCrasher::kMaxBit - BitCrasher::kStartBit);
      // A plain value under kStartBit gives q ≤ 0 and reads as 0, rather than taking the square
      // root of a negative.
      v = q > 0.0 ? std::sqrt(q) : 0.0;
      break;
    }
    case kSame:
    default:
      break;
  }
  return clampTo(v, r->min, r->max);
}

// Each end is the plain value of one of the row's control bounds: a volume row gives -90 and 0 dB,
// and an index with no row gives 0 and 0.
void plainRange(int index, double* lo, double* hi) {
  const Row* r = row(index);
  *lo = r ? plainOf(index, r->min) : 0.0;
  *hi = r ? plainOf(index, r->max) : 0.0;
}

// Units with no symbol, kNoUnit included, read as empty text.
const char* unitSymbol(Unit unit) {
  switch (unit) {
    case kHz: return "Hz";
    case kDb: return "dB";
    case kPercent: return "%";
    case kBits: return "bit";
    case kNoUnit:
    default: return "";
  }
}

// Negative indices and those from kNumParams up get nullptr, which every caller here checks.
const Row* row(int index) {
  if (index >= 0 && index < kFirstReserved) return &kRows[index];
  if (index >= kFirstReserved && index < kNumParams) return &kReservedRow;
  return nullptr;
}

void reservedName(int index, char* out, int outSize) {
  // Reserved indices are numbered from 0 at kFirstReserved with two digits, so kFirstReserved + 3
  // reads "Reserved Parameter 03".
  snprintf(out, static_cast<size_t>(outSize), "Reserved Parameter %2.2d", index - kFirstReserved);
}

void initParam(IParam* param, int index, double defaultValue) {
  const Row* r = row(index);
  // A null param, or an index with no row, leaves nothing set up.
  if (!param || !r) return;
  char name[40];
  const char* text = r->name;
  // Only the reserved row has no name; the generated name is written into the local buffer.
  if (!text) {
    reservedName(index, name, sizeof name);
    text = name;
  }
  param->InitDouble(text, defaultValue, r->min, r->max, r->step, r->label, r->group, 1.0);
}

}  // namespace HarshbloomParams
