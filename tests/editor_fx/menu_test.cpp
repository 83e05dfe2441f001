// The distortion-type menu model: sections, flat positions and item texts.
#include <gtest/gtest.h>

#include <set>

#include "DistoDataPresenter.h"

using Rawnfield::DistoDataItem;
using Rawnfield::DistoDataPresenter;
using Rawnfield::Types::eDistortionType;

namespace {

// Casts a plain number to the enum without a range check, so the tables below can use ints, and
// out-of-range numbers such as 42 or 50 reach the presenter unchanged.
eDistortionType type(int t) {
  return static_cast<eDistortionType>(t);
}

}  // namespace

TEST(DistoTypeMenu, SectionsInMenuOrder) {
  DistoDataPresenter menu;
  EXPECT_EQ(menu.getNumberOfItems(), 42);
  EXPECT_EQ(menu.getBasicSection().title, "Basic Section");
  // The basic section holds positions 0 to 11, because the first of the seven other sections
  // starts at 12.
  EXPECT_EQ(menu.getBasicSection().firstIndex, 0);
  const struct {
    const char* title;
    int first;
    std::vector<int> types;
  } rows[] = {
      {"Fuzzy", 12, {19}},
      {"Hardcore", 13, {20, 21, 22, 23, 12, 13, 14}},
      {"Industrial", 20, {24}},
      {"Crunchy", 21, {33, 34, 38, 35, 36, 37}},
      {"Experimental", 27, {11, 8, 9, 10, 25, 26, 27, 28, 32}},
      {"Noisy", 36, {29, 30, 31}},
      {"Producer's", 39, {39, 40, 41}},
  };
  // Each first position is the previous one plus its item count: 12+1=13, 13+7=20, and so on up to
  // 39+3=42, the total item count.
  ASSERT_EQ(menu.getNumberOfSections(), 7);
  for (int s = 0; s < 7; ++s) {
    SCOPED_TRACE(s);
    const Rawnfield::DistoDataSection* section = menu.getSection(s);
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(section->title, rows[s].title);
    EXPECT_EQ(section->firstIndex, rows[s].first);
    ASSERT_EQ(section->items.size(), rows[s].types.size());
    for (size_t k = 0; k < section->items.size(); ++k) {
      EXPECT_EQ(section->items[k].type, rows[s].types[k]);
      // hasItem gives the item's slot in the section, in the same order as items.
      EXPECT_EQ(section->hasItem(type(rows[s].types[k])), static_cast<int>(k));
    }
  }
  // Section indices outside 0 to 6 give null.
  EXPECT_EQ(menu.getSection(7), nullptr);
  EXPECT_EQ(menu.getSection(-1), nullptr);
}

// Each type appears exactly once, at the position the sections give it.
TEST(DistoTypeMenu, EveryTypeHasOnePosition) {
  DistoDataPresenter menu;
  std::set<int> positions;
  for (int t = 0; t < 42; ++t) positions.insert(menu.getIndex(type(t)));
  // Together with the maximum of 41, these 42 distinct positions are exactly 0 to 41.
  EXPECT_EQ(positions.size(), 42u);
  EXPECT_EQ(*positions.rbegin(), 41);
  EXPECT_EQ(menu.getIndex(type(7)), 10);
  // Type 12 is item 4 of Hardcore, which starts at 13, so its position is 17.
  EXPECT_EQ(menu.getIndex(type(12)), 17);
  EXPECT_EQ(menu.getIndex(type(41)), 41);
  EXPECT_EQ(menu.getIndex(type(15)), 7);
  // An unknown type maps to 42, the item count.
  EXPECT_EQ(menu.getIndex(type(42)), 42);  // absent
  EXPECT_EQ(menu.getBasicSection().hasItem(type(19)), -1);
}

// The text carries the type number, not the menu position.
TEST(DistoTypeMenu, ItemTexts) {
  // Texts number types from one: type 0 gives "01", type 15 gives "16".
  EXPECT_EQ(DistoDataPresenter::getDistoItemName(type(0)), "01: Linear");
  EXPECT_EQ(DistoDataPresenter::getDistoItemName(type(15)), "16: Soft-Tube-Distort");
  EXPECT_EQ(DistoDataPresenter::getDistoItemName(type(39)), "40: Radiva Zuvavuza");
  EXPECT_EQ(DistoDataPresenter::getDistoItemName(type(40)), "41: Didudo Rivad/Q:ZAR");
  EXPECT_EQ(DistoDataPresenter::getDistoItemName(type(42)), "43: Distortion");
  EXPECT_EQ(DistoDataItem(type(41)).name, "Thrashcore/ZRM");
  EXPECT_EQ(DistoDataItem(type(50)).name, "Distortion");
  EXPECT_EQ(DistoDataItem(type(8)).getName(), "09: RNSigmoid1-Drive");
  DistoDataPresenter menu;
  // Section 3 is Crunchy, and its item 2 is type 38.
  EXPECT_EQ(menu.getSection(3)->items[2].getName(), "39: MadCat");
}
