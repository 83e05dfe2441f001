// How the tests run Ardour's tools: the processor's flags without
// AVX-512, a HOME of each command's own, a command that hangs stopped and
// run again.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "ardour_run.h"

namespace {

// The processor's flags as the kernel lists them.
std::set<std::string> cpuFlags() {
  std::ifstream in("/proc/cpuinfo");
  for (std::string line; std::getline(in, line);)
    if (line.compare(0, 5, "flags") == 0) {
      std::istringstream words(line.substr(line.find(':') + 1));
      std::set<std::string> flags;
      for (std::string w; words >> w;) flags.insert(w);
      return flags;
    }
  return {};
}

// The flags agree with the kernel's list of the processor's (which holds
// AVX only where the system saves its registers), and never name AVX-512.
TEST(ArdourRun, TheFlagsAreTheProcessorsWithoutAvx512) {
  const std::set<std::string> cpu = cpuFlags();
  if (cpu.empty()) GTEST_SKIP() << "no /proc/cpuinfo flags";
  const std::string text = ardour::fpuFlagsWithoutAvx512();
  ASSERT_FALSE(text.empty());
  const unsigned flags = static_cast<unsigned>(std::stoul(text));
  EXPECT_EQ(flags & 0x80u, 0u) << "AVX-512F is set";
  EXPECT_EQ(flags & 0x20u, 0u) << "NEON on this processor";
  struct Bit {
    unsigned bit;
    const char* flag;
  } bits[] = {{0x1, "sse"}, {0x4, "sse"}, {0x8, "sse2"}, {0x10, "avx"}, {0x40, "fma"}};
  for (const Bit& b : bits)
    EXPECT_EQ((flags & b.bit) != 0, cpu.count(b.flag) != 0) << b.flag << " in " << text;
  // Every processor with SSE2 that this runs on lets denormals be zero.
  if (cpu.count("sse2")) {
    EXPECT_NE(flags & 0x2u, 0u) << text;
  }
}

// Each command (each try of it) sees the flags and a HOME of its own, and
// Ardour's configuration folders under it.
TEST(ArdourRun, EachCommandHasTheFlagsAndAHomeOfItsOwn) {
  std::string first, second;
  const std::string show = "echo \"$ARDOUR_FPU_FLAGS $HOME $XDG_CONFIG_HOME\"; test -d \"$HOME\"";
  ASSERT_EQ(ardour::run(show, &first, 20, 1), 0) << first;
  ASSERT_EQ(ardour::run(show, &second, 20, 1), 0) << second;
  std::istringstream a(first), b(second);
  std::string flagsA, homeA, configA, flagsB, homeB, configB;
  a >> flagsA >> homeA >> configA;
  b >> flagsB >> homeB >> configB;
  EXPECT_EQ(flagsA, ardour::fpuFlagsWithoutAvx512());
  EXPECT_EQ(configA, homeA + "/.config");
  EXPECT_NE(homeA, homeB) << "two commands share a HOME";
  EXPECT_NE(homeA.find("hb-ardour-"), std::string::npos) << homeA;
  // Quotes in the command reach the shell as written.
  std::string said;
  EXPECT_EQ(ardour::run("printf '%s\\n' 'it'\"'\"'s'", &said, 20, 1), 0);
  EXPECT_EQ(said, "it's\n");
}

// A command that hangs is stopped after the bound and run again, each try
// said in the log; one that fails is not run again.
TEST(ArdourRun, AHangIsStoppedAndRunAgainAFailureIsNot) {
  std::string log;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ardour::run("echo try; sleep 100", &log, 1, 2), 124);
  const double took =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(took, 30.0);
  EXPECT_GE(took, 2.0);
  EXPECT_EQ(log, "try\n(Ardour hung; stopped after 1 s and run again)\ntry\n(Ardour hung; stopped after 1 s)\n");
  EXPECT_EQ(ardour::run("echo once; exit 3", &log, 20, 3), 3);
  EXPECT_EQ(log, "once\n");
}

}  // namespace
