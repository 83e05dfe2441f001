// Window handles, dialogs and top-level windows.

#include "shim-dlg.h"
#include "shim-dragdrop.h"

#include <math.h>
#include <string.h>

#include <algorithm>

#include "platform/app.h"
#include "platform/desktop_scale.h"
#include "platform/keys.h"
#include "shim-controls.h"
#include "shim-kb.h"
#include "shim-misc.h"
#include "shim-paint.h"
#include "shim-wnd.h"

// Bridges platform views and windows to Win32-style window procedures, and builds dialogs from
// resource index entries. Shim_vHarshbloom_hwnd is a view that turns mouse, key, gesture, paint,
// resize and show events into messages for its m_wndproc. It holds per-view properties, extra data
// and a menu, and runs a guarded destroy sequence whose state in m_hashaddestroy goes 0, then 1,
// then 2. Shim_vHarshbloom_ownerwindow keeps a linked list of owned windows, stacks their levels
// above its own, and forwards activation, size, move, close and min/max queries to its content
// view. SHIM_CreateDialog, SHIM_DialogBox and EndDialog create child, modeless or modal dialogs on
// top of these classes.
SHIM_DialogResourceIndex* SHIM_curmodule_dialogresource_head = nullptr;

namespace {

// Menu an owner window installs as the main menu on becoming key when its content view has no menu
// of its own.
HMENU g_defaultMenu = nullptr;
// Preferred over g_defaultMenu by Shim_vHarshbloom_dialogbox::shimDefaultMenu when set.
HMENU g_defaultModalMenu = nullptr;
// Set when an owner window resigns key and cleared when that window is destroyed. It is read only
// through SHIM_GetLastKeyWindow, which checks that it is still live.
plat::Window* g_lastKeyWindow = nullptr;
// When true, shimAddOwnedWindow lifts a newly owned window above its owner while the app is
// active.
bool g_levelIncrease = true;

// A handle is reinterpreted and cast only after plat::Object::isLive accepts it. A dead handle or
// a non-menu object gives nullptr.
plat::Menu* asMenu(HMENU m) {
  return plat::Object::isLive(m) ? dynamic_cast<plat::Menu*>(reinterpret_cast<plat::Object*>(m))
                                 : nullptr;
}

// Low word is x and high word is y, each cut to 16 bits; for example x = -1, y = 2 packs to
// 0x0002FFFF.
LPARAM packPoint(int x, int y) { return (LPARAM)(DWORD)(((DWORD)(WORD)y << 16) | (WORD)x); }

// Bounds of a view as a RECT: left/top truncated, right/bottom rounded.
RECT boundsRect(const plat::View* v) {
  plat::Rect b = v->bounds();
  // Example: x = 1.7 and w = 10.2 give left 1 and right int(12.4) = 12.
  return RECT{int(b.x), int(b.y), int(b.x + b.w + 0.5), int(b.y + b.h + 0.5)};
}

}  // namespace

// --- menus and globals

HMENU SHIM_GetDefaultWindowMenu() { return g_defaultMenu; }
void SHIM_SetDefaultWindowMenu(HMENU m) { g_defaultMenu = m; }
HMENU SHIM_GetDefaultModalWindowMenu() { return g_defaultModalMenu; }
void SHIM_SetDefaultModalWindowMenu(HMENU m) { g_defaultModalMenu = m; }
void SHIM_SetOwnedWindowLevelIncrease(bool on) { g_levelIncrease = on; }
bool SHIM_GetOwnedWindowLevelIncrease() { return g_levelIncrease; }
// Returns nullptr once the recorded window is no longer live, so callers never see a freed window.
plat::Window* SHIM_GetLastKeyWindow() {
  return plat::Object::isLive(g_lastKeyWindow) ? g_lastKeyWindow : nullptr;
}

// --- the window view

Shim_vHarshbloom_hwnd::Shim_vHarshbloom_hwnd() : plat::View({0, 0, 300, 200}) {
  // Placeholder setup; initChild resets the frame and the procedure again.
  m_wndproc = ShimDialogDefaultWindowProc;
  setTag(0);
}

// Frees each property node. Only non-atom keys are freed, because shimSetProp strdup'ed just
// those.
Shim_vHarshbloom_hwnd::~Shim_vHarshbloom_hwnd() {
  while (Prop* p = m_props) {
    m_props = p->next;
    if (!isAtom(p->key)) free(const_cast<char*>(p->key));
    delete p;
  }
}

// Releases cached access objects and kills timers with the same id runDestroySequence uses.
// WM_DESTROY goes through onShimMessage, so the destroy sequence runs only if it has not already
// run.
void Shim_vHarshbloom_hwnd::willDealloc() {
  for (plat::Object*& o : m_access_cacheptrs) {
    if (o) o->release();
    o = nullptr;
  }
  KillTimer(handle(), (UINT_PTR)-1);
  onShimMessage(WM_DESTROY, 0, 0);
  if (SHIM_Internal_GetCapture() == handle()) ReleaseCapture();
  shimSetGLContext(nullptr);
  View::willDealloc();
}

Shim_vHarshbloom_hwnd* Shim_vHarshbloom_hwnd::initChild(SHIM_DialogResourceIndex* res,
                                                         plat::Object* parent, DLGPROC dlgproc,
                                                         LPARAM param) {
  // Keeps this view alive while the callbacks below run, since any of them may destroy it.
  plat::Ref<Shim_vHarshbloom_hwnd> hold(this);
  setFrame({0, 0, res ? double(res->width) : 300.0, res ? double(res->height) : 200.0});
  m_enabled = 1;
  // Sets both dirty bits, the same bits markDirtyUp sets (2 on add, 3 on remove).
  m_isdirty = 3;
  m_allow_nomiddleman = true;
  m_wndproc = ShimDialogDefaultWindowProc;
  if (res) {
    m_isopaque = (res->windowTypeFlags & SHIM_DLGFLAG_OPAQUE) != 0;
    m_flip = (res->windowTypeFlags & SHIM_DLGFLAG_FLIPPED) != 0;
    m_supports_ddrop = (res->windowTypeFlags & SHIM_DLGFLAG_DROPS) != 0;
  } else {
    m_isopaque = true;
    m_flip = true;
    m_supports_ddrop = false;
  }
  // The view starts hidden; SHIM_DialogBox unhides it after the panel is shown.
  setHidden(true);
  plat::Window* parentWindow = dynamic_cast<plat::Window*>(parent);
  // A window parent takes the view as its content view, a view parent as a subview; any other
  // parent leaves it unattached.
  if (parentWindow)
    parentWindow->setContentView(this);
  else if (plat::View* pv = dynamic_cast<plat::View*>(parent))
    pv->addSubview(this);

  if (res) {
    // With a resource, createFunc builds the controls and the dialog procedure is kept apart from
    // the window procedure.
    if (res->createFunc) res->createFunc(handle(), res->windowTypeFlags);
    m_dlgproc = dlgproc;
  } else {
    // Without a resource, the given procedure becomes the window procedure itself and receives
    // WM_CREATE with the caller's param.
    if (dlgproc) m_wndproc = (WNDPROC)dlgproc;
    m_wndproc(handle(), WM_CREATE, 0, param);
  }

  if (m_dlgproc && !shimHasBeenDestroyed()) {
    plat::View* first = nullptr;
    // Picks the first subview that accepts first responder, looking inside a scroll view at its
    // document view. That control is passed as wParam of WM_INITDIALOG.
    for (plat::View* sv : subviews()) {
      plat::View* c = sv;
      if (plat::ScrollView* s = dynamic_cast<plat::ScrollView*>(sv)) c = s->documentView();
      if (c && c->acceptsFirstResponder()) {
        first = c;
        break;
      }
    }
    INT_PTR r = m_dlgproc(handle(), WM_INITDIALOG, (WPARAM)SHIM_H(first), param);
    plat::View* target = first;
    if (r == SHIM_INITDIALOG_FOCUS_SELF) target = this;
    plat::Window* win = window();
    // A nonzero result focuses the first control, or this view for SHIM_INITDIALOG_FOCUS_SELF. A
    // hidden modeless window is told to take key when it is shown.
    if (r != 0) {
      if (win) win->makeFirstResponder(target ? target : this);
      auto* mw = dynamic_cast<Shim_vHarshbloom_modelesswindow*>(parentWindow);
      if (mw && !mw->isVisible()) mw->setWantsInitialKeyOnShow(true);
    } else if (first && win && parentWindow == win &&
               (!win->firstResponder() || win->firstResponder() == this)) {
      // On a zero result, the first control is focused only when this view is the window's content
      // and nothing else already holds focus.
      win->makeFirstResponder(first);
    }
  }
  // isUpdate is false, so only colours the dialog procedure sets explicitly are applied.
  SHIM_DoDialogColorUpdates(handle(), m_dlgproc, false);
  return this;
}

