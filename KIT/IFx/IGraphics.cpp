/*
 * Keeps an editor's controls in one list whose index is both the draw order (0 first, normally the
 * background) and the reverse of the hit-test order, and links them to the plug-in's parameters.
 * Values pushed from the plug-in reach every control bound to a parameter, and user input goes
 * back out through the controls. A redraw first collects a dirty area (IsDirty) and then paints it
 * (Draw), either strictly by area or control by control. A press captures the clicked control
 * until release, and every edit is bracketed by begin and end notices to the plug-in. The keyboard
 * focus walks a reading order built from control positions and focus groups, is marked by a ring,
 * and turns keys into control actions.
 */
#include "IGraphics.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <cstdlib>
#include <typeinfo>
#include <vector>

#include "IControl.h"
#include "IControls.h"
#include "IFxBase.h"
#include "IFxUtil.h"
#include "IParam.h"
#include "IPopupMenu.h"
#include "pix.h"

// Sized to one frame of the bitmap; with no bitmap the rect has zero width and height.
IRECT::IRECT(int x, int y, const IBitmap* bitmap) : L(x), T(y), R(x), B(y) {
  if (bitmap) {
    R = x + bitmap->FrameWidth();
    B = y + bitmap->FrameHeight();
  }
}

IRECT IRECT::Union(const IRECT& o) const {
  // An empty side adds nothing, so it cannot drag the union out to its corner. E.g. (0,0,10,10)
  // with (5,5,20,8) gives (0,0,20,10).
  if (Empty()) return o;
  if (o.Empty()) return *this;
  return IRECT(L < o.L ? L : o.L, T < o.T ? T : o.T, R > o.R ? R : o.R, B > o.B ? B : o.B);
}

IRECT IRECT::Intersect(const IRECT& o) const {
  // Disjoint rects give the default rect rather than one with crossed edges.
  if (!Intersects(o)) return IRECT();
  return IRECT(L > o.L ? L : o.L, T > o.T ? T : o.T, R < o.R ? R : o.R, B < o.B ? B : o.B);
}

IText::IText(int size, const IColor* color, const char* font, int style, int align,
             int orientation, int quality, const IColor* textEntryBG, const IColor* textEntryFG)
    : mSize(size),
      mColor(color ? *color : DEFAULT_TEXT_COLOR),
      mTextEntryBGColor(textEntryBG ? *textEntryBG : DEFAULT_TEXT_ENTRY_BGCOLOR),
      mTextEntryFGColor(textEntryFG ? *textEntryFG : DEFAULT_TEXT_ENTRY_FGCOLOR),
      mStyle(style),
      mAlign(align),
      mOrientation(orientation),
      mQuality(quality) {
  // Goes through SetFont so that a null name gets the default font and the cache starts cleared.
  SetFont(font);
}

IText::IText(const IColor* color, int size) : IText(size, color) {}

void IText::SetFont(const char* font) {
  IFxCopyText(mFont, font ? font : "Monaco", kFontNameLen);
  // Dropped so that nothing cached for the previous font stays tied to the new name.
  mCached = nullptr;
}

IGraphics::IGraphics(IFxBase* plug, int w, int h, int fps)
    : mPlug(plug), mWidth(w), mHeight(h), mFPS(fps > 0 ? fps : 25) {}

IGraphics::~IGraphics() {
  // Detached first, so the plug-in stops pointing at this view before its controls and bitmaps are
  // deleted.
  DetachFromPlug();
  delete mKeyCatcher;
  mKeyCatcher = nullptr;
  DeleteControls();
  DeleteBitmaps();
  DropScaledImages();
}

void IGraphics::DeleteControls() {
  for (int i = mControls.GetSize() - 1; i >= 0; --i) delete mControls.Get(i);
  // The list still held the deleted pointers; emptying it keeps later loops from reaching them.
  mControls.Empty();
}

void IGraphics::DeleteBitmaps() {
  delete mDrawBitmap;
  mDrawBitmap = nullptr;
  delete mTmpBitmap;
  mTmpBitmap = nullptr;
}

void IGraphics::PrepDraw() {
  DeleteBitmaps();
  mDrawBitmap = new PIX_SysBitmap(DeviceWidth(), DeviceHeight());
  mTmpBitmap = new PIX_MemBitmap(0, 0, 4);
}

int IGraphics::AttachControl(IControl* control) {
  // The returned index is what the other methods take; it shifts whenever a control is inserted
  // ahead of it.
  if (control) control->SetGUI(this);
  mControls.Add(control);
  return mControls.GetSize() - 1;
}

