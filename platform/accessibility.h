#pragma once

// Accessibility: what assistive technologies (screen readers, magnifiers,
// test tools) learn about the program's windows. Every window, view and
// element answers for its role, name, states, place on screen, children,
// what lies under a point and what has the keyboard focus. Objects that
// derive from Accessible answer for themselves; other views are described
// from their class (buttons, fields, sliders...), and plain container views
// are ignored: their children stand in their place.
//
// The bridge to the desktop (AT-SPI, through ATK) publishes this tree on the
// accessibility bus while it runs, and tells it of changes as they happen:
// the code that changes what a reader would say calls
// accessibilityChanged(); the focus and the windows shown are looked at
// after each turn of the loop. Main thread only.

#include <stdint.h>

#include <string>
#include <vector>

#include "geometry.h"
#include "object.h"

namespace plat {

class Menu;
class View;
class Window;

enum class AccessibleRole {
  Unknown, Application, Window, Dialog, Panel, Group, PushButton, CheckBox, RadioButton,
  PopUpButton, ComboBox, Slider, Label, TextField, TextArea, ScrollArea, Image, LevelIndicator,
  Canvas, ListItem, ToggleButton, PageTab, Menu, MenuBar, MenuItem, CheckMenuItem, List,
  Separator, Alert, Notification
};

enum : uint32_t {
  kAccessibleEnabled = 1,
  kAccessibleFocusable = 2,
  kAccessibleChecked = 4,
  kAccessibleEditable = 8,
  kAccessibleMultiLine = 16,
  kAccessibleSelected = 32,
  kAccessibleCheckable = 64,
  kAccessibleSelectable = 128,
  kAccessibleExpandable = 256,
  kAccessibleExpanded = 512,
  kAccessibleModal = 1024,
  kAccessibleDefault = 2048,
};

// How one object stands to another.
enum class AccessibleRelation { LabelledBy, LabelFor };
struct AccessibleLink {
  AccessibleRelation kind;
  Object* target;
};

// What changed about an object, for accessibilityChanged().
// Shown: an object that came into sight to be read at once (a
// notification saying what changed on the screen).
enum class AccessibleChange { Value, States, Name, Description, Children, Selection, Shown };

// A value an object shows and takes (a slider's, a switch's), with its range,
// the step of one press of an arrow key (0: any) and the text it is shown as.
struct AccessibleValue {
  double current = 0, minimum = 0, maximum = 1, increment = 0;
  std::string text;
};

class Accessible {
public:
  virtual ~Accessible() = default;
  virtual bool accessibilityIsIgnored() = 0;
  virtual AccessibleRole accessibilityRole() = 0;
  virtual std::string accessibilityName() = 0;
  virtual uint32_t accessibilityStates() = 0;
  // The enclosing object (ignored or not); null at the top.
  virtual Object* accessibilityParent() = 0;
  // Screen coordinates (bottom-left origin).
  virtual Rect accessibilityFrame() = 0;
  // In order; ignored entries may be in it (see unignoredObjects()).
  virtual std::vector<Object*> accessibilityChildren() = 0;
  virtual std::vector<Object*> accessibilityVisibleChildren() = 0;
  // The deepest unignored object at a screen point inside this one (this
  // one itself when nothing deeper is there), null when there is none.
  virtual Object* accessibilityHitTest(const Point& screenPoint) = 0;
  // The object inside this one that has the keyboard focus.
  virtual Object* accessibilityFocusedElement() = 0;
  // Its value: false when it has none.
  virtual bool accessibilityValue(AccessibleValue*) { return false; }
  // Sets it (held to the range): false when it takes none.
  virtual bool accessibilitySetValue(double) { return false; }
  // The actions it offers, by name, and one of them carried out.
  virtual std::vector<std::string> accessibilityActions() { return {}; }
  virtual bool accessibilityPerformAction(int) { return false; }
  // More about it than its name says (its tool tip); "" for nothing.
  virtual std::string accessibilityDescription() { return std::string(); }
  // Its label, or what it labels.
  virtual std::vector<AccessibleLink> accessibilityRelations() { return {}; }
  // The text it holds and the caret's place in it (a character offset), for
  // fields: false when it holds none.
  virtual bool accessibilityText(std::string*, int* /*caret*/) { return false; }
};

// An ordered list of objects, retained (caches keep these).
class ObjectList : public Object {
public:
  std::vector<Ref<Object>> items;
  std::vector<Object*> raw() const;
};

// The questions for any object: its own answers when it is Accessible,
// the defaults below for views and windows, nothing for other objects.
bool accessibleIsIgnored(Object* o);
AccessibleRole accessibleRole(Object* o);
std::string accessibleName(Object* o);
uint32_t accessibleStates(Object* o);
Object* accessibleParent(Object* o);
Rect accessibleFrame(Object* o);
std::vector<Object*> accessibleChildren(Object* o);
std::vector<Object*> accessibleVisibleChildren(Object* o);
Object* accessibleHitTest(Object* o, const Point& screenPoint);
Object* accessibleFocusedElement(Object* o);
bool accessibleValue(Object* o, AccessibleValue* value);
bool accessibleSetValue(Object* o, double value);
std::vector<std::string> accessibleActions(Object* o);
bool accessiblePerformAction(Object* o, int action);
std::string accessibleDescription(Object* o);
std::vector<AccessibleLink> accessibleRelations(Object* o);
bool accessibleText(Object* o, std::string* text, int* caret);

// The list with each ignored object replaced by its own unignored visible
// children, recursively.
std::vector<Object*> unignoredObjects(const std::vector<Object*>& list);
// The object itself when unignored, else its nearest unignored ancestor.
Object* unignoredAncestor(Object* o);
// The element with the keyboard focus in the whole program (key window
// first), or null.
Object* focusedElementOfApplication();

// What a view is without answers of its own.
namespace accessible_default {
bool isIgnored(View* v);
AccessibleRole role(View* v);
std::string name(View* v);
uint32_t states(View* v);
Object* parent(View* v);
Rect frame(View* v);
std::vector<Object*> children(View* v);
std::vector<Object*> visibleChildren(View* v);
Object* hitTest(View* v, const Point& screenPoint);
Object* focusedElement(View* v);
std::vector<std::string> actions(View* v);
bool performAction(View* v, int action);
std::vector<AccessibleLink> relations(View* v);
bool text(View* v, std::string* text, int* caret);
// The label beside a control: a text that does not take the keyboard,
// among its siblings just above it or left of it on its row; null for none.
View* labelOf(View* control);
// The control a label stands beside (the other way round), or null.
View* labelledBy(View* label);
}  // namespace accessible_default

// An element a view describes itself with (parts it draws itself, say): a
// role, a name, a frame in the view's coordinates and child elements. The
// element with the focus is chosen by setFocusedChild().
class AccessibleElement : public Object, public Accessible {
public:
  AccessibleElement(View* owner, AccessibleRole role, const std::string& name,
                    const Rect& frameInOwner);
  // Retained; the child's parent becomes this element.
  void addChild(AccessibleElement* child);
  const std::vector<Ref<AccessibleElement>>& children() const { return m_children; }
  void setFocusedChild(AccessibleElement* child) { m_focused = child; }
  void setIgnored(bool i) { m_ignored = i; }
  void setStates(uint32_t s) { m_states = s; }
  void setName(const std::string& n) { m_name = n; }
  void setDescription(const std::string& d) { m_description = d; }
  void setRole(AccessibleRole r) { m_role = r; }
  void setFrame(const Rect& frameInOwner) { m_frame = frameInOwner; }
  // Drops the children (they are told they are gone).
  void removeAllChildren();
  View* owner() const;

