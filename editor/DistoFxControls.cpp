/*
 * Implements the editor's small controls. Most of them take the HarshbloomEditor and reach the
 * plug-in and its model through it, and each one does nothing with the model while that editor is
 * null. The display controls (the eyes, the maximum-level text and the host text) read the model
 * again at every Draw. The step buttons act on mouse down, either changing the preset or setting a
 * target parameter. The watcher is asked IsDirty each time the GUI looks for dirty controls, and
 * it uses that call to drive the editor's display polling and the GUI's idle call.
 */
#include "DistoFxControls.h"

#include <cmath>
#include <cstdio>

#include "HarshbloomEditor.h"
#include "IGraphics.h"
#include "IParam.h"

namespace {

// The plug-in base an effect control's parameters belong to.
IFxBase* plugOf(HarshbloomEditor* editor) {
  // A null editor gives a null plug, so the control is still built but has no plug-in.
  return editor ? &editor->model().plug() : nullptr;
}

}  // namespace

// ---- Level eyes

IRnVuEyeDrawer::IRnVuEyeDrawer(HarshbloomEditor* editor, IRECT rect, bool left)
    : IControl(plugOf(editor), rect), mEditor(editor), mLeft(left) {}

void IRnVuEyeDrawer::Draw(IGraphics* graphics) {
  // Channel 0 is read for the left eye and 1 for the right; with no editor the level is 0.
  const double e = mEditor ? mEditor->model().level(mLeft ? 0 : 1) : 0.0;
  double a = std::fabs(e) * 255.0;
  // The magnitude is scaled to a colour component: 0.5 gives 127, anything at or above 1.0
  // saturates at 255, and a non-finite level gives 0 instead of an undefined cast to int.
  a = std::isfinite(a) ? (a > 255.0 ? 255.0 : a) : 0.0;
  const IColor color(255, static_cast<int>(a), 0, 0);
  const IChannelBlend blend(IChannelBlend::kBlendAlpha, 1.0f);
  const IRECT& r = mRECT;
  // The left eye's right angle sits at the bottom-left corner and the right eye's at the
  // bottom-right, so the two triangles mirror each other.
  if (mLeft)
    graphics->FillTriangle(&color, r.L, r.T, r.L, r.B, r.R, r.B, &blend);
  else
    graphics->FillTriangle(&color, r.L, r.B, r.R, r.B, r.R, r.T, &blend);
}

void IRnVuEyeDrawer::OnGUIIdle() {
  // This only acts while the model reports no playback; during playback the idle call leaves the
  // meters alone.
  if (mEditor && !mEditor->model().isPlaying()) mEditor->model().idleMeters();
}

// ---- Texts

IRnMaxLevelText::IRnMaxLevelText(HarshbloomEditor* editor, IRECT rect, const IText* text)
    : ITextControl(plugOf(editor), rect, text, "Max. level: -oo dB"), mEditor(editor) {}

// Linear peak to dB, for example 0.5 gives -6.0 dB and 2.0 gives +6.0 dB. A level of zero or below
// has no logarithm, so it is written as -oo.
void IRnMaxLevelText::UpdateMaxLevelText(double level) {
  char text[64];
  if (level > 0.0)
    snprintf(text, sizeof text, "MAX LEVEL: %3.1f dB", 20.0 * std::log10(level));
  else
    snprintf(text, sizeof text, "MAX LEVEL: -oo dB");
  // The threshold 1.0 is 0 dB: exactly 1.0 stays cyan, and anything louder turns red.
  mText.mColor = level > 1.0 ? COLOR_RED : COLOR_RN_CYAN;
  SetTextFromPlug(text);
}

void IRnMaxLevelText::Draw(IGraphics* graphics) {
  // The peak is re-read before the base draw, so the text drawn is always the current one.
  if (mEditor) UpdateMaxLevelText(mEditor->model().maxLevel());
  ITextControl::Draw(graphics);
}

namespace {

void hostInfoText(char* out, size_t size, double sampleRate, double tempo) {
  snprintf(out, size, "SAMPLE RATE: %7.2f Hz    TEMPO: %7.3f BPM", sampleRate, tempo);
}

}  // namespace