void IGraphics::AttachBackground(int id, const char* name) {
  IBitmap bitmap = LoadIBitmap(id, name, 1);
  IControl* background = new IBitmapControl(mPlug, 0, 0, -1, &bitmap, IChannelBlend::kBlendCopy);
  background->SetGUI(this);
  // Inserted at 0 so it is drawn first and hit last; every other control's index moves up by one.
  mControls.Insert(0, background);
}

void IGraphics::AttachPanelBackground(const IColor* color) {
  IControl* background = new IPanelControl(mPlug, IRECT(0, 0, mWidth, mHeight), color);
  background->SetGUI(this);
  mControls.Insert(0, background);
}

void IGraphics::AttachKeyCatcher(IControl* control) {
  // Passing the current catcher again must not delete it while it stays stored.
  if (control == mKeyCatcher) return;
  delete mKeyCatcher;
  mKeyCatcher = control;
  if (control) control->SetGUI(this);
}

void IGraphics::ReleaseMouseCapture() {
  mMouseCapture = -1;
  // Minus one marks that there is no drag origin.
  mMouseX = mMouseY = -1;
}

void IGraphics::ResizeSurface(int w, int h) {
  mWidth = w;
  mHeight = h;
  ReleaseMouseCapture();
  // The index would name whatever control comes to stand there next.
  mMouseOver = -1;
  mFocus = -1;
  mFocusRingShown = false;
  mFocusDirty.Clear();
  DeleteControls();
  DeleteBitmaps();
  PrepDraw();
  // The plug-in hears of the new size only once the surface and bitmaps for it exist.
  if (mPlug) mPlug->ResizeGraphics(w, h);
}

// ---- Parameter links

void IGraphics::AttachToPlug() {
  if (!mPlug) return;
  // Under the plug-in's lock, so that values cannot change partway while every control takes its
  // parameter's current normalized value.
  KIT_MutexLock lock(mPlug->GetMutex());
  for (int i = 0; i < mPlug->NParams(); ++i)
    SetParameterFromPlug(i, mPlug->GetParam(i)->GetNormalized(), true);
  PrepDraw();
  // Registered last: the plug-in only starts sending updates here once controls hold values and
  // the bitmaps exist.
  mPlug->SetParamView(this);
}

void IGraphics::DetachFromPlug() {
  // Only while this view is still the registered one, so a newer view is not unregistered.
  if (mPlug && mPlug->GetParamView() == this) mPlug->SetParamView(nullptr);
}

void IGraphics::SetParameterFromPlug(int paramIdx, double value, bool normalized) {
  if (!normalized) {
    // Plain values are converted through the parameter; an unknown index does nothing.
    IParam* param = mPlug ? mPlug->GetParam(paramIdx) : nullptr;
    if (!param) return;
    value = param->GetNormalized(value);
  }
  for (int i = 0; i < mControls.GetSize(); ++i) {
    IControl* c = mControls.Get(i);
    if (c->ParamIdx() == paramIdx) c->SetValueFromPlug(value);
    // A control can also follow a parameter as one of its auxiliary values, with its own slot
    // index.
    const int aux = c->AuxParamIdx(paramIdx);
    if (aux >= 0) c->SetAuxParamValueFromPlug(aux, value);
  }
}

void IGraphics::SetControlFromPlug(int controlIdx, double normalizedValue) {
  if (IControl* c = mControls.Get(controlIdx)) c->SetValueFromPlug(normalizedValue);
}

void IGraphics::SetParameterFromGUI(int paramIdx, double normalizedValue) {
  for (int i = 0; i < mControls.GetSize(); ++i) {
    IControl* c = mControls.Get(i);
    // Every control bound to the parameter gets the value as if the user had set it.
    if (c->ParamIdx() == paramIdx) c->SetValueFromUserInput(normalizedValue);
  }
}

void IGraphics::HideControl(int paramIdx, bool hide) {
  for (int i = 0; i < mControls.GetSize(); ++i) {
    IControl* c = mControls.Get(i);
    if (c->ParamIdx() == paramIdx) c->Hide(hide);
  }
}

void IGraphics::GrayOutControl(int paramIdx, bool gray) {
  for (int i = 0; i < mControls.GetSize(); ++i) {
    IControl* c = mControls.Get(i);
    if (c->ParamIdx() == paramIdx) c->GrayOut(gray);
  }
}

