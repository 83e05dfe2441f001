// The editor's view on this desktop: timer, drawing, mouse, wheel and keys,
// the text entry field with its formatter, popup menus and tool tips.

#include <ctype.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <map>
#include <utility>

#include "IControl.h"
#include "IControls.h"
#include "IFxBase.h"
#include "IGraphicsDesktop.h"
#include "IParam.h"
#include "IPopupMenu.h"
#include "pix.h"
#include "platform/desktop_scale.h"
#include "platform/keys.h"
#include "platform/menu.h"
#include "platform/pasteboard.h"
#include "platform/text.h"

using plat::Event;
using plat::Point;
using plat::Rect;

namespace {

int Trunc(double v) { return int(v); }

// While a modal panel, dialog or menu of another window runs, the windows
// behind it show no tool tips.
bool behindModalWindow(const plat::Window* own) {
  const plat::Window* modal = plat::app().modalWindow();
  return modal && modal != own;
}

// An edit that took the text from `before` to `after` past maxBytes keeps
// what it inserted up to the limit, cut between two characters (a long
// paste keeps its start); false when nothing inserted fits.
bool FitInsertion(const std::string& before, const std::string& after, size_t maxBytes,
                  std::string* fitted, int* caret) {
  if (maxBytes == 0 || after.size() <= maxBytes) return false;
  size_t head = 0;
  while (head < before.size() && head < after.size() && before[head] == after[head]) ++head;
  head = plat::utf8Prefix(after, head);
  size_t tail = 0;
  while (tail < before.size() - std::min(head, before.size()) && tail < after.size() - head &&
         before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
    ++tail;
  // The kept end starts a character.
  while (tail > 0 && (static_cast<unsigned char>(after[after.size() - tail]) & 0xC0) == 0x80)
    --tail;
  const std::string inserted = after.substr(head, after.size() - head - tail);
  const size_t kept = after.size() - inserted.size();
  if (kept >= maxBytes) return false;
  const std::string part = inserted.substr(0, plat::utf8Prefix(inserted, maxBytes - kept));
  if (part.empty()) return false;
  *fitted = after.substr(0, head) + part + after.substr(after.size() - tail);
  *caret = int(head + part.size());
  return true;
}

}  // namespace

// ---- Formatter

bool IFxTextFormatter::IsPartialStringValid(const std::string& text) const {
  const std::vector<plat::CodePoint> chars = plat::decodeUtf8(text);
  if (!mCharacters.empty()) {
    for (const plat::CodePoint& c : chars)
      if (c.cp > 127 || mCharacters.find(char(c.cp)) == std::string::npos) return false;
  }
  if (mMaxLength > 0 && int(chars.size()) > mMaxLength) return false;
  if (mMaxBytes > 0 && text.size() > size_t(mMaxBytes)) return false;
  if (mMaxValue > 0 && atoi(text.c_str()) > mMaxValue) return false;
  return true;
}

// ---- Text entry field

IFxTextEntryField::IFxTextEntryField(const Rect& frame, const IText& style,
                                     const IFxTextFormatter& formatter)
    : plat::TextField(frame),
      mStyle(style),
      mFormatter(formatter),
      mFont(style.mFont, double(Trunc(style.mSize * 0.9)),
            style.mStyle == IText::kStyleBold ? plat::kWeightBold : plat::kWeightRegular,
            style.mStyle == IText::kStyleItalic),
      mEditor(this) {
  setBordered(false);
}

void IFxTextEntryField::start(const std::string& text) {
  setStringValue(mFormatter.mMaxBytes > 0
                     ? text.substr(0, plat::utf8Prefix(text, size_t(mFormatter.mMaxBytes)))
                     : text);
  mEditor.begin();
}

void IFxTextEntryField::keyDown(const Event& e) {
  const std::vector<plat::CodePoint> chars = plat::decodeUtf8(e.charactersIgnoringModifiers);
  const uint32_t c = chars.empty() ? 0 : chars[0].cp;
  if (e.keyCode == plat::key::Return || e.keyCode == plat::key::KeypadEnter ||
      e.keyCode == plat::key::Tab || c == '\r' || c == 3 || c == '\t') {
    if (onEnd) onEnd(true);
    return;
  }
  if (e.keyCode == plat::key::Escape || c == 0x1B) {
    if (onEnd) onEnd(false);
    return;
  }
  const std::string before = stringValue();
  const int start = selectionStart(), length = selectionLength();
  bool changed = false;
  mEditor.key(e, &changed);
  if (changed && !mFormatter.IsPartialStringValid(stringValue())) {
    std::string fitted;
    int caret = 0;
    if (FitInsertion(before, stringValue(), size_t(mFormatter.mMaxBytes), &fitted, &caret) &&
        mFormatter.IsPartialStringValid(fitted)) {
      setStringValue(fitted);
      setSelection(caret, 0);
    } else {
      setStringValue(before);
      setSelection(start, length);
    }
  }
}

double IFxTextEntryField::textX(const std::string& text) const {
  const double w = mFont.width(text);
  if (mStyle.mAlign == IText::kAlignCenter) return (frame().w - w) / 2.0;
  if (mStyle.mAlign == IText::kAlignFar) return frame().w - w - 2.0;
  return 2.0;
}

void IFxTextEntryField::mouseDown(const Event& e) {
  const std::string text = stringValue();
  mEditor.clickAt(convertFromWindow(e.location).x - textX(text), mFont,
                  (e.modifierFlags & plat::kModShift) != 0);
}

void IFxTextEntryField::mouseDragged(const Event& e) {
  const std::string text = stringValue();
  mEditor.clickAt(convertFromWindow(e.location).x - textX(text), mFont, true);
}

void IFxTextEntryField::draw(plat::DrawContext& ctx, const Rect&) {
  const Rect b = bounds();
  ctx.fillRect(b, mStyle.mTextEntryBGColor.Packed() | 0xFF000000u);
  const std::string text = stringValue();
  const plat::FontMetrics m = mFont.metrics();
  const double x = textX(text);
  const double top = (b.h - (m.ascent + m.descent)) / 2.0;
  const std::vector<double> carets = mFont.caretOffsets(text);
  const size_t start = size_t(std::min<int>(selectionStart(), int(text.size())));
  const size_t end = std::min(text.size(), start + size_t(selectionLength()));
  if (end > start)
    ctx.fillRect({x + carets[start], top, carets[end] - carets[start], m.ascent + m.descent},
                 0xFFB4D5FEu);
  const uint32_t fg = mStyle.mTextEntryFGColor.Packed() | 0xFF000000u;
  plat::drawText(ctx, mFont, text, {x, top + m.ascent}, fg);
  if (end == start && window() && window()->firstResponder() == this)
    ctx.fillRect({x + carets[start], top, 1.0, m.ascent + m.descent}, fg);
}

// ---- Editor view

IFxEditorView::IFxEditorView(IGraphicsDesktop* graphics)
    : plat::View({0, 0, double(graphics->DeviceWidth()), double(graphics->DeviceHeight())}),
      mGraphics(graphics) {
  setTracksMouse(true);
  startTimer();
}

void IFxEditorView::startTimer() {
  // The view holds itself only through the surface: the timer works on the
  // surface's behalf and ends with killTimer().
  if (!mTimer && mGraphics)
    mTimer = plat::app().addTimer(1.0 / mGraphics->FPS(), true, [this] { onTimer(); });
}

void IFxEditorView::windowSightChanged(bool outOfSight) {
  if (outOfSight && mTimer) {
    plat::app().cancelTimer(mTimer);
    mTimer = 0;
    mTimerResting = true;
  } else if (!outOfSight && mTimerResting) {
    mTimerResting = false;
    startTimer();
    onTimer();  // what changed meanwhile shows at once
  }
}

IFxEditorView::~IFxEditorView() {
  killTimer();
  hideToolTip();
}

Point IFxEditorView::editorOrigin() const {
  if (!mGraphics) return {0, 0};
  const int dw = mGraphics->DeviceWidth(), dh = mGraphics->DeviceHeight();
  const int vw = Trunc(frame().w), vh = Trunc(frame().h);
  return {double(vw > dw ? (vw - dw) / 2 : 0), double(vh > dh ? (vh - dh) / 2 : 0)};
}

namespace {

// Whole units down, for negative positions too.
int FloorDiv(int v, double scale) { return scale == 1.0 ? v : int(floor(v / scale)); }

}  // namespace

Rect IFxEditorView::toViewRect(const IRECT& r) const {
  if (!mGraphics) {
    const int h = int(frame().h);
    return {double(r.L), double(h - 1 - r.B), double(r.R - r.L + 1), double(r.B - r.T + 1)};
  }
  const IRECT d = mGraphics->ToDevice(r);
  const Point o = editorOrigin();
  // The view's height less the editor's top margin: the bottom-up y of the
  // editor's top edge.
  const int top = Trunc(frame().h) - int(o.y);
  return {o.x + d.L, double(top - 1 - d.B), double(d.R - d.L + 1), double(d.B - d.T + 1)};
}

IRECT IFxEditorView::toEditorRect(const Rect& r) const {
  const int x = Trunc(r.x), y = Trunc(r.y), w = Trunc(r.w), rh = Trunc(r.h);
  if (!mGraphics) {
    const int h = int(frame().h);
    return IRECT(x, h - y - rh, x + w, h - y);
  }
  const Point o = editorOrigin();
  const int top = Trunc(frame().h) - int(o.y);
  const int L = x - int(o.x), T = top - y - rh;
  return mGraphics->FromDevice(IRECT(L, T, L + w, T + rh));
}

void IFxEditorView::getMouseXY(const Event& e, int* x, int* y) {
  const Point p = convertFromWindow(e.location);
  const Point o = editorOrigin();
  const int top = Trunc(frame().h) - int(o.y);
  const double scale = mGraphics ? mGraphics->Scale() : 1.0;
  // The editor reads positions two units left of and three above the
  // pointer.
  *x = FloorDiv(Trunc(p.x) - int(o.x), scale) - 2;
  *y = FloorDiv(top - Trunc(p.y), scale) - 3;
  mPrevX = *x;
  mPrevY = *y;
}

IMouseMod IFxEditorView::modifiersFor(const Event& e) const {
  const uint32_t f = e.modifierFlags;
  const bool shift = f & plat::kModShift, control = f & plat::kModControl,
             option = f & plat::kModOption, command = f & plat::kModCommand;
  const bool right = e.type == plat::EventType::RightMouseDown ||
                     e.type == plat::EventType::RightMouseUp ||
                     e.type == plat::EventType::RightMouseDragged;
  // Control-click (and Command-click) counts as a right click.
  if (right) return IMouseMod(false, true, shift, control, option);
  return IMouseMod(true, control || command, shift, control, option);
}

void IFxEditorView::onTimer() {
  if (!mGraphics) return;
  // A tip waiting or showing goes as soon as a modal window opens or the
  // pointer is no longer on its control, even where no event says so.
  if ((mToolTipWindow || mToolTipTimer) && !pointerStillOnToolTipControl()) hideToolTip();
  IRECT r;
  if (mGraphics->IsDirty(&r)) setNeedsDisplayInRect(toViewRect(r));
  // Changes that came from elsewhere (the host, a program loaded).
  tellAccessibleChanges();
}

void IFxEditorView::setFrame(const Rect& f) {
  const bool resized = f.w != frame().w || f.h != frame().h;
  plat::View::setFrame(f);
  // The editor moves within the view: all of it shows anew.
  if (resized) {
    setNeedsDisplay(true);
    if (mGraphics) mGraphics->UpdateTooltips();
  }
}

void IFxEditorView::keyboardLeft() {
  if (mGraphics) mGraphics->HideFocusRing();
}

void IFxEditorView::killTimer() {
  if (mTimer) plat::app().cancelTimer(mTimer);
  mTimer = 0;
  mTimerResting = false;
}

void IFxEditorView::viewDidMoveToWindow() {
  if (plat::Window* w = window()) {
    w->makeFirstResponder(this);
    w->setAcceptsMouseMovedEvents(true);
  } else {
    hideToolTip();
  }
}

void IFxEditorView::viewDidMoveToSuperview() {
  if (superview()) return;
  // Taken out of its place: the editor closes.
  endUserInput();
  if (IGraphicsDesktop* g = mGraphics) {
    mGraphics = nullptr;
    g->CloseWindow();
  }
}

void IFxEditorView::draw(plat::DrawContext& ctx, const Rect& dirty) {
  if (!mGraphics) return;
  IRECT r = toEditorRect(dirty);
  mDrawing = &ctx;
  if (r.Intersects(IRECT(0, 0, mGraphics->Width(), mGraphics->Height()))) mGraphics->Draw(&r);
  // The margins of a view larger than the editor.
  const Point o = editorOrigin();
  const Rect view = pixelRectInWindow();
  const Rect inner{view.x + o.x, view.y + o.y, double(mGraphics->DeviceWidth()),
                   double(mGraphics->DeviceHeight())};
  const Rect clip = view.intersect(ctx.clipPixels());
  const bool allInside = clip.x >= inner.x && clip.y >= inner.y && clip.maxX() <= inner.maxX() &&
                         clip.maxY() <= inner.maxY();
  if (!clip.isEmpty() && !allInside) {
    const uint32_t margin = mGraphics->GetMarginColor().Packed() | 0xFF000000u;
    plat::Bitmap* dst = ctx.bitmap();
    for (int y = int(clip.y); y < int(clip.maxY()); ++y) {
      uint32_t* out = dst->row(y);
      const bool rowInside = y >= inner.y && y < inner.maxY();
      for (int x = int(clip.x); x < int(clip.maxX()); ++x)
        if (!rowInside || x < inner.x || x >= inner.maxX()) out[x] = margin;
    }
  }
  mDrawing = nullptr;
}

void IFxEditorView::drawScreen() {
  if (!mDrawing || !mGraphics) return;
  PIX_IBitmap* src = mGraphics->GetDrawBitmap();
  if (!src || !src->getBits()) return;
  plat::Bitmap* dst = mDrawing->bitmap();
  const Rect view = pixelRectInWindow();
  const Rect clip = view.intersect(mDrawing->clipPixels());
  if (clip.isEmpty()) return;
  const int x0 = int(clip.x), x1 = int(clip.maxX()), y0 = int(clip.y), y1 = int(clip.maxY());
  const Point o = editorOrigin();
  const int vx = int(view.x + o.x), vy = int(view.y + o.y);
  const int span = src->getRowSpan();
  const unsigned int* bits = src->getBits();
  const int sw = src->getWidth(), sh = src->getHeight();
  for (int y = y0; y < y1; ++y) {
    const int sy = y - vy;
    if (sy < 0 || sy >= sh) continue;
    uint32_t* out = dst->row(y);
    const unsigned int* in = bits + size_t(sy) * size_t(span);
    for (int x = x0; x < x1; ++x) {
      const int sx = x - vx;
      // The picture is opaque: its alpha channel is not shown.
      if (sx >= 0 && sx < sw) out[x] = in[sx] | 0xFF000000u;
    }
  }
}

// ---- Mouse and keys

void IFxEditorView::buttonDown(const Event& e, bool doubleClicks) {
  if (!mGraphics) return;
  hideToolTip();
  // A click beside the field ends the entry with its text.
  if (mTextField) textEntryEnded(true);
  if (!mGraphics) return;
  int x, y;
  getMouseXY(e, &x, &y);
  IMouseMod mod = modifiersFor(e);
  if (doubleClicks && e.clickCount >= 2)
    mGraphics->OnMouseDblClick(x, y, &mod);
  else
    mGraphics->OnMouseDown(x, y, &mod);
}

void IFxEditorView::mouseDown(const Event& e) { buttonDown(e, true); }

void IFxEditorView::rightMouseDown(const Event& e) { buttonDown(e, false); }

void IFxEditorView::mouseUp(const Event& e) {
  if (!mGraphics) return;
  plat::Ref<IFxEditorView> hold(this);
  int x, y;
  getMouseXY(e, &x, &y);
  IMouseMod mod = modifiersFor(e);
  mGraphics->OnMouseUp(x, y, &mod);
  tellAccessibleChanges();
}

void IFxEditorView::rightMouseUp(const Event& e) { mouseUp(e); }

void IFxEditorView::mouseDragged(const Event& e) {
  if (!mGraphics || mTextField) return;
  int x, y;
  getMouseXY(e, &x, &y);
  IMouseMod mod = modifiersFor(e);
  mGraphics->OnMouseDrag(x, y, &mod);
}

void IFxEditorView::rightMouseDragged(const Event& e) { mouseDragged(e); }

void IFxEditorView::mouseMoved(const Event& e) {
  if (!mGraphics) return;
  int x, y;
  getMouseXY(e, &x, &y);
  IMouseMod mod = modifiersFor(e);
  mGraphics->OnMouseOver(x, y, &mod);
  trackToolTip(e);
}

void IFxEditorView::mouseExited(const Event&) { hideToolTip(); }

void IFxEditorView::scrollWheel(const Event& e) {
  if (!mGraphics) return;
  hideToolTip();
  endUserInput();
  int x, y;
  getMouseXY(e, &x, &y);
  IMouseMod mod = modifiersFor(e);
  mGraphics->OnMouseWheel(x, y, &mod, Trunc(e.deltaY));
}

IKeyPress IFxEditorView::keyPressFor(const Event& e) {
  IKeyPress k;
  switch (e.keyCode) {
    case plat::key::Tab: k.mKey = IKeyPress::kTab; break;
    case plat::key::LeftArrow: k.mKey = IKeyPress::kLeft; break;
    case plat::key::RightArrow: k.mKey = IKeyPress::kRight; break;
    case plat::key::UpArrow: k.mKey = IKeyPress::kUp; break;
    case plat::key::DownArrow: k.mKey = IKeyPress::kDown; break;
    case plat::key::PageUp: k.mKey = IKeyPress::kPageUp; break;
    case plat::key::PageDown: k.mKey = IKeyPress::kPageDown; break;
    case plat::key::Home: k.mKey = IKeyPress::kHome; break;
    case plat::key::End: k.mKey = IKeyPress::kEnd; break;
    case plat::key::Space: k.mKey = IKeyPress::kSpace; break;
    case plat::key::Return:
    case plat::key::KeypadEnter: k.mKey = IKeyPress::kReturn; break;
    case plat::key::Escape: k.mKey = IKeyPress::kEscape; break;
    default: {
      static const uint16_t kDigits[10] = {plat::key::Num0, plat::key::Num1, plat::key::Num2,
                                           plat::key::Num3, plat::key::Num4, plat::key::Num5,
                                           plat::key::Num6, plat::key::Num7, plat::key::Num8,
                                           plat::key::Num9};
      for (int d = 0; d < 10; ++d)
        if (e.keyCode == kDigits[d]) {
          k.mKey = IKeyPress::kDigit;
          k.mDigit = d;
        }
    }
  }
  const uint32_t f = e.modifierFlags;
  // A letter or digit typed without a command key.
  const std::vector<plat::CodePoint> typed = plat::decodeUtf8(e.charactersIgnoringModifiers);
  if (typed.size() == 1 && typed[0].cp < 0x80 && isalnum(int(typed[0].cp)) &&
      !(f & (plat::kModControl | plat::kModOption)))
    k.mChar = char(tolower(int(typed[0].cp)));
  k.mShift = (f & plat::kModShift) != 0;
  // The desktop's command key is the Control key.
  k.mControl = (f & plat::kModCommand) != 0;
  k.mAlt = (f & (plat::kModOption | plat::kModControl)) != 0;
  return k;
}

void IFxEditorView::keyDown(const Event& e) {
  if (!mGraphics) return;
  hideToolTip();
  // What the key changed is told as soon as it is done.
  plat::Ref<IFxEditorView> hold(this);
  struct Tell {
    IFxEditorView* v;
    ~Tell() { v->tellAccessibleChanges(); }
  } tell{this};
  const IKeyPress press = keyPressFor(e);
  if ((press.mKey != IKeyPress::kOther || press.mChar) && mGraphics->OnKeyPress(press)) return;
  if (!mGraphics) return;
  const std::vector<plat::CodePoint> chars = plat::decodeUtf8(e.charactersIgnoringModifiers);
  if (chars.size() != 1) return;
  int key = -1;
  switch (e.keyCode) {
    case plat::key::Space: key = 0; break;
    case plat::key::UpArrow: key = 1; break;
    case plat::key::DownArrow: key = 2; break;
    case plat::key::LeftArrow: key = 3; break;
    case plat::key::RightArrow: key = 4; break;
    default: {
      const uint32_t c = chars[0].cp;
      if (c >= '0' && c <= '9')
        key = 5 + int(c - '0');
      else if (c >= 'A' && c <= 'Z')
        key = 15 + int(c - 'A');
      else if (c >= 'a' && c <= 'z')
        key = 15 + int(c - 'a');
    }
  }
  if (key < 0 || !mGraphics->OnKeyDown(mPrevX, mPrevY, key)) plat::View::keyDown(e);
}

// ---- Text entry

void IFxEditorView::createTextEntry(IControl* control, IParam* param, const IText& style,
                                    const char* str, const Rect& viewRect) {
  if (!control || mTextField) return;
  IFxTextFormatter formatter;
  if (param) {
    switch (param->Type()) {
      case IParam::kTypeDouble: formatter.mCharacters = "0123456789.-+"; break;
      case IParam::kTypeBool:
      case IParam::kTypeInt:
      case IParam::kTypeEnum: formatter.mCharacters = "0123456789-+"; break;
      default: break;
    }
    formatter.mMaxLength = control->GetTextEntryLength();
  }
  formatter.mMaxBytes = control->GetTextEntryBytes();
  plat::Ref<IFxTextEntryField> field =
      plat::Ref<IFxTextEntryField>::adopt(new IFxTextEntryField(viewRect, style, formatter));
  // Typing replaces the value shown.
  field->start(str ? str : "");
  field->onEnd = [this](bool commit) { textEntryEnded(commit); };
  mTextField = field;
  mEdControl = control;
  mEdParam = param;
  addSubview(field.get());
  if (plat::Window* w = window()) {
    w->makeKeyAndOrderFront();
    w->makeFirstResponder(field.get());
  }
}

void IFxEditorView::textEntryEnded(bool commit) {
  if (!mTextField) return;
  // The field goes first, so nothing the control does can end it twice.
  plat::Ref<IFxTextEntryField> field = mTextField;
  IControl* control = mEdControl;
  IParam* param = mEdParam;
  endUserInput();
  if (commit && mGraphics && control) {
    const std::string text = field->stringValue();
    if (param)
      mGraphics->SetFromStringAfterPrompt(control, param, text.c_str());
    else
      control->TextFromTextEntry(text.c_str());
  }
  setNeedsDisplay(true);
}

void IFxEditorView::endUserInput() {
  if (!mTextField) return;
  plat::Ref<IFxTextEntryField> field = mTextField;
  mTextField.reset();
  mEdControl = nullptr;
  mEdParam = nullptr;
  field->onEnd = nullptr;
  field->setBeingEdited(false);
  field->removeFromSuperview();
  if (plat::Window* w = window()) w->makeFirstResponder(this);
}

// ---- Popup menus

namespace {

// Builds the platform menu of a model; every menu built is recorded with
// the model it came from. Items carry their index as tag.
plat::Menu* BuildMenu(IPopupMenu* model, std::map<plat::Menu*, IPopupMenu*>* models, int depth) {
  plat::Menu* menu = new plat::Menu("");
  (*models)[menu] = model;
  int holdsCurrent = -1;  // the first submenu row that leads to the current item
  for (int i = 0; i < model->GetNItems(); ++i) {
    IPopupMenuItem* item = model->GetItem(i);
    std::string title;
    const int prefix = model->GetPrefix();
    if (prefix >= 1 && prefix <= 3) {
      char number[32];
      snprintf(number, sizeof number, prefix == 1 ? "%1d: " : prefix == 2 ? "%02d: " : "%03d: ",
               i + 1);
      title = number;
    }
    title += item->GetText();
    plat::MenuItem* entry;
    // A sub-menu that holds its own parent would never end.
    if (item->GetSubmenu() && depth < 16) {
      entry = new plat::MenuItem(title, i);
      plat::Menu* sub = BuildMenu(item->GetSubmenu(), models, depth + 1);
      if (sub->highlightedOnOpen >= 0 && holdsCurrent < 0) holdsCurrent = i;
      entry->setSubmenu(sub);
      sub->release();
    } else if (item->GetIsSeparator()) {
      entry = plat::MenuItem::separator();
      entry->setTag(i);
    } else {
      // Title items are shown indented.
      entry = new plat::MenuItem(item->GetIsTitle() ? "    " + title : title, i);
      entry->setState(item->GetChecked() ? 1 : 0);
      entry->setEnabled(item->GetEnabled());
      // A list opens on its current (checked) item.
      if (item->GetChecked() && menu->highlightedOnOpen < 0) menu->highlightedOnOpen = i;
    }
    menu->addItem(entry);
    entry->release();
  }
  // The current item lies in a submenu: the list opens on the way to it.
  if (menu->highlightedOnOpen < 0) menu->highlightedOnOpen = holdsCurrent;
  return menu;
}

}  // namespace

IPopupMenu* IFxEditorView::createPopupMenu(IPopupMenu* model, const Rect& viewRect) {
  hideToolTip();
  plat::MenuTracker* tracker = plat::app().menuTracker();
  plat::Window* w = window();
  if (!model || !tracker || !w) return nullptr;
  std::map<plat::Menu*, IPopupMenu*> models;
  plat::Ref<plat::Menu> menu = plat::Ref<plat::Menu>::adopt(BuildMenu(model, &models, 0));
  // Just below the rectangle's bottom-left corner. A rectangle of one pixel
  // is a place the editor read from the pointer (getMouseXY): the menu's
  // corner goes to the pointer itself, as a context menu's does.
  const bool point = viewRect.w <= 1 && viewRect.h <= 1;
  const Point at = w->convertToScreen(convertToWindow(
      point ? Point{viewRect.x + 2, viewRect.maxY() - 3} : Point{viewRect.x, viewRect.y - 4}));
  // At this editor's scale (a host may show several editors).
  if (mGraphics) plat::setInterfaceScale(std::max(1.0, mGraphics->Scale()));
  plat::Ref<plat::MenuItem> chosen(tracker->popUp(menu.get(), w, at));
  if (!chosen || !chosen->menu()) return nullptr;
  auto found = models.find(chosen->menu());
  const int index = chosen->menu()->indexOfItemWithTag(chosen->tag());
  if (found == models.end() || index < 0 || chosen->isSeparator() || chosen->submenu())
    return nullptr;
  found->second->SetChosenItemIdx(index);
  return found->second;
}

// ---- Tool tips

void IFxEditorView::removeAllToolTips() {
  mToolTips.clear();
  hideToolTip();
}

std::string IFxEditorView::stringForToolTip() const {
  if (!mGraphics) return "";
  IControl* c = mGraphics->GetControl(mGraphics->GetMouseOver());
  return c ? c->GetTooltip() : "";
}

void IFxEditorView::trackToolTip(const Event& e) {
  const Point p = convertFromWindow(e.location);
  bool inside = false;
  for (const Rect& r : mToolTips)
    if (r.contains(p)) inside = true;
  const int over = mGraphics ? mGraphics->GetMouseOver() : -1;
  if (!inside || !mGraphics || !mGraphics->TooltipsEnabled() || behindModalWindow(window()) ||
      stringForToolTip().empty()) {
    hideToolTip();
    return;
  }
  // Showing: it stays while the pointer is on its control.
  if (mToolTipWindow && over == mToolTipControl) return;
  if (mToolTipWindow) hideToolTip();
  mToolTipAt = e.screenLocation();
  mToolTipControl = over;
  if (mToolTipTimer) plat::app().cancelTimer(mToolTipTimer);
  mToolTipTimer = plat::app().addTimer(kToolTipDelay, false, [this] {
    mToolTipTimer = 0;
    showToolTip();
  });
}

Rect IFxEditorView::screenRectOf(const IRECT& r) const {
  const Rect v = toViewRect(r);
  const plat::Window* w = window();
  const Point a = convertToWindow({v.x, v.y}), b = convertToWindow({v.maxX(), v.maxY()});
  const Point sa = w ? w->convertToScreen(a) : a, sb = w ? w->convertToScreen(b) : b;
  return {std::min(sa.x, sb.x), std::min(sa.y, sb.y), fabs(sb.x - sa.x), fabs(sb.y - sa.y)};
}

bool IFxEditorView::pointerStillOnToolTipControl() const {
  plat::Window* w = window();
  if (!mGraphics || !w || !w->isVisible() || behindModalWindow(w)) return false;
  IControl* c = mGraphics->GetControl(mToolTipControl);
  if (!c || c->IsHidden()) return false;
  // The pointer as the desktop last reported it, wherever it went since:
  // on another window, or off this control, the tip has no business here.
  const Point mouse = plat::app().mouseLocation();
  if (plat::app().windowAtPoint(mouse) != w) return false;
  return toViewRect(*c->GetTargetRECT()).contains(convertFromWindow(w->convertFromScreen(mouse)));
}

Rect IFxEditorView::toolTipFrame(const Point& at, const plat::Size& size) const {
  // What the tip must leave visible: its control and the value texts on or
  // touching it (a knob's readout sits just below the knob).
  Rect keep;
  if (IControl* c = mGraphics ? mGraphics->GetControl(mToolTipControl) : nullptr) {
    keep = screenRectOf(*c->GetTargetRECT());
    const Rect near{keep.x - 4, keep.y - 4, keep.w + 8, keep.h + 8};
    for (int i = 0; i < mGraphics->NControls(); ++i) {
      auto* t = dynamic_cast<ITextControl*>(mGraphics->GetControl(i));
      if (!t || t->IsHidden()) continue;
      const Rect r = screenRectOf(*t->GetRECT());
      if (!r.intersect(near).isEmpty() && r.w * r.h < 4 * keep.w * keep.h) keep = keep.unite(r);
    }
  }
  // Below and right of the pointer (screen y runs up).
  Rect f{at.x + 10.0, at.y - 20.0 - size.h, size.w, size.h};
  if (!keep.isEmpty() && !f.intersect(keep).isEmpty()) f.y = keep.y - 4.0 - size.h;
  std::vector<plat::Screen> screens = plat::app().screens();
  Rect area = screens.empty() ? Rect{0, 0, 1600, 1200} : screens[0].visibleFrame;
  for (const plat::Screen& s : screens)
    if (s.frame.contains(at)) area = s.visibleFrame;
  if (f.y < area.y) {
    // No room below: above the pointer and what it must leave visible.
    f.y = std::max(at.y + 8.0, keep.isEmpty() ? 0.0 : keep.maxY() + 4.0);
  }
  f.y = std::max(area.y, std::min(f.y, area.maxY() - size.h));
  f.x = std::max(area.x, std::min(f.x, area.maxX() - size.w));
  return f;
}

namespace {

// A small window with one line of text; never key.
class ToolTipWindow : public plat::Window {
public:
  ToolTipWindow(const Rect& frame, const std::string& text)
      : plat::Window(frame, plat::kStyleBorderless), mText(text) {}
  bool canBecomeKeyWindow() override { return false; }
  bool canBecomeMainWindow() override { return false; }
  const std::string& text() const { return mText; }

private:
  std::string mText;
};

class ToolTipView : public plat::View {
public:
  ToolTipView(const Rect& frame, const std::string& text, const plat::Font& font, double pad)
      : plat::View(frame), mText(text), mFont(font), mPad(pad) {}
  bool isFlipped() const override { return true; }
  void draw(plat::DrawContext& ctx, const Rect&) override {
    const Rect b = bounds();
    ctx.fillRect(b, 0xFFFFFFE1u);
    ctx.strokeRect(b, 0xFF808080u);
    plat::drawText(ctx, mFont, mText, {mPad, mPad / 2.0 + mFont.ascent()}, 0xFF000000u);
  }

private:
  std::string mText;
  plat::Font mFont;
  double mPad;
};

}  // namespace

void IFxEditorView::showToolTip() {
  hideToolTip();
  if (!pointerStillOnToolTipControl()) return;
  IControl* c = mGraphics->GetControl(mToolTipControl);
  const std::string text = c && c->GetTooltip() ? c->GetTooltip() : "";
  if (text.empty()) return;
  // At the editor's scale, as the desktop it follows draws its own.
  const double scale = mGraphics->Scale();
  const plat::Font font = plat::Font::system(floor(11.0 * scale + 0.5));
  const double pad = floor(4.0 * scale + 0.5);
  const double w = ceil(font.width(text)) + 2.0 * pad, h = ceil(font.lineHeight()) + pad;
  mToolTipAt = plat::app().mouseLocation();
  const Rect frame = toolTipFrame(mToolTipAt, {w, h});
  ToolTipWindow* tip = new ToolTipWindow(frame, text);
  tip->setTitle(text);
  tip->setLevel(plat::kLevelPopUpMenu);
  tip->setHasShadow(false);
  // The pointer is never over the tip as far as the program is concerned.
  tip->setIgnoresMouseEvents(true);
  ToolTipView* content = new ToolTipView({0, 0, w, h}, text, font, pad);
  tip->setContentView(content);
  content->release();
  mToolTipWindow = tip;
  tip->orderFront();
}

void IFxEditorView::hideToolTip() {
  if (mToolTipTimer) plat::app().cancelTimer(mToolTipTimer);
  mToolTipTimer = 0;
  if (mToolTipWindow) {
    plat::Ref<plat::Window> tip = mToolTipWindow;
    mToolTipWindow.reset();
    tip->close();
  }
}

// ---- Accessibility

uint32_t IFxEditorView::accessibilityStates() {
  return plat::kAccessibleEnabled | plat::kAccessibleFocusable;
}

plat::Object* IFxEditorView::accessibilityParent() {
  return plat::accessible_default::parent(this);
}

Rect IFxEditorView::accessibilityFrame() { return plat::accessible_default::frame(this); }

IFxAccessibleControl* IFxEditorView::accessibleControl(int controlIdx) {
  IControl* c = mGraphics ? mGraphics->GetControl(controlIdx) : nullptr;
  if (!c) return nullptr;
  auto it = mAccessible.find(controlIdx);
  if (it == mAccessible.end() || !it->second->standsFor(c)) {
    plat::Ref<IFxAccessibleControl> e =
        plat::Ref<IFxAccessibleControl>::adopt(new IFxAccessibleControl(this, controlIdx, c));
    mAccessible[controlIdx] = e;
    return e.get();
  }
  return it->second.get();
}

std::vector<int> IFxEditorView::accessibleOrder() const {
  std::vector<int> order;
  if (!mGraphics) return order;
  order = mGraphics->FocusOrder();
  // The others join the keyboard's order after the last control that reads
  // before them: above them, or on their row and left of them.
  auto shown = [](IControl* c) { return c && !c->IsHidden() && !c->GetTargetRECT()->Empty(); };
  for (int i = 0; i < mGraphics->NControls(); ++i) {
    IControl* c = mGraphics->GetControl(i);
    if (!shown(c)) continue;
    const bool grayedKey = c->IsGrayed() && c->GetKeyboardKind() != IControl::kKeyboardNone;
    if (!grayedKey && c->GetAccessibleDisplay() == IControl::kAccessibleHidden) continue;
    if (std::find(order.begin(), order.end(), i) != order.end()) continue;
    const IRECT r = *c->GetTargetRECT();
    size_t at = 0;
    for (size_t k = 0; k < order.size(); ++k) {
      const IRECT o = *mGraphics->GetControl(order[k])->GetTargetRECT();
      const bool sameRow = o.T < r.B && r.T < o.B;
      if (o.B <= r.T || (sameRow && o.L <= r.L)) at = k + 1;
    }
    order.insert(order.begin() + long(at), i);
  }
  return order;
}

void IFxEditorView::announce(const std::string& text) {
  if (!plat::accessibilityBridgeRunning() || text.empty()) return;
  const bool first = !mAnnouncement;
  if (first)
    mAnnouncement = plat::Ref<plat::AccessibleElement>::adopt(
        new plat::AccessibleElement(this, plat::AccessibleRole::Notification, text, {}));
  mAnnouncement->setName(text);
  if (first) plat::accessibilityChanged(this, plat::AccessibleChange::Children);
  plat::accessibilityChanged(mAnnouncement.get(), plat::AccessibleChange::Shown);
}

void IFxEditorView::tellAccessibleChanges() {
  if (!mGraphics || !plat::accessibilityBridgeRunning()) return;
  // Another page shown: said, unless the focus went to its tab, which
  // readers say anyway.
  int page = -1;
  for (int i = 0; i < mGraphics->NControls(); ++i) {
    IControl* c = mGraphics->GetControl(i);
    if (c && c->GetKeyboardKind() == IControl::kKeyboardTab && c->GetValue() >= 0.5) page = i;
  }
  if (page != mToldPage) {
    const bool first = mToldPage < 0;
    mToldPage = page;
    const bool focused = mGraphics->IsFocusRingShown() && mGraphics->GetFocus() == page;
    if (!first && page >= 0 && !focused) announce(mGraphics->GetControl(page)->GetAccessibleName());
  }
  // Another page, controls shown or hidden, greyed or not: other children.
  std::vector<int> order = accessibleOrder();
  if (order != mToldOrder) {
    mToldOrder = std::move(order);
    plat::accessibilityChanged(this, plat::AccessibleChange::Children);
  }
  // The controls a reader was told of: their value and states (the bridge
  // says only what differs from what it said last).
  for (auto& kv : mAccessible) {
    IFxAccessibleControl* e = kv.second.get();
    IControl* c = mGraphics->GetControl(kv.first);
    if (!c || !e->standsFor(c) || c->GetKeyboardKind() == IControl::kKeyboardNone) continue;
    plat::accessibilityChanged(e, plat::AccessibleChange::States);
    plat::accessibilityChanged(e, plat::AccessibleChange::Value);
    plat::accessibilityChanged(e, plat::AccessibleChange::Description);
    e->tellChoice();
  }
}

std::vector<plat::Object*> IFxEditorView::accessibilityChildren() {
  std::vector<plat::Object*> out;
  if (!mGraphics) return out;
  for (int idx : accessibleOrder())
    if (IFxAccessibleControl* e = accessibleControl(idx)) out.push_back(e);
  // The text field of an entry in progress.
  if (mTextField) out.push_back(mTextField.get());
  if (mAnnouncement) out.push_back(mAnnouncement.get());
  return out;
}

plat::Object* IFxEditorView::accessibilityHitTest(const Point& screenPoint) {
  plat::Window* w = window();
  if (!w || !mGraphics) return nullptr;
  const Point local = convertFromWindow(w->convertFromScreen(screenPoint));
  if (!bounds().contains(local)) return nullptr;
  const std::vector<int> order = accessibleOrder();
  for (size_t i = order.size(); i-- > 0;)
    if (screenRectOfControl(order[i]).contains(screenPoint)) return accessibleControl(order[i]);
  return this;
}

plat::Object* IFxEditorView::accessibilityFocusedElement() {
  if (mTextField) return mTextField.get();
  if (!mGraphics || !mGraphics->IsFocusRingShown()) return this;
  IFxAccessibleControl* e = accessibleControl(mGraphics->GetFocus());
  return e ? static_cast<plat::Object*>(e) : this;
}

Rect IFxEditorView::screenRectOfControl(int controlIdx) const {
  IControl* c = mGraphics ? mGraphics->GetControl(controlIdx) : nullptr;
  return c ? screenRectOf(*c->GetTargetRECT()) : Rect{};
}

namespace {

// A value as a reader says it: a unit written against its number
// ("52.0bit", "21000.0Hz") stands apart from it, as it is spoken, and the
// editor's "-oo" is minus infinity; spaces at either end go.
// A switch that is on or off, told as checked or not; one of more
// positions, or of two with names of their own, says its position as its
// value.
bool isOnOffSwitch(const IControl* c) {
  return c->GetKeyboardKind() == IControl::kKeyboardSwitch && c->KeyboardPositions() == 2 &&
         !c->NamesItsPositions();
}

std::string spokenValue(const std::string& text) {
  std::string shown;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 3, "-oo") == 0) {
      shown += "-infinity ";
      i += 2;
    } else {
      shown += text[i];
    }
  }
  std::string out;
  for (size_t i = 0; i < shown.size(); ++i) {
    const char c = shown[i];
    if (i > 0 && isdigit(static_cast<unsigned char>(shown[i - 1])) && isalpha(static_cast<unsigned char>(c))) {
      // Not inside a word that holds digits ("2x", "mp3"): only before a
      // unit that runs to the end of the word.
      size_t end = i;
      while (end < shown.size() && isalpha(static_cast<unsigned char>(shown[end]))) ++end;
      const std::string unit = shown.substr(i, end - i);
      static const char* const kUnits[] = {"Hz", "kHz", "bit", "dB", "ms", "s", "Bit"};
      for (const char* u : kUnits)
        if (unit == u) {
          out += ' ';
          break;
        }
    }
    out += c;
  }
  // One space between words, none at the ends.
  std::string tidy;
  for (char c : out)
    if (c != ' ' || (!tidy.empty() && tidy.back() != ' ')) tidy += c;
  while (!tidy.empty() && tidy.back() == ' ') tidy.pop_back();
  return tidy;
}

}  // namespace