LRESULT Shim_vHarshbloom_hwnd::onShimMessage(UINT msg, WPARAM wp, LPARAM lp) {
  uint8_t state = m_hashaddestroy;
  // State 2 (destroyed) swallows every message.
  if (state == 2) return 0;
  // While destroying (state 1), further WM_DESTROY and WM_CAPTURECHANGED are dropped so the
  // sequence is not re-entered.
  if (state == 1 && (msg == WM_DESTROY || msg == WM_CAPTURECHANGED)) return 0;
  plat::Ref<Shim_vHarshbloom_hwnd> hold(this);
  // The first WM_DESTROY runs the full sequence instead of going straight to the procedure.
  if (state == 0 && msg == WM_DESTROY) return runDestroySequence();
  return m_wndproc ? m_wndproc(handle(), msg, wp, lp) : 0;
}

LRESULT Shim_vHarshbloom_hwnd::runDestroySequence() {
  // Marked as destroying before any callback, so re-entrant messages hit the guards in
  // onShimMessage.
  m_hashaddestroy = 1;
  HWND self = handle();
  auto dropCaptureAndQueue = [&] {
    if (SHIM_Internal_GetCapture() == self) ReleaseCapture();
    SHIM_Internal_PMQ_ClearAllMessages(self);
  };
  dropCaptureAndQueue();
  LRESULT r = m_wndproc ? m_wndproc(self, WM_DESTROY, 0, 0) : 0;
  if (SHIM_IsContentView(this))
    if (auto* ow = dynamic_cast<Shim_vHarshbloom_ownerwindow*>(window())) ow->shimDestroyAllOwnedWindows();
  // Capture and queued messages are dropped again, since the procedure or owned windows may have
  // captured or posted during destroy.
  dropCaptureAndQueue();
  if (m_menu) {
    HMENU menu = m_menu;
    m_menu = nullptr;
    plat::Menu* m = asMenu(menu);
    // The app's main menu is cleared only when it is this view's menu and the app is not
    // terminating.
    if (m && plat::app().mainMenu() == m && !SHIM_IsTerminating()) plat::app().setMainMenu(nullptr);
    SHIM_SetMenuDestination(menu, nullptr);
    if (m) m->release();
  }
  // Iterates over a retained snapshot, because destroying subviews may change the live list.
  std::vector<plat::Ref<plat::View>> subs(subviews().begin(), subviews().end());
  for (auto& sv : subs) SHIM_SendIfTarget(sv.get(), WM_DESTROY, 0, 0);
  KillTimer(self, (UINT_PTR)-1);
  m_hashaddestroy = 2;
  return r;
}

INT_PTR Shim_vHarshbloom_hwnd::getShimExtraData(int byteIndex) const {
  // Eight bytes per slot over 32 slots covers byte indexes 0 to 255; for example, index 12 maps to
  // slot 1. Out-of-range or negative indexes read 0, and writes to them are ignored.
  int slot = byteIndex / 8;
  return (byteIndex >= 0 && slot < 32) ? m_extradata[slot] : 0;
}

void Shim_vHarshbloom_hwnd::setShimExtraData(int byteIndex, INT_PTR v) {
  int slot = byteIndex / 8;
  if (byteIndex >= 0 && slot < 32) m_extradata[slot] = v;
}

void Shim_vHarshbloom_hwnd::shimSetMenu(HMENU menu) {
  // Setting the same menu again does nothing, which avoids releasing the menu that is still in
  // use.
  if (menu == m_menu) return;
  HMENU old = m_menu;
  plat::Menu* nm = asMenu(menu);
  // A handle that is not a live menu clears the menu. The new menu is retained before the old one
  // is released.
  m_menu = nm ? menu : nullptr;
  if (nm) nm->retain();
  if (old) {
    SHIM_SetMenuDestination(old, nullptr);
    if (plat::Menu* om = asMenu(old)) om->release();
  }
  if (m_menu) SHIM_SetMenuDestination(m_menu, handle());
}

void Shim_vHarshbloom_hwnd::onShimSetText(const char* text) {
  if (!text) text = "";
  // Copies at most sizeof(m_titlestr) - 1 bytes, truncating longer text; a null text stores an
  // empty title.
  size_t n = strnlen(text, sizeof(m_titlestr) - 1);
  memcpy(m_titlestr, text, n);
  m_titlestr[n] = 0;
}

void Shim_vHarshbloom_hwnd::setEnabled(bool e) {
  m_enabled = e ? 1 : 0;
  setNeedsDisplay(true);
}

// --- properties

bool Shim_vHarshbloom_hwnd::sameKey(const char* a, const char* b) {
  // Atoms compare by identity and strings by content; an atom never equals a string key unless the
  // pointers match.
  if (isAtom(a) || isAtom(b)) return a == b;
  return strcmp(a, b) == 0;
}

// An existing key has its value replaced; otherwise a node is prepended. The function always
// returns 1. Non-atom keys are copied, so the caller's buffer need not outlive the call.
int Shim_vHarshbloom_hwnd::shimSetProp(const char* key, HANDLE value) {
  for (Prop* p = m_props; p; p = p->next)
    if (sameKey(p->key, key)) {
      p->value = value;
      return 1;
    }
  const char* k = isAtom(key) ? key : strdup(key);
  m_props = new Prop{k, value, m_props};
  return 1;
}

// Returns the stored value and unlinks and frees the node when wantRemove is set. A missing key
// returns nullptr, which looks the same as a stored null value.
HANDLE Shim_vHarshbloom_hwnd::shimGetProp(const char* key, bool wantRemove) {
  for (Prop** pp = &m_props; *pp; pp = &(*pp)->next) {
    Prop* p = *pp;
    if (!sameKey(p->key, key)) continue;
    HANDLE v = p->value;
    if (wantRemove) {
      *pp = p->next;
      if (!isAtom(p->key)) free(const_cast<char*>(p->key));
      delete p;
    }
    return v;
  }
  return nullptr;
}