void IGraphics::ClampControl(int paramIdx, double lo, double hi, bool normalized) {
  if (!normalized) {
    IParam* param = mPlug ? mPlug->GetParam(paramIdx) : nullptr;
    if (!param) return;
    lo = param->GetNormalized(lo);
    hi = param->GetNormalized(hi);
  }
  for (int i = 0; i < mControls.GetSize(); ++i) {
    IControl* c = mControls.Get(i);
    if (c->ParamIdx() == paramIdx) c->Clamp(lo, hi);
  }
}

void IGraphics::SetAllControlsDirty() {
  for (int i = 0; i < mControls.GetSize(); ++i) mControls.Get(i)->SetDirty(false);
}

void IGraphics::AssignParamNameToolTips() {
  for (int i = 0; i < mControls.GetSize(); ++i) {
    IControl* c = mControls.Get(i);
    if (IParam* param = c->GetParam()) c->SetTooltip(param->GetNameForHost());
  }
}

void IGraphics::SetFromStringAfterPrompt(IControl* control, IParam* param, const char* str) {
  if (!control || !param) return;
  // A null string reads as empty text, which maps to 0 or parses as 0.
  if (!str) str = "";
  double value;
  if (param->Type() == IParam::kTypeBool || param->Type() == IParam::kTypeEnum) {
    int mapped = 0;
    // Unmatched text falls back to index 0.
    if (!param->MapDisplayText(str, &mapped)) mapped = 0;
    value = mapped;
  } else {
    value = atof(str);
    // A parameter shown negated stores the opposite sign, so typing -6 stores 6.
    if (param->GetNegateDisplay()) value = -value;
  }
  control->SetValueFromUserInput(param->GetNormalized(value));
}

void IGraphics::PromptUserInput(IControl* control, IParam* param, IRECT* rect) {
  if (!control || !param || !rect) return;
  const int n = param->GetNDisplayTexts();
  // Enums always get a menu, while bools get one only when they have display texts; everything
  // else gets text entry.
  if (param->Type() == IParam::kTypeEnum || (param->Type() == IParam::kTypeBool && n > 0)) {
    char current[IParam::kDisplayLen];
    param->GetDisplayForHost(param->Value(), false, current, true);
    // On the stack: the items go with it, also when an exception passes.
    IPopupMenu menu;
    for (int i = 0; i < n; ++i) {
      const char* text = param->GetDisplayText(i);
      // The item matching the current display text is shown checked.
      menu.AddItem(text, -1, strcmp(text, current) ? 0 : IPopupMenuItem::kChecked);
    }
    if (CreateIPopupMenu(&menu, rect))
      control->SetValueFromUserInput(param->GetNormalized(menu.GetChosenItemIdx()));
    return;
  }
  char text[IParam::kDisplayLen];
  param->GetDisplayForHost(param->Value(), false, text, false);
  CreateTextEntry(control, control->GetText(), rect, text, param);
}

// ---- Redraw

bool IGraphics::IsDirty(IRECT* rect) {
  bool dirty = false;
  const int n = mControls.GetSize();
  // Remembers which controls were already added, so the second pass adds only newly marked ones.
  std::vector<char> counted(static_cast<size_t>(n), 0);
  for (int i = 0; i < n; ++i) {
    IControl* c = mControls.Get(i);
    if (c->IsDirty()) {
      *rect = rect->Union(*c->GetRECT());
      counted[static_cast<size_t>(i)] = 1;
      dirty = true;
    }
  }
  // The focus ring moved, showed or hid.
  if (!mFocusDirty.Empty()) {
    *rect = rect->Union(mFocusDirty);
    mFocusDirty.Clear();
    dirty = true;
  }
  // A control's IsDirty() may mark others dirty (the effect's display
  // watcher, attached last, hands value texts to controls before it): they
  // belong to this frame as well, or they would be cleaned by the drawing
  // without reaching the screen.
  for (int i = 0; i < n; ++i) {
    IControl* c = mControls.Get(i);
    if (!counted[static_cast<size_t>(i)] && c->IsMarkedDirty()) {
      *rect = rect->Union(*c->GetRECT());
      dirty = true;
    }
  }
  return dirty;
}

