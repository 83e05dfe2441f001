// The accessibility bridge: the tree of accessibility.h as ATK objects,
// published on the AT-SPI bus by ATK's bridge. The bus is served from the
// run loop as soon as a request arrives (GLib's main context is one of the
// loop's sources), and changes are told as they happen: what the program
// reports through accessibilityChanged() at once, the focus, the windows and
// the focused object's value and states after each turn of the loop.

#include <atk-bridge.h>
#include <atk/atk.h>
#include <glib.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "accessibility.h"
#include "app.h"
#include "text.h"
#include "view.h"
#include "window.h"

namespace plat {

namespace {

// --- the ATK object that stands for one of ours

struct HbAccessible {
  AtkObject parent;
  Object* obj;  // retained; null for the application and once gone
  bool isApp;
  uint32_t toldStates;    // the states last told about
  std::string toldValue;  // the value's text last told about
  std::string toldDescription;  // the description last told about
  std::string toldText;  // a field's text and caret last told about
  int toldCaret;
  std::vector<Object*>* toldChildren;  // the children last given (compared only)
};
struct HbAccessibleClass {
  AtkObjectClass parent;
};

GType hb_accessible_get_type();
void hb_component_init(AtkComponentIface* iface);

G_DEFINE_TYPE_WITH_CODE(HbAccessible, hb_accessible, ATK_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_COMPONENT, hb_component_init))

// The interfaces an object answers beyond the component's, by what it is
// when first asked about: a kind of its own for each combination.
enum : unsigned {
  kIfaceAction = 1,
  kIfaceValue = 2,
  kIfaceSelection = 4,
  kIfaceText = 8,
  kIfaceWindow = 16,
  kIfaceAll = 32,
};

void hb_action_init(AtkActionIface* iface);
void hb_value_init(AtkValueIface* iface);
void hb_selection_init(AtkSelectionIface* iface);
void hb_text_init(AtkTextIface* iface);
// As GLib calls them.
template <typename Iface, void (*Init)(Iface*)>
void initIface(gpointer iface, gpointer) {
  Init(static_cast<Iface*>(iface));
}

GType typeFor(unsigned ifaces) {
  static GType types[kIfaceAll] = {};
  if (types[ifaces]) return types[ifaces];
  GTypeQuery q;
  g_type_query(hb_accessible_get_type(), &q);
  GTypeInfo info;
  memset(&info, 0, sizeof info);
  info.class_size = guint16(q.class_size);
  info.instance_size = guint16(q.instance_size);
  char name[32];
  snprintf(name, sizeof name, "HbAccessible%u", ifaces);
  GType t = g_type_register_static(hb_accessible_get_type(), name, &info, GTypeFlags(0));
  auto add = [&](GType iface, GInterfaceInitFunc init) {
    GInterfaceInfo ii = {init, nullptr, nullptr};
    g_type_add_interface_static(t, iface, &ii);
  };
  if (ifaces & kIfaceAction) add(ATK_TYPE_ACTION, initIface<AtkActionIface, hb_action_init>);
  if (ifaces & kIfaceValue) add(ATK_TYPE_VALUE, initIface<AtkValueIface, hb_value_init>);
  if (ifaces & kIfaceSelection) add(ATK_TYPE_SELECTION, initIface<AtkSelectionIface, hb_selection_init>);
  if (ifaces & kIfaceText) add(ATK_TYPE_TEXT, initIface<AtkTextIface, hb_text_init>);
  // The window's signals (activate, create...) are all it brings.
  if (ifaces & kIfaceWindow) add(ATK_TYPE_WINDOW, nullptr);
  types[ifaces] = t;
  return t;
}


struct Bridge {
  bool running = false;
  // Inside a host: its toolkit's bridge publishes the tree, hung at one of
  // its sockets, and its loop serves the bus.
  bool hosted = false;
  std::string appName;
  AtkObject* root = nullptr;  // the application, or the plug inside a host
  std::map<Object*, HbAccessible*> wrappers;
  LoopSource* source = nullptr;
  Object* focused = nullptr;  // not retained; compared only
  Window* key = nullptr;      // the same
  std::vector<Window*> windows;  // last published, compared only
};

Bridge& bridge() {
  static Bridge b;
  return b;
}

bool holdsList(AccessibleRole r) {
  return r == AccessibleRole::Menu || r == AccessibleRole::MenuBar || r == AccessibleRole::List;
}

HbAccessible* wrapperFor(Object* o) {
  if (!o) return nullptr;
  Bridge& b = bridge();
  auto it = b.wrappers.find(o);
  if (it != b.wrappers.end()) return it->second;
  AccessibleValue value;
  unsigned ifaces = 0;
  const bool isWindow = dynamic_cast<Window*>(o) != nullptr;
  if (isWindow) ifaces |= kIfaceWindow;
  else ifaces |= kIfaceAction;
  const bool hasValue = accessibleValue(o, &value);
  if (hasValue) ifaces |= kIfaceValue;
  if (holdsList(accessibleRole(o))) ifaces |= kIfaceSelection;
  if (accessibleText(o, nullptr, nullptr)) ifaces |= kIfaceText;
  HbAccessible* w = static_cast<HbAccessible*>(g_object_new(typeFor(ifaces), nullptr));
  o->retain();
  w->obj = o;
  w->toldStates = accessibleStates(o);
  if (hasValue) w->toldValue = value.text;
  w->toldDescription = accessibleDescription(o);
  accessibleText(o, &w->toldText, &w->toldCaret);
  b.wrappers[o] = w;
  return w;
}

// Windows the application shows, front to back.
std::vector<Window*> shownWindows() {
  std::vector<Window*> out;
  for (Window* w : app().orderedWindows())
    if (w->isVisible() && !w->isClosed() && !accessibleIsIgnored(w)) out.push_back(w);
  return out;
}

std::vector<Object*> currentChildren(HbAccessible* a) {
  if (!a) return {};
  if (a->isApp) {
    std::vector<Object*> out;
    for (Window* w : shownWindows()) out.push_back(w);
    return out;
  }
  if (!a->obj) return {};
  return unignoredObjects(accessibleVisibleChildren(a->obj));
}

// The children, as a reader is given them: remembered, so that a change
// can be told child by child.
std::vector<Object*> childrenOf(HbAccessible* a) {
  std::vector<Object*> kids = currentChildren(a);
  if (a) *a->toldChildren = kids;
  return kids;
}

AtkRole atkRole(AccessibleRole r) {
  switch (r) {
    case AccessibleRole::Application: return ATK_ROLE_APPLICATION;
    case AccessibleRole::Window: return ATK_ROLE_FRAME;
    case AccessibleRole::Dialog: return ATK_ROLE_DIALOG;
    case AccessibleRole::Panel: return ATK_ROLE_PANEL;
    case AccessibleRole::Group: return ATK_ROLE_GROUPING;
    case AccessibleRole::PushButton: return ATK_ROLE_PUSH_BUTTON;
    case AccessibleRole::CheckBox: return ATK_ROLE_CHECK_BOX;
    case AccessibleRole::RadioButton: return ATK_ROLE_RADIO_BUTTON;
    case AccessibleRole::PopUpButton: return ATK_ROLE_COMBO_BOX;
    case AccessibleRole::ComboBox: return ATK_ROLE_COMBO_BOX;
    case AccessibleRole::Slider: return ATK_ROLE_SLIDER;
    case AccessibleRole::Label: return ATK_ROLE_LABEL;
    case AccessibleRole::TextField: return ATK_ROLE_ENTRY;
    case AccessibleRole::TextArea: return ATK_ROLE_TEXT;
    case AccessibleRole::ScrollArea: return ATK_ROLE_SCROLL_PANE;
    case AccessibleRole::Image: return ATK_ROLE_IMAGE;
    case AccessibleRole::LevelIndicator: return ATK_ROLE_LEVEL_BAR;
    case AccessibleRole::Canvas: return ATK_ROLE_CANVAS;
    case AccessibleRole::ListItem: return ATK_ROLE_LIST_ITEM;
    case AccessibleRole::ToggleButton: return ATK_ROLE_TOGGLE_BUTTON;
    case AccessibleRole::PageTab: return ATK_ROLE_PAGE_TAB;
    case AccessibleRole::Menu: return ATK_ROLE_MENU;
    case AccessibleRole::MenuBar: return ATK_ROLE_MENU_BAR;
    case AccessibleRole::MenuItem: return ATK_ROLE_MENU_ITEM;
    case AccessibleRole::CheckMenuItem: return ATK_ROLE_CHECK_MENU_ITEM;
    case AccessibleRole::List: return ATK_ROLE_LIST;
    case AccessibleRole::Separator: return ATK_ROLE_SEPARATOR;
    case AccessibleRole::Alert: return ATK_ROLE_ALERT;
    case AccessibleRole::Notification: return ATK_ROLE_NOTIFICATION;
    default: return ATK_ROLE_UNKNOWN;
  }
}

// --- AtkObject

// One of ours, or null: ATK hands over other objects too (the plug that
// holds the tree inside a host, a reader's own), which are not to be read
// as ours.
HbAccessible* self(gpointer p) {
  return p && G_TYPE_CHECK_INSTANCE_TYPE(p, hb_accessible_get_type()) ? static_cast<HbAccessible*>(p)
                                                                        : nullptr;
}

const gchar* hbGetName(AtkObject* o) {
  HbAccessible* a = self(o);
  if (!a) return nullptr;
  // ATK keeps the string: the name is stored on the object each time.
  std::string name = a->isApp ? bridge().appName : a->obj ? accessibleName(a->obj) : std::string();
  g_free(o->name);
  o->name = g_strdup(name.c_str());
  return o->name;
}

const gchar* hbGetDescription(AtkObject* o) {
  HbAccessible* a = self(o);
  if (!a) return nullptr;
  std::string d = a->obj ? accessibleDescription(a->obj) : std::string();
  g_free(o->description);
  o->description = g_strdup(d.c_str());
  return o->description;
}

AtkRole hbGetRole(AtkObject* o) {
  HbAccessible* a = self(o);
  if (!a) return ATK_ROLE_UNKNOWN;
  if (a->isApp) return ATK_ROLE_APPLICATION;
  // A window without a title bar: a pop-up (a menu); inside a host, the
  // editor's window is a panel of the host's.
  if (auto* w = dynamic_cast<Window*>(a->obj)) {
    if (bridge().hosted && w->level() != kLevelPopUpMenu) return ATK_ROLE_PANEL;
    if (w->styleMask() == kStyleBorderless) return ATK_ROLE_WINDOW;
  }
  return a->obj ? atkRole(accessibleRole(a->obj)) : ATK_ROLE_UNKNOWN;
}

gint hbGetNChildren(AtkObject* o) { return gint(childrenOf(self(o)).size()); }

AtkObject* hbRefChild(AtkObject* o, gint i) {
  std::vector<Object*> kids = childrenOf(self(o));
  if (i < 0 || size_t(i) >= kids.size()) return nullptr;
  HbAccessible* w = wrapperFor(kids[size_t(i)]);
  return w ? ATK_OBJECT(g_object_ref(w)) : nullptr;
}

AtkObject* hbGetParent(AtkObject* o) {
  HbAccessible* a = self(o);
  if (!a || a->isApp || !a->obj) return nullptr;
  if (dynamic_cast<Window*>(a->obj)) return bridge().root;
  Object* p = unignoredAncestor(accessibleParent(a->obj));
  return p ? ATK_OBJECT(wrapperFor(p)) : bridge().root;
}

gint hbGetIndexInParent(AtkObject* o) {
  AtkObject* p = hbGetParent(o);
  if (!p) return -1;
  if (HbAccessible* parent = self(p)) {
    std::vector<Object*> kids = childrenOf(parent);
    Object* me = self(o)->obj;
    for (size_t i = 0; i < kids.size(); ++i)
      if (kids[i] == me) return gint(i);
    return -1;
  }
  // Not ours (a window's parent inside a host is the plug): asked as
  // anyone's, child by child.
  const gint n = atk_object_get_n_accessible_children(p);
  for (gint i = 0; i < n; ++i) {
    AtkObject* c = atk_object_ref_accessible_child(p, i);
    if (c) g_object_unref(c);
    if (c == o) return i;
  }
  return -1;
}

Window* windowOf(Object* o) {
  if (Window* w = dynamic_cast<Window*>(o)) return w;
  for (int depth = 0; o && depth < 256; ++depth) {
    if (View* v = dynamic_cast<View*>(o)) return v->window();
    if (auto* e = dynamic_cast<AccessibleElement*>(o)) return e->owner() ? e->owner()->window() : nullptr;
    o = accessibleParent(o);
  }
  return nullptr;
}

// Our states as ATK's, each pair once.
const struct {
  uint32_t ours;
  AtkStateType atk;
} kStateMap[] = {
    {kAccessibleEnabled, ATK_STATE_ENABLED},       {kAccessibleEnabled, ATK_STATE_SENSITIVE},
    {kAccessibleFocusable, ATK_STATE_FOCUSABLE},   {kAccessibleChecked, ATK_STATE_CHECKED},
    {kAccessibleSelected, ATK_STATE_SELECTED},     {kAccessibleCheckable, ATK_STATE_CHECKABLE},
    {kAccessibleSelectable, ATK_STATE_SELECTABLE}, {kAccessibleExpandable, ATK_STATE_EXPANDABLE},
    {kAccessibleExpanded, ATK_STATE_EXPANDED},     {kAccessibleModal, ATK_STATE_MODAL},
    {kAccessibleDefault, ATK_STATE_DEFAULT},
};

AtkStateSet* hbRefStateSet(AtkObject* o) {
  HbAccessible* a = self(o);
  AtkStateSet* set = atk_state_set_new();
  if (!a || a->isApp) return set;
  if (!a->obj) {
    atk_state_set_add_state(set, ATK_STATE_DEFUNCT);
    return set;
  }
  Window* w = windowOf(a->obj);
  if (w && w->isVisible()) {
    atk_state_set_add_state(set, ATK_STATE_VISIBLE);
    atk_state_set_add_state(set, ATK_STATE_SHOWING);
  }
  // Active: the window readers were told is (a menu shown leaves its
  // window active).
  if (dynamic_cast<Window*>(a->obj) && w && w == bridge().key) atk_state_set_add_state(set, ATK_STATE_ACTIVE);
  const uint32_t s = accessibleStates(a->obj);
  for (const auto& m : kStateMap)
    if (s & m.ours) atk_state_set_add_state(set, m.atk);
  if (s & kAccessibleEditable) {
    atk_state_set_add_state(set, ATK_STATE_EDITABLE);
    atk_state_set_add_state(set, (s & kAccessibleMultiLine) ? ATK_STATE_MULTI_LINE : ATK_STATE_SINGLE_LINE);
  }
  if (a->obj == focusedElementOfApplication()) atk_state_set_add_state(set, ATK_STATE_FOCUSED);
  return set;
}

// The value's text as a reader's attribute ("valuetext"), which readers
// say in place of the number.
AtkAttributeSet* hbGetAttributes(AtkObject* o) {
  HbAccessible* a = self(o);
  AtkAttributeSet* set = nullptr;
  AccessibleValue v;
  if (a && a->obj && accessibleValue(a->obj, &v) && !v.text.empty()) {
    auto* attr = static_cast<AtkAttribute*>(g_malloc(sizeof(AtkAttribute)));
    attr->name = g_strdup("valuetext");
    attr->value = g_strdup(v.text.c_str());
    set = g_slist_prepend(set, attr);
  }
  return set;
}

AtkRelationSet* hbRefRelationSet(AtkObject* o) {
  HbAccessible* a = self(o);
  AtkRelationSet* set = atk_relation_set_new();
  if (!a || !a->obj) return set;
  for (const AccessibleLink& l : accessibleRelations(a->obj)) {
    Object* target = unignoredAncestor(l.target);
    HbAccessible* t = wrapperFor(target);
    if (!t) continue;
    atk_relation_set_add_relation_by_type(
        set, l.kind == AccessibleRelation::LabelledBy ? ATK_RELATION_LABELLED_BY : ATK_RELATION_LABEL_FOR,
        ATK_OBJECT(t));
  }
  return set;
}

void hbFinalize(GObject* g) {
  HbAccessible* a = reinterpret_cast<HbAccessible*>(g);
  if (a->obj) a->obj->release();
  a->obj = nullptr;
  a->toldValue.~basic_string();
  a->toldDescription.~basic_string();
  a->toldText.~basic_string();
  delete a->toldChildren;
  a->toldChildren = nullptr;
  G_OBJECT_CLASS(hb_accessible_parent_class)->finalize(g);
}

void hb_accessible_class_init(HbAccessibleClass* k) {
  AtkObjectClass* ac = ATK_OBJECT_CLASS(k);
  ac->get_name = hbGetName;
  ac->get_description = hbGetDescription;
  ac->get_role = hbGetRole;
  ac->get_n_children = hbGetNChildren;
  ac->ref_child = hbRefChild;
  ac->get_parent = hbGetParent;
  ac->get_index_in_parent = hbGetIndexInParent;
  ac->ref_state_set = hbRefStateSet;
  ac->get_attributes = hbGetAttributes;
  ac->ref_relation_set = hbRefRelationSet;
  G_OBJECT_CLASS(k)->finalize = hbFinalize;
}

void hb_accessible_init(HbAccessible* a) {
  a->obj = nullptr;
  a->isApp = false;
  a->toldStates = 0;
  new (&a->toldValue) std::string();
  new (&a->toldDescription) std::string();
  new (&a->toldText) std::string();
  a->toldCaret = 0;
  a->toldChildren = new std::vector<Object*>();
}

// --- AtkComponent: screen coordinates with the origin at the top left

double screenHeight() {
  std::vector<Screen> s = app().screens();
  return s.empty() ? 0 : s[0].frame.h;
}

Rect topLeftRect(const Rect& r) { return {r.x, screenHeight() - (r.y + r.h), r.w, r.h}; }

void hbGetExtents(AtkComponent* c, gint* x, gint* y, gint* w, gint* h, AtkCoordType type) {
  HbAccessible* a = self(c);
  Object* o = a ? a->obj : nullptr;
  Rect r;
  if (o) r = topLeftRect(accessibleFrame(o));
  if (type == ATK_XY_WINDOW && o) {
    if (Window* win = windowOf(o)) {
      Rect wr = topLeftRect(win->frame());
      r.x -= wr.x;
      r.y -= wr.y;
    }
  }
  if (x) *x = gint(r.x);
  if (y) *y = gint(r.y);
  if (w) *w = gint(r.w);
  if (h) *h = gint(r.h);
}

AtkObject* hbRefAccessibleAtPoint(AtkComponent* c, gint x, gint y, AtkCoordType type) {
  HbAccessible* a = self(c);
  if (!a || !a->obj) return nullptr;
  double sx = x, sy = y;
  if (type == ATK_XY_WINDOW) {
    if (Window* win = windowOf(a->obj)) {
      Rect wr = topLeftRect(win->frame());
      sx += wr.x;
      sy += wr.y;
    }
  }
  // The middle of the pixel, bottom-left origin.
  Point p{sx + 0.5, screenHeight() - (sy + 0.5)};
  Object* hit = accessibleHitTest(a->obj, p);
  if (!hit || hit == a->obj) return nullptr;
  HbAccessible* w = wrapperFor(hit);
  return w ? ATK_OBJECT(g_object_ref(w)) : nullptr;
}

void hb_component_init(AtkComponentIface* iface) {
  iface->get_extents = hbGetExtents;
  iface->ref_accessible_at_point = hbRefAccessibleAtPoint;
}

// --- AtkValue and AtkAction

Object* objectOf(gpointer p) {
  HbAccessible* a = self(p);
  return a ? a->obj : nullptr;
}

bool valueOf(gpointer p, AccessibleValue* v) {
  Object* o = objectOf(p);
  return o && accessibleValue(o, v);
}

void hbGetValueAndText(AtkValue* obj, gdouble* current, gchar** text) {
  AccessibleValue v;
  const bool has = valueOf(obj, &v);
  if (current) *current = has ? v.current : 0.0;
  if (text) *text = has ? g_strdup(v.text.c_str()) : nullptr;
}

AtkRange* hbGetRange(AtkValue* obj) {
  AccessibleValue v;
  if (!valueOf(obj, &v)) return nullptr;
  return atk_range_new(v.minimum, v.maximum, v.text.empty() ? nullptr : v.text.c_str());
}

gdouble hbGetIncrement(AtkValue* obj) {
  AccessibleValue v;
  return valueOf(obj, &v) ? v.increment : 0.0;
}

void hbSetValue(AtkValue* obj, gdouble value) {
  if (Object* o = objectOf(obj)) accessibleSetValue(o, value);
}

// The older calls, which some readers still use.
void putDouble(GValue* out, double v) {
  memset(out, 0, sizeof *out);
  g_value_init(out, G_TYPE_DOUBLE);
  g_value_set_double(out, v);
}

template <double AccessibleValue::*Field>
void hbGetField(AtkValue* obj, GValue* out) {
  AccessibleValue v;
  putDouble(out, valueOf(obj, &v) ? v.*Field : 0.0);
}

gboolean hbSetCurrentValue(AtkValue* obj, const GValue* value) {
  Object* o = objectOf(obj);
  if (!o || !G_VALUE_HOLDS_DOUBLE(value)) return FALSE;
  return accessibleSetValue(o, g_value_get_double(value)) ? TRUE : FALSE;
}

void hb_value_init(AtkValueIface* iface) {
  iface->get_value_and_text = hbGetValueAndText;
  iface->get_range = hbGetRange;
  iface->get_increment = hbGetIncrement;
  iface->set_value = hbSetValue;
  iface->get_current_value = hbGetField<&AccessibleValue::current>;
  iface->get_minimum_value = hbGetField<&AccessibleValue::minimum>;
  iface->get_maximum_value = hbGetField<&AccessibleValue::maximum>;
  iface->get_minimum_increment = hbGetField<&AccessibleValue::increment>;
  iface->set_current_value = hbSetCurrentValue;
}

std::vector<std::string> actionsOf(gpointer p) {
  Object* o = objectOf(p);
  return o ? accessibleActions(o) : std::vector<std::string>();
}

gint hbGetNActions(AtkAction* obj) { return gint(actionsOf(obj).size()); }

gboolean hbDoAction(AtkAction* obj, gint i) {
  Object* o = objectOf(obj);
  if (!o || i < 0 || size_t(i) >= accessibleActions(o).size()) return FALSE;
  // The action runs from the loop's next turn: a menu or panel it opens
  // runs a loop of its own, which must not be nested in the bus's call.
  Ref<Object> hold(o);
  app().post([hold, i] { accessiblePerformAction(hold.get(), i); });
  return TRUE;
}

const gchar* intern(const std::string& s) { return g_intern_string(s.c_str()); }

const gchar* hbGetActionName(AtkAction* obj, gint i) {
  const std::vector<std::string> names = actionsOf(obj);
  if (i < 0 || size_t(i) >= names.size()) return nullptr;
  // Kept for the process: ATK does not free it.
  return intern(names[size_t(i)]);
}

void hb_action_init(AtkActionIface* iface) {
  iface->get_n_actions = hbGetNActions;
  iface->do_action = hbDoAction;
  iface->get_name = hbGetActionName;
}

// --- AtkSelection: the selected items of a list or menu

std::vector<Object*> selectedChildren(gpointer p) {
  std::vector<Object*> out;
  for (Object* c : childrenOf(self(p)))
    if (accessibleStates(c) & kAccessibleSelected) out.push_back(c);
  return out;
}

gint hbGetSelectionCount(AtkSelection* s) { return gint(selectedChildren(s).size()); }

AtkObject* hbRefSelection(AtkSelection* s, gint i) {
  std::vector<Object*> sel = selectedChildren(s);
  if (i < 0 || size_t(i) >= sel.size()) return nullptr;
  HbAccessible* w = wrapperFor(sel[size_t(i)]);
  return w ? ATK_OBJECT(g_object_ref(w)) : nullptr;
}

gboolean hbIsChildSelected(AtkSelection* s, gint i) {
  std::vector<Object*> kids = childrenOf(self(s));
  return i >= 0 && size_t(i) < kids.size() && (accessibleStates(kids[size_t(i)]) & kAccessibleSelected);
}

void hb_selection_init(AtkSelectionIface* iface) {
  iface->get_selection_count = hbGetSelectionCount;
  iface->ref_selection = hbRefSelection;
  iface->is_child_selected = hbIsChildSelected;
}

// --- AtkText: what a field holds, by characters

std::vector<CodePoint> textOf(gpointer p, int* caret = nullptr) {
  std::string s;
  Object* o = objectOf(p);
  if (!o || !accessibleText(o, &s, caret)) return {};
  return decodeUtf8(s);
}

std::string encode(const std::vector<CodePoint>& cps, int from, int to) {
  std::string out;
  for (int i = std::max(0, from); i < to && size_t(i) < cps.size(); ++i) {
    const uint32_t c = cps[size_t(i)].cp;
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | (c >> 18));
      out += char(0x80 | ((c >> 12) & 0x3F));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

gchar* hbGetText(AtkText* t, gint start, gint end) {
  std::vector<CodePoint> cps = textOf(t);
  if (end < 0 || size_t(end) > cps.size()) end = gint(cps.size());
  return g_strdup(encode(cps, start, end).c_str());
}

gint hbGetCharacterCount(AtkText* t) { return gint(textOf(t).size()); }

gint hbGetCaretOffset(AtkText* t) {
  int caret = 0;
  textOf(t, &caret);
  return caret;
}

gunichar hbGetCharacterAtOffset(AtkText* t, gint offset) {
  std::vector<CodePoint> cps = textOf(t);
  return offset >= 0 && size_t(offset) < cps.size() ? cps[size_t(offset)].cp : 0;
}

// One line holds it all; words and characters as they come.
gchar* hbGetStringAtOffset(AtkText* t, gint offset, AtkTextGranularity g, gint* start, gint* end) {
  std::vector<CodePoint> cps = textOf(t);
  const gint n = gint(cps.size());
  offset = std::max(0, std::min(offset, n));
  gint s = 0, e = n;
  if (g == ATK_TEXT_GRANULARITY_CHAR) {
    s = offset;
    e = std::min(n, offset + 1);
  } else if (g == ATK_TEXT_GRANULARITY_WORD) {
    s = offset;
    while (s > 0 && cps[size_t(s - 1)].cp != ' ') --s;
    e = offset;
    while (e < n && cps[size_t(e)].cp != ' ') ++e;
  }
  if (start) *start = s;
  if (end) *end = e;
  return g_strdup(encode(cps, s, e).c_str());
}

gint hbGetNSelections(AtkText*) { return 0; }

void hb_text_init(AtkTextIface* iface) {
  iface->get_text = hbGetText;
  iface->get_character_count = hbGetCharacterCount;
  iface->get_caret_offset = hbGetCaretOffset;
  iface->get_character_at_offset = hbGetCharacterAtOffset;
  iface->get_string_at_offset = hbGetStringAtOffset;
  iface->get_n_selections = hbGetNSelections;
}

// --- the ATK utility: the root and the toolkit's name

AtkObject* utilGetRoot() { return bridge().root; }
const gchar* utilToolkitName() { return "Harshbloom"; }
const gchar* utilToolkitVersion() { return "1"; }

// --- telling what changed

// The states a reader hears of, told one by one.
void tellStates(HbAccessible* w, uint32_t now) {
  const uint32_t changed = now ^ w->toldStates;
  w->toldStates = now;
  if (!changed) return;
  for (const auto& m : kStateMap)
    if (changed & m.ours) atk_object_notify_state_change(ATK_OBJECT(w), m.atk, (now & m.ours) != 0);
}

// A value's change is told where readers say the value: a switch that is
// checked or not tells it by that state alone, and buttons and drawing
// areas by their description (readers would say the state again, or the
// object's name, for a value event).
void tellValue(HbAccessible* w, const AccessibleValue& v, Object* o) {
  if (v.text == w->toldValue && !v.text.empty()) return;
  w->toldValue = v.text;
  const AccessibleRole role = accessibleRole(o);
  if ((accessibleStates(o) & kAccessibleCheckable) || role == AccessibleRole::PushButton ||
      role == AccessibleRole::Canvas)
    return;
  g_object_notify(G_OBJECT(w), "accessible-value");
}

// A new description: readers say it again when it changes on the object
// with the focus (what a button leads to, the point at hand).
void tellDescription(HbAccessible* w, const std::string& now) {
  if (now == w->toldDescription) return;
  w->toldDescription = now;
  g_object_notify(G_OBJECT(w), "accessible-description");
}

// A field's text as it is typed into: what went and what came, where, and
// the caret's new place, so that readers echo the typing.
void tellText(HbAccessible* w, Object* o) {
  std::string now;
  int caret = 0;
  if (!accessibleText(o, &now, &caret)) return;
  if (now != w->toldText) {
    const std::vector<CodePoint> a = decodeUtf8(w->toldText), b = decodeUtf8(now);
    size_t head = 0;
    while (head < a.size() && head < b.size() && a[head].cp == b[head].cp) ++head;
    size_t tail = 0;
    while (tail < a.size() - head && tail < b.size() - head &&
           a[a.size() - 1 - tail].cp == b[b.size() - 1 - tail].cp)
      ++tail;
    const size_t gone = a.size() - head - tail, came = b.size() - head - tail;
    w->toldText = now;
    // With the text that went and came: the field no longer holds the one.
    if (gone)
      g_signal_emit_by_name(w, "text-remove::system", gint(head), gint(gone),
                            encode(a, int(head), int(head + gone)).c_str());
    if (came)
      g_signal_emit_by_name(w, "text-insert::system", gint(head), gint(came),
                            encode(b, int(head), int(head + came)).c_str());
  }
  if (caret != w->toldCaret) {
    w->toldCaret = caret;
    g_signal_emit_by_name(w, "text-caret-moved", gint(caret));
  }
}

// The children that left and came since the reader was last given them,
// one event each.
void tellChildren(HbAccessible* w) {
  Bridge& b = bridge();
  const std::vector<Object*> before = *w->toldChildren;
  const std::vector<Object*> now = currentChildren(w);
  if (before == now) return;
  *w->toldChildren = now;
  for (size_t i = before.size(); i-- > 0;)
    if (std::find(now.begin(), now.end(), before[i]) == now.end() && b.wrappers.count(before[i]))
      g_signal_emit_by_name(w, "children-changed::remove", guint(i), b.wrappers[before[i]]);
  for (size_t i = 0; i < now.size(); ++i)
    if (std::find(before.begin(), before.end(), now[i]) == before.end())
      g_signal_emit_by_name(w, "children-changed::add", guint(i), wrapperFor(now[i]));
}

void changed(Object* o, AccessibleChange what) {
  Bridge& b = bridge();
  if (!b.running || !o || accessibleIsIgnored(o)) return;
  HbAccessible* w = wrapperFor(o);
  switch (what) {
    case AccessibleChange::Value: {
      AccessibleValue v;
      if (accessibleValue(o, &v)) tellValue(w, v, o);
      break;
    }
    case AccessibleChange::States: tellStates(w, accessibleStates(o)); break;
    case AccessibleChange::Name: g_object_notify(G_OBJECT(w), "accessible-name"); break;
    case AccessibleChange::Description: tellDescription(w, accessibleDescription(o)); break;
    case AccessibleChange::Children: tellChildren(w); break;
    case AccessibleChange::Shown:
      // Readers read a notification whole as it comes into sight.
      g_object_notify(G_OBJECT(w), "accessible-name");
      atk_object_notify_state_change(ATK_OBJECT(w), ATK_STATE_SHOWING, TRUE);
      break;
    case AccessibleChange::Selection:
      // A pop-up button's list follows; both say their selection changed.
      for (Object* c : childrenOf(w))
        if (holdsList(accessibleRole(c))) g_signal_emit_by_name(wrapperFor(c), "selection-changed");
      g_signal_emit_by_name(w, "selection-changed");
      break;
  }
}

// An object that left the program: told about once, then let go.
bool isGone(Object* o) {
  if (Window* w = dynamic_cast<Window*>(o)) return w->isClosed();
  if (View* v = dynamic_cast<View*>(o)) return !v->window() || o->retainCount() == 1;
  if (auto* e = dynamic_cast<AccessibleElement*>(o)) return !e->owner() || o->retainCount() == 1;
  return o->retainCount() == 1;
}

// After each turn of the loop: what left, the windows, the key window, the
// focus, and the focused object's value and states.
void lookAround() {
  Bridge& b = bridge();
  std::vector<Object*> gone;
  for (auto& kv : b.wrappers)
    if (isGone(kv.first)) gone.push_back(kv.first);
  for (Object* o : gone) {
    HbAccessible* w = b.wrappers[o];
    b.wrappers.erase(o);
    if (b.focused == o) b.focused = nullptr;
    if (b.key == o) b.key = nullptr;
    atk_object_notify_state_change(ATK_OBJECT(w), ATK_STATE_DEFUNCT, TRUE);
    o->release();
    w->obj = nullptr;
    g_object_unref(w);
  }
  std::vector<Window*> shown = shownWindows();
  if (shown != b.windows) {
    for (size_t i = b.windows.size(); i-- > 0;) {
      Window* w = b.windows[i];
      if (std::find(shown.begin(), shown.end(), w) == shown.end() && b.wrappers.count(w)) {
        g_signal_emit_by_name(b.root, "children-changed::remove", guint(i), b.wrappers[w]);
        g_signal_emit_by_name(b.wrappers[w], "destroy");
      }
    }
    for (size_t i = 0; i < shown.size(); ++i)
      if (std::find(b.windows.begin(), b.windows.end(), shown[i]) == b.windows.end()) {
        HbAccessible* w = wrapperFor(shown[i]);
        g_signal_emit_by_name(b.root, "children-changed::add", guint(i), w);
        g_signal_emit_by_name(w, "create");
      }
    b.windows = shown;
  }
  Window* key = app().keyWindow();
  if (key && (key->isClosed() || !key->isVisible() || accessibleIsIgnored(key))) key = nullptr;
  // A menu shown takes the keyboard, not the place of the window it was
  // opened from: that one stays active for readers (as a toolkit's menus
  // leave it), who hear the menu by the focus of its items, and do not read
  // the window over again when the menu closes.
  if (key && key->level() == kLevelPopUpMenu) key = b.key;
  if (key != b.key) {
    if (b.key && b.wrappers.count(b.key)) {
      HbAccessible* w = b.wrappers[b.key];
      atk_object_notify_state_change(ATK_OBJECT(w), ATK_STATE_ACTIVE, FALSE);
      g_signal_emit_by_name(w, "deactivate");
    }
    b.key = key;
    if (key) {
      HbAccessible* w = wrapperFor(key);
      g_signal_emit_by_name(w, "activate");
      atk_object_notify_state_change(ATK_OBJECT(w), ATK_STATE_ACTIVE, TRUE);
    }
  }
  Object* f = focusedElementOfApplication();
  if (f != b.focused) {
    if (b.focused && b.wrappers.count(b.focused))
      atk_object_notify_state_change(ATK_OBJECT(b.wrappers[b.focused]), ATK_STATE_FOCUSED, FALSE);
    b.focused = f;
    if (f) {
      HbAccessible* w = wrapperFor(f);
      // What it is now, so that what follows compares with it.
      w->toldStates = accessibleStates(f);
      AccessibleValue v;
      if (accessibleValue(f, &v)) w->toldValue = v.text;
      w->toldDescription = accessibleDescription(f);
      accessibleText(f, &w->toldText, &w->toldCaret);
      atk_object_notify_state_change(ATK_OBJECT(w), ATK_STATE_FOCUSED, TRUE);
    }
  } else if (f) {
    HbAccessible* w = wrapperFor(f);
    tellStates(w, accessibleStates(f));
    AccessibleValue v;
    if (accessibleValue(f, &v)) tellValue(w, v, f);
    tellDescription(w, accessibleDescription(f));
    tellText(w, f);
  }
}

// GLib's main context as a source of the run loop: ATK's bridge answers the
// bus from it. Before a wait, its descriptors and deadline are asked for;
// after it, the context runs what is ready, without waiting. Each step
// stands by itself, so loops nested in the wait serve it too.
struct GlibSource : LoopSource {
  GMainContext* context = g_main_context_default();
  std::vector<GPollFD> fds;

  void prepare(std::vector<pollfd>* out, double* maxWait) override {
    // Changes of this turn first: their events leave with this wait.
    lookAround();
    if (!g_main_context_acquire(context)) return;
    gint priority = 0, timeout = -1;
    g_main_context_prepare(context, &priority);
    fds.resize(8);
    for (;;) {
      const gint n = g_main_context_query(context, priority, &timeout, fds.data(), gint(fds.size()));
      if (size_t(n) <= fds.size()) {
        fds.resize(size_t(n));
        break;
      }
      fds.resize(size_t(n));
    }
    g_main_context_release(context);
    for (const GPollFD& g : fds) out->push_back({g.fd, short(g.events), 0});
    if (timeout >= 0) *maxWait = std::min(*maxWait, timeout / 1000.0);
  }

  void dispatch(const pollfd*, size_t) override {
    // Bounded: a flood of requests still lets the loop turn.
    for (int i = 0; i < 64 && g_main_context_iteration(context, FALSE); ++i) {
    }
  }
};

// --- inside a host

// The tree's top inside a host: a plug the host's socket embeds, whose
// children are the windows shown (the editor, its menus).
struct HbPlug {
  AtkPlug parent;
};
struct HbPlugClass {
  AtkPlugClass parent;
};
GType hb_plug_get_type();
void hb_plug_component_init(AtkComponentIface* iface);
G_DEFINE_TYPE_WITH_CODE(HbPlug, hb_plug, ATK_TYPE_PLUG,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_COMPONENT, hb_plug_component_init))

// A plug the host's bridge still holds once the editor has gone (or
// another has come) holds nothing.
bool plugInUse(AtkObject* o) { return bridge().running && o == bridge().root; }

const gchar* plugGetName(AtkObject* o) {
  g_free(o->name);
  o->name = g_strdup(plugInUse(o) ? bridge().appName.c_str() : "");
  return o->name;
}
AtkRole plugGetRole(AtkObject*) { return ATK_ROLE_FILLER; }
gint plugGetNChildren(AtkObject* o) { return plugInUse(o) ? gint(shownWindows().size()) : 0; }
AtkObject* plugRefChild(AtkObject* o, gint i) {
  if (!plugInUse(o)) return nullptr;
  std::vector<Window*> shown = shownWindows();
  if (i < 0 || size_t(i) >= shown.size()) return nullptr;
  return ATK_OBJECT(g_object_ref(wrapperFor(shown[size_t(i)])));
}
AtkStateSet* plugRefStateSet(AtkObject* o) {
  AtkStateSet* set = atk_state_set_new();
  if (!plugInUse(o)) {
    atk_state_set_add_state(set, ATK_STATE_DEFUNCT);
    return set;
  }
  atk_state_set_add_state(set, ATK_STATE_ENABLED);
  atk_state_set_add_state(set, ATK_STATE_VISIBLE);
  atk_state_set_add_state(set, ATK_STATE_SHOWING);
  return set;
}

// The socket's only child.
gint plugGetIndexInParent(AtkObject* o) { return plugInUse(o) && atk_object_get_parent(o) ? 0 : -1; }

void hb_plug_class_init(HbPlugClass* k) {
  AtkObjectClass* ac = ATK_OBJECT_CLASS(k);
  ac->get_name = plugGetName;
  ac->get_role = plugGetRole;
  ac->get_n_children = plugGetNChildren;
  ac->ref_child = plugRefChild;
  ac->ref_state_set = plugRefStateSet;
  ac->get_index_in_parent = plugGetIndexInParent;
}
void hb_plug_init(HbPlug*) {}

// The plug's place: the area its windows cover. In window coordinates, the
// host's: its window's origin is where the socket's holder is on the screen
// less where it is in its window.
void plugGetExtents(AtkComponent* c, gint* x, gint* y, gint* w, gint* h, AtkCoordType type) {
  AtkObject* o = ATK_OBJECT(c);
  Rect r;
  if (plugInUse(o)) {
    bool first = true;
    for (Window* win : shownWindows()) {
      const Rect f = topLeftRect(win->frame());
      if (first) {
        r = f;
        first = false;
        continue;
      }
      const double right = std::max(r.x + r.w, f.x + f.w), bottom = std::max(r.y + r.h, f.y + f.h);
      r.x = std::min(r.x, f.x);
      r.y = std::min(r.y, f.y);
      r.w = right - r.x;
      r.h = bottom - r.y;
    }
  }
  if (type == ATK_XY_WINDOW) {
    AtkObject* socket = atk_object_get_parent(o);
    AtkObject* holder = socket ? atk_object_get_parent(socket) : nullptr;
    gint sx = 0, sy = 0, wx = 0, wy = 0;
    if (holder && ATK_IS_COMPONENT(holder)) {
      atk_component_get_extents(ATK_COMPONENT(holder), &sx, &sy, nullptr, nullptr, ATK_XY_SCREEN);
      atk_component_get_extents(ATK_COMPONENT(holder), &wx, &wy, nullptr, nullptr, ATK_XY_WINDOW);
    }
    r.x -= sx - wx;
    r.y -= sy - wy;
  }
  if (x) *x = gint(r.x);
  if (y) *y = gint(r.y);
  if (w) *w = gint(r.w);
  if (h) *h = gint(r.h);
}

void hb_plug_component_init(AtkComponentIface* iface) { iface->get_extents = plugGetExtents; }

// The host's socket and our plug live in one process and share its one
// bridge. The bridge's own embedding sends the plug a message on the bus
// naming the socket, and from then on the plug's place is asked of the
// socket over the bus, the asker waiting for the answer: here a question
// the process sends itself and cannot answer while it waits, so the host
// froze for the bus's whole timeout whenever a reader asked where the
// editor is. Here the socket takes the plug's id (through which readers
// reach the plug) without that message, and the plug has the socket for
// its parent directly; its place stays its own.
void embedInProcess(AtkSocket* socket, AtkObject* plug, const gchar* id) {
  AtkSocketClass* k = ATK_SOCKET_CLASS(g_type_class_peek(ATK_TYPE_SOCKET));
  if (!k) return;
  const auto busEmbed = k->embed;
  k->embed = [](AtkSocket*, const gchar*) {};
  atk_socket_embed(socket, id);
  k->embed = busEmbed;
  atk_object_set_parent(plug, ATK_OBJECT(socket));
}

// The host's socket that holds a screen point (top-left origin): of the
// sockets in its tree, the smallest whose area holds it; the only one when
// none says where it is.
AtkSocket* findSocket(AtkObject* from, double x, double y) {
  std::vector<AtkObject*> sockets;  // referenced
  std::vector<AtkObject*> todo{static_cast<AtkObject*>(g_object_ref(from))};
  for (int seen = 0; !todo.empty(); ++seen) {
    AtkObject* o = todo.back();
    todo.pop_back();
    if (ATK_IS_SOCKET(o) && !ATK_IS_PLUG(o)) sockets.push_back(static_cast<AtkObject*>(g_object_ref(o)));
    const gint n = seen < 20000 ? atk_object_get_n_accessible_children(o) : 0;
    for (gint i = 0; i < n && i < 4096; ++i)
      if (AtkObject* c = atk_object_ref_accessible_child(o, i)) todo.push_back(c);
    g_object_unref(o);
  }
  AtkObject* chosen = sockets.size() == 1 ? sockets[0] : nullptr;
  double bestArea = 1e300;
  for (AtkObject* o : sockets) {
    AtkObject* holder = atk_object_get_parent(o);
    gint sx = 0, sy = 0, sw = 0, sh = 0;
    if (holder && ATK_IS_COMPONENT(holder))
      atk_component_get_extents(ATK_COMPONENT(holder), &sx, &sy, &sw, &sh, ATK_XY_SCREEN);
    if (sw > 0 && sh > 0 && x >= sx && x < sx + sw && y >= sy && y < sy + sh && double(sw) * sh < bestArea) {
      bestArea = double(sw) * sh;
      chosen = o;
    }
  }
  if (chosen) g_object_ref(chosen);
  for (AtkObject* o : sockets) g_object_unref(o);
  return chosen ? ATK_SOCKET(chosen) : nullptr;
}

// Whether the host's toolkit gives its sockets accessible sockets. GTK 2's
// accessibility (GAIL) does not: a GtkSocket, the one that holds the
// editor too, reads as an empty panel that no other tree can hang in.
bool hostHasAccessibleSockets() {
  const gchar* toolkit = atk_get_toolkit_name();
  return !(toolkit && strcmp(toolkit, "GAIL") == 0);
}

// Inside a host, each turn: until the plug hangs in the host's tree, it
// looks for the socket that holds the editor (now and then: the host lays
// its widgets out after the editor shows). Where the host has no such
// sockets it does not walk the host's whole tree in vain.
struct HostedSource : LoopSource {
  bool embedded = false;
  const bool sockets = hostHasAccessibleSockets();
  double nextTry = 0;
  int tries = 0;
  void prepare(std::vector<pollfd>*, double* maxWait) override {
    lookAround();
    if (embedded || !sockets || tries >= 40) return;
    const double now = app().now();
    if (now < nextTry) {
      *maxWait = std::min(*maxWait, nextTry - now);
      return;
    }
    nextTry = now + 0.25;
    ++tries;
    embed();
  }
  void dispatch(const pollfd*, size_t) override {}
  void embed() {
    Bridge& b = bridge();
    std::vector<Window*> shown = shownWindows();
    AtkObject* hostRoot = atk_get_root();
    if (shown.empty() || !hostRoot) return;
    const Rect r = topLeftRect(shown.back()->frame());
    AtkSocket* socket = findSocket(hostRoot, r.x + r.w / 2, r.y + r.h / 2);
    if (!socket) return;
    gchar* id = atk_plug_get_id(ATK_PLUG(b.root));
    if (id && *id) {
      embedInProcess(socket, b.root, id);
      embedded = true;
    }
    g_free(id);
    g_object_unref(socket);
  }
};

}  // namespace