IFxAccessibleControl::IFxAccessibleControl(IFxEditorView* view, int controlIdx, IControl* control)
    : plat::AccessibleElement(view, plat::AccessibleRole::Unknown, "", {}),
      mIdx(controlIdx),
      mControl(control) {}

IControl* IFxAccessibleControl::control() const {
  IFxEditorView* v = view();
  IGraphicsDesktop* g = v ? v->graphics() : nullptr;
  IControl* c = g ? g->GetControl(mIdx) : nullptr;
  return c == mControl ? c : nullptr;
}

plat::AccessibleRole IFxAccessibleControl::accessibilityRole() {
  IControl* c = control();
  if (!c) return plat::AccessibleRole::Unknown;
  if (c->GetKeyboardKind() == IControl::kKeyboardNone) {
    switch (c->GetAccessibleDisplay()) {
      case IControl::kAccessibleText: return plat::AccessibleRole::Label;
      case IControl::kAccessibleLevel: return plat::AccessibleRole::LevelIndicator;
      default: return plat::AccessibleRole::Unknown;
    }
  }
  switch (c->GetKeyboardKind()) {
    case IControl::kKeyboardValue: return plat::AccessibleRole::Slider;
    // A switch that is on or off is pressed or not; one of positions with
    // names steps through them as a slider does, its position said as its
    // value.
    case IControl::kKeyboardSwitch:
      return isOnOffSwitch(c) ? plat::AccessibleRole::ToggleButton : plat::AccessibleRole::Slider;
    case IControl::kKeyboardButton: return plat::AccessibleRole::PushButton;
    case IControl::kKeyboardMenu: return plat::AccessibleRole::PopUpButton;
    case IControl::kKeyboardTab: return plat::AccessibleRole::PageTab;
    case IControl::kKeyboardArea: return plat::AccessibleRole::Canvas;
    default: return plat::AccessibleRole::Unknown;
  }
}