int Shim_vHarshbloom_hwnd::shimEnumProps(PROPENUMPROCEX proc, LPARAM lp) {
  // Returns -1 with no properties, 0 when the callback stops the walk, and 1 when every property
  // was visited.
  if (!m_props) return -1;
  for (Prop* p = m_props; p;) {
    Prop* next = p->next;  // the callback may remove the one it is given
    if (proc && !proc(handle(), p->key, p->value, (ULONG_PTR)lp)) return 0;
    p = next;
  }
  return 1;
}

// --- commands, timers, painting

void Shim_vHarshbloom_hwnd::onShimCommand(plat::Control* sender) {
  if (!sender || shimHasBeenDestroyed() || !m_wndproc) return;
  // Combo boxes report through their own notifications only.
  if (dynamic_cast<plat::ComboBox*>(sender)) return;
  plat::Ref<Shim_vHarshbloom_hwnd> hold(this);
  // Sliders report WM_HSCROLL with wParam 0 and the slider handle in lParam.
  if (dynamic_cast<plat::Slider*>(sender)) {
    m_wndproc(handle(), WM_HSCROLL, 0, (LPARAM)SHIM_H(sender));
    return;
  }
  const plat::Event* e = plat::app().currentEvent();
  // The high word of wParam is 1 for pop-up buttons or a double click, and 0 otherwise. The low
  // word keeps only the low 16 bits of the tag, so tag 0x12345 is sent as 0x2345.
  int hi = (dynamic_cast<plat::PopUpButton*>(sender) || (e && e->clickCount >= 2)) ? 1 : 0;
  m_wndproc(handle(), WM_COMMAND, MAKEWPARAM(sender->tag() & 0xFFFF, hi), (LPARAM)SHIM_H(sender));
}

void Shim_vHarshbloom_hwnd::SHIM_Timer(UINT_PTR id) {
  if (shimHasBeenDestroyed() || !m_wndproc) return;
  plat::Ref<Shim_vHarshbloom_hwnd> hold(this);
  m_wndproc(handle(), WM_TIMER, id, 0);
}

HDC Shim_vHarshbloom_hwnd::getShimPaintInfo(RECT* r) {
  // Valid only during draw, which sets m_paintctx_hdc; outside it this returns nullptr and an
  // empty rect.
  if (!m_paintctx_hdc) {
    if (r) *r = RECT{0, 0, 0, 0};
    return nullptr;
  }
  // Records that the procedure asked for the paint context during this draw.
  m_paintctx_used = true;
  if (r) {
    RECT b = boundsRect(this);
    RECT p{int(floor(m_paintctx_rect[0])), int(floor(m_paintctx_rect[1])),
           int(ceil(m_paintctx_rect[0] + m_paintctx_rect[2])),
           int(ceil(m_paintctx_rect[1] + m_paintctx_rect[3]))};
    // The result is the dirty rect, rounded outward, intersected with the view's bounds; right and
    // bottom are kept at or past left and top, so no overlap yields an empty rect. Example: bounds
    // 0,0,100,50 and dirty 10.5,-5,200x20 give 10,0,100,15.
    r->left = std::max(b.left, p.left);
    r->top = std::max(b.top, p.top);
    r->right = std::max(r->left, std::min(b.right, p.right));
    r->bottom = std::max(r->top, std::min(b.bottom, p.bottom));
  }
  return m_paintctx_hdc;
}

void Shim_vHarshbloom_hwnd::draw(plat::DrawContext& ctx, const plat::Rect& dirty) {
  if (shimHasBeenDestroyed() || !m_wndproc) return;
  plat::Ref<Shim_vHarshbloom_hwnd> hold(this);
  HWND self = handle();
  // The HDC is published in m_paintctx_hdc so getShimPaintInfo can hand it out during WM_PAINT.
  HDC hdc = SHIM_Internal_CreatePaintContext(&ctx, m_glctx);
  m_paintctx_hdc = hdc;
  // A view with GL draws with its context current; what it drew then covers
  // the view's place in the window.
  plat::Ref<plat::GLContext> gl(m_glctx);
  plat::Rect pixels = pixelRectInWindow();
  // The GL context is made current at the view's size in window pixels, rounded to whole pixels.
  if (gl) gl->makeCurrent(int(pixels.w + 0.5), int(pixels.h + 0.5));
  m_paintctx_used = false;
  m_paintctx_rect[0] = dirty.x;
  m_paintctx_rect[1] = dirty.y;
  m_paintctx_rect[2] = dirty.w;
  m_paintctx_rect[3] = dirty.h;
  RECT wr = boundsRect(this);
  NCCALCSIZE_PARAMS calc;
  memset(&calc, 0, sizeof calc);
  calc.rgrc[0] = wr;
  // The procedure may shrink rgrc[0] from the full bounds to its client area; the rest is
  // non-client and is drawn by WM_NCPAINT.
  m_wndproc(self, WM_NCCALCSIZE, 0, (LPARAM)&calc);
  if (!shimHasBeenDestroyed()) m_wndproc(self, WM_NCPAINT, 1, 0);
  RECT cr = calc.rgrc[0];
  plat::Rect client{double(cr.left), double(cr.top), double(cr.right - cr.left),
                    double(cr.bottom - cr.top)};
  // WM_PAINT is skipped when less than one pixel of the dirty rect falls in the client area.
  plat::Rect paint = dirty.intersect(client);
  if (!shimHasBeenDestroyed() && paint.w >= 1 && paint.h >= 1) {
    // Clipping is set only when the client rect differs from the bounds, so a plain view paints
    // unclipped.
    bool clip = cr.left != wr.left || cr.top != wr.top || cr.right != wr.right ||
                cr.bottom != wr.bottom;
    ctx.save();
    if (clip) ctx.clipTo(client);
    m_wndproc(self, WM_PAINT, (WPARAM)hdc, 0);
    ctx.restore();
  }
  if (gl) {
    gl->composite(ctx, int(floor(pixels.x + 0.5)), int(floor(pixels.y + 0.5)));
    plat::GLContext::clearCurrent();
  }
  m_paintctx_hdc = nullptr;
  SHIM_Internal_ReleaseContext(hdc);
  // Releasing the HDC and clearing the dirty bits ends the paint; later getShimPaintInfo calls
  // return nullptr.
  m_isdirty = 0;
}

// --- platform hooks

void Shim_vHarshbloom_hwnd::setFrame(const plat::Rect& f) {
  // The base frame is set first, so the procedure sees the new size during WM_SIZE. Its parameters
  // are zero, so it must read the size itself.
  View::setFrame(f);
  if (shimHasBeenDestroyed() || !m_wndproc) return;
  plat::Ref<Shim_vHarshbloom_hwnd> hold(this);
  m_wndproc(handle(), WM_SIZE, 0, 0);
  if (superview()) InvalidateRect(SHIM_H(superview()), nullptr, FALSE);
}

void Shim_vHarshbloom_hwnd::setHidden(bool hidden) {
  // WM_SHOWWINDOW is sent only on a real change of visibility.
  if (hidden == isHidden()) return;
  View::setHidden(hidden);
  if (shimHasBeenDestroyed() || !m_wndproc) return;
  plat::Ref<Shim_vHarshbloom_hwnd> hold(this);
  m_wndproc(handle(), WM_SHOWWINDOW, hidden ? 0 : 1, 0);
}

