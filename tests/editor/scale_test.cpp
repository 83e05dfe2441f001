// The editor at a scale: the desktop's scale from its settings, the steps
// and the fit to a screen, images at their drawn scales and resampled at
// others, shapes and text at device resolution, and the view that centres
// the editor and maps the pointer back to editor units.

#include <math.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "IGraphicsScale.h"
#include "editor_fixture.h"
#include "platform/bitmap.h"
#include "platform/desktop_scale.h"
#include "platform/menu.h"
#include "platform/window.h"
#include "temp_dir.h"

using plat::Event;
using plat::EventType;

namespace {

// ---- The desktop's scale

struct DesktopCase {
  const char *gdk, *qt, *xft;
  double scale;
  const char* source;
};

TEST(DesktopScale, TheFirstUsableSettingWinsInGtkAndQtOrder) {
  const DesktopCase cases[] = {
      {nullptr, nullptr, nullptr, 1.0, ""},
      {"2", "1.5", "144", 2.0, "GDK_SCALE"},
      {nullptr, "1.5", "192", 1.5, "QT_SCALE_FACTOR"},
      {nullptr, nullptr, "192", 2.0, "Xft.dpi"},
      {nullptr, nullptr, "120", 1.25, "Xft.dpi"},
      // GTK takes whole numbers only; junk, zero and negatives say nothing.
      {"1.5", "1.25", nullptr, 1.25, "QT_SCALE_FACTOR"},
      {"0", nullptr, "144", 1.5, "Xft.dpi"},
      {"two", "-1", "abc", 1.0, ""},
      {" 3 ", nullptr, nullptr, 3.0, "GDK_SCALE"},
      {"", "", "", 1.0, ""},
      {nullptr, "1.5x", "96", 1.0, "Xft.dpi"},
      {nullptr, "nan", "inf", 1.0, ""},
  };
  for (const DesktopCase& c : cases) {
    SCOPED_TRACE(std::string(c.gdk ? c.gdk : "-") + " " + (c.qt ? c.qt : "-") + " " +
                 (c.xft ? c.xft : "-"));
    const plat::DesktopScale s = plat::desktopScaleFrom(c.gdk, c.qt, c.xft);
    EXPECT_DOUBLE_EQ(s.scale, c.scale);
    EXPECT_EQ(s.source, c.source);
  }
}

TEST(DesktopScale, XftDpiIsReadFromTheResourceText) {
  EXPECT_EQ(plat::xftDpiFromResources("Xft.antialias:\t1\nXft.dpi:\t192\nXft.hinting:\t1\n"), "192");
  EXPECT_EQ(plat::xftDpiFromResources("  Xft.dpi : 120 \r\n"), "120");
  // The last one stands, as in a resource file; others are not it.
  EXPECT_EQ(plat::xftDpiFromResources("Xft.dpi: 96\nXft.dpi: 144\n"), "144");
  EXPECT_EQ(plat::xftDpiFromResources("*Xft.dpi: 144\nXft.dpix: 100\nfoo: Xft.dpi\n"), "");
  EXPECT_EQ(plat::xftDpiFromResources(""), "");
}

// ---- Steps, the fit to a screen, the kept choice

TEST(ScaleSteps, TheLargestScaleThatFitsIsChosenDownToTheSmallestStep) {
  struct Case {
    double wanted;
    int availW, availH;
    double fit;
  };
  // The editor with a 22-pixel menu strip and 40 pixels of title bar.
  const Case cases[] = {
      {1.0, 1600, 1200, 1.0},  {2.0, 3840, 2160, 2.0}, {2.0, 1920, 1080, 1.0},
      {1.0, 1366, 768, 0.75},  {1.5, 1366, 768, 0.75}, {1.0, 800, 600, 0.75},
      {1.33, 1600, 1200, 1.33}, {1.33, 1280, 1024, 1.0}, {3.0, 2560, 1440, 1.5},
      {0.5, 1600, 1200, 0.75},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.wanted) + " on " + std::to_string(c.availW) + "x" +
                 std::to_string(c.availH));
    EXPECT_DOUBLE_EQ(IGraphicsScale::Fit(c.wanted, 650, 830, 0, 62, c.availW, c.availH), c.fit);
  }
  EXPECT_DOUBLE_EQ(IGraphicsScale::StepForSize(650, 830, 1300, 1660), 2.0);
  EXPECT_DOUBLE_EQ(IGraphicsScale::StepForSize(650, 830, 1299, 1700), 1.75);
  EXPECT_DOUBLE_EQ(IGraphicsScale::StepForSize(650, 830, 100, 100), 0.75);
  EXPECT_DOUBLE_EQ(IGraphicsScale::StepAtOrBelow(1.6), 1.5);
  EXPECT_DOUBLE_EQ(IGraphicsScale::StepAtOrBelow(9), 3.0);
}