void IGraphics::Draw(IRECT* rect) {
  const int n = mControls.GetSize();
  if (!n || !rect) return;
  if (mStrict) {
    // Strict: every visible control meeting the area is drawn in list order, so later controls
    // paint over earlier ones.
    mDrawRECT = *rect;
    for (int i = 0; i < n; ++i) {
      IControl* c = mControls.Get(i);
      const IRECT* r = c->GetRECT();
      if (!c->IsHidden() && rect->Intersects(*r)) {
        c->Draw(this);
      } else if (!c->IsHidden() && !r->Empty() && c->IsMarkedDirty()) {
        // Marked dirty after the dirty area was collected and not drawn
        // now: it stays dirty for the next pass instead of being lost.
        continue;
      }
      // Controls outside the area that were not marked late are cleaned without drawing.
      c->SetClean();
    }
    DrawFocusRing();
  } else {
    IControl* bg = mControls.Get(0);
    // A dirty background means the whole editor is redrawn over its rect.
    if (bg->IsDirty()) {
      mDrawRECT = *bg->GetRECT();
      for (int i = 0; i < n; ++i) {
        IControl* c = mControls.Get(i);
        // The background is drawn even when hidden.
        if (i == 0 || !c->IsHidden()) {
          c->Draw(this);
          c->SetClean();
        }
      }
    } else {
      // Otherwise each dirty control is redrawn together with every visible control overlapping
      // it, so a knob over a panel gets the panel painted beneath it first.
      for (int i = 1; i < n; ++i) {
        IControl* dirty = mControls.Get(i);
        if (!dirty->IsDirty()) continue;
        mDrawRECT = *dirty->GetRECT();
        for (int j = 0; j < n; ++j) {
          IControl* c = mControls.Get(j);
          if (!c->IsHidden() && (j == i || mDrawRECT.Intersects(*c->GetRECT()))) c->Draw(this);
        }
        // Only the dirty control is cleaned; overlapping controls drawn with it keep their own
        // state.
        dirty->SetClean();
      }
    }
    DrawFocusRing();
  }
  // The screen is updated for the requested area, focus ring included.
  DrawScreen(rect);
}

void IGraphics::SetStrictDrawing(bool strict) {
  mStrict = strict;
  // Every control is redrawn under the new mode.
  SetAllControlsDirty();
}

// ---- Input

int IGraphics::FindControl(int x, int y, bool mouseOver) const {
  // From the last, so the control drawn on top wins the hit.
  for (int i = mControls.GetSize() - 1; i >= 0; --i) {
    IControl* c = mControls.Get(i);
    if (c->IsHidden()) continue;
    // Grayed controls count only for mouse-over, and only when they ask for it.
    if (c->IsGrayed() && !(mouseOver && c->GetMOWhenGrayed())) continue;
    if (c->IsHit(x, y)) return i;
  }
  return -1;
}

int IGraphics::GetMouseControlIdx(int x, int y, bool mouseOver) {
  // While a control holds the capture, events go to it wherever the pointer is.
  if (mMouseCapture >= 0) return mMouseCapture;
  return FindControl(x, y, mouseOver);
}

void IGraphics::OnMouseDown(int x, int y, IMouseMod* mod) {
  // A new press drops any capture left behind.
  ReleaseMouseCapture();
  const int i = FindControl(x, y, false);
  FocusForClick(i);
  // A right-click on empty space or a backdrop opens the backdrop menu, which consumes the click
  // when it returns true.
  if (mod && mod->R && (i < 0 || IsBackdrop(mControls.Get(i))) && OnBackdropMenu(x, y)) return;
  if (i < 0) return;
  mMouseCapture = i;
  mMouseX = x;
  mMouseY = y;
  IControl* c = mControls.Get(i);
  const int paramIdx = c->ParamIdx();
  // Paired with the end notice sent when the button is released.
  if (paramIdx >= 0 && mPlug) mPlug->BeginInformHostOfParamChange(paramIdx);
  c->OnMouseDown(x, y, mod);
}

void IGraphics::OnMouseUp(int x, int y, IMouseMod* mod) {
  // The target is read before the capture is released.
  const int i = GetMouseControlIdx(x, y, false);
  ReleaseMouseCapture();
  IControl* c = mControls.Get(i);
  if (!c) return;
  c->OnMouseUp(x, y, mod);
  // The control may have gone with a resize inside its handler.
  c = mControls.Get(i);
  const int paramIdx = c ? c->ParamIdx() : -1;
  if (paramIdx >= 0 && mPlug) mPlug->EndInformHostOfParamChange(paramIdx);
}

void IGraphics::OnMouseDrag(int x, int y, IMouseMod* mod) {
  IControl* c = mControls.Get(mMouseCapture);
  // No movement means no call; the deltas are measured from the last reported position.
  if (!c || (x == mMouseX && y == mMouseY)) return;
  const int dX = x - mMouseX, dY = y - mMouseY;
  mMouseX = x;
  mMouseY = y;
  c->OnMouseDrag(x, y, dX, dY, mod);
}

