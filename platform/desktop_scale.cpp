#include "desktop_scale.h"

#include <X11/Xlib.h>
#include <stdlib.h>

#include <cmath>
#include <locale>
#include <sstream>

namespace plat {

namespace {

// A positive finite number that is the whole text (blanks around it
// allowed), read in the C locale's way whatever the program's locale.
bool readNumber(const char* text, double* out) {
  if (!text) return false;
  std::istringstream in(text);
  in.imbue(std::locale::classic());
  double v = 0;
  if (!(in >> v)) return false;
  in >> std::ws;
  if (!in.eof() || !std::isfinite(v) || v <= 0) return false;
  *out = v;
  return true;
}

}  // namespace

DesktopScale desktopScaleFrom(const char* gdkScale, const char* qtScaleFactor,
                              const char* xftDpi) {
  double v = 0;
  if (readNumber(gdkScale, &v) && v == std::floor(v) && v >= 1) return {v, "GDK_SCALE"};
  if (readNumber(qtScaleFactor, &v)) return {v, "QT_SCALE_FACTOR"};
  if (readNumber(xftDpi, &v)) return {v / 96.0, "Xft.dpi"};
  return {};
}

std::string xftDpiFromResources(const std::string& resources) {
  std::istringstream in(resources);
  std::string line, found;
  while (std::getline(in, line)) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string key = line.substr(0, colon);
    while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.pop_back();
    size_t start = 0;
    while (start < key.size() && (key[start] == ' ' || key[start] == '\t')) ++start;
    if (key.compare(start, std::string::npos, "Xft.dpi") != 0) continue;
    std::string value = line.substr(colon + 1);
    const size_t b = value.find_first_not_of(" \t");
    const size_t e = value.find_last_not_of(" \t\r");
    // The last one stands, as in a resource file.
    found = b == std::string::npos ? "" : value.substr(b, e - b + 1);
  }
  return found;
}

DesktopScale desktopScale() {
  std::string dpi;
  const char* gdk = getenv("GDK_SCALE");
  const char* qt = getenv("QT_SCALE_FACTOR");
  DesktopScale fromEnvironment = desktopScaleFrom(gdk, qt, nullptr);
  if (!fromEnvironment.source.empty()) return fromEnvironment;
  const char* display = getenv("DISPLAY");
  if (display && *display) {
    if (Display* d = XOpenDisplay(nullptr)) {
      if (const char* res = XResourceManagerString(d)) dpi = xftDpiFromResources(res);
      XCloseDisplay(d);
    }
  }
  return desktopScaleFrom(nullptr, nullptr, dpi.empty() ? nullptr : dpi.c_str());
}

}  // namespace plat
