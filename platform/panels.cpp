#include "panels.h"

#include <ctype.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <math.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <thread>

#include "accessibility.h"
#include "app.h"
#include "desktop_scale.h"
#include "filesave.h"
#include "keys.h"
#include "process.h"
#include "text.h"
#include "window.h"
#include "workspace.h"

extern char** environ;

namespace plat {

namespace {

PanelRunner* g_runner = nullptr;

std::string defaultPanelTitle(PanelKind kind);
bool hasAllowedType(const std::string& name, const std::vector<std::string>& types);
std::string parentOf(const std::string& dir);
std::string shownName(std::string name);
bool isFolder(const std::string& path);

// While the program quits (or a window behind closes) no panel waits for
// the user: it answers as cancelled.
bool unwinding() {
  return app().isUnwindingModal() || app().isTerminated();
}

// --- zenity

// Starts a program in a process group of its own (so that it can be ended
// with every child it starts) with its standard output on a pipe: its
// process id, and the pipe's end to read in *out.
bool spawnPiped(const std::vector<std::string>& argv, pid_t* pid, int* out) {
  std::string prog = findProgram(argv[0]);
  if (prog.empty()) return false;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  childStartsClean(&fa, &attr);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // The dialog shows at the scale of the program's editor, whatever scale
  // the desktop gives it: the program's environment with the toolkit's
  // scale settings in place of its own.
  const std::vector<std::string> scaled = dialogScaleEnvironment(interfaceScale(), desktopXftDpi());
  std::vector<char*> env;
  for (char** e = environ; e && *e; ++e)
    if (strncmp(*e, "GDK_SCALE=", 10) != 0 && strncmp(*e, "GDK_DPI_SCALE=", 14) != 0) env.push_back(*e);
  for (const std::string& e : scaled) env.push_back(const_cast<char*>(e.c_str()));
  env.push_back(nullptr);
  int rc = posix_spawn(pid, prog.c_str(), &fa, &attr, args.data(), env.data());
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&fa);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return false;
  }
  *out = fds[0];
  return true;
}

double secondsNow() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// What a started program prints until it ends; its exit status in *status
// (-1 when it did not end by itself). A child of it that keeps the output
// open is not waited for. Once *cancel is set, or it printed more than
// maxBytes (more is not read), its whole process group is ended: asked
// first, killed half a second later.
void collect(pid_t pid, int fd, std::string* out, int* status, const std::atomic<bool>& cancel,
             size_t maxBytes) {
  char buf[4096];
  bool open = true, asked = false;
  double killAt = 0;
  int st = 0;
  for (;;) {
    if (open) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 50) > 0) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0)
          out->append(buf, size_t(n));
        else if (n == 0 || errno != EINTR)
          open = false;
      }
      if (out->size() > maxBytes) open = false;
    } else {
      poll(nullptr, 0, 20);
    }
    const pid_t w = waitpid(pid, &st, WNOHANG);
    if (w == pid || (w < 0 && errno != EINTR)) break;
    if (!cancel && out->size() <= maxBytes) continue;
    if (!asked) {
      kill(-pid, SIGTERM);
      asked = true;
      killAt = secondsNow() + 0.5;
    } else if (secondsNow() >= killAt) {
      kill(-pid, SIGKILL);
    }
  }
  // What it wrote before it ended, without waiting for others that share
  // the pipe.
  if (open) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    for (ssize_t n; out->size() <= maxBytes && (n = read(fd, buf, sizeof buf)) > 0;)
      out->append(buf, size_t(n));
  }
  close(fd);
  // What is left of its group goes with it.
  kill(-pid, asked ? SIGKILL : SIGTERM);
  *status = !asked && WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// What the desktop's dialogs may answer at most: a path (what is longer
// than the system takes is refused with its length) and its line end; the
// paths of a choice of several files; the help of a dialog.
constexpr size_t kMaxPathAnswer = 64 << 10;
constexpr size_t kMaxAnswer = 1 << 20;

// Runs a program (the desktop's dialog, or a question to it) modally for
// `owner`: it is waited for on a thread, so that the program's windows keep
// drawing and its timers (the scope, the meters) run, while a stand-in
// modal session keeps their clicks and keys from them. The dialog stays
// above the owner. It is ended after `limit` seconds (0: no limit), when
// the program quits, and once it printed more than `maxAnswer` bytes (*out
// then holds more than that); *status is then -1. False when it could not
// start.
bool runDialogProgram(const std::vector<std::string>& argv, Window* owner, const std::string& title,
                      double limit, std::string* out, int* status,
                      size_t maxAnswer = kMaxAnswer) {
  // The program is on its way out: nothing new waits for the user.
  if (unwinding()) return false;
  pid_t pid;
  int fd;
  if (!spawnPiped(argv, &pid, &fd)) return false;
  std::atomic<bool> done{false}, cancel{false};
  std::thread waiter([&] {
    collect(pid, fd, out, status, cancel, maxAnswer);
    done = true;
    app().post([] {});  // wakes the loop below
  });
  Presenter* pr = app().presenter();
  Window* standIn = new Window({0, 0, 1, 1}, kStyleTitled);
  Ref<Window> hold(standIn);
  standIn->setTitle(title);
  standIn->setLevel(kLevelModalPanel);
  ModalSession* session = app().beginModalSession(standIn, false);
  const double end = limit > 0 ? secondsNow() + limit : 0;
  // Its windows show some time after it starts: looked for until then, and
  // now and then after (a dialog may show another).
  double nextLook = 0;
  while (!done && !app().isTerminated() && !app().isUnwindingModal() &&
         (end == 0 || secondsNow() < end)) {
    if (pr && owner && Object::isLive(owner) && app().now() >= nextLook) {
      nextLook = app().now() + (pr->holdDialogProcess(owner, long(pid)) > 0 ? 0.5 : 0.05);
    }
    app().runOnce(0.05);
  }
  // The program quits meanwhile, or the dialog does not answer: it goes,
  // and whatever it says at the last moment counts for nothing.
  const bool answered = done;
  cancel = true;
  waiter.join();
  if (!answered) *status = -1;
  if (pr && owner) pr->holdDialogProcess(nullptr, 0);
  app().endModalSession(session);
  standIn->close();
  return true;
}

