/*
 * Implements the stock controls declared in IControls.h. Mouse and wheel handlers change the
 * normalized value mValue and then call SetDirty(true), and Draw turns that value back into an
 * image frame, a handle position, an angle or a highlighted button. Frame numbers passed to
 * DrawBitmap are 1-based and come from IFrameForValue; StepValue maps a picked slice or button
 * index to a value; FineAdjust chooses the fine step for drags and wheels. Controls that take an
 * image copy it at construction, and a null image leaves the member at its default. Text controls
 * compare new text with the stored text and mark themselves dirty only on a change.
 */
#include "IControls.h"

#include <math.h>
#include <string.h>

#include "IFxBase.h"
#include "IFxUtil.h"
#include "IGraphics.h"

// Rounds to the nearest of nFrames evenly spaced frames: with 5 frames, a value of 0.6 gives
// trunc(4 × 0.6 + 0.5) + 1 = 3.
int IFrameForValue(int nFrames, double value) {
  if (nFrames < 2) return 1;
  const int frame = IFxTruncToInt(double(nFrames - 1) * value + 0.5) + 1;
  // Values outside 0..1 are held to the ends: with 5 frames, 1.2 gives 6, which is drawn as frame
  // 5.
  return frame < 1 ? 1 : (frame > nFrames ? nFrames : frame);
}

namespace {

// i / (n - 1); with fewer than two choices there is only the value 0.
double StepValue(int i, int n) { return n < 2 ? 0.0 : double(i) / double(n - 1); }

// A null modifier set means normal steps. With Control or Shift held, knob drag gearing grows
// tenfold and the wheel step drops from 0.01 to 0.001.
bool FineAdjust(const IMouseMod* mod) { return mod && (mod->C || mod->S); }

}  // namespace

// ---- Panel and images

void IPanelControl::Draw(IGraphics* graphics) { graphics->FillIRect(&mColor, &mRECT, &mBlend); }

IBitmapControl::IBitmapControl(IFxBase* plug, int x, int y, int paramIdx, const IBitmap* bitmap,
                               IChannelBlend::EBlendMethod blend)
    : IControl(plug, IRECT(x, y, bitmap), paramIdx, blend) {
  // The base constructor has already sized the rectangle from the image, so only the copy remains.
  if (bitmap) mBitmap = *bitmap;
}

void IBitmapControl::Draw(IGraphics* graphics) {
  graphics->DrawBitmap(&mBitmap, &mRECT, IFrameForValue(mBitmap.N, mValue), &mBlend);
}

void ISwitchControl::OnMouseDown(int, int, IMouseMod*) {
  // Steps by one frame's share: with 3 frames the value goes 0, 0.5, 1.0, then 1.5 wraps to 0.
  // With fewer than two frames the step is 1, so the value toggles 0, 1, 0.
  mValue += mBitmap.N < 2 ? 1.0 : 1.0 / double(mBitmap.N - 1);
  // The 0.001 slack keeps a sum of repeated fractional steps that lands just above 1, such as
  // three steps of 1/3, on the last frame instead of wrapping early.
  if (mValue > 1.001) mValue = 0.0;
  SetDirty(true);
}

int ISwitchControl::KeyboardPositions() const {
  // Falls back to the frame count when the parameter gives fewer than two positions, and never
  // reports fewer than two.
  const int n = IControl::KeyboardPositions();
  if (n >= 2) return n;
  return mBitmap.N < 2 ? 2 : mBitmap.N;
}

void ISwitchPopUpControl::OnMouseDown(int, int, IMouseMod*) {
  // The control is redrawn whether or not a value was entered.
  PromptUserInput();
  SetDirty(true);
}

