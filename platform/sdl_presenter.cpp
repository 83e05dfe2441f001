#include <SDL.h>
#include <ctype.h>
#include <fcntl.h>
#include <math.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "desktop_scale.h"
#include "drag.h"
#include "gestures.h"
#include "keys.h"
#include "menu.h"
#include "presenter.h"
#include "text.h"
#include "view.h"
#include "window.h"
#include "window_title.h"
#include "x11_desktop.h"
#include "x11_frames.h"
#include "x11_support.h"

namespace plat {

namespace {

// The strip's items in the interface font, each with some air around it,
// at the interface scale; the item whose menu is open (`lit`) lit as a
// menu's chosen row is. The items' rectangles in the strip's pixels.
std::vector<Rect> drawStrip(Bitmap& strip, Menu* menu, int lit) {
  std::vector<Rect> rects;
  Font font = Font::system(13);
  DrawContext ctx(&strip);
  const double k = interfaceScale();
  ctx.setTransform({0, 0, 1, k});
  // Its line along the bottom.
  const double line = ctx.lineWidth();
  ctx.save();
  ctx.setTransform({});
  ctx.clearRect({0, strip.height() - line, double(strip.width()), line}, 0xFFB0B0B0);
  ctx.restore();
  const double h = strip.height() / k;
  double x = 8;
  for (int i = 0; menu && i < menu->count(); ++i) {
    const std::string& title = menu->item(i)->title();
    double w = 16 + ceil(font.width(title));
    Rect r{x, 0, w, h};
    rects.push_back({floor(x * k + 0.5), 0, floor((x + w) * k + 0.5) - floor(x * k + 0.5),
                     double(strip.height())});
    TextBoxStyle style;
    style.align = TextAlign::Center;
    style.centerVertically = true;
    style.underlineAt = menu->item(i)->mnemonicIndex();
    if (i == lit) ctx.fillRect({r.x, 1, r.w, r.h - 1 - line / k}, 0xFF2F6FD0);
    drawTextInRect(ctx, font, title, r, i == lit ? 0xFFFFFFFF : 0xFF000000, style);
    x += w;
  }
  return rects;
}

uint16_t macKeyFromScancode(SDL_Scancode s) {
  switch (s) {
    case SDL_SCANCODE_A: return key::A; case SDL_SCANCODE_B: return key::B;
    case SDL_SCANCODE_C: return key::C; case SDL_SCANCODE_D: return key::D;
    case SDL_SCANCODE_E: return key::E; case SDL_SCANCODE_F: return key::F;
    case SDL_SCANCODE_G: return key::G; case SDL_SCANCODE_H: return key::H;
    case SDL_SCANCODE_I: return key::I; case SDL_SCANCODE_J: return key::J;
    case SDL_SCANCODE_K: return key::K; case SDL_SCANCODE_L: return key::L;
    case SDL_SCANCODE_M: return key::M; case SDL_SCANCODE_N: return key::N;
    case SDL_SCANCODE_O: return key::O; case SDL_SCANCODE_P: return key::P;
    case SDL_SCANCODE_Q: return key::Q; case SDL_SCANCODE_R: return key::R;
    case SDL_SCANCODE_S: return key::S; case SDL_SCANCODE_T: return key::T;
    case SDL_SCANCODE_U: return key::U; case SDL_SCANCODE_V: return key::V;
    case SDL_SCANCODE_W: return key::W; case SDL_SCANCODE_X: return key::X;
    case SDL_SCANCODE_Y: return key::Y; case SDL_SCANCODE_Z: return key::Z;
    case SDL_SCANCODE_1: return key::Num1; case SDL_SCANCODE_2: return key::Num2;
    case SDL_SCANCODE_3: return key::Num3; case SDL_SCANCODE_4: return key::Num4;
    case SDL_SCANCODE_5: return key::Num5; case SDL_SCANCODE_6: return key::Num6;
    case SDL_SCANCODE_7: return key::Num7; case SDL_SCANCODE_8: return key::Num8;
    case SDL_SCANCODE_9: return key::Num9; case SDL_SCANCODE_0: return key::Num0;
    case SDL_SCANCODE_RETURN: return key::Return; case SDL_SCANCODE_ESCAPE: return key::Escape;
    case SDL_SCANCODE_BACKSPACE: return key::Delete; case SDL_SCANCODE_TAB: return key::Tab;
    case SDL_SCANCODE_SPACE: return key::Space; case SDL_SCANCODE_MINUS: return key::Minus;
    case SDL_SCANCODE_EQUALS: return key::Equal;
    case SDL_SCANCODE_LEFTBRACKET: return key::LeftBracket;
    case SDL_SCANCODE_RIGHTBRACKET: return key::RightBracket;
    case SDL_SCANCODE_BACKSLASH: return key::Backslash;
    case SDL_SCANCODE_SEMICOLON: return key::Semicolon;
    case SDL_SCANCODE_APOSTROPHE: return key::Quote; case SDL_SCANCODE_GRAVE: return key::Grave;
    case SDL_SCANCODE_COMMA: return key::Comma; case SDL_SCANCODE_PERIOD: return key::Period;
    case SDL_SCANCODE_SLASH: return key::Slash; case SDL_SCANCODE_CAPSLOCK: return key::CapsLock;
    case SDL_SCANCODE_F1: return key::F1; case SDL_SCANCODE_F2: return key::F2;
    case SDL_SCANCODE_F3: return key::F3; case SDL_SCANCODE_F4: return key::F4;
    case SDL_SCANCODE_F5: return key::F5; case SDL_SCANCODE_F6: return key::F6;
    case SDL_SCANCODE_F7: return key::F7; case SDL_SCANCODE_F8: return key::F8;
    case SDL_SCANCODE_F9: return key::F9; case SDL_SCANCODE_F10: return key::F10;
    case SDL_SCANCODE_F11: return key::F11; case SDL_SCANCODE_F12: return key::F12;
    case SDL_SCANCODE_F13: return key::F13; case SDL_SCANCODE_F14: return key::F14;
    case SDL_SCANCODE_F15: return key::F15; case SDL_SCANCODE_F16: return key::F16;
    case SDL_SCANCODE_INSERT: return key::Help; case SDL_SCANCODE_HOME: return key::Home;
    case SDL_SCANCODE_PAGEUP: return key::PageUp; case SDL_SCANCODE_DELETE: return key::ForwardDelete;
    case SDL_SCANCODE_END: return key::End; case SDL_SCANCODE_PAGEDOWN: return key::PageDown;
    case SDL_SCANCODE_RIGHT: return key::RightArrow; case SDL_SCANCODE_LEFT: return key::LeftArrow;
    case SDL_SCANCODE_DOWN: return key::DownArrow; case SDL_SCANCODE_UP: return key::UpArrow;
    case SDL_SCANCODE_NUMLOCKCLEAR: return key::KeypadClear;
    case SDL_SCANCODE_KP_DIVIDE: return key::KeypadDivide;
    case SDL_SCANCODE_KP_MULTIPLY: return key::KeypadMultiply;
    case SDL_SCANCODE_KP_MINUS: return key::KeypadMinus; case SDL_SCANCODE_KP_PLUS: return key::KeypadPlus;
    case SDL_SCANCODE_KP_ENTER: return key::KeypadEnter; case SDL_SCANCODE_KP_1: return key::Keypad1;
    case SDL_SCANCODE_KP_2: return key::Keypad2; case SDL_SCANCODE_KP_3: return key::Keypad3;
    case SDL_SCANCODE_KP_4: return key::Keypad4; case SDL_SCANCODE_KP_5: return key::Keypad5;
    case SDL_SCANCODE_KP_6: return key::Keypad6; case SDL_SCANCODE_KP_7: return key::Keypad7;
    case SDL_SCANCODE_KP_8: return key::Keypad8; case SDL_SCANCODE_KP_9: return key::Keypad9;
    case SDL_SCANCODE_KP_0: return key::Keypad0; case SDL_SCANCODE_KP_PERIOD: return key::KeypadDecimal;
    case SDL_SCANCODE_KP_EQUALS: return key::KeypadEquals;
    case SDL_SCANCODE_LCTRL: return key::Control; case SDL_SCANCODE_LSHIFT: return key::Shift;
    case SDL_SCANCODE_LALT: return key::Option; case SDL_SCANCODE_LGUI: return key::Command;
    case SDL_SCANCODE_RCTRL: return key::RightControl; case SDL_SCANCODE_RSHIFT: return key::RightShift;
    case SDL_SCANCODE_RALT: return key::RightOption; case SDL_SCANCODE_RGUI: return key::RightCommand;
    default: return 0xFFFF;
  }
}

uint32_t modifiersFromSdl(Uint16 mod, bool keypad) {
  uint32_t f = 0;
  if (mod & KMOD_SHIFT) f |= kModShift;
  // Control is the command key of this desktop's shortcuts; the Windows/Super
  // key stands in for the physical Control key.
  if (mod & KMOD_CTRL) f |= kModCommand;
  if (mod & KMOD_GUI) f |= kModControl;
  if (mod & KMOD_ALT) f |= kModOption;
  if (mod & KMOD_CAPS) f |= kModCapsLock;
  if (keypad) f |= kModNumericPad;
  return f;
}

// The character of a key that types no text (Return, the arrows, the
// function keys...); 0 for the others.
uint32_t specialKeyCharacter(SDL_Scancode sc) {
  switch (sc) {
    case SDL_SCANCODE_RETURN: case SDL_SCANCODE_KP_ENTER: return '\r';
    case SDL_SCANCODE_TAB: return '\t';
    case SDL_SCANCODE_ESCAPE: return 0x1B;
    case SDL_SCANCODE_BACKSPACE: return 0x7F;
    case SDL_SCANCODE_UP: return keychar::UpArrow;
    case SDL_SCANCODE_DOWN: return keychar::DownArrow;
    case SDL_SCANCODE_LEFT: return keychar::LeftArrow;
    case SDL_SCANCODE_RIGHT: return keychar::RightArrow;
    case SDL_SCANCODE_DELETE: return keychar::ForwardDelete;
    case SDL_SCANCODE_HOME: return keychar::Home;
    case SDL_SCANCODE_END: return keychar::End;
    case SDL_SCANCODE_PAGEUP: return keychar::PageUp;
    case SDL_SCANCODE_PAGEDOWN: return keychar::PageDown;
    case SDL_SCANCODE_INSERT: return keychar::Help;
    default:
      if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) return keychar::F1 + (sc - SDL_SCANCODE_F1);
      return 0;
  }
}

// The character the layout puts on a key without modifiers, Shift making
// letters capitals. Where that is no Latin character (a Cyrillic or Greek
// layout) and Ctrl or the Windows key is held, the key's character on a US
// keyboard: shortcuts keep their keys under any layout.
uint32_t layoutCharacter(const SDL_Keysym& ks) {
  uint32_t c = ks.sym > 0x1F && ks.sym != 0x7F && ks.sym < 0x110000 && !(ks.sym & SDLK_SCANCODE_MASK)
                   ? uint32_t(ks.sym)
                   : 0;
  if ((c == 0 || c >= 0x250) && (ks.mod & (KMOD_CTRL | KMOD_GUI)))
    if (uint32_t us = usLayoutCharacter(macKeyFromScancode(ks.scancode)); us > 0x1F && us < 0x7F) c = us;
  if ((ks.mod & KMOD_SHIFT) && c >= 'a' && c <= 'z') c -= 32;
  return c;
}

// A key's characters: what it typed (`typed`: the text the layout and the
// input method made of it, dead keys and AltGr included), and the same
// without modifiers other than Shift. A key that typed nothing (a dead key,
// also one reached with AltGr, the right Alt key; one held with Ctrl) gives
// the layout's character only with Ctrl, the left Alt key or the Windows
// key, for shortcuts; with Ctrl or the Windows key held, the characters
// without modifiers are the layout's too. A release carries the layout's
// character.
void keyCharacters(const SDL_Keysym& ks, bool down, const std::string& typed, std::string* chars,
                   std::string* plain) {
  if (uint32_t c = specialKeyCharacter(ks.scancode)) {
    appendUtf8(*chars, c);
    appendUtf8(*plain, c);
    return;
  }
  const bool command = (ks.mod & (KMOD_CTRL | KMOD_GUI)) != 0;
  const uint32_t own = layoutCharacter(ks);
  if (!typed.empty()) {
    *chars = typed;
    if (command && own) appendUtf8(*plain, own);
    else *plain = typed;
    return;
  }
  if (!own || (down && !(ks.mod & (KMOD_CTRL | KMOD_GUI | KMOD_LALT)))) return;
  appendUtf8(*chars, own);
  appendUtf8(*plain, own);
}

// Takes the text that SDL reports right after a key press: what that key
// typed. Empty when the next event is another (the key typed nothing).
std::string takeTypedText() {
  std::string text;
  SDL_Event next;
  while (SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1 &&
         next.type == SDL_TEXTINPUT &&
         SDL_PeepEvents(&next, 1, SDL_GETEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT) == 1)
    text += next.text.text;
  return text;
}

class SdlPresenter : public Presenter {
public:
  explicit SdlPresenter(Uint32 wakeEvent) : m_wakeEvent(wakeEvent) {
    if (pipe2(m_wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) m_wakePipe[0] = m_wakePipe[1] = -1;
    m_x11 = createX11Desktop([this](SDL_Window* sw, int* strip) { return findSdl(sw, strip); },
                             [this](SDL_Window* sw) {
                               if (Window* w = findSdl(sw, nullptr)) present(w);
                             },
                             [this] { pressedAnywhere(); },
                             [this](SDL_Window* sw, bool all) {
                               Window* w = findSdl(sw, nullptr);
                               if (!w) return;
                               m_wins[w].covered = all;
                               updateSight(w);
                             },
                             [this](SDL_Window* sw) { windowGone(sw); });
    if (m_x11) setFileDragStarter([this](const FileDrag& d) { return startDrag(d); });
  }
  ~SdlPresenter() override {
    if (m_x11) setFileDragStarter(nullptr);
    delete m_x11;
    m_x11 = nullptr;
    // Only now, with no wait of SDL's to come, are its windows destroyed.
    for (auto& it : m_wins) SDL_DestroyWindow(it.second.sdl);
    m_wins.clear();
    for (auto& spare : m_spare) SDL_DestroyWindow(spare.second);
    m_spare.clear();
    for (auto& c : m_cursors) SDL_FreeCursor(c.second);
    if (m_custom) SDL_FreeCursor(m_custom);
    for (int fd : m_wakePipe)
      if (fd >= 0) close(fd);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    // Nothing else of SDL in use: let it release its helpers as well.
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
  }

  // SDL windows are never destroyed while the program runs: a window that
  // hides or closes hides its SDL window and keeps it for the next window of
  // the same kind. SDL wakes its event wait by sending an X event, through a
  // connection of its own, to the newest of its windows, which is most often
  // a popup menu or a tool tip; destroyed at once, that window could be gone
  // on the server before the wake-up arrived, and the X error ended the
  // program.
  void windowShown(Window* w) override {
    auto known = m_wins.find(w);
    if (known != m_wins.end()) {
      // Back from hiding with the application.
      SDL_RestoreWindow(known->second.sdl);
      present(w);
      return;
    }
    const Uint32 kind = kindOf(w);
    const int strip = stripFor(w);
    int x, y;
    sdlPosition(w, strip, &x, &y);
    const int width = std::max(1, iw(w)), height = std::max(1, ih(w) + strip);
    SDL_Window* sw = takeSpare(kind);
    if (sw) {
      // Its last owner may have changed what it was made with.
      SDL_SetWindowBordered(sw, (kind & SDL_WINDOW_BORDERLESS) ? SDL_FALSE : SDL_TRUE);
      SDL_SetWindowResizable(sw, (kind & SDL_WINDOW_RESIZABLE) ? SDL_TRUE : SDL_FALSE);
      SDL_SetWindowAlwaysOnTop(sw, (kind & SDL_WINDOW_ALWAYS_ON_TOP) ? SDL_TRUE : SDL_FALSE);
      SDL_SetWindowTitle(sw, windowDisplayTitle(*w).c_str());
      SDL_SetWindowSize(sw, width, height);
      SDL_SetWindowPosition(sw, x, y);
    } else {
      sw = SDL_CreateWindow(windowDisplayTitle(*w).c_str(), x, y, width, height,
                            kind | SDL_WINDOW_HIDDEN);
      if (!sw) return;
      if (m_x11) m_x11->windowCreated(sw);
      if (m_x11) learnConnection(sw);
    }
    SDL_SetWindowOpacity(sw, float(w->alphaValue()));
    x11::WindowRole role;
    if (!(kind & SDL_WINDOW_BORDERLESS)) {
      role = roleOf(w);
      x11::setWindowRole(sw, role);
    }
    // Input SDL still holds for the window's earlier owner is not this one's.
    m_wins[w] = Win{sw, strip, kind, SDL_GetTicks()};
    m_wins[w].dialog = role.dialog;
    w->setOutOfSight(false);
    // A menu leaves the keyboard where it is (its keys come through the
    // window that has it), so the main window stays the active one.
    if (activates(w) && !isMenu(w))
      SDL_ShowWindow(sw);
    else
      x11::showWithoutFocus(sw);
    present(w);
    if (w->isKeyWindow()) focusKeyWindow(w, sw);
    if (isMenu(w)) m_menus.push_back(w);
  }

  void windowHidden(Window* w) override {
    // Hidden with the whole application: minimised, so the desktop's window
    // list can bring the program back.
    auto it = m_wins.find(w);
    if (app().isHidden() && it != m_wins.end()) {
      SDL_MinimizeWindow(it->second.sdl);
      return;
    }
    release(w);
  }
  void windowClosed(Window* w) override { release(w); }

  void windowChanged(Window* w) override {
    auto it = m_wins.find(w);
    if (it == m_wins.end()) return;
    Win& sw = it->second;
    int strip = stripFor(w);
    SDL_SetWindowTitle(sw.sdl, windowDisplayTitle(*w).c_str());
    SDL_SetWindowOpacity(sw.sdl, float(w->alphaValue()));
    SDL_SetWindowBordered(sw.sdl, w->styleMask() == kStyleBorderless ? SDL_FALSE : SDL_TRUE);
    SDL_SetWindowResizable(sw.sdl, (w->styleMask() & kStyleResizable) ? SDL_TRUE : SDL_FALSE);
    int cw, ch;
    SDL_GetWindowSize(sw.sdl, &cw, &ch);
    if (!sw.fullScreen && (cw != iw(w) || ch != ih(w) + strip)) SDL_SetWindowSize(sw.sdl, iw(w), ih(w) + strip);
    sw.strip = strip;
    int x, y, cx, cy;
    sdlPosition(w, strip, &x, &y);
    SDL_GetWindowPosition(sw.sdl, &cx, &cy);
    if (!sw.fullScreen && (cx != x || cy != y)) SDL_SetWindowPosition(sw.sdl, x, y);
    if (w->isKeyWindow()) {
      // Raising asks the window manager to activate the window, which it
      // does later: by then another program may have taken the keyboard, and
      // would lose it to us. So not while another program has it, and never
      // for a menu, which shows raised and takes the keyboard itself.
      if (!m_inFocusEvent && app().isActive() && !isMenu(w)) SDL_RaiseWindow(sw.sdl);
      focusKeyWindow(w, sw.sdl);
    }
    present(w);
  }

  // Only what the display pass drew, and of that what changed.
  void windowDisplayed(Window* w) override { present(w, &w->lastDisplayedPixels()); }

  void mainMenuChanged() override {
    for (auto& it : m_wins) windowChanged(it.first);
  }

  void cursorChanged(Cursor c) override {
    if (c == Cursor::Custom) return;  // the image follows
    if (c == Cursor::Hidden) {
      SDL_ShowCursor(SDL_DISABLE);
      return;
    }
    SDL_ShowCursor(SDL_ENABLE);
    SDL_SystemCursor id = SDL_SYSTEM_CURSOR_ARROW;
    switch (c) {
      case Cursor::IBeam: id = SDL_SYSTEM_CURSOR_IBEAM; break;
      case Cursor::Crosshair: id = SDL_SYSTEM_CURSOR_CROSSHAIR; break;
      case Cursor::PointingHand: case Cursor::OpenHand: case Cursor::ClosedHand:
        id = SDL_SYSTEM_CURSOR_HAND; break;
      case Cursor::ResizeLeftRight: id = SDL_SYSTEM_CURSOR_SIZEWE; break;
      case Cursor::ResizeUpDown: id = SDL_SYSTEM_CURSOR_SIZENS; break;
      case Cursor::NotAllowed: id = SDL_SYSTEM_CURSOR_NO; break;
      case Cursor::Wait: id = SDL_SYSTEM_CURSOR_WAIT; break;
      default: break;
    }
    SDL_Cursor*& cur = m_cursors[int(id)];
    if (!cur) cur = SDL_CreateSystemCursor(id);
    if (cur) SDL_SetCursor(cur);
  }

  void cursorImageChanged(const CursorImage& c) override {
    const Bitmap& b = c.image();
    if (b.width() < 1 || b.height() < 1) return;
    SDL_Surface* surf = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<uint32_t*>(b.bits()), b.width(), b.height(), 32, b.width() * 4,
        SDL_PIXELFORMAT_ARGB8888);
    if (!surf) return;
    Point hot = c.hotSpot();
    SDL_Cursor* cur = SDL_CreateColorCursor(surf, int(hot.x), int(hot.y));
    SDL_FreeSurface(surf);
    if (!cur) return;
    SDL_SetCursor(cur);
    if (m_custom) SDL_FreeCursor(m_custom);
    m_custom = cur;
  }

