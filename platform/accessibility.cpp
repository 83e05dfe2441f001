/*
 * Answers the accessibility questions for any object. Windows get fixed answers here, objects
 * deriving from Accessible answer for themselves, and other views fall back to accessible_default,
 * which works out role, name, states, label links, actions and geometry from the view's class and
 * its siblings. Each public accessible* function checks in that order: Window, then Accessible,
 * then View, with a fallback value for anything else. unignoredObjects and unignoredAncestor skip
 * ignored objects, AccessibleElement and AccessibleMenu build trees for parts a view draws itself,
 * and changes reach the bridge through the listener stored by setAccessibilityChangeListener.
 */
#include "accessibility.h"

#include <math.h>

#include <algorithm>

#include "app.h"
#include "controls.h"
#include "menu.h"
#include "text.h"
#include "view.h"
#include "window.h"

namespace plat {

// The pointers stay valid only while this list still holds its Refs.
std::vector<Object*> ObjectList::raw() const {
  std::vector<Object*> out;
  for (const Ref<Object>& r : items) out.push_back(r.get());
  return out;
}

namespace {

// Null means the object has no answers of its own, so the defaults apply.
Accessible* selfDescribing(Object* o) { return dynamic_cast<Accessible*>(o); }

// Bounds go to window coordinates and then to screen coordinates; a null view or one outside any
// window gives an empty rect.
Rect screenRectOfView(View* v) {
  Window* w = v ? v->window() : nullptr;
  if (!w) return {};
  Rect r = v->convertRectToWindow(v->bounds());
  Point p = w->convertToScreen({r.x, r.y});
  return {p.x, p.y, r.w, r.h};
}

// The bridge's ear for changes, set while it runs.
void (*g_changed)(Object*, AccessibleChange) = nullptr;

// A text that labels something: shown, not typed into, and saying
// something.
bool isLabel(View* v) {
  // An empty static field never counts, so it can never name a neighbour.
  auto* f = dynamic_cast<TextField*>(v);
  return f && !f->isEditable() && !f->isHidden() && !f->stringValue().empty();
}

// Controls a label beside them names: those whose own title says nothing
// of what they set.
bool takesLabel(View* v) {
  // Hidden controls never take a label, and non-editable fields are labels themselves, not
  // labelled.
  if (!v || v->isHidden()) return false;
  if (dynamic_cast<PopUpButton*>(v) || dynamic_cast<Slider*>(v)) return true;
  auto* f = dynamic_cast<TextField*>(v);
  return f && f->isEditable();
}

// The menu of a pop-up button as a list of its items, kept with the button.
AccessibleMenu* popUpList(PopUpButton* b) {
  // The list lives in the button's slot, so repeated queries return the same element; once the
  // slot holds it, release() drops the reference that new gave it.
  Ref<Object>& slot = b->accessibleList();
  auto* list = dynamic_cast<AccessibleMenu*>(slot.get());
  if (!list) {
    list = new AccessibleMenu(b, AccessibleRole::Menu);
    slot = list;
    list->release();
  }
  // Refreshed on every call so the items follow the current menu and selection; refresh reports
  // only what differs.
  list->refresh(b->menu(), b->indexOfSelectedItem());
  return list;
}

// The application's menu on the strip above the main window's content.
class MenuBarElement : public AccessibleMenu {
public:
  // Its owner is the content view, so owner() and its items' frames hang on that view.
  explicit MenuBarElement(Window* w)
      : AccessibleMenu(w->contentView(), AccessibleRole::MenuBar), m_window(w) {
    setStates(kAccessibleEnabled);
  }
  Window* window() const { return m_window; }
  // The strip sits just above the window's frame in bottom-left screen coordinates: a window at
  // y=100 with height 400 gives a bar from y=500 to y=522.
  Rect accessibilityFrame() override {
    // m_window is not retained, so it is checked before each use.
    if (!Object::isLive(m_window)) return {};
    const Rect f = m_window->frame();
    return {f.x, f.y + f.h, f.w, double(kStripHeight)};
  }
  Object* accessibilityParent() override { return Object::isLive(m_window) ? m_window : nullptr; }
  static constexpr int kStripHeight = 22;

private:
  Window* m_window;  // not retained: the bar goes with it
};

// The bar of the window that shows the strip (the program's titled main
// window, while a presenter shows it), else null.
MenuBarElement* menuBarOf(Window* w) {
  // One bar shared by all windows, held across calls.
  static Ref<MenuBarElement> bar;
  Menu* menu = app().mainMenu();
  // A bar needs a presenter, a main menu and a titled window that is not a panel and has a content
  // view.
  if (!w || !app().presenter() || !menu || w->isPanel() || !(w->styleMask() & kStyleTitled) ||
      !w->contentView())
    return nullptr;
  // The strip stays with its window while pop-ups pass through being main.
  const bool kept = bar && Object::isLive(bar->window()) && !bar->window()->isClosed();
  // A kept bar answers only for its own window; without one, only the main window gets a new bar.
  if (kept && bar->window() != w) return nullptr;
  if (!kept && w != app().mainWindow()) return nullptr;
  // Rebuilt when none is kept or the window's content view changed, since an element's owner is
  // fixed when it is made.
  if (!kept || bar->owner() != w->contentView())
    bar = Ref<MenuBarElement>::adopt(new MenuBarElement(w));
  // -1: no item lit.
  bar->refresh(menu, -1);
  return bar.get();
}

// The menu bar, when there is one, comes before the content view.
std::vector<Object*> windowChildren(Window* w) {
  std::vector<Object*> out;
  if (MenuBarElement* bar = menuBarOf(w)) out.push_back(bar);
  if (w->contentView()) out.push_back(w->contentView());
  return out;
}

}  // namespace

namespace accessible_default {

// Null and every other view are ignored, so their children stand in their place.
bool isIgnored(View* v) {
  if (!v) return true;
  if (dynamic_cast<Control*>(v) || dynamic_cast<TextView*>(v) || dynamic_cast<Box*>(v) ||
      dynamic_cast<ScrollView*>(v))
    return false;
  return true;  // containers and views that draw what they like
}

// The pop-up test comes before the kind switch, so a pop-up button is never reported as a push
// button.
AccessibleRole role(View* v) {
  if (auto* b = dynamic_cast<Button*>(v)) {
    if (dynamic_cast<PopUpButton*>(v)) return AccessibleRole::PopUpButton;
    switch (b->kind()) {
      case Button::Kind::CheckBox: return AccessibleRole::CheckBox;
      case Button::Kind::Radio: return AccessibleRole::RadioButton;
      default: return AccessibleRole::PushButton;
    }
  }
  if (dynamic_cast<ComboBox*>(v)) return AccessibleRole::ComboBox;
  if (auto* f = dynamic_cast<TextField*>(v))
    return f->isEditable() ? AccessibleRole::TextField : AccessibleRole::Label;
  if (dynamic_cast<Slider*>(v)) return AccessibleRole::Slider;
  if (dynamic_cast<TextView*>(v)) return AccessibleRole::TextArea;
  if (dynamic_cast<Box*>(v)) return AccessibleRole::Group;
  if (dynamic_cast<ScrollView*>(v)) return AccessibleRole::ScrollArea;
  return AccessibleRole::Unknown;
}

// A control that takes a label is named only by that label, never by its own value, and gets ""
// without one; the cast holds because labelOf returns only views that pass isLabel.
std::string name(View* v) {
  if (takesLabel(v)) {
    View* label = labelOf(v);
    return label ? static_cast<Control*>(label)->stringValue() : std::string();
  }
  if (auto* c = dynamic_cast<Control*>(v)) return c->stringValue();
  if (auto* b = dynamic_cast<Box*>(v)) return b->title();
  return std::string();
}

View* labelOf(View* control) {
  View* parent = control ? control->superview() : nullptr;
  if (!parent || !takesLabel(control)) return nullptr;
  const Rect c = control->frame();
  // In the parent's coordinates, top down.
  auto top = [&](const Rect& r) { return parent->isFlipped() ? r.y : -(r.y + r.h); };
  View* best = nullptr;
  double bestDistance = 1e9;
  for (View* l : parent->subviews()) {
    if (l == control || !isLabel(l)) continue;
    const Rect r = l->frame();
    const double lTop = top(r), lBottom = lTop + r.h, cTop = top(c);
    // Above: the label's bottom lies from 30 above to 6 below the control's top, left edges within
    // 16; a label ending 4 above and 3 to the right scores 7.
    double distance = 1e9;
    // Above it, its left edge near the control's.
    if (lBottom >= cTop - 30 && lBottom <= cTop + 6 && fabs(r.x - c.x) <= 16)
      distance = fabs(lBottom - cTop) + fabs(r.x - c.x);
    // Left of it on its row.
    const double lMid = lTop + r.h / 2, cMid = cTop + c.h / 2;
    // Left: the label ends at most 4 past the control's left edge with a gap of at most 60,
    // midlines within half the control's height; a 12-unit gap scores 12, and the lower of both
    // scores counts.
    if (r.x + r.w <= c.x + 4 && c.x - (r.x + r.w) <= 60 && fabs(lMid - cMid) <= c.h / 2)
      distance = std::min(distance, c.x - (r.x + r.w));
    // Labels fitting neither test keep 1e9 and never beat the start value; on equal scores the
    // first sibling wins.
    if (distance < bestDistance) {
      bestDistance = distance;
      best = l;
    }
  }
  return best;
}

// Found by asking each label-taking sibling; when one label is nearest to several controls, the
// first in subview order is returned.
View* labelledBy(View* label) {
  View* parent = label ? label->superview() : nullptr;
  if (!parent || !isLabel(label)) return nullptr;
  for (View* c : parent->subviews())
    if (takesLabel(c) && labelOf(c) == label) return c;
  return nullptr;
}

// At most one link results, since views that take a label and views that are labels never overlap.
std::vector<AccessibleLink> relations(View* v) {
  std::vector<AccessibleLink> out;
  if (View* l = labelOf(v)) out.push_back({AccessibleRelation::LabelledBy, l});
  if (View* c = labelledBy(v)) out.push_back({AccessibleRelation::LabelFor, c});
  return out;
}

bool text(View* v, std::string* out, int* caret) {
  auto* f = dynamic_cast<TextField*>(v);
  // Only editable fields hold text here.
  if (!f || !f->isEditable()) return false;
  if (out) *out = f->stringValue();
  // While editing, the caret is at the selection start; otherwise it is reported at the end, as
  // the decoded character count.
  if (caret) {
    // Characters, not bytes.
    const std::string s = f->stringValue();
    // The start is a byte offset clamped to the string; bytes that are not UTF-8 continuation
    // bytes are counted, so "hé" with start 3 gives 2.
    int start = std::min<int>(f->selectionStart(), int(s.size()));
    int chars = 0;
    for (int i = 0; i < start; ++i)
      if ((static_cast<unsigned char>(s[size_t(i)]) & 0xC0) != 0x80) ++chars;
    *caret = f->isBeingEdited() ? chars : int(decodeUtf8(s).size());
  }
  return true;
}

std::vector<std::string> actions(View* v) {
  auto* c = dynamic_cast<Control*>(v);
  // Disabled, hidden and non-control views offer nothing; sliders and fields offer no action
  // either.
  if (!c || !c->isEnabled() || v->isHiddenOrHasHiddenAncestor()) return {};
  if (dynamic_cast<PopUpButton*>(v)) return {"press"};
  if (dynamic_cast<Button*>(v)) return {"click"};
  return {};
}

bool performAction(View* v, int action) {
  // Checked against the current list, so any index is refused once the view is disabled or hidden;
  // the events need a window.
  if (action < 0 || size_t(action) >= actions(v).size() || !v->window()) return false;
  // A click in its middle, as the pointer's: the control does what it does.
  const Rect b = v->bounds();
  // Down and up share one location and timestamp and are only queued, so true comes back before
  // the control has acted.
  Event e;
  e.window = v->window();
  e.location = v->convertToWindow({b.x + b.w / 2, b.y + b.h / 2});
  e.clickCount = 1;
  e.timestamp = app().now();
  e.type = EventType::LeftMouseDown;
  app().queueEvent(e);
  e.type = EventType::LeftMouseUp;
  app().queueEvent(e);
  return true;
}

uint32_t states(View* v) {
  uint32_t s = 0;
  auto* c = dynamic_cast<Control*>(v);
  // Null and non-control views count as enabled.
  if (!c || c->isEnabled()) s |= kAccessibleEnabled;
  // Disabled controls other than text fields stay focusable.
  if (v && (v->acceptsFirstResponder() || (c && !c->isEnabled() && !dynamic_cast<TextField*>(v))))
    s |= kAccessibleFocusable;
  if (dynamic_cast<PopUpButton*>(v)) s |= kAccessibleExpandable;
  if (auto* b = dynamic_cast<Button*>(v)) {
    // Check boxes and radios are checkable; pop-ups and push buttons are not, and checked means
    // state 1.
    if (b->kind() != Button::Kind::Push && !dynamic_cast<PopUpButton*>(v)) s |= kAccessibleCheckable;
    if (b->kind() != Button::Kind::Push && b->state() == 1) s |= kAccessibleChecked;
  }
  if (auto* f = dynamic_cast<TextField*>(v))
    if (f->isEditable()) s |= kAccessibleEditable;
  if (auto* t = dynamic_cast<TextView*>(v)) {
    s |= kAccessibleMultiLine;
    if (t->isEditable()) s |= kAccessibleEditable;
  }
  return s;
}

// A content view's parent is its window; a detached view that is no content view has none.
Object* parent(View* v) {
  if (!v) return nullptr;
  if (v->superview()) return v->superview();
  Window* w = v->window();
  return w && w->contentView() == v ? w : nullptr;
}

Rect frame(View* v) { return screenRectOfView(v); }

std::vector<Object*> children(View* v) {
  std::vector<Object*> out;
  // A pop-up's menu list comes before its subviews.
  if (auto* b = dynamic_cast<PopUpButton*>(v)) out.push_back(popUpList(b));
  if (v)
    for (View* s : v->subviews()) out.push_back(s);
  return out;
}

// Only each subview's own hidden flag is tested, not its ancestors'.
std::vector<Object*> visibleChildren(View* v) {
  std::vector<Object*> out;
  if (auto* b = dynamic_cast<PopUpButton*>(v)) out.push_back(popUpList(b));
  if (v)
    for (View* s : v->subviews())
      if (!s->isHidden()) out.push_back(s);
  return out;
}

Object* hitTest(View* v, const Point& screenPoint) {
  Window* w = v ? v->window() : nullptr;
  if (!w || v->isHiddenOrHasHiddenAncestor()) return nullptr;
  Point local = v->convertFromWindow(w->convertFromScreen(screenPoint));
  if (!v->bounds().contains(local)) return nullptr;
  View* deepest = nullptr;
  const auto& subs = v->subviews();
  // From the last (frontmost) subview backward until one returns a hit.
  for (size_t i = subs.size(); i-- > 0 && !deepest;) deepest = subs[i]->hitTest(local);
  // From the deepest view up: the first that answers for itself or counts.
  for (View* c = deepest; c && c != v; c = c->superview()) {
    // A self-describing view may return null, and then the walk goes on upward.
    if (selfDescribing(c)) {
      if (Object* r = accessibleHitTest(c, screenPoint)) return r;
      continue;
    }
    if (!isIgnored(c)) return c;
  }
  // Nothing counting below: v itself, unless ignored.
  return accessibleIsIgnored(v) ? nullptr : v;
}

// v itself when unignored, else its nearest unignored ancestor.
Object* focusedElement(View* v) { return unignoredAncestor(v); }

}  // namespace accessible_default

// Expects the object to be named o in the calling function; each caller handles windows before it.
#define PLAT_ACCESS(expr_self, expr_view, fallback) \
  if (Accessible* a = selfDescribing(o)) return expr_self; \
  if (View* v = dynamic_cast<View*>(o)) return expr_view; \
  return fallback

bool accessibleIsIgnored(Object* o) {
  if (Window* w = dynamic_cast<Window*>(o)) {
    // A window without a title bar and without any views in it (a pop-up
    // that draws itself) is not worth telling about, unless its view
    // describes what it draws (a menu).
    View* c = w->contentView();
    // A borderless window with no subviews is ignored unless its content view describes itself.
    return w->styleMask() == kStyleBorderless && (!c || c->subviews().empty()) &&
           !(c && selfDescribing(c));
  }
  PLAT_ACCESS(a->accessibilityIsIgnored(), accessible_default::isIgnored(v), true);
}

AccessibleRole accessibleRole(Object* o) {
  // Panels and windows at the modal-panel level are dialogs.
  if (Window* w = dynamic_cast<Window*>(o))
    return w->isPanel() || w->level() == kLevelModalPanel ? AccessibleRole::Dialog : AccessibleRole::Window;
  PLAT_ACCESS(a->accessibilityRole(), accessible_default::role(v), AccessibleRole::Unknown);
}

std::string accessibleName(Object* o) {
  if (Window* w = dynamic_cast<Window*>(o)) return w->title();
  PLAT_ACCESS(a->accessibilityName(), accessible_default::name(v), std::string());
}

uint32_t accessibleStates(Object* o) {
  if (dynamic_cast<Window*>(o)) return kAccessibleEnabled;
  PLAT_ACCESS(a->accessibilityStates(), accessible_default::states(v), 0u);
}

Object* accessibleParent(Object* o) {
  // Windows are the top of the tree.
  if (dynamic_cast<Window*>(o)) return nullptr;
  PLAT_ACCESS(a->accessibilityParent(), accessible_default::parent(v), nullptr);
}

Rect accessibleFrame(Object* o) {
  if (Window* w = dynamic_cast<Window*>(o)) return w->frame();
  PLAT_ACCESS(a->accessibilityFrame(), accessible_default::frame(v), Rect());
}

std::vector<Object*> accessibleChildren(Object* o) {
  // A window's full and visible children are the same list.
  if (Window* w = dynamic_cast<Window*>(o)) return windowChildren(w);
  PLAT_ACCESS(a->accessibilityChildren(), accessible_default::children(v), std::vector<Object*>());
}

std::vector<Object*> accessibleVisibleChildren(Object* o) {
  if (Window* w = dynamic_cast<Window*>(o)) return windowChildren(w);
  PLAT_ACCESS(a->accessibilityVisibleChildren(), accessible_default::visibleChildren(v),
              std::vector<Object*>());
}

Object* accessibleHitTest(Object* o, const Point& screenPoint) {
  if (Window* w = dynamic_cast<Window*>(o))
    return w->contentView() ? accessibleHitTest(w->contentView(), screenPoint) : nullptr;
  PLAT_ACCESS(a->accessibilityHitTest(screenPoint), accessible_default::hitTest(v, screenPoint),
              nullptr);
}

Object* accessibleFocusedElement(Object* o) {
  if (Window* w = dynamic_cast<Window*>(o)) {
    // The first responder, else the content view, is resolved through the view dispatch.
    View* f = w->firstResponder() ? w->firstResponder() : w->contentView();
    return f ? accessibleFocusedElement(f) : nullptr;
  }
  PLAT_ACCESS(a->accessibilityFocusedElement(), accessible_default::focusedElement(v), nullptr);
}

// Values, set values and descriptions come only from Accessible objects; plain views have none.
bool accessibleValue(Object* o, AccessibleValue* value) {
  Accessible* a = selfDescribing(o);
  return a && value && a->accessibilityValue(value);
}

std::string accessibleDescription(Object* o) {
  Accessible* a = selfDescribing(o);
  return a ? a->accessibilityDescription() : std::string();
}

std::vector<AccessibleLink> accessibleRelations(Object* o) {
  if (Accessible* a = selfDescribing(o)) return a->accessibilityRelations();
  if (View* v = dynamic_cast<View*>(o)) return accessible_default::relations(v);
  return {};
}

bool accessibleText(Object* o, std::string* text, int* caret) {
  if (Accessible* a = selfDescribing(o)) return a->accessibilityText(text, caret);
  if (View* v = dynamic_cast<View*>(o)) return accessible_default::text(v, text, caret);
  return false;
}

void accessibilityChanged(Object* o, AccessibleChange what) {
  // Does nothing while no listener is set or o is null.
  if (g_changed && o) g_changed(o, what);
}

// Null stops the notifications.
void setAccessibilityChangeListener(void (*fn)(Object*, AccessibleChange)) { g_changed = fn; }

bool accessibleSetValue(Object* o, double value) {
  Accessible* a = selfDescribing(o);
  return a && a->accessibilitySetValue(value);
}

std::vector<std::string> accessibleActions(Object* o) {
  if (Accessible* a = selfDescribing(o)) return a->accessibilityActions();
  if (View* v = dynamic_cast<View*>(o)) return accessible_default::actions(v);
  return {};
}

bool accessiblePerformAction(Object* o, int action) {
  if (Accessible* a = selfDescribing(o)) return a->accessibilityPerformAction(action);
  if (View* v = dynamic_cast<View*>(o)) return accessible_default::performAction(v, action);
  return false;
}

#undef PLAT_ACCESS

// Null entries are dropped; each ignored object is replaced, in place, by the unignored objects
// among its visible children, searched recursively.
std::vector<Object*> unignoredObjects(const std::vector<Object*>& list) {
  std::vector<Object*> out;
  for (Object* o : list) {
    if (!o) continue;
    if (!accessibleIsIgnored(o)) {
      out.push_back(o);
      continue;
    }
    std::vector<Object*> inner = unignoredObjects(accessibleVisibleChildren(o));
    out.insert(out.end(), inner.begin(), inner.end());
  }
  return out;
}

Object* unignoredAncestor(Object* o) {
  // At most 256 steps, so a cycle of parents ends in null.
  for (int depth = 0; o && depth < 256; ++depth) {
    if (!accessibleIsIgnored(o)) return o;
    o = accessibleParent(o);
  }
  return nullptr;
}

Object* focusedElementOfApplication() {
  // The key window first, the main window when there is no key window.
  Window* w = app().keyWindow();
  if (!w) w = app().mainWindow();
  return w ? accessibleFocusedElement(w) : nullptr;
}

// --- elements

AccessibleElement::AccessibleElement(View* owner, AccessibleRole role, const std::string& name,
                                     const Rect& frameInOwner)
    : m_owner(owner), m_role(role), m_name(name), m_frame(frameInOwner) {}

View* AccessibleElement::owner() const {
  // The owner may be gone before the element.
  return Object::isLive(m_owner) ? m_owner : nullptr;
}

// Null and self are refused; the child takes this element's owner so its frame is measured in the
// same view, and m_children retains it.
void AccessibleElement::addChild(AccessibleElement* child) {
  if (!child || child == this) return;
  child->m_parent = this;
  child->m_owner = m_owner;
  m_children.push_back(child);
}

Object* AccessibleElement::accessibilityParent() {
  // The owner view stands in once the parent element is gone.
  if (m_parent && Object::isLive(m_parent)) return m_parent;
  return owner();
}

Rect AccessibleElement::accessibilityFrame() {
  View* v = owner();
  Window* w = v ? v->window() : nullptr;
  if (!w) return {};
  // m_frame is in the owner's coordinates and converts to screen like a view's bounds.
  Rect r = v->convertRectToWindow(m_frame);
  Point p = w->convertToScreen({r.x, r.y});
  return {p.x, p.y, r.w, r.h};
}

std::vector<Object*> AccessibleElement::accessibilityChildren() {
  std::vector<Object*> out;
  for (auto& c : m_children) out.push_back(c.get());
  return out;
}

Object* AccessibleElement::accessibilityHitTest(const Point& screenPoint) {
  // Children are asked last to first and before this element; an ignored element never answers for
  // itself, but its children can.
  for (size_t i = m_children.size(); i-- > 0;)
    if (Object* r = m_children[i]->accessibilityHitTest(screenPoint)) return r;
  return accessibilityFrame().contains(screenPoint) && !m_ignored ? this : nullptr;
}

Object* AccessibleElement::accessibilityFocusedElement() {
  // Follows m_focused down; when it names none of the children, this element is the focus.
  for (auto& c : m_children)
    if (c.get() == m_focused) return c->accessibilityFocusedElement();
  return this;
}

void AccessibleElement::removeAllChildren() {
  // Cleared first so it never points at a released child.
  m_focused = nullptr;
  m_children.clear();
}

// --- menus

AccessibleMenu::AccessibleMenu(View* owner, AccessibleRole role, const std::string& name)
    : AccessibleElement(owner, role, name, {}) {}

AccessibleElement* AccessibleMenu::itemFor(int menuIndex) const {
  for (size_t i = 0; i < m_itemIndex.size(); ++i)
    if (m_itemIndex[i] == menuIndex) return children()[i].get();
  return nullptr;
}

int AccessibleMenu::menuIndexOf(Object* element) const {
  for (size_t i = 0; i < m_itemIndex.size(); ++i)
    if (children()[i].get() == element) return m_itemIndex[i];
  return -1;
}

void AccessibleMenu::refresh(Menu* menu, int lit, const std::vector<Rect>& rowsInOwner) {
  std::vector<std::string> titles;
  std::vector<int> index;
  // Separators are skipped, so element k stands for menu index m_itemIndex[k]: Open, separator,
  // Save gives {0, 2}.
  for (int i = 0; menu && i < menu->count(); ++i) {
    MenuItem* it = menu->item(i);
    if (it->isSeparator()) continue;
    titles.push_back(it->title());
    index.push_back(i);
  }
  // Rebuilt only when titles or indices differ; otherwise the elements keep their identity.
  if (titles != m_titles || index != m_itemIndex) {
    removeAllChildren();
    for (size_t k = 0; k < titles.size(); ++k) {
      auto* e = new AccessibleElement(owner(), AccessibleRole::MenuItem, titles[k], {});
      addChild(e);
      e->release();
    }
    m_titles = titles;
    m_itemIndex = index;
    accessibilityChanged(this, AccessibleChange::Children);
  }
  const int before = m_lit;
  // A lit index with no element becomes -1.
  m_lit = itemFor(lit) ? lit : -1;
  // With a null menu both lists are already empty, so the loop never reads the menu.
  for (size_t k = 0; k < m_itemIndex.size(); ++k) {
    MenuItem* it = menu->item(m_itemIndex[k]);
    AccessibleElement* e = children()[k].get();
    uint32_t st = kAccessibleSelectable | kAccessibleFocusable;
    if (it->isEnabled()) st |= kAccessibleEnabled;
    if (it->state() != 0) st |= kAccessibleChecked;
    if (m_itemIndex[k] == m_lit) st |= kAccessibleSelected;
    if (it->submenu()) st |= kAccessibleExpandable;
    // A submenu makes it a menu, a checked item a check menu item.
    e->setRole(it->submenu()        ? AccessibleRole::Menu
               : it->state() != 0 ? AccessibleRole::CheckMenuItem
                                  : AccessibleRole::MenuItem);
    // Rows without a frame given keep their previous one.
    if (k < rowsInOwner.size()) e->setFrame(rowsInOwner[k]);
    // States are reported only when they change.
    if (e->accessibilityStates() != st) {
      e->setStates(st);
      accessibilityChanged(e, AccessibleChange::States);
    }
  }
  // The focus follows the lit item, null when none.
  setFocusedChild(litItem());
  // The selection change is reported after the state changes.
  if (m_lit != before) accessibilityChanged(this, AccessibleChange::Selection);
}

}  // namespace plat
