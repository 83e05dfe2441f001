// Builds of the whole effect loaded side by side (effect_module.so of this
// tree and of an older one), and the signal the comparisons play through
// them: two tones, loud enough for the stages to clip.
#pragma once

#include <dlfcn.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "effect_module.h"

namespace effect_builds {

constexpr double kRate = 48000.0;
constexpr int kSignalFrames = 48000;

struct Build {
  std::string name;
  decltype(&hbBenchCreate) create = nullptr;
  decltype(&hbBenchProgram) program = nullptr;
  decltype(&hbBenchParameter) parameter = nullptr;
  decltype(&hbBenchProcess) process = nullptr;
  decltype(&hbBenchDestroy) destroy = nullptr;
  decltype(&hbBenchProgramCount) programCount = nullptr;
};

// Loads the module at path; says why on stderr when it cannot. A build
// without single parameter changes is taken when withParameter is false.
inline bool load(const char* path, const char* name, Build& b, bool withParameter = true) {
  // Local and deep binding: each module keeps to its own copy of the effect.
  void* h = dlopen(path, RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
  if (!h) {
    std::fprintf(stderr, "cannot load %s: %s\n", path, dlerror());
    return false;
  }
  b.name = name;
  b.create = reinterpret_cast<decltype(b.create)>(dlsym(h, "hbBenchCreate"));
  b.program = reinterpret_cast<decltype(b.program)>(dlsym(h, "hbBenchProgram"));
  b.parameter = reinterpret_cast<decltype(b.parameter)>(dlsym(h, "hbBenchParameter"));
  b.process = reinterpret_cast<decltype(b.process)>(dlsym(h, "hbBenchProcess"));
  b.destroy = reinterpret_cast<decltype(b.destroy)>(dlsym(h, "hbBenchDestroy"));
  b.programCount = reinterpret_cast<decltype(b.programCount)>(dlsym(h, "hbBenchProgramCount"));
  if (!b.create || !b.program || (withParameter && !b.parameter) || !b.process || !b.destroy ||
      !b.programCount) {
    std::fprintf(stderr, "%s lacks the benchmark interface\n", path);
    return false;
  }
  return true;
}

struct Signal {
  Signal() : left(kSignalFrames), right(kSignalFrames) {
    for (int i = 0; i < kSignalFrames; ++i) {
      const double t = i / kRate;
      left[i] = 0.7 * std::sin(2.0 * 3.141592653589793 * 110.0 * t);
      right[i] = 0.5 * std::sin(2.0 * 3.141592653589793 * 165.0 * t);
    }
  }
  std::vector<double> left, right;
};

inline const Signal& signal() {
  static const Signal s;
  return s;
}

}  // namespace effect_builds
