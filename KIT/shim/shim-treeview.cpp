// Tree views.

#include "shim-treeview.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "platform/keys.h"
#include "shim-kb.h"
#include "shim-misc.h"
#include "shim-wnd.h"

using plat::Point;
using plat::Rect;
using plat::Ref;
using plat::View;

namespace {

// Packs a point as WM_CONTEXTMENU's lParam carries it: x in the low 16 bits, y in the high 16,
// each cut to a WORD; x 10, y 20 gives 0x0014000A.
LPARAM packPoint(int x, int y) { return (LPARAM)(DWORD)(((DWORD)(WORD)y << 16) | (WORD)x); }

bool isSpecial(HTREEITEM h) {
  uintptr_t v = uintptr_t(h);
  return v >= 0xFFFF0000u && v <= 0xFFFF0003u;
}

// Process-wide: a selection notification of TreeView_SelectItem, and one of
// TreeView_SetItem, do not nest.
bool g_selectNotifying = false;
// Each flag guards only its own caller, so a TreeView_SelectItem made from inside a
// TreeView_SetItem notification still sends its own notification.
bool g_setItemNotifying = false;

}  // namespace

// ---------------------------------------------------------------------------
// Items

HTREEITEM__::~HTREEITEM__() {
  free(m_text);
  // The child list is owned, so deleting an item deletes its whole subtree.
  m_childitems.Empty(true);
}

namespace {
// Searches a list of items, then each item's subtree in order; `owner` is
// the parent reported for a hit in the list itself.
bool findIn(const KIT_PtrList<HTREEITEM__>& list, HTREEITEM__* owner, HTREEITEM it, HTREEITEM__** par, int* idx) {
  if (!it) return false;
  int n = list.GetSize();
  // The whole list is checked before any subtree; for a deeper hit the recursive FindItem reports
  // that child as the parent. The cost grows with the size of the tree.
  for (int i = 0; i < n; ++i)
    if (list.Get(i) == it) {
      if (par) *par = owner;
      if (idx) *idx = i;
      return true;
    }
  for (int i = 0; i < n; ++i)
    if (list.Get(i)->FindItem(it, par, idx)) return true;
  return false;
}
}  // namespace

bool HTREEITEM__::FindItem(HTREEITEM it, HTREEITEM__** par, int* idx) { return findIn(m_childitems, this, it, par, idx); }

// ---------------------------------------------------------------------------
// The view

Shim_vHarshbloom_treeview::Shim_vHarshbloom_treeview(const Rect& frame) : SHIM_TableBase(frame) {}

Shim_vHarshbloom_treeview::~Shim_vHarshbloom_treeview() { m_items.Empty(true); }

// Handles not in this tree, deleted ones included, give false; the TreeView_* functions call this
// before touching an item.
bool Shim_vHarshbloom_treeview::findItem(HTREEITEM it, HTREEITEM__** par, int* idx) const {
  return findIn(m_items, nullptr, it, par, idx);
}

// Depth first: an item, then its children one level deeper if it is expandable and expanded.
// Top-level A (open, children B and C) followed by D gives rows A/0, B/1, C/1, D/0.
void Shim_vHarshbloom_treeview::addRows(KIT_PtrList<HTREEITEM__>& list, int level, std::vector<Row>& out) const {
  for (int i = 0; i < list.GetSize(); ++i) {
    HTREEITEM__* it = list.Get(i);
    out.push_back({it, level});
    if (it->m_expandable && isItemExpanded(it)) addRows(it->m_childitems, level + 1, out);
  }
}

// Without this, a new item allocated at a deleted item's address would show as already expanded.
void Shim_vHarshbloom_treeview::pruneExpanded() {
  for (auto it = m_expanded.begin(); it != m_expanded.end();) {
    if (findItem(*it, nullptr, nullptr)) ++it;
    else it = m_expanded.erase(it);
  }
}

void Shim_vHarshbloom_treeview::itemsChanged() {
  // Selection is saved by item before the rows are rebuilt, because row numbers shift when items
  // appear, vanish or are hidden by a collapse.
  std::vector<HTREEITEM> selected;
  for (int r : m_sel) selected.push_back(itemAtRow(r));
  HTREEITEM last = itemAtRow(m_selRow);
  pruneExpanded();
  m_rows.clear();
  addRows(m_items, 0, m_rows);
  std::vector<int> rows;
  // Items without a new row are dropped; the item of the old m_selRow is left out here and
  // appended last.
  for (HTREEITEM it : selected) {
    int r = rowForItem(it);
    if (r >= 0 && it != last) rows.push_back(r);
  }
  if (rowForItem(last) >= 0) rows.push_back(rowForItem(last));
  m_sel.clear();
  m_selRow = -1;
  if (!rows.empty()) setSelection(rows);
  reloadData();
}

