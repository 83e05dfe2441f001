// Keyboard translation, mouse position and cursors.

#include "shim-kb.h"

#include <ctype.h>
#include <fcntl.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wctype.h>

#include <vector>

#include "platform/app.h"
#include "platform/image_file.h"
#include "platform/text.h"
#include "platform/window.h"
#include "platform/workspace.h"
#include "programdir.h"
#include "shim-dlg.h"
#include "shim-kernel.h"
#include "shim-misc.h"
#include "shim-wnd.h"

// Holds the translation function from a platform key event to a key code and flags, and starts as
// SHIM_Internal_KeyTranslate; it is a variable, so the translator can be replaced at run time.
SHIM_KeyTranslateFunc g_SHIM_keyTranslate = SHIM_Internal_KeyTranslate;

// --- keys

namespace {

// Virtual keys of the hardware key codes 51 .. 126; 0: not in the table.
const uint16_t kKeyTable[76] = {
    0x08, 0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0x6E, 0,    0x6A, 0,    0x6B, 0,    0x90, 0,    0,    0,    0x6F, 0x800D, 0, 0x6D,
    0,    0,    0x6C, 0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0,    0x68, 0x69,
    0,    0,    0,    0x74, 0x75, 0x76, 0x72, 0x77, 0x78, 0,    0x7A, 0,    0x7C, 0x7F,
    0x7D, 0,    0x79, 0,    0x7B, 0,    0x7E, 0x2D, 0x24, 0x21, 0x2E, 0x73, 0x23, 0x71,
    0x22, 0x70, 0x25, 0x27, 0x28, 0x26,
};

// Indexed by the digit value 0 to 9; SHIM_KeyToASCII returns the entry for a digit typed with
// shift.
const int kShiftedDigits[10] = {0x29, 0x21, 0x40, 0x23, 0x24, 0x25, 0x5E, 0x26, 0x2A, 0x28};

// Maps platform modifiers to accelerator flags: command gives FCONTROL, option gives FALT, and the
// control key gives SHIM_FLWIN only while right-click emulation is off, since control is otherwise
// taken by that emulation.
int modifierFlags(uint32_t mods) {
  int f = 0;
  if (mods & plat::kModShift) f |= FSHIFT;
  if (mods & plat::kModCommand) f |= FCONTROL;
  if (mods & plat::kModOption) f |= FALT;
  if ((mods & plat::kModControl) && !IsRightClickEmulateEnabled()) f |= SHIM_FLWIN;
  return f;
}

// First UTF-16 unit of a string (characters above the basic plane give
// their high surrogate).
uint32_t firstUnit(const std::string& s) {
  std::vector<plat::CodePoint> c = plat::decodeUtf8(s);
  if (c.empty()) return 0;
  uint32_t cp = c[0].cp;
  // Example: U+1F600 gives 0x1F600 - 0x10000 = 0xF600, shifted right by 10 is 0x3D, plus 0xD800 is
  // 0xD83D.
  return cp > 0xFFFF ? 0xD800 + ((cp - 0x10000) >> 10) : cp;
}

}  // namespace

int charFromVcode(int keycode) {
  // Values outside 0..0xFFFF would not fit the uint16_t key code, so they return 0 rather than
  // being cut.
  if (keycode < 0 || keycode > 0xFFFF) return 0;
  return int(plat::app().characterForKeyCode(uint16_t(keycode)));
}