bool IGraphics::OnMouseDblClick(int x, int y, IMouseMod* mod) {
  ReleaseMouseCapture();
  const int i = FindControl(x, y, false);
  FocusForClick(i);
  IControl* c = mControls.Get(i);
  if (!c) return false;
  // A double click goes to the control as its own event, or counts as a fresh press with capture,
  // in which case the method returns true.
  if (!c->GetDblAsSingleClick()) {
    c->OnMouseDblClick(x, y, mod);
    return false;
  }
  mMouseCapture = i;
  mMouseX = x;
  mMouseY = y;
  c->OnMouseDown(x, y, mod);
  return true;
}

void IGraphics::OnMouseWheel(int x, int y, IMouseMod* mod, int d) {
  if (IControl* c = mControls.Get(GetMouseControlIdx(x, y, false))) c->OnMouseWheel(x, y, mod, d);
}

bool IGraphics::OnMouseOver(int x, int y, IMouseMod* mod) {
  if (!mHandleMouseOver) return false;
  const int i = GetMouseControlIdx(x, y, true);
  if (IControl* c = mControls.Get(i)) {
    mMouseX = x;
    mMouseY = y;
    c->OnMouseOver(x, y, mod);
  }
  // The control the pointer left gets its mouse-out.
  if (mMouseOver >= 0 && mMouseOver != i) {
    if (IControl* old = mControls.Get(mMouseOver)) old->OnMouseOut();
  }
  mMouseOver = i;
  return true;
}

void IGraphics::OnMouseOut() {
  for (int i = 0; i < mControls.GetSize(); ++i) mControls.Get(i)->OnMouseOut();
  mMouseOver = -1;
}

bool IGraphics::OnKeyDown(int x, int y, int key) {
  const int i = GetMouseControlIdx(x, y, false);
  // Index 0 is treated like no control, so the background never takes keys and the key catcher
  // gets them instead.
  if (i > 0) return mControls.Get(i)->OnKeyDown(x, y, key);
  return mKeyCatcher ? mKeyCatcher->OnKeyDown(x, y, key) : false;
}

void IGraphics::OnGUIIdle() {
  for (int i = 0; i < mControls.GetSize(); ++i) mControls.Get(i)->OnGUIIdle();
}

int IGraphics::GetParamIdxForPTAutomation(int x, int y) {
  const int i = GetMouseControlIdx(x, y, false);
  // As with keys, index 0 gives no parameter.
  mLastClickedParam = i > 0 ? mControls.Get(i)->ParamIdx() : -1;
  return mLastClickedParam;
}

int IGraphics::GetLastClickedParamForPTAutomation() {
  const int p = mLastClickedParam;
  // Read once: the value is cleared after it is returned.
  mLastClickedParam = -1;
  return p;
}

bool IGraphics::IsBackdrop(const IControl* c) {
  if (!c) return true;
  // The stock classes themselves, not what derives from them (a curve editor
  // is a picture that takes clicks).
  const std::type_info& t = typeid(*c);
  // Exact types only, compared through typeid.
  return (t == typeid(IBitmapControl) && c->ParamIdx() < 0) || t == typeid(ITextControl) ||
         t == typeid(IPanelControl);
}

// ---- The keyboard focus

namespace {

bool TakesFocus(IControl* c) {
  // Visible, enabled, keyboard-capable and with a non-empty target area.
  return c && !c->IsHidden() && !c->IsGrayed() && c->GetKeyboardKind() != IControl::kKeyboardNone &&
         !c->GetTargetRECT()->Empty();
}

}  // namespace