// Linear scan; -1 for null, for items under a collapsed parent and for handles not in the tree.
int Shim_vHarshbloom_treeview::rowForItem(HTREEITEM it) const {
  if (!it) return -1;
  for (size_t i = 0; i < m_rows.size(); ++i)
    if (m_rows[i].item == it) return int(i);
  return -1;
}

HTREEITEM Shim_vHarshbloom_treeview::itemAtRow(int row) const {
  // Null for rows outside the table, including -1 when nothing is selected.
  return row >= 0 && row < int(m_rows.size()) ? m_rows[size_t(row)].item : nullptr;
}

int Shim_vHarshbloom_treeview::levelOfRow(int row) const {
  return row >= 0 && row < int(m_rows.size()) ? m_rows[size_t(row)].level : 0;
}

void Shim_vHarshbloom_treeview::expandItem(HTREEITEM it) {
  if (!isExpandable(it) || isItemExpanded(it)) return;
  m_expanded.insert(it);
  itemsChanged();
}

void Shim_vHarshbloom_treeview::collapseItem(HTREEITEM it) {
  if (!isItemExpanded(it)) return;
  m_expanded.erase(it);
  itemsChanged();
}

void Shim_vHarshbloom_treeview::removeItem(HTREEITEM__* parent, int idx) {
  KIT_PtrList<HTREEITEM__>* list = childList(parent);
  if (idx >= 0 && idx < list->GetSize()) list->Delete(idx, true);
  itemsChanged();
}

void Shim_vHarshbloom_treeview::removeAll() {
  m_items.Empty(true);
  itemsChanged();
}

Rect Shim_vHarshbloom_treeview::disclosureRect(int row) const {
  Rect r = rectOfRow(row);
  // One indentation per level from the left, 16 wide: with the default indent of 16, a level-2
  // row's box spans x 32 to 48.
  return {m_indent * levelOfRow(row), r.y, 16, r.h};
}

plat::Size Shim_vHarshbloom_treeview::fittingSize() const {
  double w = 0;
  // Level 1 at indent 16 puts the box at 16 to 32 and the text at 34; text 50.3 wide rounds up to
  // 51, giving 34 + 51 + 2 = 87. The height covers at least one row.
  for (int r = 0; r < numberOfRows(); ++r) {
    const HTREEITEM__* it = m_rows[size_t(r)].item;
    // As drawn: the text starts 2 after the disclosure box and keeps 2 free.
    const double textX = disclosureRect(r).maxX() + 2;
    w = std::max(w, textX + ceil(m_font.width(it->m_text ? it->m_text : "")) + 2);
  }
  return {std::max(w, 16.0), kRowPitch * std::max(1, numberOfRows())};
}

void Shim_vHarshbloom_treeview::draw(plat::DrawContext& ctx, const Rect& dirty) {
  drawRowBackgrounds(ctx, dirty);
  int n = numberOfRows();
  // Only rows meeting the dirty rectangle are drawn: at a row pitch of 20, a band from y 45 to 95
  // gives rows 2 to 4, clamped to the last row.
  int first = std::max(0, int(floor(dirty.y / kRowPitch)));
  int last = std::min(n - 1, int(floor(dirty.maxY() / kRowPitch)));
  plat::TextBoxStyle st;
  st.centerVertically = true;
  st.ellipsis = true;
  for (int r = first; r <= last; ++r) {
    HTREEITEM__* it = m_rows[size_t(r)].item;
    uint32_t ink = textColorForRow(r);
    Rect d = disclosureRect(r);
    if (it->m_expandable) {
      // A small triangle: pointing right when collapsed, down when expanded.
      double cx = d.x + 8, cy = d.y + d.h / 2;
      bool open = isItemExpanded(it);
      // Strokes of length 7, 5, 3 and 1: stacked downward they point down, placed left to right
      // they point right.
      for (int k = 0; k < 4; ++k) {
        double half = 3 - k;
        if (open) ctx.fillRect({cx - half, cy - 2 + k, 2 * half + 1, 1}, 0xFF707070);
        else ctx.fillRect({cx - 2 + k, cy - half, 1, 2 * half + 1}, 0xFF707070);
      }
    }
    double x = d.maxX() + 2;
    // Clamped at zero so a deep row in a narrow column gets an empty text box rather than a
    // negative one.
    Rect tr{x, d.y, std::max(0.0, m_columnWidth - x - 2), d.h};
    plat::drawTextInRect(ctx, m_font, it->m_text ? it->m_text : "", tr, ink, st);
  }
}

