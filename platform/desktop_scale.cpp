#include "desktop_scale.h"

// Before the X headers, whose macros (None, Window) would take their names.
#include "app.h"
#include "presenter.h"
#include "view.h"
#include "window.h"

#include <X11/Xatom.h>
#include <dlfcn.h>
#include <X11/Xlib.h>
#include <stdlib.h>

#include <cmath>
#include <locale>
#include <map>
#include <sstream>
#include <vector>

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
      dpi = xftDpiFromResources(desktopResources(d));
      XCloseDisplay(d);
    }
  }
  return desktopScaleFrom(nullptr, nullptr, dpi.empty() ? nullptr : dpi.c_str());
}

double hostToolkitScale() {
  // GTK 3 in this process: its own figure for the first monitor, which
  // follows GDK_SCALE and the desktop's settings daemon alike.
  using Major = unsigned (*)();
  using Default = void* (*)();
  using Monitor = void* (*)(void*, int);
  using Factor = int (*)(void*);
  auto major = reinterpret_cast<Major>(dlsym(RTLD_DEFAULT, "gtk_get_major_version"));
  if (major && major() == 3) {
    auto display = reinterpret_cast<Default>(dlsym(RTLD_DEFAULT, "gdk_display_get_default"));
    auto monitor = reinterpret_cast<Monitor>(dlsym(RTLD_DEFAULT, "gdk_display_get_monitor"));
    auto factor = reinterpret_cast<Factor>(dlsym(RTLD_DEFAULT, "gdk_monitor_get_scale_factor"));
    void* d = display ? display() : nullptr;
    void* m = d && monitor ? monitor(d, 0) : nullptr;
    const int f = m && factor ? factor(m) : 0;
    if (f >= 1) return f;
    double v = 0;
    if (readNumber(getenv("GDK_SCALE"), &v) && v == std::floor(v) && v >= 1) return v;
    return 1;
  }
  // Qt 5 scales every size by its factor when one is set.
  if (dlsym(RTLD_DEFAULT, "qVersion")) {
    double v = 0;
    if (readNumber(getenv("QT_SCALE_FACTOR"), &v)) return v;
  }
  return 1;
}

std::string desktopResources(void* display) {
  Display* d = static_cast<Display*>(display);
  if (!d) return std::string();
  Atom type = None;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  std::string text;
  if (XGetWindowProperty(d, DefaultRootWindow(d), XA_RESOURCE_MANAGER, 0, 1 << 20, False, XA_STRING,
                         &type, &format, &n, &after, &data) == Success &&
      data && format == 8)
    text.assign(reinterpret_cast<const char*>(data), n);
  if (data) XFree(data);
  return text;
}

namespace {

struct Watcher {
  std::function<void(const DesktopScale&)> call;
  DesktopScale last;
};

std::map<int, Watcher>& watchers() {
  static std::map<int, Watcher> w;
  return w;
}

}  // namespace

int watchDesktopScale(std::function<void(const DesktopScale&)> watcher) {
  static int next = 0;
  watchers()[++next] = {std::move(watcher), desktopScale()};
  return next;
}

void unwatchDesktopScale(int id) { watchers().erase(id); }

void desktopResourcesChanged(const std::string& resources) {
  if (watchers().empty()) return;
  const std::string dpi = xftDpiFromResources(resources);
  const DesktopScale now = desktopScaleFrom(getenv("GDK_SCALE"), getenv("QT_SCALE_FACTOR"),
                                            dpi.empty() ? nullptr : dpi.c_str());
  // A watcher may go, or come, while the others are told.
  std::vector<int> ids;
  for (auto& it : watchers()) ids.push_back(it.first);
  for (int id : ids) {
    auto it = watchers().find(id);
    if (it == watchers().end()) continue;
    if (it->second.last.scale == now.scale && it->second.last.source == now.source) continue;
    it->second.last = now;
    auto call = it->second.call;
    call(now);
  }
}

// --- the interface scale

namespace {
double g_interfaceScale = 1.0;
}  // namespace

double interfaceScale() { return g_interfaceScale; }

int menuStripHeight() { return int(std::floor(kMenuStripHeight * g_interfaceScale + 0.5)); }

void setInterfaceScale(double scale) {
  if (!(scale > 0) || !std::isfinite(scale) || scale == g_interfaceScale) return;
  g_interfaceScale = scale;
  // Windows may close while others re-size.
  std::vector<Ref<Window>> following;
  for (Window* w : app().windows())
    if (w->followsInterfaceScale() && !w->isClosed()) following.emplace_back(w);
  for (Ref<Window>& w : following)
    if (!w->isClosed()) w->setContentScale(scale);
  // The menu strip above the main window.
  if (Presenter* p = app().presenter())
    if (Window* main = app().mainWindow()) p->windowChanged(main);
}

void showAtInterfaceScale(Window* w) {
  if (!w) return;
  w->setFollowsInterfaceScale(true);
  w->setContentScale(g_interfaceScale);
}

std::vector<std::string> dialogScaleEnvironment(double scale, const std::string& xftDpi) {
  if (!(scale > 0) || !std::isfinite(scale)) scale = 1;
  double dpi = 96;
  if (!readNumber(xftDpi.c_str(), &dpi)) dpi = 96;
  // GTK 3 draws its windows at the whole scale GDK_SCALE and its text at
  // GDK_SCALE x GDK_DPI_SCALE x Xft.dpi / 96: the rest of the scale goes
  // into GDK_DPI_SCALE, which also undoes what Xft.dpi adds.
  const double whole = std::max(1.0, std::floor(scale + 1e-9));
  const double text = scale / (whole * dpi / 96.0);
  std::ostringstream gdk, dpiScale;
  gdk.imbue(std::locale::classic());
  dpiScale.imbue(std::locale::classic());
  gdk << "GDK_SCALE=" << int(whole);
  dpiScale.precision(6);
  dpiScale << "GDK_DPI_SCALE=" << text;
  return {gdk.str(), dpiScale.str()};
}

std::string desktopXftDpi() {
  std::string dpi;
  const char* display = getenv("DISPLAY");
  if (display && *display) {
    if (Display* d = XOpenDisplay(nullptr)) {
      dpi = xftDpiFromResources(desktopResources(d));
      XCloseDisplay(d);
    }
  }
  return dpi;
}

}  // namespace plat