bool Shim_vHarshbloom_hwnd::becomeFirstResponder() {
  // Always accepts focus, first telling the procedure through WM_MOUSEACTIVATE.
  if (!shimHasBeenDestroyed() && m_wndproc) m_wndproc(handle(), WM_MOUSEACTIVATE, 0, 0);
  return true;
}

bool Shim_vHarshbloom_hwnd::acceptsFirstMouse(const plat::Event&) {
  plat::Ref<Shim_vHarshbloom_hwnd> hold(this);
  // Both this view and its superview get WM_MOUSEACTIVATE. Returning true lets the click that
  // activates the window also act on the view.
  onShimMessage(WM_MOUSEACTIVATE, 0, 0);
  if (plat::View* sup = superview()) SHIM_SendIfTarget(sup, WM_MOUSEACTIVATE, 0, 0);
  return true;
}

void Shim_vHarshbloom_hwnd::mouseDown(const plat::Event& e) {
  // Control plus a single click stands in for a right click when emulation is on.
  // m_isfakerightmouse makes the matching mouseUp send WM_RBUTTONUP.
  if ((e.modifierFlags & plat::kModControl) && IsRightClickEmulateEnabled() && e.clickCount < 2) {
    m_isfakerightmouse = 1;
    rightMouseDown(e);
    return;
  }
  SHIM_FinishDragDrop();  // a new press ends any pending one-file drag
  // A disabled view drops the press after any pending drag has been finished.
  if (m_enabled == 0) return;
  SHIM_SendMouseMessage(handle(), e.clickCount >= 2 ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN, e);
}

void Shim_vHarshbloom_hwnd::mouseUp(const plat::Event& e) {
  if (m_isfakerightmouse) {
    m_isfakerightmouse = 0;
    SHIM_SendMouseMessage(handle(), WM_RBUTTONUP, e);
    return;
  }
  if (m_enabled == 0) return;
  SHIM_SendMouseMessage(handle(), WM_LBUTTONUP, e);
}

void Shim_vHarshbloom_hwnd::mouseDragged(const plat::Event& e) {
  if (m_enabled == 0) return;
  SHIM_SendMouseMessage(handle(), WM_MOUSEMOVE, e);
  // A drag keeps the cursor the program last chose, whatever changed it
  // meanwhile.
  HCURSOR last = SHIM_GetLastSetCursor();
  // The cursor is restored only when one was set and something else has replaced it.
  if (last && SHIM_GetCursor() != last) SHIM_SetCursor(last);
}

void Shim_vHarshbloom_hwnd::rightMouseDown(const plat::Event& e) {
  plat::Ref<Shim_vHarshbloom_hwnd> hold(this);
  // A right press first gives focus to a window that is not key, then sends the message.
  if (window() && !window()->isKeyWindow()) SetFocus(SHIM_H(window()));
  SHIM_SendMouseMessage(handle(), e.clickCount >= 2 ? WM_RBUTTONDBLCLK : WM_RBUTTONDOWN, e);
}

void Shim_vHarshbloom_hwnd::rightMouseUp(const plat::Event& e) {
  if (m_enabled == 0) return;
  SHIM_SendMouseMessage(handle(), WM_RBUTTONUP, e);
}

void Shim_vHarshbloom_hwnd::rightMouseDragged(const plat::Event& e) { mouseDragged(e); }

void Shim_vHarshbloom_hwnd::otherMouseDown(const plat::Event& e) {
  plat::Ref<Shim_vHarshbloom_hwnd> hold(this);
  if (window() && !window()->isKeyWindow()) SetFocus(SHIM_H(window()));
  SHIM_SendMouseMessage(handle(), e.clickCount >= 2 ? WM_MBUTTONDBLCLK : WM_MBUTTONDOWN, e);
}

void Shim_vHarshbloom_hwnd::otherMouseUp(const plat::Event& e) {
  if (m_enabled == 0) return;
  SHIM_SendMouseMessage(handle(), WM_MBUTTONUP, e);
}

void Shim_vHarshbloom_hwnd::otherMouseDragged(const plat::Event& e) { mouseDragged(e); }

void Shim_vHarshbloom_hwnd::mouseMoved(const plat::Event& e) {
  if (m_enabled == 0) return;
  HWND cap = SHIM_Internal_GetCapture();
  // While another view holds capture, moves are not sent here.
  if (cap && cap != handle()) return;
  SHIM_SendMouseMessage(handle(), WM_MOUSEMOVE, e);
}

void Shim_vHarshbloom_hwnd::scrollWheel(const plat::Event& e) {
  if (m_enabled == 0) return;
  plat::Ref<Shim_vHarshbloom_hwnd> hold(this);
  // Each axis with a nonzero delta sends its own message: vertical as WM_MOUSEWHEEL, horizontal as
  // WM_MOUSEHWHEEL.
  if (e.deltaY != 0) SHIM_SendMouseMessage(handle(), WM_MOUSEWHEEL, e);
  if (e.deltaX != 0) SHIM_SendMouseMessage(handle(), WM_MOUSEHWHEEL, e);
}

namespace {
// Integer part of a gesture amount; amounts far past what the arguments can
// hold are held at a bound they saturate at anyway, NaN counts as 0.
int wholePart(double d) {
  // NaN is the only value that differs from itself.
  if (!(d == d)) return 0;
  return int(std::max(-100000.0, std::min(100000.0, d)));
}
}  // namespace

void Shim_vHarshbloom_hwnd::gesture(const plat::Event& e) {
  if (shimHasBeenDestroyed() || !m_wndproc) return;
  plat::Ref<Shim_vHarshbloom_hwnd> hold(this);
  GESTUREINFO gi;
  memset(&gi, 0, sizeof gi);
  gi.cbSize = sizeof gi;
  gi.hwndTarget = handle();
  plat::Point at = e.screenLocation();
  WPARAM endParam = 0;
  uint64_t beginArg = 0, endArg = 0;
  plat::Point endAt = at;
  if (e.type == plat::EventType::Magnify) {
    gi.dwID = GID_ZOOM;
    // Zoom amount is deltaZ in 1024ths, rounded, with a magnitude of at least 1. The end argument
    // is 1024 + v held to 512..2048; for example, deltaZ 0.1 gives v = 102 and an end argument of
    // 1126.
    int v = wholePart(1024.0 * e.deltaZ + 0.5);
    if (v == 0) v = e.deltaZ >= 0 ? 1 : -1;
    beginArg = 1024;
    endArg = uint64_t(std::min(2048, std::max(512, 1024 + v)));
    endParam = WPARAM(endArg);
  } else if (e.type == plat::EventType::Swipe) {
    // Screen y grows upwards: a swipe down the screen lowers it.
    gi.dwID = GID_PAN;
    // A swipe moves the end point by a full view width, or by the height when only deltaY is set,
    // in the direction of the delta's sign.
    const plat::Rect b = bounds();
    if (e.deltaX != 0)
      endAt.x += e.deltaX < 0 ? -b.w : b.w;
    else if (e.deltaY != 0)
      endAt.y += e.deltaY < 0 ? -b.h : b.h;
  } else if (e.type == plat::EventType::Rotate) {
    gi.dwID = GID_ROTATE;
    // Rotation is scaled so that 60 maps to 32767, with a magnitude of at least 1, then offset by
    // 32767 and capped at 65535. Values below -32767 give 0; for example, rotation 30 gives r =
    // 16383 and an argument of 49150.
    int r = wholePart(32767.0 * e.rotation / 60.0);
    if (r == 0) r = e.rotation >= 0 ? 1 : -1;
    endArg = r < -32767 ? 0 : uint64_t(std::min(r + 32767, 65535));
    endParam = WPARAM(endArg);
  } else {
    return;
  }
  auto send = [&](DWORD flags, plat::Point p, uint64_t arg, WPARAM wp) {
    gi.dwFlags = flags;
    // x is floored and y ceiled before being cut to short, the same rounding SHIM_SendMouseMessage
    // uses for screen points.
    gi.ptsLocation.x = short(int(floor(p.x)));
    gi.ptsLocation.y = short(int(ceil(p.y)));
    gi.ullArguments = arg;
    m_wndproc(handle(), WM_GESTURE, wp, (LPARAM)&gi);
  };
  send(GF_BEGIN, at, beginArg, 0);
  // The end message is sent only if the begin message left the view alive.
  if (shimHasBeenDestroyed() || !m_wndproc) return;
  send(GF_END, endAt, endArg, endParam);
}

