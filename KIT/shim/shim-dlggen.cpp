// The control factory and dialogs generated from lists.

#include "shim-dlggen.h"

#include <math.h>
#include <string.h>
#include <strings.h>

#include <string>

#include "shim-controls.h"
#include "shim-dlg.h"
#include "shim-listview.h"
#include "shim-treeview.h"
#include "shim-wnd.h"

using plat::Rect;
using plat::View;

namespace {

// One node in the singly linked list of custom creators; refs counts how many times the same
// function was registered, and the node is unlinked only when that count falls to zero.
struct CreatorRec {
  SHIM_CustomControlCreator fn;
  int refs;
  CreatorRec* next;
};

// The one layout state that every maker reads, set by SHIM_MakeSetCurParms. All controls made
// between two such calls share the same owner, transform, auto-row state and radio group count, so
// a dialog must be generated right after the call for its parent.
struct Factory {
  // MakeCoords maps x to (x + x offset) * x scale. A negative y scale means the owner is flipped,
  // so y grows downward.
  double transform[4] = {0, 0, 1, 1};  // x offset, y offset, x scale, y scale
  // Height of the owner's bounds. Unflipped owners use it to measure y down from the top edge. It
  // is 100 when there is no owner.
  double parentH = 100;
  // May outlive the view it points to, so it is read through owner(), which checks that the view
  // is still live.
  View* owner = nullptr;
  bool doAutoRight = false;
  // [0] is where the last auto-placed control was laid out to end, before any shift. [1] is the
  // middle of its row. [2] is how far it actually ended past [0] after recordGrowth.
  double lastAuto[3] = {0, -100, 0};  // planned right edge, vertical middle, growth
  bool sizeToFits = false;
  // Counts the radio groups begun since the last SHIM_MakeSetCurParms; makeButtonOfKind increments
  // it for each new group.
  int radioGroups = 0;
} g;

// Creators are appended at the tail, so SHIM_MakeControl asks them in the order they were first
// registered.
CreatorRec* g_creators = nullptr;
// Without it, the list view, list box and tree view class names yield null in SHIM_MakeControl.
SHIM_ListControlMaker g_listMaker = nullptr;

// (int)(v + 0.5): truncation toward zero after adding a half.
double roundHalf(double v) { return double(int64_t(v + 0.5)); }

// Once the owner view is gone, this returns null, and the makers then build views that have no
// parent.
View* owner() { return plat::Object::isLive(g.owner) ? g.owner : nullptr; }

// Picks the font from the x scale alone: below 1 gives 8 points, below 1.81 gives 10 points (a
// scale of 1.5 gives 10), and 1.81 or more leaves the control's own font.
void applyFontRule(SHIM_FontHolder* c) {
  double xs = g.transform[2];
  if (xs < 1.0) c->setShimFont(plat::Font::system(8));
  else if (xs < 1.81) c->setShimFont(plat::Font::system(10));
}

void applyHidden(View* v, int style) {
  if (style & SHIM_STYLE_HIDDEN) v->setHidden(true);
}

// The control's action goes to the owner's command entry.
void targetOwner(plat::Control* c) {
  // Captures the owner as it is when the control is made; the liveness check at click time covers
  // an owner that is destroyed later.
  View* o = owner();
  c->action = [o](plat::Control* sender) {
    if (!plat::Object::isLive(o)) return;
    // Only an owner of the shim's window-view type gets the command; a click under any other owner
    // is dropped.
    if (auto* h = dynamic_cast<Shim_vHarshbloom_hwnd*>(o)) h->onShimCommand(sender);
  };
}

// Adds to the owner (or, before any owner, to nothing) and hands out the
// handle; the owner holds the view.
HWND add(View* v) {
  if (View* o = owner()) {
    o->addSubview(v);
    // Drops the creation reference, so from here on only the owner's retain keeps the view alive.
    v->release();
  }
  return SHIM_H(v);
}

void recordGrowth(View* v) {
  // Measures how far this control's right edge ended past its planned edge. With a plan of 150 and
  // a label fitted out to 170, the growth is 20. For a control that was only shifted, the growth
  // equals that shift, so the rest of the row moves along with it. It must run after any resize.
  if (g.doAutoRight) g.lastAuto[2] = v->frame().maxX() - g.lastAuto[0];
}

}  // namespace