int SHIM_MacKeyToWindowsKeyEx(void* event, int* flags, int mode) {
  // A null event falls back to the application's current event; with neither, flags are cleared
  // and 0 is returned.
  const plat::Event* e = event ? static_cast<const plat::Event*>(event) : plat::app().currentEvent();
  if (!e) {
    if (flags) *flags = 0;
    return 0;
  }
  int f = modifierFlags(e->modifierFlags);
  int code = e->keyCode;
  // Hardware codes 51 to 126 index the table at code - 51, so code 51 reads entry 0 (0x08); a zero
  // entry falls through to the character-based paths below.
  if (code >= 51 && code <= 126 && kKeyTable[code - 51]) {
    if (flags) *flags = f | FVIRTKEY;
    return kKeyTable[code - 51];
  }
  std::string s = e->charactersIgnoringModifiers;
  // Mode 1 prefers the characters produced with modifiers applied; other modes use the unmodified
  // characters.
  if (mode == 1 && !e->characters.empty()) s = e->characters;
  if (!s.empty()) {
    uint32_t c = firstUnit(s);
    if (c >= 0xF704 && c <= 0xF71B) {
      if (flags) *flags = f | FVIRTKEY;
      // Private-use units 0xF704 to 0xF71B map to 0x70 to 0x87; for example 0xF704 - 0xF694 =
      // 0x70.
      return int(c - 0xF694);
    }
    // Lower-case ASCII letters become upper case, so 'a' (97) is returned as 65 with FVIRTKEY.
    if (c >= 'a' && c <= 'z') c -= 32;
    if ((f & FSHIFT) && c == 25) c = 9;
    bool alnum = c < 128 ? isalnum(int(c)) != 0 : iswalnum(wint_t(c)) != 0;
    if (alnum || c == 9 || c == 10 || c == 13 || c == 27 || c == 32) {
      if (flags) *flags = f | FVIRTKEY;
      return int(c);
    }
    // Punctuation and other characters come back as the character itself, without FVIRTKEY and
    // with the shift flag removed, since shift is already part of the character.
    if (flags) *flags = f & ~FSHIFT;
    return int(c);
  }
  // Only mode 1 asks the platform for the character of the raw key code when the event carried no
  // characters.
  if (mode == 1) {
    int c = charFromVcode(code);
    if (c) {
      if (flags) *flags = f & ~FSHIFT;
      return c;
    }
  }
  if (flags) *flags = f | FVIRTKEY;
  // Unknown keys are returned above 1023 so they cannot collide with the ranges above; key code 3,
  // for instance, gives 1027.
  return code + 1024;
}

int SHIM_MacKeyToWindowsKey(void* event, int* flags) {
  // Unlike the extended form, a null event returns 0 and leaves flags untouched instead of using
  // the current event.
  if (!event) return 0;
  return SHIM_MacKeyToWindowsKeyEx(event, flags, 0);
}

int SHIM_Internal_KeyTranslate(const plat::Event& e, int* flags) {
  return SHIM_MacKeyToWindowsKey(const_cast<plat::Event*>(&e), flags);
}

int SHIM_KeyToASCII(int wParam, int lParam, int* newflags) {
  // Only the exact flag set FVIRTKEY|FSHIFT is accepted; for digit '2' the result is
  // kShiftedDigits[2], 0x40, and newflags is cleared. Any other input returns 0 and leaves
  // newflags as it was.
  if (wParam >= '0' && wParam <= '9' && lParam == (FVIRTKEY | FSHIFT)) {
    if (newflags) *newflags = 0;
    return kShiftedDigits[wParam - '0'];
  }
  return 0;
}

WORD GetAsyncKeyState(int vk) {
  plat::Application& a = plat::app();
  bool down = false;
  uint32_t m = a.modifierFlags();
  // Uses the same modifier mapping as modifierFlags; keys not listed always read as up.
  switch (vk) {
    case VK_LBUTTON: down = a.isMouseButtonDown(0); break;
    case VK_RBUTTON: down = a.isMouseButtonDown(1); break;
    case VK_MBUTTON: down = a.isMouseButtonDown(2); break;
    case VK_SHIFT: down = (m & plat::kModShift) != 0; break;
    case VK_CONTROL: down = (m & plat::kModCommand) != 0; break;
    case VK_MENU: down = (m & plat::kModOption) != 0; break;
    case VK_LWIN: down = (m & plat::kModControl) && !IsRightClickEmulateEnabled(); break;
    default: break;
  }
  return down ? 0x8000 : 0;
}

// --- mouse position

namespace {
// While the cursor is hidden the mouse runs in relative mode and g_relpos is a virtual screen
// position built from movement deltas; g_curvis is the show/hide counter, visible while it is zero
// or more.
bool g_relmode = false;
POINT g_relpos = {0, 0};
int g_curvis = 0;

POINT mouseNow() {
  plat::Point p = plat::app().mouseLocation();
  // x is rounded down and y rounded up, so (10.6, 20.2) becomes (10, 21).
  return POINT{int(floor(p.x)), int(ceil(p.y))};
}
}  // namespace

void GetCursorPos(POINT* p) {
  if (!p) return;
  *p = g_relmode ? g_relpos : mouseNow();
}

DWORD GetMessagePos() {
  POINT p;
  GetCursorPos(&p);
  // Each coordinate is cut to 16 bits; x = -5 and y = 300 pack as 0x012CFFFB.
  return (DWORD(WORD(p.y)) << 16) | WORD(p.x);
}