LRESULT Shim_vHarshbloom_treeview::sendCode(int code, HWND to) {
  // The header followed by zeros, as long as a list-view record.
  struct {
    NMHDR hdr;
    unsigned char zeros[28];
  } rec;
  memset(&rec, 0, sizeof rec);
  rec.hdr = NMHDR{SHIM_H(this), (UINT_PTR)tag(), (UINT)code};
  return sendNotify(to, &rec.hdr);
}

void Shim_vHarshbloom_treeview::userSelectionChanged() {
  // action, itemOld and itemNew stay zero, so the receiver has to ask for the selection itself.
  NMTREEVIEW nm;
  memset(&nm, 0, sizeof nm);
  nm.hdr = NMHDR{SHIM_H(this), (UINT_PTR)tag(), (UINT)TVN_SELCHANGED};
  sendNotify(m_target, &nm.hdr);
}

void Shim_vHarshbloom_treeview::userDoubleClicked(const plat::Event&, int) { sendCode(NM_DBLCLK, m_target); }

void Shim_vHarshbloom_treeview::mouseDown(const plat::Event& e) {
  // With emulation on, a control-click is treated as a right click: nothing happens on the press
  // and mouseUp routes the release to rightMouseUp.
  if ((e.modifierFlags & plat::kModControl) && IsRightClickEmulateEnabled()) {
    m_fakerightmouse = true;
    return;
  }
  // Keeps the view alive through the NM_CLICK notification even if its handler destroys the
  // window.
  Ref<View> hold(this);
  sendCode(NM_CLICK, m_target);
  m_fakerightmouse = false;
  Point p = localPoint(e);
  int row = rowAtPoint(p);
  HTREEITEM it = itemAtRow(row);
  // A click in the disclosure box only takes focus and toggles the item; it never reaches
  // tableClick, so the selection is unchanged.
  if (it && it->m_expandable && disclosureRect(row).contains(p)) {
    if (window() && window()->firstResponder() != this) window()->makeFirstResponder(this);
    if (isItemExpanded(it)) collapseItem(it);
    else expandItem(it);
    return;
  }
  tableClick(e);
}

void Shim_vHarshbloom_treeview::mouseUp(const plat::Event& e) {
  if (m_fakerightmouse || (e.modifierFlags & plat::kModControl)) rightMouseUp(e);
}

void Shim_vHarshbloom_treeview::rightMouseUp(const plat::Event&) {
  Ref<View> hold(this);
  // Only a zero answer to NM_RCLICK, with a target present, is followed by WM_CONTEXTMENU carrying
  // the cursor's screen position.
  if (sendCode(NM_RCLICK, m_target) == 0 && m_target) {
    POINT pt;
    GetCursorPos(&pt);
    SendMessage(m_target, WM_CONTEXTMENU, (WPARAM)SHIM_H(this), packPoint(pt.x, pt.y));
  }
  m_fakerightmouse = false;
}

void Shim_vHarshbloom_treeview::keyDown(const plat::Event& e) {
  HTREEITEM it = itemAtRow(m_selRow);
  bool left = e.keyCode == plat::key::LeftArrow, right = e.keyCode == plat::key::RightArrow;
  // Left and right act on the selected item and are consumed even when nothing changes; other
  // keys, and arrows with no selection, go to the table base.
  if (it && (left || right)) {
    if (right) expandItem(it);
    else collapseItem(it);
    return;
  }
  SHIM_TableBase::keyDown(e);
}

// ---------------------------------------------------------------------------
// Functions

namespace {
Shim_vHarshbloom_treeview* TV(HWND h) { return SHIM_TreeView(h); }

// Sent to the parent window, not to m_target, with the tag as wParam; a handler that selects again
// while the flag is set causes no second notification.
void selectionNotify(HWND h, Shim_vHarshbloom_treeview* tv, bool* flag) {
  if (*flag) return;
  NMTREEVIEW nm;
  memset(&nm, 0, sizeof nm);
  nm.hdr = NMHDR{h, (UINT_PTR)tv->tag(), (UINT)TVN_SELCHANGED};
  *flag = true;
  SendMessage(GetParent(h), WM_NOTIFY, (WPARAM)tv->tag(), (LPARAM)&nm);
  *flag = false;
}
}  // namespace