// With both w and h negative, the values are taken as already final and only negated:
// (-10,-20,-30,-40) becomes (10,20,30,40), with no transform and no auto-row step. As an example,
// an x scale of 2 with an x offset of 5 maps x=10 to 30.
plat::Rect SHIM_Internal_MakeCoords(int x, int y, int w, int h, bool wantauto, bool ignorevscaleheight) {
  if (w < 0 && h < 0) return {double(-x), double(-y), double(-w), double(-h)};
  double ys = g.transform[3];
  // When ignorevscaleheight is set, the height stays unscaled while y is still scaled; combos rely
  // on this for their fixed heights.
  double hs = ignorevscaleheight ? 1 : ys;
  double nx = roundHalf((x + g.transform[0]) * g.transform[2]);
  double ny;
  // On a flipped owner: with a y scale of -2, y=10 and no offset give ny=20.
  if (ys < 0)
    ny = roundHalf(-ys * (y + g.transform[1]));
  else  // a view whose y points up: measured from its top edge down
    ny = roundHalf(g.parentH - (y + g.transform[1]) * ys - h * hs);
  double nw = roundHalf(w * g.transform[2]);
  double nh = roundHalf(fabs(hs) * h);
  if (g.doAutoRight && wantauto) {
    // A control that starts where the last one was planned to end, on the
    // same row, moves by as much as that one grew.
    double unshifted = nx, m = g.lastAuto[1];
    // The control shifts only when it starts within 32 units of the planned edge and the previous
    // row middle m lies in [ny, ny+nh). Example: plan 150, m 110, grown by 20; a control at nx
    // 152, ny 100, nh 20 passes both tests and moves to 172. The growth is truncated to a whole
    // number.
    if (fabs(nx - g.lastAuto[0]) < 32 && m >= ny && ny + nh > m) nx += double(int64_t(g.lastAuto[2]));
    // The plan uses the unshifted x, so the next control is compared against where this one was
    // laid out, not against where it moved.
    g.lastAuto[0] = unshifted + nw;
    g.lastAuto[1] = ny + nh / 2;
    // Growth stays 0 until recordGrowth measures this control; controls that never call
    // recordGrowth pass no shift on.
    g.lastAuto[2] = 0;
  }
  return {nx, ny, nw, nh};
}

// Each '&' is dropped and the character after it is kept as is, so "Save &As" becomes "Save As",
// "&&" becomes "&", and a trailing lone '&' disappears. Null gives an empty string. Text with no
// '&', or 1024 bytes or longer, is returned whole.
std::string SHIM_Internal_RemoveMnemonics(const char* text) {
  if (!text) return std::string();
  size_t n = strnlen(text, 1024);
  if (n >= 1024 || !memchr(text, '&', n)) return std::string(text);
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    if (text[i] == '&') {
      if (++i >= n) break;
    }
    out += text[i];
  }
  return out;
}

int SHIM_Internal_RadioGroupCount() { return g.radioGroups; }

void SHIM_Internal_SetListControlMaker(SHIM_ListControlMaker maker) { g_listMaker = maker; }

// Must precede the makers for each dialog: it resets the radio group count and the auto-row state,
// so shifts never carry over from an earlier dialog.
void SHIM_MakeSetCurParms(float xscale, float yscale, float xtrans, float ytrans, HWND parent,
                          bool doauto, bool dosizetofit) {
  g.radioGroups = 0;
  g.lastAuto[0] = 0;
  g.lastAuto[1] = -100;
  g.lastAuto[2] = 0;
  g.doAutoRight = doauto;
  g.sizeToFits = dosizetofit;
  g.transform[0] = xtrans;
  g.transform[1] = ytrans;
  g.transform[2] = xscale;
  g.transform[3] = yscale;
  g.owner = SHIM_ViewOrContent(parent);
  g.parentH = 100;
  // parentH is read once here; resizing the owner afterwards does not move the controls made
  // later.
  if (g.owner) g.parentH = g.owner->bounds().h;
  // A flipped owner turns a positive y scale negative, which MakeCoords reads as y measured
  // downward.
  if (yscale > 0 && g.owner && g.owner->isFlipped()) g.transform[3] = -yscale;
}

