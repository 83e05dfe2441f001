/*
 * Editor controls for the effect, drawn with IGraphics: page and EQ tab buttons, a band frequency
 * display, the distortion curve editor, drop-down menus, a program file selector, the scope and
 * its switches, an address button and a drawing field. They share no state with one another; each
 * reports to, or reads from, the provider or controller pointer it was built with. The curve
 * editor draws into a DrawnCurve and hands it to its IDistoCurveEditor from Draw, copying the
 * effect's curve pictures under a lock. Each drop-down follows the same order: build the rows or
 * reset their checks, check the current value, show the menu, then map the chosen row back to a
 * value, mostly through SetParameterFromGUI.
 */
#include "UiControls.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "FilterTypes.h"
#include "IFxBase.h"
#include "IGraphics.h"
#include "platform/text.h"
#include "programs/HarshbloomProgram.h"

namespace Rawnfield {

namespace {

// NaN maps to lo; for example, clampUnit(1.4, -1, 1) gives 1.
double clampUnit(double v, double lo, double hi) {
  if (std::isnan(v)) return lo;
  return v < lo ? lo : (v > hi ? hi : v);
}

// The grey of a preview line: dark at both ends of the curve, brightest in
// the middle.
IColor previewGrey(double t, bool focus) {
  // sin(pi t) is 0 at both ends and 1 at t = 0.5. A focused line runs from grey 92 at the ends to
  // 255 in the middle; an unfocused one runs from 0 to 78.
  const double s = std::sin(3.14159 * t);
  const int g = focus ? static_cast<int>(163.0 * s) + 92 : static_cast<int>(78.0 * s);
  return IColor(255, g, g, g);
}

void tellNotWritten(IGraphics* gui, const char* title, const std::string& path,
                    const std::string& why) {
  // Without a GUI the failure is not reported.
  if (!gui) return;
  const std::string text = "The file \"" + path + "\" could not be written: " + why + ".";
  gui->ShowMessageBox(text.c_str(), title, 0, IGraphics::kMessageError);
}

}  // namespace

// ---- Page tabs

IRnTabButton::IRnTabButton(IFxBase* plug, ITabController* controller, int x, int y, int paramIdx,
                           PlugTabs tab, const IBitmap* bitmap)
    : ISwitchControl(plug, x, y, paramIdx, bitmap), mController(controller), mTab(tab) {
  // The plug page is the one shown first, so its tab starts pressed.
  mValue = tab == kPlugTab ? 1.0 : 0.0;
}

// Pressing a tab always marks it pressed; the controller's handler is where other tabs are turned
// off. A tab of another kind only redraws.
void IRnTabButton::OnMouseDown(int, int, IMouseMod*) {
  mValue = 1.0;
  if (mController) {
    if (mTab == kAboutTab)
      mController->onAboutTab();
    else if (mTab == kScopeTab)
      mController->onScopeTab();
    else if (mTab == kPlugTab)
      mController->onPlugTab();
  }
  SetDirty(true);
}

void IRnTabButton::SetActive(bool active) {
  mValue = active ? 1.0 : 0.0;
  SetDirty(true);
}

IEqTabButton::IEqTabButton(IFxBase* plug, IEqController* controller, int x, int y, int paramIdx,
                           EqTabs tab, const IBitmap* bitmap)
    : ISwitchControl(plug, x, y, paramIdx, bitmap), mController(controller), mTab(tab) {}

// Pressing marks this tab. Switching what is shown is up to the controller's onDistoBandTab and
// onSubBandTab.
void IEqTabButton::OnMouseDown(int, int, IMouseMod*) {
  mValue = 1.0;
  SetDirty(true);
  if (mController) {
    if (mTab == kDistoBandEqTab)
      mController->onDistoBandTab(true);
    else if (mTab == kSubBandEqTab)
      mController->onSubBandTab(true);
  }
  SetDirty(true);
}

// The tab's items are hidden or shown together with the button itself.
void IEqTabButton::Hide(bool hide) {
  HideTabItems(GetGUI(), hide);
  ISwitchControl::Hide(hide);
}

// mTabItems holds control indexes of the surface; an index with no control is skipped.
void IEqTabButton::HideTabItems(IGraphics* surface, bool hide) {
  if (!surface) return;
  for (int idx : mTabItems)
    if (IControl* c = surface->GetControl(idx)) c->Hide(hide);
}

void IEqTabButton::SetActive(bool active) {
  mValue = active ? 1.0 : 0.0;
  SetDirty(true);
}

// ---- Band frequency display

IBandFreqDispay::IBandFreqDispay(IFxBase* plug, IBandFreqCurveProvider* provider, int x, int y,
                                 const IBitmap* bitmap, IChannelBlend::EBlendMethod blend)
    : IBitmapControl(plug, x, y, -1, bitmap, blend), mProvider(provider) {
  // A display no wider than its margins has no curve points at all.
  mN = mRECT.W() - 10 > 0 ? mRECT.W() - 10 : 0;
  // One value per column, so the provider can write mN values into it.
  mBuffer.assign(static_cast<size_t>(mN), 0.0);
  // A band value of 1 rises mHeightScale pixels above the bottom line.
  mHeightScale = mRECT.H() - 20 > 0 ? mRECT.H() - 20 : 0;
}

// Both areas are drawn before both outlines, so the outlines show on top of either fill.
void IBandFreqDispay::Draw(IGraphics* graphics) {
  IBitmapControl::Draw(graphics);
  if (!mProvider || mN < 1) return;
  DrawArea(graphics, kSubBand);
  DrawArea(graphics, kDistoBand);
  DrawOutline(graphics, kSubBand);
  DrawOutline(graphics, kDistoBand);
}

// The provider refills the buffer for each band on every draw. The sub band is drawn in blue that
// fades from 255 at the left edge to 0 at the right. The distortion band is drawn in red that
// rises from 0 to 175. Both use alpha 150.
void IBandFreqDispay::DrawArea(IGraphics* graphics, BandId band) {
  if (band != kSubBand && band != kDistoBand) return;
  mProvider->provideFreqCurve(band, mBuffer.data(), mN);
  // The margin is cut to whole pixels here, while DrawOutline keeps it as a double.
  const int bottom = mRECT.B - static_cast<int>(mBottomMargin);
  for (int i = 0; i < mN; ++i) {
    const double f = static_cast<double>(i) / mN;
    const double v = clampUnit(mBuffer[static_cast<size_t>(i)], 0.0, 1.0);
    const IColor color = band == kSubBand
                             ? IColor(150, 0, 0, static_cast<int>((1.0 - f) * 255.0))
                             : IColor(150, static_cast<int>(f * 175.0), 0, 0);
    // One vertical line per column, from the bottom line up to the value.
    const float x = static_cast<float>(mRECT.L + mLeftMargin + i);
    graphics->DrawLine(&color, x, static_cast<float>(bottom), x,
                       static_cast<float>(bottom - v * mHeightScale), &mFillBlend, false);
  }
}

// Draws a segment from each point to the next; the first point draws a zero-length segment onto
// itself. The brightness follows the value: grey 40 at 0 and 220 at 1.
void IBandFreqDispay::DrawOutline(IGraphics* graphics, BandId band) {
  mProvider->provideFreqCurve(band, mBuffer.data(), mN);
  const double bottom = mRECT.B - mBottomMargin;
  double px = 0.0, py = 0.0;
  for (int i = 0; i < mN; ++i) {
    const double v = clampUnit(mBuffer[static_cast<size_t>(i)], 0.0, 1.0);
    const double x = mRECT.L + mLeftMargin + i;
    const double y = bottom - v * mHeightScale;
    if (i == 0) {
      px = x;
      py = y;
    }
    const int g = static_cast<int>(v * 180.0 + 40.0);
    const IColor color(255, g, g, g);
    graphics->DrawLine(&color, static_cast<float>(px), static_cast<float>(py),
                       static_cast<float>(x), static_cast<float>(y), nullptr, false);
    px = x;
    py = y;
  }
}

// ---- Distortion curve editor

namespace {

// Inset of the curve inside the control: half of what the control is wider
// than the points; never negative, so a small or missing image gives a
// smaller curve instead of one reaching outside the control.
int curveInset(const IRECT& r, int points) {
  // For example, a 300-pixel control with 256 points gives an inset of 22; a 200-pixel one gives
  // 0.
  const int inset = (r.W() - points) / 2;
  return inset > 0 ? inset : 0;
}

// A rectangle too small for the inset collapses to zero width or height instead of turning inside
// out.
IRECT insetRect(const IRECT& r, int inset) {
  IRECT c(r.L + inset, r.T + inset, r.R - inset, r.B - inset);
  if (c.R < c.L) c.R = c.L;
  if (c.B < c.T) c.B = c.T;
  return c;
}

}  // namespace

IRnDistortionCurveEditor::IRnDistortionCurveEditor(IFxBase* plug, IDistoCurveEditor* editor,
                                                   const double* firstCurve,
                                                   const double* secondCurve, int pointCount,
                                                   int x, int y, const IBitmap* bitmap,
                                                   IChannelBlend::EBlendMethod blend,
                                                   KIT_Mutex* picturesLock)
    : IBitmapControl(plug, x, y, -1, bitmap, blend),
      mEditor(editor),
      mCurveRECT(insetRect(mRECT, curveInset(mRECT, pointCount))),
      mFirst(firstCurve),
      mSecond(secondCurve),
      mPoints(pointCount > 0 ? pointCount : 0),
      mCurve(mCurveRECT.W()),
      mPicturesLock(picturesLock) {
  // mCurve has one column per pixel of the curve rectangle, so a pointer's x minus mCurveRECT.L is
  // its column.
  mWidth = mCurveRECT.W();
  mHalfHeight = mCurveRECT.H() / 2;
  mCentreOffset = mHalfHeight;
  mFrameRECT = IRECT(mRECT.L, mRECT.T, mRECT.R - 1, mRECT.B - 1);
  mFillRECT = mFrameRECT;

  // The null entry becomes the separator but keeps its index, so the rows after it line up with
  // the kRow constants that contextMenuAction uses.
  static const char* const kRows[kNumMenuRows] = {
      "Restore Curve",         "Normalize Curve",       "Smooth Curve",
      "Smooth Zero-Crossing",  "Add Noise",             "Quantize (16-steps)",
      "Reset (Restore Linear)", nullptr,                "Import Curve From CSV",
      "Import Curve From WAV", "Export Curve To CSV",   "Export Curve To WAV"};
  for (int i = 0; i < kNumMenuRows; ++i) {
    if (kRows[i])
      mContextMenu.AddItem(kRows[i]);
    else
      mContextMenu.AddSeparator();
  }
}

IRnDistortionCurveEditor::~IRnDistortionCurveEditor() {
  // The editor is told only if attachToEditor ran, so it keeps no pointer to this control's curve
  // after destruction.
  if (mAttached && mEditor) mEditor->attachDrawnCurve(nullptr);
}

void IRnDistortionCurveEditor::attachToEditor() {
  if (!mEditor) return;
  // Registers the drawn curve with the effect's editor; the destructor takes it back.
  mEditor->attachDrawnCurve(&mCurve);
  mAttached = true;
}

// Maps a pixel row to a drawn value: the top edge gives -1, the middle 0 and the bottom +1. For
// example, with T = 10 and height 200, y = 60 gives 2 * (0.25 - 0.5) = -0.5.
double curveValueAt(const IRECT& r, int y) {
  const int h = r.B - r.T;
  if (h <= 0) return 0.0;
  return 2.0 * (static_cast<double>(y - r.T) / h - 0.5);
}

void IRnDistortionCurveEditor::Touched() {
  // A curve without columns has nothing to hand over: a copy would
  // flatten the effect's curves.
  if (mCurve.size() > 0) mCurve.markChanged();
  // The flag set here is what Draw checks to hand the curve over.
  SetDirty(false);
  // The companion control is redrawn along with this one.
  if (mCompanion) mCompanion->SetDirty(false);
}

void IRnDistortionCurveEditor::OnMouseDown(int x, int y, IMouseMod* mod) {
  // The right button opens the menu before the base handler sees the press.
  if (mod && mod->R) {
    contextMenuAction(x, y);
    IBitmapControl::OnMouseDown(x, y, mod);
    return;
  }
  // Focus 0 draws the first picture on top.
  mFocus = 0;
  const int c = x - mCurveRECT.L;
  // A left press sets the one column under the pointer; columns outside are ignored. Touched runs
  // in every case.
  if (c >= 0 && c < mCurve.size() && mod && mod->L)
    mCurve.setCurveValue(c, curveValueAt(mCurveRECT, y));
  Touched();
  IBitmapControl::OnMouseDown(x, y, mod);
}

bool IRnDistortionCurveEditor::OnKeyAction(EKeyAction action) {
  const int n = mCurve.size();
  // Keys act only while the editor is highlighted and has columns. The column defaults to the
  // middle one.
  if (!mHighlight || n <= 0) return false;
  if (mKeyColumn < 0 || mKeyColumn >= n) mKeyColumn = n / 2;
  int move = 0;
  double step = 0.0;
  // The drawn value grows downwards, as the pointer's y does: raising a
  // point lowers it.
  switch (action) {
    case kKeyPrevious: move = -1; break;
    case kKeyNext: move = 1; break;
    case kKeyFarPrevious: move = -10; break;
    case kKeyFarNext: move = 10; break;
    case kKeyStepUp: step = -0.02; break;
    case kKeyStepDown: step = 0.02; break;
    case kKeyFineUp: step = -0.002; break;
    case kKeyFineDown: step = 0.002; break;
    case kKeyCoarseUp: step = -0.2; break;
    case kKeyCoarseDown: step = 0.2; break;
    case kKeyDefault: break;
    default: return false;
  }
  if (move) {
    // Moves are kept inside the curve; for example, with 256 columns, column 250 moved 10 to the
    // right stops at 255.
    mKeyColumn = std::max(0, std::min(n - 1, mKeyColumn + move));
    mRedraw = true;
    SetDirty(false);
    return true;
  }
  mFocus = 0;
  // kKeyDefault resets the column to 0. Steps are clamped to -1..1, so 0.99 stepped down by 0.02
  // becomes 1, although a drag may store values beyond that.
  const double v = action == kKeyDefault ? 0.0 : mCurve.value(mKeyColumn) + step;
  mCurve.setCurveValue(mKeyColumn, std::max(-1.0, std::min(1.0, v)));
  Touched();
  return true;
}

void IRnDistortionCurveEditor::OnMouseDrag(int x, int y, int dX, int, IMouseMod* mod) {
  // Columns outside the curve are ignored by DrawnCurve::drag. Touched runs even without the left
  // button.
  if (mod && mod->L) mCurve.drag(x - mCurveRECT.L, curveValueAt(mCurveRECT, y), dX);
  Touched();
}

void IRnDistortionCurveEditor::OnMouseOver(int, int, IMouseMod*) {
  mMouseOver = true;
  mRedraw = true;
  SetDirty(false);
}

void IRnDistortionCurveEditor::OnMouseOut() {
  mMouseOver = false;
  mRedraw = true;
  SetDirty(false);
}

void IRnDistortionCurveEditor::Draw(IGraphics* graphics) {
  IBitmapControl::Draw(graphics);
  // The drawn curve is handed over here: at once while no blocks run,
  // otherwise the next block takes it.
  if (mEditor && mCurve.takeChanged()) mEditor->updateDistoCurveValuesFromGUI();

  std::vector<double> first, second;
  {
    // The pictures are copied under the lock so that drawing happens without holding it. A null
    // picture stays empty and draws nothing.
    KIT_MutexLock lock(mPicturesLock);
    if (mFirst) first.assign(mFirst, mFirst + mPoints);
    if (mSecond) second.assign(mSecond, mSecond + mPoints);
  }
  // The focused picture is drawn last so it lies on top. Any focus value other than 0 or 1 draws
  // both unfocused.
  if (mFocus == 0) {
    DrawPreview(graphics, second, false);
    DrawPreview(graphics, first, true);
  } else if (mFocus == 1) {
    DrawPreview(graphics, first, false);
    DrawPreview(graphics, second, true);
  } else {
    DrawPreview(graphics, first, false);
    DrawPreview(graphics, second, false);
  }
  if (mHighlight && mMouseOver) DrawHighlight(graphics);
  // The column the keys work on, while the focus ring is on the editor.
  const int column = mKeyColumn >= 0 && mKeyColumn < mCurve.size() ? mKeyColumn : mCurve.size() / 2;
  if (mHighlight && mCurve.size() > 0 && graphics->IsFocusRingShown() &&
      graphics->GetControl(graphics->GetFocus()) == this) {
    const int x = mCurveRECT.L + column;
    // -1 lies at the top edge and +1 at the bottom, as curveValueAt reads them; a value of 0 is
    // marked halfway down.
    const int y = mCurveRECT.T + int((mCurve.value(column) * 0.5 + 0.5) * (mCurveRECT.B - mCurveRECT.T));
    IColor mark(255, 90, 180, 255);
    graphics->DrawLine(&mark, float(x), float(mCurveRECT.T), float(x), float(mCurveRECT.B - 1), nullptr, false);
    // A 5 by 5 dot centred on the column's point.
    IRECT dot(x - 2, y - 2, x + 3, y + 3);
    graphics->FillIRect(&mark, &dot);
  }
}

// Draws a picture in the effect's orientation: +1 at the top and -1 at the bottom, the reverse of
// the drawn curve. Unless mClamp is set, values beyond ±1 are drawn outside the curve rectangle.
void IRnDistortionCurveEditor::DrawPreview(IGraphics* graphics, const std::vector<double>& curve,
                                           bool focus) {
  const int n = static_cast<int>(curve.size());
  if (n < 1) return;
  auto pointY = [&](int k) {
    double v = curve[static_cast<size_t>(k)];
    if (mClamp) v = clampUnit(v, -1.0, 1.0);
    return static_cast<float>(mCurveRECT.T + mCentreOffset - v * mHalfHeight);
  };
  // Integer arithmetic spreads the n points over mWidth pixels; for example, with mWidth 256 and n
  // 1024, point 3 falls on pixel 0.
  auto pointX = [&](int k) { return static_cast<float>(mCurveRECT.L + mWidth * k / n); };
  for (int k = 1; k < n; ++k) {
    // Each segment's grey follows its position, so lines are darkest at both ends of the curve.
    const IColor color = previewGrey(static_cast<double>(k - 1) / n, focus);
    graphics->DrawLine(&color, pointX(k - 1), pointY(k - 1), pointX(k), pointY(k), nullptr,
                       false);
  }
}

void IRnDistortionCurveEditor::DrawHighlight(IGraphics* graphics) {
  graphics->FillIRect(&mFillColor, &mFillRECT, &mFillBlend);
  graphics->RoundRect(&mFrameColor, &mFrameRECT, &mBlend, 3, true);
}

void IRnDistortionCurveEditor::contextMenuAction(int x, int y) {
  IGraphics* gui = GetGUI();
  if (!gui || !mEditor) return;
  // Reset first, so a menu closed without a choice reads -1.
  mContextMenu.SetChosenItemIdx(-1);
  // At the pointer, as context menus open on the desktop.
  IRECT at(x, y, x, y);
  IPopupMenu* chosen = gui->CreateIPopupMenu(&mContextMenu, &at);
  if (!chosen) return;
  const int row = chosen->GetChosenItemIdx();
  static const Types::eDistoCurveAction kActions[kRowSeparator] = {
      Types::kRestoreCurve,  Types::kNormalizeCurve, Types::kSmoothCurve, Types::kSmoothZeroCrossing,
      Types::kAddNoise,      Types::kQuantizeCurve,  Types::kResetCurve};
  // The rows above the separator map one-to-one onto the curve actions in kActions.
  if (row >= 0 && row < kRowSeparator) {
    mEditor->distoCurveAction(kActions[row]);
    return;
  }
  // The separator row and indexes past the last row do nothing.
  if (row <= kRowSeparator || row >= kNumMenuRows) return;

  // The panel opens in the folder of the curve file last used.
  const std::string last = mEditor->GetLastSelectedDistoCurveFile();
  if (!last.empty()) mCurveFile.Set(last.c_str());
  // Import rows open a file and export rows save one; the row also picks the csv or wav extension.
  const bool open = row == kRowImportCsv || row == kRowImportWav;
  const bool csv = row == kRowImportCsv || row == kRowExportCsv;
  const char* title = open ? "Import Curve" : "Export Curve";
  gui->PromptForFile(&mCurveFile, open ? kFileOpen : kFileSave, &mCurveFolder, csv ? "csv" : "wav",
                     title);
  // An empty path means the panel was cancelled.
  if (!mCurveFile.GetLength()) return;
  // The effect says what failed.
  switch (row) {
    case kRowImportCsv: mEditor->ImportDistoCurve(mCurveFile); break;
    case kRowImportWav: mEditor->ImportDistoCurveFromWAVE(mCurveFile); break;
    case kRowExportCsv: mEditor->ExportDistoCurve(mCurveFile); break;
    default: mEditor->ExportDistoCurveToWave(mCurveFile); break;
  }
}

// ---- Drop-down menus

IRnDropDownMenu::IRnDropDownMenu(IFxBase* plug, int x, int y, const IText* text,
                                 const IBitmap* bitmap, IColor background)
    : IControl(plug, IRECT(x, y, bitmap)), mBackground(background) {
  if (bitmap) mBitmap = *bitmap;
  mTextEntryLength = 253;
  if (text) {
    mText = *text;
  } else {
    mText = IText(14, &COLOR_BLACK, "Arial", IText::kStyleNormal, IText::kAlignNear, 0,
                  IText::kQualityDefault, &DEFAULT_TEXT_ENTRY_BGCOLOR,
                  &DEFAULT_TEXT_ENTRY_FGCOLOR);
  }
  // Centres the text band vertically: a height of 20 with 14-point text gives a pad of 4.
  const int pad = (mRECT.H() - mText.mSize) / 2 + 1;
  mTextRECT = IRECT(mRECT.L, mRECT.T + pad, mRECT.R, mRECT.B - pad);
  // A control shorter than its text gets an empty text band rather than an inverted one.
  if (mTextRECT.B < mTextRECT.T) mTextRECT.B = mTextRECT.T;
  mFrameRECT = IRECT(mRECT.L, mRECT.T, mRECT.R - 1, mRECT.B - 1);
  mFillRECT = mFrameRECT;
}

IRnDropDownMenu::~IRnDropDownMenu() {}

void IRnDropDownMenu::OnMouseDown(int, int, IMouseMod*) {
  doPopupMenu();
  mRedraw = true;
  SetDirty(true);
}

void IRnDropDownMenu::OnMouseOver(int, int, IMouseMod*) {
  mMouseOver = true;
  mRedraw = true;
  SetDirty(true);
}

void IRnDropDownMenu::OnMouseOut() {
  mMouseOver = false;
  mRedraw = true;
  SetDirty(true);
}

// Rows are built once, when the menu is empty, and then reused; later openings only clear the
// choice and the checks. IRnPresetMenu clears its rows first, so it is rebuilt every time.
void IRnDropDownMenu::doPopupMenu() {
  if (mMenu.GetNItems() > 0)
    resetChosenAndUncheckItems();
  else
    buildRows();
  checkCurrentPreset();
  displayMenuAndWaitForUserAction();
}

void IRnDropDownMenu::DrawBackground(IGraphics* graphics) {
  graphics->DrawBitmap(&mBitmap, &mRECT, 1, &mBlend);
}

void IRnDropDownMenu::DrawHighlightOverlay(IGraphics* graphics) {
  graphics->FillIRect(&mHighlightColor, &mFillRECT, &mHighlightBlend);
  // The fill is always drawn; the frame is drawn only while the pointer is over the control.
  if (!mMouseOver) return;
  graphics->FillIRect(&mHighlightColor, &mFillRECT, &mHighlightBlend);
  graphics->RoundRect(&mFrameColor, &mFrameRECT, &mBlend, 3, true);
}

void IRnDropDownMenu::resetChosenAndUncheckItems() {
  // Clears both the chosen row and every check, in the top menu and each submenu, so no earlier
  // choice is read back.
  auto reset = [](IPopupMenu& menu) {
    menu.SetChosenItemIdx(-1);
    for (int i = 0; i < menu.GetNItems(); ++i) menu.CheckItem(i, false);
  };
  reset(mMenu);
  for (RnSubSection& s : mSubSections)
    if (s.submenu) reset(*s.submenu);
}

// Counts characters, not bytes, and cuts at the byte offset of the first character past the limit.
// For example, "héllo" with a limit of 2 gives "hé".
std::string IRnDropDownMenu::LimitChars(const std::string& text, int maxChars) {
  const std::vector<plat::CodePoint> chars = plat::decodeUtf8(text);
  const size_t limit = static_cast<size_t>(maxChars);
  return chars.size() > limit ? text.substr(0, chars[limit].offset) : text;
}

void IRnDropDownMenu::DrawWithText(IGraphics* graphics, const std::string& text, int maxChars) {
  DrawBackground(graphics);
  // mDisplayText keeps the last text drawn; IRnPresetMenu draws it again when it has no provider.
  mDisplayText.Set(LimitChars(text, maxChars).c_str());
  graphics->FillIRect(&mBackground, &mTextRECT);
  if (mDisplayText.GetLength())
    graphics->DrawIText(&mText, fitToBox(graphics, mDisplayText.Get()).c_str(), &mTextRECT);
  DrawHighlightOverlay(graphics);
}

// Tries the whole text first. Otherwise it drops one character at a time from the end, trims
// trailing spaces and appends kEllipsis, until the text fits the room inside kTextInset on each
// side. If nothing fits, kEllipsis alone is returned.
std::string IRnDropDownMenu::fitToBox(IGraphics* graphics, const std::string& text) {
  const int room = mTextRECT.W() - 2 * kTextInset;
  auto width = [&](const std::string& s) {
    IRECT r = mTextRECT;
    graphics->MeasureIText(&mText, s.c_str(), &r);
    return r.W();
  };
  if (width(text) <= room) return text;
  static const char kEllipsis[] = "\xE2\x80\xA6";
  const std::vector<plat::CodePoint> chars = plat::decodeUtf8(text);
  // n runs from the last character down to 0, so the first try drops only the last character and
  // the final try keeps nothing before kEllipsis.
  for (size_t n = chars.size(); n-- > 0;) {
    std::string cut = text.substr(0, chars[n].offset);
    while (!cut.empty() && cut.back() == ' ') cut.pop_back();
    cut += kEllipsis;
    if (width(cut) <= room) return cut;
  }
  return kEllipsis;
}

// mSubmenus owns the submenu. The pointer stored in mSubSections, and passed to the caller, stays
// valid until clearRows.
IPopupMenu* IRnDropDownMenu::AddSubSection(int firstIndex, int section) {
  mSubmenus.push_back(std::unique_ptr<IPopupMenu>(new IPopupMenu()));
  IPopupMenu* sub = mSubmenus.back().get();
  mSubSections.push_back(RnSubSection{firstIndex, section, sub});
  return sub;
}

void IRnDropDownMenu::clearRows() {
  // The rows refer to the submenus: they go first.
  mMenu.RemoveAllItems();
  // The section records go before the submenus they point to.
  mSubSections.clear();
  mSubmenus.clear();
}

namespace {

// A row that can be chosen, wherever it is: its menu, its index there and
// its text as the menu shows it.
struct ListRow {
  IPopupMenu* menu;
  int index;
  std::string text;
  // Whether checkCurrentPreset marked this row as the current one.
  bool checked;
};

// Depth-first, so rows come in the order the menu shows them. Separators, titles and disabled rows
// are skipped, and a submenu's own item is not a row.
void collectRows(IPopupMenu* menu, std::vector<ListRow>& out) {
  for (int i = 0; i < menu->GetNItems(); ++i) {
    IPopupMenuItem* it = menu->GetItem(i);
    if (!it || it->GetIsSeparator() || it->GetIsTitle()) continue;
    if (it->GetSubmenu()) {
      collectRows(it->GetSubmenu(), out);
      continue;
    }
    if (!it->GetEnabled()) continue;
    std::string text = it->GetText() ? it->GetText() : "";
    if (menu->GetPrefix() > 0) {
      char number[16];
      // Numbers rows as the menu does, from 1: at row index 4, prefix 1 gives "5: ", prefix 2
      // gives "05: " and any higher prefix gives "005: ".
      snprintf(number, sizeof number, menu->GetPrefix() == 1 ? "%d: " : menu->GetPrefix() == 2 ? "%02d: " : "%03d: ",
               i + 1);
      text = number + text;
    }
    out.push_back({menu, i, text, it->GetChecked()});
  }
}

std::string lowered(std::string s) {
  // The cast to unsigned char keeps bytes above 127 from reaching tolower as negative values.
  for (char& c : s) c = char(tolower(static_cast<unsigned char>(c)));
  return s;
}

// Whether a row's text answers what was typed: digits its number (leading
// zeros aside), anything else the start of its name or of its text.
bool rowAnswers(const std::string& text, const std::string& typed) {
  // Only the row's text is lowered here; typed is compared as given.
  const std::string t = lowered(text);
  size_t digits = 0;
  while (digits < t.size() && isdigit(static_cast<unsigned char>(t[digits]))) ++digits;
  const bool numeric = typed.find_first_not_of("0123456789") == std::string::npos;
  // Leading zeros are dropped on both sides before comparing. For example, typed "007" becomes "7"
  // and matches a row numbered "07: ".
  if (numeric && digits > 0) {
    std::string number = t.substr(0, digits), want = typed;
    number.erase(0, std::min(number.find_first_not_of('0'), number.size()));
    want.erase(0, std::min(want.find_first_not_of('0'), want.size()));
    return number.compare(0, want.size(), want) == 0;
  }
  if (t.compare(0, typed.size(), typed) == 0) return true;
  // Skips the number and the ':', ' ' and '.' after it, so typed "ki" matches "05: kick".
  size_t name = digits;
  while (name < t.size() && (t[name] == ':' || t[name] == ' ' || t[name] == '.')) ++name;
  return digits > 0 && t.compare(name, typed.size(), typed) == 0;
}

}  // namespace

bool IRnDropDownMenu::OnListKey(const IKeyPress& key) {
  // The rows as the menu would show them now, the current one checked.
  clearRows();
  // Rows are rebuilt on each key, so preset names are current; checkCurrentPreset then marks the
  // current row.
  buildRows();
  resetChosenAndUncheckItems();
  checkCurrentPreset();
  std::vector<ListRow> rows;
  collectRows(&mMenu, rows);
  if (rows.empty()) return false;
  int current = -1;
  // The current row is the last checked one in display order, or -1 if none is checked.
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i].checked) current = int(i);
  int target = -1;
  const auto now = std::chrono::steady_clock::now();
  switch (key.mKey) {
    case IKeyPress::kHome: target = 0; break;
    case IKeyPress::kEnd: target = int(rows.size()) - 1; break;
    // With no current row, Up and Down go to the first row.
    case IKeyPress::kUp: target = current < 0 ? 0 : std::max(0, current - 1); break;
    case IKeyPress::kDown:
      target = current < 0 ? 0 : std::min(int(rows.size()) - 1, current + 1);
      break;
    default: {
      // A key with no character is left to others.
      if (!key.mChar) return false;
      // Keys a second apart start a new search.
      if (now - mTypedAt > std::chrono::seconds(1)) mTyped.clear();
      mTypedAt = now;
      mTyped += key.mChar;
      for (size_t i = 0; i < rows.size() && target < 0; ++i)
        if (rowAnswers(rows[i].text, mTyped)) target = int(i);
      // For example, if "kx" matches no row, the search starts again from "x".
      if (target < 0 && mTyped.size() > 1) {
        // Nothing begins so: the key alone starts again.
        mTyped = std::string(1, key.mChar);
        for (size_t i = 0; i < rows.size() && target < 0; ++i)
          if (rowAnswers(rows[i].text, mTyped)) target = int(i);
      }
      // The key is taken even when no row matches.
      if (target < 0) return true;  // taken, nothing found
    }
  }
  if (target == current) return true;
  // Cleared first, so only the target's menu has a chosen row. The chosen-row readers look at the
  // top menu first, then at the first submenu with a choice.
  resetChosenAndUncheckItems();
  // The row is chosen in whichever menu holds it, top menu or submenu.
  rows[size_t(target)].menu->SetChosenItemIdx(rows[size_t(target)].index);
  applyChoice();
  SetDirty(false);
  return true;
}

