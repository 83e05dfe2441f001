// What the program draws around its editor at the editor's scale: a menu,
// a dialog of the Preferences' kinds of controls, a message box and the
// layer's own file panel at 1x, 1.5x and 2x. Each window is its 1x layout's
// size times the scale, and its picture is compared with a reference
// picture made by this same drawing code and looked at (text drawn from
// glyphs of the size shown, lines as wide as the scale). To make them anew:
// HB_WRITE_PICTURES=<folder> writes every picture there.

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <functional>
#include <memory>
#include <string>

#include "controls_fixture.h"
#include "pix.h"
#include "platform/desktop_scale.h"
#include "platform/keys.h"
#include "platform/panels.h"
#include "platform/view.h"
#include "platform/window.h"
#include "temp_dir.h"

namespace {

// The menu window showing, or the modal window (a dialog, a panel).
plat::Window* Showing(bool menu) {
  if (!menu) return plat::app().modalWindow();
  for (plat::Window* w : plat::app().windows())
    if (w->level() == plat::kLevelPopUpMenu && w->isVisible() && !w->isClosed()) return w;
  return nullptr;
}

// Its picture, drawn up to date.
plat::Bitmap PictureOf(plat::Window* w) {
  w->displayIfNeeded();
  return w->backing();
}

std::string ScaleName(double s) {
  char t[16];
  snprintf(t, sizeof t, "%g", s);
  return t;
}

// Mismatching pixels against the reference picture `name` (-1: none, or of
// another size); the first one is reported. With HB_WRITE_PICTURES set the
// picture is written there under that name.
int Differences(const std::string& name, const plat::Bitmap& got) {
  if (const char* out = getenv("HB_WRITE_PICTURES")) {
    mkdir(out, 0777);
    EXPECT_TRUE(got.savePNG(std::string(out) + "/" + name));
  }
  const std::string path = std::string(HB_TEST_DATA_DIR "/scaled/") + name;
  std::unique_ptr<PIX_IBitmap> ref(PIX_LoadPNG(path.c_str(), nullptr));
  if (!ref) {
    ADD_FAILURE() << "no reference picture " << path;
    return -1;
  }
  if (ref->getWidth() != got.width() || ref->getHeight() != got.height()) {
    ADD_FAILURE() << name << ": " << got.width() << " x " << got.height() << ", the reference "
                  << ref->getWidth() << " x " << ref->getHeight();
    return -1;
  }
  int diff = 0;
  for (int y = 0; y < got.height(); ++y)
    for (int x = 0; x < got.width(); ++x) {
      const uint32_t r = ref->getBits()[size_t(y) * size_t(ref->getRowSpan()) + size_t(x)];
      if ((r | 0xFF000000u) != (got.pixel(x, y) | 0xFF000000u)) {
        if (!diff) ADD_FAILURE() << name << ": first difference at " << x << "," << y;
        ++diff;
      }
    }
  return diff;
}

int Rounded(double v) { return int(floor(v + 0.5)); }

// A dialog with the controls Preferences is made of: a group, labels,
// drop-down lists, a check box, buttons with a default.
const SHIM_DlgGenEntry kSettings[] = {
    {"__SHIM_GROUP", 0, "Audio Settings", 0, 5, 10, 300, 110, 0},
    {"__SHIM_LABEL", -1, "Driver Type", 0, 20, 32, 80, 20, 0},
    {"__SHIM_COMBO", 0, nullptr, 1001, 20, 50, 150, 100, CBS_DROPDOWNLIST},
    {"__SHIM_LABEL", -1, "Sampling Rate", 0, 200, 32, 90, 20, 0},
    {"__SHIM_COMBO", 0, nullptr, 1002, 200, 50, 90, 100, CBS_DROPDOWNLIST},
    {"__SHIM_CHECKBOX", 0, "Mono", 1003, 20, 78, 80, 20, 0},
    {"__SHIM_BUTTON", 0, "Apply", 1004, 132, 150, 50, 20, 0},
    {"__SHIM_BUTTON", 1, "OK", IDOK, 192, 150, 50, 20, 0},
    {"__SHIM_BUTTON", 0, "Cancel", IDCANCEL, 252, 150, 50, 20, 0},
};

void BuildSettings(HWND view, int) {
  SHIM_MakeSetCurParms(1, 1, 0, 0, view, false, false);
  SHIM_GenerateDialogFromList(kSettings, int(sizeof kSettings / sizeof kSettings[0]));
}

INT_PTR SettingsProc(HWND h, UINT msg, WPARAM, LPARAM) {
  if (msg != WM_INITDIALOG) return 0;
  for (const char* d : {"JACK", "ALSA"}) SHIM_CB_AddString(h, 1001, d);
  for (const char* r : {"44100", "48000"}) SHIM_CB_AddString(h, 1002, r);
  SHIM_CB_SetCurSel(h, 1001, 0);
  SHIM_CB_SetCurSel(h, 1002, 1);
  CheckDlgButton(h, 1003, BST_CHECKED);
  return 0;
}

SHIM_DialogResourceIndex g_settings = {(const char*)(INT_PTR)202, "Settings", SHIM_DLGFLAG_FLIPPED,
                                       BuildSettings, 320, 180, nullptr};
const double kSettingsW = 320, kSettingsH = 180;

class ScaledPictures : public GeneratedDialog, public ::testing::WithParamInterface<double> {
protected:
  void SetUp() override {
    GeneratedDialog::SetUp();
    plat::setInterfaceScale(GetParam());
  }
  void TearDown() override {
    plat::setInterfaceScale(1);
    GeneratedDialog::TearDown();
  }
  double scale() const { return GetParam(); }
  std::string file(const char* what) const { return std::string(what) + "_" + ScaleName(scale()) + ".png"; }
  // Runs `open` (which shows a menu, or a window modally) and, once the
  // window is up, takes its picture and hands it to `close`.
  void Capture(bool menu, const std::function<void()>& open,
               const std::function<void(plat::Window*)>& close) {
    bool seen = false;
    plat::app().post([&] {
      plat::Window* w = Showing(menu);
      ASSERT_NE(w, nullptr);
      seen = true;
      frame = w->frame();
      units = w->contentView()->bounds();
      picture = PictureOf(w);
      close(w);
    });
    open();
    EXPECT_TRUE(seen);
  }
  plat::Rect frame, units;
  plat::Bitmap picture;
};

// A menu: a key equivalent, a checked row, a submenu's arrow, a separator
// and a row that cannot be chosen, 8 + 4 x 20 + 9 units tall.
TEST_P(ScaledPictures, AMenu) {
  make({});
  plat::app().setMenuTracker(SHIM_Internal_DefaultMenuTracker());
  HMENU m = CreatePopupMenu(), recent = CreatePopupMenu();
  SHIM_Menu_AddMenuItem(m, "&Open Program...", 11, 0);
  SetMenuItemModifier(m, 11, MF_BYCOMMAND, 'O', FCONTROL | FVIRTKEY);
  SHIM_Menu_AddMenuItem(m, "Keep &Levels", 12, 0);
  CheckMenuItem(m, 12, MF_BYCOMMAND | MF_CHECKED);
  SHIM_Menu_AddMenuItem(recent, "Bright.fxp", 21, 0);
  SHIM_InsertMenu(m, -1, MF_BYPOSITION | MF_POPUP, (UINT_PTR)recent, "&Recent");
  SHIM_Menu_AddMenuItem(m, nullptr, 0, 0);
  SHIM_Menu_AddMenuItem(m, "Quit", 13, 1);
  Capture(true, [&] { TrackPopupMenu(m, TPM_RETURNCMD, 100, 500, 0, dlg, nullptr); },
          [](plat::Window* w) {
            plat::Event e;
            e.type = plat::EventType::KeyDown;
            e.window = w;
            e.characters = e.charactersIgnoringModifiers = "\x1b";
            e.keyCode = plat::key::Escape;
            plat::app().queueEvent(e);
          });
  DestroyMenu(m);
  EXPECT_EQ(frame.h, Rounded((8 + 4 * 20 + 9) * scale()));
  EXPECT_NEAR(frame.w, units.w * scale(), 0.5);
  EXPECT_EQ(Differences(file("menu"), picture), 0);
}

// A dialog opened modally at the scale: its 1x size times the scale.
TEST_P(ScaledPictures, ADialog) {
  make({});
  Capture(false, [] { SHIM_DialogBox(&g_settings, g_settings.resid, nullptr, SettingsProc, 0); },
          [](plat::Window* w) { EndDialog(SHIM_H(w->contentView()), IDCANCEL); });
  EXPECT_EQ(units, (plat::Rect{0, 0, kSettingsW, kSettingsH}));
  EXPECT_EQ(frame.w, Rounded(kSettingsW * scale()));
  EXPECT_EQ(frame.h, Rounded(kSettingsH * scale()));
  EXPECT_EQ(Differences(file("dialog"), picture), 0);
}

// The layer's own message box (no desktop dialog without a presenter).
TEST_P(ScaledPictures, AMessageBox) {
  plat::Alert a;
  a.title = "Save changes?";
  a.message = "The program \"Bright\" was changed. Save it before opening another?";
  a.kind = plat::AlertKind::Warning;
  a.buttons = {"Save", "Don't Save", "Cancel"};
  a.cancelIndex = 2;
  Capture(false, [&] { EXPECT_EQ(a.runModal(), 2); },
          [](plat::Window*) { plat::app().stopModalWithCode(2); });
  EXPECT_DOUBLE_EQ(units.w, 420);
  EXPECT_EQ(frame.w, Rounded(420 * scale()));
  EXPECT_EQ(frame.h, Rounded(units.h * scale()));
  EXPECT_EQ(Differences(file("message"), picture), 0);
}

// The layer's own file panel on a folder of programs. The folder's path
// (a temporary one) shows in its second row, which is left out.
TEST_P(ScaledPictures, AFilePanel) {
  TempDir dir;
  writeText(dir.path("Bright.fxp"), "x");
  writeText(dir.path("Dark.fxp"), "x");
  writeText(dir.path("notes.txt"), "x");
  ASSERT_EQ(mkdir(dir.path("Presets").c_str(), 0777), 0);
  plat::Ref<plat::FilePanel> p = plat::Ref<plat::FilePanel>::adopt(new plat::FilePanel(plat::PanelKind::Open));
  p->title = "Open Program";
  p->directory = dir.path("");
  p->allowedTypes = {"fxp"};
  Capture(false, [&] { EXPECT_EQ(p->runModal(), 0); },
          [](plat::Window*) { plat::app().stopModalWithCode(0); });
  EXPECT_DOUBLE_EQ(units.w, 560);
  EXPECT_EQ(frame.w, Rounded(560 * scale()));
  EXPECT_EQ(frame.h, Rounded(units.h * scale()));
  // The path's row: 38 units down, 20 tall.
  for (int y = int(floor(38 * scale())); y < int(ceil(58 * scale())) && y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) picture.row(y)[x] = 0xFFECECEC;
  EXPECT_EQ(Differences(file("file_panel"), picture), 0);
}

INSTANTIATE_TEST_SUITE_P(Scales, ScaledPictures, ::testing::Values(1.0, 1.5, 2.0),
                         [](const ::testing::TestParamInfo<double>& i) {
                           return "x" + std::to_string(int(i.param * 10));
                         });

// A dialog open while the editor's scale changes follows it about its
// middle: the same picture as one opened at the new scale, its controls
// still where they show.
TEST_F(GeneratedDialog, AnOpenDialogFollowsTheInterfaceScale) {
  make({});
  // Its owner in the middle of the screen: room to grow all round.
  SHIM_View(dlg)->window()->setFrameOrigin({600, 500});
  plat::Rect before, after;
  plat::Bitmap picture;
  bool mono = true;
  plat::app().post([&] {
    plat::Window* w = Showing(false);
    ASSERT_NE(w, nullptr);
    before = w->frame();
    plat::setInterfaceScale(2);
    after = w->frame();
    picture = PictureOf(w);
    // A click on the check box, where it now shows.
    HWND view = SHIM_H(w->contentView());
    click(GetDlgItem(view, 1003), 5, 8);
    mono = IsDlgButtonChecked(view, 1003) == BST_CHECKED;
    EndDialog(view, IDCANCEL);
  });
  SHIM_DialogBox(&g_settings, g_settings.resid, nullptr, SettingsProc, 0);
  plat::setInterfaceScale(1);
  EXPECT_EQ(after.w, 2 * before.w);
  EXPECT_EQ(after.h, 2 * before.h);
  EXPECT_DOUBLE_EQ(after.x + after.w / 2, before.x + before.w / 2);
  EXPECT_DOUBLE_EQ(after.y + after.h / 2, before.y + before.h / 2);
  EXPECT_FALSE(mono);
  EXPECT_EQ(Differences("dialog_2.png", picture), 0);
}

}  // namespace
