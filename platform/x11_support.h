#pragma once

// What the SDL presenter needs of X11 itself, kept apart so that Xlib's
// names and macros stay out of the rest of the layer. Every function does
// nothing (or the plain SDL call) when SDL does not run on X11.

#include <string>
#include <vector>

struct SDL_Window;

namespace plat {
namespace x11 {

// Installs, once, an Xlib error handler that reports the first X error on
// standard error and lets the program go on: no X error ends the program
// (Xlib's default handler exits). Call after SDL's video start, which sets a
// handler of its own.
void installErrorHandler();

// An error about a window is said once the events read with it have been
// taken, unless they show that another program destroyed the window: call
// after taking the desktop's events.
void reportHeldError();

// X errors seen since the handler was installed.
int errorCount();

// Shows the window without taking the keyboard focus from the window that
// has it (SDL gives every window it shows the focus when no window manager
// runs).
void showWithoutFocus(SDL_Window* w);

// An X window of ours that another client destroyed: the errors of the
// requests about it that were under way, and that SDL still makes, are
// expected and not reported.
void noteGoneWindow(unsigned long id);
// Destroys an SDL window whose X window another client destroyed already.
void destroyGoneWindow(SDL_Window* w);

// The X connection of SDL's windows (null without X11), its descriptor
// (-1 without), and whether events wait to be taken from it: read already,
// or readable now (one read that does not wait).
void* displayOf(SDL_Window* w);
int connectionFd(void* display);
bool eventsWaiting(void* display);

// The X window of an SDL window, 0 when SDL does not run on X11.
unsigned long windowId(SDL_Window* w);

// What the desktop's window manager is told about a titled window: a dialog
// stays with its owner (transient for it, modal) and offers neither
// minimise nor maximise; any window offers maximise only when it may grow.
struct WindowRole {
  bool dialog = false;
  SDL_Window* owner = nullptr;  // dialogs only; may be null
  bool canMinimise = true, canMaximise = true, canResize = true;
};
// Call while the window is hidden (window managers read the type when it
// maps) and again after SDL changed its border.
void setWindowRole(SDL_Window* w, const WindowRole& role);

// Makes the top-level windows of process `pid` (a desktop dialog, found by
// their _NET_WM_PID) transient for `owner`; how many of them show. Without a
// window manager, each window that shows is centred over the owner and,
// when the keyboard is with the owner, given the keyboard, once.
int holdProcessWindows(SDL_Window* owner, long pid);
// The same for a presenter of its own Xlib connection (`display`, a
// Display*): the windows of process `pid` that show are made to fit the
// screen's work area, each once as it first shows; how many show.
int fitProcessWindows(void* display, long pid);
// Brings those windows to the front and gives them the keyboard.
void raiseProcessWindows(SDL_Window* anyOfOurs, long pid);
// True when the keyboard focus is in a window of another program: in none
// of these windows, nor inside one of them. A focus on nothing, or one that
// follows the pointer, is nobody's.
bool focusElsewhere(const std::vector<SDL_Window*>& ours);

// The number of this copy of the program on its X display: 1 for the first,
// else the lowest number no other running copy holds. Claimed once, on a
// connection of its own that holds it for the life of the process (the
// server frees it when the process ends); 1 without X11.
int copyNumber(const std::string& program);

}  // namespace x11
}  // namespace plat