IPopupMenu* IRnDropDownMenu::Popup() {
  IGraphics* gui = GetGUI();
  // A menu without rows has nothing to offer: it does not open.
  if (!gui || mMenu.GetNItems() == 0) return nullptr;
  // Callers take a null result as "nothing chosen".
  return gui->CreateIPopupMenu(&mMenu, &mRECT);
}

// Filter types.

IRnFilterUnitMenu::IRnFilterUnitMenu(IFxBase* plug, IFilterDataProvider* provider,
                                     DropDownListFilterTypes kind, int x, int y,
                                     const IText* text, const IBitmap* bitmap, IColor background)
    : IRnDropDownMenu(plug, x, y, text, bitmap, background), mProvider(provider), mKind(kind) {}

void IRnFilterUnitMenu::Draw(IGraphics* graphics) {
  if (!mProvider) {
    DrawBackground(graphics);
    return;
  }
  // The menu shows at most 32 characters of the provider's short text.
  DrawWithText(graphics, mProvider->getFilterShortText(mKind), 32);
}

std::string IRnFilterUnitMenu::ShownText() const {
  return mProvider ? LimitChars(mProvider->getFilterShortText(mKind), 32) : IRnDropDownMenu::ShownText();
}

void IRnFilterUnitMenu::buildRows() {
  // Only the two effect filter kinds get rows; other kinds stay empty, so Popup does not open
  // them.
  if (mKind != kFxFilter1 && mKind != kFxFilter2) return;
  for (int t = 0; t < Types::kNumFilterTypes; ++t)
    mMenu.AddItem(FilterUti::getFilterModeText(static_cast<Types::eFilterType>(t)).c_str());
}