std::string joinPath(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// The window a desktop dialog belongs to: the key window, else the main one.
Window* dialogOwner() { return app().keyWindow() ? app().keyWindow() : app().mainWindow(); }

// The desktop's dialog is modal to the window it belongs to and stays with
// it, where the desktop has an id for that window.
void attachToOwner(std::vector<std::string>* argv) {
  Presenter* pr = app().presenter();
  Window* owner = dialogOwner();
  unsigned long id = pr && owner ? pr->desktopWindowId(owner) : 0;
  if (!id) return;
  argv->push_back("--modal");
  argv->push_back("--attach=" + std::to_string(id));
}

// Whether the installed zenity lists an option in the help of one of its
// dialogs ("file-selection", "question"): asked once for each program
// found, while the windows keep drawing, and given up after a few seconds
// (the option is then not used).
bool zenityOffers(const std::string& dialog, const std::string& option, const std::string& title) {
  static std::map<std::string, std::string> helps;
  const std::string key = findProgram("zenity") + "\n" + dialog;
  auto it = helps.find(key);
  if (it == helps.end()) {
    std::string out;
    int status = -1;
    if (!runDialogProgram({"zenity", "--help-" + dialog}, nullptr, title, 3.0, &out, &status))
      return false;
    it = helps.emplace(key, out).first;
  }
  const std::string& help = it->second;
  for (size_t at = help.find(option); at != std::string::npos; at = help.find(option, at + 1)) {
    const size_t end = at + option.size();
    const bool whole = (at == 0 || isspace(static_cast<unsigned char>(help[at - 1]))) &&
                       (end == help.size() || !(isalnum(static_cast<unsigned char>(help[end])) || help[end] == '-'));
    if (whole) return true;
  }
  return false;
}

// A path as a message shows it: control characters as '?', and cut short
// (garbage can be long).
std::string pathForMessage(const std::string& path) {
  std::string shown = shownName(path);
  if (shown.size() > 300) shown = shown.substr(0, utf8Prefix(shown, 300)) + "...";
  return shown;
}

// What a save panel says of a file it may not replace.
std::string readOnlyMessage(const std::string& file, const std::string& where) {
  return "\"" + file + "\" in " + where + " is read-only and cannot be replaced. Choose another name.";
}

// The paths in zenity's answer: up to a NUL (no path holds one), one a
// line, a line ending at a line feed or a carriage return; only the first
// unless several were asked for.
std::vector<std::string> zenityAnswerPaths(std::string out, bool several) {
  out.resize(std::min(out.size(), out.find('\0')));
  std::vector<std::string> paths;
  size_t at = 0;
  while (at < out.size()) {
    const size_t end = std::min(out.size(), out.find_first_of("\r\n", at));
    if (end > at) paths.push_back(out.substr(at, end - at));
    if (!several) break;
    at = end + 1;
  }
  return paths;
}

int zenityFilePanel(FilePanel& p) {
  const std::string title = p.title.empty() ? defaultPanelTitle(p.kind()) : p.title;
  const bool save = p.kind() == PanelKind::Save;
  std::string start = joinPath(p.directory, offeredFileName(p));
  // The dialog opens again where the user was after a replace is declined.
  for (;;) {
    std::vector<std::string> argv{"zenity", "--file-selection", "--title=" + title};
    attachToOwner(&argv);
    // The dialog is not asked to confirm a replace: it would ask about a
    // read-only file too, which is then refused. The question is asked
    // here, once the file is known to be one that can be replaced.
    if (save) argv.push_back("--save");
    if (p.kind() == PanelKind::Folder) argv.push_back("--directory");
    if (p.allowsMultipleSelection && p.kind() == PanelKind::Open) {
      argv.push_back("--multiple");
      argv.push_back("--separator=\n");
    }
    if (!start.empty()) argv.push_back("--filename=" + start);
    if (!p.allowedTypes.empty() && p.kind() != PanelKind::Folder) {
      std::string f = "Files |";
      for (const std::string& t : p.allowedTypes) f += " *." + t;
      argv.push_back("--file-filter=" + f);
    }
    std::string out;
    int status = -1;
    const bool several = p.allowsMultipleSelection && p.kind() == PanelKind::Open;
    const size_t maxAnswer = several ? kMaxAnswer : kMaxPathAnswer;
    const char* const what = p.kind() == PanelKind::Folder ? "folder" : "file";
    auto refuse = [&](const std::string& message) {
      Alert a;
      a.title = title;
      a.message = message;
      a.kind = AlertKind::Error;
      a.buttons = {"OK"};
      a.runModal();
      return 0;
    };
    if (!runDialogProgram(argv, dialogOwner(), title, 0, &out, &status, maxAnswer)) return 0;
    // An answer longer than any path (or list of paths) is not read on.
    if (out.size() > maxAnswer)
      return refuse("The file dialog answered more than " + std::to_string(maxAnswer) +
                    " bytes, longer than " + (several ? "the paths of the files" : "a path") +
                    " it was asked for can be. Nothing was chosen.");
    if (status != 0) return 0;
    p.paths = zenityAnswerPaths(out, several);
    if (p.paths.empty()) return 0;
    for (const std::string& path : p.paths) {
      // Only a whole path says which file is meant: anything else would
      // land in whatever folder the program was started from.
      if (path[0] != '/')
        return refuse("\"" + pathForMessage(path) + "\" is not a full path to a " + what +
                      ". Nothing was chosen.");
      // The system takes paths of fewer than PATH_MAX bytes.
      if (path.size() >= PATH_MAX)
        return refuse("\"" + pathForMessage(path) + "\" is " + std::to_string(path.size()) +
                      " bytes long, longer than a path to a " + what + " can be (" +
                      std::to_string(PATH_MAX - 1) + " bytes). Nothing was chosen.");
    }
    // A folder named for a file (with or without its closing '/') is
    // opened: the dialog shows again inside it, as the desktop's own
    // dialogs do.
    if (p.kind() != PanelKind::Folder && isFolder(p.paths[0])) {
      std::string folder = p.paths[0];
      while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
      start = joinPath(folder, offeredFileName(p));
      if (unwinding()) return 0;
      continue;
    }
    if (!save) return 1;
    // A name typed without the type's extension gets it, as in the
    // program's own panel; the replace question is asked here.
    std::string& path = p.paths[0];
    const std::string leaf = path.substr(path.rfind('/') + 1);
    const bool extended =
        !leaf.empty() && !p.allowedTypes.empty() && !hasAllowedType(leaf, p.allowedTypes);
    if (extended) path += "." + p.allowedTypes[0];
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return 1;
    const std::string file = path.substr(path.rfind('/') + 1), where = parentOf(path);
    Alert a;
    a.title = "Replace File";
    a.kind = AlertKind::Warning;
    a.cancelIndex = 0;
    if (S_ISDIR(st.st_mode)) {
      a.message = "\"" + file + "\" in " + where + " is a folder. Choose another name.";
      a.buttons = {"OK"};
    } else if (KIT_IsReadOnlyTarget(path)) {
      a.title = "Read-Only File";
      a.message = readOnlyMessage(file, where);
      a.buttons = {"OK"};
    } else {
      a.message = "\"" + file + "\" already exists in " + where + ". Do you want to replace it?";
      a.buttons = {"Cancel", "Replace"};
    }
    if (a.runModal() == 1) return 1;
    if (unwinding()) return 0;
    start = path;
  }
}

int zenityAlert(Alert& a) {
  int n = int(a.buttons.size());
  // One button: the dialog of the alert's kind; more: a question, with the
  // kind's icon where the dialog takes one.
  const char* single = a.kind == AlertKind::Error     ? "--error"
                       : a.kind == AlertKind::Warning ? "--warning"
                                                      : "--info";
  std::vector<std::string> argv{"zenity", n > 1 ? "--question" : single, "--no-markup",
                                "--title=" + a.title, "--text=" + a.message};
  if (n > 1 && a.kind != AlertKind::Information && zenityOffers("question", "--icon-name", a.title))
    argv.push_back(a.kind == AlertKind::Error ? "--icon-name=dialog-error"
                                              : "--icon-name=dialog-warning");
  attachToOwner(&argv);
  // The dialog's own OK and Cancel buttons stand for the alert's cancel
  // button and another one (the first, else the second when the first is
  // the cancel); the rest are extra buttons, which answer with their titles.
  const int cancel = a.cancelIndex >= 0 && a.cancelIndex < n ? a.cancelIndex : n - 1;
  const int ok = n >= 2 && cancel == 0 ? 1 : 0;
  if (n >= 1) argv.push_back("--ok-label=" + a.buttons[size_t(ok)]);
  if (n >= 2) {
    argv.push_back("--cancel-label=" + a.buttons[size_t(cancel)]);
    // Return stays on the alert's first button.
    if (cancel == 0) argv.push_back("--default-cancel");
    for (int i = 0; i < n; ++i)
      if (i != ok && i != cancel) argv.push_back("--extra-button=" + a.buttons[size_t(i)]);
  }
  std::string out;
  int status = -1;
  if (!runDialogProgram(argv, dialogOwner(), a.title, 0, &out, &status)) return -1;
  if (status == 0) return ok;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  for (int i = 0; i < n; ++i)
    if (i != ok && i != cancel && out == a.buttons[size_t(i)]) return i;
  return cancel;
}

class DefaultRunner : public PanelRunner {
public:
  // HB_OWN_PANELS=1 keeps the layer's own windows even where zenity is
  // installed (the end-to-end tests drive those).
  static bool useZenity() {
    const char* own = getenv("HB_OWN_PANELS");
    if (own && strcmp(own, "1") == 0) return false;
    return app().presenter() && !findProgram("zenity").empty();
  }
  int runFilePanel(FilePanel& p) override {
    // The desktop's chooser cannot hold an accessory view.
    if (useZenity() && !p.accessoryView()) return zenityFilePanel(p);
    return runFilePanelWindow(p);
  }
  int runAlert(Alert& a) override {
    if (useZenity()) {
      int r = zenityAlert(a);
      if (r >= 0) return r;
    }
    return runAlertWindow(a);
  }
};

// --- drawing helpers of the layer's own panels

const uint32_t kInk = 0xFF1A1A1A, kFrame = 0xFF9A9A9A, kAccent = 0xFF2F6FD0;

void drawButton(DrawContext& ctx, const Font& f, const Rect& r, const std::string& title,
                bool isDefault) {
  ctx.fillRect(r, isDefault ? kAccent : 0xFFFAFAFA);
  ctx.strokeRect(r, isDefault ? 0xFF2458A8 : kFrame);
  TextBoxStyle s;
  s.align = TextAlign::Center;
  s.centerVertically = true;
  drawTextInRect(ctx, f, title, r, isDefault ? 0xFFFFFFFF : kInk, s);
}

// An alert's kind as a round sign: a red one with '!' for an error, an
// amber one with '!' for a warning, a blue one with 'i' for information.
void drawAlertIcon(DrawContext& ctx, AlertKind kind, const Rect& r) {
  const uint32_t fill = kind == AlertKind::Error     ? 0xFFD03A2F
                        : kind == AlertKind::Warning ? 0xFFF0B429
                                                     : kAccent;
  const uint32_t ink = kind == AlertKind::Warning ? kInk : 0xFFFFFFFF;
  ctx.fillEllipse(r, fill);
  TextBoxStyle s;
  s.align = TextAlign::Center;
  s.centerVertically = true;
  drawTextInRect(ctx, Font::system(20, kWeightBold), kind == AlertKind::Information ? "i" : "!", r,
                 ink, s);
}

// What a panel drawn in code shows, part by part, as assistive
// technologies read it: texts, a field, a list of rows, buttons.
struct PanelPart {
  AccessibleRole role = AccessibleRole::Label;
  std::string name;
  Rect rect;  // in the panel's view
  bool enabled = true, focused = false;
  // A field's text and caret (characters).
  bool editable = false;
  std::string text;
  int caret = 0;
  // A list's rows: their titles, which are selected, where the first shown
  // row lies in the view and how high rows are.
  std::vector<std::string> rows;
  std::vector<bool> rowSelected;
  int firstShown = 0;
  double rowHeight = 0;
  // A button's action.
  std::function<void()> press;
};

class PanelPartElement : public AccessibleElement {
public:
  explicit PanelPartElement(View* owner) : AccessibleElement(owner, AccessibleRole::Label, "", {}) {}
  std::function<void()> press;
  bool editable = false;
  std::string text;
  int caret = 0;
  std::vector<std::string> accessibilityActions() override {
    return press ? std::vector<std::string>{"click"} : std::vector<std::string>();
  }
  bool accessibilityPerformAction(int i) override {
    if (i != 0 || !press) return false;
    auto f = press;
    f();
    return true;
  }
  bool accessibilityText(std::string* t, int* c) override {
    if (!editable) return false;
    if (t) *t = text;
    if (c) *c = caret;
    return true;
  }
};

// A view that draws and handles events through functions, for panels built
// in code. It stands aside for the parts it describes.
class PanelView : public View, public Accessible {
public:
  explicit PanelView(const Rect& f) : View(f) {}
  ~PanelView() override { forgetParts(); }
  // The parts as they are now; set while the panel runs.
  std::function<std::vector<PanelPart>()> describe;
  // The panel's code ends: its parts no longer act.
  void forgetParts() {
    describe = nullptr;
    for (auto& e : m_parts) e->press = nullptr;
  }

  // Accessibility.
  bool accessibilityIsIgnored() override { return true; }
  AccessibleRole accessibilityRole() override { return AccessibleRole::Panel; }
  std::string accessibilityName() override { return std::string(); }
  uint32_t accessibilityStates() override { return kAccessibleEnabled; }
  Object* accessibilityParent() override { return accessible_default::parent(this); }
  Rect accessibilityFrame() override { return accessible_default::frame(this); }
  std::vector<Object*> accessibilityChildren() override {
    refreshParts();
    std::vector<Object*> out;
    for (auto& e : m_parts) out.push_back(e.get());
    for (View* sub : subviews())
      if (!sub->isHidden()) out.push_back(sub);
    return out;
  }
  std::vector<Object*> accessibilityVisibleChildren() override { return accessibilityChildren(); }
  Object* accessibilityHitTest(const Point& p) override {
    refreshParts();
    for (auto& e : m_parts)
      if (Object* r = e->accessibilityHitTest(p)) return r;
    return accessible_default::hitTest(this, p);
  }
  // The part with the keyboard: a list's selected row, a field, a button.
  Object* accessibilityFocusedElement() override {
    refreshParts();
    for (size_t i = 0; i < m_parts.size() && i < m_focus.size(); ++i) {
      if (!m_focus[i]) continue;
      for (auto& row : m_parts[i]->children())
        if (row->accessibilityStates() & kAccessibleSelected) return row.get();
      return m_parts[i].get();
    }
    return accessible_default::focusedElement(this);
  }

private:
  // The elements follow the parts, the same element for the same place.
  void refreshParts() {
    if (!describe) return;
    std::vector<PanelPart> parts = describe();
    m_parts.resize(parts.size());
    m_focus.assign(parts.size(), false);
    for (size_t i = 0; i < parts.size(); ++i) {
      const PanelPart& p = parts[i];
      if (!m_parts[i]) m_parts[i] = Ref<PanelPartElement>::adopt(new PanelPartElement(this));
      PanelPartElement* e = m_parts[i].get();
      const uint32_t before = e->accessibilityStates();
      const std::string name = e->accessibilityName();
      e->setRole(p.role);
      e->setName(p.name);
      e->setFrame(p.rect);
      e->press = p.press;
      e->editable = p.editable;
      e->text = p.text;
      e->caret = p.caret;
      uint32_t st = p.enabled ? uint32_t(kAccessibleEnabled) : 0u;
      if (p.press || p.editable || p.role == AccessibleRole::List) st |= kAccessibleFocusable;
      if (p.editable) st |= kAccessibleEditable;
      e->setStates(st);
      m_focus[i] = p.focused;
      if (st != before) accessibilityChanged(e, AccessibleChange::States);
      if (name != p.name && p.role == AccessibleRole::Label) accessibilityChanged(e, AccessibleChange::Name);
      // A list's rows: rebuilt when their titles change.
      std::vector<std::string> titles;
      for (auto& row : e->children()) titles.push_back(row->accessibilityName());
      if (titles != p.rows) {
        e->removeAllChildren();
        for (const std::string& t : p.rows) {
          auto* row = new AccessibleElement(this, AccessibleRole::ListItem, t, {});
          e->addChild(row);
          row->release();
        }
        accessibilityChanged(e, AccessibleChange::Children);
      }
      for (size_t k = 0; k < e->children().size(); ++k) {
        AccessibleElement* row = e->children()[k].get();
        const bool sel = k < p.rowSelected.size() && p.rowSelected[k];
        const int shown = int(k) - p.firstShown;
        const double top = p.rect.y + 1 + shown * p.rowHeight;
        const bool visible = shown >= 0 && top + p.rowHeight <= p.rect.maxY() + 0.5;
        row->setFrame(visible ? Rect{p.rect.x + 1, top, p.rect.w - 2, p.rowHeight} : Rect{});
        const uint32_t rs = kAccessibleEnabled | kAccessibleSelectable | (sel ? kAccessibleSelected : 0u);
        if (row->accessibilityStates() != rs) {
          row->setStates(rs);
          accessibilityChanged(row, AccessibleChange::States);
        }
      }
    }
  }
  std::vector<Ref<PanelPartElement>> m_parts;
  std::vector<bool> m_focus;

public:
  bool isFlipped() const override { return true; }
  bool acceptsFirstResponder() const override { return true; }
  // The focus it draws comes and goes with the keyboard.
  bool becomeFirstResponder() override {
    setNeedsDisplay(true);
    return true;
  }
  bool resignFirstResponder() override {
    setNeedsDisplay(true);
    return true;
  }
  std::function<void(DrawContext&)> onDraw;
  std::function<void(const Point&, const Event&)> onMouseDown;
  std::function<void(const Event&)> onKey;
  std::function<void(const Event&)> onWheel;
  void draw(DrawContext& ctx, const Rect&) override {
    ctx.fillRect(bounds(), 0xFFECECEC);
    if (onDraw) onDraw(ctx);
  }
  void mouseDown(const Event& e) override {
    if (onMouseDown) onMouseDown(convertFromWindow(e.location), e);
  }
  void keyDown(const Event& e) override {
    if (onKey) onKey(e);
  }
  void scrollWheel(const Event& e) override {
    if (onWheel) onWheel(e);
  }
};

uint32_t firstChar(const Event& e) {
  std::vector<CodePoint> c = decodeUtf8(e.charactersIgnoringModifiers);
  return c.empty() ? 0 : c[0].cp;
}

// Tab, Shift+Tab (or back-tab): +1 or -1 through a panel's parts; else 0.
int tabStep(const Event& e) {
  const uint32_t c = firstChar(e);
  if (c == 25 || (c == '\t' && (e.modifierFlags & kModShift))) return -1;
  return c == '\t' ? 1 : 0;
}

// The focus ring around a part of a panel, clear of its edge.
void drawFocusAround(DrawContext& ctx, const Rect& r) {
  ctx.strokeFocusRing({r.x - 3, r.y - 3, r.w + 6, r.h + 6});
}

// Over the window the panel or alert belongs to.
Rect centredFrame(double w, double h) { return frameCentredOver(dialogOwnerWindow(), w, h); }

}  // namespace

