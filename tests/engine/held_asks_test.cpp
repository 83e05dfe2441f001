// The asks held while a change settles: the last of each kind wins, what a
// later ask replaces is answered, and save() sees them put in, in order.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "HarshbloomHeldAsks.h"
#include "HarshbloomPrograms.h"

namespace {

using Held = HarshbloomHeldAsks;

std::vector<double> curveOf(double slope) {
  std::vector<double> c(Held::kCurveSize);
  for (size_t i = 0; i < c.size(); ++i)
    c[i] = slope * (-1.0 + 2.0 * static_cast<double>(i) / static_cast<double>(c.size() - 1));
  return c;
}

// One ask: 'p' a factory program (n), 'P' a program file, 'c' a drawn curve
// (slope n/10), 'C' a curve file, 'a' a curve action (n), 'n' a name.
struct Ask {
  char kind;
  int n;
  const char* text;
};

void give(Held& held, const Ask& a, std::vector<std::string>* replaced) {
  auto note = [](void* owner, const char* path) {
    static_cast<std::vector<std::string>*>(owner)->push_back(path);
  };
  switch (a.kind) {
    case 'p': held.holdProgram(a.n, nullptr, 0, note, replaced); break;
    case 'P': held.holdProgram(0, a.text, strlen(a.text), note, replaced); break;
    case 'c': held.holdCurve(curveOf(a.n / 10.0).data(), nullptr, 0, note, replaced); break;
    case 'C': held.holdCurve(nullptr, a.text, strlen(a.text), note, replaced); break;
    case 'a': held.holdCurveAction(a.n); break;
    default: held.holdName(a.text); break;
  }
}

struct Case {
  const char* what;
  std::vector<Ask> asks;
  // What is held after them: the program's kind and factory index or
  // path, the curve's kind and slope or path, the actions, the name ("" for
  // none), and the files answered as replaced.
  int program;
  std::string programWhat;
  int curve;
  std::string curveWhat;
  std::vector<int> actions;
  std::string name;
  std::vector<std::string> replaced;
};

TEST(HeldAsks, TheLastOfEachKindWinsAndWhatIsReplacedIsAnswered) {
  const Case cases[] = {
      {"a program replaces the curve and actions before it",
       {{'c', 5, ""}, {'a', 1, ""}, {'n', 0, "Old"}, {'p', 7, ""}},
       Held::kFactory, "7", Held::kNone, "", {}, "", {}},
      {"a program replaces the files before it, which are answered",
       {{'P', 0, "/a.rn"}, {'C', 0, "/b.csv"}, {'p', 3, ""}},
       Held::kFactory, "3", Held::kNone, "", {}, "", {"/a.rn", "/b.csv"}},
      {"only the last of many curves is kept, with the actions after it",
       {{'p', 3, ""}, {'c', 1, ""}, {'a', 1, ""}, {'c', 2, ""}, {'a', 2, ""}, {'a', 4, ""}},
       Held::kFactory, "3", Held::kDrawn, "2", {2, 4}, "", {}},
      {"a drawn curve replaces a curve file, which is answered",
       {{'C', 0, "/b.csv"}, {'c', 9, ""}},
       Held::kNone, "", Held::kDrawn, "9", {}, "", {"/b.csv"}},
      {"a program file after a program, and a name after both",
       {{'p', 3, ""}, {'P', 0, "/x.rn"}, {'n', 0, "Mine"}},
       Held::kFile, "/x.rn", Held::kNone, "", {}, "Mine", {}},
      {"the last name wins", {{'n', 0, "One"}, {'n', 0, "Two"}},
       Held::kNone, "", Held::kNone, "", {}, "Two", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<Held> held(new Held);
    std::vector<std::string> replaced;
    for (const Ask& a : c.asks) give(*held, a, &replaced);
    EXPECT_TRUE(held->any());
    EXPECT_EQ(held->program(), c.program);
    if (c.program == Held::kFactory) {
      EXPECT_EQ(std::to_string(held->factory()), c.programWhat);
    }
    if (c.program == Held::kFile) {
      EXPECT_EQ(held->programPath(), c.programWhat);
    }
    EXPECT_EQ(held->curve(), c.curve);
    if (c.curve == Held::kDrawn) {
      const std::vector<double> want = curveOf(std::stoi(c.curveWhat) / 10.0);
      EXPECT_EQ(0, memcmp(held->curveValues(), want.data(), sizeof(double) * want.size()));
    }
    std::vector<int> actions;
    for (int i = 0; i < held->numActions(); ++i) actions.push_back(held->action(i));
    EXPECT_EQ(actions, c.actions);
    EXPECT_EQ(held->named() ? std::string(held->name()) : std::string(), c.name);
    EXPECT_EQ(replaced, c.replaced);
  }
}

TEST(HeldAsks, ActionsBeyondTheRoomAreRefusedAndTakenInOrder) {
  std::unique_ptr<Held> held(new Held);
  for (int i = 0; i < Held::kMaxActions; ++i) EXPECT_TRUE(held->holdCurveAction(i % 7));
  EXPECT_FALSE(held->holdCurveAction(3)) << "no room is left";
  held->takeActions(10);
  ASSERT_EQ(held->numActions(), Held::kMaxActions - 10);
  EXPECT_EQ(held->action(0), 10 % 7);
  held->takeActions(1000);
  EXPECT_FALSE(held->any());
  // Dropped whole: a file held is answered once.
  std::vector<std::string> replaced;
  held->holdCurve(nullptr, "/c.wav", 6, nullptr, nullptr);
  held->clear([](void* o, const char* p) { static_cast<std::vector<std::string>*>(o)->push_back(p); },
              &replaced);
  EXPECT_EQ(replaced, std::vector<std::string>{"/c.wav"});
  EXPECT_FALSE(held->any());
}

TEST(HeldAsks, SaveSeesTheHeldAsksPutInInOrder) {
  ASSERT_GT(HarshbloomPrograms::count(), 20);
  std::unique_ptr<HarshbloomState> asked(new HarshbloomState(*HarshbloomPrograms::factory(0)));
  asked->config.setText(Rawnfield::PlugConfig::kLastProgramFile, "/kept.rn");
  std::unique_ptr<Held> held(new Held);
  held->holdProgram(0, "/file.rn", 8, nullptr, nullptr);
  held->holdCurve(nullptr, "/file.csv", 9, nullptr, nullptr);
  held->holdName("Mine");
  // The files as a reader gives them: the program file sets a value, the
  // curve file the curve; each sees what came before it.
  struct Reads {
    std::vector<std::string> paths;
  } reads;
  auto read = [](void* owner, HarshbloomState& program, bool programFile, const char* path) {
    static_cast<Reads*>(owner)->paths.push_back(path);
    if (programFile) {
      program.values[3] = 0.25;
      program.setName("From file");
    } else {
      EXPECT_EQ(program.values[3], 0.25) << "the curve file is read after the program file";
      for (double& v : program.curve) v = 0.5;
    }
    return true;
  };
  std::unique_ptr<HarshbloomState> saved(new HarshbloomState(*asked));
  held->applyTo(*saved, read, &reads);
  EXPECT_EQ(reads.paths, (std::vector<std::string>{"/file.rn", "/file.csv"}));
  EXPECT_EQ(saved->values[3], 0.25);
  EXPECT_EQ(saved->curve[100], 0.5);
  EXPECT_STREQ(saved->name, "Mine");

  // A factory program held, then a drawn curve: the program's values, the
  // curve drawn, the configuration as asked.
  held->holdProgram(21, nullptr, 0, nullptr, nullptr);
  const std::vector<double> drawn = curveOf(0.7);
  held->holdCurve(drawn.data(), nullptr, 0, nullptr, nullptr);
  saved.reset(new HarshbloomState(*asked));
  held->applyTo(*saved, nullptr, nullptr);
  const HarshbloomState& factory = *HarshbloomPrograms::factory(21);
  EXPECT_EQ(0, memcmp(saved->values, factory.values, sizeof saved->values));
  EXPECT_EQ(0, memcmp(saved->curve, drawn.data(), sizeof saved->curve));
  EXPECT_STREQ(saved->name, factory.name);
  EXPECT_STREQ(saved->config.getText(Rawnfield::PlugConfig::kLastProgramFile), "/kept.rn");
}

}  // namespace