std::string IFxAccessibleControl::accessibilityName() {
  IControl* c = control();
  if (!c) return std::string();
  // A text says what it shows, after what it is when it has a name.
  if (c->GetKeyboardKind() == IControl::kKeyboardNone &&
      c->GetAccessibleDisplay() == IControl::kAccessibleText) {
    IFxEditorView* v = view();
    const std::string shown = v && v->graphics() ? v->graphics()->AccessibleValueOf(mIdx) : "";
    const std::string name = c->GetAccessibleName();
    const std::string spoken = spokenValue(shown);
    return name.empty() || name == shown ? spoken : name + ": " + spoken;
  }
  return c->GetAccessibleName();
}

std::string IFxAccessibleControl::accessibilityDescription() {
  IControl* c = control();
  if (!c) return std::string();
  const std::string tip = c->GetAccessibleDescription();
  // Readers say no value of a button or a drawing area: what it shows
  // (the preset or curve a step leads to, the point at hand) is said as its
  // description, which they read with it and again when it changes.
  const IControl::EKeyboardKind kind = c->GetKeyboardKind();
  if (kind != IControl::kKeyboardButton && kind != IControl::kKeyboardArea) {
    // A tip that ends with the state ("Input Channel Mode: Stereo") would
    // have it said twice, and twice at each change: the value says it.
    IFxEditorView* v = view();
    const std::string raw = v && v->graphics() ? v->graphics()->AccessibleValueOf(mIdx) : "";
    for (const std::string& state : {raw, spokenValue(raw)}) {
      const std::string tail = ": " + state;
      if (!state.empty() && tip.size() > tail.size() &&
          tip.compare(tip.size() - tail.size(), tail.size(), tail) == 0)
        return tip.substr(0, tip.size() - tail.size());
    }
    return tip;
  }
  const std::string shown = spokenValueText();
  if (shown.empty()) return tip;
  return tip.empty() || tip == c->GetAccessibleName() ? shown : shown + ", " + tip;
}