std::vector<int> IGraphics::FocusOrder() const {
  struct Item {
    int idx, group;
    IRECT r;
  };
  std::vector<Item> items;
  const int nGroups = int(mFocusGroups.size());
  for (int i = 0; i < mControls.GetSize(); ++i) {
    IControl* c = mControls.Get(i);
    if (!TakesFocus(c)) continue;
    const IRECT r = *c->GetTargetRECT();
    const int cx = (r.L + r.R) / 2, cy = (r.T + r.B) / 2;
    // The value nGroups marks no group; ungrouped controls come after every group.
    int group = nGroups;
    for (int g = 0; g < nGroups && group == nGroups; ++g)
      if (mFocusGroups[size_t(g)].Contains(cx, cy)) group = g;
    items.push_back({i, group, r});
  }
  std::vector<int> order;
  for (int g = 0; g <= nGroups; ++g) {
    std::vector<Item> in;
    for (const Item& it : items)
      if (it.group == g) in.push_back(it);
    // Rows: from the highest top down, a control joins the row of the first
    // one when either's middle lies within the other's height, and neither
    // is more than three times as tall as the other: a tall control (a
    // curve editor) makes no row of the small ones stacked beside it.
    std::stable_sort(in.begin(), in.end(), [](const Item& a, const Item& b) {
      return a.r.T < b.r.T;
    });
    std::vector<bool> taken(in.size(), false);
    for (size_t k = 0; k < in.size(); ++k) {
      if (taken[k]) continue;
      std::vector<Item> row;
      const IRECT first = in[k].r;
      const int firstMid = (first.T + first.B) / 2;
      for (size_t j = k; j < in.size(); ++j) {
        const IRECT& r = in[j].r;
        const int mid = (r.T + r.B) / 2;
        const int h1 = first.B - first.T, h2 = r.B - r.T;
        // E.g. heights 20 and 88: 88 > 60, so a tall control starts its own row. max(1, ...) keeps
        // a zero-height rect from failing every comparison.
        const bool alike = std::max(h1, h2) <= 3 * std::max(1, std::min(h1, h2));
        if (!taken[j] && (j == k || alike) &&
            ((mid >= first.T && mid < first.B) || (firstMid >= r.T && firstMid < r.B))) {
          taken[j] = true;
          row.push_back(in[j]);
        }
      }
      std::stable_sort(row.begin(), row.end(),
                       [](const Item& a, const Item& b) { return a.r.L < b.r.L; });
      for (const Item& it : row) order.push_back(it.idx);
    }
  }
  return order;
}

IRECT IGraphics::FocusRingRect(int controlIdx) const {
  IControl* c = mControls.Get(controlIdx);
  if (!c) return IRECT();
  const IRECT& r = *c->GetTargetRECT();
  // Three pixels out on every side of the control's target area.
  return IRECT(r.L - 3, r.T - 3, r.R + 3, r.B + 3);
}

void IGraphics::FocusRingChanged() {
  // Adds the ring's area to the region IsDirty reports.
  if (mFocus >= 0) mFocusDirty = mFocusDirty.Union(FocusRingRect(mFocus));
}

void IGraphics::SetFocus(int controlIdx, bool showRing) {
  if (!mControls.Get(controlIdx)) controlIdx = -1;
  // No change means nothing to redraw.
  if (controlIdx == mFocus && showRing == mFocusRingShown) return;
  FocusRingChanged();
  mFocus = controlIdx;
  mFocusRingShown = showRing && controlIdx >= 0;
  // Marked before and after the change, so both the old ring's area and the new one's get
  // repainted.
  FocusRingChanged();
}

void IGraphics::HideFocusRing() {
  if (!mFocusRingShown) return;
  FocusRingChanged();
  mFocusRingShown = false;
}

void IGraphics::FocusForClick(int controlIdx) {
  if (TakesFocus(mControls.Get(controlIdx)))
    SetFocus(controlIdx, true);
  else
    HideFocusRing();
}

void IGraphics::DrawFocusRing() {
  if (!mFocusRingShown || !mDrawBitmap) return;
  IControl* c = mControls.Get(mFocus);
  if (!c || c->IsHidden()) return;
  IRECT ring = FocusRingRect(mFocus);
  // Drawn only where the current pass repaints; elsewhere the ring already on screen stays.
  if (!ring.Intersects(mDrawRECT)) return;
  // Two pixels wide, just outside the control's area.
  IRECT inner(ring.L + 1, ring.T + 1, ring.R - 1, ring.B - 1);
  --ring.R;
  --ring.B;
  --inner.R;
  --inner.B;
  // Two rounded outlines, radius 4 and 3, one pixel apart.
  RoundRect(&mFocusRingColor, &ring, nullptr, 4, true);
  RoundRect(&mFocusRingColor, &inner, nullptr, 3, true);
}