  bool warpMouse(const Point& p) override {
    int x = int(floor(p.x)), y = int(floor(mainHeight() - p.y));
    return SDL_WarpMouseGlobal(x, y) == 0;
  }

  bool pointerLocation(Point* p) override {
    int x = 0, y = 0;
    if (!m_x11 || !m_x11->pointer(&x, &y)) SDL_GetGlobalMouseState(&x, &y);
    *p = {double(x), mainHeight() - double(y)};
    return true;
  }

  void setRelativeMouseMode(bool on) override {
    SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE);
  }

  uint32_t characterForKeyCode(uint16_t code) override {
    for (int sc = 0; sc < SDL_NUM_SCANCODES; ++sc) {
      if (macKeyFromScancode(SDL_Scancode(sc)) != code) continue;
      SDL_Keycode k = SDL_GetKeyFromScancode(SDL_Scancode(sc));
      return (k > 0 && k < 0x110000 && !(k & SDLK_SCANCODE_MASK)) ? uint32_t(k) : 0;
    }
    return 0;
  }

  void waitEvents(double seconds) override {
    std::vector<pollfd> none;
    waitEventsAndDescriptors(seconds, none);
  }

  void waitEventsAndDescriptors(double seconds, std::vector<pollfd>& extra) override {
    // SDL counts whole milliseconds from a clock of its own and may end the
    // wait up to one early: a wait for a timer that then is not yet due
    // would only lead to another one.
    int ms = seconds > 0 ? int(std::min(ceil(seconds * 1000.0) + 1.0, 3600000.0)) : 0;
    for (pollfd& p : extra) p.revents = 0;
    if (m_xfd >= 0) {
      if (!waitForDesktop(ms, extra)) return;
      ms = 0;
    } else if (!extra.empty()) {
      // No connection to wait on together: the descriptors are looked at
      // often.
      ms = std::min(ms, 10);
    }
    SDL_Event ev;
    bool got = ms > 0 ? SDL_WaitEventTimeout(&ev, ms) != 0 : SDL_PollEvent(&ev) != 0;
    while (got) {
      translate(ev);
      got = SDL_PollEvent(&ev) != 0;
    }
    m_lastPump = SDL_GetTicks();
    x11::reportHeldError();
    if (m_xfd < 0 && !extra.empty()) poll(extra.data(), nfds_t(extra.size()), 0);
  }