std::string IFxAccessibleControl::spokenValueText() {
  IFxEditorView* v = view();
  return spokenValue(v && v->graphics() ? v->graphics()->AccessibleValueOf(mIdx) : "");
}

bool IFxAccessibleControl::refreshChoice() {
  IControl* c = control();
  if (!c || c->GetKeyboardKind() != IControl::kKeyboardMenu) {
    mChoiceList.reset();
    return false;
  }
  const std::string chosen = spokenValueText();
  const bool had = mChoiceList && !mChoiceList->children().empty();
  if (!mChoiceList) {
    mChoiceList = plat::Ref<plat::AccessibleElement>::adopt(
        new plat::AccessibleElement(owner(), plat::AccessibleRole::Menu, "", {}));
    // Its parent is this list, where readers find it among the children.
    addChild(mChoiceList.get());
  }
  if (had && chosen == mChoice) return false;
  // Another object for another choice: readers take a new item for a
  // new choice and say it.
  mChoice = chosen;
  mChoiceList->removeAllChildren();
  if (!chosen.empty()) {
    auto* item = new plat::AccessibleElement(owner(), plat::AccessibleRole::MenuItem, chosen, {});
    item->setStates(plat::kAccessibleEnabled | plat::kAccessibleSelectable | plat::kAccessibleSelected);
    mChoiceList->addChild(item);
    mChoiceList->setFocusedChild(item);
    item->release();
  }
  return had;
}