ISwitchFramesControl::ISwitchFramesControl(IFxBase* plug, int x, int y, int paramIdx,
                                           const IBitmap* bitmap, bool imageMapped,
                                           IChannelBlend::EBlendMethod blend)
    : ISwitchControl(plug, x, y, paramIdx, bitmap, blend) {
  // Splits the rectangle into one equal slice per frame: columns when image-mapped, rows
  // otherwise. The step is fractional so rounding does not pile up at the end; a height of 100
  // with 3 frames gives rows at offsets 0, 33 and 66.
  const int n = mBitmap.NFrames();
  const double step = double(imageMapped ? mRECT.W() : mRECT.H()) / n;
  for (int i = 0; i < n; ++i) {
    if (imageMapped) {
      const int l = mRECT.L + IFxTruncToInt(i * step);
      mRECTs.push_back(IRECT(l, mRECT.T, IFxTruncToInt(l + step), mRECT.B));
    } else {
      const int t = mRECT.T + IFxTruncToInt(i * step);
      mRECTs.push_back(IRECT(mRECT.L, t, mRECT.R, IFxTruncToInt(t + step)));
    }
  }
  mDisablePrompt = false;
}

void ISwitchFramesControl::OnMouseDown(int x, int y, IMouseMod*) {
  const int n = int(mRECTs.size());
  for (int i = 0; i < n; ++i) {
    // The first slice containing the point wins. A click outside every slice keeps the value but
    // still redraws.
    if (mRECTs[size_t(i)].Contains(x, y)) {
      // Slice i of n maps to i / (n - 1); the third of four slices gives 2/3, which IFrameForValue
      // turns back into frame 3.
      mValue = StepValue(i, n);
      break;
    }
  }
  SetDirty(true);
}

void IContactControl::OnMouseUp(int, int, IMouseMod*) {
  // The press steps the value through the inherited ISwitchControl handler; release always returns
  // it to 0.
  mValue = 0.0;
  SetDirty(true);
}

void IBitmapOverlayControl::Draw(IGraphics* graphics) {
  // mTargetRECT is updated only here, so the area that takes clicks follows the value only from
  // the next draw on.
  if (mValue < 0.5) {
    mTargetRECT = mTargetArea;
    return;
  }
  mTargetRECT = mRECT;
  IBitmapControl::Draw(graphics);
}

void IInvisibleSwitchControl::OnMouseDown(int, int, IMouseMod*) {
  // Any value of 0.5 or more counts as on, so a value set elsewhere still flips to exactly 0 or 1.
  mValue = mValue < 0.5 ? 1.0 : 0.0;
  SetDirty(true);
}

// ---- Radio buttons

IRadioButtonsControl::IRadioButtonsControl(IFxBase* plug, IRECT rect, int paramIdx,
                                           int nButtons, const IBitmap* bitmap,
                                           EDirection direction, bool reverse)
    : IControl(plug, rect, paramIdx), mNButtons(nButtons > 0 ? nButtons : 0) {
  if (bitmap) mBitmap = *bitmap;
  const int n = mNButtons;
  // Frames are stacked vertically in the image, so one button is the full image width by the
  // height of a single frame.
  const int w = mBitmap.W, h = mBitmap.H / mBitmap.NFrames();
  // room is the rectangle's extent along the direction that is left after the buttons, shared out
  // as n - 1 equal gaps. Vertically, a height of 100 with 3 buttons of 20 leaves 40, giving gaps
  // of 20 and tops at offsets 0, 40 and 80.
  const int room = direction == kVertical ? rect.H() - n * h : rect.W() - n * w;
  const int gap = n > 1 ? room / (n - 1) : 0;
  for (int i = 0; i < n; ++i) {
    if (direction == kVertical) {
      const int t = reverse ? rect.B - gap - h - i * (h + gap) : rect.T + i * (h + gap);
      mRECTs.push_back(IRECT(rect.L, t, rect.L + w, t + h));
    } else {
      const int l = reverse ? rect.R - w - gap - i * (w + gap) : rect.L + i * (w + gap);
      mRECTs.push_back(IRECT(l, rect.T, l + w, rect.T + h));
    }
  }
}

void IRadioButtonsControl::OnMouseDown(int x, int y, IMouseMod* mod) {
  // A right click only prompts: it neither changes the value nor marks the control dirty.
  if (mod && mod->R) {
    PromptUserInput();
    return;
  }
  // mRECTs holds one rectangle per button, built by the constructor, so the index stays in range.
  for (int i = 0; i < mNButtons; ++i) {
    if (mRECTs[size_t(i)].Contains(x, y)) {
      mValue = StepValue(i, mNButtons);
      break;
    }
  }
  SetDirty(true);
}