void IRnFilterUnitMenu::checkCurrentPreset() {
  if (!mProvider) return;
  // Kinds 2..7 ask getOscFilterType instead.
  if (mKind == kFxFilter1 || mKind == kFxFilter2)
    mMenu.CheckItem(mProvider->getFxFilterType(mKind), true);
  else if (mKind >= 2 && mKind <= 7)
    mMenu.CheckItem(mProvider->getOscFilterType(mKind), true);
}

void IRnFilterUnitMenu::displayMenuAndWaitForUserAction() {
  IPopupMenu* chosen = Popup();
  if (chosen) chooseRow(chosen->GetChosenItemIdx());
}

void IRnFilterUnitMenu::chooseRow(int r) {
  // Row r is stored as r / kLastType, so row 0 gives 0 and row kLastType gives 1. Higher rows, and
  // -1 for no choice, are ignored.
  if (!mPlug || r < 0 || r > FilterUti::kLastType) return;
  if (mKind != kFxFilter1 && mKind != kFxFilter2) return;
  mPlug->SetParameterFromGUI(mKind == kFxFilter1 ? kFilter1TypeParam : kFilter2TypeParam,
                             r / static_cast<double>(FilterUti::kLastType));
}

// Distortion types.

IRnDistoPresetMenu::IRnDistoPresetMenu(IFxBase* plug, IDistoDataProvider* provider, int x, int y,
                                       const IText* text, const IBitmap* bitmap,
                                       IColor background)
    : IRnDropDownMenu(plug, x, y, text, bitmap, background),
      mProvider(provider),
      mPresenter(new DistoDataPresenter()) {}