std::vector<plat::Object*> IFxAccessibleControl::accessibilityChildren() {
  // Made on first asking; a change of choice is brought in by tellChoice,
  // which tells it.
  if (!mChoiceList) refreshChoice();
  if (!mChoiceList) return {};
  return {mChoiceList.get()};
}

void IFxAccessibleControl::tellChoice() {
  if (!refreshChoice()) return;
  plat::accessibilityChanged(this, plat::AccessibleChange::Children);
  plat::accessibilityChanged(mChoiceList.get(), plat::AccessibleChange::Children);
  // Readers say a new selection wherever it is: only the list with the
  // focus tells it (another that follows a preset stays quiet), once they
  // know it has the focus (coming back from its menu, the focus says it).
  if (plat::focusedElementOfApplication() == this && plat::accessibilityFocusTold() == this)
    plat::accessibilityChanged(this, plat::AccessibleChange::Selection);
}

uint32_t IFxAccessibleControl::accessibilityStates() {
  IControl* c = control();
  if (!c) return 0;
  const IControl::EKeyboardKind kind = c->GetKeyboardKind();
  if (kind == IControl::kKeyboardNone) return plat::kAccessibleEnabled;
  // A greyed control is there, disabled: it takes no focus then.
  uint32_t s = c->IsGrayed() ? 0u : uint32_t(plat::kAccessibleFocusable | plat::kAccessibleEnabled);
  if (kind == IControl::kKeyboardTab) {
    s |= plat::kAccessibleSelectable;
    if (c->GetValue() >= 0.5) s |= plat::kAccessibleSelected;
  }
  if (isOnOffSwitch(c)) {
    s |= plat::kAccessibleCheckable;
    if (c->GetValue() >= 0.5) s |= plat::kAccessibleChecked;
  }
  if (kind == IControl::kKeyboardMenu) s |= plat::kAccessibleExpandable;
  return s;
}