void IRadioButtonsControl::Draw(IGraphics* graphics) {
  if (mNButtons < 1) return;
  // Rounds the value to the nearest button (0.6 with 3 buttons gives trunc(2 × 0.6 + 0.5) = 1),
  // then holds the index to 0..n - 1 for values outside 0..1.
  int active = IFxTruncToInt(double(mNButtons - 1) * mValue + 0.5);
  active = active < 0 ? 0 : (active > mNButtons - 1 ? mNButtons - 1 : active);
  // The active button draws frame 2 and the others draw frame 1.
  for (int i = 0; i < mNButtons; ++i)
    graphics->DrawBitmap(&mBitmap, &mRECTs[size_t(i)], i == active ? 2 : 1, &mBlend);
}

// ---- Fader

IFaderControl::IFaderControl(IFxBase* plug, int x, int y, int length, int paramIdx,
                             const IBitmap* handle, EDirection direction, bool onlyHandle)
    : IControl(plug, IRECT(), paramIdx),
      mLen(length),
      mHandleHeadroom(0),
      mDirection(direction),
      mOnlyHandle(onlyHandle) {
  if (handle) mBitmap = *handle;
  // The headroom is the handle's size along the track. The rectangle runs length pixels along the
  // track and the handle's size across it, and it also serves as the target rectangle.
  if (direction == kVertical) {
    mHandleHeadroom = mBitmap.FrameHeight();
    mRECT = mTargetRECT = IRECT(x, y, x + mBitmap.FrameWidth(), y + length);
  } else {
    mHandleHeadroom = mBitmap.FrameWidth();
    mRECT = mTargetRECT = IRECT(x, y, x + length, y + mBitmap.FrameHeight());
  }
}

IRECT IFaderControl::GetHandleRECT(double value) const {
  if (value < 0.0) value = mValue;
  IRECT r(mRECT.L, mRECT.T, mRECT.L + mBitmap.FrameWidth(), mRECT.T + mBitmap.FrameHeight());
  // The handle's top or left edge can move travel pixels, and vertically value 1 is at the top.
  // With length 100 and a handle 20 high, travel is 80 and value 0.25 moves the handle down by
  // trunc(80 × 0.75) = 60.
  const int travel = mLen - mHandleHeadroom;
  if (mDirection == kVertical) {
    const int dy = IFxTruncToInt(travel * (1.0 - value));
    r.T += dy;
    r.B += dy;
  } else {
    const int dx = IFxTruncToInt(value * travel);
    r.L += dx;
    r.R += dx;
  }
  return r;
}

void IFaderControl::SnapToMouse(int x, int y) {
  const int travel = mLen - mHandleHeadroom;
  // A handle as long as the track has nowhere to go.
  if (travel > 0) {
    // Inverts GetHandleRECT for the handle's centre: with the numbers above and the track top at
    // 0, a pointer at y = 70 gives 1 − (70 − 10) / 80 = 0.25. The result is not limited to 0..1
    // here.
    if (mDirection == kVertical)
      mValue = 1.0 - double(y - mRECT.T - mHandleHeadroom / 2) / travel;
    else
      mValue = double(x - mRECT.L - mHandleHeadroom / 2) / travel;
  }
  SetDirty(true);
}

void IFaderControl::OnMouseDown(int x, int y, IMouseMod* mod) {
  // A press without modifier flags is ignored, and presses of other buttons do nothing.
  if (!mod) return;
  if (mod->R)
    PromptUserInput();
  else if (mod->L)
    SnapToMouse(x, y);
}

// Dragging snaps whatever buttons or modifiers are held, unlike the press.
void IFaderControl::OnMouseDrag(int x, int y, int, int, IMouseMod*) { SnapToMouse(x, y); }

void IFaderControl::OnMouseWheel(int, int, IMouseMod* mod, int d) {
  // d is the signed count of wheel steps: 3 steps add 0.03, or 0.003 with Shift or Control.
  mValue += d * (FineAdjust(mod) ? 0.001 : 0.01);
  SetDirty(true);
}

void IFaderControl::Draw(IGraphics* graphics) {
  // Always draws frame 1 of the handle image, at the position the current value gives.
  IRECT r = GetHandleRECT();
  graphics->DrawBitmap(&mBitmap, &r, 1, &mBlend);
}