TEST(ScaleSteps, AChoiceBeatsTheHostWhichBeatsTheDesktop) {
  EXPECT_DOUBLE_EQ(IGraphicsScale::Choose(1.5, 2.0, 3.0), 1.5);
  EXPECT_DOUBLE_EQ(IGraphicsScale::Choose(0, 2.0, 3.0), 2.0);
  EXPECT_DOUBLE_EQ(IGraphicsScale::Choose(0, 0, 1.25), 1.25);
  EXPECT_DOUBLE_EQ(IGraphicsScale::Choose(0, 0, 8.0), 3.0);
  EXPECT_DOUBLE_EQ(IGraphicsScale::Choose(0, 0, 0), 1.0);
}

TEST(ScaleSteps, AChoiceIsKeptAsTextAndReadBack) {
  for (double v : {0.0, 0.75, 1.0, 1.25, 2.0, 3.0})
    EXPECT_DOUBLE_EQ(IGraphicsScale::Parse(IGraphicsScale::Format(v)), v);
  EXPECT_EQ(IGraphicsScale::Format(0), "auto");
  EXPECT_EQ(IGraphicsScale::Format(1.5), "1.5");
  for (const char* bad : {"", "auto", "0.5", "4", "1,5", "2x", "nan", "-1"})
    EXPECT_DOUBLE_EQ(IGraphicsScale::Parse(bad), 0.0) << bad;
}

// ---- The surface at a scale

// Pixels of a bitmap in one rectangle all of one colour.
bool AllOf(PIX_IBitmap* b, const IRECT& r, unsigned int color) {
  for (int y = r.T; y < r.B; ++y)
    for (int x = r.L; x < r.R; ++x)
      if (PixelAt(b, x, y) != color) return false;
  return true;
}

// Frames of one colour each, stacked; the drawn versions have frames of
// their own colours, so the test sees which file was drawn.
void WriteStrip(const std::string& path, int w, int h, const std::vector<uint32_t>& colors) {
  plat::Bitmap b(w, h * int(colors.size()), 0);
  for (size_t k = 0; k < colors.size(); ++k)
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) b.row(int(k) * h + y)[x] = colors[k];
  ASSERT_TRUE(b.savePNG(path));
}

class Scaled : public EditorTest {
protected:
  static constexpr uint32_t kRed = 0xFFC00000u, kGreen = 0xFF00C000u, kBlue = 0xFF0000C0u,
                            kGrey = 0xFF404040u;
  void SetUp() override {
    EditorTest::SetUp();
    PIX_SetResourceDir(dir.path("").c_str());
    // 6 x 5 frames; 5 x 4 at 0.75x, 9 x 8 at 1.5x, 12 x 10 at 2x.
    WriteStrip(dir.path("tile.png"), 6, 5, {kRed, kGreen});
    WriteStrip(dir.path("tile@0.75x.png"), 5, 4, {kGrey, kRed});
    WriteStrip(dir.path("tile@1.5x.png"), 9, 8, {kGreen, kBlue});
    WriteStrip(dir.path("tile@2x.png"), 12, 10, {kBlue, kGrey});
    // A drawn version of the wrong size is not taken.
    WriteStrip(dir.path("odd.png"), 4, 4, {kRed});
    WriteStrip(dir.path("odd@2x.png"), 7, 7, {kBlue});
    g = MakeEditor(40, 30);
    g->AttachPanelBackground(&COLOR_BLACK);
    IBitmap tile = g->LoadIBitmap(901, "resources/img/tile.png", 2);
    IBitmap odd = g->LoadIBitmap(902, "resources/img/odd.png", 1);
    // Both frames: the tile shows frame 1 at 0 and frame 2 at 1.
    g->AttachControl(new IBitmapControl(plug.get(), 3, 4, EditorPlug::kSwitch, &tile));
    g->AttachControl(new IBitmapControl(plug.get(), 20, 4, &odd));
    g->AttachControl(new IPanelControl(plug.get(), IRECT(10, 20, 15, 27), &COLOR_WHITE));
    Attach(g);
  }
  void DrawAll() {
    IRECT all(0, 0, g->Width(), g->Height());
    g->Draw(&all);
  }

