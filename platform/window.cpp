/*
 * Implements top-level windows: construction creates the backing bitmap and a content view and
 * registers with the application, and attribute setters report changes through
 * app().windowChanged. Ordering, key state and closing go through the application and presenter.
 * sendEvent routes mouse events by hit-testing the content view or to the view that took the mouse
 * down, and key events to the first responder. Drawing is lazy: invalidatePixels grows one dirty
 * pixel rectangle, and displayIfNeeded repaints it by walking the view tree with clipping. Free
 * helpers pick a dialog's owner window and centre a frame over it.
 */
#include "window.h"

#include <math.h>

#include <algorithm>

#include "app.h"
#include "presenter.h"
#include "view.h"

namespace plat {

namespace {
int g_nextWindowNumber = 1;
// Rounds to the nearest pixel and clamps at zero, so 99.5 gives 100 and a negative size gives an
// empty bitmap dimension.
int pixels(double v) { return std::max(0, int(floor(v + 0.5))); }
}  // namespace

// Window numbers come from a counter that only grows, so each window in the process gets its own.
Window::Window(const Rect& contentRect, unsigned styleMask)
    : m_number(g_nextWindowNumber++), m_frame(contentRect), m_style(styleMask) {
  m_backing.resize(pixels(m_frame.w), pixels(m_frame.h), m_background);
  app().registerWindow(this);
  View* content = new View({0, 0, m_frame.w, m_frame.h});
  setContentView(content);
  // Balances the reference taken by new; the retain in setContentView leaves the window as the
  // view's holder.
  content->release();
}

Window::~Window() {
  // Children outlive a destroyed parent unparented; the parent's list must not keep a dangling
  // pointer to this window.
  for (Window* c : m_children) c->m_parent = nullptr;
  if (m_parent) {
    auto& sib = m_parent->m_children;
    sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
  }
  m_mouseDownView.reset();
  m_hoverView.reset();
  if (m_content) {
    m_content->setWindowRecursive(nullptr);
    m_content->release();
  }
}

void Window::setContentView(View* v) {
  if (v == m_content) return;
  if (v) {
    // Retained before removeFromSuperview, which may otherwise delete the view when its superview
    // held the last reference.
    v->retain();
    if (v->superview()) v->removeFromSuperview();
    // A view that is another window's content is taken from that window, so it never serves as
    // content in two windows.
    if (v->window() && v->window() != this && v->window()->m_content == v)
      v->window()->setContentView(nullptr);
  }
  View* old = m_content;
  m_content = nullptr;
  if (old) {
    old->setWindowRecursive(nullptr);
    old->release();
  }
  m_content = v;
  if (v) {
    v->setFrame({0, 0, m_frame.w, m_frame.h});
    v->setWindowRecursive(this);
    // A new content view is always sized to the window's content area and fully invalidated,
    // whatever frame it had.
    v->setNeedsDisplay(true);
  }
  invalidatePixels({0, 0, m_frame.w, m_frame.h});
}

void Window::setFrame(const Rect& f, bool display) {
  if (f == m_frame) return;
  bool resized = f.w != m_frame.w || f.h != m_frame.h;
  bool moved = f.x != m_frame.x || f.y != m_frame.y;
  m_frame = f;
  // Only a size change rebuilds the backing and redraws; a pure move keeps the pixels.
  if (resized) {
    m_backing.resize(pixels(f.w), pixels(f.h), m_background);
    if (m_content) m_content->setFrame({0, 0, f.w, f.h});
    invalidatePixels({0, 0, f.w, f.h});
  }
  // The application hears of the change before the subclass hooks run.
  app().windowChanged(this);
  if (resized) windowDidResize();
  if (moved) windowDidMove();
  if (display) displayIfNeeded();
}

void Window::setFrameOrigin(const Point& p) { setFrame({p.x, p.y, m_frame.w, m_frame.h}, false); }

double Window::contentScale() const { return m_content ? m_content->scale() : 1.0; }

// Ignores non-positive and NaN scales and unchanged ones. Example: a 400x300 content at scale 1
// set to 2 keeps 400x300 units, so the window becomes 800x600 and its origin shifts by (400-800)/2
// = -200 in x and -150 in y to keep its middle.
void Window::setContentScale(double s) {
  if (!m_content || !(s > 0) || s == m_content->scale()) return;
  Ref<Window> hold(this);
  // Read before setScale, while bounds still reflect the old scale.
  const Rect units = m_content->bounds();
  m_content->setScale(s);
  const double w = std::max(1.0, floor(units.w * s + 0.5)), h = std::max(1.0, floor(units.h * s + 0.5));
  Rect f{floor(m_frame.x + (m_frame.w - w) / 2), floor(m_frame.y + (m_frame.h - h) / 2), w, h};
  // On the screen its middle was on, as far as it fits.
  const std::vector<Screen> screens = app().screens();
  if (!screens.empty()) {
    Rect area = screens[0].visibleFrame;
    const Point mid{m_frame.x + m_frame.w / 2, m_frame.y + m_frame.h / 2};
    // Falls back to the first screen when no screen frame contains the middle.
    for (const Screen& sc : screens)
      if (sc.frame.contains(mid)) area = sc.visibleFrame;
    // The outer max and min are applied last, so a window wider than the area keeps its left edge
    // on screen and one taller keeps its top (y grows upward).
    f.x = std::max(area.x, std::min(f.x, area.maxX() - w));
    f.y = std::min(area.maxY() - h, std::max(f.y, area.y));
  }
  setFrame(f, true);
  // Invalidated again because setFrame redraws only on a size change; rounding can leave the size
  // unchanged while the drawing scale differs.
  invalidatePixels({0, 0, m_frame.w, m_frame.h});
  displayIfNeeded();
}

void Window::setStyleMask(unsigned s) {
  m_style = s;
  app().windowChanged(this);
}

void Window::setTitle(const std::string& t) {
  if (t == m_title) return;
  m_title = t;
  app().windowChanged(this);
}

void Window::setRepresentedFilename(const std::string& f) {
  if (f == m_represented) return;
  m_represented = f;
  app().windowChanged(this);
}

void Window::setDocumentEdited(bool e) {
  if (e == m_edited) return;
  m_edited = e;
  app().windowChanged(this);
}

void Window::setLevel(int level) {
  if (level == m_level) return;
  m_level = level;
  // Only a visible window is re-ordered into its new level.
  if (m_visible) app().orderWindow(this, true);
  app().windowChanged(this);
}

void Window::setAlphaValue(double a) {
  m_alpha = std::max(0.0, std::min(1.0, a));
  app().windowChanged(this);
}

void Window::setBackgroundColor(uint32_t argb) {
  m_background = argb;
  invalidatePixels({0, 0, m_frame.w, m_frame.h});
}

void Window::orderFront() {
  if (m_closed) return;
  Ref<Window> hold(this);
  bool wasVisible = m_visible;
  // Showing always ends the miniaturized state; a full redraw and the presenter's windowShown come
  // only when it was hidden.
  m_visible = true;
  m_miniaturized = false;
  app().orderWindow(this, true);
  if (!wasVisible) {
    invalidatePixels({0, 0, m_frame.w, m_frame.h});
    if (Presenter* p = app().presenter()) p->windowShown(this);
  }
}

void Window::orderOut() {
  if (!m_visible) return;
  Ref<Window> hold(this);
  m_visible = false;
  app().removeFromOrder(this);
  if (Presenter* p = app().presenter()) p->windowHidden(this);
  // Key status passes to the first window in the application's order that can take it, or to none.
  if (isKeyWindow()) {
    Window* next = nullptr;
    for (Window* w : app().orderedWindows())
      if (w != this && w->canBecomeKeyWindow()) {
        next = w;
        break;
      }
    app().setKeyWindow(next);
  }
}

void Window::makeKeyAndOrderFront() {
  orderFront();
  makeKeyWindow();
}

void Window::makeKeyWindow() {
  if (m_closed || !canBecomeKeyWindow()) return;
  app().setKeyWindow(this);
}

void Window::miniaturize() {
  if (!m_visible) return;
  orderOut();
  // Set after orderOut, because orderFront clears it and deminiaturize relies on it.
  m_miniaturized = true;
}

void Window::deminiaturize() {
  if (m_miniaturized) makeKeyAndOrderFront();
}

bool Window::isKeyWindow() const { return app().keyWindow() == this; }
bool Window::isMainWindow() const { return app().mainWindow() == this; }

void Window::close() {
  if (m_closed) return;
  // The hold keeps the window alive to the end, since unregisterWindow drops the application's
  // reference.
  Ref<Window> hold(this);
  windowWillClose();
  orderOut();
  if (m_parent) m_parent->removeChildWindow(this);
  // Iterates a copy because removeChildWindow erases from m_children.
  for (Window* c : std::vector<Window*>(m_children)) removeChildWindow(c);
  m_closed = true;
  if (Presenter* p = app().presenter()) p->windowClosed(this);
  app().unregisterWindow(this);
}

void Window::performClose() {
  Ref<Window> hold(this);
  if (windowShouldClose()) close();
}

void Window::addChildWindow(Window* child) {
  // Ignores null, self and an existing child; a child of another window is moved here.
  if (!child || child == this || child->m_parent == this) return;
  if (child->m_parent) child->m_parent->removeChildWindow(child);
  child->m_parent = this;
  m_children.push_back(child);
  if (child->m_visible) app().orderWindow(child, true);
}

void Window::removeChildWindow(Window* child) {
  auto it = std::find(m_children.begin(), m_children.end(), child);
  if (it == m_children.end()) return;
  m_children.erase(it);
  child->m_parent = nullptr;
}

bool Window::makeFirstResponder(View* v) {
  // Re-selecting the current responder succeeds without calling resign or become.
  if (v == m_firstResponder) return true;
  if (v && (v->window() != this || !v->acceptsFirstResponder())) return false;
  Ref<Window> hold(this);
  if (m_firstResponder) {
    Ref<View> old(m_firstResponder);
    if (!old->resignFirstResponder()) return false;
    // If resignFirstResponder itself changed the responder, that change stands and the result says
    // whether it is now `v`.
    if (m_firstResponder != old.get()) return m_firstResponder == v;
  }
  m_firstResponder = nullptr;
  if (!v) return true;
  Ref<View> nv(v);
  // Set before becomeFirstResponder so the view already sees itself as first responder; on refusal
  // it is cleared only when the call did not change it.
  m_firstResponder = v;
  if (!v->becomeFirstResponder()) {
    if (m_firstResponder == v) m_firstResponder = nullptr;
    return false;
  }
  return true;
}

void Window::viewLeaving(View* v) {
  // Drops every pointer inside the leaving subtree; isDescendantOf is true for `v` itself.
  if (m_firstResponder && m_firstResponder->isDescendantOf(v)) m_firstResponder = nullptr;
  if (m_defaultButton && m_defaultButton->isDescendantOf(v)) m_defaultButton = nullptr;
  if (m_mouseDownView && m_mouseDownView->isDescendantOf(v)) m_mouseDownView.reset();
  if (m_hoverView && m_hoverView->isDescendantOf(v)) m_hoverView.reset();
}

void Window::updateMouseTracking(const Event& e) {
  View* hit = nullptr;
  // MouseExited leaves hit null, so the hover view is exited without a new one.
  if (e.type != EventType::MouseExited && m_content) hit = m_content->hitTest(e.location);
  while (hit && !hit->tracksMouse()) hit = hit->superview();
  if (hit == m_hoverView.get()) return;
  Ref<View> old = m_hoverView;
  m_hoverView = hit;
  if (old) old->mouseExited(e);
  // Checked again because mouseExited may change the hover view.
  if (hit && m_hoverView.get() == hit) hit->mouseEntered(e);
}

void Window::sendEvent(const Event& e) {
  Ref<Window> hold(this);
  if (!m_content) return;
  switch (e.type) {
    case EventType::LeftMouseDown:
    case EventType::RightMouseDown:
    case EventType::OtherMouseDown: {
      Ref<View> view(m_content->hitTest(e.location));
      bool wasKey = isKeyWindow();
      // A click on an inactive window activates it first; the view receives the click only when
      // acceptsFirstMouse agrees.
      if (!wasKey) makeKeyAndOrderFront();
      if (!view) return;
      if (!wasKey && !view->acceptsFirstMouse(e)) return;
      m_mouseDownView = view;
      if (e.type == EventType::LeftMouseDown) view->mouseDown(e);
      else if (e.type == EventType::RightMouseDown) view->rightMouseDown(e);
      else view->otherMouseDown(e);
      return;
    }
    case EventType::LeftMouseUp:
    case EventType::RightMouseUp:
    case EventType::OtherMouseUp:
    case EventType::LeftMouseDragged:
    case EventType::RightMouseDragged:
    case EventType::OtherMouseDragged: {
      // Drags and releases go to the view that took the mouse down, even outside it; with none, to
      // the view under the mouse.
      Ref<View> view = m_mouseDownView ? m_mouseDownView : Ref<View>(m_content->hitTest(e.location));
      // Tracking ends only when isMouseButtonDown(-1) reports false, so releasing one of several
      // held buttons keeps the view.
      if (e.isMouseUp() && !app().isMouseButtonDown(-1)) m_mouseDownView.reset();
      if (!view) return;
      switch (e.type) {
        case EventType::LeftMouseUp: view->mouseUp(e); break;
        case EventType::RightMouseUp: view->rightMouseUp(e); break;
        case EventType::OtherMouseUp: view->otherMouseUp(e); break;
        case EventType::LeftMouseDragged: view->mouseDragged(e); break;
        case EventType::RightMouseDragged: view->rightMouseDragged(e); break;
        default: view->otherMouseDragged(e); break;
      }
      return;
    }
    case EventType::MouseMoved:
    case EventType::MouseEntered:
    case EventType::MouseExited: {
      updateMouseTracking(e);
      // Entered and exited events only update hover tracking; mouseMoved is delivered only with
      // acceptsMouseMovedEvents.
      if (e.type != EventType::MouseMoved || !m_acceptsMouseMoved) return;
      Ref<View> view(m_content->hitTest(e.location));
      if (view) view->mouseMoved(e);
      return;
    }
    case EventType::ScrollWheel:
    case EventType::Magnify:
    case EventType::Swipe:
    case EventType::Rotate: {
      Ref<View> view(m_content->hitTest(e.location));
      if (!view) return;
      if (e.type == EventType::ScrollWheel) view->scrollWheel(e);
      else view->gesture(e);
      return;
    }
    case EventType::KeyDown:
    case EventType::KeyUp:
    case EventType::FlagsChanged: {
      // Keys go only to the first responder; with none they are dropped here.
      Ref<View> view(m_firstResponder);
      if (!view) return;
      if (e.type == EventType::KeyDown) view->keyDown(e);
      else if (e.type == EventType::KeyUp) view->keyUp(e);
      else view->flagsChanged(e);
      return;
    }
    default: return;
  }
}

bool Window::wantsKeyboard() const { return m_firstResponder && m_firstResponder->wantsKeyboard(); }

void Window::keyboardLeft() {
  if (Ref<View> v = Ref<View>(m_firstResponder)) v->keyboardLeft();
}

void Window::invalidatePixels(const Rect& r) {
  Rect full{0, 0, double(m_backing.width()), double(m_backing.height())};
  // Clipped to the backing bitmap, so a 0,0,100,100 rectangle on a 50x50 window marks 0,0,50,50;
  // successive marks merge into one bounding rectangle.
  m_dirtyPixels = m_dirtyPixels.unite(r.intersect(full));
}

void Window::drawView(View* v, DrawContext& ctx, const Rect& dirtyPixels) {
  // A hidden view skips its whole subtree.
  if (v->isHidden()) return;
  Rect vr = v->pixelRectInWindow().intersect(ctx.clipPixels());
  if (vr.isEmpty()) return;
  ctx.save();
  ctx.setClipPixels(vr);
  ctx.setTransform(v->pixelTransform());
  Rect clip = ctx.clipPixels();
  Point a = v->windowPixelsToLocal({clip.x, clip.y});
  Point b = v->windowPixelsToLocal({clip.maxX(), clip.maxY()});
  // Converting both clip corners and taking min and abs gives a proper rectangle whether or not
  // the view is flipped.
  Rect local{std::min(a.x, b.x), std::min(a.y, b.y), fabs(b.x - a.x), fabs(b.y - a.y)};
  Ref<View> hold(v);
  // Cleared before draw so a view that marks itself during drawing stays dirty.
  v->clearNeedsDisplay();
  v->draw(ctx, local);
  // Copied as references so drawing may add or remove subviews; views that left this superview
  // meanwhile are skipped.
  std::vector<Ref<View>> subs(v->subviews().begin(), v->subviews().end());
  for (auto& s : subs) {
    if (s->superview() != v) continue;
    ctx.save();
    // Each subview starts from this view's clip, not the previous sibling's.
    ctx.setClipPixels(clip);
    drawView(s.get(), ctx, dirtyPixels);
    ctx.restore();
  }
  ctx.restore();
}

void Window::displayIfNeeded() {
  // While out of sight the dirty area is kept for the pass that runs on return.
  if (m_outOfSight || m_dirtyPixels.isEmpty() || !m_content) return;
  Ref<Window> hold(this);
  Rect d = m_dirtyPixels;
  // Cleared before drawing so invalidations made while drawing wait for the next pass.
  m_dirtyPixels = {};
  DrawContext ctx(&m_backing);
  ctx.setClipPixels(d);
  // An opaque window forces the background's alpha byte to full.
  ctx.clearRect(ctx.clipPixels(), m_opaque ? (m_background | 0xFF000000u) : m_background);
  Ref<View> content(m_content);
  drawView(content.get(), ctx, d);
  m_lastDisplayed = d;
  ++m_displayCount;
  if (Presenter* p = app().presenter()) p->windowDisplayed(this);
}

namespace {
void tellSight(View* v, bool out) {
  Ref<View> hold(v);
  v->windowSightChanged(out);
  // Parents hear before their children; the subviews are copied so handlers may change them.
  for (View* s : std::vector<View*>(v->subviews())) tellSight(s, out);
}
}  // namespace

void Window::setOutOfSight(bool out) {
  if (out == m_outOfSight) return;
  m_outOfSight = out;
  if (m_content) tellSight(m_content, out);
  // Coming back into sight runs the pending display at once.
  if (!out) displayIfNeeded();
}

void Window::display() {
  invalidatePixels({0, 0, m_frame.w, m_frame.h});
  displayIfNeeded();
}

Window* dialogOwnerWindow() {
  auto owns = [](Window* w) {
    return w && !w->isClosed() && w->isVisible() && (w->styleMask() & kStyleTitled) &&
           w->level() < kLevelPopUpMenu;
  };
  // The first of the modal, key and main windows that is open, visible, titled and below menu
  // level.
  for (Window* w : {app().modalWindow(), app().keyWindow(), app().mainWindow()})
    if (owns(w)) return w;
  return nullptr;
}

Rect frameCentredOver(const Window* owner, double w, double h) {
  const std::vector<Screen> screens = app().screens();
  Rect scr = screens.empty() ? Rect{0, 0, 1600, 1200} : screens[0].visibleFrame;
  // With no owner the frame is centred on the first screen (1600x1200 when none) and raised by
  // h/4, so a 400-high dialog sits 100 above the middle.
  if (!owner) return {floor(scr.x + (scr.w - w) / 2), floor(scr.y + (scr.h - h) / 2 + h / 4), w, h};
  Rect o = owner->frame();
  // The main window shows the menu strip above its content.
  if (owner == app().mainWindow() && app().mainMenu() && app().presenter()) o.h += menuStripHeight();
  const Point middle{o.x + o.w / 2, o.y + o.h / 2};
  for (const Screen& s : screens)
    if (s.frame.contains(middle)) scr = s.visibleFrame;
  double x = floor(o.x + (o.w - w) / 2), y = floor(o.y + (o.h - h) / 2);
  // Kept on the screen; a dialog larger than the screen shows its top left.
  x = std::max(scr.x, std::min(x, scr.maxX() - w));
  y = std::min(scr.maxY() - h, std::max(y, scr.y));
  return {x, y, w, h};
}

}  // namespace plat