HTREEITEM TreeView_InsertItem(HWND h, TVINSERTSTRUCT* ins) {
  Shim_vHarshbloom_treeview* tv = TV(h);
  if (!tv || !ins) return nullptr;
  HTREEITEM__* parent = nullptr;
  // hParent null or special means the top level; a parent not in this tree makes the insert fail.
  if (ins->hParent && !isSpecial(ins->hParent)) {
    if (!tv->findItem(ins->hParent, nullptr, nullptr)) return nullptr;
    parent = ins->hParent;
  }
  KIT_PtrList<HTREEITEM__>* list = tv->childList(parent);
  int pos = 0;
  HTREEITEM after = ins->hInsertAfter;
  // TVI_SORT appends like TVI_LAST and nothing is sorted; TVI_FIRST leaves position 0.
  if (!after || after == TVI_LAST || after == TVI_SORT) {
    pos = list->GetSize();
  } else if (after != TVI_FIRST) {
    // After a named sibling: in A, B, C, after B gives position 2; a handle not in this list
    // leaves 0, the front.
    for (int i = 0; i < list->GetSize(); ++i)
      if (list->Get(i) == after) pos = i + 1;
  }
  auto* it = new HTREEITEM__();
  const TVITEM& item = ins->item;
  // Expandability comes only from cChildren: an item inserted without TVIF_CHILDREN shows no
  // triangle even once children are added under it.
  if (item.mask & TVIF_CHILDREN) it->m_expandable = item.cChildren != 0;
  if (item.mask & TVIF_PARAM) it->m_lparam = item.lParam;
  if ((item.mask & TVIF_TEXT) && item.pszText) it->m_text = strdup(item.pszText);
  if (!list->Insert(pos, it)) {
    delete it;
    return nullptr;
  }
  tv->itemsChanged();
  return it;
}

void TreeView_DeleteItem(HWND h, HTREEITEM item) {
  Shim_vHarshbloom_treeview* tv = TV(h);
  HTREEITEM__* par = nullptr;
  int idx = -1;
  if (!tv || !tv->findItem(item, &par, &idx)) return;
  tv->removeItem(par, idx);
}

void TreeView_DeleteAllItems(HWND h) {
  if (Shim_vHarshbloom_treeview* tv = TV(h)) tv->removeAll();
}

BOOL TreeView_Expand(HWND h, HTREEITEM item, UINT flag) {
  Shim_vHarshbloom_treeview* tv = TV(h);
  if (!tv || !item || !tv->findItem(item, nullptr, nullptr)) return FALSE;
  bool open = tv->isItemExpanded(item);
  // TVE_TOGGLE follows the current state; a flag other than the three neither expands nor
  // collapses.
  bool expand = flag == TVE_EXPAND || (flag == TVE_TOGGLE && !open);
  bool collapse = flag == TVE_COLLAPSE || (flag == TVE_TOGGLE && open);
  // TRUE only when the state changed; expanding a non-expandable or already open item gives FALSE.
  if (expand && !open && tv->isExpandable(item)) {
    tv->expandItem(item);
    return TRUE;
  }
  if (collapse && open) {
    tv->collapseItem(item);
    return TRUE;
  }
  return FALSE;
}

HTREEITEM TreeView_GetSelection(HWND h) {
  Shim_vHarshbloom_treeview* tv = TV(h);
  return tv ? tv->itemAtRow(tv->selectedRow()) : nullptr;
}

void TreeView_SelectItem(HWND h, HTREEITEM item) {
  Shim_vHarshbloom_treeview* tv = TV(h);
  if (!tv) return;
  Ref<View> hold(tv);
  // An item under a collapsed parent has no row, so the selection stays as it was, yet the
  // notification below is still sent, as it is for a null item.
  if (!item) {
    tv->deselectAll();  // no item: nothing stays selected
  } else {
    int r = tv->rowForItem(item);
    if (r >= 0) tv->setSelection({r});
  }
  selectionNotify(h, tv, &g_selectNotifying);
}

BOOL TreeView_GetItem(HWND h, TVITEM* item) {
  Shim_vHarshbloom_treeview* tv = TV(h);
  if (!tv || !item || !(item->mask & TVIF_HANDLE) || !item->hItem) return FALSE;
  // Only items of this tree are read: a stale handle is not touched.
  if (!tv->findItem(item->hItem, nullptr, nullptr)) return FALSE;
  HTREEITEM__* it = item->hItem;
  // cChildren, lParam and state are filled whatever the mask holds; only the text depends on
  // TVIF_TEXT.
  item->cChildren = it->m_expandable ? 1 : 0;
  item->lParam = it->m_lparam;
  if ((item->mask & TVIF_TEXT) && item->pszText && item->cchTextMax > 0) {
    const char* s = it->m_text ? it->m_text : "";
    // At most cchTextMax - 1 characters, always terminated: "Hello" with cchTextMax 4 gives "Hel".
    size_t n = std::min(strlen(s), size_t(item->cchTextMax) - 1);
    memcpy(item->pszText, s, n);
    item->pszText[n] = 0;
  }
  int r = tv->rowForItem(it);
  item->state = (r >= 0 && tv->isRowSelected(r) ? TVIS_SELECTED : 0) | (tv->isItemExpanded(it) ? TVIS_EXPANDED : 0);
  return TRUE;
}