void IRnDistoPresetMenu::Draw(IGraphics* graphics) {
  if (!mProvider) {
    DrawBackground(graphics);
    return;
  }
  // The menu shows at most 40 characters of the type's name.
  DrawWithText(graphics, DistoDataPresenter::getDistoItemName(mProvider->getDistortionType()),
               40);
}

std::string IRnDistoPresetMenu::ShownText() const {
  if (!mProvider) return IRnDropDownMenu::ShownText();
  return LimitChars(DistoDataPresenter::getDistoItemName(mProvider->getDistortionType()), 40);
}

void IRnDistoPresetMenu::buildRows() {
  // The basic section's items become top rows; each further section becomes a submenu row
  // recording its section index k.
  for (const DistoDataItem& item : mPresenter->getBasicSection().items)
    mMenu.AddItem(item.getName().c_str());
  for (int k = 0; k < mPresenter->getNumberOfSections(); ++k) {
    const DistoDataSection* section = mPresenter->getSection(k);
    IPopupMenu* sub = AddSubSection(section->firstIndex, k);
    for (const DistoDataItem& item : section->items) sub->AddItem(item.getName().c_str());
    mMenu.AddItem(section->title.c_str(), section->firstIndex, sub);
  }
}

void IRnDistoPresetMenu::checkCurrentPreset() {
  if (!mProvider) return;
  const Types::eDistortionType type = mProvider->getDistortionType();
  // The basic section is searched first; a negative result means the type is not in it.
  const int top = mPresenter->getBasicSection().hasItem(type);
  if (top >= 0) {
    mMenu.CheckItem(top, true);
    return;
  }
  for (RnSubSection& s : mSubSections) {
    const DistoDataSection* section = mPresenter->getSection(s.section);
    const int row = section ? section->hasItem(type) : -1;
    if (row >= 0) {
      s.submenu->CheckItem(row, true);
      return;
    }
  }
}