IRnHostInfoText::IRnHostInfoText(HarshbloomEditor* editor, IRECT rect, const IText* text)
    : ITextControl(plugOf(editor), rect, text), mEditor(editor) {
  // These figures stay shown until the first Draw with an editor replaces them with the plug's
  // own.
  UpdateHostInfoText(44100.0, 120.0);
}

void IRnHostInfoText::UpdateHostInfoText(double sampleRate, double tempo) {
  char text[128];
  hostInfoText(text, sizeof text, sampleRate, tempo);
  SetTextFromPlug(text);
}

void IRnHostInfoText::Draw(IGraphics* graphics) {
  if (mEditor) {
    IFxBase& plug = mEditor->model().plug();
    // Both values are taken from the plug at each draw, so host changes show on the next redraw.
    UpdateHostInfoText(plug.GetSampleRate(), plug.GetTempo());
  }
  ITextControl::Draw(graphics);
}

// ---- Captions

IRnCaptionControl::IRnCaptionControl(IFxBase* plug, IRECT rect, int paramIdx, const IText* text,
                                     int type, const std::string& unit, double scale,
                                     double offset)
    : ICaptionControl(plug, rect, paramIdx, text, false),
      mType(type),
      mScale(scale),
      mOffset(offset),
      mUnit(unit) {}

std::string IRnCaptionControl::CaptionFor(double x) const {
  char text[128];
  // x is the normalised value. For example, x = 0.25 gives "-12.04 dB", "25.0%", "-6.000" (±12),
  // "-0.500" (±1 and bipolar) or "-0.250" (centred).
  switch (mType) {
    case kCaptionDecibel:
      if (x > 0.0) {
        const double d = 20.0 * std::log10(x);
        // A value within 1e-6 of 0 dB is printed without a forced sign, so 1.0 reads "0.00 dB" and
        // not "+0.00 dB".
        snprintf(text, sizeof text, std::fabs(d) < 0.000001 ? "%.2f dB" : "%+.2f dB", d);
      } else {
        snprintf(text, sizeof text, "-inf dB");
      }
      break;
    case kCaptionPercent: snprintf(text, sizeof text, "%3.1f%%", 100.0 * x); break;
    case kCaptionPlusMinus12: snprintf(text, sizeof text, "%4.3f", 24.0 * x - 12.0); break;
    case kCaptionPlusMinus1: snprintf(text, sizeof text, "%4.3f", 2.0 * x - 1.0); break;
    case kCaptionCentred: snprintf(text, sizeof text, "%4.3f", x - 0.5); break;
    case kCaptionScaled:
      // For example, scale 20, offset 0 and unit " ms" with x = 0.5 give "10.000 ms".
      snprintf(text, sizeof text, "%4.3f%s", x * mScale + mOffset, mUnit.c_str());
      break;
    case kCaptionScaledShort:
      snprintf(text, sizeof text, "%4.1f%s", x * mScale + mOffset, mUnit.c_str());
      break;
    case kCaptionBipolar: snprintf(text, sizeof text, "%4.3f", 2.0 * (x - 0.5)); break;
    default: {
      IParam* param = GetParam();
      // The text is emptied first, so a control without a parameter returns an empty caption.
      text[0] = 0;
      if (param) param->GetDisplayForHost(x, false, text, true);
      break;
    }
  }
  return text;
}

std::string IRnCaptionControl::CaptionText() const {
  IParam* param = GetParam();
  // Without a parameter the caption falls back to the control's stored string.
  return param ? CaptionFor(param->Value()) : std::string(mStr.Get());
}

// ---- Step buttons

IRnPresetSwitch::IRnPresetSwitch(IFxBase* plug, int x, int y, int paramIdx, int,
                                 const IBitmap* bitmap, bool, int direction,
                                 Rawnfield::IFxPresetProvider* provider)
    : IContactControl(plug, x, y, paramIdx, bitmap), mDirection(direction), mProvider(provider) {}

