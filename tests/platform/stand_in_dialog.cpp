// A stand-in for the desktop's dialog program in tests: shows a window of
// its own (with its process id, as the desktop's toolkits set it), waits
// until the file named by its first argument exists, prints what that file
// holds and ends with exit status 0 (at most a minute, then status 1).

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  Display* d = XOpenDisplay(nullptr);
  if (!d) return 3;
  ::Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 400, 300, 240, 120, 0, 0, 0xFFFFFF);
  XStoreName(d, w, "Stand-in dialog");
  unsigned long pid = (unsigned long)getpid();
  XChangeProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&pid), 1);
  XMapWindow(d, w);
  XSync(d, False);
  for (int i = 0; i < 6000; ++i) {
    std::ifstream in(argv[1]);
    if (in) {
      std::stringstream all;
      all << in.rdbuf();
      fputs(all.str().c_str(), stdout);
      XCloseDisplay(d);
      return 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  XCloseDisplay(d);
  return 1;
}
