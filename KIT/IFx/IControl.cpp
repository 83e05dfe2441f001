/*
 * Implements the base control's value handling, auxiliary parameters, keyboard steps and the text
 * it gives assistive technologies. Values from the plug-in arrive through SetValueFromPlug and
 * SetDirty(false). Values from the user go through SetDirty(true), which clamps them and calls the
 * plug-in's SetParameterFromGUI, while mRedraw keeps a control dirty one pass beyond SetClean.
 * Keyboard actions run from KeyboardPositions through SteppedValue to OnKeyAction, which commits
 * through SetDirty(true). The accessible name, value and actions fall back from what was set
 * explicitly to the tool tip, then to the bound parameter.
 */
#include "IControl.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "IControls.h"
#include "IFxBase.h"
#include "IGraphics.h"
#include "IParam.h"

IControl::IControl(IFxBase* plug, IRECT rect, int paramIdx, IChannelBlend::EBlendMethod blendMethod)
    : mPlug(plug),
      mRECT(rect),
      mTargetRECT(rect),
      mParamIdx(paramIdx),
      mAuxParams(16 * int(sizeof(AuxParam))),
      mBlend(blendMethod, 1.0f) {}

IControl::~IControl() {}

IGraphics* IControl::GetGUI() const {
  if (mGUI) return mGUI;
  // The plug-in's parameter view counts only when it is an IGraphics; otherwise the result is
  // null.
  return mPlug ? dynamic_cast<IGraphics*>(mPlug->GetParamView()) : nullptr;
}

IParam* IControl::GetParam() const {
  return mPlug && mParamIdx >= 0 ? mPlug->GetParam(mParamIdx) : nullptr;
}

void IControl::OnMouseDown(int, int, IMouseMod* mod) {
  if (mod && mod->R) PromptUserInput();
}

void IControl::OnMouseDblClick(int, int, IMouseMod*) {
  // A negative default marks that none has been set yet, so the double click does nothing until
  // one is.
  if (mDefaultValue >= 0.0) {
    mValue = mDefaultValue;
    SetDirty(true);
  }
}

void IControl::SetValueFromPlug(double value) {
  // The first value from the plug-in also becomes the default. SetDirty(false) then marks the
  // control without calling back into the plug-in.
  if (mDefaultValue < 0.0) mValue = mDefaultValue = value;
  if (value == mValue) return;
  mValue = value;
  SetDirty(false);
  mRedraw = true;
}

void IControl::SetValueFromUserInput(double value) {
  if (value == mValue) return;
  mValue = value;
  SetDirty(true);
  mRedraw = true;
}

void IControl::Hide(bool hide) {
  mHide = hide;
  mRedraw = true;
  SetDirty(false);
}

void IControl::GrayOut(bool gray) {
  mGrayed = gray;
  mBlend.mWeight = gray ? 0.25f : 1.0f;
  SetDirty(false);
}

bool IControl::IsHit(int x, int y) { return !mTargetRECT.Empty() && mTargetRECT.Contains(x, y); }

void IControl::SetDirty(bool push) {
  // Example: a value of 1.2 with the clamp range 0..1 becomes 1.0 before it is sent.
  mValue = mValue < mClampLo ? mClampLo : (mValue < mClampHi ? mValue : mClampHi);
  mDirty = true;
  if (!push || !mPlug || mParamIdx < 0) return;
  mPlug->SetParameterFromGUI(mParamIdx, mValue);
  IParam* param = GetParam();
  if (!param) return;
  if (mValDisplayControl) {
    char display[IParam::kDisplayLen];
    param->GetDisplayForHost(param->Value(), false, display, true);
    // Each part cut to 32 characters; the buffer holds both and the blank.
    char text[32 + 1 + 32 + 1];
    snprintf(text, sizeof text, "%.32s %.32s", display, param->GetLabelForHost());
    mValDisplayControl->SetTextFromPlug(text);
  }
  if (mNameDisplayControl) mNameDisplayControl->SetTextFromPlug(param->GetNameForHost());
}