bool Shim_vHarshbloom_hwnd::sendKey(UINT msg, const plat::Event& e) {
  if (shimHasBeenDestroyed() || !m_wndproc) return false;
  plat::Ref<Shim_vHarshbloom_hwnd> hold(this);
  int flags = 0;
  // The key code is translated by g_SHIM_keyTranslate when it is installed, which also fills the
  // flags passed as lParam. Otherwise the raw key code is sent with zero flags.
  int vk = g_SHIM_keyTranslate ? g_SHIM_keyTranslate(e, &flags) : e.keyCode;
  // A procedure result of 69 counts as unhandled, so keyDown and keyUp hand the event to the base
  // view.
  return m_wndproc(handle(), msg, (WPARAM)vk, (LPARAM)flags) != 69;
}

void Shim_vHarshbloom_hwnd::keyDown(const plat::Event& e) {
  if (!sendKey(WM_KEYDOWN, e)) View::keyDown(e);
}

void Shim_vHarshbloom_hwnd::keyUp(const plat::Event& e) {
  if (!sendKey(WM_KEYUP, e)) View::keyUp(e);
}

void Shim_vHarshbloom_hwnd::markDirtyUp(uint8_t bits, bool needsDisplay) {
  // Walks up through superviews, skipping views that are not hwnd views. It stops at the first
  // hwnd view that already has all the bits, leaving the ones above it untouched.
  for (plat::View* v = this; v; v = v->superview()) {
    auto* h = dynamic_cast<Shim_vHarshbloom_hwnd*>(v);
    if (!h) continue;
    if ((h->m_isdirty & bits) == bits) break;
    h->m_isdirty |= bits;
    if (needsDisplay) h->setNeedsDisplay(true);
  }
}

// Adding a subview sets bit 2 without a redraw; removing one sets bits 3 and redraws.
void Shim_vHarshbloom_hwnd::didAddSubview(plat::View*) { markDirtyUp(2, false); }
void Shim_vHarshbloom_hwnd::willRemoveSubview(plat::View*) { markDirtyUp(3, true); }

// --- mouse messages

LRESULT SHIM_SendMouseMessage(HWND view, UINT msg, const plat::Event& e) {
  Shim_vHarshbloom_hwnd* v = SHIM_Hwnd(view);
  // A view that is not an hwnd view returns -1; a handle that is no view returns 0.
  if (!v) return SHIM_View(view) ? -1 : 0;
  plat::Ref<Shim_vHarshbloom_hwnd> hold(v);
  HWND cap = SHIM_Internal_GetCapture();
  if (cap && cap != view) {
    Shim_vHarshbloom_hwnd* c = SHIM_Hwnd(cap);
    // When another view in the same window holds capture, the message goes to that view instead.
    if (c && c->window() == v->window()) {
      v = c;
      hold = c;
    }
  }
  if (v->shimHasBeenDestroyed() || !v->getShimWindowProc()) return -1;
  WNDPROC proc = v->getShimWindowProc();
  HWND h = v->handle();
  plat::Point local = shimProcessMouseEvent(int(msg), v, e);
  int cx = int(floor(local.x)), cy = int(floor(local.y));
  plat::Point sp = e.screenLocation();
  LPARAM screen = packPoint(int(floor(sp.x)), int(ceil(sp.y)));
  bool wheel = msg == WM_MOUSEWHEEL || msg == WM_MOUSEHWHEEL;
  if (wheel) {
    double d = msg == WM_MOUSEWHEEL ? e.deltaY : e.deltaX;
    // Wheel delta is scaled by 60 and placed in the high word; for example, deltaY 1.5 gives 90 <<
    // 16. lParam carries the screen point.
    int64_t amount = int64_t(int(float(d) * 60.0f)) * 65536;
    return proc(h, msg, (WPARAM)amount, screen);
  }
  LRESULT r;
  bool captured = SHIM_Internal_GetCapture() != nullptr;
  // Hit testing is skipped while any view holds capture, so captured mouse input always counts as
  // client input.
  LRESULT hit = captured ? HTCLIENT : proc(h, WM_NCHITTEST, 0, screen);
  if (v->shimHasBeenDestroyed()) return -1;
  // Outside the client area, a mouse message from WM_MOUSEMOVE to WM_MBUTTONDBLCLK is shifted to
  // its non-client counterpart by the same offset, with the hit code in wParam.
  if (hit != HTCLIENT && msg >= WM_MOUSEMOVE && msg <= WM_MBUTTONDBLCLK)
    r = proc(h, msg - WM_MOUSEMOVE + WM_NCMOUSEMOVE, (WPARAM)hit, screen);
  else
    r = proc(h, msg, 0, packPoint(cx, cy));
  // After a move or button release with no capture, the procedure may set the cursor. A zero
  // result puts back the arrow if another cursor is showing.
  if (!SHIM_Internal_GetCapture() &&
      (msg == WM_MOUSEMOVE || msg == WM_LBUTTONUP || msg == WM_RBUTTONUP || msg == WM_MBUTTONUP)) {
    LRESULT c = v->shimHasBeenDestroyed()
                    ? 0
                    : proc(h, WM_SETCURSOR, (WPARAM)h, HTCLIENT | ((LPARAM)msg << 16));
    if (c == 0 && plat::app().cursor() != plat::Cursor::Arrow)
      plat::app().setCursor(plat::Cursor::Arrow);
  }
  return r;
}

// --- the dialog view's window procedure

