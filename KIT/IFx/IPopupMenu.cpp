/*
 * Adds, clears, reads and checks the items of a popup menu. Items live in a pointer list that the
 * menu owns and deletes on clear or destruction. Sub-menus are left to whoever built them. Each
 * text-based AddItem builds a new item and passes it to the pointer overload, which places it.
 */
#include "IPopupMenu.h"

IPopupMenu::~IPopupMenu() { mMenuItems.Empty(true); }

IPopupMenuItem* IPopupMenu::AddItem(IPopupMenuItem* item, int index) {
  // A null item is refused and the list is left untouched.
  if (!item) return nullptr;
  // Example: index -5 clamps to 0, so it inserts at the front unless the list is empty; index 7 in
  // a three-item list appends.
  if (index == -1 || (index < 0 ? 0 : index) >= mMenuItems.GetSize())
    mMenuItems.Add(item);
  else
    mMenuItems.Insert(index < 0 ? 0 : index, item);
  return item;
}

IPopupMenuItem* IPopupMenu::AddItem(const char* text, int index, int flags) {
  return AddItem(new IPopupMenuItem(text, flags), index);
}

IPopupMenuItem* IPopupMenu::AddItem(const char* text, int index, IPopupMenu* submenu) {
  return AddItem(new IPopupMenuItem(text, IPopupMenuItem::kNoFlags, submenu), index);
}

IPopupMenuItem* IPopupMenu::AddSeparator(int index) {
  return AddItem(new IPopupMenuItem("", IPopupMenuItem::kSeparator), index);
}

void IPopupMenu::RemoveAllItems() {
  mMenuItems.Empty(true);
  // The old choice would refer to a deleted item, so it goes back to -1.
  mChosenItemIdx = -1;
}

const char* IPopupMenu::GetItemText(int index) const {
  IPopupMenuItem* item = GetItem(index);
  return item ? item->GetText() : "";
}

bool IPopupMenu::CheckItem(int index, bool checked) {
  IPopupMenuItem* item = GetItem(index);
  if (!item) return false;
  item->SetChecked(checked);
  return true;
}

void IPopupMenu::CheckItemAlone(int index) {
  // An index outside the list leaves every item unchecked.
  for (int i = 0; i < GetNItems(); ++i) GetItem(i)->SetChecked(i == index);
}

bool IPopupMenu::IsItemChecked(int index) const {
  IPopupMenuItem* item = GetItem(index);
  return item && item->GetChecked();
}