// --- makers

HWND SHIM_MakeButton(int def, const char* text, int id, int x, int y, int w, int h, int style) {
  // A text argument below 0x10000 is not read as a string; a fixed title is used in its place.
  if ((uintptr_t)text < 0x10000) text = "ICONTEMP";
  auto* b = new Shim_vHarshbloom_button();
  applyFontRule(b);
  b->setTag(id);
  b->setFrame(SHIM_Internal_MakeCoords(x, y, w, h, true, false));
  b->setTitle(SHIM_Internal_RemoveMnemonics(text));
  targetOwner(b);
  if (style & BS_LEFT) b->setAlignsLeft(true);
  if (style & BS_BITMAP) b->setCell(Shim_vHarshbloom_button::Cell::Image);
  applyHidden(b, style);
  HWND hb = add(b);
  // Done after add so that the measured frame is the final one.
  recordGrowth(b);
  // A default button needs an owner that sits in a window; otherwise the flag has no effect.
  if (def && owner() && owner()->window()) owner()->window()->setDefaultButton(b);
  return hb;
}

namespace {
// Returns the text view still holding its creation reference; the caller must place it and release
// that reference.
Shim_vHarshbloom_textview* makeTextView(int id, int style) {
  auto* tv = new Shim_vHarshbloom_textview();
  tv->setEditable(!(style & ES_READONLY));
  applyFontRule(tv);
  tv->setTag(id);
  return tv;
}
}  // namespace

// Style picks one of three builds: no scroll bits gives a single text field, only the horizontal
// bit gives a bare text view, and a vertical bit gives a text view inside a scroll view.
HWND SHIM_MakeEditField(int id, int x, int y, int w, int h, int style) {
  bool vs = (style & WS_VSCROLL) != 0, hs = (style & WS_HSCROLL) != 0;
  if (!vs && !hs) {
    auto* f = new Shim_vHarshbloom_textfield();
    f->setSecure((style & ES_PASSWORD) != 0);
    f->setEditable(!(style & ES_READONLY));
    f->setSelectable(true);
    applyFontRule(f);
    if (style & ES_CENTER) f->setAlignment(plat::TextAlign::Center);
    else if (style & ES_RIGHT) f->setAlignment(plat::TextAlign::Right);
    // Fields 20 or more units tall (by |h|, before scaling) wrap their text.
    f->setWraps(abs(h) >= 20);
    f->setTag(id);
    targetOwner(f);
    f->setFrame(SHIM_Internal_MakeCoords(x, y, w, h, true, false));
    applyHidden(f, style);
    HWND hf = add(f);
    recordGrowth(f);
    return hf;
  }
  Shim_vHarshbloom_textview* tv = makeTextView(id, style);
  if (!vs) {
    // Only a horizontal scroller asked for: the text view stands alone.
    tv->setVerticallyResizable(false);
    tv->setFrame(SHIM_Internal_MakeCoords(x, y, w, h, true, false));
    applyHidden(tv, style);
    HWND ht = add(tv);
    recordGrowth(tv);
    return ht;
  }
  // The transformed frame goes to the scroll view; the text view is then sized to the scroll
  // view's content area.
  auto* sv = new plat::ScrollView(SHIM_Internal_MakeCoords(x, y, w, h, true, false));
  sv->setHasVerticalScroller(true);
  if (hs) {
    sv->setHasHorizontalScroller(true);
    tv->setHorizontallyResizable(true);
  }
  sv->setAutohidesScrollers(true);
  plat::Size cs = sv->contentSize();
  tv->setFrame({0, 0, cs.w, cs.h});
  sv->setDocumentView(tv);
  // The scroll view now holds the text view, so the creation reference is dropped.
  tv->release();
  tv->sizeToText();
  applyHidden(sv, style);
  HWND hsv = add(sv);
  recordGrowth(sv);
  return hsv;
}