void IGraphics::ClickControl(int controlIdx, bool right) {
  IControl* c = mControls.Get(controlIdx);
  if (!c) return;
  const IRECT r = *c->GetTargetRECT();
  const int x = (r.L + r.R) / 2, y = (r.T + r.B) / 2;
  IMouseMod mod(!right, right);
  mMouseCapture = controlIdx;
  mMouseX = x;
  mMouseY = y;
  const int paramIdx = c->ParamIdx();
  if (paramIdx >= 0 && mPlug) mPlug->BeginInformHostOfParamChange(paramIdx);
  // The press carries the same begin and end notices as a real click at the control's centre.
  c->OnMouseDown(x, y, &mod);
  // The control may have gone with a resize inside its handler.
  if (IControl* same = mControls.Get(controlIdx); same == c) c->OnMouseUp(x, y, &mod);
  ReleaseMouseCapture();
  if (paramIdx >= 0 && mPlug) mPlug->EndInformHostOfParamChange(paramIdx);
}

bool IGraphics::PerformKeyAction(int controlIdx, IControl::EKeyAction action) {
  IControl* c = mControls.Get(controlIdx);
  if (!c) return false;
  if (action == IControl::kKeyActivate) {
    const IControl::EKeyboardKind kind = c->GetKeyboardKind();
    // Value controls change with keys and are not activated; area controls are activated with a
    // right-click.
    if (kind == IControl::kKeyboardNone || kind == IControl::kKeyboardValue) return false;
    ClickControl(controlIdx, kind == IControl::kKeyboardArea);
    return true;
  }
  const int paramIdx = c->ParamIdx();
  if (paramIdx >= 0 && mPlug) mPlug->BeginInformHostOfParamChange(paramIdx);
  const bool taken = c->OnKeyAction(action);
  if (paramIdx >= 0 && mPlug) mPlug->EndInformHostOfParamChange(paramIdx);
  return taken;
}

std::string IGraphics::AccessibleValueOf(int controlIdx) const {
  IControl* c = mControls.Get(controlIdx);
  if (!c) return std::string();
  const std::string own = c->GetAccessibleValue();
  // A value source or names the editor gave stand; so does a parameter's
  // own display text.
  const int p = c->ParamIdx();
  // Caption controls and controls bound to no parameter keep their own value.
  if (p < 0 || dynamic_cast<ICaptionControl*>(c)) return own;
  for (int i = 0; i < mControls.GetSize(); ++i) {
    auto* caption = dynamic_cast<ICaptionControl*>(mControls.Get(i));
    if (caption && caption->ParamIdx() == p && !caption->IsHidden()) {
      IParam* param = c->GetParam();
      // Only where the control says nothing better: the parameter's plain
      // number.
      char plain[IParam::kDisplayLen] = "";
      if (param) param->GetDisplayForHost(param->Value(), false, plain, true);
      // A value that is just the plain number, alone or followed by a space and a unit, gives way
      // to the caption. E.g. own "3.5 dB" with plain "3.5" uses the caption's text.
      if (own == plain || own.rfind(std::string(plain) + " ", 0) == 0) return caption->CaptionText();
    }
  }
  return own;
}

bool IGraphics::PerformAccessibleAction(int controlIdx, int action) {
  IControl* c = mControls.Get(controlIdx);
  if (!c) return false;
  const std::vector<std::string> names = c->GetAccessibleActions();
  if (action < 0 || action >= int(names.size())) return false;
  const std::string& name = names[size_t(action)];
  if (name == "increase") return PerformKeyAction(controlIdx, IControl::kKeyStepUp);
  if (name == "decrease") return PerformKeyAction(controlIdx, IControl::kKeyStepDown);
  if (name == "set default") return PerformKeyAction(controlIdx, IControl::kKeyDefault);
  // Any other action name activates the control.
  return PerformKeyAction(controlIdx, IControl::kKeyActivate);
}

bool IGraphics::ShowPageByKey(const IKeyPress& key) {
  std::vector<int> tabs;
  for (int i : FocusOrder())
    if (mControls.Get(i)->GetKeyboardKind() == IControl::kKeyboardTab) tabs.push_back(i);
  if (tabs.empty()) return false;
  const int n = int(tabs.size());
  int target;
  if (key.mKey == IKeyPress::kDigit) {
    // Digits 1..n pick a tab by position in the focus order; anything else does nothing.
    if (key.mDigit < 1 || key.mDigit > n) return false;
    target = key.mDigit - 1;
  } else {
    int shown = 0;
    for (int k = 0; k < n; ++k)
      if (mControls.Get(tabs[size_t(k)])->GetValue() >= 0.5) shown = k;
    // Shift steps back, since adding n-1 is a step of -1 modulo n. E.g. n = 4 with tab 0 shown
    // goes to 3.
    target = (shown + (key.mShift ? n - 1 : 1)) % n;
  }
  ClickControl(tabs[size_t(target)]);
  // The focus follows the new tab only while the ring is shown.
  if (mFocusRingShown) SetFocus(tabs[size_t(target)], true);
  return true;
}

