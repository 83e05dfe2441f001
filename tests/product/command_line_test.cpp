// The program's command line, from outside: what --help and --version
// print, that they and a refused option start nothing (no window, no
// audio, no file written), and that a program without sound cards says
// so in one line.

#include <sys/stat.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "HarshbloomVersion.h"
#include "app_usage.h"
#include "run_program.h"

namespace {

using AppUsage::Action;

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// ---- The parsing alone

struct ParseCase {
  std::vector<const char*> args;
  Action action;
  std::vector<std::string> files;
};

TEST(CommandLineParse, OptionsAndFiles) {
  const ParseCase cases[] = {
      {{}, Action::kRun, {}},
      {{"a.rn", "b.rn"}, Action::kRun, {"a.rn", "b.rn"}},
      {{"--help"}, Action::kHelp, {}},
      {{"-h"}, Action::kHelp, {}},
      {{"--version"}, Action::kVersion, {}},
      {{"-V"}, Action::kVersion, {}},
      // An option anywhere counts; the first of the two wins.
      {{"a.rn", "--help"}, Action::kHelp, {}},
      {{"--version", "--help"}, Action::kVersion, {}},
      // A name that starts with "-" is an option, a lone "-" too...
      {{"-x"}, Action::kRefuse, {}},
      {{"-"}, Action::kRefuse, {}},
      {{"--helpme"}, Action::kRefuse, {}},
      {{"-hV"}, Action::kRefuse, {}},
      // ...and refused whatever else the line holds.
      {{"--help", "-x"}, Action::kRefuse, {}},
      // After "--", names alone, whatever they start with.
      {{"--", "-x", "--help"}, Action::kRun, {"-x", "--help"}},
      {{"a.rn", "--", "--"}, Action::kRun, {"a.rn", "--"}},
  };
  for (const ParseCase& c : cases) {
    std::vector<const char*> argv{"harshbloom"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    std::string shown;
    for (const char* a : c.args) shown += std::string(" ") + a;
    const AppUsage::CommandLine line = AppUsage::Parse(int(argv.size()), argv.data());
    EXPECT_EQ(int(line.action), int(c.action)) << shown;
    EXPECT_EQ(line.files, c.files) << shown;
    EXPECT_EQ(line.error.empty(), c.action != Action::kRefuse) << shown;
  }
}

TEST(CommandLineParse, UsageFitsATerminal) {
  const std::string usage = AppUsage::Usage();
  size_t start = 0;
  for (size_t end; (end = usage.find('\n', start)) != std::string::npos; start = end + 1)
    EXPECT_LE(end - start, 79u) << usage.substr(start, end - start);
  EXPECT_EQ(start, usage.size()) << "the usage ends in a line end";
}

// ---- The program itself

struct AnswerCase {
  std::vector<std::string> args;
  int status;
  bool help, version, refused;
};

// Each answer is given at once, on the stream it belongs to, and nothing
// of the program starts: it writes no settings and no kept program, and
// says nothing of audio, MIDI or a display.
TEST(ProgramCommandLine, AnswersTheCommandLineWithoutStarting) {
  const std::string version = "harshbloom " HB_PACKAGE_VERSION "\n"
                              "The effect's own identity: Rawnfield Harshbloom Version 1.1.0.5302\n";
  const AnswerCase cases[] = {
      {{"--help"}, 0, true, false, false},
      {{"-h"}, 0, true, false, false},
      {{"--version"}, 0, false, true, false},
      {{"-V"}, 0, false, true, false},
      {{"-x"}, 2, false, false, true},
      {{"--no-such-option"}, 2, false, false, true},
      {{"program.rn", "-"}, 2, false, false, true},
  };
  for (const AnswerCase& c : cases) {
    const std::string shown = c.args.back();
    ProgramHome home;
    const ProgramRun r = home.run(c.args, 30);
    ASSERT_TRUE(r.ended) << shown << ": the program did not end by itself\n" << r.err;
    EXPECT_EQ(r.status, c.status) << shown;
    if (c.help) {
      EXPECT_EQ(r.out, AppUsage::Usage()) << shown;
    }
    if (c.version) {
      EXPECT_EQ(r.out, version) << shown;
    }
    if (c.refused) {
      EXPECT_EQ(r.out, "") << shown;
      EXPECT_EQ(r.err, "harshbloom: unknown option '" + shown +
                           "' (a file whose name starts with '-' comes after '--')\n\n" +
                           AppUsage::Usage())
          << shown;
    } else {
      EXPECT_EQ(r.err, "") << shown;
    }
    EXPECT_EQ(home.files(), std::vector<std::string>{}) << shown << ": the program started";
  }
}

// A name after "--" is a file, even one that reads as an option: the
// program starts, is offered it, and says it opens none.
TEST(ProgramCommandLine, TakesANameAfterTheOptionsEndAsAFile) {
  ProgramHome home;
  const ProgramRun r = home.run({"--", "--help"}, 60, "could not be opened");
  ASSERT_TRUE(r.ended) << r.err;
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.find("Usage:"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("The document \"" + home.path() + "/home/--help\" could not be opened."),
            std::string::npos)
      << r.err;
}

// Without a sound card and without an audio server, the program starts all
// the same and says so in one line; what the ALSA library says while the
// devices are looked at stays off standard error.
TEST(ProgramCommandLine, WithoutSoundCardsSaysSoInOneLine) {
  ProgramHome home;
  const ProgramRun r = home.run({}, 60, "Audio is unavailable");
  ASSERT_TRUE(r.ended) << r.err;
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Count(r.err, "Audio is unavailable"), 1u) << r.err;
  EXPECT_EQ(Count(r.err, "ALSA lib"), 0u) << r.err;
  struct stat st;
  if (stat("/dev/snd", &st) != 0) {
    // Every line is one the program means: the window's absence, MIDI's,
    // audio's.
    EXPECT_LE(Count(r.err, "\n"), 3u) << r.err;
  }
}

}  // namespace