  void wake() override {
    SDL_Event ev;
    memset(&ev, 0, sizeof ev);
    ev.type = m_wakeEvent;
    SDL_PushEvent(&ev);
    if (m_wakePipe[1] >= 0) {
      const char byte = 0;
      ssize_t n = write(m_wakePipe[1], &byte, 1);
      (void)n;  // a full pipe wakes the wait all the same
    }
  }

  std::vector<Screen> screens() override {
    std::vector<Screen> out;
    int n = SDL_GetNumVideoDisplays();
    SDL_Rect main;
    if (n < 1 || SDL_GetDisplayBounds(0, &main) != 0) return out;
    for (int i = 0; i < n; ++i) {
      SDL_Rect b, u;
      if (SDL_GetDisplayBounds(i, &b) != 0) continue;
      if (SDL_GetDisplayUsableBounds(i, &u) != 0) u = b;
      out.push_back({flipRect(b, main), flipRect(u, main)});
    }
    return out;
  }

  bool setClipboardText(const std::string& t) override {
    return SDL_SetClipboardText(t.c_str()) == 0;
  }
  bool clipboardText(std::string* t) override {
    if (!SDL_HasClipboardText()) return false;
    char* s = SDL_GetClipboardText();
    if (!s) return false;
    *t = s;
    SDL_free(s);
    return true;
  }