Rect IFxAccessibleControl::accessibilityFrame() {
  IFxEditorView* v = view();
  return v && control() ? v->screenRectOfControl(mIdx) : Rect{};
}

bool IFxAccessibleControl::accessibilityValue(plat::AccessibleValue* value) {
  IControl* c = control();
  if (!c || !value) return false;
  const IControl::EKeyboardKind kind = c->GetKeyboardKind();
  if (kind == IControl::kKeyboardNone) {
    // Only levels have one; a text's is in its name.
    const double level = c->GetAccessibleLevel();
    if (c->GetAccessibleDisplay() != IControl::kAccessibleLevel || level < 0) return false;
    value->current = level;
    value->minimum = 0.0;
    value->maximum = 1.0;
    value->increment = 0.0;
    value->text = spokenValueText();
    return true;
  }
  // A list's choice is its selected item, as a toolkit's combo box has it.
  if (kind == IControl::kKeyboardMenu) return false;
  const std::string text = spokenValueText();
  if (kind != IControl::kKeyboardValue && kind != IControl::kKeyboardSwitch && text.empty())
    return false;
  const int n = c->KeyboardPositions();
  // A reader may skip a value equal to the last one it heard from any
  // control (two switches each moved to their middle, 0.5): each control's
  // number is told apart from the others' by far less than anything shown.
  value->current = c->GetValue() + 1e-12 * (mIdx + 1);
  value->minimum = 0.0;
  value->maximum = 1.0;
  value->increment = n >= 2 ? 1.0 / (n - 1) : 0.01;
  value->text = text;
  return true;
}