namespace {
// Static text: not editable, not selectable, no border, no background.
Shim_vHarshbloom_textfield* newLabel() {
  auto* f = new Shim_vHarshbloom_textfield();
  f->setEditable(false);
  f->setSelectable(false);
  f->setBordered(false);
  f->setDrawsBackground(false);
  applyFontRule(f);
  return f;
}
}  // namespace

// A negative align means left, zero means centre, and a positive value means right. Labels at
// least 13 units tall wrap. SS_NOTIFY alone makes a label send clicks to the owner.
HWND SHIM_MakeLabel(int align, const char* text, int id, int x, int y, int w, int h, int flags) {
  Shim_vHarshbloom_textfield* f = newLabel();
  if (flags & SS_NOTIFY) {
    f->setSendsClicks(true);
    targetOwner(f);
  }
  std::string t = SHIM_Internal_RemoveMnemonics(text);
  f->setStringValue(t);
  f->setAlignment(align < 0 ? plat::TextAlign::Left : align == 0 ? plat::TextAlign::Center
                                                                 : plat::TextAlign::Right);
  f->setWraps(h >= 13);
  f->setTag(id);
  f->setFrame(SHIM_Internal_MakeCoords(x, y, w, h, true, false));
  applyHidden(f, flags);
  HWND hf = add(f);
  // Only text of two or more bytes is fitted. This happens before recordGrowth, so the next
  // control on the row shifts by however much the label grew.
  if (g.sizeToFits && t.size() >= 2) f->setFrameSize(f->fittingSize());
  recordGrowth(f);
  return hf;
}

HWND SHIM_MakeCheckBox(const char* text, int id, int x, int y, int w, int h, int style) {
  // Goes through SHIM_MakeControl, so custom creators see the check box first. The 3 ORed in lands
  // in the low bits that makeButtonOfKind reads as the kind.
  return SHIM_MakeControl(text, id, "Button", style | 3, x, y, w, h, 0);
}

HWND SHIM_MakeListBox(int id, int x, int y, int w, int h, int style) {
  return SHIM_MakeControl("", id, "SysListView32_LB", style, x, y, w, h, 0);
}

// The box is grown by one unit above and three in height. It skips the auto-row logic and
// recordGrowth, and is placed below its siblings so it draws behind them. With no owner, the
// unparented box's handle is returned with its creation reference.
HWND SHIM_MakeGroupBox(const char* name, int id, int x, int y, int w, int h, int style) {
  auto* b = new Shim_vHarshbloom_box();
  applyFontRule(b);
  b->setTitle(SHIM_Internal_RemoveMnemonics(name));
  b->setTag(id);
  b->setTitleCentered((style & 0x300) != 0);
  b->setFrame(SHIM_Internal_MakeCoords(x, y - 1, w, h + 3, false, false));
  View* o = owner();
  if (!o) return SHIM_H(b);
  o->addSubview(b, View::Place::Below, nullptr);
  b->release();
  return SHIM_H(b);
}

// The passed height is ignored: a drop-down list is 18 units tall and any other combo is 22 units
// tall, raised by one. Both use a fixed 10-point font, whatever the scale.
HWND SHIM_MakeCombo(int id, int x, int y, int w, int /*h*/, int flags) {
  plat::Control* c;
  if ((flags & 3) == CBS_DROPDOWNLIST) {
    auto* p = new Shim_vHarshbloom_pub();
    p->setTag(id);
    p->setShimFont(plat::Font::system(10));
    p->setFrame(SHIM_Internal_MakeCoords(x, y, w, 18, true, true));
    p->setShimStyle(flags);
    c = p;
  } else {
    auto* cb = new Shim_vHarshbloom_cbox();
    cb->setShimFont(plat::Font::system(10));
    cb->setShimStyle(flags);
    cb->setTag(id);
    cb->setFrame(SHIM_Internal_MakeCoords(x, y - 1, w, 22, true, true));
    c = cb;
  }
  targetOwner(c);
  applyHidden(c, flags);
  HWND hc = add(c);
  recordGrowth(c);
  return hc;
}

