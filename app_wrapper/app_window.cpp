// The main window at the editor's scale: the scale it opens at (the choice
// kept in settings.ini, else the desktop's), the largest that fits the
// screen with the menu strip and a title bar, the window wholly on the
// screen; a resize by the frame's corner goes by the editor's steps, a
// choice in the editor's size menu is kept, and an automatic size follows
// the desktop's scale when it changes while the program runs.

#include <math.h>

#include <algorithm>
#include <vector>

#include "HarshbloomEditor.h"
#include "IGraphicsDesktop.h"
#include "IGraphicsScale.h"
#include "app_effect.h"
#include "app_main.h"
#include "platform/app.h"
#include "platform/desktop_scale.h"
#include "platform/presenter.h"
#include "platform/window.h"
#include "shim.h"

namespace {

// Room for a title bar above the menu strip: the desktop draws it outside
// the window, and says how tall only once the window shows.
constexpr int kTitleBarRoom = 40;
// A resize by the frame's corner has ended when no new size came for this
// long: the window then takes the size of the editor's step.
constexpr double kResizeRest = 0.4;

// Placed at its scale: sizes from now on are the user's or the program's.
bool gPlaced = false;
// Sizes set by the program, not the user's drag.
bool gSizing = false;
plat::TimerId gSnapTimer = 0;
// The scale when the user's drag began (0: no drag).
double gDragFrom = 0;

IGraphicsDesktop* Gui() {
  HarshbloomEditor* e = AppEditor();
  return e ? dynamic_cast<IGraphicsDesktop*>(e->GetGUI()) : nullptr;
}

plat::Window* MainPlatWindow(HWND window) { return window ? SHIM_WindowOf(window) : nullptr; }

// The screen area a window belongs on: the one its middle lies on, else the
// first.
plat::Rect ScreenArea(const plat::Window* w) {
  const std::vector<plat::Screen> screens = plat::app().screens();
  if (screens.empty()) return {0, 0, 1600, 1200};
  plat::Rect area = screens[0].visibleFrame;
  if (w) {
    const plat::Point mid{w->frame().x + w->frame().w / 2, w->frame().y + w->frame().h / 2};
    for (const plat::Screen& s : screens)
      if (s.frame.contains(mid)) area = s.visibleFrame;
  }
  return area;
}

// Pixels above the content: the menu strip (at the editor's scale) and the
// title bar.
int RoomAbove() { return plat::menuStripHeight() + kTitleBarRoom; }

// The editor view fills the window's content.
void FitView(plat::Window* w) {
  IGraphicsDesktop* gui = Gui();
  if (!gui || !gui->GetView() || !w || !w->contentView()) return;
  const plat::Rect b = w->contentView()->bounds();
  gui->GetView()->setFrame({0, 0, b.w, b.h});
}

// Sizes the window's content to the editor at its scale, keeping its top
// edge, and moves it wholly onto its screen.
void SizeWindowToEditor(plat::Window* w) {
  IGraphicsDesktop* gui = Gui();
  if (!gui || !w) return;
  const double cw = gui->DeviceWidth(), ch = gui->DeviceHeight();
  const plat::Rect f = w->frame();
  const plat::Rect area = ScreenArea(w);
  double x = f.x, top = f.y + f.h;
  // On the screen: the title bar and strip below its top edge, the rest
  // above its bottom, and within its sides.
  top = std::min(top, area.y + area.h - RoomAbove());
  top = std::max(top, area.y + ch);
  x = std::max(area.x, std::min(x, area.x + area.w - cw));
  gSizing = true;
  w->setFrame({x, top - ch, cw, ch}, true);
  gSizing = false;
  FitView(w);
}

double WantedScale() {
  const double choice = gState ? IGraphicsScale::Parse(gState->mEditorScale) : 0.0;
  return IGraphicsScale::Choose(choice, 0.0, plat::desktopScale().scale);
}

// The largest scale up to the wanted one whose window fits the area, with
// the menu strip that grows with it above 1x.
double FittedScale(double wanted, const plat::Rect& area) {
  const auto fits = [&area](double s) {
    const int strip = int(floor(plat::kMenuStripHeight * std::max(1.0, s) + 0.5));
    return IGraphicsScale::Fit(s, kEditorWidth, kEditorHeight, 0, strip + kTitleBarRoom, int(area.w),
                               int(area.h)) == s;
  };
  wanted = IGraphics::ClampScale(wanted);
  if (fits(wanted)) return wanted;
  const std::vector<double>& steps = IGraphicsScale::Steps();
  for (auto s = steps.rbegin(); s != steps.rend(); ++s)
    if (*s < wanted && fits(*s)) return *s;
  return steps.front();
}

void SetScale(double scale) {
  if (IGraphicsDesktop* gui = Gui()) gui->SetScale(scale);
}

// The resize has rested: the window takes its step's size.
void SnapToStep(HWND window) {
  gSnapTimer = 0;
  plat::Window* w = MainPlatWindow(window);
  IGraphicsDesktop* gui = Gui();
  if (!w || !gui) return;
  // A drag that changed the step: kept as the user's choice.
  const double from = gDragFrom;
  gDragFrom = 0;
  if (from && from != gui->Scale() && gState) {
    gState->mEditorScale = IGraphicsScale::Format(gui->Scale());
    gui->SetScaleChoice(gui->Scale());
    SaveEditorScaleChoice();
  }
  const plat::Rect f = w->frame();
  if (int(f.w) == gui->DeviceWidth() && int(f.h) == gui->DeviceHeight()) return;
  SizeWindowToEditor(w);
}

// The desktop's scale changed while the program runs: an editor sized
// automatically follows it, its window re-sized in place.
void DesktopScaleChanged() {
  IGraphicsDesktop* gui = Gui();
  if (!gui || !gPlaced || (gState && IGraphicsScale::Parse(gState->mEditorScale) > 0)) return;
  plat::Window* w = MainPlatWindow(gHWND);
  if (!w) return;
  SetScale(FittedScale(WantedScale(), ScreenArea(w)));
  SizeWindowToEditor(w);
}

}  // namespace

