/*
 * Keeps a tree of views and maps between each view's coordinates and its window's pixels. Each
 * view retains its subviews and records its superview and window. Adding and removing keep those
 * pointers, the reference counts and the move hooks in step. Coordinates combine the frame, the
 * bounds origin, a per-view scale and an optional y-up orientation into window pixels (y down).
 * Redraw requests are clipped, accumulated per view and passed to the window in pixels. Hit
 * testing searches the last-added subview first, and events no view takes climb the superview
 * chain; keys end at the window.
 */
#include "view.h"

#include <math.h>

#include <algorithm>

#include "window.h"

namespace plat {

View::View(const Rect& frame) : m_frame(frame) {}

// Detaches each child before dropping the reference taken in insertSubviewAt, so a child kept
// alive elsewhere no longer points here and its window hears it leave.
View::~View() {
  for (View* v : m_subviews) {
    v->m_super = nullptr;
    v->setWindowRecursive(nullptr);
    v->release();
  }
}

void View::addSubview(View* v) { addSubview(v, Place::Above, nullptr); }

void View::addSubview(View* v, Place place, View* relativeTo) {
  // Adding an ancestor would make a cycle, so it is refused like null and the view itself.
  if (!v || v == this || isDescendantOf(v)) return;
  // Keeps v alive while its old superview drops its reference.
  Ref<View> hold(v);
  if (v->m_super) v->removeFromSuperview();
  size_t index;
  int rel = relativeTo ? indexOfSubview(relativeTo) : -1;
  if (rel < 0)
    index = place == Place::Above ? m_subviews.size() : 0;
  else
    index = place == Place::Above ? size_t(rel) + 1 : size_t(rel);
  insertSubviewAt(v, index);
}

void View::insertSubviewAt(View* v, size_t index) {
  // Balanced by the release in removeFromSuperview or in the destructor.
  v->retain();
  m_subviews.insert(m_subviews.begin() + std::min(index, m_subviews.size()), v);
  v->m_super = this;
  if (v->m_window != m_window) v->setWindowRecursive(m_window);
  v->viewDidMoveToSuperview();
  didAddSubview(v);
  v->setNeedsDisplay(true);
}

void View::removeFromSuperview() {
  View* sup = m_super;
  if (!sup) return;
  // Keeps this view alive to the end, since release below drops the superview's reference.
  Ref<View> hold(this);
  sup->willRemoveSubview(this);
  if (m_super != sup) return;  // moved by the hook
  // The area the view covered is repainted in the superview.
  sup->setNeedsDisplayInRect(m_frame);
  auto it = std::find(sup->m_subviews.begin(), sup->m_subviews.end(), this);
  if (it != sup->m_subviews.end()) sup->m_subviews.erase(it);
  m_super = nullptr;
  setWindowRecursive(nullptr);
  viewDidMoveToSuperview();
  release();  // the superview's reference
}

bool View::isDescendantOf(const View* ancestor) const {
  for (const View* v = this; v; v = v->m_super)
    if (v == ancestor) return true;
  return false;
}

int View::indexOfSubview(const View* v) const {
  for (size_t i = 0; i < m_subviews.size(); ++i)
    if (m_subviews[i] == v) return int(i);
  return -1;
}

void View::setWindowRecursive(Window* w) {
  Window* old = m_window;
  // The old window hears each view of the subtree leave before any pointer changes. The move hook
  // runs only on a real change, for children before their parent.
  if (old && old != w) old->viewLeaving(this);
  m_window = w;
  for (View* v : m_subviews) v->setWindowRecursive(w);
  if (old != w) viewDidMoveToWindow();
}

void View::setFrame(const Rect& f) {
  Rect old = m_frame;
  if (old == f) return;
  // Both the old and the new area are repainted in the superview; a root repaints itself.
  if (m_super) m_super->setNeedsDisplayInRect(old);
  m_frame = f;
  if (m_super)
    m_super->setNeedsDisplayInRect(f);
  else
    setNeedsDisplay(true);
  if (m_super) m_super->subviewGeometryChanged(this);
}

void View::setBoundsOrigin(const Point& p) {
  if (p.x == m_boundsOrigin.x && p.y == m_boundsOrigin.y) return;
  m_boundsOrigin = p;
  setNeedsDisplay(true);
  if (m_super) m_super->subviewGeometryChanged(this);
}

Point View::pixelOrigin() const {
  if (!m_super) return {0, 0};
  // The frame corner that shows at the top: the minimum y under a flipped superview, otherwise y +
  // h. A root sits at (0, 0).
  Point corner = m_super->isFlipped() ? Point{m_frame.x, m_frame.y}
                                      : Point{m_frame.x, m_frame.y + m_frame.h};
  return m_super->localToWindowPixels(corner);
}

void View::setScale(double s) {
  // Rejects zero, negative and NaN scales.
  if (!(s > 0) || s == m_scale) return;
  m_scale = s;
  setNeedsDisplay(true);
  if (m_super) m_super->subviewGeometryChanged(this);
}

double View::pixelScale() const {
  double k = 1;
  // Includes this view's own scale: a root at 2 with a child at 1.5 gives 3 for the child.
  for (const View* v = this; v; v = v->m_super) k *= v->m_scale;
  return k;
}

namespace {
// Window pixels per unit of the superview's coordinates (the frame's units).
double frameScale(const View* v) { return v->superview() ? v->superview()->pixelScale() : 1.0; }
}  // namespace

Point View::localToWindowPixels(const Point& p) const {
  Point tl = pixelOrigin();
  const double k = pixelScale();
  double x = tl.x + (p.x - m_boundsOrigin.x) * k;
  // For a y-up view with tl.y 10, frame height 100 and both scales 2: y 0 maps to 210 (its bottom)
  // and y 100 maps to 10.
  double y = isFlipped() ? tl.y + (p.y - m_boundsOrigin.y) * k
                         : tl.y + m_frame.h * frameScale(this) - (p.y - m_boundsOrigin.y) * k;
  return {x, y};
}

Point View::windowPixelsToLocal(const Point& q) const {
  Point tl = pixelOrigin();
  const double k = pixelScale();
  double x = (q.x - tl.x) / k + m_boundsOrigin.x;
  // The exact inverse of localToWindowPixels.
  double y = isFlipped() ? (q.y - tl.y) / k + m_boundsOrigin.y
                         : (m_frame.h * frameScale(this) - (q.y - tl.y)) / k + m_boundsOrigin.y;
  return {x, y};
}

namespace {
// Height of the tree's root: the window content height that turns window
// pixels (y down) into window base coordinates (y up).
double rootHeight(const View* v) {
  while (v->superview()) v = v->superview();
  // The root's frame height is taken as the window's content height.
  return v->frame().h;
}
}  // namespace

Point View::convertToWindow(const Point& p) const {
  Point q = localToWindowPixels(p);
  return {q.x, rootHeight(this) - q.y};
}

Point View::convertFromWindow(const Point& p) const {
  return windowPixelsToLocal({p.x, rootHeight(this) - p.y});
}

Point View::convertPoint(const Point& p, const View* from) const {
  // A null view means window coordinates.
  if (!from) return convertFromWindow(p);
  return windowPixelsToLocal(from->localToWindowPixels(p));
}

Rect View::convertRect(const Rect& r, const View* from) const {
  Point a = convertPoint({r.x, r.y}, from);
  Point b = convertPoint({r.x + r.w, r.y + r.h}, from);
  // Flipping can swap the corners, so the rectangle is rebuilt from the minimums.
  return {std::min(a.x, b.x), std::min(a.y, b.y), fabs(b.x - a.x), fabs(b.y - a.y)};
}

Rect View::convertRectToWindow(const Rect& r) const {
  Point a = convertToWindow({r.x, r.y});
  Point b = convertToWindow({r.x + r.w, r.y + r.h});
  return {std::min(a.x, b.x), std::min(a.y, b.y), fabs(b.x - a.x), fabs(b.y - a.y)};
}

Rect View::pixelRectInWindow() const {
  Point tl = pixelOrigin();
  const double f = frameScale(this);
  return {tl.x, tl.y, m_frame.w * f, m_frame.h * f};
}

DrawContext::Transform View::pixelTransform() const {
  Point tl = pixelOrigin();
  const double k = pixelScale();
  if (isFlipped()) return {tl.x - m_boundsOrigin.x * k, tl.y - m_boundsOrigin.y * k, 1, k};
  // The same mapping as localToWindowPixels, as one transform: for a y-up view the origin sits at
  // the bottom pixel edge and -1 reverses y.
  return {tl.x - m_boundsOrigin.x * k, tl.y + m_frame.h * frameScale(this) + m_boundsOrigin.y * k,
          -1, k};
}

void View::setHidden(bool hidden) {
  if (m_hidden == hidden) return;
  m_hidden = hidden;
  if (m_super) m_super->setNeedsDisplayInRect(m_frame);
  // The window hears the view leave once it is hidden; showing it again repaints it.
  if (hidden && m_window) m_window->viewLeaving(this);
  if (!hidden) setNeedsDisplay(true);
}

bool View::isHiddenOrHasHiddenAncestor() const {
  for (const View* v = this; v; v = v->m_super)
    if (v->m_hidden) return true;
  return false;
}

void View::setNeedsDisplay(bool yes) {
  if (yes)
    setNeedsDisplayInRect(bounds());
  else
    clearNeedsDisplay();
}

void View::setNeedsDisplayInRect(const Rect& r) {
  // Clipped to the bounds: a rectangle outside them marks nothing. Rectangles accumulate in
  // m_dirty until clearNeedsDisplay.
  Rect own = r.intersect(bounds());
  if (own.isEmpty()) return;
  m_needsDisplay = true;
  m_dirty = m_dirty.unite(own);
  if (m_window) {
    Point a = localToWindowPixels({own.x, own.y});
    Point b = localToWindowPixels({own.x + own.w, own.y + own.h});
    m_window->invalidatePixels(
        {std::min(a.x, b.x), std::min(a.y, b.y), fabs(b.x - a.x), fabs(b.y - a.y)});
  }
}

void View::clearNeedsDisplay() {
  m_needsDisplay = false;
  m_dirty = {};
}

void View::displayIfNeeded() {
  if (m_window) m_window->displayIfNeeded();
}

void View::draw(DrawContext&, const Rect&) {}

// Takes the point in the superview's coordinates, or in window coordinates for a root. A hidden
// view hides its whole subtree, and the last-added subview is tried first.
View* View::hitTest(const Point& pointInSuperview) {
  if (m_hidden) return nullptr;
  Point local = m_super ? convertPoint(pointInSuperview, m_super) : convertFromWindow(pointInSuperview);
  if (!bounds().contains(local)) return nullptr;
  for (size_t i = m_subviews.size(); i-- > 0;) {
    if (View* hit = m_subviews[i]->hitTest(local)) return hit;
  }
  return this;
}

// Default event handlers pass the event to the superview; at a root without a superview it is
// dropped.
#define PLAT_FORWARD(name) \
  void View::name(const Event& e) { \
    if (m_super) m_super->name(e); \
  }
PLAT_FORWARD(mouseDown)
PLAT_FORWARD(mouseUp)
PLAT_FORWARD(mouseDragged)
PLAT_FORWARD(rightMouseDown)
PLAT_FORWARD(rightMouseUp)
PLAT_FORWARD(rightMouseDragged)
PLAT_FORWARD(otherMouseDown)
PLAT_FORWARD(otherMouseUp)
PLAT_FORWARD(otherMouseDragged)
PLAT_FORWARD(mouseMoved)
PLAT_FORWARD(scrollWheel)
PLAT_FORWARD(flagsChanged)
PLAT_FORWARD(gesture)
#undef PLAT_FORWARD

// Keys no view took end with the window.
void View::keyDown(const Event& e) {
  // Climbs the chain; the root hands an untaken key to the window.
  if (m_super)
    m_super->keyDown(e);
  else if (m_window)
    m_window->keyNotTaken(e);
}

void View::keyUp(const Event& e) {
  if (m_super)
    m_super->keyUp(e);
  else if (m_window)
    m_window->keyNotTaken(e);
}

}  // namespace plat
