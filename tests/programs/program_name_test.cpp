// A loaded program name longer than 32 bytes is cut there, or before the
// UTF-8 character that the cut would split, so that the name stays valid
// text.
#include <gtest/gtest.h>

#include <string>

#include "programs/HarshbloomProgram.h"

namespace {

std::string loadedName(const std::string& name) {
  Rawnfield::HarshbloomProgram program;
  std::string curve;
  program.loadProgramText("[Harshbloom_Program]\nName = " + name + ";\nGate = 0.5;\n", curve);
  return program.getProgramName();
}

}  // namespace

TEST(ProgramName, ALongNameIsCutOnACharacterBoundary) {
  const std::string a31(31, 'a'), a30(30, 'a'), a29(29, 'a');
  const struct {
    std::string name;
    std::string loaded;
  } cases[] = {
      {a31 + "\xC3\xA9" + "x", a31},                         // 2 bytes across byte 32
      {a30 + "\xE2\x82\xAC" + "x", a30},                     // 3 bytes, 2 of them past it
      {a31 + "\xE2\x82\xAC", a31},                           // 3 bytes, 1 byte before it
      {a29 + "\xF0\x9D\x84\x9E" + "x", a29},                 // 4 bytes across it
      {a30 + "\xC3\xA9" + "xyz", a30 + "\xC3\xA9"},          // ends on the boundary
      {std::string(16, '\0'), ""},                          // no name: the default stays
      {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},            // short names whole
      {a31 + "\xE9" + "b", a31 + "\xE9"},                    // another encoding: bytes
      {std::string(40, 'n'), std::string(32, 'n')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string want = c.loaded.empty() ? "Basic Distortion" : c.loaded;
    EXPECT_EQ(loadedName(c.name), want);
  }
}
