// Each page as drawn without a screen, against a committed picture, at 1x
// and at the scales the artwork is drawn for.
// HB_UPDATE_EDITOR_REFERENCE=1 writes the pictures instead (see
// update_reference.sh); a failing run leaves what it drew in the test's
// temporary folder.

#include <cmath>
#include <cstdlib>
#include <string>

#include "editor_fx_fixture.h"
#include "platform/bitmap.h"

namespace {

plat::Bitmap Copy(PIX_IBitmap* b) {
  plat::Bitmap out(b->getWidth(), b->getHeight());
  for (int y = 0; y < b->getHeight(); ++y)
    for (int x = 0; x < b->getWidth(); ++x) out.row(y)[x] = PIX_GetPixel(b, x, y) | 0xFF000000u;
  return out;
}

class Screenshot : public EditorFx {
protected:
  // Blocks of two slow sines, left louder than right, as the host would
  // run them.
  void RunSines(int blocks) {
    constexpr int kN = 512;
    double l[kN], r[kN], outL[kN], outR[kN];
    double* in[2] = {l, r};
    double* out[2] = {outL, outR};
    for (int b = 0; b < blocks; ++b) {
      for (int i = 0; i < kN; ++i) {
        const double t = (b * kN + i) / 44100.0;
        l[i] = 0.8 * std::sin(2.0 * M_PI * 15.0 * t);
        r[i] = 0.3 * std::sin(2.0 * M_PI * 40.0 * t);
      }
      plug->ProcessDoubleReplacing(in, out, kN);
    }
  }

  void ExpectPicture(const std::string& name) {
    const std::string reference = std::string(HB_TEST_DATA_DIR "/") + name;
    DrawAll();
    ASSERT_EQ(g->GetDrawBitmap()->getWidth(), g->DeviceWidth());
    plat::Bitmap got = Copy(g->GetDrawBitmap());
    if (getenv("HB_UPDATE_EDITOR_REFERENCE")) {
      ASSERT_TRUE(got.savePNG(reference));
      return;
    }
    PIX_IBitmap* want = PIX_LoadPNG(reference.c_str(), nullptr);
    ASSERT_NE(want, nullptr) << "missing reference " << reference;
    ASSERT_EQ(want->getWidth(), got.width());
    ASSERT_EQ(want->getHeight(), got.height());
    // Text rendering may differ by a shade between font library versions:
    // a channel may be off by a little, and a few pixels by more.
    int bad = 0;
    for (int y = 0; y < got.height(); ++y)
      for (int x = 0; x < got.width(); ++x) {
        const uint32_t a = got.pixel(x, y), b = PIX_GetPixel(want, x, y);
        for (int sh = 0; sh < 24; sh += 8) {
          const int d = int((a >> sh) & 255) - int((b >> sh) & 255);
          if (d > 8 || d < -8) {
            ++bad;
            break;
          }
        }
      }
    delete want;
    if (bad > 200) got.savePNG(::testing::TempDir() + "/" + name);
    EXPECT_LE(bad, 200) << "pixels that differ from " << reference;
  }
};

TEST_F(Screenshot, PlugInPageMatchesTheReferencePicture) { ExpectPicture("plugin_page.png"); }

// The pages at the scales the artwork is drawn for: every image its own
// scaled version, text and curves rendered at the scale.
TEST_F(Screenshot, PagesAtTheDrawnScalesMatchTheirReferencePictures) {
  struct Case {
    double scale;
    const char* suffix;
  };
  for (const Case& c : {Case{2.0, "@2x"}, Case{1.5, "@1.5x"}}) {
    SCOPED_TRACE(c.suffix);
    g->SetScale(c.scale);
    ASSERT_EQ(g->DeviceWidth(), int(kW * c.scale + 0.5));
    editor->onPlugTab();
    ExpectPicture(std::string("plugin_page") + c.suffix + ".png");
    editor->onScopeTab();
    editor->zoomScope(true, 40.0);
    RunSines(20);
    ExpectPicture(std::string("scope_page") + c.suffix + ".png");
    editor->onAboutTab();
    RunSines(12);
    ExpectPicture(std::string("about_page") + c.suffix + ".png");
  }
}

// The scope, zoomed in fully, after enough blocks of two sines to fill it:
// both traces of both channels.
TEST_F(Screenshot, ScopePageMatchesTheReferencePicture) {
  editor->onScopeTab();
  editor->zoomScope(true, 40.0);
  RunSines(20);
  ExpectPicture("scope_page.png");
}

// The about page with the eyes lit by the level of each channel.
TEST_F(Screenshot, AboutPageMatchesTheReferencePicture) {
  editor->onAboutTab();
  RunSines(12);
  ExpectPicture("about_page.png");
}

// At the smallest scale texts are drawn larger than the layout's (to stay
// readable): none may then run into another that it stays clear of at 1x.
TEST_F(Screenshot, TextsAtTheSmallestScaleStayClearOfEachOther) {
  struct Page {
    const char* name;
    void (HarshbloomEditor::*show)();
  };
  const Page pages[] = {{"plug-in", &HarshbloomEditor::onPlugTab},
                        {"scope", &HarshbloomEditor::onScopeTab},
                        {"about", &HarshbloomEditor::onAboutTab}};
  auto overlap = [](const IRECT& a, const IRECT& b) {
    return !a.Empty() && !b.Empty() && a.L < b.R && b.L < a.R && a.T < b.B && b.T < a.B;
  };
  for (const Page& page : pages) {
    SCOPED_TRACE(page.name);
    // The texts of the page at 1x, then at 0.75x, drawn in the same order.
    std::vector<IGraphics::DrawnText> at1, small;
    for (auto* drawn : {&at1, &small}) {
      g->SetScale(drawn == &at1 ? 1.0 : 0.75);
      (editor.get()->*page.show)();
      DrawAll();
      g->RecordDrawnTexts(drawn);
      IRECT all(0, 0, kW, kH);
      g->Draw(&all);
      g->RecordDrawnTexts(nullptr);
    }
    ASSERT_FALSE(at1.empty());
    ASSERT_EQ(at1.size(), small.size());
    for (size_t i = 0; i < small.size(); ++i)
      for (size_t k = i + 1; k < small.size(); ++k) {
        if (overlap(at1[i].ink, at1[k].ink) || !overlap(small[i].ink, small[k].ink)) continue;
        ADD_FAILURE() << "\"" << small[i].text << "\" (" << small[i].ink.L << "," << small[i].ink.T
                      << " " << small[i].ink.W() << "x" << small[i].ink.H() << ") runs into \""
                      << small[k].text << "\" (" << small[k].ink.L << "," << small[k].ink.T << " "
                      << small[k].ink.W() << "x" << small[k].ink.H() << ")";
      }
  }
}

}  // namespace