LRESULT ShimDialogDefaultWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // The dialog procedure is stored in the DWL_DLGPROC window slot; without one, every message goes
  // to DefWindowProc.
  DLGPROC dlg = (DLGPROC)GetWindowLong(hwnd, DWL_DLGPROC);
  if (!dlg) return DefWindowProc(hwnd, msg, wp, lp);
  // The background is filled only when the dialog procedure returns 0 for WM_ERASEBKGND, and only
  // for content views or opaque views.
  if (msg == WM_PAINT && dlg(hwnd, WM_ERASEBKGND, 0, 0) == 0) {
    Shim_vHarshbloom_hwnd* v = SHIM_Hwnd(hwnd);
    // Direct child rendering is never in force here, so opaque means the flag.
    bool opaque = v && v->isOpaque();
    if (v && (SHIM_IsContentView(v) || opaque)) {
      RECT r;
      HDC hdc = v->getShimPaintInfo(&r);
      if (hdc && r.right > r.left && r.bottom > r.top) {
        INT_PTR brush = dlg(hwnd, WM_CTLCOLORDLG, (WPARAM)hdc, (LPARAM)hwnd);
        // Results 0 and 1 are not treated as brushes. An opaque view then gets the system colour
        // fill, and a transparent one gets none.
        if (brush != 0 && brush != 1)
          SHIM_Internal_FillWithBrush(hdc, r, (HBRUSH)brush);
        else if (opaque)
          SHIM_Internal_FillWithSysColor(hdc, r, 3);
      }
    }
  }
  // The dialog's own keyboard, before its procedure: Tab that no control
  // took goes on to the next control.
  if (msg == WM_KEYDOWN && wp == VK_TAB && SHIM_Internal_DialogTab(hwnd, lp)) return 0;
  INT_PTR r = dlg(hwnd, msg, wp, lp);
  // A nonzero result from the dialog procedure is final; zero falls through to DefWindowProc.
  if (r) return r;
  return DefWindowProc(hwnd, msg, wp, lp);
}

void SHIM_DoDialogColorUpdates(HWND hwnd, DLGPROC dlgproc, bool isUpdate) {
  plat::View* v = SHIM_View(hwnd);
  if (!v || !dlgproc || v->subviews().empty()) return;
  struct Pass {
    bool asked = false, set = false;
    COLORREF color = 0;
  } btn, stat;
  // Asks the dialog procedure at most once per kind, using the first matching control and a
  // scratch HDC. The text colour it leaves on the HDC is applied to every control of that kind.
  auto ask = [&](Pass& p, UINT msg, plat::View* ctl) {
    if (p.asked) return;
    p.asked = true;
    HDC hdc = SHIM_Internal_CreateScratchContext();
    dlgproc(hwnd, msg, (WPARAM)hdc, (LPARAM)SHIM_H(ctl));
    p.set = SHIM_Internal_GetTextColorIfSet(hdc, &p.color);
    SHIM_Internal_ReleaseContext(hdc);
  };
  std::vector<plat::Ref<plat::View>> subs(v->subviews().begin(), v->subviews().end());
  for (auto& sv : subs) {
    plat::View* c = sv.get();
    Pass* p = nullptr;
    auto* b = dynamic_cast<plat::Button*>(c);
    auto* tf = dynamic_cast<plat::TextField*>(c);
    auto* box = dynamic_cast<plat::Box*>(c);
    auto* sb = dynamic_cast<Shim_vHarshbloom_button*>(c);
    // Buttons with an image, platform or GDI, use WM_CTLCOLORBTN. Non-editable text fields and
    // boxes use WM_CTLCOLORSTATIC.
    if (b && (b->image() || (sb && sb->getShimGDIImage()))) {
      ask(btn, WM_CTLCOLORBTN, c);
      p = &btn;
    } else if ((tf && !tf->isEditable()) || box) {
      ask(stat, WM_CTLCOLORSTATIC, c);
      p = &stat;
    }
    // On first setup, controls with no colour set are left alone; on an update, they are reset to
    // opaque black.
    if (!p || (!p->set && !isUpdate)) continue;
    // Keeps the low 24 bits and forces full alpha; for example, a colour of 0x00336699 becomes
    // 0xFF336699.
    uint32_t argb = p->set ? (0xFF000000u | (p->color & 0xFFFFFF)) : 0xFF000000u;
    if (box)
      box->setTitleColor(argb);
    else if (auto* ctl = dynamic_cast<plat::Control*>(c))
      ctl->setTextColor(argb);
  }
}

// --- top-level windows

Shim_vHarshbloom_ownerwindow::Shim_vHarshbloom_ownerwindow(const plat::Rect& r, unsigned style)
    : plat::Window(r, style) {
  setAcceptsMouseMovedEvents(true);
  // Seeded with the initial size, so windowDidResize ignores a first call that reports that size
  // unchanged.
  lastFrameSize = {r.w, r.h};
}

// Frees only the list nodes; the owned windows themselves are not touched.
Shim_vHarshbloom_ownerwindow::~Shim_vHarshbloom_ownerwindow() {
  while (SHIM_OwnedWindow* o = m_ownedwnds) {
    m_ownedwnds = o->next;
    delete o;
  }
}

void Shim_vHarshbloom_ownerwindow::willDealloc() {
  shimDoDestroyStuff();
  Window::willDealloc();
}

HMENU Shim_vHarshbloom_ownerwindow::shimDefaultMenu() const { return g_defaultMenu; }
HMENU Shim_vHarshbloom_dialogbox::shimDefaultMenu() const {
  return g_defaultModalMenu ? g_defaultModalMenu : g_defaultMenu;
}

namespace {
int raiseOf(plat::Window* w) {
  // Only modeless windows add an extra raise amount; every other window adds 0.
  auto* mw = dynamic_cast<Shim_vHarshbloom_modelesswindow*>(w);
  return mw ? mw->shimWantRaiseAmt() : 0;
}
}  // namespace

void Shim_vHarshbloom_ownerwindow::shimAddOwnedWindow(plat::Window* w) {
  if (!w) return;
  // A window already on the list is not added twice.
  for (SHIM_OwnedWindow* o = m_ownedwnds; o; o = o->next)
    if (o->window == w) return;
  m_ownedwnds = new SHIM_OwnedWindow{w, m_ownedwnds};
  if (auto* ow = dynamic_cast<Shim_vHarshbloom_ownerwindow*>(w)) ow->shimSetOwner(this);
  // Example: owner level 0 and a raise of 2 put the owned window at level 3. Nothing changes while
  // the app is inactive or the flag is off.
  if (g_levelIncrease && plat::app().isActive()) w->setLevel(level() + 1 + raiseOf(w));
}

void Shim_vHarshbloom_ownerwindow::shimRemoveOwnedWindow(plat::Window* w) {
  for (SHIM_OwnedWindow** pp = &m_ownedwnds; *pp; pp = &(*pp)->next) {
    if ((*pp)->window != w) continue;
    SHIM_OwnedWindow* o = *pp;
    *pp = o->next;
    delete o;
    return;
  }
}

void Shim_vHarshbloom_ownerwindow::shimDestroyAllOwnedWindows() {
  // The list is detached before destroying, so owned windows that remove themselves during destroy
  // find it empty.
  SHIM_OwnedWindow* list = m_ownedwnds;
  m_ownedwnds = nullptr;
  while (list) {
    SHIM_OwnedWindow* o = list;
    list = o->next;
    if (plat::Object::isLive(o->window)) {
      // Clearing the back-link keeps the owned window's shimDoDestroyStuff from reaching back into
      // this owner.
      if (auto* ow = dynamic_cast<Shim_vHarshbloom_ownerwindow*>(o->window)) ow->shimSetOwner(nullptr);
      DestroyWindow(SHIM_H(o->window));
    }
    delete o;
  }
}

void Shim_vHarshbloom_ownerwindow::shimResetOwnedWindowLevels() {
  bool active = plat::app().isActive();
  for (SHIM_OwnedWindow* o = m_ownedwnds; o; o = o->next) {
    if (!plat::Object::isLive(o->window)) continue;
    // Owned windows sit above the owner while the app is active and at the owner's level
    // otherwise. Each owned owner window repeats this for its own list.
    o->window->setLevel(active ? level() + 1 + raiseOf(o->window) : level());
    if (auto* ow = dynamic_cast<Shim_vHarshbloom_ownerwindow*>(o->window)) ow->shimResetOwnedWindowLevels();
  }
}