  bool setWindowFullScreen(Window* w, bool on) override {
    auto it = m_wins.find(w);
    if (it == m_wins.end()) return false;
    if (SDL_SetWindowFullscreen(it->second.sdl, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) return false;
    it->second.fullScreen = on;
    if (!on) windowChanged(w);
    present(w);
    return true;
  }

  int copyNumber(const std::string& program) override { return x11::copyNumber(program); }

  unsigned long desktopWindowId(Window* w) override {
    auto it = m_wins.find(w);
    return it == m_wins.end() ? 0 : x11::windowId(it->second.sdl);
  }

  int holdDialogProcess(Window* owner, long pid) override {
    auto it = owner ? m_wins.find(owner) : m_wins.end();
    m_dialogPid = it == m_wins.end() ? 0 : pid;
    return m_dialogPid ? x11::holdProcessWindows(it->second.sdl, pid) : 0;
  }

private:
  // On X11 the wait for the desktop is the program's own: SDL asks the X
  // connection again and again whenever it is called (a dozen reads that
  // find nothing), so it is called only when something came (on the
  // connection, from another thread through wake(), or into SDL's own
  // queue) or some time after it was last called (it has timed work of its
  // own, such as focus changes it holds back). A timer alone then costs a
  // wait and a look. True when SDL is to be asked.
  // Other descriptors (extra) wake the wait too, their revents filled in.
  bool waitForDesktop(int ms, std::vector<pollfd>& extra) {
    const bool pending = SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) || x11::eventsWaiting(m_display);
    if (pending && extra.empty()) return true;
    if (pending) ms = 0;
    std::vector<pollfd> fds = {{m_xfd, POLLIN, 0}, {m_wakePipe[0], POLLIN, 0}};
    if (m_wakePipe[0] < 0) fds.pop_back();
    const size_t own = fds.size();
    fds.insert(fds.end(), extra.begin(), extra.end());
    const int n = poll(fds.data(), nfds_t(fds.size()), ms);
    for (size_t i = 0; i < extra.size(); ++i) extra[i].revents = n > 0 ? fds[own + i].revents : 0;
    if (n > 0 && own > 1 && (fds[1].revents & POLLIN)) {
      char drain[64];
      while (read(m_wakePipe[0], drain, sizeof drain) > 0) {
      }
    }
    const bool woken = n > 0 && (fds[0].revents || (own > 1 && fds[1].revents));
    return pending || woken || SDL_TICKS_PASSED(SDL_GetTicks(), m_lastPump + kQuietPumpMs);
  }
  // The desktop's connection becomes known with the first window.
  void learnConnection(SDL_Window* sw) {
    if (m_xfd >= 0) return;
    m_display = x11::displayOf(sw);
    m_xfd = x11::connectionFd(m_display);
  }
  static constexpr Uint32 kQuietPumpMs = 250;

  struct Win {
    SDL_Window* sdl;
    int strip;
    Uint32 kind;   // the flags it was made with
    Uint32 since;  // SDL's clock when it began to show this window
    bool fullScreen = false;  // the window's frame stays; the rest is dark
    // Shown as a dialog of another window. Kept: a modal window may become
    // the main window while it runs, and would no longer count as one.
    bool dialog = false;
    bool covered = false;  // other windows cover all of it
    // The surface last presented whole, and its size: it holds what the
    // desktop shows.
    SDL_Surface* surface = nullptr;
    int surfaceW = 0, surfaceH = 0;
  };

  // A window the desktop does not show (minimised, unmapped, all covered)
  // is not drawn; shown again, it draws at once.
  void updateSight(Window* w) {
    auto it = m_wins.find(w);
    if (it == m_wins.end()) return;
    const Uint32 flags = SDL_GetWindowFlags(it->second.sdl);
    const bool out = it->second.covered || (flags & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) != 0;
    if (out == w->isOutOfSight()) return;
    Ref<Window> hold(w);
    w->setOutOfSight(out);
    if (!out) present(w);
  }

  Window* findSdl(SDL_Window* sw, int* strip) {
    for (auto& it : m_wins)
      if (it.second.sdl == sw) {
        if (strip) *strip = it.second.strip;
        return it.first;
      }
    return nullptr;
  }

  // A titled window that cannot be minimised (alerts, file panels, dialog
  // boxes) is a dialog of the window that had the keyboard before it, else of
  // the main window.
  static bool isDialog(Window* w) {
    return (w->styleMask() & kStyleTitled) && w != app().mainWindow() &&
           (w->isPanel() || !(w->styleMask() & kStyleMiniaturizable));
  }
  x11::WindowRole roleOf(Window* w) {
    x11::WindowRole r;
    r.dialog = isDialog(w);
    if (r.dialog) {
      Window* owner = m_focused && m_focused != w && m_wins.count(m_focused) ? m_focused : app().mainWindow();
      auto it = owner && owner != w ? m_wins.find(owner) : m_wins.end();
      if (it != m_wins.end()) r.owner = it->second.sdl;
    }
    Size mn = w->effectiveMinSize(), mx = w->effectiveMaxSize();
    r.canResize = (w->styleMask() & kStyleResizable) && (mx.w > mn.w || mx.h > mn.h);
    r.canMaximise = r.canResize;
    r.canMinimise = (w->styleMask() & kStyleMiniaturizable) != 0;
    return r;
  }

  // A click on a window behind a modal dialog brings the dialog to the
  // front: the click itself goes nowhere, and the dialog shows why.
  void raiseModalOver(Window* clicked) {
    Window* modal = app().modalWindow();
    // A desktop dialog (another program's) stands behind an unshown one.
    if (modal && !modal->isVisible() && m_dialogPid && clicked->level() <= modal->level()) {
      auto it = m_wins.find(clicked);
      if (it != m_wins.end()) x11::raiseProcessWindows(it->second.sdl, m_dialogPid);
      return;
    }
    if (!modal || modal == clicked || !(modal->styleMask() & kStyleTitled) || !modal->isVisible()) return;
    if (clicked->level() > modal->level() || clicked->parentWindow() == modal) return;
    auto it = m_wins.find(modal);
    if (it == m_wins.end()) return;
    SDL_RaiseWindow(it->second.sdl);
    modal->makeKeyAndOrderFront();
  }

