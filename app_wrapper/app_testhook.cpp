// Test control of the running program, for the end-to-end test: with
// HB_TEST_CONTROL=1 the program reads one command per line from its standard
// input and answers each on standard output with a line starting "hbtest: ".
// Menu commands go through the main window's menu items as a click on the
// menu strip would; keys and clicks are queued as desktop input events.
//
//   ping                 pong (start-up is over)
//   status               callbacks <n> stream <running|stopped>
//   shot <path>          saves the main window's pixels as PNG
//   shot-key <path>      the same for the key window (a dialog)
//   menu <id>            chooses the menu item <id>; "menu <id> done" when
//                        its command returns (after any dialog it ran)
//   strip                strip [title][title]... of the menu on the menu strip
//   modal                modal <title of the modal window> | modal none
//   key return|escape    a key press in the key window
//   click <id>           a click in the middle of control <id> of the key window
//   combo <id>           combo <id> <entries> <selection> in the key window
//   select <id> <n>      chooses entry n of drop-down list <id> of the key
//                        window as a user would: "select ok"
//   check <id>           check <id> <0|1|2>: a check box of the key window
//   state <id>           state <id> <enabled 0|1> <text>: a control of the
//                        key window
//   focus                focus <id> <x> <y> <w> <h>: the control of the key
//                        window that has the keyboard focus, in the window's
//                        pixels (focus dialog: the dialog itself; focus none)
//   popups               popups <visible pop-up menus> <tool tip text or "-">
//   find <tool tip>      find <x> <y> <w> <h>: the first editor control with
//                        that tool tip, in the main window's pixels on the
//                        desktop (the menu strip above counted)
//   valuetext <n>        valuetext <n> <x> <y> <w> <h> <text>: the effect's
//                        value text n, the same way
//   redraw               redraws every editor control: "redraw ok"
//   loadprog <path>      loads a program file as the Load button does, without
//                        a message box: "loadprog ok", "loadprog ok
//                        incomplete <what fell short>" (it loaded: what is
//                        missing, a curve that did not read) or
//                        "loadprog failed <reason>"
//   saveprog <path>      saves the program to path as the Save panel's OK
//                        does once a path is chosen (no replace question,
//                        no message box): "saveprog ok" or
//                        "saveprog failed <reason>"
//   lastprog             lastprog <the program file last saved or loaded>
//   param <n> [value]    param <n> <value>: parameter n, after setting it to
//                        value (normalised) as its control would
//   preset [n]           preset <n> <name>: the current preset, after choosing
//                        preset n as the preset menu does
//   rename <name>        renames the current preset as the name field does:
//                        "rename ok"
//   curveaction <n>      the curve editor's action n (4 adds noise):
//                        "curveaction ok"
//   curve                curve <the master curve's text>
//   page <n>             shows page n (0 plug-in, 1 scope, 2 about): "page ok"
//   zoom <in|out>        one step of the scope's zoom: "zoom ok"
//   config               config <page> <scope mode> <input> <output> <zoom>
//   savecurve <path>     exports the curve as CSV: "savecurve ok" or
//                        "savecurve failed <reason>"
//   geometry             geometry <scale> <x> <y> <w> <h> <sx> <sy> <sw> <sh>:
//                        the editor's scale, the main window's content on the
//                        desktop (top-left origin, the menu strip above it not
//                        counted) and the visible area of its screen
//   scale <choice>       chooses the editor's size as its menu does ("auto" or
//                        a scale): "scale ok"
//   resize <w> <h>       sizes the main window's content as a drag of its
//                        frame's corner would: "resize ok"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <sstream>
#include <string>

#include "Harshbloom.h"
#include "HarshbloomEditor.h"
#include "app_effect.h"
#include "IControl.h"
#include "IControls.h"
#include "IGraphics.h"
#include "IGraphicsDesktop.h"
#include "app_main.h"
#include "platform/app.h"
#include "platform/audio_server.h"
#include "platform/keys.h"
#include "platform/menu.h"
#include "platform/presenter.h"
#include "platform/window.h"
#include "shim.h"