void PlaceMainWindow(HWND window) {
  plat::Window* w = MainPlatWindow(window);
  IGraphicsDesktop* gui = Gui();
  if (!w || !gui) return;
  gui->SetScaleChoiceHandler([](double choice) { ChooseEditorScale(choice); });
  static int watch = 0;
  if (!watch) watch = plat::watchDesktopScale([](const plat::DesktopScale&) { DesktopScaleChanged(); });
  if (gState) gui->SetScaleChoice(IGraphicsScale::Parse(gState->mEditorScale));
  const plat::Rect area = ScreenArea(w);
  SetScale(FittedScale(WantedScale(), area));
  const double cw = gui->DeviceWidth(), ch = gui->DeviceHeight();
  // In the middle of the screen, title bar and menu strip included.
  const double total = ch + RoomAbove();
  const double free = std::max(0.0, area.h - total);
  const double y = area.y + floor(free / 2);
  const double x = area.x + std::max(0.0, floor((area.w - cw) / 2));
  gSizing = true;
  w->setFrame({x, y, cw, ch}, true);
  gSizing = false;
  FitView(w);
  gPlaced = true;
}

void MainWindowResized(HWND window) {
  plat::Window* w = MainPlatWindow(window);
  IGraphicsDesktop* gui = Gui();
  if (!w || !gui) return;
  FitView(w);
  if (gSizing || !gPlaced) return;
  // The user's drag: the editor at the largest step that fits, centred
  // meanwhile; once the drag rests the window takes that size, and the
  // step is kept as the user's choice.
  const plat::Rect b = w->contentView() ? w->contentView()->bounds() : w->frame();
  const double step = IGraphicsScale::StepForSize(kEditorWidth, kEditorHeight, int(b.w), int(b.h));
  if (!gDragFrom) gDragFrom = gui->Scale();
  if (step != gui->Scale()) {
    SetScale(step);
    FitView(w);
  }
  if (gSnapTimer) plat::app().cancelTimer(gSnapTimer);
  gSnapTimer = plat::app().addTimer(kResizeRest, false, [window] { SnapToStep(window); });
}

void MainWindowLimits(tagMINMAXINFO* mmi) {
  if (!mmi) return;
  const auto size = [](double s) {
    return POINT{int(floor(kEditorWidth * s + 0.5)), int(floor(kEditorHeight * s + 0.5))};
  };
  mmi->ptMinTrackSize = size(IGraphics::kMinScale);
  mmi->ptMaxTrackSize = size(IGraphics::kMaxScale);
}

void ChooseEditorScale(double choice) {
  IGraphicsDesktop* gui = Gui();
  if (!gui) return;
  if (gState) {
    gState->mEditorScale = IGraphicsScale::Format(choice);
    SaveEditorScaleChoice();
  }
  gui->SetScaleChoice(choice);
  plat::Window* w = MainPlatWindow(gHWND);
  const plat::Rect area = ScreenArea(w);
  SetScale(FittedScale(WantedScale(), area));
  SizeWindowToEditor(w);
}

void ForgetMainWindowPlace() {
  if (gSnapTimer) plat::app().cancelTimer(gSnapTimer);
  gSnapTimer = 0;
  gPlaced = false;
  gDragFrom = 0;
}