int IRnDistoPresetMenu::chosenType() {
  const std::vector<DistoDataItem>& basic = mPresenter->getBasicSection().items;
  // A top row within the basic items names a type directly. Section rows lie past them and fall
  // through to the submenus.
  const int r = mMenu.GetChosenItemIdx();
  if (r >= 0 && r < static_cast<int>(basic.size())) return basic[static_cast<size_t>(r)].type;
  for (const RnSubSection& s : mSubSections) {
    const int row = s.submenu->GetChosenItemIdx();
    if (row < 0) continue;
    const DistoDataSection* section = mPresenter->getSection(s.section);
    // The first submenu with a chosen row decides. A row past its section's items gives -1.
    if (!section || row >= static_cast<int>(section->items.size())) return -1;
    return section->items[static_cast<size_t>(row)].type;
  }
  return -1;
}

void IRnDistoPresetMenu::displayMenuAndWaitForUserAction() {
  if (Popup()) applyChoice();
}

void IRnDistoPresetMenu::applyChoice() {
  if (!mPlug) return;
  const int type = chosenType();
  // Type t is stored as t divided by the type count, which distortionPosition in the program turns
  // back into t.
  if (type < 0 || type >= Types::kNumDistortionTypes) return;
  mPlug->SetParameterFromGUI(kDistortionTypeParam,
                             type / static_cast<double>(Types::kNumDistortionTypes));
}

