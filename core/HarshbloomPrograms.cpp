/*
 * Builds the factory programs once, as HarshbloomStates, and answers lookups into them.
 * makeFactory asks each program for its curve and values through a distortion made just for this.
 * It keeps each result whose length matches a state, and stamps it with this build's version
 * configuration and the program's name. factoryStates keeps the list in a function-local static,
 * so the first caller builds it and every later call shares it. choose() adds the rule that
 * headings are not programs.
 */
#include "HarshbloomPrograms.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "Distortion.h"
#include "DistortionDataProvider.h"
#include "VersionInfo.h"
#include "programs/HarshbloomProgram.h"

namespace {

std::vector<HarshbloomState> makeFactory() {
  std::vector<HarshbloomState> states;
  const std::vector<Rawnfield::HarshbloomProgram> programs =
      Rawnfield::HarshbloomProgram::getFactoryPrograms();
  // The built-in curves come from a distortion of its own, dropped once
  // they are read.
  auto provider = std::make_unique<Rawnfield::DistortionDataProvider>();
  auto distortion = std::make_unique<Rawnfield::Distortion>(*provider);
  distortion->init();
  const Rawnfield::PlugConfig config(Rawnfield::VersionInfo::mMajor, Rawnfield::VersionInfo::mMinor,
                                     Rawnfield::VersionInfo::mBuild,
                                     Rawnfield::VersionInfo::mRevision);
  states.reserve(programs.size());
  for (const Rawnfield::HarshbloomProgram& program : programs) {
    // The curve of the program's type, then its values.
    const std::vector<double> data = program.getDataVector(*distortion);
    // A program whose data is not exactly curve plus values is skipped, so count() can be lower
    // than the number of programs.
    if (data.size() != static_cast<size_t>(HarshbloomState::kValueCount)) continue;
    HarshbloomState state;
    // The data holds the kCurveSize curve points first, then the parameter values.
    memcpy(state.curve, data.data(), sizeof state.curve);
    memcpy(state.values, data.data() + HarshbloomState::kCurveSize, sizeof state.values);
    state.config = config;
    state.setName(program.getProgramName().c_str());
    states.push_back(state);
  }
  return states;
}

const std::vector<HarshbloomState>& factoryStates() {
  // The language initialises a function-local static once, even when several threads make the
  // first call together.
  static const std::vector<HarshbloomState> states = makeFactory();
  return states;
}

}  // namespace

namespace HarshbloomPrograms {

int count() {
  return static_cast<int>(factoryStates().size());
}

const HarshbloomState* factory(int index) {
  const std::vector<HarshbloomState>& states = factoryStates();
  // A negative index or one at or past the size gives null.
  return index >= 0 && index < static_cast<int>(states.size()) ? &states[static_cast<size_t>(index)]
                                                                : nullptr;
}

}  // namespace HarshbloomPrograms

namespace HarshbloomPrograms {

std::string headingLabel(const std::string& name) {
  const size_t first = name.find_first_not_of("# ");
  const size_t last = name.find_last_not_of("# ");
  // "## Leads ##" gives first = 3 and last = 7, so substr(3, 5) is "Leads". A name made only of
  // '#' and spaces is returned whole.
  return first == std::string::npos ? name : name.substr(first, last - first + 1);
}

const HarshbloomState* choose(int index, char* why, size_t whySize) {
  const HarshbloomState* program = factory(index);
  if (!program) {
    // snprintf cuts the reason short to fit whySize.
    snprintf(why, whySize, "a program it does not have was chosen");
    return nullptr;
  }
  if (!isHeading(program->name)) return program;
  // The label read in place, as headingLabel() gives it.
  const char* label = program->name + strspn(program->name, "# ");
  int len = static_cast<int>(strlen(label));
  while (len > 0 && (label[len - 1] == '#' || label[len - 1] == ' ')) --len;
  snprintf(why, whySize, "program %d, \"%.*s\", is the heading of the programs after it, not a program",
           index, len, label);
  return nullptr;
}

}  // namespace HarshbloomPrograms