void setPanelRunner(PanelRunner* runner) { g_runner = runner; }

PanelRunner* panelRunner() {
  static DefaultRunner def;
  return g_runner ? g_runner : &def;
}

int FilePanel::runModal() {
  Ref<FilePanel> hold(this);
  paths.clear();
  if (unwinding()) return 0;
  int r = panelRunner()->runFilePanel(*this);
  if (r != 1) paths.clear();
  return r == 1 ? 1 : 0;
}

int Alert::runModal() {
  const int n = int(buttons.size());
  if (unwinding()) return cancelIndex >= 0 && cancelIndex < n ? cancelIndex : n - 1;
  return panelRunner()->runAlert(*this);
}

// --- the alert window

int runAlertWindow(Alert& a) {
  Font font = Font::system(13), bold = Font::system(13, kWeightBold);
  const double width = 420, margin = 20, bh = 24, icon = 32;
  // The kind's icon stands left of the text.
  const double textX = margin + icon + 14;
  std::vector<std::string> lines = wrapText(font, a.message, width - textX - margin);
  // A message longer than a screen shows its beginning.
  const size_t kMaxLines = 30;
  if (lines.size() > kMaxLines) {
    lines.resize(kMaxLines);
    lines.back() = truncateText(font, lines.back() + "...", width - textX - margin);
  }
  double textH = font.lineHeight() * double(lines.size());
  double titleH = a.title.empty() ? 0 : bold.lineHeight() + 8;
  double height = margin + std::max(titleH + textH, icon) + 20 + bh + margin;
  Window* w = new Window(centredFrame(width, height), kStyleTitled);
  Ref<Window> hold(w);
  w->setTitle(a.title);
  w->setLevel(kLevelModalPanel);
  int n = int(a.buttons.size());
  std::vector<Rect> rects(static_cast<size_t>(n));
  double x = width - margin;
  for (int i = 0; i < n; ++i) {
    double bw = std::max(80.0, ceil(font.width(a.buttons[size_t(i)])) + 24);
    x -= bw;
    rects[size_t(i)] = {x, height - margin - bh, bw, bh};
    x -= 10;
  }
  // The button with the keyboard focus; Space and Return press it. The buttons are
  // laid out from the right, so going on is going left in the list.
  int focus = 0;
  PanelView* v = new PanelView({0, 0, width, height});
  v->onDraw = [&](DrawContext& ctx) {
    drawAlertIcon(ctx, a.kind, {margin, margin, icon, icon});
    double y = margin;
    if (!a.title.empty()) {
      drawText(ctx, bold, a.title, {textX, y + bold.ascent()}, kInk);
      y += titleH;
    }
    for (const std::string& l : lines) {
      drawText(ctx, font, l, {textX, y + font.ascent()}, kInk);
      y += font.lineHeight();
    }
    for (int i = 0; i < n; ++i) drawButton(ctx, font, rects[size_t(i)], a.buttons[size_t(i)], i == 0);
    if (focus < n) drawFocusAround(ctx, rects[size_t(focus)]);
  };
  int cancel = a.cancelIndex >= 0 && a.cancelIndex < n ? a.cancelIndex : n - 1;
  v->onMouseDown = [&](const Point& p, const Event&) {
    for (int i = 0; i < n; ++i)
      if (rects[size_t(i)].contains(p)) app().stopModalWithCode(i);
  };
  v->onKey = [&](const Event& e) {
    uint32_t c = firstChar(e);
    if ((c == '\r' || c == 3) && n > 0) app().stopModalWithCode(focus);
    if (c == 0x1B) app().stopModalWithCode(cancel);
    if (c == ' ' && n > 0) app().stopModalWithCode(focus);
    int step = tabStep(e);
    if (c == keychar::RightArrow) step = 1;
    if (c == keychar::LeftArrow) step = -1;
    if (step != 0 && n > 0) {
      focus = ((focus - step) % n + n) % n;
      v->setNeedsDisplay(true);
    }
  };
  v->describe = [&] {
    std::vector<PanelPart> out;
    PanelPart text;
    text.name = a.message;
    text.rect = {textX, margin + titleH, width - textX - margin, textH};
    out.push_back(text);
    for (int i = 0; i < n; ++i) {
      PanelPart b;
      b.role = AccessibleRole::PushButton;
      b.name = a.buttons[size_t(i)];
      b.rect = rects[size_t(i)];
      b.focused = i == focus;
      b.press = [i] { app().stopModalWithCode(i); };
      out.push_back(b);
    }
    return out;
  };
  w->setContentView(v);
  v->release();
  // Laid out at 1x, shown at the scale of the program's editor.
  showAtInterfaceScale(w);
  w->makeKeyAndOrderFront();
  w->makeFirstResponder(v);
  int code = app().runModalForWindow(w);
  v->forgetParts();
  w->close();
  if (code < 0 || code >= n) return cancel;
  return code;
}