  // A press in a window of the program while another program has the
  // keyboard makes this one the active program with the keyboard in that
  // window, as a click-to-focus desktop does, and before the press is
  // handled: a menu it opens shows with a focus change of its own, which
  // would otherwise find the keyboard elsewhere and close the menu at once
  // (without a window manager, or before the window manager hands the
  // keyboard over). A modal dialog raised next takes the keyboard on.
  void takeKeyboardAtPress(Window* w) {
    if (app().isActive() || !activates(w) || isMenu(w)) return;
    auto it = m_wins.find(w);
    if (it == m_wins.end()) return;
    app().activate();
    m_focused = w;
    SDL_SetWindowInputFocus(it->second.sdl);
  }

  // Tool tips and other windows that never become key show without taking
  // the keyboard focus.
  static bool activates(Window* w) { return w->canBecomeKeyWindow() && !w->ignoresMouseEvents(); }

  // A popped-up menu, which a press anywhere outside it closes.
  static bool isMenu(Window* w) {
    return w->styleMask() == kStyleBorderless && w->level() >= kLevelPopUpMenu && activates(w);
  }

  // A button went down somewhere on the screen. Outside the program's
  // windows (on the desktop, in another program's window) the program hears
  // of it nowhere else: while a menu shows, the newest one gets it as a
  // press at a place outside it, which closes the menus.
  void pressedAnywhere() {
    int x = 0, y = 0;
    if (m_menus.empty() || !m_x11->pointerOutside(&x, &y)) return;
    Window* menu = m_menus.back();
    auto it = m_wins.find(menu);
    if (it == m_wins.end()) return;
    int wx = 0, wy = 0;
    SDL_GetWindowPosition(it->second.sdl, &wx, &wy);
    queueMouse(EventType::LeftMouseDown, menu, 0, x - wx, y - wy, 0, 1);
  }

  // The flags an SDL window is made with; only a spare of the same kind is
  // reused.
  static Uint32 kindOf(Window* w) {
    Uint32 flags = 0;
    if (w->styleMask() == kStyleBorderless) flags |= SDL_WINDOW_BORDERLESS;
    if (w->styleMask() & kStyleResizable) flags |= SDL_WINDOW_RESIZABLE;
    // Tool tips and menus are no windows to the window manager
    // (override-redirect): it neither places them, lists them nor focuses
    // them. A dialog is kept above its own window only, by being transient
    // for it, not above every program.
    if (!activates(w))
      flags |= SDL_WINDOW_TOOLTIP | SDL_WINDOW_SKIP_TASKBAR | SDL_WINDOW_ALWAYS_ON_TOP;
    else if (w->level() >= kLevelPopUpMenu)
      flags |= SDL_WINDOW_POPUP_MENU | SDL_WINDOW_SKIP_TASKBAR;
    else if (w->level() > kLevelNormal && !isDialog(w))
      flags |= SDL_WINDOW_ALWAYS_ON_TOP;
    return flags;
  }

  SDL_Window* takeSpare(Uint32 kind) {
    for (auto it = m_spare.begin(); it != m_spare.end(); ++it)
      if (it->first == kind) {
        SDL_Window* sw = it->second;
        m_spare.erase(it);
        return sw;
      }
    return nullptr;
  }

  // The window that became key gets the keyboard: without a window manager
  // nothing else hands it over when the window that had it hides. Not while
  // the keyboard is with another program (the menus closing because it took
  // it make another window key).
  void focusKeyWindow(Window* w, SDL_Window* sw) {
    if (m_focused == w) return;
    m_focused = w;
    if (!m_inFocusEvent && app().isActive() && activates(w) && !isMenu(w)) SDL_SetWindowInputFocus(sw);
  }

  bool startDrag(const FileDrag& d) {
    Window* w = d.view ? d.view->window() : nullptr;
    auto it = w ? m_wins.find(w) : m_wins.end();
    if (it == m_wins.end()) return false;
    Ref<Window> hold(w);
    return m_x11->runFileDrag(d, it->second.sdl);
  }

  // The window under the pointer (else the keyboard's), and the pointer in
  // its base coordinates: where a touch gesture happens.
  Window* gestureTarget(Point* at) {
    SDL_Window* sw = SDL_GetMouseFocus();
    if (!sw) sw = SDL_GetKeyboardFocus();
    int strip = 0;
    Window* w = sw ? findSdl(sw, &strip) : nullptr;
    if (!w && app().keyWindow() && m_wins.count(app().keyWindow())) {
      w = app().keyWindow();
      strip = m_wins[w].strip;
      sw = nullptr;
    }
    if (!w) return nullptr;
    int x = 0, y = 0;
    SDL_GetMouseState(&x, &y);
    if (!sw || SDL_GetMouseFocus() != sw) {
      x = iw(w) / 2;
      y = strip + ih(w) / 2;
    }
    *at = base(w, strip, x, y);
    return w;
  }

  static int iw(Window* w) { return w->backing().width(); }
  static int ih(Window* w) { return w->backing().height(); }

  static Rect flipRect(const SDL_Rect& r, const SDL_Rect& main) {
    return {double(r.x - main.x), double(main.y + main.h - (r.y + r.h)), double(r.w), double(r.h)};
  }

  double mainHeight() {
    SDL_Rect main;
    if (SDL_GetDisplayBounds(0, &main) != 0) return 1200;
    return main.h;
  }

  // The strip belongs to the program's own main window: the first titled,
  // non-modal window to become main keeps it, so message boxes, modal dialogs
  // and pop-ups that pass through being main never grow a strip of their own.
  int stripFor(Window* w) {
    if (!app().mainMenu()) return 0;
    Window* main = app().mainWindow();
    if (!m_stripWindow && main && (main->styleMask() & kStyleTitled) && !main->isPanel() &&
        main != app().modalWindow())
      m_stripWindow = main;
    return w == m_stripWindow ? menuStripHeight() : 0;
  }

  void sdlPosition(Window* w, int strip, int* x, int* y) {
    *x = int(floor(w->frame().x + 0.5));
    *y = int(floor(mainHeight() - (w->frame().y + w->frame().h) + 0.5)) - strip;
  }

  // The window shows through its SDL window no more; that SDL window, or
  // null when it had none.
  SDL_Window* forget(Window* w, Uint32* kind, bool* fullScreen) {
    if (w == m_stripWindow) m_stripWindow = nullptr;
    if (w == m_focused) m_focused = nullptr;
    auto it = m_wins.find(w);
    if (it == m_wins.end()) return nullptr;
    SDL_Window* sw = it->second.sdl;
    *kind = it->second.kind;
    *fullScreen = it->second.fullScreen;
    m_wins.erase(it);
    m_menus.erase(std::remove(m_menus.begin(), m_menus.end(), w), m_menus.end());
    return sw;
  }

  // The window no longer shows: its SDL window hides and waits for reuse.
  void release(Window* w) {
    Uint32 kind = 0;
    bool fullScreen = false;
    SDL_Window* sw = forget(w, &kind, &fullScreen);
    if (!sw) return;
    if (fullScreen) SDL_SetWindowFullscreen(sw, 0);
    SDL_HideWindow(sw);
    m_spare.push_back({kind, sw});
  }