  bool accessibilityIsIgnored() override { return m_ignored; }
  AccessibleRole accessibilityRole() override { return m_role; }
  std::string accessibilityName() override { return m_name; }
  uint32_t accessibilityStates() override { return m_states; }
  Object* accessibilityParent() override;
  Rect accessibilityFrame() override;
  std::vector<Object*> accessibilityChildren() override;
  std::vector<Object*> accessibilityVisibleChildren() override { return accessibilityChildren(); }
  Object* accessibilityHitTest(const Point& screenPoint) override;
  Object* accessibilityFocusedElement() override;
  std::string accessibilityDescription() override { return m_description; }

private:
  View* m_owner;
  Object* m_parent = nullptr;  // the element it was added to, else the owner
  AccessibleRole m_role;
  std::string m_name, m_description;
  Rect m_frame;
  uint32_t m_states = kAccessibleEnabled;
  bool m_ignored = false;
  std::vector<Ref<AccessibleElement>> m_children;
  AccessibleElement* m_focused = nullptr;
};

// Publishes the tree on the desktop's accessibility bus (AT-SPI) under the
// application name given, when one is reachable: AT_SPI_BUS_ADDRESS, or a
// session bus (DBUS_SESSION_BUS_ADDRESS) that names it; NO_AT_BRIDGE=1 keeps
// it off. False with the reason when it does not run.
bool startAccessibilityBridge(const std::string& appName, std::string* why = nullptr);
void stopAccessibilityBridge();
bool accessibilityBridgeRunning();
// Inside a host whose toolkit publishes its own tree through ATK in this
// process (GTK's): the windows shown hang in the host's tree, at the socket
// that holds the editor, under a plug of that name. False with the reason
// when the host has no such tree (then readers do not reach the editor).
// stopAccessibilityBridge() ends it.
bool startHostedAccessibility(const std::string& name, std::string* why = nullptr);

// Tells the bridge, when it runs, that something of o changed: it sends the
// event at once (the value's, each state that changed, the name's...).
// Cheap when the bridge does not run.
void accessibilityChanged(Object* o, AccessibleChange what);
// The object readers were last told has the focus (null: none, or no
// bridge). Compared only: it may be gone.
Object* accessibilityFocusTold();
// The bridge's side of it: who hears the changes (null: nobody).
void setAccessibilityChangeListener(void (*listener)(Object*, AccessibleChange));

// The elements of a popup list or menu: the menu of a pop-up button, the
// rows of a menu shown. Each item's name is its title; its states say
// whether it is enabled, checked and lit. Kept in step by refresh().
class AccessibleMenu : public AccessibleElement {
public:
  AccessibleMenu(View* owner, AccessibleRole role, const std::string& name = "");
  // Brings the items in step with the menu (separators left out), each
  // with its row's frame in the owner when given, `lit` (the menu's index,
  // -1: none) selected. Tells the bridge what changed.
  void refresh(Menu* menu, int lit, const std::vector<Rect>& rowsInOwner = {});
  // The element of the menu's item at that index, or null.
  AccessibleElement* itemFor(int menuIndex) const;
  AccessibleElement* litItem() const { return itemFor(m_lit); }
  // The menu's index of an element, -1 when it is none of these.
  int menuIndexOf(Object* element) const;

private:
  std::vector<std::string> m_titles;
  std::vector<int> m_itemIndex;  // the menu's index of each element
  int m_lit = -1;
};

}  // namespace plat
