#pragma once

// Windows shown inside another program's window: the editor of a plug-in
// inside its host. The host owns the main loop and the process: this layer
// keeps one X connection of its own for all the windows it embeds (opened
// by the first embedBegin, closed by the last embedEnd), installs nothing
// process-wide for longer than one of its calls, and turns only when the
// host calls embedIdle(). A lost connection ends these windows, never the
// host.
//
// The window given to embedShow becomes a child of the host's window at its
// top-left corner, and grows with the host's window when that is made
// larger (never smaller than it was shown); the windows it opens in turn
// (popup menus, tool tips, its own message boxes) show as windows of their
// own on the same screen.

#include <string>

#include "window.h"

namespace plat {

// Starts the presenter of embedded windows; false, with the reason, when
// there is no display or another presenter runs in this library already.
bool embedBegin(std::string* error);
// Pairs with a successful embedBegin; the last one removes the presenter.
void embedEnd();
// Shows w inside the X window `parent`; the X window made for w, 0 when
// the parent is not a window of this display.
unsigned long embedShow(Window* w, unsigned long parent);
// One turn of the loop without waiting: desktop input, tasks, timers,
// drawing. The host calls it from its own loop, on the thread that made
// the windows.
void embedIdle();
// The connection to the display was lost (the server went, or ended this
// connection): the windows show no more and take no input; the host should
// close them. The next embedBegin after the last embedEnd opens a new one.
bool embedLost();
// What the host's window around an embedded window adds to it, and the
// window manager's frame around that (its bars, the title bar), in pixels:
// false until the host's window shows.
bool embedHostChrome(Window* w, int* extraW, int* extraH);

}  // namespace plat
