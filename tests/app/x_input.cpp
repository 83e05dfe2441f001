/*
 * Sends pointer moves, button presses and key presses to an X server through its XTEST extension
 * over one Xlib connection, opened by Open and released by Close or the destructor. Every method
 * checks the connection first and does nothing (or returns false) before Open succeeds or after
 * Close, so the test can keep calling them once the server has gone. Each event is flushed at once
 * so it reaches the server in the order sent. The handlers set in Open stop a broken connection
 * from ending the test process.
 */
#include "x_input.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <stdlib.h>
#include <unistd.h>

namespace e2e {

namespace {
Display* D(void* d) { return static_cast<Display*>(d); }

// The X server ends when the program under test does (also when it dies):
// the test goes on to report that instead of being ended by Xlib.
int KeepGoing(Display*) { return 0; }
void NoExit(Display*, void*) {}
}  // namespace

XInput::~XInput() { Close(); }

void XInput::Close() {
  if (mDisplay) XCloseDisplay(D(mDisplay));
  mDisplay = nullptr;
}

bool XInput::Open(const std::string& display, const std::string& authority) {
  // Xlib reads the authority file from XAUTHORITY while connecting, so it must be set before
  // XOpenDisplay; the 1 overwrites any value already there.
  if (!authority.empty()) setenv("XAUTHORITY", authority.c_str(), 1);
  XSetIOErrorHandler(KeepGoing);
  mDisplay = XOpenDisplay(display.c_str());
  if (mDisplay) XSetIOErrorExitHandler(D(mDisplay), NoExit, nullptr);
  int event, error, major, minor;
  // True only when both the connection and the XTEST extension are there.
  return mDisplay && XTestQueryExtension(D(mDisplay), &event, &error, &major, &minor);
}

bool XInput::Origin(const std::string& window, int* x, int* y) {
  if (!mDisplay) return false;
  // Base 0 takes decimal or 0x ids; text that does not parse gives window 0.
  const ::Window w = strtoul(window.c_str(), nullptr, 0);
  ::Window child;
  return XTranslateCoordinates(D(mDisplay), w, DefaultRootWindow(D(mDisplay)), 0, 0, x, y,
                               &child) != 0;
}

void XInput::MoveTo(int x, int y) {
  if (!mDisplay) return;
  // Screen -1 moves the pointer on the screen it is on now.
  XTestFakeMotionEvent(D(mDisplay), -1, x, y, CurrentTime);
  XFlush(D(mDisplay));
}

void XInput::Button(int button, bool down) {
  if (!mDisplay) return;
  XTestFakeButtonEvent(D(mDisplay), static_cast<unsigned>(button), down ? True : False,
                       CurrentTime);
  XFlush(D(mDisplay));
}

void XInput::Key(const std::string& name) {
  if (!mDisplay) return;
  const KeySym sym = XStringToKeysym(name.c_str());
  // A name Xlib does not know, or a keysym with no key on the current layout, gives code 0 and the
  // key is skipped without notice.
  const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(D(mDisplay), sym);
  if (!code) return;
  XTestFakeKeyEvent(D(mDisplay), code, True, CurrentTime);
  XTestFakeKeyEvent(D(mDisplay), code, False, CurrentTime);
  XFlush(D(mDisplay));
}

bool XInput::CloseWindow(const std::string& window) {
  if (!mDisplay) return false;
  Display* d = D(mDisplay);
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = strtoul(window.c_str(), nullptr, 0);
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  const bool sent = XSendEvent(d, e.xclient.window, False, NoEventMask, &e) != 0;
  XFlush(d);
  return sent;
}

bool XInput::DestroyWindow(const std::string& window) {
  if (!mDisplay) return false;
  XDestroyWindow(D(mDisplay), strtoul(window.c_str(), nullptr, 0));
  // XSync waits until the server has carried out the destroy, so what the test does next already
  // finds the window gone.
  XSync(D(mDisplay), False);
  return true;
}

void XInput::Type(const std::string& text) {
  // As a person types: keys at least some milliseconds apart (the same key
  // twice at once would look like the key held down).
  for (char c : text) {
    Key(c == '.' ? "period" : c == ' ' ? "space" : std::string(1, c));
    usleep(15000);
  }
}

}  // namespace e2e
