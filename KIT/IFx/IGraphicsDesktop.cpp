/*
 * Completes the editor surface for the desktop by handing IGraphics's window, menu, text entry,
 * dialog, cursor, clipboard and path requests to an IFxEditorView and the platform layer.
 * OpenWindow makes a fresh view, closing any earlier one, and CloseWindow detaches and releases
 * it; most other methods do nothing, or return null or false, while no view is open. A scale
 * change sets the interface scale for the platform's own menus and panels. It resizes the view
 * only when the view still had the old editor size, then redraws and re-registers the tool tips.
 * Images are found by file name below the resource folder.
 */
#include "IGraphicsDesktop.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <system_error>

#include "IControl.h"
#include "IFxBase.h"
#include "IGraphicsScale.h"
#include "IParam.h"
#include "IPopupMenu.h"
#include "pix.h"
#include "programdir.h"
#include "platform/desktop_scale.h"
#include "platform/keys.h"
#include "platform/menu.h"
#include "platform/panels.h"
#include "platform/pasteboard.h"
#include "platform/text.h"
#include "platform/workspace.h"
#include "shim-handles.h"

namespace {

// Empty when HOME is unset or empty, so callers test for empty before appending a subfolder.
std::string HomeFolder() {
  const char* home = getenv("HOME");
  return home && home[0] ? home : "";
}

// False for an empty path, a path that cannot be read, or anything but a directory; stat follows
// symbolic links, so a link to a folder counts as one.
bool IsFolder(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The view or window a parent argument stands for.
plat::View* ParentView(void* parent) {
  // No parent means the view is made without a superview; the caller places it.
  if (!parent) return nullptr;
  return SHIM_ViewOrContent(reinterpret_cast<HWND>(parent));
}

}  // namespace

// ---- Images

namespace {

// Folders below the resource folder that are searched; deeper ones are not.
constexpr int kMaxResourceDepth = 8;

// The regular file called `file` in `dir` or any folder below it; "" when
// there is none. The shallowest wins, and among equally deep ones the first
// in path order, so the choice never depends on the listing order.
std::string FindBelow(const std::string& dir, const std::string& file) {
  std::error_code ec;
  const std::filesystem::path direct = std::filesystem::path(dir) / file;
  // A file directly in the folder wins before any scan; an error here only falls through to the
  // scan.
  if (std::filesystem::is_regular_file(direct, ec)) return direct.string();
  // If the folder cannot be opened, ec is set, the loop never runs and the result is "".
  std::filesystem::recursive_directory_iterator it(
      dir, std::filesystem::directory_options::skip_permission_denied, ec);
  std::string best;
  // Starts one deeper than any entry can be, so the first match is always taken.
  int bestDepth = kMaxResourceDepth + 1;
  for (; !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // A folder at the limit is still listed but not entered.
    if (it.depth() >= kMaxResourceDepth) it.disable_recursion_pending();
    // Skips entries deeper than the best so far; the file name must match exactly, including case.
    if (it.depth() > bestDepth || it->path().filename() != file) continue;
    std::error_code fileEc;
    // A separate error code, so an entry that cannot be examined is skipped instead of ending the
    // scan.
    if (!it->is_regular_file(fileEc)) continue;
    const std::string path = it->path().string();
    // Ties on depth go to the smaller path: "res/a/knob.png" beats "res/b/knob.png" whatever the
    // listing order.
    if (it.depth() < bestDepth || path < best) {
      best = path;
      bestDepth = it.depth();
    }
  }
  return best;
}

}  // namespace

PIX_IBitmap* IFxLoadResourcePNG(const char* name) {
  if (!name) return nullptr;
  const char* slash = strrchr(name, '/');
  const char* file = slash ? slash + 1 : name;
  const char* dot = strrchr(file, '.');
  // Rejects a name with no dot, an extension other than png (in any case), or no stem, such as
  // ".png"; the last dot counts, so "a.b.png" has the stem "a.b".
  if (!dot || strcasecmp(dot + 1, "png") || dot == file) return nullptr;
  const char* dir = PIX_GetResourceDir();
  // Resources live beside the program; a relative folder would read the
  // current directory.
  if (!dir || dir[0] != '/') return nullptr;
  // The name searched for always ends in lowercase ".png": "img/Knob.PNG" searches for "Knob.png".
  std::string wanted(file, size_t(dot - file));
  wanted += ".png";
  const std::string path = FindBelow(dir, wanted);
  return path.empty() ? nullptr : PIX_LoadPNG(path.c_str(), nullptr);
}

// ---- The surface

IGraphicsDesktop::IGraphicsDesktop(IFxBase* plug, int w, int h, int fps)
    : IGraphics(plug, w, h, fps) {}

// Closing here leaves no view pointing back at a surface that is gone.
IGraphicsDesktop::~IGraphicsDesktop() { CloseWindow(); }

void* IGraphicsDesktop::OpenWindow(void* parent) {
  // At most one view per surface: any earlier one is closed first.
  CloseWindow();
  mView = new IFxEditorView(this);
  if (plat::View* p = ParentView(parent)) p->addSubview(mView);
  // Registers the tool tip areas of the new view; this does nothing when tool tips are off.
  UpdateTooltips();
  return mView;
}

void IGraphicsDesktop::CloseWindow() {
  if (!mView) return;
  IFxEditorView* view = mView;
  // Cleared before the view is torn down, so anything the view calls back meanwhile finds no open
  // window.
  mView = nullptr;
  view->removeAllToolTips();
  view->killTimer();
  // Only a view still tied to this surface is detached and taken out of its superview; otherwise
  // it is only released.
  if (view->graphics() == this) {
    view->detachGraphics();
    view->endUserInput();
    view->removeFromSuperview();
  }
  // Drops the reference the surface held while the window was open.
  view->release();
}

void* IGraphicsDesktop::GetWindow() { return mView; }

void IGraphicsDesktop::Resize(int w, int h) {
  if (w == Width() && h == Height()) return;
  IGraphics::Resize(w, h);
  // The frame is in device pixels, the editor's size at its scale.
  if (mView) mView->setFrameSize({double(DeviceWidth()), double(DeviceHeight())});
}

void IGraphicsDesktop::SetScale(double scale) {
  const double old = Scale();
  // Device size taken before the base class changes it, to tell whether the view still matched the
  // editor.
  const int oldW = DeviceWidth(), oldH = DeviceHeight();
  IGraphics::SetScale(scale);
  // What the program draws around the editor (menus, dialogs, panels,
  // message boxes, the menu strip) follows it, never below the desktop's
  // own 1x: an editor made small to save room keeps readable menus.
  plat::setInterfaceScale(std::max(1.0, Scale()));
  // Nothing more when there is no view or the scale came out unchanged.
  if (!mView || Scale() == old) return;
  const plat::Rect f = mView->frame();
  // With an editor of 400 x 300 units, a 400 x 300 frame becomes 600 x 450 when the scale goes
  // from 1 to 1.5.
  if (int(f.w) == oldW && int(f.h) == oldH)
    mView->setFrameSize({double(DeviceWidth()), double(DeviceHeight())});
  mView->setNeedsDisplay(true);
  // View rectangles of the controls change with the scale, so the tips are registered again.
  UpdateTooltips();
}

bool IGraphicsDesktop::OnBackdropMenu(int x, int y) {
  // The menu is consumed (true) whenever it opens, even if nothing is chosen; false leaves the
  // click to other handling.
  if (!mScaleChoiceHandler || !mView) return false;
  const std::vector<double>& steps = IGraphicsScale::Steps();
  IPopupMenu menu;
  menu.AddItem("Editor Size", -1, IPopupMenuItem::kTitle | IPopupMenuItem::kDisabled);
  // Automatic is checked whenever the choice is 0 or below.
  menu.AddItem("Automatic", -1, mScaleChoice > 0 ? 0 : IPopupMenuItem::kChecked);
  for (double s : steps) {
    char text[32];
    // The label is the step in percent, rounded: 1.5 gives "150 %".
    snprintf(text, sizeof text, "%d %%", int(lround(s * 100.0)));
    // A tolerance, because the stored choice and the step are doubles that may differ slightly.
    menu.AddItem(text, -1, fabs(s - mScaleChoice) < 1e-6 ? IPopupMenuItem::kChecked : 0);
  }
  // At the pointer, as context menus open.
  IRECT at(x, y, x, y);
  IPopupMenu* chosen = CreateIPopupMenu(&menu, &at);
  if (!chosen) return true;
  const int row = chosen->GetChosenItemIdx();
  // Row 0 is the disabled title, row 1 Automatic (handled as 0.0), row 2 onward the steps: row 3
  // hands over steps[1]. Any other row is ignored.
  if (row == 1) {
    mScaleChoiceHandler(0.0);
  } else if (row >= 2 && row - 2 < int(steps.size())) {
    mScaleChoiceHandler(steps[size_t(row - 2)]);
  }
  return true;
}

void IGraphicsDesktop::DrawScreen(IRECT*) {
  if (mView) mView->drawScreen();
}

IPopupMenu* IGraphicsDesktop::CreateIPopupMenu(IPopupMenu* menu, IRECT* rect) {
  // Released before the checks, so even a call that opens nothing ends a drag in progress.
  ReleaseMouseCapture();
  if (!mView || !menu || !rect) return nullptr;
  return mView->createPopupMenu(menu, mView->toViewRect(*rect));
}

void IGraphicsDesktop::CreateTextEntry(IControl* control, IText* text, IRECT* rect,
                                       const char* str, IParam* param) {
  if (!mView || !control || !rect) return;
  // The field's text at the editor's scale.
  IText style = text ? *text : IText();
  // The size goes to device pixels: 12 at scale 1.5 becomes 18.
  style.mSize = ToDevice(style.mSize);
  // The copy carries no cached object from the caller's style.
  style.mCached = nullptr;
  mView->createTextEntry(control, param, style, str ? str : "", mView->toViewRect(*rect));
}

void IGraphicsDesktop::ForceEndUserEdit() {
  if (mView) mView->endUserInput();
}

int IGraphicsDesktop::ShowMessageBox(const char* text, const char* caption, int type,
                                     EMessageKind kind) {
  plat::Alert alert;
  alert.title = caption ? caption : "";
  alert.message = text ? text : "";
  alert.kind = kind == kMessageError     ? plat::AlertKind::Error
               : kind == kMessageWarning ? plat::AlertKind::Warning
                                         : plat::AlertKind::Information;
  // What each button answers, in the order shown.
  std::vector<int> answers;
  // Type 4 gives Yes and No, 3 gives Yes, No and Cancel, 1 gives OK and Cancel, and any other type
  // gives OK alone. cancelIndex names the button the alert treats as cancelling.
  switch (type) {
    case 4:
      alert.buttons = {"Yes", "No"};
      answers = {1, 7};
      alert.cancelIndex = 1;
      break;
    case 3:
      alert.buttons = {"Yes", "No", "Cancel"};
      answers = {1, 7, 2};
      alert.cancelIndex = 2;
      break;
    case 1:
      alert.buttons = {"OK", "Cancel"};
      answers = {1, 2};
      alert.cancelIndex = 1;
      break;
    default:
      alert.buttons = {"OK"};
      answers = {1};
      alert.cancelIndex = 0;
      break;
  }
  const int chosen = alert.runModal();
  // The button's index picks its answer: Cancel in type 3 is index 2, answered 2; an index out of
  // range answers 0.
  return chosen >= 0 && chosen < int(answers.size()) ? answers[size_t(chosen)] : 0;
}

void IGraphicsDesktop::PromptForFile(KIT_String* file, EFileAction action, KIT_String* dir,
                                     const char* extensions, const char* title) {
  if (!file) return;
  if (!mView) {
    // Without a view there is no panel: the file comes back empty and dir is left as it was.
    file->Set("");
    return;
  }
  // The panel opens in the folder of the file it is given, when that
  // folder is there; else in dir, else in a default one.
  std::string name = file->Get();
  std::string start;
  const size_t slash = name.rfind('/');
  if (slash != std::string::npos) {
    // "/take.wav" has its folder at the root, "/".
    const std::string folder = slash == 0 ? "/" : name.substr(0, slash);
    if (IsFolder(folder)) start = folder;
    // The file name alone is offered, even when its folder does not exist.
    name = name.substr(slash + 1);
  }
  if (start.empty() && dir) start = dir->Get();
  if (start.empty()) {
    const std::string home = HomeFolder();
    start = IsFolder(home + "/Desktop") ? home + "/Desktop" : home;
    if (dir) dir->Set(start.c_str());
  }
  // Cleared before the panel runs, so a cancelled panel leaves the file empty.
  file->Set("");

  std::vector<std::string> types;
  const std::string list = extensions ? extensions : "";
  size_t pos = 0;
  // Going to size itself also takes the last word; an empty or space-only list yields no types.
  // "*.wav .aif" gives {"wav", "aif"}.
  while (pos <= list.size()) {
    size_t end = list.find(' ', pos);
    if (end == std::string::npos) end = list.size();
    std::string type = list.substr(pos, end - pos);
    // Panels want bare extensions.
    while (!type.empty() && (type[0] == '*' || type[0] == '.')) type.erase(0, 1);
    if (!type.empty()) types.push_back(type);
    pos = end + 1;
  }

  plat::Ref<plat::FilePanel> panel = plat::Ref<plat::FilePanel>::adopt(new plat::FilePanel(
      action == kFileSave ? plat::PanelKind::Save : plat::PanelKind::Open));
  if (title) panel->title = title;
  panel->directory = start;
  panel->fileName = name;
  panel->allowedTypes = types;
  // Returns unless the panel answered 1 and has a path; the first path is taken.
  if (panel->runModal() != 1 || panel->paths.empty()) return;
  const std::string chosen = panel->paths.front();
  file->Set(chosen.c_str());
  if (dir) {
    const size_t cut = chosen.rfind('/');
    // dir gets the chosen file's folder with its trailing slash: "/home/u/a.wav" gives "/home/u/".
    dir->Set(cut == std::string::npos ? "" : chosen.substr(0, cut + 1).c_str());
  }
}

bool IGraphicsDesktop::OpenURL(const char* url, const char*, const char*, const char*) {
  if (!url || !url[0]) return false;
  // Any string containing "http" goes to openURL, anything else to openDocument as a path; the
  // other arguments are unused.
  return strstr(url, "http") ? plat::openURL(url) : plat::openDocument(url);
}

void IGraphicsDesktop::UpdateTooltips() {
  if (!mView || !TooltipsEnabled()) return;
  mView->removeAllToolTips();
  for (int i = 0; i < NControls(); ++i) {
    IControl* c = GetControl(i);
    // Hidden controls and those with an empty target area get no tip.
    if (c->IsHidden() || c->GetTargetRECT()->Empty()) continue;
    mView->registerToolTip(mView->toViewRect(*c->GetTargetRECT()));
  }
}

void IGraphicsDesktop::HideMouseCursor() {
  // A second hide is ignored, so the saved position stays the one from before the first.
  if (mCursorHidden) return;
  plat::app().setCursor(plat::Cursor::Hidden);
  mCursorHidden = true;
  const plat::Point p = plat::app().mouseLocation();
  const std::vector<plat::Screen> screens = plat::app().screens();
  const double screenH = screens.empty() ? 0.0 : screens.front().frame.h;
  mHiddenMousePointX = int(p.x);
  // Stored top-down against the first screen's height: with a height of 1080, a pointer at 1000 is
  // kept as 80. ShowMouseCursor converts it back the same way.
  mHiddenMousePointY = int(screenH - p.y);
}

void IGraphicsDesktop::ShowMouseCursor() {
  if (!mCursorHidden) return;
  const std::vector<plat::Screen> screens = plat::app().screens();
  const double screenH = screens.empty() ? 0.0 : screens.front().frame.h;
  // 1080 - 80 puts the pointer back at 1000; with no screens the height is 0 on both sides, which
  // still gives back the same point.
  plat::app().warpMouse({double(mHiddenMousePointX), screenH - mHiddenMousePointY});
  plat::app().setCursor(plat::Cursor::Arrow);
  mCursorHidden = false;
}

void IGraphicsDesktop::HostPath(KIT_String* path) {
  const std::string exe = KIT_ExecutablePath();
  // An empty result leaves path untouched, as in the path methods below.
  if (!exe.empty()) path->Set(exe.c_str());
}

void IGraphicsDesktop::PluginPath(KIT_String* path) {
  const std::string dir = plat::executableDirectory();
  if (!dir.empty()) path->Set((dir + "/").c_str());
}

void IGraphicsDesktop::DesktopPath(KIT_String* path) {
  const std::string home = HomeFolder();
  if (!home.empty()) path->Set((home + "/Desktop").c_str());
}

// XDG_DATA_HOME is used only when it is absolute; otherwise ~/.local/share, and path is left as is
// when HOME is empty too.
void IGraphicsDesktop::AppSupportPath(KIT_String* path, bool isSystem) {
  if (isSystem) {
    path->Set("/usr/local/share");
    return;
  }
  const char* data = getenv("XDG_DATA_HOME");
  if (data && data[0] == '/') {
    path->Set(data);
    return;
  }
  const std::string home = HomeFolder();
  if (!home.empty()) path->Set((home + "/.local/share").c_str());
}

void IGraphicsDesktop::SandboxSafeAppSupportPath(KIT_String* path) {
  const std::string home = HomeFolder();
  if (!home.empty()) path->Set((home + "/Music").c_str());
}

bool IGraphicsDesktop::GetTextFromClipboard(KIT_String* str) {
  std::string text;
  if (plat::Pasteboard::general().data(plat::Pasteboard::kTextType, &text)) {
    str->Set(text.c_str());
    return true;
  }
  // Without text on the clipboard the string is emptied and false returned.
  str->Set("");
  return false;
}

PIX_IBitmap* IGraphicsDesktop::OSLoadBitmap(int, const char* name) {
  // The id plays no part here; only the name finds the file.
  return IFxLoadResourcePNG(name);
}