  // Behind a modal dialog or panel a window's close ends that first (as
  // cancelled) and then closes the window, once the code that ran the
  // dialog is done with it.
  void closeAsAsked(Window* w) {
    // Not in the middle of the code that waits and only draws meanwhile.
    if (app().isBusyDisplaying()) {
      Ref<Window> hold(w);
      app().post([this, hold] {
        if (app().presenter() == this && !hold->isClosed()) closeAsAsked(hold.get());
      });
      return;
    }
    if (app().modalWindow() && app().modalWindow() != w && w->level() <= app().modalWindow()->level() &&
        w->parentWindow() != app().modalWindow())
      app().performCloseAfterModal(w);
    else
      w->performClose();
  }

  // Another program (or the window manager) destroyed the X window of one
  // of ours: its SDL window goes, and the window closes as its close button
  // closes it; the main window's close quits.
  void windowGone(SDL_Window* sw) {
    for (auto it = m_spare.begin(); it != m_spare.end(); ++it)
      if (it->second == sw) {
        m_spare.erase(it);
        x11::destroyGoneWindow(sw);
        return;
      }
    Window* w = findSdl(sw, nullptr);
    if (!w) return;
    Ref<Window> hold(w);
    Uint32 kind = 0;
    bool fullScreen = false;
    forget(w, &kind, &fullScreen);
    x11::destroyGoneWindow(sw);
    closeAsAsked(w);
  }

  // The window an SDL event of the given time belongs to; events older than
  // the window's showing were meant for an earlier owner of its SDL window.
  Window* find(Uint32 sdlId, int* strip, Uint32 timestamp = 0) {
    SDL_Window* sw = SDL_GetWindowFromID(sdlId);
    if (!sw) return nullptr;
    for (auto& it : m_wins)
      if (it.second.sdl == sw) {
        if (timestamp && Sint32(timestamp - it.second.since) < 0) return nullptr;
        if (strip) *strip = it.second.strip;
        return it.first;
      }
    return nullptr;
  }

