// The plug-in's editor module holds the editor and its light model, and
// nothing of the effect: no symbol of the engine (the effect class and its
// rooms that run the chain) or of the units (the processing units and the
// filter designs), among the symbols it exports or among all it holds. The
// same reading finds them in the DSP module, which must hold them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The demangled names of the symbols a module defines: its dynamic symbols,
// or all of its symbol table ("" for a module whose table is stripped).
std::vector<std::string> definedSymbols(const std::string& module, bool dynamic) {
  const std::string command =
      "nm -C --defined-only " + std::string(dynamic ? "-D " : "") + "'" + module + "' 2>&1";
  std::vector<std::string> names;
  FILE* nm = popen(command.c_str(), "r");
  if (!nm) return names;
  char line[8192];
  while (fgets(line, sizeof line, nm)) {
    std::string s = line;
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    // "<address> <type> <name>"
    const size_t first = s.find(' ');
    const size_t second = first == std::string::npos ? first : s.find(' ', first + 1);
    if (second == std::string::npos) continue;
    names.push_back(s.substr(second + 1));
  }
  pclose(nm);
  return names;
}

bool isWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Whether `name` names the class or namespace `word` unqualified (not as
// X::word), as a whole word.
bool namesUnqualified(const std::string& name, const std::string& word) {
  for (size_t at = name.find(word); at != std::string::npos; at = name.find(word, at + 1)) {
    const size_t end = at + word.size();
    if (end < name.size() && isWordChar(name[end])) continue;
    if (at > 0 && (isWordChar(name[at - 1]) || name[at - 1] == ':')) continue;
    return true;
  }
  return false;
}

// Whether `name` names Rawnfield::unit as a whole word.
bool namesUnit(const std::string& name, const std::string& unit) {
  const std::string q = "Rawnfield::" + unit;
  for (size_t at = name.find(q); at != std::string::npos; at = name.find(q, at + 1)) {
    const size_t end = at + q.size();
    if (end >= name.size() || !isWordChar(name[end])) return true;
  }
  return false;
}

// The engine: the effect class, and the rooms that run or feed the chain
// (the factory programs' curves come from the units).
const char* const kEngine[] = {"Harshbloom", "HarshbloomEngine", "HarshbloomChanges",
                               "HarshbloomPrograms", "HarshbloomDisplays"};
// The processing units and what only they use.
const char* const kUnits[] = {
    "ADSR",           "AudioProcessingUnit", "BandSplitFilter",  "BiquadFilter",
    "BitCrasher",     "DistoFxUnit",         "Distortion",       "DistortionDataProvider",
    "DistortionFx",   "DumpExpand",          "DynShaper",        "EnvFollower",
    "Eq4Band",        "EqBand",              "Equalizer",        "FilterSet",
    "FilterUnit",     "FmModulator",         "FxTester",         "HardcoreBass",
    "HqFilterUnit",   "IRnFilter",           "InputProcessor",   "KIT_Resampler",
    "LookUp",         "Modulator",           "NoiseGate",        "OscFilterBank",
    "OscFilterUnit",  "Oversampler",         "Phaser",           "PitchEnvelope",
    "PolyBLEP",       "RingModulator",       "RnBypassFilter",   "RnFilterPaulKellett",
    "RnWaveForms",    "Sampler",             "Saturator",        "ShelfEqualizer",
    "Smoother",       "SmpRateConverter",    "SoftClipper",      "StateVariableFilter",
    "SubBandProcessor", "TempoDelay",        "WaveTable",        "WaveTableOsc",
    "WaveformProvider", "WorkBuffer",        "Settling",         "StoredCurves",
};

// Why a symbol is the effect's ("" when it is not): the engine, a unit, or
// the filter designs (whose parameter descriptors alone the parameter
// table shares: a mapping of control values with its value texts, no
// design).
bool isDescriptor(const std::string& name, size_t at) {
  for (const char* d : {"Dsp::ParamInfo", "Dsp::(anonymous namespace)::fixed"})
    if (name.compare(at, strlen(d), d) == 0) return true;
  return false;
}

std::string effectPart(const std::string& symbol) {
  // The symbol's own name, without the types of its parameters: a function
  // of the editor that takes the effect's type is the editor's.
  const std::string anonymous = "(anonymous namespace)";
  size_t open = symbol.find('(');
  while (open != std::string::npos && symbol.compare(open, anonymous.size(), anonymous) == 0)
    open = symbol.find('(', open + anonymous.size());
  const std::string name = symbol.substr(0, open);
  for (const char* e : kEngine)
    if (namesUnqualified(name, e)) return std::string("the engine (") + e + ")";
  for (const char* u : kUnits)
    if (namesUnit(name, u)) return std::string("a unit (") + u + ")";
  for (size_t at = name.find("Dsp::"); at != std::string::npos; at = name.find("Dsp::", at + 1)) {
    if (at > 0 && (isWordChar(name[at - 1]) || name[at - 1] == ':')) continue;
    if (!isDescriptor(name, at)) return "a filter design (Dsp)";
  }
  return std::string();
}

// The module's symbols that are the effect's, with why: "why: name" each.
std::vector<std::string> effectSymbols(const std::vector<std::string>& names) {
  std::vector<std::string> found;
  for (const std::string& n : names) {
    const std::string why = effectPart(n);
    if (!why.empty()) found.push_back(why + ": " + n);
  }
  return found;
}

const std::string kEditorModule = std::string(HB_LV2_BUNDLE) + "/harshbloom_ui.so";
const std::string kDspModule = std::string(HB_LV2_BUNDLE) + "/harshbloom.so";

TEST(EditorModule, HoldsNoSymbolOfTheEngineOrTheUnits) {
  const std::vector<std::string> exported = definedSymbols(kEditorModule, true);
  ASSERT_FALSE(exported.empty()) << kEditorModule;
  EXPECT_NE(std::find(exported.begin(), exported.end(), "lv2ui_descriptor"), exported.end());
  EXPECT_EQ(effectSymbols(exported), std::vector<std::string>());

  const std::vector<std::string> held = definedSymbols(kEditorModule, false);
  if (held.size() == 1 && held[0].find("no symbols") != std::string::npos)
    GTEST_SKIP() << "the module's symbol table is stripped";
#if defined(HB_SANITIZER_BUILD)
  // A sanitizer registers every global of each object the module links,
  // which keeps them all (the code stays out): the plain build says what
  // the module holds.
  GTEST_SKIP() << "a sanitizer's build keeps the globals of every object linked";
#endif
  // What it is for is there.
  bool editor = false;
  for (const std::string& n : held) editor = editor || n.find("HarshbloomEditor::") == 0;
  EXPECT_TRUE(editor) << "no symbol of the editor in " << kEditorModule;
  const std::vector<std::string> found = effectSymbols(held);
  EXPECT_TRUE(found.empty()) << found.size() << " symbols of the effect, the first "
                             << found.front();
}

// The reading itself: the DSP module, which is the effect, shows the engine,
// the units and the filter designs; names that only look alike are not
// taken for them.
TEST(EditorModule, TheReadingFindsTheEffectWhereItIs) {
  const std::vector<std::string> held = definedSymbols(kDspModule, false);
  if (held.size() == 1 && held[0].find("no symbols") != std::string::npos)
    GTEST_SKIP() << "the module's symbol table is stripped";
  bool engine = false, unit = false, design = false;
  for (const std::string& n : held) {
    const std::string why = effectPart(n);
    engine = engine || why.find("the engine") == 0;
    unit = unit || why.find("a unit") == 0;
    design = design || why.find("a filter design") == 0;
  }
  EXPECT_TRUE(engine);
  EXPECT_TRUE(unit);
  EXPECT_TRUE(design);
  const struct {
    const char* name;
    bool effect;
  } rows[] = {
      {"Harshbloom::Reset()", true},
      {"vtable for Harshbloom", true},
      {"HarshbloomEngine::process(double const* const*, double**, int)", true},
      {"Rawnfield::Distortion::setType(double)", true},
      {"typeinfo for Rawnfield::DistoFxUnit", true},
      {"Dsp::Filter::findParamId(int) const", true},
      {"HarshbloomState::read(ByteChunk const&, int, int*, std::string*)", false},
      {"HarshbloomParams::plainOf(int, double)", false},
      {"Rawnfield::Harshbloom::kNumProgramValues", false},
      {"Rawnfield::Types::kDistortionTypeNames", false},
      {"Rawnfield::DistortionCurves", false},
      {"Dsp::ParamInfo::Log_toNativeValue(double) const", false},
      {"Dsp::(anonymous namespace)::fixed(double, int)", false},
      {"Dsp::(anonymous namespace)::runPairWidest(int)", true},
      {"Dsp::ParamInfo::ParamInfo(Dsp::ParamId, char const*)", false},
      {"HarshbloomCoreModel::HarshbloomCoreModel(Harshbloom&)", false},
      {"std::vector<Rawnfield::LookUp*>::push_back(Rawnfield::LookUp* const&)", true},
      {"HarshbloomEditor::build()", false},
  };
  for (const auto& r : rows) EXPECT_EQ(!effectPart(r.name).empty(), r.effect) << r.name;
}

}  // namespace