  TempDir dir;
  TestEditor* g = nullptr;
};

TEST_F(Scaled, TheDrawnVersionOfTheScaleIsDrawnAtTheScaledPlace) {
  struct Case {
    double scale;
    uint32_t frame1, frame2;
    IRECT tile;  // device pixels
  };
  const Case cases[] = {
      {1.0, kRed, kGreen, IRECT(3, 4, 9, 9)},
      {1.5, kGreen, kBlue, IRECT(5, 6, 14, 14)},
      {2.0, kBlue, kGrey, IRECT(6, 8, 18, 18)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    g->SetScale(c.scale);
    EXPECT_EQ(g->GetDrawBitmap()->getWidth(), int(floor(40 * c.scale + 0.5)));
    EXPECT_EQ(g->GetDrawBitmap()->getHeight(), int(floor(30 * c.scale + 0.5)));
    g->SetParameterFromPlug(EditorPlug::kSwitch, 0.0, true);
    DrawAll();
    EXPECT_TRUE(AllOf(g->GetDrawBitmap(), c.tile, c.frame1));
    g->SetParameterFromPlug(EditorPlug::kSwitch, 1.0, true);
    DrawAll();
    EXPECT_TRUE(AllOf(g->GetDrawBitmap(), c.tile, c.frame2));
    // Nothing beside it.
    EXPECT_EQ(PixelAt(g->GetDrawBitmap(), c.tile.L - 1, c.tile.T), 0xFF000000u);
    EXPECT_EQ(PixelAt(g->GetDrawBitmap(), c.tile.L, c.tile.B), 0xFF000000u);
    // The panel covers its pixels' blocks exactly.
    const IRECT panel = g->ToDevice(IRECT(10, 20, 15, 27));
    EXPECT_TRUE(AllOf(g->GetDrawBitmap(), panel, 0xFFFFFFFFu));
    EXPECT_EQ(PixelAt(g->GetDrawBitmap(), panel.R, panel.T), 0xFF000000u);
    EXPECT_EQ(PixelAt(g->GetDrawBitmap(), panel.L - 1, panel.B - 1), 0xFF000000u);
  }
  // The 1x layout is untouched by the scale: the same sizes in units.
  EXPECT_EQ(*g->GetControl(1)->GetRECT(), IRECT(3, 4, 9, 9));
}

TEST_F(Scaled, OtherScalesAreResampledFromTheNearestDrawnOneFrameByFrame) {
  struct Case {
    double scale;
    uint32_t frame2;  // the colour of the version it comes from
  };
  // 1.25 from 1.5x (not from the 0.75x below it), 1.75 and 3 from 2x, 0.8
  // from the image itself; 0.75 is drawn.
  for (const Case& c : {Case{1.25, kBlue}, Case{1.75, kGrey}, Case{3.0, kGrey},
                        Case{0.8, kGreen}, Case{0.75, kRed}}) {
    SCOPED_TRACE(c.scale);
    g->SetScale(c.scale);
    g->SetParameterFromPlug(EditorPlug::kSwitch, 1.0, true);
    DrawAll();
    const int x = g->ToDevice(3), y = g->ToDevice(4);
    const int w = int(ceil(6 * c.scale - 1e-9)), h = int(ceil(5 * c.scale - 1e-9));
    // The inside of the frame is its colour, and the frame above never
    // bleeds into its top row: that is its colour blended with transparency
    // only, over the black below.
    EXPECT_TRUE(AllOf(g->GetDrawBitmap(), IRECT(x + 1, y + 1, x + w - 1, y + h - 1), c.frame2));
    for (int px = x; px < x + w; ++px) {
      const unsigned int p = PixelAt(g->GetDrawBitmap(), px, y);
      for (int i = 0; i < 24; i += 8)
        for (int j = 0; j < 24; j += 8) {
          const int want = int((c.frame2 >> i) & 255) * int((p >> j) & 255);
          const int got = int((c.frame2 >> j) & 255) * int((p >> i) & 255);
          EXPECT_NEAR(want, got, 3 * 255) << px;
        }
    }
  }
}

TEST_F(Scaled, ADrawnVersionOfTheWrongSizeGivesWayToResampling) {
  g->SetScale(2.0);
  DrawAll();
  // odd.png is 4 x 4 (8 x 8 at 2x); its 7 x 7 version is not used.
  EXPECT_TRUE(AllOf(g->GetDrawBitmap(), IRECT(41, 9, 47, 15), kRed));
}

TEST_F(Scaled, ShapesCoverThePixelBlocksOfTheirEditorPixels) {
  g->SetScale(2.0);
  DrawAll();
  IRECT area(0, 0, 40, 30);
  g->Draw(&area);
  // Drawn over the finished picture, as a control would.
  const IColor c(255, 10, 200, 30);
  PIX_IBitmap* b = g->GetDrawBitmap();
  g->DrawVerticalLine(&c, 30, 2, 5);  // column 30, rows 2..5
  EXPECT_TRUE(AllOf(b, IRECT(60, 4, 62, 12), c.Packed()));
  EXPECT_NE(PixelAt(b, 62, 4), c.Packed());
  EXPECT_NE(PixelAt(b, 60, 12), c.Packed());
  g->DrawLine(&c, 32.f, 20.f, 32.f, 24.f);  // a line down one column
  EXPECT_TRUE(AllOf(b, IRECT(64, 40, 66, 50), c.Packed()));
  IRECT rect(33, 1, 38, 6);
  const IColor d(255, 200, 10, 30);
  g->DrawRect(&d, &rect);
  // Two pixels thick, through the pixels of L, T, R and B.
  EXPECT_TRUE(AllOf(b, IRECT(66, 2, 78, 4), d.Packed()));
  EXPECT_TRUE(AllOf(b, IRECT(76, 2, 78, 14), d.Packed()));
  EXPECT_NE(PixelAt(b, 68, 5), d.Packed());
  EXPECT_TRUE(g->ForcePixel(&d, 1, 1));
  EXPECT_TRUE(AllOf(b, IRECT(2, 2, 4, 4), d.Packed()));
  EXPECT_EQ(g->GetPoint(1, 1), d);
}

// The rows with ink of white text drawn on the black background.
int InkHeight(PIX_IBitmap* b) {
  int top = -1, bottom = -1;
  for (int y = 0; y < b->getHeight(); ++y)
    for (int x = 0; x < b->getWidth(); ++x)
      if ((PixelAt(b, x, y) & 0xFF) > 0x80) {
        if (top < 0) top = y;
        bottom = y;
      }
  return top < 0 ? 0 : bottom - top + 1;
}

TEST_F(Scaled, TextIsRenderedAtTheScaleAndMeasuredInUnits) {
  g->HideControl(EditorPlug::kSwitch, true);
  g->GetControl(2)->Hide(true);
  g->GetControl(3)->Hide(true);
  IText style(12, &COLOR_WHITE, "Helvetica", IText::kStyleNormal, IText::kAlignNear);
  IRECT one(0, 0, 40, 20);
  ASSERT_TRUE(g->MeasureIText(&style, "Harsh", &one));
  PIX_IFont* at1 = style.mCached;
  DrawAll();
  IRECT box(0, 0, 40, 20);
  g->DrawIText(&style, "Harsh", &box);
  const int ink1 = InkHeight(g->GetDrawBitmap());
  ASSERT_GT(ink1, 5);

  g->SetScale(2.0);
  IRECT two(0, 0, 40, 20);
  ASSERT_TRUE(g->MeasureIText(&style, "Harsh", &two));
  // A font of its own at 2x, and about the same extent in units.
  EXPECT_NE(style.mCached, at1);
  EXPECT_NEAR(two.W(), one.W(), 2);
  EXPECT_NEAR(two.H(), one.H(), 2);
  DrawAll();
  g->DrawIText(&style, "Harsh", &box);
  EXPECT_NEAR(InkHeight(g->GetDrawBitmap()), 2 * ink1, 2);

  // Back at 1x, the 1x font again.
  g->SetScale(1.0);
  g->MeasureIText(&style, "Harsh", &one);
  EXPECT_EQ(style.mCached, at1);
}

// ---- The view

class ScaledView : public Scaled {
protected:
  void SetUp() override {
    Scaled::SetUp();
    win = new plat::Window({100, 100, 300, 200}, plat::kStyleTitled);
    g->SetMarginColor(IColor(255, 1, 2, 3));
    g->OpenWindow(win->contentView());
    win->makeKeyAndOrderFront();
  }
  // A click at the window's pixel (x, y) from its top left.
  void ClickAt(int x, int y) {
    Event e;
    e.type = EventType::LeftMouseDown;
    e.window = win;
    e.location = {double(x), double(200 - y)};
    e.clickCount = 1;
    plat::app().sendEvent(e);
    e.type = EventType::LeftMouseUp;
    plat::app().sendEvent(e);
  }
  plat::Window* win = nullptr;
};

TEST_F(ScaledView, ALargerViewShowsTheEditorCentredOnTheMarginColour) {
  g->SetScale(2.0);
  // The view took the editor's new size; its owner makes it fill the window.
  EXPECT_EQ(g->GetView()->frame(), (plat::Rect{0, 0, 80, 60}));
  g->GetView()->setFrame({0, 0, 300, 200});
  EXPECT_EQ(g->GetView()->editorOrigin().x, 110);
  EXPECT_EQ(g->GetView()->editorOrigin().y, 70);
  plat::app().runFor(0.1);
  const plat::Bitmap& shown = win->backing();
  EXPECT_EQ(shown.pixel(5, 5), 0xFF010203u);
  EXPECT_EQ(shown.pixel(299, 199), 0xFF010203u);
  EXPECT_EQ(shown.pixel(109, 100), 0xFF010203u);
  // The tile's second frame... the switch is off: its first, at 2x.
  EXPECT_EQ(shown.pixel(110 + 6, 70 + 8), kBlue);
  EXPECT_EQ(shown.pixel(110 + 17, 70 + 17), kBlue);
  EXPECT_EQ(shown.pixel(110 + 79, 70 + 59), 0xFF000000u);
  // Editor rectangles and the view's, both ways.
  const plat::Rect r = g->GetView()->toViewRect(IRECT(3, 4, 9, 9));
  EXPECT_EQ(r, (plat::Rect{116, 200 - 70 - 1 - 18, 13, 11}));
  EXPECT_EQ(g->GetView()->toEditorRect(r), IRECT(3, 4, 10, 10));
  EXPECT_FALSE(g->GetView()->toEditorRect({0, 0, 50, 50}).Intersects(IRECT(0, 0, 40, 30)));
}

TEST_F(ScaledView, ThePointerIsReadInEditorUnits) {
  std::vector<std::string> log;
  ProbeControl* probe = new ProbeControl(plug.get(), IRECT(30, 10, 40, 20), -1, &log, "p");
  g->AttachControl(probe);
  g->SetScale(1.5);
  g->GetView()->setFrame({0, 0, 300, 200});
  const plat::Point o = g->GetView()->editorOrigin();
  // Editor unit (35, 15) is device (52.5, 22.5); the view reads two units
  // left and three up of the pointer, as at 1x.
  ClickAt(int(o.x) + 56, int(o.y) + 28);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.front(), "p down 35,15");
}

}  // namespace