plat::Point shimProcessMouseEvent(int msg, plat::View* view, const plat::Event& e) {
  if (!view) return {};
  if (g_relmode) {
    // Only move events advance the virtual position; other mouse messages report it unchanged.
    if (msg == WM_MOUSEMOVE) {
      g_relpos.x += int(e.deltaX);
      // The vertical delta is subtracted while the horizontal one is added.
      g_relpos.y -= int(e.deltaY);
    }
    POINT p = g_relpos;
    // The virtual position is in screen coordinates, so it is converted to the view's client
    // coordinates like a real position.
    ScreenToClient(SHIM_H(view), &p);
    return {double(p.x), double(p.y)};
  }
  return view->convertFromWindow(e.location);
}

int SHIM_SetCursorPos(int x, int y) {
  if (g_relmode) {
    // In relative mode the pointer is not warped; the position is stored and becomes the place the
    // pointer returns to when the cursor is shown again.
    g_relpos = POINT{x, y};
    return 1;
  }
  return plat::app().warpMouse({double(x), double(y)}) ? 1 : 0;
}

int SHIM_ShowCursor(bool show) {
  // Counts like a nesting level: hiding twice from 0 gives -1 then -2, and two shows are needed
  // before the cursor reappears.
  g_curvis += show ? 1 : -1;
  if (!show && g_curvis == -1) {
    // The start position is captured from the real pointer only when entering relative mode, so an
    // earlier SHIM_SetCursorPos value is not overwritten.
    if (!g_relmode) g_relpos = mouseNow();
    plat::app().setRelativeMouseMode(true);
    g_relmode = true;
  } else if (show && g_curvis == 0) {
    plat::app().setRelativeMouseMode(false);
    g_relmode = false;
    // Leaving relative mode puts the real pointer at the virtual position reached while hidden.
    plat::app().warpMouse({double(g_relpos.x), double(g_relpos.y)});
  }
  return g_curvis;
}

bool SHIM_IsCursorVisible() { return g_curvis >= 0; }

// --- cursors

// An HCURSOR: a stock cursor of the desktop or an image with a hot spot.
class Shim_vHarshbloom_cursor : public plat::Object {
public:
  explicit Shim_vHarshbloom_cursor(plat::Cursor stock) : m_stock(stock) {}
  // Image cursors are tagged Custom, which SHIM_GetCursor relies on; stock cursors keep m_image
  // null.
  Shim_vHarshbloom_cursor(const plat::Bitmap& image, const plat::Point& hot)
      : m_stock(plat::Cursor::Custom), m_image(plat::Ref<plat::CursorImage>::adopt(new plat::CursorImage(image, hot))) {}
  plat::Cursor stock() const { return m_stock; }
  plat::CursorImage* image() const { return m_image.get(); }

private:
  plat::Cursor m_stock;
  plat::Ref<plat::CursorImage> m_image;
};