  // The window's picture to the desktop: all of it (with the strip), or
  // only what changed in an area its display pass drew. The window's
  // surface holds what the desktop was last sent, so the area is compared
  // with it; where the surface is not one of 32-bit pixels like ours, or was
  // made anew, all of it goes.
  void present(Window* w, const Rect* area = nullptr) {
    auto it = m_wins.find(w);
    if (it == m_wins.end()) return;
    Win& win = it->second;
    SDL_Surface* s = SDL_GetWindowSurface(win.sdl);
    if (!s) return;
    const int strip = win.strip;
    const Bitmap& b = w->backing();
    const bool sameLayout = (s->format->format == SDL_PIXELFORMAT_RGB888 ||
                             s->format->format == SDL_PIXELFORMAT_ARGB8888) &&
                            s->pitch % 4 == 0;
    const bool partial = area && sameLayout && !win.fullScreen && s == win.surface &&
                         s->w == win.surfaceW && s->h == win.surfaceH && b.width() <= s->w &&
                         b.height() + strip <= s->h;
    if (SDL_MUSTLOCK(s)) SDL_LockSurface(s);
    if (partial) {
      uint32_t* sent = reinterpret_cast<uint32_t*>(static_cast<Uint8*>(s->pixels) + strip * s->pitch);
      const int span = s->pitch / 4;
      std::vector<Rect> parts = x11::changedAreas(b, sent, span, *area);
      x11::copyAreas(b, sent, span, parts);
      if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
      if (parts.empty()) return;
      std::vector<SDL_Rect> rects;
      for (const Rect& r : parts)
        rects.push_back({int(r.x), int(r.y) + strip, int(r.w), int(r.h)});
      SDL_UpdateWindowSurfaceRects(win.sdl, rects.data(), int(rects.size()));
      return;
    }
    if (win.fullScreen) SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 0, 0, 0));
    int rows = std::min(b.height(), s->h - strip), cols = std::min(b.width(), s->w);
    if (rows > 0 && cols > 0)
      SDL_ConvertPixels(cols, rows, SDL_PIXELFORMAT_ARGB8888, b.bits(), b.width() * 4,
                        s->format->format, static_cast<Uint8*>(s->pixels) + strip * s->pitch,
                        s->pitch);
    if (strip > 0) {
      Bitmap sb(s->w, strip, 0xFFE6E6E6);
      m_stripItems = drawStrip(sb, app().mainMenu(), m_stripOpen);
      SDL_ConvertPixels(sb.width(), strip, SDL_PIXELFORMAT_ARGB8888, sb.bits(), sb.width() * 4,
                        s->format->format, s->pixels, s->pitch);
    }
    if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
    SDL_UpdateWindowSurface(win.sdl);
    win.surface = s;
    win.surfaceW = s->w;
    win.surfaceH = s->h;
  }

  // Window base coordinates of an SDL window position.
  static Point base(Window* w, int strip, int x, int y) {
    return {double(x), w->frame().h - double(y - strip)};
  }

  // Text that came without a key: a key press and release of no key that
  // carry it, as typed.
  void queueText(Window* w, const std::string& text) {
    Event e;
    e.type = EventType::KeyDown;
    e.timestamp = app().now();
    e.window = w;
    e.keyCode = key::NoKey;
    e.modifierFlags = modifiersFromSdl(SDL_GetModState(), false);
    e.characters = e.charactersIgnoringModifiers = text;
    app().queueEvent(e);
    e.type = EventType::KeyUp;
    app().queueEvent(e);
  }

  void queueMouse(EventType t, Window* w, int strip, int x, int y, int button, int clicks,
                  int dx = 0, int dy = 0) {
    Event e;
    e.type = t;
    e.timestamp = app().now();
    e.window = w;
    e.location = base(w, strip, x, y);
    e.modifierFlags = modifiersFromSdl(SDL_GetModState(), false);
    e.buttonNumber = button;
    e.clickCount = clicks;
    // Motion since the last event, y growing downwards.
    e.deltaX = dx;
    e.deltaY = dy;
    app().queueEvent(e);
  }

  // A click on the strip. While a menu shows it closes the menus, and a
  // click on another title of the strip then opens that one's menu, as
  // desktop menu bars do. While a dialog or panel runs the strip takes no
  // click (the dialog was just brought to the front).
  void stripClick(Window* w, int x) {
    int hit = -1;
    for (size_t i = 0; i < m_stripItems.size() && hit < 0; ++i)
      if (x >= m_stripItems[i].x && x < m_stripItems[i].maxX()) hit = int(i);
    Window* modal = app().modalWindow();
    if (modal && isMenu(modal)) {
      if (m_stripOpen >= 0 && hit != m_stripOpen) m_stripNext = hit;
      if (MenuTracker* t = app().menuTracker()) t->cancelTracking();
      return;
    }
    if (modal || hit < 0) return;
    openStripItem(w, hit, false);
  }

  // Opens the menu of the strip's item i below its title, which stays lit
  // while the menu shows. Opened from the keyboard, the menu's first item is
  // lit at once; the arrow keys go on to the menus beside it.
  void openStripItem(Window* w, int i, bool byKey) {
    Menu* menu = app().mainMenu();
    MenuItem* top = menu ? menu->item(i) : nullptr;
    MenuTracker* t = app().menuTracker();
    if (!top || !t || i >= int(m_stripItems.size())) return;
    Ref<Menu> holdMenu(menu);
    Ref<MenuItem> holdTop(top);
    Menu* sub = top->submenu();
    if (!sub) {
      Menu::performItem(top);
      return;
    }
    Ref<Window> hold(w);
    Ref<Menu> holdSub(sub);
    const Rect r = m_stripItems[size_t(i)];
    Point p = w->convertToScreen({r.x, w->frame().h});
    const int lit = sub->highlightedOnOpen;
    if (byKey)
      for (int k = 0; k < sub->count(); ++k)
        if (!sub->item(k)->isSeparator() && sub->item(k)->isEnabled()) {
          sub->highlightedOnOpen = k;
          break;
        }
    m_stripOpen = i;
    present(w);
    int step = 0;
    MenuItem* chosen = t->popUpFromStrip(sub, w, p, &step);
    sub->highlightedOnOpen = lit;
    m_stripOpen = -1;
    present(w);
    const int next = m_stripNext;
    m_stripNext = -1;
    if (chosen) Menu::performItem(chosen);
    const int n = int(std::min(size_t(menu->count()), m_stripItems.size()));
    if (chosen || n < 1 || w->isClosed()) return;
    if (step)
      openStripItem(w, (i + step + n) % n, true);
    else if (next >= 0 && next < n)
      openStripItem(w, next, false);
  }

  // The menu strip's keys, taken before the window's own as desktop menu
  // bars take them: Alt and an item's mnemonic opens that item's menu, F10
  // the first one. Only while the strip's window has the keyboard and no
  // modal window (a menu, a dialog) runs.
  bool stripKey(const SDL_Keysym& k, const std::string& typed) {
    Window* w = m_stripWindow;
    Menu* menu = app().mainMenu();
    if (!w || !menu || app().keyWindow() != w || app().modalWindow()) return false;
    // The right Alt key as AltGr types a character of its own: no menu.
    if ((k.mod & KMOD_RALT) && !typed.empty() &&
        typed != std::string(1, char(k.sym > 0 && k.sym < 0x80 ? k.sym : 0)))
      return false;
    const Uint16 mods = k.mod & (KMOD_CTRL | KMOD_SHIFT | KMOD_ALT | KMOD_GUI);
    int index = -1;
    if (k.scancode == SDL_SCANCODE_F10 && mods == 0) {
      index = 0;
    } else if (mods && !(mods & ~KMOD_ALT) && k.sym > 0 && k.sym < 0x80 && isalnum(int(k.sym))) {
      for (int i = 0; i < menu->count() && index < 0; ++i)
        if (menu->item(i)->mnemonic() == char(tolower(int(k.sym)))) index = i;
    }
    if (index < 0) return false;
    openStripItem(w, index, true);
    return true;
  }

  // Files dropped on a window: SDL tells no position, so the pointer's,
  // asked of the desktop when the drop completes, is where they land.
  void deliverDrop(Uint32 windowID) {
    m_dropOpen = false;
    std::vector<std::string> files;
    files.swap(m_dropFiles);
    int strip = 0;
    Window* w = find(windowID, &strip);
    SDL_Window* sw = SDL_GetWindowFromID(windowID);
    if (!w || !sw || files.empty()) return;
    Ref<Window> hold(w);
    int gx = 0, gy = 0, wx = 0, wy = 0, ww = 0, wh = 0;
    SDL_GetGlobalMouseState(&gx, &gy);
    SDL_GetWindowPosition(sw, &wx, &wy);
    SDL_GetWindowSize(sw, &ww, &wh);
    int x = gx - wx, y = gy - wy;
    if (x < 0 || y < strip || x >= ww || y >= wh) {
      // The desktop gave no pointer inside the window: its last known
      // position there, else the middle of the content.
      if (SDL_GetMouseFocus() == sw) {
        SDL_GetMouseState(&x, &y);
      } else {
        x = ww / 2;
        y = strip + (wh - strip) / 2;
      }
    }
    DraggingInfo d;
    d.files = files;
    d.window = w;
    d.location = base(w, strip, x, y);
    dropFiles(d);
  }

  void translate(const SDL_Event& ev) {
    int strip = 0;
    switch (ev.type) {
      case SDL_WINDOWEVENT: {
        Window* w = find(ev.window.windowID, &strip, ev.window.timestamp);
        if (!w) return;
        Ref<Window> hold(w);
        switch (ev.window.event) {
          case SDL_WINDOWEVENT_CLOSE:
            closeAsAsked(w);
            break;
          case SDL_WINDOWEVENT_FOCUS_GAINED:
            m_inFocusEvent = true;
            app().activate();
            if (!app().modalWindow() || app().modalWindow() == w) w->makeKeyWindow();
            m_inFocusEvent = false;
            break;
          case SDL_WINDOWEVENT_FOCUS_LOST: {
            // The keyboard went to another program: this one is no longer
            // the active one, and its menus close.
            std::vector<SDL_Window*> ours;
            for (auto& it : m_wins) ours.push_back(it.second.sdl);
            if (x11::focusElsewhere(ours)) app().deactivate();
            break;
          }
          case SDL_WINDOWEVENT_EXPOSED:
            updateSight(w);
            present(w);
            break;
          case SDL_WINDOWEVENT_SHOWN:
          case SDL_WINDOWEVENT_HIDDEN:
            updateSight(w);
            break;
          case SDL_WINDOWEVENT_LEAVE: {
            // The pointer left the window: what tracks it there hears so
            // (a tool tip waiting to show goes).
            Event e;
            e.type = EventType::MouseExited;
            e.timestamp = app().now();
            e.window = w;
            e.location = app().mouseLocation();
            e.location = w->convertFromScreen(e.location);
            e.modifierFlags = modifiersFromSdl(SDL_GetModState(), false);
            app().queueEvent(e);
            break;
          }
          case SDL_WINDOWEVENT_MAXIMIZED:
            updateSight(w);
            break;
          case SDL_WINDOWEVENT_RESTORED:
            updateSight(w);
            if (app().isHidden()) app().activate();
            break;
          case SDL_WINDOWEVENT_MINIMIZED:
            updateSight(w);
            // A desktop that minimises a modal dialog anyway gets it back:
            // out of sight, it would leave its owner dead to every click.
            if (w == app().modalWindow() && !app().isHidden()) {
              auto it = m_wins.find(w);
              if (it != m_wins.end() && it->second.dialog) SDL_RestoreWindow(it->second.sdl);
            }
            break;
          case SDL_WINDOWEVENT_SIZE_CHANGED: {
            auto fs = m_wins.find(w);
            if (fs != m_wins.end() && fs->second.fullScreen) {
              present(w);
              break;
            }
            Size mn = w->effectiveMinSize(), mx = w->effectiveMaxSize();
            double nw = std::min(std::max(double(ev.window.data1), mn.w), mx.w);
            double nh = std::min(std::max(double(ev.window.data2 - strip), mn.h), mx.h);
            Rect f = w->frame();
            w->setFrame({f.x, f.y + f.h - nh, nw, nh}, true);
            present(w);
            break;
          }
          case SDL_WINDOWEVENT_MOVED: {
            Rect f = w->frame();
            double y = mainHeight() - (ev.window.data2 + strip + f.h);
            w->setFrameOrigin({double(ev.window.data1), y});
            break;
          }
          default: break;
        }
        return;
      }
      case SDL_MOUSEMOTION: {
        Window* w = find(ev.motion.windowID, &strip, ev.motion.timestamp);
        if (!w || ev.motion.y < strip) return;
        Uint32 st = ev.motion.state;
        EventType t = (st & SDL_BUTTON_LMASK) ? EventType::LeftMouseDragged
                      : (st & SDL_BUTTON_RMASK) ? EventType::RightMouseDragged
                      : st ? EventType::OtherMouseDragged : EventType::MouseMoved;
        queueMouse(t, w, strip, ev.motion.x, ev.motion.y, 0, 0, ev.motion.xrel, ev.motion.yrel);
        return;
      }
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        Window* w = find(ev.button.windowID, &strip, ev.button.timestamp);
        if (!w) return;
        bool down = ev.type == SDL_MOUSEBUTTONDOWN;
        if (down) {
          Ref<Window> hold(w);
          takeKeyboardAtPress(w);
          raiseModalOver(w);
        }
        if (ev.button.y < strip) {
          if (down && ev.button.button == SDL_BUTTON_LEFT) stripClick(w, ev.button.x);
          return;
        }
        int b = ev.button.button;
        int number = b == SDL_BUTTON_LEFT ? 0 : b == SDL_BUTTON_RIGHT ? 1 : b == SDL_BUTTON_MIDDLE ? 2 : b - 1;
        EventType t = number == 0 ? (down ? EventType::LeftMouseDown : EventType::LeftMouseUp)
                      : number == 1 ? (down ? EventType::RightMouseDown : EventType::RightMouseUp)
                      : (down ? EventType::OtherMouseDown : EventType::OtherMouseUp);
        queueMouse(t, w, strip, ev.button.x, ev.button.y, number, ev.button.clicks);
        return;
      }
      case SDL_MOUSEWHEEL: {
        Window* w = find(ev.wheel.windowID, &strip, ev.wheel.timestamp);
        if (!w) return;
        int mx, my;
        SDL_GetMouseState(&mx, &my);
        Event e;
        e.type = EventType::ScrollWheel;
        e.timestamp = app().now();
        e.window = w;
        e.location = base(w, strip, mx, my);
        e.modifierFlags = modifiersFromSdl(SDL_GetModState(), false);
        double sign = ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0 : 1.0;
#if SDL_VERSION_ATLEAST(2, 0, 18)
        e.deltaX = -sign * ev.wheel.preciseX;
        e.deltaY = sign * ev.wheel.preciseY;
#else
        e.deltaX = -sign * ev.wheel.x;
        e.deltaY = sign * ev.wheel.y;
#endif
        app().queueEvent(e);
        return;
      }
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        Window* w = find(ev.key.windowID, &strip, ev.key.timestamp);
        // Keys belong to the key window, whichever SDL window they came
        // through: SDL's own keyboard focus follows the desktop's a moment
        // later (and a tool tip that got the focus never becomes key).
        if (Window* key = app().keyWindow()) w = key;
        SDL_Scancode sc = ev.key.keysym.scancode;
        bool keypad = sc >= SDL_SCANCODE_KP_DIVIDE && sc <= SDL_SCANCODE_KP_PERIOD;
        bool modifier = sc >= SDL_SCANCODE_LCTRL && sc <= SDL_SCANCODE_RGUI;
        const std::string typed = ev.type == SDL_KEYDOWN && !modifier ? takeTypedText() : std::string();
        if (ev.type == SDL_KEYDOWN && !ev.key.repeat && stripKey(ev.key.keysym, typed)) return;
        uint16_t code = macKeyFromScancode(sc);
        if (code == 0xFFFF) {
          if (!typed.empty()) queueText(w, typed);
          return;
        }
        Event e;
        e.type = modifier ? EventType::FlagsChanged
                 : ev.type == SDL_KEYDOWN ? EventType::KeyDown : EventType::KeyUp;
        e.timestamp = app().now();
        e.window = w;
        e.keyCode = code;
        e.modifierFlags = modifiersFromSdl(ev.key.keysym.mod, keypad);
        e.isRepeat = ev.key.repeat != 0;
        if (!modifier)
          keyCharacters(ev.key.keysym, ev.type == SDL_KEYDOWN, typed, &e.characters,
                        &e.charactersIgnoringModifiers);
        app().queueEvent(e);
        return;
      }
      case SDL_TEXTINPUT: {
        // Text without a key press of its own: what an input method
        // composed, a character the desktop put on a spare key.
        Window* w = app().keyWindow();
        if (!w) w = find(ev.text.windowID, &strip, ev.text.timestamp);
        if (w) queueText(w, ev.text.text);
        return;
      }
      case SDL_TEXTEDITING:
        // The text an input method is still composing shows in the input
        // method's own window; the field takes it once it is committed.
        return;
      case SDL_DROPBEGIN:
        m_dropFiles.clear();
        m_dropOpen = true;
        return;
      case SDL_DROPFILE:
        if (ev.drop.file) {
          m_dropFiles.push_back(ev.drop.file);
          SDL_free(ev.drop.file);
        }
        // Without the begin and complete pair a file comes alone.
        if (!m_dropOpen) deliverDrop(ev.drop.windowID);
        return;
      case SDL_DROPTEXT:
        if (ev.drop.file) SDL_free(ev.drop.file);
        return;
      case SDL_DROPCOMPLETE:
        deliverDrop(ev.drop.windowID);
        return;
      case SDL_QUIT:
        app().terminate();
        return;
      case SDL_SYSWMEVENT:
        if (m_x11) m_x11->runPending();
        return;
      case SDL_FINGERDOWN:
        m_fingers.down(int64_t(ev.tfinger.fingerId), ev.tfinger.x, ev.tfinger.y);
        return;
      case SDL_FINGERMOTION:
        m_fingers.moved(int64_t(ev.tfinger.fingerId), ev.tfinger.x, ev.tfinger.y);
        return;
      case SDL_FINGERUP:
        m_fingers.up(int64_t(ev.tfinger.fingerId));
        return;
      case SDL_MULTIGESTURE: {
        Point at;
        Window* w = gestureTarget(&at);
        if (!w) return;
        uint32_t mods = modifiersFromSdl(SDL_GetModState(), false);
        double mag = magnificationFor(ev.mgesture.dDist, m_fingers.spread());
        if (mag != 0) queueMagnify(w, at, mag, mods);
        // SDL's angle grows clockwise on the screen; rotation here is
        // counter-clockwise, in degrees.
        double deg = -double(ev.mgesture.dTheta) * 180.0 / M_PI;
        if (fabs(deg) >= 0.05) queueRotate(w, at, deg, mods);
        return;
      }
      default: return;
    }
  }

  Uint32 m_wakeEvent;
  // X11: the connection's descriptor (-1 until known, or on another
  // desktop), the pipe wake() writes to, and when SDL was last asked.
  void* m_display = nullptr;
  int m_xfd = -1;
  int m_wakePipe[2] = {-1, -1};
  Uint32 m_lastPump = 0;
  std::map<Window*, Win> m_wins;
  std::vector<std::pair<Uint32, SDL_Window*>> m_spare;  // hidden SDL windows by kind
  Window* m_focused = nullptr;  // the key window last given the keyboard
  Window* m_stripWindow = nullptr;  // the window that carries the menu strip
  std::map<int, SDL_Cursor*> m_cursors;
  std::vector<Rect> m_stripItems;
  int m_stripOpen = -1;  // the strip item whose menu shows
  int m_stripNext = -1;  // the strip item clicked while another's menu showed
  std::vector<Window*> m_menus;  // popped-up menus showing, oldest first
  bool m_inFocusEvent = false;
  long m_dialogPid = 0;  // the process of the desktop dialog that is modal
  std::vector<std::string> m_dropFiles;
  bool m_dropOpen = false;
  SDL_Cursor* m_custom = nullptr;
  X11Desktop* m_x11 = nullptr;
  FingerTracker m_fingers;
};

}  // namespace