// --- the file panel window

namespace {

struct Entry {
  std::string name;
  bool dir;
};

bool hasAllowedType(const std::string& name, const std::vector<std::string>& types) {
  if (types.empty()) return true;
  size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  std::string ext = name.substr(dot + 1);
  for (const std::string& t : types)
    if (strcasecmp(t.c_str(), ext.c_str()) == 0) return true;
  return false;
}

// The folder's entries; why it could not be read in *error ("" when it
// could).
std::vector<Entry> listFolder(const std::string& dir, const FilePanel& p, std::string* error) {
  std::vector<Entry> out;
  error->clear();
  if (dir != "/") out.push_back({"..", true});
  DIR* d = opendir(dir.c_str());
  if (!d) {
    *error = "This folder cannot be read: " + std::string(strerror(errno)) + ".";
    return out;
  }
  std::vector<Entry> dirs, files;
  while (struct dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n == "." || n == ".." || n[0] == '.') continue;
    struct stat st;
    if (stat(joinPath(dir, n).c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode))
      dirs.push_back({n, true});
    else if (p.kind() != PanelKind::Folder && hasAllowedType(n, p.allowedTypes))
      files.push_back({n, false});
  }
  closedir(d);
  auto byName = [](const Entry& a, const Entry& b) { return strcasecmp(a.name.c_str(), b.name.c_str()) < 0; };
  std::sort(dirs.begin(), dirs.end(), byName);
  std::sort(files.begin(), files.end(), byName);
  out.insert(out.end(), dirs.begin(), dirs.end());
  out.insert(out.end(), files.begin(), files.end());
  return out;
}

