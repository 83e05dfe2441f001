#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "Distortion.h"
#include "alloc_hook.h"
#include "test_provider.h"

using Rawnfield::Distortion;
namespace Types = Rawnfield::Types;

namespace {

// An edited curve lives in a room of its type's own; rooms come from a few
// spares that a thread beside the blocks refills. What must hold: an edit
// that finds a spare allocates nothing, one that finds none changes
// nothing (and says so), every type keeps its own edit across type
// switches, and nothing reaches the built-in curves the instances share.

double typeValue(int t) { return static_cast<double>(t) / Types::kNumDistortionTypes; }

std::vector<double> curveOf(const Distortion& d) {
  return std::vector<double>(d.getLutData(), d.getLutData() + d.current->size);
}

// The edits an owner makes on the audio path, each changing the curve of
// the type in force so that the type can be told apart afterwards.
struct Edit {
  const char* name;
  std::function<void(Distortion&, int type)> apply;
};

const std::vector<Edit>& edits() {
  static const std::vector<Edit> table = {
      {"point", [](Distortion& d, int t) { d.setLutValue(static_cast<unsigned short>(7), 0.01 * t - 0.3); }},
      {"curve",
       [](Distortion& d, int t) {
         double v[512];
         for (int i = 0; i < 512; ++i) v[i] = (i % 37) * 0.02 - 0.3 + 0.001 * t;
         d.setLutData(v, 512);
       }},
      {"user curve",
       [](Distortion& d, int t) {
         for (int i = 0; i < 512; ++i)
           d.setUserLutValue(static_cast<unsigned short>(i), (i % 29) * 0.03 - 0.4 + 0.001 * t);
         d.applyUserData();
       }},
      {"quantise action", [](Distortion& d, int) { d.dataAction(Types::kQuantizeCurve); }},
  };
  return table;
}

class CurveRooms : public ::testing::TestWithParam<size_t> {
protected:
  void SetUp() override {
    unit = std::make_unique<Distortion>(testProvider());
    unit->init();
  }
  const Edit& edit() const { return edits()[GetParam()]; }
  std::unique_ptr<Distortion> unit;
};

// Types whose built-in curves differ from what the edits make of them.
const int kTypes[] = {3, 11, 27, 40};

TEST_P(CurveRooms, EditsTakeSparesWithoutAllocatingAndWaitWhenNoneIsLeft) {
  std::vector<std::vector<double>> builtIn, expected;
  int spares = Distortion::kSpareRooms;  // as made
  for (int t : kTypes) {
    unit->setType(typeValue(t));
    const std::vector<double> before = curveOf(*unit);
    builtIn.push_back(before);
    const bool ready = unit->roomReady();
    EXPECT_EQ(ready, spares > 0) << edit().name << " type " << t;
    {
      AllocationCounter counter;
      edit().apply(*unit, t);
      EXPECT_EQ(counter.count(), 0) << edit().name;
    }
    if (!ready) {
      // Nothing changed, the shared curve included; a refill lets it in.
      EXPECT_EQ(curveOf(*unit), before) << edit().name;
      EXPECT_TRUE(unit->wantsRoom());
      unit->supplyRooms();
      spares = Distortion::kSpareRooms;
      ASSERT_TRUE(unit->roomReady());
      edit().apply(*unit, t);
    }
    --spares;
    expected.push_back(curveOf(*unit));
    ASSERT_NE(expected.back(), before) << edit().name << " changed nothing on type " << t;
  }
  // Every type kept its own edit, and going back to one needs no room.
  for (size_t k = 0; k < expected.size(); ++k) {
    unit->setType(typeValue(kTypes[k]));
    EXPECT_TRUE(unit->roomReady());
    EXPECT_EQ(curveOf(*unit), expected[k]) << edit().name << " type " << kTypes[k];
  }
  // Another instance still reads the built-in curves.
  Distortion other(testProvider());
  other.init();
  for (size_t k = 0; k < builtIn.size(); ++k) {
    other.setType(typeValue(kTypes[k]));
    EXPECT_EQ(curveOf(other), builtIn[k]) << edit().name << " type " << kTypes[k];
  }
}

INSTANTIATE_TEST_SUITE_P(EachEdit, CurveRooms, ::testing::Range<size_t>(0, 4),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           std::string n = edits()[info.param].name;
                           for (char& c : n)
                             if (c == ' ') c = '_';
                           return n;
                         });

TEST(CurveRoomsKept, InitDropsTheEditsAndKeepsTheRoomsForTheNext) {
  Distortion unit(testProvider());
  unit.init();
  unit.setType(typeValue(kTypes[0]));
  const std::vector<double> builtIn = curveOf(unit);
  unit.setLutValue(static_cast<unsigned short>(3), 0.25);
  unit.setType(typeValue(kTypes[1]));
  unit.setLutValue(static_cast<unsigned short>(3), 0.25);
  unit.init();
  unit.setType(typeValue(kTypes[0]));
  EXPECT_EQ(curveOf(unit), builtIn);
  // Both spares are gone, yet the two types edit again in their own rooms.
  ASSERT_TRUE(unit.wantsRoom());
  AllocationCounter counter;
  unit.setLutValue(static_cast<unsigned short>(3), 0.5);
  unit.setType(typeValue(kTypes[1]));
  unit.setLutValue(static_cast<unsigned short>(3), 0.5);
  EXPECT_EQ(counter.count(), 0);
  EXPECT_EQ(unit.getLutValue(static_cast<unsigned short>(3)), 0.5);
  unit.setType(typeValue(kTypes[0]));
  EXPECT_EQ(unit.getLutValue(static_cast<unsigned short>(3)), 0.5);
}

TEST(CurveRoomsKept, EveryTypeReservedAtOnceEditsWithoutSpares) {
  Distortion unit(testProvider());
  unit.init();
  unit.reserveAllRooms();
  EXPECT_FALSE(unit.wantsRoom());
  AllocationCounter counter;
  for (int t = 0; t < Types::kNumDistortionTypes; ++t) {
    unit.setType(typeValue(t));
    ASSERT_TRUE(unit.roomReady()) << t;
    unit.setLutValue(static_cast<unsigned short>(0), -0.001 * t);
  }
  EXPECT_EQ(counter.count(), 0);
  for (int t = 0; t < Types::kNumDistortionTypes; ++t) {
    unit.setType(typeValue(t));
    EXPECT_EQ(unit.getLutValue(static_cast<unsigned short>(0)), -0.001 * t) << t;
  }
}

TEST(CurveRoomsKept, NoMoreRoomsAreMadeThanThereAreTypes) {
  Distortion unit(testProvider());
  unit.init();
  for (int t = 0; t < Types::kNumDistortionTypes; ++t) {
    unit.setType(typeValue(t));
    unit.supplyRooms();
    unit.setLutValue(static_cast<unsigned short>(1), 0.125);
  }
  // Every type has its room: none is wanted, and a refill makes none.
  EXPECT_FALSE(unit.wantsRoom());
  AllocationCounter counter;
  unit.supplyRooms();
  EXPECT_EQ(counter.count(), 0);
}

}  // namespace