namespace {

std::string gInput;
plat::TimerId gTimer = 0;

void Reply(const std::string& text) {
  printf("hbtest: %s\n", text.c_str());
  fflush(stdout);
}

plat::Window* MainWindow() {
  plat::View* v = gHWND ? SHIM_View(gHWND) : nullptr;
  return v ? v->window() : nullptr;
}

plat::Window* KeyWindow() {
  if (plat::Window* m = plat::app().modalWindow()) return m;
  return plat::app().keyWindow();
}

plat::MenuItem* FindItem(plat::Menu* menu, intptr_t tag, int depth) {
  if (!menu || depth > 8) return nullptr;
  for (int i = 0; i < menu->count(); ++i) {
    plat::MenuItem* it = menu->item(i);
    if (it->tag() == tag && !it->submenu()) return it;
    if (plat::MenuItem* found = FindItem(it->submenu(), tag, depth + 1)) return found;
  }
  return nullptr;
}

bool Shot(plat::Window* w, const std::string& path) {
  if (!w || path.empty()) return false;
  w->displayIfNeeded();
  return w->backing().savePNG(path);
}

void Key(const std::string& name) {
  plat::Window* w = KeyWindow();
  if (!w) return Reply("key no-window");
  plat::Event e;
  e.window = w;
  e.timestamp = plat::app().now();
  if (name == "return") {
    e.keyCode = plat::key::Return;
    e.characters = "\r";
  } else if (name == "escape") {
    e.keyCode = plat::key::Escape;
    e.characters = "\x1b";
  } else {
    return Reply("key unknown");
  }
  e.charactersIgnoringModifiers = e.characters;
  e.type = plat::EventType::KeyDown;
  plat::app().queueEvent(e);
  e.type = plat::EventType::KeyUp;
  plat::app().queueEvent(e);
  Reply("key ok");
}

HWND KeyDialogItem(int id) {
  plat::Window* w = KeyWindow();
  if (!w || !w->contentView()) return nullptr;
  return GetDlgItem(SHIM_H(w->contentView()), id);
}

void Click(int id) {
  HWND item = KeyDialogItem(id);
  plat::View* v = item ? SHIM_View(item) : nullptr;
  if (!v || !v->window()) return Reply("click missing");
  const plat::Rect b = v->bounds();
  plat::Event e;
  e.window = v->window();
  e.location = v->convertToWindow({b.x + b.w / 2, b.y + b.h / 2});
  e.clickCount = 1;
  e.timestamp = plat::app().now();
  e.type = plat::EventType::LeftMouseDown;
  plat::app().queueEvent(e);
  e.type = plat::EventType::LeftMouseUp;
  plat::app().queueEvent(e);
  Reply("click ok");
}

Harshbloom* Effect() { return AppEffect(); }

// An editor rectangle in the main window's desktop pixels (the strip above),
// at the editor's scale and place in its window.
std::string WindowRect(const IRECT& r) {
  HarshbloomEditor* editor = AppEditor();
  auto* g = editor ? dynamic_cast<IGraphicsDesktop*>(editor->GetGUI()) : nullptr;
  IFxEditorView* v = g ? g->GetView() : nullptr;
  IRECT d = r;
  if (v) {
    const plat::Rect view = v->pixelRectInWindow();
    const plat::Point o = v->editorOrigin();
    d = g->ToDevice(r).Offset(int(view.x + o.x), int(view.y + o.y));
  }
  return std::to_string(d.L) + " " + std::to_string(d.T + plat::menuStripHeight()) + " " +
         std::to_string(d.W()) + " " + std::to_string(d.H());
}

// The main window's content and its screen's visible area, top-left origin.
void Geometry() {
  plat::Window* w = MainWindow();
  HarshbloomEditor* editor = AppEditor();
  IGraphics* g = editor ? editor->GetGUI() : nullptr;
  const std::vector<plat::Screen> screens = plat::app().screens();
  if (!w || !g || screens.empty()) return Reply("geometry missing");
  const double top = screens[0].frame.y + screens[0].frame.h;
  auto rect = [top](const plat::Rect& r) {
    char t[128];
    snprintf(t, sizeof t, "%d %d %d %d", int(r.x), int(top - (r.y + r.h)), int(r.w), int(r.h));
    return std::string(t);
  };
  plat::Rect area = screens[0].visibleFrame;
  char scale[32];
  snprintf(scale, sizeof scale, "%g", g->Scale());
  Reply(std::string("geometry ") + scale + " " + rect(w->frame()) + " " + rect(area));
}

void Popups() {
  int menus = 0;
  std::string tip = "-";
  for (plat::Window* w : plat::app().orderedWindows()) {
    if (!w->isVisible() || w->level() < plat::kLevelPopUpMenu) continue;
    if (w->canBecomeKeyWindow())
      ++menus;
    else if (!w->title().empty())
      tip = w->title();
  }
  Reply("popups " + std::to_string(menus) + " " + tip);
}

void Find(const std::string& tip) {
  HarshbloomEditor* editor = AppEditor();
  IGraphics* g = editor ? editor->GetGUI() : nullptr;
  for (int i = 0; g && i < g->NControls(); ++i) {
    IControl* c = g->GetControl(i);
    if (!c->IsHidden() && tip == c->GetTooltip()) return Reply("find " + WindowRect(*c->GetRECT()));
  }
  Reply("find missing");
}

void ValueText(int n) {
  HarshbloomEditor* editor = AppEditor();
  if (!editor || n < 0 || n >= Harshbloom::kNumValueTexts) return Reply("valuetext missing");
  auto* c = dynamic_cast<ITextControl*>(editor->getEditorLinks().valueTexts[n]);
  if (!c) return Reply("valuetext missing");
  Reply("valuetext " + std::to_string(n) + " " + WindowRect(*c->GetRECT()) + " " +
        c->GetTextForPlug());
}

void Redraw() {
  HarshbloomEditor* editor = AppEditor();
  IGraphics* g = editor ? editor->GetGUI() : nullptr;
  plat::Window* w = MainWindow();
  if (!g || !w) return Reply("redraw failed");
  g->SetAllControlsDirty();
  w->display();
  Reply("redraw ok");
}

std::string Number(double v) {
  char text[64];
  snprintf(text, sizeof text, "%.17g", v);
  return text;
}

// The commands that look at and change the program; false for others.
bool RunProgramCommand(const std::string& cmd, const std::string& arg) {
  Harshbloom* fx = Effect();
  // What the user changes in the editor goes through it, as clicks would.
  HarshbloomEditor* editor = AppEditor();
  const bool known = cmd == "param" || cmd == "preset" || cmd == "rename" ||
                     cmd == "curveaction" || cmd == "curve" || cmd == "page" || cmd == "zoom" ||
                     cmd == "config" || cmd == "savecurve";
  if (!known) return false;
  if (!fx) {
    Reply(cmd + " failed no effect");
    return true;
  }
  std::istringstream words(arg);
  if (cmd == "param") {
    int n = -1;
    double v = 0;
    words >> n;
    IParam* param = fx->GetParam(n);
    if (!param) {
      Reply("param missing");
    } else {
      if (words >> v) fx->SetParameterFromGUI(n, v);
      Reply("param " + std::to_string(n) + " " + Number(param->GetNormalized()));
    }
  } else if (cmd == "preset") {
    int n = -1;
    if (words >> n) {
      fx->RestorePreset(n);
      fx->InformHostOfProgramChange();
      fx->DirtyParameters();
    }
    const int current = fx->GetCurrentPresetIdx();
    Reply("preset " + std::to_string(current) + " " + fx->GetPresetName(current));
  } else if (cmd == "rename") {
    fx->ModifyCurrentPreset(arg.c_str());
    fx->InformHostOfProgramChange();
    fx->DirtyParameters();
    Reply("rename ok");
  } else if (cmd == "curveaction") {
    if (!editor) return Reply("curveaction failed no editor"), true;
    editor->distoCurveAction(static_cast<Rawnfield::Types::eDistoCurveAction>(atoi(arg.c_str())));
    Reply("curveaction ok");
  } else if (cmd == "curve") {
    KIT_MutexLock lock(fx->GetMutex());
    Reply("curve " + fx->getDistoFx().chains[Rawnfield::DistoFxUnit::kMasterChain]
                         .distortion.getLutDataString());
  } else if (cmd == "page") {
    if (!editor) return Reply("page failed no editor"), true;
    const int page = atoi(arg.c_str());
    if (page == 1)
      editor->onScopeTab();
    else if (page == 2)
      editor->onAboutTab();
    else
      editor->onPlugTab();
    Reply("page ok");
  } else if (cmd == "zoom") {
    if (!editor) return Reply("zoom failed no editor"), true;
    editor->zoomScope(arg == "in", 1.0);
    Reply("zoom ok");
  } else if (cmd == "config") {
    const Rawnfield::PlugConfig& c = fx->getConfig();
    Reply("config " + Number(c.visibleTab) + " " + Number(c.scopeDrawMode) + " " +
          Number(c.scopeDrawInput) + " " + Number(c.scopeDrawOutput) + " " + Number(c.scopeZoom));
  } else if (cmd == "savecurve") {
    const Harshbloom::FileOutcome done = fx->exportCurveFile(arg, Harshbloom::kCsvExport);
    Reply(done.done ? "savecurve ok" : "savecurve failed " + done.reason);
  }
  return true;
}

void Run(const std::string& line) {
  std::istringstream in(line);
  std::string cmd, arg;
  in >> cmd;
  std::getline(in >> std::ws, arg);
  if (cmd == "ping") {
    Reply("pong");
  } else if (cmd == "status") {
    const bool running = AudioStreamRunning();
    // And whether a call to the JACK server was given up and has not ended
    // (every later one fails at once meanwhile), or its clean-up runs.
    const char* jack = plat::audioSystemStuck(plat::kJackSystem)        ? ", a JACK call held"
                       : plat::audioSystemCleaningUp(plat::kJackSystem) ? ", a JACK clean-up runs"
                       : plat::audioSystemAtWork(plat::kJackSystem)     ? ", a JACK clean-up held"
                                                                        : "";
    Reply("callbacks " + std::to_string(HostStream().elapsed.load()) + " stream " +
          (running ? "running" : "stopped") + jack);
  } else if (cmd == "shot" || cmd == "shot-key") {
    plat::Window* w = cmd == "shot" ? MainWindow() : KeyWindow();
    Reply(Shot(w, arg) ? "shot ok" : "shot failed");
  } else if (cmd == "menu") {
    const int id = atoi(arg.c_str());
    HMENU menu = gHWND ? GetMenu(gHWND) : nullptr;
    plat::MenuItem* item = FindItem(SHIM_Internal_Menu(menu), id, 0);
    if (!item) return Reply("menu " + arg + " missing");
    plat::Ref<plat::MenuItem> hold(item);
    // A command that runs a dialog runs it from the loop, not from here.
    plat::app().post([hold, arg] {
      plat::Menu::performItem(hold.get());
      Reply("menu " + arg + " done");
    });
  } else if (cmd == "strip") {
    std::string t;
    plat::Menu* m = plat::app().mainMenu();
    for (int i = 0; m && i < m->count(); ++i) t += "[" + m->item(i)->title() + "]";
    Reply("strip " + t);
  } else if (cmd == "modal") {
    plat::Window* m = plat::app().modalWindow();
    Reply(m ? "modal " + m->title() : "modal none");
  } else if (cmd == "key") {
    Key(arg);
  } else if (cmd == "click") {
    Click(atoi(arg.c_str()));
  } else if (cmd == "combo") {
    HWND item = KeyDialogItem(atoi(arg.c_str()));
    if (!item) return Reply("combo " + arg + " missing");
    Reply("combo " + arg + " " + std::to_string(SendMessage(item, CB_GETCOUNT, 0, 0)) + " " +
          std::to_string(SendMessage(item, CB_GETCURSEL, 0, 0)));
  } else if (cmd == "select") {
    std::istringstream words(arg);
    int id = 0, entry = -1;
    words >> id >> entry;
    HWND item = KeyDialogItem(id);
    if (!item || entry < 0 || entry >= int(SendMessage(item, CB_GETCOUNT, 0, 0)))
      return Reply("select missing");
    SendMessage(item, CB_SETCURSEL, WPARAM(entry), 0);
    SendMessage(GetParent(item), WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), LPARAM(item));
    Reply("select ok");
  } else if (cmd == "state") {
    const int id = atoi(arg.c_str());
    HWND item = KeyDialogItem(id);
    if (!item) return Reply("state " + arg + " missing");
    char text[512] = "";
    GetDlgItemText(SHIM_H(KeyWindow()->contentView()), id, text, sizeof text);
    Reply("state " + arg + " " + (IsWindowEnabled(item) ? "1 " : "0 ") + text);
  } else if (cmd == "check") {
    HWND item = KeyDialogItem(atoi(arg.c_str()));
    if (!item) return Reply("check " + arg + " missing");
    Reply("check " + arg + " " + std::to_string(SendMessage(item, BM_GETCHECK, 0, 0)));
  } else if (cmd == "focus") {
    plat::Window* w = KeyWindow();
    plat::View* f = w ? w->firstResponder() : nullptr;
    if (!f) return Reply("focus none");
    if (f == w->contentView()) return Reply("focus dialog");
    const plat::Rect r = f->pixelRectInWindow();
    Reply("focus " + std::to_string(f->tag()) + " " + std::to_string(int(r.x)) + " " +
          std::to_string(int(r.y)) + " " + std::to_string(int(r.w)) + " " +
          std::to_string(int(r.h)));
  } else if (cmd == "popups") {
    Popups();
  } else if (cmd == "displays") {
    plat::Window* w = MainWindow();
    Reply("displays " + std::to_string(w ? w->displayCount() : -1));
  } else if (cmd == "find") {
    Find(arg);
  } else if (cmd == "valuetext") {
    ValueText(atoi(arg.c_str()));
  } else if (cmd == "redraw") {
    Redraw();
  } else if (cmd == "loadprog" || cmd == "saveprog") {
    Harshbloom* fx = Effect();
    if (!fx) return Reply(cmd + " failed no effect");
    const Harshbloom::FileOutcome done =
        cmd == "loadprog" ? fx->loadProgramFile(arg) : fx->saveProgramFile(arg);
    if (!done.done) return Reply(cmd + " failed " + done.reason);
    Reply(cmd + (done.reason.empty() ? " ok" : " ok incomplete " + done.reason));
  } else if (cmd == "geometry") {
    Geometry();
  } else if (cmd == "scale") {
    ChooseEditorScale(arg == "auto" ? 0.0 : atof(arg.c_str()));
    Reply("scale ok");
  } else if (cmd == "resize") {
    plat::Window* w = MainWindow();
    std::istringstream words(arg);
    double width = 0, height = 0;
    words >> width >> height;
    if (!w || width < 1 || height < 1) return Reply("resize failed");
    const plat::Rect f = w->frame();
    // The top edge stays, as when the corner is dragged.
    w->setFrame({f.x, f.y + f.h - height, width, height}, true);
    Reply("resize ok");
  } else if (cmd == "lastprog") {
    Harshbloom* fx = Effect();
    Reply("lastprog " + (fx ? fx->GetLastSelectedProgramFile() : std::string()));
  } else if (RunProgramCommand(cmd, arg)) {
  } else if (!cmd.empty()) {
    Reply("unknown " + cmd);
  }
}

void Poll() {
  char buf[512];
  for (;;) {
    const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
    if (n > 0) {
      gInput.append(buf, size_t(n));
      continue;
    }
    if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
      // The test went away: stop listening.
      plat::app().cancelTimer(gTimer);
      gTimer = 0;
    }
    break;
  }
  for (size_t eol; (eol = gInput.find('\n')) != std::string::npos;) {
    const std::string line = gInput.substr(0, eol);
    gInput.erase(0, eol + 1);
    Run(line);
  }
}

}  // namespace

void StartTestControl() {
  const char* on = getenv("HB_TEST_CONTROL");
  if (!on || strcmp(on, "1") || gTimer) return;
  const int flags = fcntl(STDIN_FILENO, F_GETFL);
  if (flags < 0 || fcntl(STDIN_FILENO, F_SETFL, flags | O_NONBLOCK) < 0) return;
  gTimer = plat::app().addTimer(0.005, true, Poll);
}