bool IGraphics::OnKeyPress(const IKeyPress& key) {
  if (key.mControl && !key.mAlt && (key.mKey == IKeyPress::kTab || key.mKey == IKeyPress::kDigit))
    return ShowPageByKey(key);
  if (key.mControl && !key.mAlt && key.mChar && key.mChar == mShortcutLetter &&
      mControls.Get(mShortcutControl)) {
    IControl* tab = mControls.Get(mShortcutTab);
    // The shortcut first shows the control's page, then focuses the control if it can take focus.
    if (tab && tab->GetValue() < 0.5) ClickControl(mShortcutTab);
    if (!TakesFocus(mControls.Get(mShortcutControl))) return false;
    SetFocus(mShortcutControl, true);
    return true;
  }
  // Other modified keys are not taken.
  if (key.mControl || key.mAlt) return false;
  if (key.mKey == IKeyPress::kTab) {
    const std::vector<int> order = FocusOrder();
    if (order.empty()) return false;
    const auto at = std::find(order.begin(), order.end(), mFocus);
    int next;
    if (!mFocusRingShown && at != order.end()) {
      // Back into the editor: where the focus was.
      next = mFocus;
    } else if (at == order.end()) {
      next = key.mShift ? order.back() : order.front();
    } else {
      const int pos = int(at - order.begin()) + (key.mShift ? -1 : 1);
      if (pos < 0 || pos >= int(order.size())) {
        if (!mFocusWraps) {
          // Without wrapping, tabbing past either end hides the ring and leaves the key
          // unconsumed.
          HideFocusRing();
          return false;
        }
        next = pos < 0 ? order.back() : order.front();
      } else {
        next = order[size_t(pos)];
      }
    }
    SetFocus(next, true);
    return true;
  }
  if (!mFocusRingShown) return false;
  IControl* c = mControls.Get(mFocus);
  if (!TakesFocus(c)) {
    HideFocusRing();
    return false;
  }
  // Menu controls take plain letters and the arrow, Home and End keys as list keys, between begin
  // and end notices.
  if (c->GetKeyboardKind() == IControl::kKeyboardMenu &&
      ((key.mChar && !key.mShift) || key.mKey == IKeyPress::kUp || key.mKey == IKeyPress::kDown ||
       key.mKey == IKeyPress::kHome || key.mKey == IKeyPress::kEnd)) {
    const int paramIdx = c->ParamIdx();
    if (paramIdx >= 0 && mPlug) mPlug->BeginInformHostOfParamChange(paramIdx);
    const bool taken = c->OnListKey(key);
    if (paramIdx >= 0 && mPlug) mPlug->EndInformHostOfParamChange(paramIdx);
    return taken;
  }
  IControl::EKeyAction action;
  // In a drawing area Left and Right move along its points; Up and Down
  // raise and lower the one at hand.
  if (c->GetKeyboardKind() == IControl::kKeyboardArea &&
      (key.mKey == IKeyPress::kLeft || key.mKey == IKeyPress::kRight)) {
    const bool left = key.mKey == IKeyPress::kLeft;
    action = key.mShift ? (left ? IControl::kKeyFarPrevious : IControl::kKeyFarNext)
                        : (left ? IControl::kKeyPrevious : IControl::kKeyNext);
    return PerformKeyAction(mFocus, action);
  }
  switch (key.mKey) {
    // Escape only hides the ring, and consumes the key.
    case IKeyPress::kEscape: HideFocusRing(); return true;
    case IKeyPress::kUp:
    case IKeyPress::kRight: action = key.mShift ? IControl::kKeyFineUp : IControl::kKeyStepUp; break;
    case IKeyPress::kDown:
    case IKeyPress::kLeft:
      action = key.mShift ? IControl::kKeyFineDown : IControl::kKeyStepDown;
      break;
    case IKeyPress::kPageUp: action = IControl::kKeyCoarseUp; break;
    case IKeyPress::kPageDown: action = IControl::kKeyCoarseDown; break;
    case IKeyPress::kHome: action = IControl::kKeyDefault; break;
    case IKeyPress::kSpace:
    case IKeyPress::kReturn: action = IControl::kKeyActivate; break;
    default: return false;
  }
  return PerformKeyAction(mFocus, action);
}