namespace {

// The kind is the style's low four bits. Check boxes, radios and owner-drawn buttons get their own
// cells; any other kind is a push button shaped by BS_BITMAP and BS_LEFT.
HWND makeButtonOfKind(const char* cname, int idx, int style, int x, int y, int w, int h) {
  int kind = style & 15;
  auto* b = new Shim_vHarshbloom_button();
  if (kind == BS_AUTOCHECKBOX || kind == BS_AUTO3STATE) {
    b->setKind(plat::Button::Kind::CheckBox);
    b->setAllowsMixedState(kind == BS_AUTO3STATE);
  } else if (kind == BS_AUTORADIOBUTTON) {
    b->setKind(plat::Button::Kind::Radio);
    b->shimSetRadioFlags(1 | ((style & WS_GROUP) ? 2 : 0));
  } else if (kind == BS_OWNERDRAW) {
    b->setCell(Shim_vHarshbloom_button::Cell::OwnerDrawn);
  } else {
    if (style & BS_BITMAP) b->setCell(Shim_vHarshbloom_button::Cell::Image);
    if (style & BS_LEFT) b->setAlignsLeft(true);
  }
  b->setTag(idx);
  if (kind == BS_AUTORADIOBUTTON) {
    View* o = owner();
    auto* last = o && !o->subviews().empty()
                     ? dynamic_cast<Shim_vHarshbloom_button*>(o->subviews().back())
                     : nullptr;
    // A radio joins the current group only if it lacks WS_GROUP, the owner's last subview is a
    // shim button, and that button's radio flags lack bit 4. For three radios in a row with
    // WS_GROUP on the first, all three get group 1. A label placed between them starts a new
    // group.
    bool continues = !(style & WS_GROUP) && last && !(last->shimGetRadioFlags() & 4);
    if (!continues) ++g.radioGroups;
    // Only eight action groups exist, so groups 1 and 9 share one.
    b->setActionGroup(g.radioGroups % 8);
  }
  applyFontRule(b);
  b->setFrame(SHIM_Internal_MakeCoords(x, y, w, h, true, false));
  b->setTitle(SHIM_Internal_RemoveMnemonics(cname));
  targetOwner(b);
  if (style & BS_LEFTTEXT) b->setBoxOnRight(true);
  applyHidden(b, style);
  HWND hb = add(b);
  // Owner-drawn buttons keep their given frame even when fitting is on.
  if (kind != BS_OWNERDRAW && g.sizeToFits) b->setFrameSize(b->fittingSize());
  recordGrowth(b);
  return hb;
}

// The kind is the low five bits of the style. Every kind wraps except SS_LEFTNOWORDWRAP. A
// black-rect static is added and then hidden. A null or empty name gives empty text.
HWND makeStatic(const char* cname, int idx, int style, int x, int y, int w, int h) {
  Shim_vHarshbloom_textfield* f = newLabel();
  f->setStringValue(cname && *cname ? SHIM_Internal_RemoveMnemonics(cname) : std::string());
  int kind = style & 0x1F;
  if (kind == SS_CENTER) f->setAlignment(plat::TextAlign::Center);
  else if (kind == SS_RIGHT) f->setAlignment(plat::TextAlign::Right);
  f->setWraps(kind != SS_LEFTNOWORDWRAP);
  f->setTag(idx);
  f->setFrame(SHIM_Internal_MakeCoords(x, y, w, h, true, false));
  applyHidden(f, style);
  HWND hf = add(f);
  if (kind == SS_BLACKRECT) f->setHidden(true);
  recordGrowth(f);
  return hf;
}

}  // namespace

