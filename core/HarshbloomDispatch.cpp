// Parameter dispatch: every parameter change reaches the engine and what the
// editor shows of it.

#include <cmath>

#include "Harshbloom.h"

namespace Tags = Rawnfield::Harshbloom;

void Harshbloom::OnParamChange(int paramIdx) {
  KIT_MutexLock lock(GetMutex());
  InternalParamChange(paramIdx);
}

void Harshbloom::InternalParamChange(int paramIdx) {
  IParam* param = GetParam(paramIdx);
  if (!param) return;
  // A host may set any normalised value; the units and the state only ever
  // see the parameter's range (the high-quality filter's NaN default aside).
  double v = param->Value();
  if (v < param->GetMin() || v > param->GetMax()) {
    v = v < param->GetMin() ? param->GetMin() : param->GetMax();
    param->Set(v);
  }
  mChanges.setValue(paramIdx, v);
  NotifyGUIChange(paramIdx);
}

void Harshbloom::NotifyGUIChange(int paramIdx) {
  IParam* param = GetParam(paramIdx);
  if (!param) return;
  showParameter(paramIdx);
  if (IFxParamView* view = GetParamView()) view->SetParameterFromPlug(paramIdx, param->Value(), false);
}

void Harshbloom::showParameter(int paramIdx) {
  if (!GetParam(paramIdx)) return;
  // The editor works the value texts out from the values itself
  // (HarshbloomValueTexts): here, the displays a value drives.
  switch (paramIdx) {
    case Tags::kFilterMode1:
      markDirty(kFilter1TypeMenu);
      break;
    case Tags::kFilterMode2:
      markDirty(kFilter2TypeMenu);
      break;
    case Tags::kFilterLink:
    case Tags::kSubBandCutoff:
    case Tags::kSubBandFilterSlope:
    case Tags::kDistoBandCutoff:
    case Tags::kDistoBandFilterSlope:
      markDirty(kBandFreqDisplay);
      break;
    case Tags::kHqFilter:
    case Tags::kLimiterMode:
      // As the clipper takes its mode: floor(v + 0.5).
      mDisplays.setLimiterGrayed(std::floor(GetParam(Tags::kLimiterMode)->Value() + 0.5) == 0.0);
      markDirty(kLimiterLevelControl);
      ResetMaxLevels();
      break;
    case Tags::kVolume:
      ResetMaxLevels();
      break;
    default:
      break;
  }
}