namespace {

// One registered cursor resource in a singly linked list; idc is compared by pointer identity, and
// cached is built on the first successful load and then reused.
struct CursorResource {
  const char* idc;
  std::string resname;
  POINT hotspot;
  Shim_vHarshbloom_cursor* cached;
  CursorResource* next;
};

CursorResource* g_resources = nullptr;
Shim_vHarshbloom_cursor* g_lastSet = nullptr;
void (*g_tempObserver)(const char*) = nullptr;

Shim_vHarshbloom_cursor* asCursor(HCURSOR c) {
  // The handle is checked with isLive before dynamic_cast, so a stale or foreign handle gives null
  // instead of being dereferenced.
  plat::Object* o = plat::Object::isLive(c) ? reinterpret_cast<plat::Object*>(c) : nullptr;
  return dynamic_cast<Shim_vHarshbloom_cursor*>(o);
}
HCURSOR handleOf(Shim_vHarshbloom_cursor* c) { return reinterpret_cast<HCURSOR>(static_cast<plat::Object*>(c)); }

// Stock cursors live for the process.
Shim_vHarshbloom_cursor* stock(plat::Cursor c) {
  // One slot per cursor kind, filled on first use and never released.
  static Shim_vHarshbloom_cursor* cache[int(plat::Cursor::Custom) + 1] = {};
  Shim_vHarshbloom_cursor*& slot = cache[int(c)];
  if (!slot) slot = new Shim_vHarshbloom_cursor(c);
  return slot;
}

// Built-in images: a byte per pixel, grey level in the high nibble and
// opacity in the low one.
const char* const kSizeAll =
    "000000000000F8FFFFF8000000000000" "0000000000F8FF0F0FFFF80000000000"
    "0000000000FF0F0F0F0FFF0000000000" "00000000F80F0F0F0F0F0FF800000000"
    "000000F80000FF0F0FFF0000F8000000" "00F8FF0F0000FF0F0FFF00000FFFF800"
    "F8FF0F0FFFFFFF0F0FFFFFFF0F0FFFF8" "FF0F0F0F0F0F0F0F0F0F0F0F0F0F0FFF"
    "FF0F0F0F0F0F0F0F0F0F0F0F0F0F0FFF" "F8FF0F0FFFFFFF0F0FFFFFFF0F0FFFF8"
    "00F8FF0F0000FF0F0FFF00000FFFF800" "000000F80000FF0F0FFF0000F8000000"
    "00000000F80F0F0F0F0F0FF800000000" "0000000000FF0F0F0F0FFF0000000000"
    "0000000000F8FF0F0FFFF80000000000" "000000000000F8FFFFF8000000000000";
const char* const kSizeNWSE =
    "FFFFFFFFFFFF00000000000000000000" "FFF8F8F8FFF800000000000000000000"
    "FFF80FFFF80000000000000000000000" "FFF8FF0FFFF800000000000000000000"
    "FFFFF8FF0FFFF8000000000000000000" "FFF800F8FF0FFFF80000000000000000"
    "00000000F8FF0FFFF800000000000000" "0000000000F8FF0FFFF8000000000000"
    "000000000000F8FF0FFFF80000000000" "00000000000000F8FF0FFFF800000000"
    "0000000000000000F8FF0FFFF800F8FF" "000000000000000000F8FF0FFFF8FFFF"
    "00000000000000000000F8FF0FFFF8FF" "0000000000000000000000F8FF0FF8FF"
    "00000000000000000000F8FFF8F8F8FF" "00000000000000000000FFFFFFFFFFFF";
const char* const kNo =
    "00000000F8FFFFFFFFFFFFF800000000" "0000F8FFFF0F0F0F0F0F0FFFFFF80000"
    "00F8FF0F0F0FFFFFFFFF0F0F0FFFF800" "00FF0F0FFFFFF80000F8FFF80F0FFF00"
    "F8FF0FFFF800000000F8FF0FF80FFFF8" "FF0F0FFF00000000F8FF0FFFFF0F0FFF"
    "FF0FFFF8000000F8FF0FFFF8F8FF0FFF" "FF0FFF000000F8FF0FFFF80000FF0FFF"
    "FF0FFF0000F8FF0FFFF8000000FF0FFF" "FF0FFFF8F8FF0FFFF8000000F8FF0FFF"
    "FF0F0FFFFF0FFFF800000000FF0F0FFF" "F8FF0FF80FFFF800000000F8FF0FFFF8"
    "00FF0F0FF8FFF80000F8FFFF0F0FFF00" "00F8FF0F0F0FFFFFFFFF0F0F0FFFF800"
    "0000F8FFFF0F0F0F0F0F0FFFFFF80000" "00000000F8FFFFFFFFFFFFF800000000";

plat::Bitmap imageFromNibbles(const char* hex, bool mirror) {
  plat::Bitmap bm(16, 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const char* p = hex + (y * 16 + x) * 2;
      // Each pixel takes two hex characters, so a 16 by 16 image reads 512 characters.
      unsigned b = unsigned(strtoul(std::string(p, 2).c_str(), nullptr, 16));
      // Both nibbles are widened by repeating them; a byte 0xF8 gives grey 0xFF and alpha 0x88,
      // 0x0F gives opaque black and 0x00 a transparent pixel.
      uint32_t grey = (b & 0xF0) | (b >> 4), alpha = ((b << 4) | (b & 0x0F)) & 0xFF;
      bm.row(y)[mirror ? 15 - x : x] = alpha << 24 | grey << 16 | grey << 8 | grey;
    }
  return bm;
}

Shim_vHarshbloom_cursor* builtIn(int id) {
  static Shim_vHarshbloom_cursor* slots[4] = {};
  // 32646 uses slot 0 (kSizeAll), 32642 slot 1 (kSizeNWSE), 32643 slot 2 (kSizeNWSE mirrored left
  // to right) and every other id slot 3 (kNo); all have hot spot (8, 8).
  int slot = id == 32646 ? 0 : id == 32642 ? 1 : id == 32643 ? 2 : 3;
  if (!slots[slot]) {
    const char* hex = slot == 0 ? kSizeAll : slot == 3 ? kNo : kSizeNWSE;
    slots[slot] = new Shim_vHarshbloom_cursor(imageFromNibbles(hex, slot == 2), {8, 8});
  }
  return slots[slot];
}

std::string tempFolder() {
  char buf[4096];
  GetTempPath(int(sizeof buf), buf);
  return buf;
}

bool endsWithCur(const std::string& s) {
  // Needs at least one character before the ".cur" ending, which is matched without regard to
  // case.
  return s.size() >= 5 && strcasecmp(s.c_str() + s.size() - 4, ".cur") == 0;
}

// The image for a cursor name: a cursor resource installed with the program,
// a cursor file, or any image file.
bool imageFromCursorString(const char* name, plat::Bitmap* image, POINT* hotspot) {
  std::string n = name ? name : "";
  if (n.empty()) return false;
  FILE* f = nullptr;
  bool isPath;
  // A short name without '/' is looked up in the program's resource folder as NAME.cur, then
  // NAME.png; a path ending in .cur is read as a cursor file and otherwise loaded as an image; any
  // other name is loaded directly as an image.
  if (n.find('/') == std::string::npos && n.size() < 1024) {
    f = fopen((KIT_ProgramResourceDir() + n + ".cur").c_str(), "rbe");
    isPath = false;
  } else if (endsWithCur(n)) {
    f = fopen(n.c_str(), "rbe");
    isPath = true;
  } else {
    return plat::loadImageFile(n, image);
  }
  if (f) {
    bool ok = SHIM_Internal_CursorFileImage(f, image, hotspot);
    fclose(f);
    // The hot spot is written only when the cursor file is parsed, so on the image fallbacks the
    // caller's value stays.
    if (ok) return true;
  }
  if (!isPath) return plat::loadImageFile(KIT_ProgramResourceDir() + n + ".png", image);
  return plat::loadImageFile(n, image);
}

}  // namespace