// Custom creators come first. Each gets the owner's handle and rounded, transformed coordinates,
// with the auto-row state left untouched, and the first non-null result wins. Only such a result
// gets exstyle applied. After that, the class name is matched without regard to case, and unknown
// names give null.
HWND SHIM_MakeControl(const char* cname, int idx, const char* classname, int style, int x, int y,
                      int w, int h, int exstyle) {
  if (g_creators) {
    Rect r = SHIM_Internal_MakeCoords(x, y, w, h, false, false);
    HWND parent = SHIM_H(owner());
    for (CreatorRec* c = g_creators; c; c = c->next) {
      HWND made = c->fn(parent, cname, idx, classname, style, int(floor(r.x + 0.5)), int(floor(r.y + 0.5)),
                        int(floor(r.w + 0.5)), int(floor(r.h + 0.5)));
      if (!made) continue;
      if (exstyle) SetWindowLong(made, GWL_EXSTYLE, exstyle);
      return made;
    }
  }
  if (!classname) return nullptr;
  auto is = [classname](const char* n) { return strcasecmp(classname, n) == 0; };
  if (is("SysTabControl32")) {
    auto* t = new Shim_vHarshbloom_tabview();
    t->setTag(idx);
    applyFontRule(t);
    View* o = owner();
    t->setNotificationWindow(SHIM_H(o));
    // A tab view gets one unit more above and six more in height. Its owner is told not to render
    // children directly, and no auto-row step or recordGrowth is done.
    t->setFrame(SHIM_Internal_MakeCoords(x, y - 1, w, h + 6, false, false));
    if (auto* oh = dynamic_cast<Shim_vHarshbloom_hwnd*>(o)) oh->setAllowDirectChildRendering(false);
    applyHidden(t, style);
    return add(t);
  }
  if (is("SysListView32") || is("SysListView32_LB") || is("SysTreeView32")) {
    // The list maker receives the owner itself and builds and places the view; with no owner,
    // nothing is made.
    if (!g_listMaker || !owner()) return nullptr;
    return g_listMaker(owner(), classname, idx, style, SHIM_Internal_MakeCoords(x, y, w, h, false, false));
  }
  if (is("msctls_progress32")) {
    auto* p = new Shim_vHarshbloom_progind();
    p->setTag(idx);
    p->setFrame(SHIM_Internal_MakeCoords(x, y, w, h, false, false));
    applyHidden(p, style);
    return add(p);
  }
  if (is("Edit")) return SHIM_MakeEditField(idx, x, y, w, h, style);
  if (is("static")) return makeStatic(cname, idx, style, x, y, w, h);
  if (is("Button")) {
    // The group-box bit is checked first, then default push, then push. Each bit is cleared before
    // the style is passed on, so the next maker does not see it.
    if (style & SHIM_BS_GROUPBOX) return SHIM_MakeGroupBox(cname, idx, x, y, w, h, style & ~SHIM_BS_GROUPBOX);
    if (style & SHIM_BS_DEFPUSHBUTTON)
      return SHIM_MakeButton(1, cname, idx, x, y, w, h, style & ~SHIM_BS_DEFPUSHBUTTON);
    if (style & SHIM_BS_PUSHBUTTON)
      return SHIM_MakeButton(0, cname, idx, x, y, w, h, style & ~SHIM_BS_PUSHBUTTON);
    return makeButtonOfKind(cname, idx, style, x, y, w, h);
  }
  if (is("RNhfader") || is("msctls_trackbar32")) {
    auto* s = new Shim_vHarshbloom_slider();
    s->setTag(idx);
    s->setMinValue(0);
    // Both slider classes map onto 0 to 1000; only the trackbar class gets the mini size.
    s->setMaxValue(1000);
    s->setFrame(SHIM_Internal_MakeCoords(x, y, w, h, false, false));
    s->setMini(is("msctls_trackbar32"));
    targetOwner(s);
    applyHidden(s, style);
    return add(s);
  }
  if (is("COMBOBOX")) return SHIM_MakeCombo(idx, x, y, w, h, style);
  return nullptr;
}