bool IFaderControl::IsHit(int x, int y) {
  // With the only-handle flag set, clicks on the bare track miss the control.
  if (mOnlyHandle) return GetHandleRECT().Contains(x, y);
  return IControl::IsHit(x, y);
}

// ---- Knobs

void IKnobControl::OnMouseDrag(int, int, int dX, int dY, IMouseMod* mod) {
  // Higher gearing means slower turning, and the fine mode multiplies it by 10.
  const double gearing = FineAdjust(mod) ? mGearing * 10.0 : mGearing;
  // A knob without extent along its direction does not turn.
  if (mDirection == kVertical) {
    if (mRECT.T == mRECT.B) return;
    // Dividing by T − B, which is negative, makes an upward drag raise the value: with height 50,
    // gearing 4 and dY = −10, the drag adds −10 / −50 / 4 = 0.05, or 0.005 in fine mode.
    mValue += double(dY) / double(mRECT.T - mRECT.B) / gearing;
  } else {
    if (mRECT.L == mRECT.R) return;
    // Horizontally, a drag to the right raises the value by dX divided by the width, divided by
    // the gearing.
    mValue += double(dX) / double(mRECT.R - mRECT.L) / gearing;
  }
  SetDirty(true);
}

void IKnobControl::OnMouseWheel(int, int, IMouseMod* mod, int d) {
  // Uses the same step sizes as the fader wheel.
  mValue += d * (FineAdjust(mod) ? 0.001 : 0.01);
  SetDirty(true);
}

IKnobLineControl::IKnobLineControl(IFxBase* plug, IRECT rect, int paramIdx, const IColor* color,
                                   double innerRadius, double outerRadius, double minAngle,
                                   double maxAngle, EDirection direction, double gearing)
    : IKnobControl(plug, rect, paramIdx, direction, gearing),
      mColor(color ? *color : COLOR_BLACK),
      mMinAngle(float(minAngle)),
      mMaxAngle(float(maxAngle)),
      mInnerRadius(float(innerRadius)),
      mOuterRadius(float(outerRadius)) {
  // Compared exactly with 0, the default argument, which stands for half the rectangle width.
  if (mOuterRadius == 0.0f) mOuterRadius = 0.5f * float(rect.W());
  // Replaces the blend set by the base constructor, so the line is drawn with copy blending.
  mBlend = IChannelBlend(IChannelBlend::kBlendCopy);
}

void IKnobLineControl::Draw(IGraphics* graphics) {
  // Linear in the value: with the default limits of ±0.75π, a value of 0.5 gives angle 0.
  const double angle = mMinAngle + mValue * (mMaxAngle - mMinAngle);
  const float cx = 0.5f * float(mRECT.L + mRECT.R), cy = 0.5f * float(mRECT.T + mRECT.B);
  // x grows with the sine and y shrinks with the cosine, so angle 0 points straight up and
  // positive angles turn clockwise on a y-down screen. The line runs from the inner radius to the
  // outer radius.
  const float s = float(sin(angle)), c = float(cos(angle));
  graphics->DrawLine(&mColor, cx + s * mInnerRadius, cy - c * mInnerRadius, cx + s * mOuterRadius,
                     cy - c * mOuterRadius, &mBlend, true);
}

IKnobMultiControl::IKnobMultiControl(IFxBase* plug, int x, int y, int paramIdx,
                                     const IBitmap* bitmap, EDirection direction, double gearing)
    : IKnobControl(plug, IRECT(x, y, bitmap), paramIdx, direction, gearing) {
  if (bitmap) mBitmap = *bitmap;
}

void IKnobMultiControl::Draw(IGraphics* graphics) {
  graphics->DrawBitmap(&mBitmap, &mRECT, IFrameForValue(mBitmap.N, mValue), &mBlend);
}

int IKnobMultiControl::KeyboardPositions() const {
  const int n = IControl::KeyboardPositions();
  if (n >= 2) return n;
  // A strip of a few frames is a knob of positions; longer ones turn.
  return mBitmap.N >= 2 && mBitmap.N <= 16 ? mBitmap.N : 0;
}