void Shim_vHarshbloom_ownerwindow::shimDoDestroyStuff() {
  if (g_lastKeyWindow == this) g_lastKeyWindow = nullptr;
  // Key status is read before owned windows are destroyed, since destroying them can move key
  // status.
  bool wasKey = isKeyWindow();
  shimDestroyAllOwnedWindows();
  plat::Window* owner = plat::Object::isLive(m_owner) ? m_owner : nullptr;
  m_owner = nullptr;
  if (auto* ow = dynamic_cast<Shim_vHarshbloom_ownerwindow*>(owner)) ow->shimRemoveOwnedWindow(this);
  // When this window was key, key status returns to its owner if that owner is still open.
  if (wasKey && owner && !owner->isClosed()) owner->makeKeyWindow();
}

bool Shim_vHarshbloom_ownerwindow::canBecomeKeyWindow() {
  // Disabled windows, and every window while the app is terminating, refuse key status.
  return m_enabled && !SHIM_IsTerminating();
}

namespace {
HWND contentHandle(plat::Window* w) { return w->contentView() ? SHIM_H(w->contentView()) : nullptr; }
}  // namespace

void Shim_vHarshbloom_ownerwindow::windowDidResize() {
  // Compares whole-number sizes, so a change from 100.3 to 100.8 wide sends nothing.
  plat::Size s{double(int(frame().w)), double(int(frame().h))};
  if (s.w == double(int(lastFrameSize.w)) && s.h == double(int(lastFrameSize.h))) return;
  lastFrameSize = {frame().w, frame().h};
  plat::Ref<plat::Window> hold(this);
  HWND c = contentHandle(this);
  SendMessage(c, WM_SIZE, 0, 0);
  if (contentView() && contentView()->isOpaque()) InvalidateRect(c, nullptr, FALSE);
}

void Shim_vHarshbloom_ownerwindow::windowDidMove() {
  // The frame origin is cut to integers and packed as x in the low word and y in the high word.
  SendMessage(contentHandle(this), WM_MOVE, 0,
              packPoint(int(frame().x), int(frame().y)));
}

void Shim_vHarshbloom_ownerwindow::windowDidBecomeKey() {
  if (SHIM_IsTerminating()) return;
  Shim_vHarshbloom_hwnd* content = dynamic_cast<Shim_vHarshbloom_hwnd*>(contentView());
  if (content && content->shimHasBeenDestroyed()) return;
  plat::Ref<plat::Window> hold(this);
  HWND prev = nullptr;
  // lParam of WM_ACTIVATE names the previous key window's content view, unless that is this window
  // or its content has been destroyed.
  if (plat::Window* last = SHIM_GetLastKeyWindow())
    if (last != this && last->contentView()) {
      auto* lc = dynamic_cast<Shim_vHarshbloom_hwnd*>(last->contentView());
      if (!lc || !lc->shimHasBeenDestroyed()) prev = SHIM_H(last->contentView());
    }
  HWND c = contentHandle(this);
  SendMessage(c, WM_ACTIVATE, 1, (LPARAM)prev);
  SendMessage(c, WM_MOUSEACTIVATE, 0, 0);
  // The content view's own menu wins; otherwise this window's default menu becomes the main menu
  // if it is not already.
  HMENU menu = content ? content->shimGetMenu() : nullptr;
  if (!menu) menu = shimDefaultMenu();
  plat::Menu* m = asMenu(menu);
  if (m && plat::app().mainMenu() != m && !SHIM_IsTerminating()) plat::app().setMainMenu(m);
}

void Shim_vHarshbloom_ownerwindow::windowDidResignKey() {
  // Recorded even during termination, so the next window to become key can name this one.
  g_lastKeyWindow = this;
  if (SHIM_IsTerminating()) return;
  SendMessage(contentHandle(this), WM_ACTIVATE, 0, 0);
}

bool Shim_vHarshbloom_ownerwindow::windowShouldClose() {
  plat::Ref<plat::Window> hold(this);
  HWND c = contentHandle(this);
  // WM_CLOSE unhandled (0) falls back to an IDCANCEL command. The window never closes itself here;
  // closing is left to those handlers.
  if (SendMessage(c, WM_CLOSE, 0, 0) == 0) SendMessage(c, WM_COMMAND, IDCANCEL, 0);
  return false;
}

plat::Size Shim_vHarshbloom_ownerwindow::effectiveMinSize() {
  MINMAXINFO mmi;
  memset(&mmi, 0, sizeof mmi);
  // Pre-filled with the window's own minimum, so a procedure that ignores the message keeps it.
  mmi.ptMinTrackSize = POINT{int(minSize().w), int(minSize().h)};
  SendMessage(contentHandle(this), WM_GETMINMAXINFO, 0, (LPARAM)&mmi);
  return {double(mmi.ptMinTrackSize.x), double(mmi.ptMinTrackSize.y)};
}

plat::Size Shim_vHarshbloom_ownerwindow::effectiveMaxSize() {
  // Each size is held to 1..1000000 before being sent. A reply above 999999 keeps the window's own
  // value; for example, an unlimited maximum stays unlimited.
  auto clampDim = [](double v) { return int(std::min(std::max(v, 1.0), 1000000.0)); };
  plat::Size own = maxSize();
  MINMAXINFO mmi;
  memset(&mmi, 0, sizeof mmi);
  mmi.ptMaxTrackSize = POINT{clampDim(own.w), clampDim(own.h)};
  SendMessage(contentHandle(this), WM_GETMINMAXINFO, 0, (LPARAM)&mmi);
  return {mmi.ptMaxTrackSize.x > 999999 ? own.w : double(mmi.ptMaxTrackSize.x),
          mmi.ptMaxTrackSize.y > 999999 ? own.h : double(mmi.ptMaxTrackSize.y)};
}

// --- dialogs

namespace {

SHIM_DialogResourceIndex* findResource(SHIM_DialogResourceIndex* head, const char* resid) {
  // Matches by pointer identity, not by string content.
  for (SHIM_DialogResourceIndex* r = head; r; r = r->next)
    if (r->resid == resid) return r;
  return nullptr;
}

// The window that adopts a new top-level dialog: the parent when it can own
// windows, else the window of a parent view when that can.
Shim_vHarshbloom_ownerwindow* adoptingOwner(plat::Object* parent) {
  if (auto* ow = dynamic_cast<Shim_vHarshbloom_ownerwindow*>(parent)) return ow;
  if (auto* v = dynamic_cast<plat::View*>(parent))
    return dynamic_cast<Shim_vHarshbloom_ownerwindow*>(v->window());
  return nullptr;
}

HWND makeModeless(SHIM_DialogResourceIndex* res, plat::Object* parent, DLGPROC proc, LPARAM param,
                  unsigned forced) {
  unsigned style = forced;
  double w = 10, h = 10;
  if (res) {
    // Resource dialogs get a title, close and minimise buttons, and a resize control on request.
    // Without a resource, the window is 10 by 10 with only the forced styles.
    style |= plat::kStyleTitled | plat::kStyleClosable | plat::kStyleMiniaturizable;
    if (res->windowTypeFlags & SHIM_DLGFLAG_RESIZABLE) style |= plat::kStyleResizable;
    w = res->width;
    h = res->height;
  }
  Shim_vHarshbloom_ownerwindow* owner = adoptingOwner(parent);
  RECT place;
  if (owner)
    GetWindowRect(SHIM_H(owner), &place);
  else
    SHIM_GetViewPort(&place, nullptr, false);
  // Placed 50 right of the owner's or viewport's left edge; y is bottom minus 100 minus height.
  // For example, left 200, bottom 800 and height 300 give 250, 400.
  double x = place.left + 50;
  double y = res ? place.bottom - 100 - h : place.bottom - 110;
  auto* win = new Shim_vHarshbloom_modelesswindow({x, y, w, h}, style);
  plat::Ref<plat::Window> hold(win);
  if (res && res->title) win->setTitle(res->title);
  if (owner) owner->shimAddOwnedWindow(win);
  auto* view = new Shim_vHarshbloom_hwnd();
  view->initChild(res, win, proc, param);
  view->shimSetCreateWindowFlags(int(style));
  HWND result = view->handle();
  view->release();  // the window holds it
  // Shown only if initialisation did not already close the window.
  if (!win->isClosed()) win->display();
  return result;
}

}  // namespace

