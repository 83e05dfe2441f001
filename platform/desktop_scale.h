#pragma once

// The scale the desktop draws programs at, as GTK and Qt programs find it:
// GDK_SCALE (a whole number), then QT_SCALE_FACTOR, then the X resources'
// Xft.dpi (96 dpi is 1x). The first of them that is set to a usable value
// wins; none gives 1.

#include <functional>
#include <string>
#include <vector>

namespace plat {

class Window;

struct DesktopScale {
  double scale = 1.0;
  // "GDK_SCALE", "QT_SCALE_FACTOR", "Xft.dpi", or "" when none said.
  std::string source;
};

// From the three settings as texts (null: not set); unusable texts (not a
// number, zero, negative, GDK_SCALE not whole) are passed over.
DesktopScale desktopScaleFrom(const char* gdkScale, const char* qtScaleFactor,
                              const char* xftDpi);

// The value of Xft.dpi in the text of an X resource database ("" when it
// has none).
std::string xftDpiFromResources(const std::string& resources);

// This desktop's: the environment, then the resources of the X display named
// by DISPLAY (read once per call; no display, no resources).
DesktopScale desktopScale();

// Inside a host's process: how many of the screen's pixels the host's
// toolkit gives each unit of size it is asked for (GTK 3's scale factor for
// the screen, Qt's QT_SCALE_FACTOR), 1 for a toolkit that does not scale
// (GTK 2) or none known. A plug-in's editor asks its host for its size in
// these units: its pixels divided by this.
double hostToolkitScale();

// The X resources as the server holds them now (the root window's
// RESOURCE_MANAGER; "" without); `display` is an Xlib Display*.
std::string desktopResources(void* display);

// The scale of what the program draws around its editor, which follows the
// editor's: the menu strip, menus, dialogs, panels and message boxes (1 by
// default). Setting it re-scales the windows that follow it
// (Window::followsInterfaceScale) and the menu strip.
double interfaceScale();
void setInterfaceScale(double scale);
// A window laid out at 1x shown at the interface scale: its content view
// drawn at that scale, the window sized to match around its middle
// (Window::setContentScale), and following later changes.
void showAtInterfaceScale(Window* w);

// The environment a desktop dialog program (GTK 3's) is started with so
// that it shows at `scale` however the desktop scales it: GDK_SCALE the
// whole part of the scale (at least 1) and GDK_DPI_SCALE the rest, taking
// the text size the desktop's Xft.dpi (`xftDpi`, "" when not set) already
// gives. Each entry "NAME=value".
std::vector<std::string> dialogScaleEnvironment(double scale, const std::string& xftDpi);
// The Xft.dpi of the X resources of the display named by DISPLAY, as text
// ("" without a display or the setting).
std::string desktopXftDpi();

// Watching the desktop's scale while the program runs: a presenter that
// sees the X resources change calls desktopResourcesChanged with their new
// text; each watcher then hears of the scale that follows, when it is not
// the one it last heard of (the environment's settings still come first,
// as they did at start). Watchers run on the main thread.
int watchDesktopScale(std::function<void(const DesktopScale&)> watcher);
void unwatchDesktopScale(int id);
void desktopResourcesChanged(const std::string& resources);

}  // namespace plat
