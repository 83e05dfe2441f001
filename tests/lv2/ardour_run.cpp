#include "ardour_run.h"

#include <gtest/gtest.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace ardour {

std::string fpuFlagsWithoutAvx512() {
#if defined(__x86_64__) || defined(__i386__)
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return std::string();
  unsigned flags = 0;
  const bool sse = d & (1u << 25), sse2 = d & (1u << 26);
  if (sse) flags |= 0x1 | 0x4;  // flush to zero comes with SSE
  if (sse2) flags |= 0x8;
  // Denormals are zero: the control register's mask, as FXSAVE stores it,
  // says whether the processor has the bit.
  if (d & (1u << 24)) {
    alignas(16) unsigned char area[512];
    memset(area, 0, sizeof area);
    __asm__ __volatile__("fxsave %0" : "=m"(area));
    uint32_t mask;
    memcpy(&mask, area + 28, sizeof mask);
    if (mask & 0x40) flags |= 0x2;
  }
  // AVX only where the system saves its registers.
  const bool osxsave = c & (1u << 27);
  uint64_t enabled = 0;
  if (osxsave) {
    unsigned lo, hi;
    __asm__ __volatile__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    enabled = (static_cast<uint64_t>(hi) << 32) | lo;
  }
  if ((c & (1u << 28)) && (enabled & 0x6) == 0x6) flags |= 0x10;
  if (c & (1u << 12)) flags |= 0x40;
  // AVX-512F (0x80) is what is left out.
  return std::to_string(flags);
#else
  return std::string();
#endif
}

std::string commandPrefix(const std::string& home) {
  std::string prefix;
  const std::string flags = fpuFlagsWithoutAvx512();
  if (!flags.empty()) prefix += "ARDOUR_FPU_FLAGS=" + flags + " ";
  // Where Ardour keeps its configuration, caches and data: under the HOME.
  prefix += "HOME='" + home + "' XDG_CONFIG_HOME='" + home + "/.config' XDG_CACHE_HOME='" + home +
            "/.cache' XDG_DATA_HOME='" + home + "/.local/share' ";
  return prefix;
}

int run(const std::string& command, std::string* log, int hangSeconds, int tries) {
  log->clear();
  int status = -1;
  for (int attempt = 1; attempt <= tries; ++attempt) {
    std::string folder = ::testing::TempDir() + "hb-ardour-XXXXXX";
    if (!mkdtemp(&folder[0])) {
      *log += "no folder for Ardour's HOME\n";
      return -1;
    }
    const std::string output = folder + "/said.txt";
    // The command inside single quotes.
    std::string quoted;
    for (char ch : command) quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    // timeout ends the command's whole process group, Ardour's children too.
    const std::string line = "timeout -k 10 " + std::to_string(hangSeconds) + " env " +
                             commandPrefix(folder + "/home") + "sh -c '" + quoted + "' > '" +
                             output + "' 2>&1";
    const int raw = system(("mkdir -p '" + folder + "/home' && " + line).c_str());
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::ifstream in(output);
    std::stringstream said;
    said << in.rdbuf();
    *log += said.str();
    if (system(("rm -rf '" + folder + "'").c_str()) != 0) *log += "(its folder stays: " + folder + ")\n";
    // 124: stopped after the bound; 137: killed after it.
    if (status != 124 && status != 137) return status;
    *log += "(Ardour hung; stopped after " + std::to_string(hangSeconds) + " s" +
            (attempt < tries ? " and run again)\n" : ")\n");
  }
  return status;
}

}  // namespace ardour