// Presets.

IRnPresetMenu::IRnPresetMenu(IFxBase* plug, IFxPresetProvider* provider, int x, int y,
                             const IText* text, const IBitmap* bitmap, IColor background)
    : IRnDropDownMenu(plug, x, y, text, bitmap, background), mProvider(provider) {
  // A name takes no more than a program file gives back when it is loaded.
  SetTextEntryBytes(int(HarshbloomProgram::kMaxLoadedNameLength));
}

std::string IRnPresetMenu::getFormattedPresetString(const std::string& name, int index) {
  char number[16];
  // The shown number counts from 1: preset 0 reads "01: name", and preset 99 reads "100: name".
  snprintf(number, sizeof number, "%02d: ", index + 1);
  return number + name;
}

std::string IRnPresetMenu::getFormattedSectionString(const std::string& name) {
  return ">> " + name;
}

std::vector<int> IRnPresetMenu::getSectionsIdxVector() const {
  std::vector<int> markers;
  // Presets whose name contains '#' start a section; they become submenu titles rather than rows.
  for (int i = 0; mPlug && i < mPlug->NPresets(); ++i)
    if (std::strchr(mPlug->GetPresetName(i), '#')) markers.push_back(i);
  return markers;
}

void IRnPresetMenu::doPopupMenu() {
  // Slots change their names (renamed, or a program file loaded into one):
  // rows kept from an earlier opening would show names no longer there.
  clearRows();
  IRnDropDownMenu::doPopupMenu();
}

// A right press opens text entry to rename the current preset, filled with its present name.
void IRnPresetMenu::OnMouseDown(int, int, IMouseMod* mod) {
  if (mod && mod->R) {
    if (IGraphics* gui = GetGUI()) {
      const char* name = mPlug ? mPlug->GetPresetName(mPlug->GetCurrentPresetIdx()) : "";
      gui->CreateTextEntry(this, &mText, &mRECT, name, nullptr);
    }
  } else {
    doPopupMenu();
  }
  mRedraw = true;
  SetDirty(true);
}

void IFxPresetProvider::restorePresetIn(IFxBase* plug, int idx) {
  // The host and the parameters are told only when RestorePreset succeeds.
  if (!plug || !plug->RestorePreset(idx)) return;
  plug->InformHostOfProgramChange();
  plug->DirtyParameters();
}

void IFxPresetProvider::nameProgramIn(IFxBase* plug, const char* name) {
  if (!plug) return;
  plug->ModifyCurrentPreset(name);
  plug->InformHostOfProgramChange();
  plug->DirtyParameters();
}

void IRnPresetMenu::TextFromTextEntry(const char* text) {
  if (!mPlug) return;
  // What a program file keeps of a name, cut between two characters.
  std::string name = text ? text : "";
  // Cut to kMaxLoadedNameLength bytes on a character boundary, so a saved and reloaded program
  // keeps the whole name.
  name.resize(plat::utf8Prefix(name, HarshbloomProgram::kMaxLoadedNameLength));
  if (mProvider)
    mProvider->renameProgram(mPlug, name.c_str());
  else
    IFxPresetProvider::nameProgramIn(mPlug, name.c_str());
  SetDirty(false);
}

void IRnPresetMenu::Draw(IGraphics* graphics) {
  if (mProvider)
    DrawWithText(graphics, mProvider->GetCurrentPresetString(), 42);
  else
    DrawWithText(graphics, mDisplayText.Get(), 42);
}

std::string IRnPresetMenu::ShownText() const {
  return mProvider ? LimitChars(mProvider->GetCurrentPresetString(), 42) : IRnDropDownMenu::ShownText();
}

void IRnPresetMenu::addPresetRows(IPopupMenu& menu, std::vector<int>& presets, int from, int to) {
  for (int i = from; i < to; ++i) {
    const char* name = mPlug->GetPresetName(i);
    // Nameless presets take no row. The list gets the preset index of each row added.
    if (!name || !name[0]) continue;
    menu.AddItem(getFormattedPresetString(name, i).c_str());
    presets.push_back(i);
  }
}

// For example, with ten presets and markers at 3 and 7, the top rows show presets 0..2. The
// submenu titled by preset 3 shows 4..6, and the one titled by preset 7 shows 8 and 9.
void IRnPresetMenu::buildRows() {
  if (!mPlug) return;
  // Nameless presets take no row, so rows and presets are paired by lists
  // rather than by position.
  mMainPresets.clear();
  mSectionPresets.clear();
  const int n = mPlug->NPresets();
  const std::vector<int> markers = getSectionsIdxVector();
  addPresetRows(mMenu, mMainPresets, 0, markers.empty() ? n : markers.front());
  for (size_t m = 0; m < markers.size(); ++m) {
    const int s = markers[m];
    IPopupMenu* sub = AddSubSection(s + 1, 0);
    mSectionPresets.emplace_back();
    // mSectionPresets grows in step with mSubSections, so index m pairs a submenu with its preset
    // list.
    addPresetRows(*sub, mSectionPresets.back(), s + 1, m + 1 < markers.size() ? markers[m + 1] : n);
    // The section row is added after the plain rows, so its index lies past mMainPresets.
    mMenu.AddItem(mPlug->GetPresetName(s), sub);
  }
}

namespace {

// The row of a list of presets that shows preset c, or -1.
int rowOf(const std::vector<int>& presets, int c) {
  // Returns -1 when the preset has no row, for instance when it is a marker or has no name.
  for (size_t r = 0; r < presets.size(); ++r)
    if (presets[r] == c) return static_cast<int>(r);
  return -1;
}

// The preset of a chosen row, or -1 when the row is not in the list.
int presetOf(const std::vector<int>& presets, int row) {
  return row >= 0 && row < static_cast<int>(presets.size()) ? presets[static_cast<size_t>(row)]
                                                            : -1;
}

}  // namespace

void IRnPresetMenu::checkCurrentPreset() {
  if (!mPlug) return;
  const int c = mPlug->GetCurrentPresetIdx();
  const int main = rowOf(mMainPresets, c);
  if (main >= 0) {
    mMenu.CheckItem(main, true);
    return;
  }
  // Relies on buildRows having paired the k-th submenu with the k-th preset list.
  for (size_t k = 0; k < mSubSections.size() && k < mSectionPresets.size(); ++k) {
    const int row = rowOf(mSectionPresets[k], c);
    if (row >= 0) {
      mSubSections[k].submenu->CheckItem(row, true);
      return;
    }
  }
}

int IRnPresetMenu::chosenPreset() {
  // Rows past the plain ones carry the sections: they restore nothing.
  const int main = presetOf(mMainPresets, mMenu.GetChosenItemIdx());
  if (main >= 0) return main;
  for (size_t k = 0; k < mSubSections.size() && k < mSectionPresets.size(); ++k) {
    const int row = mSubSections[k].submenu->GetChosenItemIdx();
    // The first submenu with a chosen row decides.
    if (row >= 0) return presetOf(mSectionPresets[k], row);
  }
  return -1;
}