void IControl::SetClean() {
  // With mRedraw set, the control stays dirty for one more pass, and the next call clears it.
  mDirty = mRedraw;
  mRedraw = false;
}

void IControl::SetAuxParamValueFromPlug(int auxIndex, double value) {
  // An auxiliary value changes only what is drawn; it is not sent to the plug-in here.
  AuxParam* aux = GetAuxParam(auxIndex);
  if (!aux || aux->mValue == value) return;
  aux->mValue = value;
  SetDirty(false);
  mRedraw = true;
}

void IControl::PromptUserInput() {
  if (mParamIdx < 0 || mDisablePrompt) return;
  IParam* param = GetParam();
  IGraphics* gui = GetGUI();
  if (param && gui) {
    if (param->GetNDisplayTexts() > 0) {
      gui->PromptUserInput(this, param, &mRECT);
    } else {
      // Example: a rectangle from 100,50 to 200,70 gives the centre 150,60 and a text entry from
      // 130,52 to 170,68.
      const int cx = int(0.5f * float(mRECT.L + mRECT.R));
      const int cy = int(0.5f * float(mRECT.T + mRECT.B));
      IRECT entry(cx - 20, cy - 8, cx + 20, cy + 8);
      gui->PromptUserInput(this, param, &entry);
    }
  }
  // The redraw flag is set even when no editor or parameter was found.
  mRedraw = true;
}

void IControl::PromptUserInput(IRECT* rect) {
  if (mParamIdx < 0 || mDisablePrompt) return;
  IParam* param = GetParam();
  IGraphics* gui = GetGUI();
  if (param && gui) gui->PromptUserInput(this, param, rect);
  mRedraw = true;
}

void IControl::AddAuxParam(int paramIdx) {
  const int n = mAuxParams.GetSize();
  AuxParam* list = mAuxParams.Resize(n + 1);
  // If the buffer did not grow, the call adds nothing.
  if (!list || mAuxParams.GetSize() != n + 1) return;
  list[n] = AuxParam();
  list[n].mParamIdx = paramIdx;
}

IControl::AuxParam* IControl::GetAuxParam(int index) {
  if (index < 0 || index >= mAuxParams.GetSize()) return nullptr;
  return mAuxParams.Get() + index;
}

int IControl::AuxParamIdx(int paramIdx) const {
  const AuxParam* list = mAuxParams.Get();
  for (int i = 0; i < mAuxParams.GetSize(); ++i)
    if (list[i].mParamIdx == paramIdx) return i;
  return -1;
}

void IControl::SetAllAuxParamsFromGUI() {
  if (!mPlug) return;
  for (int i = 0; i < mAuxParams.GetSize(); ++i) {
    const AuxParam& aux = mAuxParams.Get()[i];
    mPlug->SetParameterFromGUI(aux.mParamIdx, aux.mValue);
  }
}

// ---- The keyboard and assistive technologies

int IControl::KeyboardPositions() const {
  const IParam* param = GetParam();
  if (!param) return 0;
  switch (param->Type()) {
    case IParam::kTypeBool: return 2;
    case IParam::kTypeInt:
    case IParam::kTypeEnum: {
      // Example: an integer parameter from 0 to 4 gives 5 positions; a range giving fewer than 2
      // counts as continuous.
      const int n = int(param->GetMax() - param->GetMin()) + 1;
      return n >= 2 ? n : 0;
    }
    default: return 0;
  }
}

double IControl::SteppedValue(EKeyAction action) const {
  const bool up = action == kKeyStepUp || action == kKeyFineUp || action == kKeyCoarseUp;
  const bool fine = action == kKeyFineUp || action == kKeyFineDown;
  const bool coarse = action == kKeyCoarseUp || action == kKeyCoarseDown;
  const int n = KeyboardPositions();
  double v;
  if (n >= 2) {
    // Whole positions: one, or a tenth of them for a coarse step.
    const int steps = coarse ? (n - 1 >= 10 ? int(lround((n - 1) / 10.0)) : 1) : 1;
    // The value is first rounded to the nearest position. Example: with 21 positions a coarse step
    // moves 2 (lround(20/10)), so from 0.5 position 10 goes to 12, giving 0.6. Fine steps move one
    // position, like normal ones.
    const double pos = floor(mValue * (n - 1) + 0.5) + (up ? steps : -steps);
    v = pos / (n - 1);
  } else {
    const double step = fine ? 0.001 : coarse ? 0.1 : 0.01;
    v = mValue + (up ? step : -step);
  }
  // The control's clamp range can narrow 0..1 but never widen it.
  const double lo = mClampLo > 0.0 ? mClampLo : 0.0, hi = mClampHi < 1.0 ? mClampHi : 1.0;
  return v < lo ? lo : (v > hi ? hi : v);
}