Presenter* createSdlPresenter(const char* driver, std::string* error) {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  // The screen saver is held off only while something plays (activity.h).
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  // Window bitmaps are copied as they are: the plain framebuffer of the video
  // driver, no GL renderer behind it.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (driver) SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    if (error) *error = SDL_GetError();
    return nullptr;
  }
  // After SDL's own: an X error is reported and the program goes on.
  x11::installErrorHandler();
  Uint32 wake = SDL_RegisterEvents(1);
  if (wake == Uint32(-1)) {
    if (error) *error = "no user event type left";
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  return new SdlPresenter(wake);
}

bool startPresenterFromEnvironment() {
  const char* headless = getenv("HB_HEADLESS");
  bool wantHeadless = headless && strcmp(headless, "1") == 0;
  const char* display = getenv("DISPLAY");
  const char* wayland = getenv("WAYLAND_DISPLAY");
  bool haveDisplay = (display && *display) || (wayland && *wayland);
  std::string error;
  Presenter* p = nullptr;
  if (!wantHeadless && haveDisplay) p = createSdlPresenter(nullptr, &error);
  if (!p) {
    static bool said = false;
    if (!said) {
      said = true;
      fprintf(stderr, "Running without a display%s%s\n", error.empty() ? "" : ": ",
              error.c_str());
    }
    return false;
  }
  app().setPresenter(p);
  return true;
}

}  // namespace plat