std::string parentOf(const std::string& dir) {
  size_t slash = dir.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return "/";
  return dir.substr(0, slash);
}

}  // namespace

// The name a panel offers: the last file's name, for a save with an
// extension of the allowed types (the first one replaces any other).
std::string offeredFileName(const FilePanel& p) {
  std::string name = p.fileName;
  const size_t slash = name.rfind('/');
  if (slash != std::string::npos) name = name.substr(slash + 1);
  if (name.empty() || p.kind() != PanelKind::Save || p.allowedTypes.empty()) return name;
  if (hasAllowedType(name, p.allowedTypes)) return name;
  const size_t dot = name.rfind('.');
  const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  return stem + "." + p.allowedTypes[0];
}

namespace {
std::string defaultPanelTitle(PanelKind kind) {
  switch (kind) {
    case PanelKind::Save: return "Save";
    case PanelKind::Folder: return "Choose Folder";
    default: return "Open";
  }
}
}  // namespace

namespace {

// What a paste gives a field of one line: the clipboard's text up to its
// first line end.
std::string pastedLine() {
  const std::string t = app().clipboardText();
  return t.substr(0, t.find_first_of("\r\n"));
}

// The part of `s` that fits in `room` bytes, cut between two characters.
std::string fitting(const std::string& s, size_t room) { return s.substr(0, utf8Prefix(s, room)); }

// One line of editable text: a caret and an anchor, byte offsets on
// character boundaries; the selection lies between them. It holds at most
// maxBytes bytes of UTF-8.
struct LineEdit {
  std::string text;
  size_t caret = 0, anchor = 0;
  size_t maxBytes = PATH_MAX - 1;

  size_t selStart() const { return std::min(caret, anchor); }
  size_t selEnd() const { return std::max(caret, anchor); }
  bool hasSelection() const { return caret != anchor; }
  void set(const std::string& t) {
    text = t;
    caret = anchor = t.size();
  }
  // The part before the last dot selected, or everything without one.
  void selectStem() {
    const size_t dot = text.rfind('.');
    anchor = 0;
    caret = dot == std::string::npos || dot == 0 ? text.size() : dot;
  }
  void selectAll() {
    anchor = 0;
    caret = text.size();
  }
  // Replaces the selection with as much of s as fits.
  void insert(const std::string& s) {
    const size_t a = selStart();
    const size_t kept = text.size() - (selEnd() - a);
    const std::string part = fitting(s, kept < maxBytes ? maxBytes - kept : 0);
    text.replace(a, selEnd() - a, part);
    caret = anchor = a + part.size();
  }
  std::string selection() const { return text.substr(selStart(), selEnd() - selStart()); }
  size_t previous(size_t at) const {
    if (at == 0) return 0;
    size_t i = at - 1;
    while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) --i;
    return i;
  }
  size_t next(size_t at) const {
    if (at >= text.size()) return text.size();
    size_t i = at + 1;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
    return i;
  }
  void moveTo(size_t at, bool extend) {
    caret = at;
    if (!extend) anchor = at;
  }
  void backspace() {
    if (!hasSelection()) anchor = previous(caret);
    insert("");
  }
  void forwardDelete() {
    if (!hasSelection()) anchor = next(caret);
    insert("");
  }
  // Arrow keys: without Shift a selection collapses to its side first.
  void left(bool extend) {
    if (!extend && hasSelection()) return moveTo(selStart(), false);
    moveTo(previous(caret), extend);
  }
  void right(bool extend) {
    if (!extend && hasSelection()) return moveTo(selEnd(), false);
    moveTo(next(caret), extend);
  }
};

// A name as the panel shows it: control characters (a line feed, a tab)
// become '?', byte for byte, so that the name keeps to its row and the
// caret's offsets into it stay those of the name itself.
std::string shownName(std::string name) {
  for (size_t i = 0; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    const bool c1 = c == 0xC2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(name[i + 1]) <= 0x9F;
    if (c < 0x20 || c == 0x7F) {
      name[i] = '?';
    } else if (c1) {
      name[i] = name[i + 1] = '?';
      ++i;
    }
  }
  return name;
}

bool isFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Anything at all there, a link that leads nowhere included.
bool exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// The user's home folder, as a shell finds it.
std::string homeFolder() {
  const char* home = getenv("HOME");
  if (home && *home) return home;
  const struct passwd* pw = getpwuid(getuid());
  return pw && pw->pw_dir ? pw->pw_dir : "/";
}

// A path typed into the name field, made whole: from the folder shown
// unless it starts with '/' (or "~", the home folder, as in a shell), with
// "." and ".." parts and doubled slashes taken out as the user reads them
// (links are not followed).
std::string wholePath(const std::string& shown, const std::string& typed) {
  const bool home = typed == "~" || typed.compare(0, 2, "~/") == 0;
  const std::string all = home                                ? homeFolder() + "/" + typed.substr(1)
                          : !typed.empty() && typed[0] == '/' ? typed
                                                              : shown + "/" + typed;
  std::vector<std::string> parts;
  size_t at = 0;
  while (at <= all.size()) {
    size_t slash = all.find('/', at);
    if (slash == std::string::npos) slash = all.size();
    const std::string part = all.substr(at, slash - at);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    at = slash + 1;
  }
  std::string out;
  for (const std::string& part : parts) out += "/" + part;
  return out.empty() ? "/" : out;
}

}  // namespace