bool IControl::OnKeyAction(EKeyAction action) {
  const EKeyboardKind kind = GetKeyboardKind();
  // A switch steps only when it is bound to a parameter; activation is left to the editor's click.
  if (kind != kKeyboardValue && !(kind == kKeyboardSwitch && mParamIdx >= 0)) return false;
  if (action == kKeyActivate) return false;
  double v;
  // The parameter's default is normalised to match mValue. With no default from either source, the
  // action counts as handled but changes nothing.
  if (action == kKeyDefault) {
    const IParam* param = GetParam();
    if (param)
      v = param->GetNormalized(param->GetDefault());
    else if (mDefaultValue >= 0.0)
      v = mDefaultValue;
    else
      return true;
  } else {
    v = SteppedValue(action);
  }
  if (v != mValue) {
    mValue = v;
    SetDirty(true);
  }
  return true;
}

std::string IControl::GetAccessibleName() const {
  if (!mAccessibleName.empty()) return mAccessibleName;
  if (mTooltip.GetLength()) return mTooltip.Get();
  if (const IParam* param = GetParam()) return param->GetNameForHost();
  return std::string();
}

bool IControl::NamesItsPositions() const {
  if (mAccessibleValueSource) return true;
  static const std::vector<std::string> kOffOn = {"off", "on"};
  return !mAccessibleValueNames.empty() && mAccessibleValueNames != kOffOn;
}

std::string IControl::GetAccessibleValue() const {
  if (mAccessibleValueSource) return mAccessibleValueSource();
  const int n = KeyboardPositions();
  // Example: 3 positions and a value of 0.5 give position 1, which a switch without names reads as
  // "2 of 3".
  const int pos = n >= 2 ? int(floor(mValue * (n - 1) + 0.5)) : 0;
  if (!mAccessibleValueNames.empty()) {
    const size_t k = size_t(pos < 0 ? 0 : pos);
    // A position beyond the names given reads as an empty string.
    return k < mAccessibleValueNames.size() ? mAccessibleValueNames[k] : std::string();
  }
  const IParam* param = GetParam();
  if (GetKeyboardKind() == kKeyboardSwitch && (!param || param->GetNDisplayTexts() == 0)) {
    // With two positions or none, values from 0.5 up read as on.
    if (n <= 2) return mValue >= 0.5 ? "on" : "off";
    return std::to_string(pos + 1) + " of " + std::to_string(n);
  }
  if (!param) return "";
  char display[IParam::kDisplayLen];
  param->GetDisplayForHost(param->Value(), false, display, true);
  std::string text = display;
  const char* label = param->GetLabelForHost();
  // The unit label is added only to numeric display text, not to a parameter's named choices.
  if (label && label[0] && param->GetNDisplayTexts() == 0) text += std::string(" ") + label;
  return text;
}

std::string IControl::GetAccessibleDescription() const {
  return mTooltip.GetLength() ? mTooltip.Get() : "";
}

std::vector<std::string> IControl::GetAccessibleActions() const {
  switch (GetKeyboardKind()) {
    case kKeyboardValue: return {"increase", "decrease", "set default"};
    case kKeyboardSwitch:
      if (mParamIdx >= 0) return {"toggle", "increase", "decrease"};
      return {"toggle"};
    case kKeyboardButton: return {"press"};
    case kKeyboardMenu: return {"open menu"};
    case kKeyboardTab: return {"select"};
    case kKeyboardArea: return {"open menu"};
    default: return {};
  }
}
