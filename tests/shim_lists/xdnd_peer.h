#pragma once

// What the tests' own X clients do as the other side of a drag: send XDND
// messages, and answer a request for the dragged data. Include after the X
// headers.

#include <string.h>

#include <string>

#include <X11/Xlib.h>

inline void SendClient(Display* d, ::Window to, Atom type, long l0, long l1, long l2, long l3, long l4) {
  XEvent e;
  memset(&e, 0, sizeof e);
  e.xclient.type = ClientMessage;
  e.xclient.window = to;
  e.xclient.message_type = type;
  e.xclient.format = 32;
  e.xclient.data.l[0] = l0;
  e.xclient.data.l[1] = l1;
  e.xclient.data.l[2] = l2;
  e.xclient.data.l[3] = l3;
  e.xclient.data.l[4] = l4;
  XSendEvent(d, to, False, NoEventMask, &e);
  XFlush(d);
}

// Answers a selection request with `text` in the type asked for.
inline void AnswerWithText(Display* d, const XSelectionRequestEvent& q, const std::string& text) {
  XChangeProperty(d, q.requestor, q.property, q.target, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
  XEvent r;
  memset(&r, 0, sizeof r);
  r.xselection.type = SelectionNotify;
  r.xselection.requestor = q.requestor;
  r.xselection.selection = q.selection;
  r.xselection.target = q.target;
  r.xselection.property = q.property;
  r.xselection.time = q.time;
  XSendEvent(d, q.requestor, False, NoEventMask, &r);
  XFlush(d);
}