// Waveforms, modulator signals and note modes.

IRnWaveformPresetMenu::IRnWaveformPresetMenu(IFxBase* plug, IOscWaveformDataProvider* provider,
                                             DropDownListWaveformTypes kind, int x, int y,
                                             const IText* text, const IBitmap* bitmap,
                                             IColor background)
    : IRnDropDownMenu(plug, x, y, text, bitmap, background), mProvider(provider), mKind(kind) {}

void IRnWaveformPresetMenu::checkCurrentPreset() {
  // The provider's waveform type is used as the row index directly.
  if (mProvider) mMenu.CheckItem(mProvider->getWaveformType(mKind), true);
}

IRnLfoSignalTypePresetMenu::IRnLfoSignalTypePresetMenu(IFxBase* plug,
                                                       ILfoSignalDataProvider* provider,
                                                       DropDownListLfoSignalTypes kind, int x,
                                                       int y, const IText* text,
                                                       const IBitmap* bitmap, IColor background)
    : IRnDropDownMenu(plug, x, y, text, bitmap, background), mProvider(provider), mKind(kind) {}

void IRnLfoSignalTypePresetMenu::Draw(IGraphics* graphics) {
  if (!mProvider) {
    DrawBackground(graphics);
    return;
  }
  // The menu shows at most 32 characters of the provider's short text.
  DrawWithText(graphics, mProvider->getLfoSignalShortText(mKind), 32);
}

void IRnLfoSignalTypePresetMenu::buildRows() {
  for (const char* row : {"Sine", "Sine (Positive Part)", "Sine (Negative Part)",
                          "Sine (Absolute Value)", "Sine (Inverted)"})
    mMenu.AddItem(row);
}

void IRnLfoSignalTypePresetMenu::checkCurrentPreset() {
  if (mProvider) mMenu.CheckItem(mProvider->getLfoSignalType(mKind), true);
}

std::vector<std::string> IRnNoteModePresetMenu::getNoteModeNames() {
  struct Mode {
    const char* first;
    // hz of 0 means the text has no number in it.
    double hz;  // 0: the first part is the whole text
    const char* second;
  };
  static const Mode kModes[] = {
      {"Standard MIDI", 0.0, "Keytracking"},    {"Octave Down", 0.0, "Keytracking"},
      {"Octave Up", 0.0, "Keytracking"},        {"F1 Kick %3.1fHz", 43.65, ""},
      {"F#1 Kick %3.1fHz", 46.25, ""},          {"G1 Kick %3.1fHz", 49.0, ""},
      {"G#1 Kick %3.1fHz", 51.91, ""},          {"C2 Drum Body %3.1fHz", 65.4, ""},
      {"Arp. Dur Up 1/16", 0.0, "Keytracking"}, {"Arp. Moll Up 1/16", 0.0, "Keytracking"}};
  std::vector<std::string> names;
  for (const Mode& m : kModes) {
    std::string name = m.first;
    if (m.hz > 0.0) {
      char text[64];
      // The frequency is filled into the text: 49.0 gives "G1 Kick 49.0Hz".
      snprintf(text, sizeof text, m.first, m.hz);
      name = text;
    }
    // A non-empty second part is added in brackets: "Standard MIDI (Keytracking)".
    if (m.second[0]) name += std::string(" (") + m.second + ")";
    names.push_back(name);
  }
  return names;
}

void IRnNoteModePresetMenu::buildRows() {
  for (const std::string& name : getNoteModeNames()) mMenu.AddItem(name.c_str());
}

void IRnPresetMenu::displayMenuAndWaitForUserAction() {
  if (Popup()) applyChoice();
}

void IFxPresetProvider::stepPreset(IFxBase* plug, int step) {
  // The sum goes to choosePreset unchecked.
  choosePreset(plug, plug->GetCurrentPresetIdx() + step);
}

void IRnPresetMenu::applyChoice() {
  if (!mPlug) return;
  const int preset = chosenPreset();
  // -1 means no row or a section row: nothing is restored.
  if (preset < 0) return;
  if (mProvider)
    mProvider->choosePreset(mPlug, preset);
  else
    IFxPresetProvider::restorePresetIn(mPlug, preset);
}

// ---- Program file selector

IRnFileSelector::IRnFileSelector(IFxBase* plug, IDistoFileController* controller, IRECT rect,
                                 int paramIdx, const IBitmap* bitmap, EFileAction action,
                                 const char* folder, const char* extensions)
    : IFileSelectorControl(plug, rect, paramIdx, bitmap, action, folder, extensions),
      mController(controller) {}

void IRnFileSelector::OnMouseDown(int x, int y, IMouseMod* mod) {
  if (mController) {
    const std::string last = mController->GetLastSelectedProgramFile();
    // The panel starts from the program file last used.
    if (!last.empty()) SetLastSelectedFileFromPlug(last.c_str());
  }
  IFileSelectorControl::OnMouseDown(x, y, mod);
  if (!mController || !mFile.GetLength()) return;
  // ".fxp" anywhere in the path, not only at its end, selects the host program format.
  const bool fxp = std::strstr(mFile.Get(), ".fxp") != nullptr;
  if (mFileAction == kFileSave) {
    // The effect says what failed; host program files are not offered.
    if (!fxp) return mController->SaveProgAsRN(mFile);
    // A false result from SaveProgAsFXP is reported here; other failures are reported by the
    // effect.
    if (!mController->SaveProgAsFXP(mFile))
      tellNotWritten(GetGUI(), mTitle.GetLength() ? mTitle.Get() : "Save", mFile.Get(),
                     "host program files are not offered here");
  } else {
    if (fxp)
      mController->LoadProgFromFXP(mFile);
    else
      mController->LoadProgFromRN(mFile);
  }
}

void IRnFileSelector::Draw(IGraphics* graphics) {
  // Frame 2 is shown while the panel is open.
  graphics->DrawBitmap(&mBitmap, &mRECT, mState == kFSSelecting ? 2 : 1, nullptr);
}

// ---- Scope

IRnWaveDrawer::IRnWaveDrawer(IFxBase* plug, IScopeController* scope,
                             const CircularBuffer<Types::VisSample>& ring, int x, int y,
                             const IBitmap* bitmap, IChannelBlend::EBlendMethod blend)
    : IBitmapControl(plug, x, y, -1, bitmap, blend),
      mScopeRECT(mRECT.L + 5, mRECT.T + 5, mRECT.R - 5, mRECT.B - 5),
      mQ(mScopeRECT.H() > 0 ? mScopeRECT.H() / 4 : 0),
      mScope(scope),
      mRing(ring) {}

void zoomByWheel(IScopeController* scope, int d) {
  if (!scope) return;
  // The sign picks the direction flag and the size the amount: d = -3 calls zoomScope(false, 3).
  if (d > 0)
    scope->zoomScope(true, d);
  else
    scope->zoomScope(false, -static_cast<double>(d));
}

void IRnWaveDrawer::OnMouseWheel(int, int, IMouseMod*, int d) { zoomByWheel(mScope, d); }

void IRnWaveDrawer::Draw(IGraphics* graphics) {
  IBitmapControl::Draw(graphics);
  const IChannelBlend half(IChannelBlend::kBlendAlpha, 0.5f);
  const float left = static_cast<float>(mScopeRECT.L), right = static_cast<float>(mScopeRECT.R);
  // Lines at one and three quarters of the height are the centre lines of the left and right
  // channels.
  for (const double y : {mScopeRECT.T + mQ, mScopeRECT.T + 3.0 * mQ})
    graphics->DrawLine(&COLOR_RN_OVERLAY_WHITE, left, static_cast<float>(y), right,
                       static_cast<float>(y), &half, false);
  if (!mScope) return;
  const int mode = mScope->getDrawMode();
  if (mScope->doDrawInputSignal()) DrawTrace(graphics, false, mode);
  if (mScope->doDrawOutputSignal()) DrawTrace(graphics, true, mode);
}