int runFilePanelWindow(FilePanel& p) {
  Font font = Font::system(13), bold = Font::system(13, kWeightBold);
  const double width = 560, margin = 14, rowH = 20, listH = 260, bh = 24;
  const bool save = p.kind() == PanelKind::Save;
  const bool folder = p.kind() == PanelKind::Folder;
  const bool named = !folder;  // a name field: the file to save, or to open
  View* acc = p.accessoryView();
  double accH = acc ? acc->frame().h : 0;
  const std::string title = p.title.empty() ? defaultPanelTitle(p.kind()) : p.title;
  double dirTop = margin + 24;
  double listTop = dirTop + 24;
  double nameTop = listTop + listH + 10;
  // Folders can be made in save panels and where the caller allows it; the
  // new folder's name is typed in the row under the list.
  bool canMakeFolders = save || p.canCreateDirectories;
  double accTop = nameTop + (named || canMakeFolders ? 30 : 0);
  double buttonsTop = accTop + accH + (acc ? 10 : 0);
  double height = buttonsTop + bh + margin;

  // The application holds the window until it closes; this function's own
  // reference is the only other one and goes at its end. The window holds
  // the view.
  Window* w = new Window(centredFrame(width, height), kStyleTitled | kStyleClosable);
  Ref<Window> hold(w);
  PanelView* v = new PanelView({0, 0, width, height});
  w->setContentView(v);
  v->release();

  std::string dir = p.directory;
  if (dir.empty()) {
    char cwd[4096];
    dir = getcwd(cwd, sizeof cwd) ? cwd : "/";
  }
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  LineEdit name;
  // A name offered for saving has its stem selected, to be typed over with
  // the type kept; one offered for opening is selected whole.
  auto offer = [&](const std::string& n) {
    name.set(n);
    if (save) name.selectStem();
    else name.selectAll();
  };
  offer(offeredFileName(p));
  // Typed into since a row was chosen: Return then stands for the name.
  bool nameEdited = false;
  std::vector<Entry> entries;
  std::vector<std::string> listedTypes;
  std::string unreadable;  // why the folder shown could not be listed
  std::vector<bool> selected;
  int scroll = 0, anchor = -1;
  int visibleRows = int(listH / rowH);
  // Every new listing is shown at once: a click must land on what is seen.
  auto reload = [&] {
    entries = listFolder(dir, p, &unreadable);
    listedTypes = p.allowedTypes;
    selected.assign(entries.size(), false);
    scroll = 0;
    anchor = -1;
    v->setNeedsDisplay(true);
  };
  auto select = [&](int i) {
    std::fill(selected.begin(), selected.end(), false);
    nameEdited = false;
    if (i < 0 || size_t(i) >= entries.size()) return;
    selected[size_t(i)] = true;
    anchor = i;
    if (anchor < scroll) scroll = anchor;
    if (anchor >= scroll + visibleRows) scroll = anchor - visibleRows + 1;
  };
  reload();
  // An open panel shows the offered file chosen in the list.
  if (!save && !name.text.empty())
    for (size_t i = 0; i < entries.size(); ++i)
      if (!entries[i].dir && entries[i].name == name.text) select(int(i));

  w->setTitle(title);
  w->setLevel(kLevelModalPanel);
  Rect listR{margin, listTop, width - 2 * margin, listH};
  Rect okR{width - margin - 90, buttonsTop, 90, bh};
  Rect cancelR{okR.x - 100, buttonsTop, 90, bh};
  Rect nameR{margin + 60, nameTop, width - 2 * margin - 60, 22};
  Rect newFolderR{margin, buttonsTop, 110, bh};

  // An alert over the panel; the index of the button chosen. The panel
  // takes the keyboard back, whichever window the alert left it to: a panel
  // that is not key spends its next click on becoming key.
  auto ask = [&](const std::string& heading, const std::string& message,
                 const std::vector<std::string>& buttons, int cancel, AlertKind kind) {
    Alert a;
    a.title = heading;
    a.kind = kind;
    a.message = message;
    a.buttons = buttons;
    a.cancelIndex = cancel;
    const int r = a.runModal();
    if (!w->isClosed()) {
      w->makeKeyAndOrderFront();
      w->makeFirstResponder(v);
    }
    v->setNeedsDisplay(true);
    return r;
  };
  auto tell = [&](const std::string& heading, const std::string& message,
                  AlertKind kind = AlertKind::Error) { ask(heading, message, {"OK"}, 0, kind); };

  bool naming = false;  // typing the name of a new folder
  std::string folderName;
  auto makeFolder = [&]() {
    if (folderName.empty()) return;
    std::string path = joinPath(dir, folderName);
    if (mkdir(path.c_str(), 0777) != 0) {
      tell("New Folder",
           "The folder \"" + folderName + "\" could not be created in " + dir + ": " + strerror(errno) + ".");
      return;
    }
    naming = false;
    reload();
    for (size_t i = 0; i < entries.size(); ++i)
      if (entries[i].name == folderName) {
        selected[i] = true;
        anchor = int(i);
        scroll = std::max(0, anchor - visibleRows + 1);
      }
  };
  std::string okTitle = save ? "Save" : folder ? "Choose" : "Open";

  // The parts the keyboard focus goes through with Tab, in order; the
  // accessory's controls follow the last part.
  enum class Part { Name, List, NewFolder, Cancel, Ok };
  std::vector<Part> parts;
  if (named) parts.push_back(Part::Name);
  parts.push_back(Part::List);
  if (canMakeFolders) parts.push_back(Part::NewFolder);
  parts.push_back(Part::Cancel);
  parts.push_back(Part::Ok);
  // The part with the keyboard. A character typed while a button or the
  // list has it goes to the name field, which takes the keyboard (Space
  // presses a focused button); the arrow keys up and down go to the list
  // wherever the focus is.
  size_t focus = 0;
  auto focusOn = [&](Part part) {
    for (size_t i = 0; i < parts.size(); ++i)
      if (parts[i] == part) focus = i;
  };
  auto nameHasKeyboard = [&]() {
    return named && !naming && parts[focus] == Part::Name && w->firstResponder() == v;
  };
  auto partRect = [&](Part part) {
    switch (part) {
      case Part::Name: return nameR;
      case Part::List: return listR;
      case Part::NewFolder: return newFolderR;
      case Part::Cancel: return cancelR;
      default: return okR;
    }
  };
  // The accessory's controls that take the focus, in the order of its views.
  auto accessoryKeyViews = [&]() {
    std::vector<View*> out;
    std::function<void(View*)> walk = [&](View* x) {
      if (x->isHidden()) return;
      if (x->subviews().empty() && x->acceptsFirstResponder()) out.push_back(x);
      for (View* sub : x->subviews()) walk(sub);
    };
    if (acc) walk(acc);
    return out;
  };

  auto enterFolder = [&](const std::string& to) {
    dir = to;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    reload();
  };
  auto finish = [&](const std::vector<std::string>& chosen) {
    p.paths = chosen;
    app().stopModalWithCode(1);
  };
  // An open panel takes files only; anything else is said.
  auto openable = [&](const std::string& path) {
    if (isFile(path)) return true;
    const std::string leaf = path.substr(path.rfind('/') + 1), where = parentOf(path);
    tell("File Not Found", exists(path) ? "\"" + leaf + "\" in " + where + " is not a file."
                                        : "The file \"" + leaf + "\" does not exist in " + where + ".");
    return false;
  };
  // What the name field holds, as the file to save or open: a path typed is
  // followed from the folder shown, and one that names a folder enters it.
  auto confirmTyped = [&](const std::string& typed) {
    const std::string whole = wholePath(dir, typed);
    const std::string leaf = typed.substr(typed.rfind('/') + 1);
    const bool namesFolder = leaf.empty() || leaf == "." || leaf == "..";
    if (isFolder(whole)) {
      enterFolder(whole);
      name.set("");
      return;
    }
    const std::string where = namesFolder ? whole : parentOf(whole);
    if (!isFolder(where)) {
      tell("Folder Not Found", exists(where) ? "\"" + where + "\" is not a folder."
                                             : "The folder \"" + where + "\" does not exist.");
      return;
    }
    if (!save) {
      if (openable(whole)) finish({whole});
      return;
    }
    std::string file = leaf;
    if (!p.allowedTypes.empty() && !hasAllowedType(file, p.allowedTypes)) file += "." + p.allowedTypes[0];
    const std::string target = joinPath(where, file);
    // A folder is never the file saved.
    if (isFolder(target)) {
      enterFolder(target);
      name.set("");
      return;
    }
    // A file that cannot be replaced is said so before any question.
    if (KIT_IsReadOnlyTarget(target))
      return tell("Read-Only File", readOnlyMessage(file, where), AlertKind::Warning);
    if (exists(target) &&
        ask("Replace File",
            "\"" + file + "\" already exists in " + where + ". Do you want to replace it?",
            {"Cancel", "Replace"}, 0, AlertKind::Warning) != 1)
      return;
    finish({target});
  };
  auto confirm = [&]() {
    std::vector<std::string> chosen;
    for (size_t i = 0; i < entries.size(); ++i)
      if (selected[i] && entries[i].name != "..") chosen.push_back(joinPath(dir, entries[i].name));
    if (folder) return finish(chosen.empty() ? std::vector<std::string>{dir} : chosen);
    if (save) {
      if (name.text.empty())
        return tell("No Name", "Type a name for the file to save.", AlertKind::Warning);
      return confirmTyped(name.text);
    }
    if (chosen.size() > 1) {
      for (const std::string& c : chosen)
        if (!openable(c)) return;
      return finish(chosen);
    }
    // The name field stands for a single choice (choosing a row fills it).
    if (!name.text.empty()) return confirmTyped(name.text);
    if (!chosen.empty()) return confirmTyped(chosen[0]);
    tell("No File", "Choose a file to open, or type its name.", AlertKind::Warning);
  };
  auto enter = [&](int i) {
    if (i < 0 || size_t(i) >= entries.size()) return;
    const Entry& e = entries[size_t(i)];
    if (e.dir) {
      enterFolder(e.name == ".." ? parentOf(dir) : joinPath(dir, e.name));
    } else {
      select(i);
      name.set(e.name);
      confirm();
    }
  };
  // The one row chosen, else -1.
  auto chosenRow = [&]() {
    int row = -1;
    for (size_t i = 0; i < selected.size(); ++i)
      if (selected[i]) {
        if (row >= 0) return -1;
        row = int(i);
      }
    return row;
  };

  v->onDraw = [&](DrawContext& ctx) {
    if (p.allowedTypes != listedTypes) {
      // The accessory chose another type: the name takes its extension.
      if (save && !p.allowedTypes.empty() && hasAllowedType(name.text, listedTypes) &&
          !hasAllowedType(name.text, p.allowedTypes)) {
        const size_t dot = name.text.rfind('.');
        name.set(name.text.substr(0, dot) + "." + p.allowedTypes[0]);
        name.selectStem();
      }
      reload();
    }
    TextBoxStyle one;
    one.ellipsis = true;
    drawTextInRect(ctx, bold, title, {margin, margin, width - 2 * margin, 20}, kInk, one);
    drawTextInRect(ctx, font, shownName(dir), {margin, dirTop, width - 2 * margin, 20}, 0xFF505050, one);
    ctx.fillRect(listR, 0xFFFFFFFF);
    ctx.strokeRect(listR, kFrame);
    for (int r = 0; r < visibleRows; ++r) {
      int i = scroll + r;
      if (size_t(i) >= entries.size()) break;
      Rect row{listR.x + 1, listR.y + 1 + r * rowH, listR.w - 2, rowH};
      bool sel = selected[size_t(i)];
      if (sel) ctx.fillRect(row, kAccent);
      std::string label = shownName(entries[size_t(i)].name) + (entries[size_t(i)].dir ? "/" : "");
      drawTextInRect(ctx, font, label, {row.x + 6, row.y, row.w - 12, row.h}, sel ? 0xFFFFFFFF : kInk,
                     TextBoxStyle{TextAlign::Left, false, true, true});
    }
    if (!unreadable.empty()) {
      const int r = int(entries.size()) - scroll;
      drawTextInRect(ctx, font, unreadable, {listR.x + 7, listR.y + 1 + r * rowH, listR.w - 14, rowH}, 0xFF9A2020,
                     TextBoxStyle{TextAlign::Left, false, true, true});
    }
    if (naming) {
      Rect field{margin + 84, nameTop, width - 2 * margin - 84, 22};
      drawTextInRect(ctx, font, "New folder:", {margin, nameTop, field.x - margin - 2, 22}, kInk,
                     TextBoxStyle{TextAlign::Left, false, true, false});
      ctx.fillRect(field, 0xFFFFFFFF);
      ctx.strokeRect(field, kAccent);
      drawTextInRect(ctx, font, folderName + "|", {field.x + 4, field.y, field.w - 8, field.h}, kInk,
                     TextBoxStyle{TextAlign::Left, false, true, false});
    } else if (named) {
      drawTextInRect(ctx, font, "Name:", {margin, nameTop, 58, 22}, kInk,
                     TextBoxStyle{TextAlign::Left, false, true, false});
      // Caret and accent only while the field has the keyboard: one focus
      // mark at a time.
      const bool keyed = nameHasKeyboard();
      ctx.fillRect(nameR, 0xFFFFFFFF);
      ctx.strokeRect(nameR, keyed ? kAccent : kFrame);
      const std::vector<double> carets = font.caretOffsets(shownName(name.text));
      const double tx = nameR.x + 4, top = nameR.y + (nameR.h - font.lineHeight()) / 2;
      ctx.save();
      ctx.clipTo({nameR.x + 1, nameR.y + 1, nameR.w - 2, nameR.h - 2});
      if (name.hasSelection())
        ctx.fillRect({tx + carets[name.selStart()], top, carets[name.selEnd()] - carets[name.selStart()],
                      font.lineHeight()},
                     keyed ? 0xFFB4D5FE : 0xFFDCDCDC);
      drawText(ctx, font, shownName(name.text), {tx, top + font.ascent()}, kInk);
      if (keyed && !name.hasSelection())
        ctx.fillRect({tx + carets[name.caret], top, 1, font.lineHeight()}, kInk);
      ctx.restore();
    }
    if (canMakeFolders) drawButton(ctx, font, newFolderR, naming ? "Create" : "New Folder", false);
    drawButton(ctx, font, cancelR, "Cancel", false);
    drawButton(ctx, font, okR, okTitle, true);
    // While a new folder is named its field has the keyboard.
    if (w->firstResponder() == v)
      drawFocusAround(ctx, naming ? Rect{margin + 84, nameTop, width - 2 * margin - 84, 22}
                                  : partRect(parts[focus]));
  };
  auto press = [&](Part part) {
    if (part == Part::Ok) return confirm();
    if (part == Part::Cancel) return app().stopModalWithCode(0);
    if (part != Part::NewFolder) return;
    if (naming)
      makeFolder();
    else
      naming = true, folderName.clear();
    v->setNeedsDisplay(true);
  };
  v->onMouseDown = [&](const Point& pt, const Event& e) {
    if (canMakeFolders && newFolderR.contains(pt)) return press(Part::NewFolder);
    if (okR.contains(pt)) return press(Part::Ok);
    if (cancelR.contains(pt)) return press(Part::Cancel);
    if (named && !naming && nameR.contains(pt)) {
      focusOn(Part::Name);
      if (e.clickCount >= 2)
        name.selectAll();
      else
        name.moveTo(font.indexAt(shownName(name.text), pt.x - nameR.x - 4), (e.modifierFlags & kModShift) != 0);
    } else if (listR.contains(pt)) {
      int i = scroll + int((pt.y - listR.y - 1) / rowH);
      if (!naming) focusOn(Part::List);
      v->setNeedsDisplay(true);
      if (i < 0 || size_t(i) >= entries.size()) return;
      bool add = p.allowsMultipleSelection && (e.modifierFlags & (kModCommand | kModShift));
      if (e.clickCount >= 2) {
        enter(i);
      } else if (add && (e.modifierFlags & kModShift) && anchor >= 0) {
        for (int k = std::min(anchor, i); k <= std::max(anchor, i); ++k) selected[size_t(k)] = true;
      } else if (add) {
        selected[size_t(i)] = !selected[size_t(i)];
        anchor = i;
      } else {
        select(i);
        if (named && !entries[size_t(i)].dir) offer(entries[size_t(i)].name);
      }
    }
    v->setNeedsDisplay(true);
  };
  v->onKey = [&](const Event& e) {
    uint32_t c = firstChar(e);
    const int step = tabStep(e);
    if (step && naming) return;  // the new folder's field keeps the keyboard
    if (step) {
      const size_t n = parts.size();
      const std::vector<View*> extra = accessoryKeyViews();
      const bool leaving = step > 0 ? focus + 1 == n : focus == 0;
      if (leaving && !extra.empty()) {
        // Coming back in the same direction lands on the first (last) part.
        focus = step > 0 ? 0 : n - 1;
        w->makeFirstResponder(step > 0 ? extra.front() : extra.back());
      } else {
        focus = step > 0 ? (focus + 1) % n : (focus + n - 1) % n;
      }
      return v->setNeedsDisplay(true);
    }
    // Shift+Command+N, as in the desktop's own panels: a new folder.
    if (canMakeFolders && !naming && (c == 'n' || c == 'N') &&
        (e.modifierFlags & (kModCommand | kModShift)) == (kModCommand | kModShift)) {
      naming = true;
      folderName.clear();
      return v->setNeedsDisplay(true);
    }
    if (naming) {
      const bool command = (e.modifierFlags & (kModCommand | kModControl)) != 0;
      // A folder's name cannot hold a '/', nor more than a name's bytes.
      auto add = [&](const std::string& text) {
        std::string clean;
        for (char ch : text)
          if (ch != '/') clean += ch;
        folderName += fitting(clean, NAME_MAX - std::min<size_t>(folderName.size(), NAME_MAX));
      };
      if (c == 0x1B) naming = false;
      else if (c == '\r' || c == 3) makeFolder();
      else if (c == 0x7F || c == 8) folderName.resize(folderName.empty() ? 0 : utf8Prefix(folderName, folderName.size() - 1));
      else if (command && (c == 'v' || c == 'V')) add(pastedLine());
      else if (c >= 0x20 && c < 0xF700 && c != '/' && !command) add(e.characters);
      return v->setNeedsDisplay(true);
    }
    const bool shift = (e.modifierFlags & kModShift) != 0;
    const bool command = (e.modifierFlags & (kModCommand | kModControl)) != 0;
    if (c == 0x1B) return app().stopModalWithCode(0);
    // Space presses the button that has the focus; elsewhere it is typed.
    const Part focused = parts[focus];
    if (c == ' ' && !command &&
        (focused == Part::NewFolder || focused == Part::Cancel || focused == Part::Ok))
      return press(focused);
    // Typing, deleting and pasting go to the name field, which takes the
    // keyboard.
    const bool paste = command && (c == 'v' || c == 'V');
    const bool typed = (c >= 0x20 && c < 0xF700 && c != 0x7F && !command) || c == 0x7F || c == 8 ||
                       c == keychar::ForwardDelete || paste;
    if (named && typed && focused != Part::Name) focusOn(Part::Name);
    // The caret keys move in the name only while it has the keyboard.
    const bool caretKey = c == keychar::LeftArrow || c == keychar::RightArrow ||
                          c == keychar::Home || c == keychar::End ||
                          (command && (c == 'a' || c == 'A'));
    if (caretKey && parts[focus] != Part::Name) return;
    if (c == '\r' || c == 3) {
      // A folder row just chosen is entered, as a double-click does; a name
      // typed since then is what Return confirms.
      const int row = chosenRow();
      if (named && row >= 0 && entries[size_t(row)].dir && !nameEdited) return enter(row);
      return confirm();
    }
    if (c == keychar::UpArrow || c == keychar::DownArrow) {
      int cur = anchor < 0 ? (c == keychar::DownArrow ? -1 : int(entries.size())) : anchor;
      int next = std::max(0, std::min(int(entries.size()) - 1, cur + (c == keychar::DownArrow ? 1 : -1)));
      select(next);
      if (named && next >= 0 && size_t(next) < entries.size() && !entries[size_t(next)].dir)
        offer(entries[size_t(next)].name);
    } else if (!named) {
      return;
    } else if (command && (c == 'a' || c == 'A')) {
      name.selectAll();
    } else if (paste) {
      name.insert(pastedLine());
      nameEdited = true;
    } else if (command && (c == 'c' || c == 'C' || c == 'x' || c == 'X')) {
      if (!name.hasSelection()) return;
      app().setClipboardText(name.selection());
      if (c == 'x' || c == 'X') name.insert("");
      nameEdited = nameEdited || c == 'x' || c == 'X';
    } else if (c == 0x7F || c == 8) {
      name.backspace();
      nameEdited = true;
    } else if (c == keychar::ForwardDelete) {
      name.forwardDelete();
      nameEdited = true;
    } else if (c == keychar::LeftArrow) {
      name.left(shift);
    } else if (c == keychar::RightArrow) {
      name.right(shift);
    } else if (c == keychar::Home) {
      name.moveTo(0, shift);
    } else if (c == keychar::End) {
      name.moveTo(name.text.size(), shift);
    } else if (c >= 0x20 && c < 0xF700 && !command) {
      // Typing replaces the selection; a '/' makes it a path.
      name.insert(e.characters);
      nameEdited = true;
    } else {
      return;
    }
    v->setNeedsDisplay(true);
  };
  v->onWheel = [&](const Event& e) {
    int maxScroll = std::max(0, int(entries.size()) - visibleRows);
    scroll = std::max(0, std::min(maxScroll, scroll - int(e.deltaY * 3)));
    v->setNeedsDisplay(true);
  };
  v->describe = [&] {
    std::vector<PanelPart> out;
    const bool keyed = w->firstResponder() == v;
    PanelPart where;
    where.name = shownName(dir);
    where.rect = {margin, dirTop, width - 2 * margin, 20};
    out.push_back(where);
    PanelPart list;
    list.role = AccessibleRole::List;
    list.name = "Files";
    list.rect = listR;
    list.focused = keyed && !naming && parts[focus] == Part::List;
    for (size_t i = 0; i < entries.size(); ++i) {
      list.rows.push_back(shownName(entries[i].name) + (entries[i].dir ? "/" : ""));
      list.rowSelected.push_back(selected[i]);
    }
    list.firstShown = scroll;
    list.rowHeight = rowH;
    out.push_back(list);
    if (naming || named) {
      PanelPart field;
      field.role = AccessibleRole::TextField;
      field.editable = true;
      field.name = naming ? "New folder" : "Name";
      field.text = naming ? folderName : shownName(name.text);
      field.caret = naming ? int(decodeUtf8(folderName).size()) : name.caret;
      field.rect = naming ? Rect{margin + 84, nameTop, width - 2 * margin - 84, 22} : nameR;
      field.focused = keyed && (naming || parts[focus] == Part::Name);
      out.push_back(field);
    }
    auto button = [&](Part part, const std::string& title, const Rect& r) {
      PanelPart b;
      b.role = AccessibleRole::PushButton;
      b.name = title;
      b.rect = r;
      b.focused = keyed && !naming && parts[focus] == part;
      b.press = [&press, part] { press(part); };
      out.push_back(b);
    };
    if (canMakeFolders) button(Part::NewFolder, naming ? "Create" : "New Folder", newFolderR);
    button(Part::Cancel, "Cancel", cancelR);
    button(Part::Ok, okTitle, okR);
    return out;
  };
  if (acc) {
    acc->setFrameOrigin({margin, accTop});
    v->addSubview(acc);
  }
  showAtInterfaceScale(w);
  w->makeKeyAndOrderFront();
  w->makeFirstResponder(v);
  int code = app().runModalForWindow(w);
  v->forgetParts();
  if (acc) acc->removeFromSuperview();
  w->close();
  return code == 1 ? 1 : 0;
}

}  // namespace plat
