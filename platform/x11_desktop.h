#pragma once

// What SDL2 has no call for on an X11 desktop, reached through the SDL
// windows' X handles (SDL_GetWindowWMInfo) and the X events SDL passes on
// (SDL_SYSWMEVENT): dragging files out of a window (an XDND source offering
// text/uri-list, and the direct-save protocol for a promised file), the steps
// of a drag coming in (XdndEnter, XdndPosition, XdndLeave) before SDL reports
// the drop, and touchpad pinch and swipe gestures of XInput 2.4.
// Only the presenters use it.

#include <stdint.h>

#include <functional>

struct SDL_Window;

namespace plat {

class Window;
struct FileDrag;

// This layer's modifier flags of an X event's state.
uint32_t modifiersFromX(unsigned state);

class X11Desktop {
public:
  // The program's window shown in an SDL window, and the height of the menu
  // strip above its content.
  using Lookup = std::function<Window*(SDL_Window*, int* strip)>;
  // Shows a window's picture again (parts of it the drag image uncovered,
  // while a drag holds the event loop).
  using Repaint = std::function<void(SDL_Window*)>;
  // A pointer button went down anywhere on the screen, in any program's
  // window or on the desktop.
  using Pressed = std::function<void()>;
  // Other windows came to cover all of an SDL window, or no longer do.
  using Covered = std::function<void(SDL_Window*, bool all)>;
  // An SDL window's X window was destroyed by someone else (another
  // program, the window manager): it can show nothing any more.
  using Gone = std::function<void(SDL_Window*)>;
  virtual ~X11Desktop() = default;
  // Every SDL window the presenter makes.
  virtual void windowCreated(SDL_Window* w) = 0;
  virtual void windowDestroyed(SDL_Window* w) = 0;
  // Runs a drag of files out of `from` until the button is released and the
  // target has taken them; false when no drag could start.
  virtual bool runFileDrag(const FileDrag& drag, SDL_Window* from) = 0;
  // Carries out what the X events seen so far asked for; the presenter calls
  // it as it takes each SDL_SYSWMEVENT, so drag steps stay in order with
  // SDL's own drop events.
  virtual void runPending() = 0;
  // The pointer's screen pixel when it is over none of the program's
  // windows; false when it is over one.
  virtual bool pointerOutside(int* x, int* y) = 0;
  // The pointer's screen pixel as the X server has it now (SDL's own
  // answer may be the place of the last motion it saw in its windows).
  virtual bool pointer(int* x, int* y) = 0;
};

// Null unless SDL runs on its x11 video driver.
X11Desktop* createX11Desktop(X11Desktop::Lookup lookup, X11Desktop::Repaint repaint,
                             X11Desktop::Pressed pressed, X11Desktop::Covered covered,
                             X11Desktop::Gone gone);

}  // namespace plat
