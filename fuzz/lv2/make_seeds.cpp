// Writes the seed corpus of lv2_restore_fuzz: every saved property whole,
// retyped, cut and spliced with values a state must survive.
//   build/fuzz/lv2/lv2_make_seeds fuzz/lv2/corpus
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "lv2_host.h"
#include "state_props.h"

namespace {

void write(const std::string& dir, const std::string& name, int prop, int mode, int offset,
           const std::string& bytes) {
  std::string s;
  s += static_cast<char>(prop);
  s += static_cast<char>(mode);
  s += static_cast<char>(offset >> 8);
  s += static_cast<char>(offset & 0xff);
  s += bytes;
  std::ofstream(dir + "/" + name, std::ios::binary) << s;
}

std::string doubles(std::initializer_list<double> values) {
  std::string s;
  for (double v : values) s.append(reinterpret_cast<const char*>(&v), sizeof v);
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: lv2_make_seeds <folder>\n");
    return 2;
  }
  const std::string dir = argv[1];
  lv2host::Instance plug(44100.0);
  lv2host::Stereo in = lv2host::testSignal(64, 44100.0), out(64);
  plug.runBlock(in.l.data(), in.r.data(), out.l.data(), out.r.data(), 64);
  const std::vector<StateProp> props = savedProps(plug);
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (size_t k = 0; k < props.size(); ++k) {
    const std::string v = props[k].value;
    const std::string n = "p" + std::to_string(k) + "_";
    const int key = static_cast<int>(k);
    write(dir, n + "whole", key, 0, 0, v);
    write(dir, n + "as_string", key, 1 + 4 * 1, 0, v);
    write(dir, n + "as_int", key, 1 + 4 * 2, 0, std::string("\x07\0\0\0", 4));
    write(dir, n + "cut", key, 0, 0, v.substr(0, v.size() / 2));
    write(dir, n + "left_out", key, 3, 0, v.substr(0, 16));
    if (v.size() > 64) {
      // Odd numbers inside an otherwise whole value: every eighth byte
      // offset of the value is reachable, so the curve and the parameters
      // of a state chunk are.
      for (int at : {0, 650, 700, 1162, 1200})
        write(dir, n + "splice_" + std::to_string(at), key, 2, at, doubles({nan, inf, -inf, 1e308, -0.0}));
    }
  }
  printf("wrote seeds for %zu properties\n", props.size());
  return 0;
}