void IRnPresetSwitch::OnMouseDown(int, int, IMouseMod* mod) {
  // The right button steps ten presets, the left one.
  const int step = mod && mod->R ? 10 : 1;
  // mValue = 1 shows the pressed image; no release handler is overridden here.
  mValue = 1.0;
  if (mPlug) {
    const int signedStep = mDirection == kSwitchUp ? step : -step;
    if (mProvider)
      mProvider->stepPreset(mPlug, signedStep);
    else
      Rawnfield::IFxPresetProvider::restorePresetIn(mPlug, mPlug->GetCurrentPresetIdx() + signedStep);
  }
  SetDirty(true);
}

// mRef binds to the caller's double, which must outlive the switch because every press reads it.
IRnModeSwitch::IRnModeSwitch(IFxBase* plug, int x, int y, int paramIdx, int target, int positions,
                             const double& value, const IBitmap* bitmap, bool wrap, int direction)
    : IContactControl(plug, x, y, paramIdx, bitmap),
      mTarget(target),
      mN(positions),
      mRef(value),
      mWrap(wrap),
      mDirection(direction) {}

int IRnModeSwitch::Position(double v) const {
  // Rounds v to the nearest of the mN positions 0..mN-1. For example, with mN = 5, v = 0.6 gives
  // floor(2.9) = 2 and v = 0.63 gives 3.
  return static_cast<int>(std::floor(v * (mN - 1) + 0.5));
}

namespace {

double clamp01(double v) { return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v); }

}  // namespace

double IRnModeSwitch::getNextValue(double v) const {
  // With fewer than two positions there is nothing to step, and the value is returned unchanged.
  if (mN < 2) return v;
  const int k = Position(v);
  // At the last position the value wraps to 0 or stays put; otherwise, with mN = 5, v = 0.5 (k =
  // 2) gives 0.75.
  if (k >= mN - 1) return mWrap ? 0.0 : v;
  return (k + 1) / static_cast<double>(mN - 1);
}

double IRnModeSwitch::getPrevValue(double v) const {
  if (mN < 2) return v;
  const int k = Position(v);
  // At the first position the value wraps to 1.0 or stays put.
  if (k <= 0) return mWrap ? 1.0 : v;
  return (k - 1) / static_cast<double>(mN - 1);
}

double IRnModeSwitch::getNext10Value(double v) const {
  if (mN < 2) return v;
  // Ten steps never wrap: with mN = 43, k = 40 gives 50/42, which is clamped to 1.0.
  return clamp01((Position(v) + 10) / static_cast<double>(mN - 1));
}

double IRnModeSwitch::getPrev10Value(double v) const {
  if (mN < 2) return v;
  // With mN = 43, k = 3 gives -7/42, which is clamped to 0.
  return clamp01((Position(v) - 10) / static_cast<double>(mN - 1));
}

void IRnModeSwitch::OnMouseDown(int, int, IMouseMod* mod) {
  const bool right = mod && mod->R;
  // The current position comes from the value the effect holds, not from mValue, which only
  // carries the pressed image.
  const double v = mRef;
  double next;
  if (mDirection == kSwitchUp)
    next = right ? getNext10Value(v) : getNextValue(v);
  else
    next = right ? getPrev10Value(v) : getPrevValue(v);
  mValue = 1.0;
  SetDirty(true);
  // The effect stores the new value where the reference points.
  if (mPlug) mPlug->SetParameterFromGUI(mTarget, next);
}

void IRnModeSwitch::OnMouseUp(int, int, IMouseMod*) {
  mValue = 0.0;
  SetDirty(false);
}

IRnEffectButton::IRnEffectButton(HarshbloomEditor* editor, int x, int y, int paramIdx,
                                 const IBitmap* bitmap)
    : IContactControl(plugOf(editor), x, y, paramIdx, bitmap), mEditor(editor) {}

void IRnEffectButton::OnMouseDown(int, int, IMouseMod*) {
  mValue = 1.0;
  SetDirty(true);
  // The pressed image is set before Act; with no editor the press shows but asks for nothing.
  if (mEditor) Act(*mEditor);
}