namespace {

// Records the menu popped up and chooses the row given.
class SizeMenus : public plat::MenuTracker {
public:
  plat::MenuItem* popUp(plat::Menu* menu, plat::Window*, const plat::Point&) override {
    titles.clear();
    checked = -1;
    for (int i = 0; i < menu->count(); ++i) {
      titles.push_back(menu->item(i)->title());
      if (menu->item(i)->state()) checked = i;
    }
    return row >= 0 && row < menu->count() ? menu->item(row) : nullptr;
  }
  int row = -1, checked = -1;
  std::vector<std::string> titles;
};

// The size menu opens on a right click on the editor's backdrop (the
// background, a picture, a label) and nowhere else; its choice goes to the
// window's owner, the current one checked.
TEST_F(ScaledView, TheBackdropsMenuOffersTheSizesAndTellsTheChoice) {
  SizeMenus menus;
  plat::app().setMenuTracker(&menus);
  std::vector<double> chosen;
  g->SetScaleChoiceHandler([&](double c) { chosen.push_back(c); });
  g->AttachControl(new ITextControl(plug.get(), IRECT(20, 20, 38, 28), nullptr, "label"));
  IMouseMod right(false, true);
  struct Case {
    int x, y;
    int row;
    double choice;  // -1: no menu
  };
  const Case cases[] = {
      {35, 2, 3, 1.0},      // the background: 75 % is row 2, 100 % row 3
      {25, 24, 2, 0.75},    // the label
      {12, 24, 1, 0.0},     // the white panel: Automatic
      {5, 6, 6, -1},        // the tile, a picture with a parameter: no menu
  };
  for (const Case& c : cases) {
    menus.titles.clear();
    menus.row = c.row;
    chosen.clear();
    g->OnMouseDown(c.x, c.y, &right);
    g->OnMouseUp(c.x, c.y, &right);
    if (c.choice < 0) {
      EXPECT_TRUE(menus.titles.empty()) << c.x << "," << c.y;
      EXPECT_TRUE(chosen.empty());
      continue;
    }
    ASSERT_EQ(menus.titles.size(), 2 + IGraphicsScale::Steps().size());
    EXPECT_EQ(menus.titles[1], "Automatic");
    EXPECT_EQ(menus.titles[3], "100 %");
    EXPECT_EQ(menus.titles.back(), "300 %");
    EXPECT_EQ(chosen, std::vector<double>{c.choice});
  }
  // The choice kept shows checked.
  g->SetScaleChoice(1.5);
  menus.row = -1;
  g->OnMouseDown(35, 2, &right);
  EXPECT_EQ(menus.titles[size_t(menus.checked)], "150 %");
  // A left click on the backdrop opens nothing.
  menus.titles.clear();
  IMouseMod left(true);
  g->OnMouseDown(35, 2, &left);
  EXPECT_TRUE(menus.titles.empty());
  plat::app().setMenuTracker(nullptr);
}

}  // namespace

