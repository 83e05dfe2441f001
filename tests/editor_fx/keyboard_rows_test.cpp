// The editor from the keyboard where a pointer user would draw or read:
// Tab going through each section by rows (a tall control beside small
// ones stacked in a column makes no column of them), and the drawn curve
// edited by keys alone, its points moved along, raised and lowered, and
// the effect taking the drawn curve as it takes the pointer's.

#include <string>
#include <vector>

#include "UiControls.h"
#include "editor_fx_fixture.h"
#include "platform/keys.h"

namespace {

class KeyboardRows : public EditorFx {
protected:
  void SetUp() override {
    EditorFx::SetUp();
    Open();
    DrawAll();
  }
};

// Within each section, no control comes after one that lies wholly below
// it: the order goes down row by row, never back up to a row already left.
TEST_F(KeyboardRows, TabGoesThroughEachSectionRowByRow) {
  const std::vector<IRECT> sections = {IRECT(22, 76, 628, 290),  IRECT(22, 292, 322, 442),
                                       IRECT(326, 292, 628, 442), IRECT(22, 444, 628, 572),
                                       IRECT(22, 608, 254, 712), IRECT(258, 608, 628, 712)};
  const std::vector<int> order = g->FocusOrder();
  ASSERT_GT(order.size(), 40u);
  for (const IRECT& s : sections) {
    std::vector<IRECT> in;
    for (int idx : order) {
      const IRECT r = *g->GetControl(idx)->GetTargetRECT();
      if (s.Contains((r.L + r.R) / 2, (r.T + r.B) / 2)) in.push_back(r);
    }
    SCOPED_TRACE("section at " + std::to_string(s.L) + "," + std::to_string(s.T));
    ASSERT_GT(in.size(), 2u);
    for (size_t a = 0; a < in.size(); ++a)
      for (size_t b = a + 1; b < in.size(); ++b)
        EXPECT_FALSE(in[a].T >= in[b].B)
            << "control " << b << " (rows " << in[b].T << ".." << in[b].B << ") comes after " << a
            << " (rows " << in[a].T << ".." << in[a].B << "), which lies below it";
    // And rows from the left: of two controls on one line, the left first.
    for (size_t a = 0; a + 1 < in.size(); ++a) {
      const IRECT& p = in[a];
      const IRECT& q = in[a + 1];
      if (p.T == q.T && p.B == q.B) {
        EXPECT_LT(p.L, q.L);
      }
    }
  }
}

// The curve editor from the keyboard: Tab to it, Right moves along its
// columns, Up raises the column at hand as the pointer drawing higher
// would, Down lowers it, Home puts it on the middle line; the effect takes
// the drawn curve, as after a drag.
TEST_F(KeyboardRows, TheDrawnCurveIsEditedFromTheKeyboard) {
  Rawnfield::IRnDistortionCurveEditor* curve = editor->getEditorLinks().curveEditor;
  ASSERT_NE(curve, nullptr);
  int idx = -1;
  for (int i = 0; i < g->NControls(); ++i)
    if (g->GetControl(i) == curve) idx = i;
  ASSERT_GE(idx, 0);
  // Tab until the ring is on it.
  for (int i = 0; i < 200 && g->GetFocus() != idx; ++i) Key(plat::key::Tab);
  ASSERT_EQ(g->GetFocus(), idx);
  Rawnfield::DrawnCurve& drawn = curve->GetDrawnCurve();
  const int n = drawn.size();
  ASSERT_GT(n, 20);
  drawn.takeChanged();

  Key(plat::key::RightArrow);
  Key(plat::key::RightArrow, plat::kModShift);
  const int column = n / 2 + 11;
  EXPECT_EQ(curve->GetKeyColumn(), column);
  const double before = drawn.value(column), neighbour = drawn.value(column - 1);
  Key(plat::key::UpArrow);
  EXPECT_NEAR(drawn.value(column), before - 0.02, 1e-12);
  EXPECT_TRUE(drawn.takeChanged()) << "the effect is not told of the drawn curve";
  Key(plat::key::DownArrow, plat::kModShift);
  EXPECT_NEAR(drawn.value(column), before - 0.02 + 0.002, 1e-12);
  Key(plat::key::PageUp);
  EXPECT_NEAR(drawn.value(column), before - 0.02 + 0.002 - 0.2, 1e-12);
  // The neighbours are untouched; the range is held to -1..1.
  EXPECT_EQ(drawn.value(column - 1), neighbour);
  for (int i = 0; i < 20; ++i) Key(plat::key::PageUp);
  EXPECT_EQ(drawn.value(column), -1.0);
  Key(plat::key::Home);
  EXPECT_EQ(drawn.value(column), 0.0);
  // Left past the first column stays on it.
  for (int i = 0; i < 20; ++i) Key(plat::key::LeftArrow, plat::kModShift);
  EXPECT_EQ(curve->GetKeyColumn(), 0);
  // The column at hand is marked in the ring's colour while the ring shows.
  IRECT r;
  if (g->IsDirty(&r)) g->Draw(&r);
  const IRECT& area = curve->GetCurveRECT();
  int marked = 0;
  for (int y = area.T; y < area.B; ++y)
    if ((PIX_GetPixel(g->GetDrawBitmap(), area.L, y) & 0xFFFFFF) == 0x5AB4FF) ++marked;
  EXPECT_GT(marked, (area.B - area.T) / 2);
}

}  // namespace