bool startAccessibilityBridge(const std::string& appName, std::string* why) {
  Bridge& b = bridge();
  if (b.running) return true;
  const char* off = getenv("NO_AT_BRIDGE");
  if (off && strcmp(off, "1") == 0) {
    if (why) *why = "NO_AT_BRIDGE=1";
    return false;
  }
  const char* a11y = getenv("AT_SPI_BUS_ADDRESS");
  const char* session = getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!(a11y && *a11y) && !(session && *session)) {
    if (why) *why = "no accessibility bus and no session bus";
    return false;
  }
  AtkUtilClass* util = ATK_UTIL_CLASS(g_type_class_ref(ATK_TYPE_UTIL));
  util->get_root = utilGetRoot;
  util->get_toolkit_name = utilToolkitName;
  util->get_toolkit_version = utilToolkitVersion;
  b.appName = appName;
  HbAccessible* root = static_cast<HbAccessible*>(g_object_new(hb_accessible_get_type(), nullptr));
  root->isApp = true;
  b.root = ATK_OBJECT(root);
  if (atk_bridge_adaptor_init(nullptr, nullptr) != 0) {
    g_object_unref(b.root);
    b.root = nullptr;
    if (why) *why = "the AT-SPI bridge could not reach the accessibility bus";
    return false;
  }
  b.running = true;
  b.windows = shownWindows();
  b.key = nullptr;
  b.source = new GlibSource();
  app().addLoopSource(b.source);
  setAccessibilityChangeListener(changed);
  return true;
}