IKnobRotaterControl::IKnobRotaterControl(IFxBase* plug, int x, int y, int paramIdx,
                                         const IBitmap* bitmap, double minAngle, double maxAngle,
                                         int yOffset, EDirection direction, double gearing)
    : IKnobControl(plug, IRECT(x, y, bitmap), paramIdx, direction, gearing),
      mMinAngle(minAngle),
      mMaxAngle(maxAngle),
      mYOffset(yOffset) {
  if (bitmap) mBitmap = *bitmap;
}

void IKnobRotaterControl::Draw(IGraphics* graphics) {
  // Integer division puts the centre of an odd width or height half a pixel up and to the left.
  const double angle = mMinAngle + mValue * (mMaxAngle - mMinAngle);
  graphics->DrawRotatedBitmap(&mBitmap, (mRECT.L + mRECT.R) / 2, (mRECT.T + mRECT.B) / 2, angle,
                              mYOffset, &mBlend);
}

IKnobRotatingMaskControl::IKnobRotatingMaskControl(IFxBase* plug, int x, int y, int paramIdx,
                                                   const IBitmap* base, const IBitmap* mask,
                                                   const IBitmap* top, double minAngle,
                                                   double maxAngle, EDirection direction,
                                                   double gearing)
    : IKnobControl(plug, IRECT(x, y, base), paramIdx, direction, gearing),
      mMinAngle(minAngle),
      mMaxAngle(maxAngle) {
  if (base) mBase = *base;
  if (mask) mMask = *mask;
  if (top) mTop = *top;
}

void IKnobRotatingMaskControl::Draw(IGraphics* graphics) {
  // Unlike the rotater, this passes the rectangle's top-left corner, and the angle is in the same
  // unit as the two limits.
  const double angle = mMinAngle + mValue * (mMaxAngle - mMinAngle);
  graphics->DrawRotatedMask(&mBase, &mMask, &mTop, mRECT.L, mRECT.T, angle, &mBlend);
}

// ---- Text

ITextControl::ITextControl(IFxBase* plug, IRECT rect, const IText* text, const char* str)
    : IControl(plug, rect), mStr(str ? str : "") {
  // A null style keeps the default mText.
  if (text) mText = *text;
}

void ITextControl::Draw(IGraphics* graphics) {
  // Empty text draws nothing.
  if (mStr.GetLength()) graphics->DrawIText(&mText, mStr.Get(), &mRECT);
}

void ITextControl::SetTextFromPlug(const char* str) {
  // A null pointer is treated as empty text, so ClearTextFromPlug and a null both clear the text.
  if (!str) str = "";
  // Unchanged text returns early, so repeated calls with the same text cause no redraw.
  if (!strcmp(str, mStr.Get())) return;
  // The control is marked dirty before the new text is stored.
  SetDirty(false);
  mStr.Set(str);
}

ICaptionControl::ICaptionControl(IFxBase* plug, IRECT rect, int paramIdx, const IText* text,
                                 bool showParamLabel)
    : ITextControl(plug, rect, text), mShowParamLabel(showParamLabel) {
  // The text base constructor takes no parameter index, so it is set here after construction.
  mParamIdx = paramIdx;
}

void ICaptionControl::OnMouseDown(int, int, IMouseMod* mod) {
  if (mod && (mod->L || mod->R)) PromptUserInput();
}

void ICaptionControl::OnMouseDblClick(int, int, IMouseMod*) { PromptUserInput(); }

std::string ICaptionControl::CaptionText() const {
  IParam* param = GetParam();
  // Without a bound parameter, the stored text is shown as it is.
  if (!param) return mStr.Get();
  char display[IParam::kDisplayLen];
  // Formats the parameter's current value into a fixed buffer of kDisplayLen characters.
  param->GetDisplayForHost(param->Value(), false, display, true);
  std::string text = display;
  if (mShowParamLabel) {
    // The label follows after one space, so a display of "0.50" with label "dB" reads "0.50 dB".
    text += " ";
    text += param->GetLabelForHost();
  }
  return text;
}

void ICaptionControl::Draw(IGraphics* graphics) {
  // The stored text is refreshed from the parameter at each draw, so GetTextForPlug returns what
  // was last drawn.
  if (GetParam()) mStr.Set(CaptionText().c_str());
  ITextControl::Draw(graphics);
}

// ---- Link and file selector