void SHIM_Internal_SetCursorTempObserver(void (*observer)(const char*)) { g_tempObserver = observer; }

bool SHIM_Internal_CursorFileImage(FILE* src, plat::Bitmap* image, POINT* hotspot) {
  if (!src || !image) return false;
  uint8_t head[6];
  if (fread(head, 1, 6, src) != 6) return false;
  // Requires the cursor file header: a zero reserved word, type 2 and exactly one image.
  if (head[0] | head[1] || head[2] != 2 || head[3] || head[4] != 1 || head[5]) return false;
  // A private file: made here, only by us, and readable only by us; no name
  // that someone could have prepared beforehand.
  std::string path = tempFolder() + "shimcurXXXXXX.ico";
  std::vector<char> tmpl(path.begin(), path.end());
  tmpl.push_back(0);
  // The suffix length 4 keeps ".ico" after the random part of the name.
  int fd = mkostemps(tmpl.data(), 4, O_CLOEXEC);
  if (fd < 0) return false;
  path = tmpl.data();
  fchmod(fd, 0600);
  FILE* out = fdopen(fd, "wb");
  if (!out) {
    close(fd);
    unlink(path.c_str());
    return false;
  }
  bool ok = true;
  // Type 1 turns the copy into an icon file; the header and entry keep their sizes, so the image
  // offset stored in the entry stays valid for the copied data.
  head[2] = 1;  // an icon file
  uint8_t entry[16];
  ok = fwrite(head, 1, 6, out) == 6 && fread(entry, 1, 16, src) == 16;
  int hx = 0, hy = 0;
  if (ok) {
    hx = entry[4] | entry[5] << 8;
    hy = entry[6] | entry[7] << 8;
    // In a cursor entry bytes 4 to 7 hold the hot spot; they are saved above and replaced with the
    // icon fields planes = 1 and bit count = 0.
    entry[4] = 1;
    entry[5] = 0;
    entry[6] = 0;
    entry[7] = 0;
    ok = entry[3] == 0 && fwrite(entry, 1, 16, out) == 16;
  }
  if (ok) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, src)) > 0)
      if (fwrite(buf, 1, n, out) != n) {
        ok = false;
        break;
      }
  }
  // fclose runs before ok is tested, so the stream is closed on every path.
  ok = (fclose(out) == 0) && ok;
  // The observer sees the temporary path only after a complete write, before the file is loaded
  // and removed.
  if (ok && g_tempObserver) g_tempObserver(path.c_str());
  plat::Bitmap bm;
  ok = ok && plat::loadImageFile(path, &bm);
  unlink(path.c_str());
  // On failure image and hotspot are left untouched.
  if (!ok) return false;
  *image = std::move(bm);
  if (hotspot) *hotspot = POINT{hx, hy};
  return true;
}