BOOL TreeView_SetItem(HWND h, TVITEM* item) {
  Shim_vHarshbloom_treeview* tv = TV(h);
  if (!tv || !item || !(item->mask & TVIF_HANDLE) || !tv->findItem(item->hItem, nullptr, nullptr)) return FALSE;
  // The notification and expansion steps below can run other code, so the view is held and both it
  // and the item are checked again before expanding.
  Ref<View> hold(tv);
  HTREEITEM__* it = item->hItem;
  if (item->mask & TVIF_CHILDREN) {
    it->m_expandable = item->cChildren != 0;
    tv->itemsChanged();
  }
  if (item->mask & TVIF_PARAM) it->m_lparam = item->lParam;
  if ((item->mask & TVIF_TEXT) && item->pszText) {
    char* copy = strdup(item->pszText);
    if (copy) {
      free(it->m_text);
      it->m_text = copy;
    }
    InvalidateRect(h, nullptr, FALSE);
  }
  // Only setting TVIS_SELECTED is acted on; a state without it leaves the selection as it is.
  if ((item->stateMask & TVIS_SELECTED) && (item->state & TVIS_SELECTED)) {
    int r = tv->rowForItem(it);
    if (r >= 0) {
      tv->setSelection({r});
      selectionNotify(h, tv, &g_setItemNotifying);
    }
  }
  if (plat::Object::isLive(tv) && tv->findItem(it, nullptr, nullptr) && (item->stateMask & TVIS_EXPANDED)) {
    if ((item->state & TVIS_EXPANDED) && !tv->isItemExpanded(it)) tv->expandItem(it);
    else if (!(item->state & TVIS_EXPANDED) && tv->isItemExpanded(it)) tv->collapseItem(it);
  }
  return TRUE;
}

HTREEITEM TreeView_HitTest(HWND h, TVHITTESTINFO* info) {
  Shim_vHarshbloom_treeview* tv = TV(h);
  if (!tv || !info) return nullptr;
  Point pt{double(info->pt.x), double(info->pt.y)};
  for (int r = 0; r < tv->numberOfRows(); ++r)
    if (tv->rectOfRow(r).contains(pt)) return tv->itemAtRow(r);
  return nullptr;
}

HTREEITEM TreeView_GetRoot(HWND h) {
  Shim_vHarshbloom_treeview* tv = TV(h);
  return tv ? tv->items().Get(0) : nullptr;
}

HTREEITEM TreeView_GetChild(HWND h, HTREEITEM item) {
  Shim_vHarshbloom_treeview* tv = TV(h);
  if (!tv) return nullptr;
  if (!item) return tv->items().Get(0);
  if (!tv->findItem(item, nullptr, nullptr)) return nullptr;
  return item->m_childitems.Get(0);
}

HTREEITEM TreeView_GetNextSibling(HWND h, HTREEITEM item) {
  Shim_vHarshbloom_treeview* tv = TV(h);
  if (!tv) return nullptr;
  if (!item) return tv->items().Get(0);
  HTREEITEM__* par = nullptr;
  int idx = -1;
  if (!tv->findItem(item, &par, &idx)) return nullptr;
  return tv->childList(par)->Get(idx + 1);
}

BOOL TreeView_SetIndent(HWND h, int indent) {
  Shim_vHarshbloom_treeview* tv = TV(h);
  if (!tv) return FALSE;
  tv->setIndentation(indent);
  return TRUE;
}

BOOL TreeView_SetBkColor(HWND h, COLORREF c) {
  Shim_vHarshbloom_treeview* tv = TV(h);
  if (!tv) return FALSE;
  // The low 24 bits are kept as they are under an opaque alpha byte: 0x000000FF becomes
  // 0xFF0000FF.
  tv->setBackgroundColor(0xFF000000u | (c & 0xFFFFFFu));
  return TRUE;
}

BOOL TreeView_SetTextColor(HWND h, COLORREF c) {
  Shim_vHarshbloom_treeview* tv = TV(h);
  if (!tv) return FALSE;
  tv->setTextColor(0xFF000000u | (c & 0xFFFFFFu));
  return TRUE;
}