namespace {

double Luminance(uint32_t p) {
  auto lin = [](uint32_t c) {
    const double v = c / 255.0;
    return v <= 0.03928 ? v / 12.92 : pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * lin((p >> 16) & 255) + 0.7152 * lin((p >> 8) & 255) + 0.0722 * lin(p & 255);
}

}  // namespace

// Grey figures on a dark panel, as the editor's values are drawn: at the
// smallest scale they stay at least 8 pixels tall and 4.5:1 against the
// panel; at 1x they are drawn as they were laid out.
TEST_F(EditorTest, SmallTextStaysReadable) {
  const IColor panel(255, 30, 31, 35), grey(255, 127, 127, 127);
  const double panelLum = Luminance(panel.Packed());
  struct Case {
    double scale;
    bool raised;  // the colour raised for contrast
  };
  for (const Case c : {Case{0.75, true}, Case{1.0, false}}) {
    SCOPED_TRACE(c.scale);
    TestEditor* ed = MakeEditor(200, 40);
    ed->AttachPanelBackground(&panel);
    IText text(11, &grey, "Arial", IText::kStyleNormal, IText::kAlignCenter);
    ed->AttachControl(new ITextControl(plug.get(), IRECT(10, 12, 190, 24), &text, "0.000 dB"));
    Attach(ed);
    ed->SetScale(c.scale);
    IRECT all(0, 0, ed->Width(), ed->Height());
    ed->Draw(&all);
    PIX_IBitmap* b = ed->GetDrawBitmap();
    int top = b->getHeight(), bottom = -1;
    double strongest = 0.0;
    for (int y = 0; y < b->getHeight(); ++y)
      for (int x = 0; x < b->getWidth(); ++x) {
        const uint32_t p = PIX_GetPixel(b, x, y) | 0xFF000000u;
        if (p == (panel.Packed() | 0xFF000000u)) continue;
        top = std::min(top, y);
        bottom = std::max(bottom, y);
        strongest = std::max(strongest, Luminance(p));
      }
    ASSERT_GE(bottom, top);
    const double ratio = (strongest + 0.05) / (panelLum + 0.05);
    if (c.raised) {
      // "0.000 dB": figures and capitals from top to baseline.
      EXPECT_GE(bottom - top + 1, 8);
      EXPECT_GE(ratio, 4.5);
    } else {
      // The layout's own grey, no lighter.
      EXPECT_LE(strongest, Luminance(grey.Packed()) + 1e-9);
    }
  }
}