HCURSOR SHIM_LoadCursor(const char* idc) {
  intptr_t id = (intptr_t)idc;
  switch (id) {
    case 32512: return handleOf(stock(plat::Cursor::Arrow));
    case 32513: return handleOf(stock(plat::Cursor::IBeam));
    case 32516: return handleOf(stock(plat::Cursor::ResizeUpDown));
    case 32644: return handleOf(stock(plat::Cursor::ResizeLeftRight));
    // Ids 32516 and 32645 give the same stock cursor.
    case 32645: return handleOf(stock(plat::Cursor::ResizeUpDown));
    case 32649: return handleOf(stock(plat::Cursor::OpenHand));
    case 32642:
    case 32643:
    case 32646:
    case 32648: return handleOf(builtIn(int(id)));
    default: break;
  }
  // Registrations are prepended, so the newest for an idc is tried first; a resource whose image
  // fails to load is skipped for older ones and retried on the next call, since its cache stays
  // empty.
  for (CursorResource* r = g_resources; r; r = r->next) {
    if (r->idc != idc) continue;
    if (r->cached) return handleOf(r->cached);
    plat::Bitmap bm;
    POINT hot = r->hotspot;
    if (!imageFromCursorString(r->resname.c_str(), &bm, &hot)) continue;
    r->hotspot = hot;
    r->cached = new Shim_vHarshbloom_cursor(bm, {double(hot.x), double(hot.y)});
    return handleOf(r->cached);
  }
  return nullptr;
}

void SHIM_Register_Cursor_Resource(const char* idc, const char* resname, int hx, int hy) {
  // resname is copied, but idc is stored as the pointer itself, because lookup compares pointers.
  g_resources = new CursorResource{idc, resname ? resname : "", POINT{hx, hy}, nullptr, g_resources};
}

HCURSOR SHIM_LoadCursorFromFile(const char* path) {
  plat::Bitmap bm;
  POINT hot{0, 0};
  if (!imageFromCursorString(path, &bm, &hot)) return nullptr;
  // Each call creates a new cursor object; image files that are not cursors get hot spot (0, 0).
  return handleOf(new Shim_vHarshbloom_cursor(bm, {double(hot.x), double(hot.y)}));
}

void SHIM_SetCursor(HCURSOR c) {
  Shim_vHarshbloom_cursor* cur = asCursor(c);
  // g_lastSet holds one reference on the cursor last set; a null or non-cursor handle drops it and
  // shows the arrow.
  if (g_lastSet) g_lastSet->release();
  g_lastSet = cur;
  if (!cur) {
    plat::app().setCursor(plat::Cursor::Arrow);
    return;
  }
  cur->retain();
  if (cur->image())
    plat::app().setCursorImage(cur->image());
  else
    plat::app().setCursor(cur->stock());
}

HCURSOR SHIM_GetCursor() {
  plat::Cursor c = plat::app().cursor();
  if (c == plat::Cursor::Custom) {
    // A custom cursor is reported only while the platform still shows the image last set here;
    // otherwise null.
    if (g_lastSet && g_lastSet->image() == plat::app().cursorImage()) return handleOf(g_lastSet);
    return nullptr;
  }
  return handleOf(stock(c));
}

HCURSOR SHIM_GetLastSetCursor() { return g_lastSet ? handleOf(g_lastSet) : nullptr; }

bool SHIM_Internal_CursorInfo(HCURSOR c, plat::Bitmap* image, POINT* hotspot) {
  Shim_vHarshbloom_cursor* cur = asCursor(c);
  // Stock cursors have no image and return false.
  if (!cur || !cur->image()) return false;
  if (image) *image = cur->image()->image();
  if (hotspot) *hotspot = POINT{int(cur->image()->hotSpot().x), int(cur->image()->hotSpot().y)};
  return true;
}

// Frees the resource list and cached images and clears the cursor and mouse state; the stock and
// built-in cursors stay cached.
void SHIM_Internal_ResetCursors() {
  while (CursorResource* r = g_resources) {
    g_resources = r->next;
    if (r->cached) r->cached->release();
    delete r;
  }
  if (g_lastSet) g_lastSet->release();
  g_lastSet = nullptr;
  g_relmode = false;
  g_relpos = POINT{0, 0};
  g_curvis = 0;
}