IURLControl::IURLControl(IFxBase* plug, IRECT rect, const char* url, const char* backupURL,
                         const char* errMsgWindowTitle)
    : IControl(plug, rect) {
  // Each text is copied into its kURLLen field and cut when longer.
  IFxCopyText(mURL, url, kURLLen);
  IFxCopyText(mBackupURL, backupURL, kURLLen);
  IFxCopyText(mErrMsg, errMsgWindowTitle, kURLLen);
}

bool IOpenURLOrBackup(IGraphics* gui, const char* url, const char* backupURL, const char* title) {
  if (!gui) return false;
  // A null or empty address is skipped, not opened. The backup is tried only when the first
  // address is missing or OpenURL reports failure.
  if (url && url[0] && gui->OpenURL(url, title, nullptr, nullptr)) return true;
  return backupURL && backupURL[0] && gui->OpenURL(backupURL, title, nullptr, nullptr);
}

void IURLControl::OnMouseDown(int, int, IMouseMod*) {
  // The result is ignored, so a click that opens nothing leaves no trace in the control.
  IOpenURLOrBackup(GetGUI(), mURL, mBackupURL, mErrMsg);
}

IFileSelectorControl::IFileSelectorControl(IFxBase* plug, IRECT rect, int paramIdx,
                                           const IBitmap* bitmap, EFileAction action,
                                           const char* dir, const char* extensions)
    : IControl(plug, rect, paramIdx),
      mDir(dir ? dir : ""),
      mExtensions(extensions ? extensions : ""),
      mFileAction(action) {
  if (bitmap) mBitmap = *bitmap;
}

void IFileSelectorControl::OnMouseDown(int, int, IMouseMod*) {
  IGraphics* gui = GetGUI();
  if (!gui) return;
  // Draw shows the image only in the selecting state, so it appears for as long as the panel runs.
  mState = kFSSelecting;
  SetDirty(false);
  // mTitle is passed only when it has been set; otherwise the title argument is null.
  gui->PromptForFile(&mFile, mFileAction, &mDir, mExtensions.Get(),
                     mTitle.GetLength() ? mTitle.Get() : nullptr);
  // The value toggles after every panel, whatever was chosen, so a change of value signals that a
  // panel ran.
  mValue = mValue < 0.5 ? 1.0 : 0.0;
  // kFSDone makes IsDirty report true once more after the dirty flag has been cleared.
  mState = kFSDone;
  SetDirty(true);
}

void IFileSelectorControl::Draw(IGraphics* graphics) {
  if (mState == kFSSelecting) graphics->DrawBitmap(&mBitmap, &mRECT, 0, 0, &mBlend);
}

bool IFileSelectorControl::IsDirty() {
  if (mDirty) return true;
  // The done state is consumed by the first check and becomes kFSNone, so exactly one extra redraw
  // follows a selection and removes the image drawn while selecting.
  if (mState == kFSDone) {
    mState = kFSNone;
    return true;
  }
  return false;
}

IBitmapTextControl::IBitmapTextControl(IFxBase* plug, IRECT rect, const IBitmap* font,
                                       const char* str, const IText* text, int charWidth,
                                       int charHeight, int charOffset, bool multiLine,
                                       bool vCenter)
    : IControl(plug, rect),
      mStr(str ? str : ""),
      mCharWidth(charWidth),
      mCharHeight(charHeight),
      mCharOffset(charOffset),
      mMultiLine(multiLine),
      mVCentre(vCenter) {
  if (font) mFontBitmap = *font;
  if (text) mText = *text;
}

void IBitmapTextControl::Draw(IGraphics* graphics) {
  // Empty text draws nothing.
  if (!mStr.GetLength()) return;
  IGraphics::DrawBitmapedText(graphics, &mFontBitmap, &mRECT, &mText, &mBlend, mStr.Get(),
                              mVCentre, mMultiLine, mCharWidth, mCharHeight, mCharOffset);
}

void IBitmapTextControl::SetTextFromPlug(const char* str) {
  if (!str) str = "";
  // Unchanged text returns early; otherwise the control is marked dirty before the text is stored,
  // as in ITextControl.
  if (!strcmp(str, mStr.Get())) return;
  SetDirty(false);
  mStr.Set(str);
}