void IRnEffectButton::OnMouseUp(int, int, IMouseMod*) {
  mValue = 0.0;
  SetDirty(false);
}

void IRnResetButton::Act(HarshbloomEditor& editor) { editor.resetMaxLevels(); }

void IRnRestoreCurveButton::Act(HarshbloomEditor& editor) {
  editor.distoCurveAction(Rawnfield::Types::kRestoreCurve);
}

IRnTestButton::IRnTestButton(HarshbloomEditor* editor, int x, int y, int paramIdx, const IBitmap* bitmap)
    : IContactControl(plugOf(editor), x, y, paramIdx, bitmap) {}

// ---- Scope

IRnFreezeButton::IRnFreezeButton(HarshbloomEditor* editor, int x, int y, int paramIdx,
                                 const IBitmap* bitmap)
    : ISwitchControl(plugOf(editor), x, y, paramIdx, bitmap), mEditor(editor) {}

void IRnFreezeButton::OnMouseDown(int, int, IMouseMod*) {
  // The state lives only in mFrozen and starts unfrozen, so the first press freezes the scope.
  mFrozen = !mFrozen;
  if (mEditor) mEditor->setFreeze(mFrozen);
  mValue = mFrozen ? 1.0 : 0.0;
  SetDirty(true);
}

IRnQualitySwitch::IRnQualitySwitch(HarshbloomEditor* editor, int x, int y, const IBitmap* bitmap)
    : ISwitchControl(plugOf(editor), x, y, -1, bitmap), mEditor(editor) {}

void IRnQualitySwitch::OnMouseDown(int, int, IMouseMod*) {
  // The request is the opposite of what is shown: a shown value of 0.5 or less asks for quality 1.
  const int quality = mValue > 0.5 ? 0 : 1;
  if (mEditor) mEditor->model().setQuality(quality);
  // The switch is updated at once; the editor's display poll calls Show with the model's quality
  // again, which corrects it if the model kept another value.
  Show(quality);
}

void IRnQualitySwitch::Show(int quality) {
  const double v = quality ? 1.0 : 0.0;
  // An unchanged value returns early, so the poll calling Show on every tick does not redraw the
  // switch.
  if (v == mValue) return;
  mValue = v;
  SetDirty(false);
}

IRnZoomSwitch::IRnZoomSwitch(HarshbloomEditor* editor, int x, int y, int, const IBitmap* bitmap,
                             eRnZoom direction)
    : IContactControl(plugOf(editor), x, y, -1, bitmap), mEditor(editor), mDirection(direction) {}

void IRnZoomSwitch::OnMouseDown(int, int, IMouseMod* mod) {
  mValue = 1.0;
  // The right button zooms by 4 steps instead of 1; the editor then shows the new zoom.
  if (mEditor) mEditor->zoomScope(mDirection == kZoomIn, mod && mod->R ? 4.0 : 1.0);
  SetDirty(true);
}

IZoomTextControl::IZoomTextControl(HarshbloomEditor* editor, IRECT rect, const IText* text,
                                   const char* str)
    : ITextControl(plugOf(editor), rect, text, str), mEditor(editor) {}

void IZoomTextControl::OnMouseWheel(int, int, IMouseMod*, int d) {
  // The wheel delta is passed on as it stands, together with mEditor even when that is null.
  Rawnfield::zoomByWheel(mEditor, d);
}

// ---- Watcher

IRnDisplayWatcher::IRnDisplayWatcher(HarshbloomEditor* editor) : IControl(plugOf(editor), IRECT()), mEditor(editor) {}

bool IRnDisplayWatcher::IsDirty() {
  // The watcher does its work inside IsDirty: first the editor's display poll, then the GUI's idle
  // call to the controls.
  if (mEditor) mEditor->pollEditorDisplays();
  if (IGraphics* gui = GetGUI()) gui->OnGUIIdle();
  mDirty = false;
  // It always reports clean, so its empty rectangle is never drawn.
  return false;
}
