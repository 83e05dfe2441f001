#pragma once

// The scale the desktop draws programs at, as GTK and Qt programs find it:
// GDK_SCALE (a whole number), then QT_SCALE_FACTOR, then the X resources'
// Xft.dpi (96 dpi is 1x). The first of them that is set to a usable value
// wins; none gives 1.

#include <string>

namespace plat {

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

}  // namespace plat