void stopAccessibilityBridge() {
  Bridge& b = bridge();
  if (!b.running) return;
  b.running = false;
  setAccessibilityChangeListener(nullptr);
  app().removeLoopSource(b.source);
  delete b.source;
  b.source = nullptr;
  if (!b.hosted) atk_bridge_adaptor_cleanup();
  // Gone for the host: what readers still hold answers as defunct.
  if (b.hosted) atk_object_notify_state_change(b.root, ATK_STATE_DEFUNCT, TRUE);
  for (auto& kv : b.wrappers) {
    kv.first->release();
    kv.second->obj = nullptr;
    g_object_unref(kv.second);
  }
  b.wrappers.clear();
  b.focused = nullptr;
  b.key = nullptr;
  b.windows.clear();
  g_object_unref(b.root);
  b.root = nullptr;
  b.hosted = false;
}

bool startHostedAccessibility(const std::string& name, std::string* why) {
  Bridge& b = bridge();
  if (b.running) return true;
  const char* off = getenv("NO_AT_BRIDGE");
  if (off && strcmp(off, "1") == 0) {
    if (why) *why = "NO_AT_BRIDGE=1";
    return false;
  }
  // Only a toolkit's bridge that runs in this process already can carry
  // the tree (GTK's): a host without one (Qt's own) cannot.
  const gchar* toolkit = atk_get_toolkit_name();
  if (!atk_get_root() || !toolkit || strcmp(toolkit, utilToolkitName()) == 0) {
    if (why) *why = "the host publishes no ATK tree";
    return false;
  }
  gchar* probe = nullptr;
  AtkObject* plug = ATK_OBJECT(g_object_new(hb_plug_get_type(), nullptr));
  probe = atk_plug_get_id(ATK_PLUG(plug));
  const bool bridged = probe && *probe;
  g_free(probe);
  if (!bridged) {
    g_object_unref(plug);
    if (why) *why = "the host's accessibility bridge does not run";
    return false;
  }
  b.appName = name;
  b.root = plug;
  b.hosted = true;
  b.running = true;
  b.windows = shownWindows();
  b.key = nullptr;
  b.source = new HostedSource();
  app().addLoopSource(b.source);
  setAccessibilityChangeListener(changed);
  return true;
}

bool accessibilityBridgeRunning() { return bridge().running; }

Object* accessibilityFocusTold() {
  Bridge& b = bridge();
  return b.running ? b.focused : nullptr;
}

}  // namespace plat