bool IFxAccessibleControl::accessibilitySetValue(double value) {
  IControl* c = control();
  if (!c || c->ParamIdx() < 0) return false;
  const IControl::EKeyboardKind kind = c->GetKeyboardKind();
  if (kind != IControl::kKeyboardValue && kind != IControl::kKeyboardSwitch) return false;
  value = value < 0.0 ? 0.0 : (value > 1.0 ? 1.0 : value);
  const int n = c->KeyboardPositions();
  if (n >= 2) value = floor(value * (n - 1) + 0.5) / (n - 1);
  IFxBase* plug = c->GetPlug();
  if (plug) plug->BeginInformHostOfParamChange(c->ParamIdx());
  c->SetValueFromUserInput(value);
  if (plug) plug->EndInformHostOfParamChange(c->ParamIdx());
  if (IFxEditorView* v = view()) v->tellAccessibleChanges();
  return true;
}

std::vector<std::string> IFxAccessibleControl::accessibilityActions() {
  IControl* c = control();
  return c ? c->GetAccessibleActions() : std::vector<std::string>();
}

bool IFxAccessibleControl::accessibilityPerformAction(int action) {
  plat::Ref<IFxEditorView> v(view());
  IGraphicsDesktop* g = v ? v->graphics() : nullptr;
  const bool done = g && control() && g->PerformAccessibleAction(mIdx, action);
  if (v) v->tellAccessibleChanges();
  return done;
}