void IRnWaveDrawer::DrawTrace(IGraphics* graphics, bool output, int mode) {
  const int n = mRing.capacity();
  if (n < 1) return;
  const int first = mRing.writeCounter() % n;  // the oldest entry
  const double centre[2] = {mScopeRECT.T + mQ, mScopeRECT.T + 3.0 * mQ};
  double previous[2] = {centre[0], centre[1]};
  // A display too narrow for the whole ring shows the oldest entries that fit.
  const int columns = n < mScopeRECT.W() ? n : mScopeRECT.W();
  // Column i shows entry first + i, counted around the ring. Column 0 is skipped, and the first
  // segment starts at the centre line.
  for (int i = 1; i < columns; ++i) {
    const Types::VisSample s = mRing.read((first + i) % n);
    // In filled mode the two traces differ only in grey. Otherwise entries marked as gaps are
    // drawn darker.
    const IColor& color = mode == kScopeDrawFilled
                              ? (output ? COLOR_RN_GRAY : COLOR_RN_DARK_GRAY)
                              : (s.gap ? COLOR_RN_OVERLAY_DARK_GRAY
                                       : (output ? COLOR_RN_WHITE : COLOR_RN_GRAY));
    const double values[2] = {output ? s.outLeft : s.dryLeft, output ? s.outRight : s.dryRight};
    const float x = static_cast<float>(mScopeRECT.L + i);
    for (int c = 0; c < 2; ++c) {
      // Whole pixels; a NaN counts as silence.
      const double v = std::isnan(values[c]) ? 0.0 : clampUnit(values[c], -1.0, 1.0);
      // Truncated toward zero to whole pixels: with mQ = 40, v = 0.5 rises 20 pixels above the
      // centre.
      const double a = std::trunc(v * mQ);
      const double y = centre[c], top = y - a;
      double from = previous[c];
      // Line mode joins the previous top to this one. Filled mode draws from the centre, and
      // mirrored mode from y + a, reflected below the centre.
      if (mode == kScopeDrawFilled)
        from = y;
      else if (mode == kScopeDrawMirrored)
        from = y + a;
      graphics->DrawLine(&color, x, static_cast<float>(from), x, static_cast<float>(top), nullptr,
                         false);
      previous[c] = top;
    }
  }
}

IRnDrawModeButton::IRnDrawModeButton(IFxBase* plug, IScopeController* scope, int x, int y,
                                     int paramIdx, const IBitmap* bitmap)
    : ISwitchControl(plug, x, y, paramIdx, bitmap), mScope(scope) {
  UpdateData();
}

void IRnDrawModeButton::UpdateData() {
  // The switch position is the mode times 0.5.
  if (mScope) mValue = mScope->getDrawMode() * 0.5;
}

void IRnDrawModeButton::OnMouseDown(int, int, IMouseMod*) {
  if (!mScope) return;
  const int m = mScope->getDrawMode();
  // Each press steps line, filled, mirrored, then back to line.
  const eRnScopeDrawMode next = m == kScopeDrawLine     ? kScopeDrawFilled
                                : m == kScopeDrawFilled ? kScopeDrawMirrored
                                                        : kScopeDrawLine;
  mValue = next * 0.5;
  mScope->setDrawMode(next);
  SetDirty(true);
}

IRnScopeWaveSwitch::IRnScopeWaveSwitch(IFxBase* plug, IScopeController* scope, int x, int y,
                                       int paramIdx, const IBitmap* bitmap,
                                       eRnScopeWaveformType type)
    : ISwitchControl(plug, x, y, paramIdx, bitmap), mScope(scope), mType(type) {
  UpdateData();
}

void IRnScopeWaveSwitch::UpdateData() {
  if (!mScope) return;
  if (mType == kScopeInputWave) mValue = mScope->doDrawInputSignal() ? 1.0 : 0.0;
  if (mType == kScopeOutputWave) mValue = mScope->doDrawOutputSignal() ? 1.0 : 0.0;
}

void IRnScopeWaveSwitch::OnMouseDown(int x, int y, IMouseMod* mod) {
  // The base handler flips mValue first; the new value is then passed to the scope.
  ISwitchControl::OnMouseDown(x, y, mod);
  if (mScope) {
    if (mType == kScopeOutputWave) mScope->setDrawOutputSignal(mValue);
    if (mType == kScopeInputWave) mScope->setDrawInputSignal(mValue);
  }
  SetDirty(true);
}

}  // namespace Rawnfield

// ---- Address button and drawing field

namespace {

std::string textOrEmpty(const char* text) {
  return text ? text : "";
}

}  // namespace

IRnUrlButton::IRnUrlButton(IFxBase* plug, int x, int y, int paramIdx, const IBitmap* bitmap,
                           const char* url, const char* backupURL, const char* message)
    : IContactControl(plug, x, y, paramIdx, bitmap),
      mURL(textOrEmpty(url)),
      mBackupURL(textOrEmpty(backupURL)),
      mMessage(textOrEmpty(message).substr(0, kMaxMessageLen)) {}

void IRnUrlButton::OnMouseDown(int, int, IMouseMod*) {
  mValue = 1.0;
  // Addresses and message are kept as strings, so null arguments reach the call as empty text.
  IOpenURLOrBackup(GetGUI(), mURL.c_str(), mBackupURL.c_str(), mMessage.c_str());
  SetDirty(true);
}

IRnDrawArea::IRnDrawArea(IFxBase* plug, IRECT rect)
    : IControl(plug, rect), mCurve(rect.W() > 0 ? rect.W() : 0) {}

void IRnDrawArea::Touched() {
  if (mCurve.size() > 0) mCurve.markChanged();
  SetDirty(false);
}

// As on the curve editor, which has a context menu on the right button:
// here the right button does nothing.
void IRnDrawArea::OnMouseDown(int x, int y, IMouseMod* mod) {
  if (mod && mod->R) return;
  // A column outside the field is ignored by DrawnCurve.
  if (mod && mod->L) mCurve.setCurveValue(x - mRECT.L, Rawnfield::curveValueAt(mRECT, y));
  Touched();
}

void IRnDrawArea::OnMouseDrag(int x, int y, int dX, int, IMouseMod* mod) {
  if (mod && mod->L) mCurve.drag(x - mRECT.L, Rawnfield::curveValueAt(mRECT, y), dX);
  Touched();
}

void IRnDrawArea::Draw(IGraphics* graphics) {
  const int n = mCurve.size();
  const double w = mRECT.W(), h = mRECT.H();
  const double half = mRECT.H() / 2;
  // From the left end of the centre line through every column's point.
  float px = static_cast<float>(mRECT.L), py = static_cast<float>(mRECT.T + h * 0.5);
  for (int k = 0; k < n; ++k) {
    // Values run from -1 at the top edge to +1 at the bottom, as curveValueAt reads them, and are
    // clamped so the line stays inside the field.
    const float x = static_cast<float>(mRECT.L + w * k / n);
    const float y = static_cast<float>(
        mRECT.T + half * Rawnfield::clampUnit(mCurve.value(k), -1.0, 1.0) + h * 0.5);
    graphics->DrawLine(&COLOR_WHITE, px, py, x, y, nullptr, false);
    px = x;
    py = y;
  }
  graphics->DrawRect(&COLOR_BLUE, &mRECT);
}
