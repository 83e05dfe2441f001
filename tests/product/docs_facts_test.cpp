// The numbers the README, docs/ and the software centre's metadata state,
// against the build: the presets and their category headings, the
// parameters and the plug-in's controls, the package's version and the
// effect's own identity. Each is counted where the build keeps it (the
// effect, the plug-in's generated description, the program's --version),
// and every statement of it in the texts must agree.

#include <string.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Harshbloom.h"
#include "HarshbloomVersion.h"
#include "VersionInfo.h"
#include "run_program.h"

namespace {

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// What the build holds.
struct Facts {
  int programSlots = 0, headings = 0, presets = 0, parameters = 0;
  int ttlPresets = 0, ttlBanks = 0, ttlControls = 0;
  std::string version, identity;
};

Facts FromTheBuild() {
  Facts f;
  std::unique_ptr<Harshbloom> fx = std::make_unique<Harshbloom>();
  f.programSlots = fx->NPresets();
  for (int i = 0; i < fx->NPresets(); ++i)
    if (std::string(fx->GetPresetName(i)).rfind("### ", 0) == 0) ++f.headings;
  f.presets = f.programSlots - f.headings;
  f.parameters = fx->NParams();
  const std::string presets = Read(HB_LV2_BUNDLE "/presets.ttl");
  f.ttlPresets = int(Count(presets, "a pset:Preset"));
  f.ttlBanks = int(Count(presets, "a pset:Bank"));
  f.ttlControls = int(Count(Read(HB_LV2_BUNDLE "/harshbloom.ttl"), "a lv2:InputPort, lv2:ControlPort"));
  // The version as the program itself says it.
  ProgramHome home;
  const ProgramRun r = home.run({"--version"}, 30);
  std::smatch m;
  if (std::regex_search(r.out, m, std::regex("^harshbloom (\\S+)\n.*identity: .* Version (\\S+)\n")))
    f.version = m[1], f.identity = m[2];
  return f;
}

// The texts a user or a packager reads.
const char* const kTexts[] = {
    "README.md", "docs/manual.md", "docs/plugin.md", "docs/developer.md",
    "packaging/com.rawnfield.harshbloom.metainfo.xml",
};

struct Statement {
  std::string what;   // the fact, as the failure names it
  std::regex pattern; // its first group is the number stated
  std::string expected;
};

TEST(Docs, StateTheNumbersOfTheBuild) {
  const Facts f = FromTheBuild();
  // The build agrees with itself first: the plug-in's presets and banks are
  // the effect's presets and headings.
  ASSERT_GT(f.presets, 0);
  EXPECT_EQ(f.ttlPresets, f.presets);
  EXPECT_EQ(f.ttlBanks, f.headings);
  ASSERT_EQ(f.version, HB_PACKAGE_VERSION) << "harshbloom --version";
  ASSERT_EQ(f.identity, Rawnfield::VersionInfo().getFullName().substr(strlen("Harshbloom ")));

  const std::string majorMinor = f.version.substr(0, f.version.rfind('.'));
  const auto icase = std::regex::ECMAScript | std::regex::icase;
  const Statement statements[] = {
      {"presets", std::regex("\\b(\\d+) (?:factory )?presets\\b"), std::to_string(f.presets)},
      {"factory programs", std::regex("\\b(\\d+) factory programs\\b"), std::to_string(f.presets)},
      {"category headings", std::regex("\\b(\\d+) (?:category headings|categories|banks)\\b"),
       std::to_string(f.headings)},
      {"program slots", std::regex("\\b(\\d+) program slots\\b"), std::to_string(f.programSlots)},
      {"parameters", std::regex("\\b(\\d+) parameters\\b"), std::to_string(f.parameters)},
      {"plug-in controls", std::regex("\\b(\\d+) controls\\b"), std::to_string(f.ttlControls)},
      {"the package's version", std::regex("version,? (\\d+\\.\\d+\\.\\d+)(?![.\\d])", icase),
       f.version},
      {"the package's version", std::regex("harshbloom_(\\d+\\.\\d+\\.\\d+)_"), f.version},
      {"the plug-in's version", std::regex("version,? (\\d+\\.\\d+)(?![.\\d])", icase),
       majorMinor},
      {"the effect's identity", std::regex("version (\\d+\\.\\d+\\.\\d+\\.\\d+)", icase),
       f.identity},
  };
  std::map<std::string, int> stated;
  for (const char* name : kTexts) {
    const std::string text = Read(std::string(HB_SOURCE_DIR "/") + name);
    ASSERT_FALSE(text.empty()) << name;
    for (const Statement& s : statements) {
      for (std::sregex_iterator it(text.begin(), text.end(), s.pattern), end; it != end; ++it) {
        ++stated[s.what];
        const size_t line = 1 + std::count(text.begin(), text.begin() + it->position(), '\n');
        EXPECT_EQ((*it)[1].str(), s.expected)
            << name << ":" << line << " says \"" << it->str() << "\" of the " << s.what;
      }
    }
  }
  // Each of these is stated somewhere, so the comparison is not empty.
  for (const char* what : {"presets", "category headings", "parameters", "plug-in controls",
                           "the package's version", "the effect's identity"})
    EXPECT_GT(stated[what], 0) << "no text states the " << what;
}

}  // namespace