HWND SHIM_CreateDialog(SHIM_DialogResourceIndex* head, const char* resid, HWND parent,
                       DLGPROC proc, LPARAM param) {
  INT_PTR rid = (INT_PTR)resid;
  unsigned forced = 0;
  int f = 0;
  // A resid equal to the marker plus a value in its low four bits means no resource. Bit 0 adds
  // resizing, and a clear bit 1 or bit 2 adds minimise or close. Example: 0x400005 gives titled,
  // resizable and minimisable, but not closable.
  bool noResource = (rid & ~INT_PTR(15)) == 0x400000;
  if (noResource) {
    f = int(rid & 15);
    rid = 0;
    if (f) {
      forced = plat::kStyleTitled;
      if (f & 1) forced |= plat::kStyleResizable;
      if (!(f & 2)) forced |= plat::kStyleMiniaturizable;
      if (!(f & 4)) forced |= plat::kStyleClosable;
    }
  }
  SHIM_DialogResourceIndex* res = findResource(head, (const char*)rid);
  // A real resid that matches no entry creates nothing and returns nullptr.
  if (rid != 0 && !res) return nullptr;
  plat::Object* parentObj = SHIM_Obj(parent);
  plat::View* parentView = dynamic_cast<plat::View*>(parentObj);
  if (auto* pw = dynamic_cast<plat::Window*>(parentObj)) parentView = pw->contentView();
  // A child view is made only with a parent view and either the resource's child flag or, without
  // a resource, no forced style flags. Everything else becomes a modeless window.
  bool child = res ? (parentView && (res->windowTypeFlags & SHIM_DLGFLAG_CHILD))
                   : (parentView && f == 0);
  if (!child) return makeModeless(res, parentObj, proc, param, forced);
  auto* view = new Shim_vHarshbloom_hwnd();
  view->initChild(res, parentView, proc, param);
  view->shimSetCreateWindowFlags(15);
  HWND result = view->handle();
  view->release();  // the parent holds it
  return result;
}

INT_PTR SHIM_DialogBox(SHIM_DialogResourceIndex* head, const char* resid, HWND parent,
                       DLGPROC proc, LPARAM param) {
  SHIM_DialogResourceIndex* res = findResource(head, resid);
  // Missing resources and child-only resources return -1 without creating anything.
  if (!res || (res->windowTypeFlags & SHIM_DLGFLAG_CHILD)) return -1;
  unsigned style = plat::kStyleTitled | plat::kStyleClosable;
  if (res->windowTypeFlags & SHIM_DLGFLAG_RESIZABLE) style |= plat::kStyleResizable;
  auto* panel = new Shim_vHarshbloom_dialogbox({0, 0, double(res->width), double(res->height)}, style);
  plat::Ref<Shim_vHarshbloom_dialogbox> hold(panel);
  Shim_vHarshbloom_ownerwindow* owner = adoptingOwner(SHIM_Obj(parent));
  if (owner) owner->shimAddOwnedWindow(panel);
  if (res->title) panel->setTitle(res->title);
  // Centred over the window it belongs to, on that window's screen.
  plat::Window* over = owner ? owner : plat::dialogOwnerWindow();
  // Centring over the panel itself is avoided by passing nullptr.
  const plat::Rect place = plat::frameCentredOver(over == panel ? nullptr : over, res->width, res->height);
  panel->setFrameOrigin({place.x, place.y});
  auto* view = new Shim_vHarshbloom_hwnd();
  view->initChild(res, panel, proc, param);
  view->shimSetCreateWindowFlags(int(style));
  HWND content = view->handle();
  view->release();
  // Laid out at 1x, shown at the scale of the program's editor.
  if (!panel->isClosed()) plat::showAtInterfaceScale(panel);
  view->setHidden(false);
  panel->setHidesOnDeactivate(false);
  panel->display();
  // If EndDialog already set a result during initialisation, the panel is closed and the modal
  // loop is never entered.
  if (panel->shimHasModalRetVal()) {
    SendMessage(content, WM_DESTROY, 0, 0);
    panel->close();
    return panel->shimGetModalRetVal();
  }
  // Blocks until EndDialog or another path stops the modal session. The panel is closed afterwards
  // only if it is still open.
  plat::app().runModalForWindow(panel);
  if (!panel->isClosed()) {
    SendMessage(content, WM_DESTROY, 0, 0);
    panel->close();
  }
  return panel->shimGetModalRetVal();
}

void EndDialog(HWND hwnd, INT_PTR result) {
  plat::Window* w = SHIM_WindowOf(hwnd);
  if (!w) return;
  plat::Ref<plat::Window> hold(w);
  // The result is stored even when the dialog is not modal; everything after is done only for the
  // current modal window.
  if (auto* db = dynamic_cast<Shim_vHarshbloom_dialogbox*>(w)) db->shimSetModalRetVal(result);
  if (plat::app().modalWindow() != w) return;
  if (w->contentView()) SendMessage(SHIM_H(w->contentView()), WM_DESTROY, 0, 0);
  const plat::Event* e = plat::app().currentEvent();
  // stopModal is called only while handling an event of this window; abortModal is always called,
  // and then the window closes.
  if (e && e->window.get() == w) plat::app().stopModal();
  plat::app().abortModal();
  w->close();
}

plat::Window* SHIM_CreateModelessFrameForWindow(HWND child, HWND owner, unsigned styleMask) {
  plat::View* v = SHIM_View(child);
  if (!v) return nullptr;
  plat::Ref<plat::View> hold(v);
  Shim_vHarshbloom_ownerwindow* ow = adoptingOwner(SHIM_Obj(owner));
  RECT place;
  if (ow)
    GetWindowRect(SHIM_H(ow), &place);
  else
    SHIM_GetViewPort(&place, nullptr, false);
  plat::Rect b = v->bounds();
  auto* win = new Shim_vHarshbloom_modelesswindow(
      {place.left + 50.0, place.bottom - 100 - b.h, b.w, b.h}, styleMask);
  // The existing view is moved out of its parent into a new modeless window, placed as
  // makeModeless places resource dialogs.
  if (v->superview()) v->removeFromSuperview();
  win->setContentView(v);
  if (ow) ow->shimAddOwnedWindow(win);
  return win;
}