// Each entry is dispatched by its kind string, with p1 as id, p2 to p5 as x, y, w, h, and p6 as
// style, except where the argument order differs per maker. An entry of any other kind with
// non-empty text builds the class named by text, with kind as caption, flag as id and p1 as style.
// Entries with neither are skipped.
void SHIM_GenerateDialogFromList(const void* list, int count) {
  if (!list || count <= 0) return;
  const SHIM_DlgGenEntry* e = static_cast<const SHIM_DlgGenEntry*>(list);
  for (int i = 0; i < count; ++i, ++e) {
    const char* k = e->kind ? e->kind : "";
    if (!strcmp(k, "__SHIM_BUTTON")) SHIM_MakeButton(e->flag, e->text, e->p1, e->p2, e->p3, e->p4, e->p5, e->p6);
    else if (!strcmp(k, "__SHIM_EDIT")) SHIM_MakeEditField(e->p1, e->p2, e->p3, e->p4, e->p5, e->p6);
    else if (!strcmp(k, "__SHIM_COMBO")) SHIM_MakeCombo(e->p1, e->p2, e->p3, e->p4, e->p5, e->p6);
    else if (!strcmp(k, "__SHIM_LISTBOX"))
      SHIM_MakeControl("", e->p1, "SysListView32_LB", e->p6, e->p2, e->p3, e->p4, e->p5, 0);
    else if (!strcmp(k, "__SHIM_GROUP")) SHIM_MakeGroupBox(e->text, e->p1, e->p2, e->p3, e->p4, e->p5, e->p6);
    else if (!strcmp(k, "__SHIM_CHECKBOX"))
      SHIM_MakeControl(e->text, e->p1, "Button", e->p6 | 3, e->p2, e->p3, e->p4, e->p5, 0);
    else if (!strcmp(k, "__SHIM_LABEL")) SHIM_MakeLabel(e->flag, e->text, e->p1, e->p2, e->p3, e->p4, e->p5, e->p6);
    else if (e->text && *e->text)
      SHIM_MakeControl(e->kind, e->flag, e->text, e->p1, e->p2, e->p3, e->p4, e->p5, e->p6);
  }
}

// --- custom creators

void SHIM_RegisterCustomControlCreator(SHIM_CustomControlCreator creator) {
  if (!creator) return;
  CreatorRec** tail = &g_creators;
  for (CreatorRec* c = g_creators; c; c = c->next) {
    if (c->fn == creator) {
      ++c->refs;
      return;
    }
    tail = &c->next;
  }
  *tail = new CreatorRec{creator, 1, nullptr};
}

// Each call undoes one registration and unlinks the node on the last one; an unregistered function
// is ignored.
void SHIM_UnregisterCustomControlCreator(SHIM_CustomControlCreator creator) {
  for (CreatorRec** pp = &g_creators; *pp; pp = &(*pp)->next) {
    if ((*pp)->fn != creator) continue;
    if (--(*pp)->refs <= 0) {
      CreatorRec* dead = *pp;
      *pp = dead->next;
      delete dead;
    }
    return;
  }
}

// --- queries

void SHIM_GetDesiredControlSize(HWND hwnd, RECT* r) {
  if (!r) return;
  plat::Object* o = SHIM_Obj(hwnd);
  plat::Size s;
  if (auto* b = dynamic_cast<Shim_vHarshbloom_button*>(o)) s = b->fittingSize();
  else if (auto* f = dynamic_cast<Shim_vHarshbloom_textfield*>(o)) s = f->fittingSize();
  else if (auto* c = dynamic_cast<Shim_vHarshbloom_cbox*>(o)) s = c->fittingSize();
  else if (auto* p = dynamic_cast<Shim_vHarshbloom_pub*>(o)) s = p->fittingSize();
  else if (auto* sl = dynamic_cast<Shim_vHarshbloom_slider*>(o)) s = sl->fittingSize();
  else if (auto* g = dynamic_cast<Shim_vHarshbloom_box*>(o)) s = g->fittingSize();
  else if (auto* l = dynamic_cast<Shim_vHarshbloom_listview*>(o)) s = l->fittingSize();
  else if (auto* t = dynamic_cast<Shim_vHarshbloom_treeview*>(o)) s = t->fittingSize();
  else return;  // not a control: nothing to fit, r stays as it is
  *r = RECT{0, 0, int(ceil(s.w)), int(ceil(s.h))};
}

bool SHIM_IsGroupBox(HWND hwnd) { return SHIM_As<Shim_vHarshbloom_box>(hwnd) != nullptr; }
bool SHIM_IsButton(HWND hwnd) { return SHIM_As<Shim_vHarshbloom_button>(hwnd) != nullptr; }
bool SHIM_IsStaticText(HWND hwnd) { return SHIM_As<plat::TextField>(hwnd) != nullptr; }
