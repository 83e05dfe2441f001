// The plug-in's DSP module played alone, by a host of its own that needs
// nothing but the C library and libsndfile (so that it builds for any
// processor): the module loaded from its bundle, the control ports set to a
// factory program's values, a file run through it in blocks.
//
//   lv2_dsp_probe MODULE PROGRAM BLOCK IN.wav OUT.wav
//   lv2_dsp_probe --signal OUT.wav RATE SECONDS   (a test signal)
//   lv2_dsp_probe --compare A.wav B.wav           (how two renders differ)
//   lv2_dsp_probe --program-file PROGRAM OUT      (a factory program's file)
//
// The output is written as 32-bit floats, the ports' own samples.

#include <dlfcn.h>
#include <lv2/core/lv2.h>
#include <lv2/urid/urid.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Harshbloom.h"
#include "HarshbloomLv2.h"

namespace {

std::vector<std::string> gUris;

LV2_URID mapUri(LV2_URID_Map_Handle, const char* uri) {
  for (size_t i = 0; i < gUris.size(); ++i)
    if (gUris[i] == uri) return static_cast<LV2_URID>(i + 1);
  gUris.push_back(uri);
  return static_cast<LV2_URID>(gUris.size());
}

// Tones, a swell and a little noise, made with integer steps and products
// only: the same samples wherever it runs.
int writeSignal(const char* path, int rate, double seconds) {
  SF_INFO info = {};
  info.samplerate = rate;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* f = sf_open(path, SFM_WRITE, &info);
  if (!f) return 1;
  const long n = static_cast<long>(seconds * rate);
  std::vector<float> frames(static_cast<size_t>(2 * n));
  uint32_t noise = 1;
  for (long i = 0; i < n; ++i) {
    const double swell = 0.2 + 0.8 * static_cast<double>(i % 24000) / 24000.0;
    // Triangle waves of two periods, with noise.
    const double a = std::fabs(static_cast<double>(i % 400) / 100.0 - 2.0) - 1.0;
    const double b = std::fabs(static_cast<double>(i % 290) / 72.5 - 2.0) - 1.0;
    noise = noise * 1664525u + 1013904223u;
    const double hiss = (static_cast<double>(noise >> 8) / 16777216.0 - 0.5) * 0.05;
    frames[static_cast<size_t>(2 * i)] = static_cast<float>(swell * 0.9 * a + hiss);
    frames[static_cast<size_t>(2 * i + 1)] = static_cast<float>(swell * 0.7 * b - hiss);
  }
  sf_writef_float(f, frames.data(), n);
  return sf_close(f) != 0;
}

// "equal", or how many samples differ and by how much at most; exit code
// 0 when equal, 1 when they differ, 2 when they cannot be compared.
int compare(const char* pathA, const char* pathB) {
  std::vector<double> s[2];
  const char* paths[2] = {pathA, pathB};
  for (int k = 0; k < 2; ++k) {
    SF_INFO info = {};
    SNDFILE* f = sf_open(paths[k], SFM_READ, &info);
    if (!f) {
      printf("%s does not read\n", paths[k]);
      return 2;
    }
    s[k].resize(static_cast<size_t>(info.frames * info.channels));
    sf_readf_double(f, s[k].data(), info.frames);
    sf_close(f);
  }
  if (s[0].size() != s[1].size()) {
    printf("lengths %zu and %zu\n", s[0].size(), s[1].size());
    return 2;
  }
  size_t differ = 0;
  double most = 0.0;
  for (size_t i = 0; i < s[0].size(); ++i)
    if (std::memcmp(&s[0][i], &s[1][i], sizeof(double)) != 0) {
      ++differ;
      most = std::max(most, std::fabs(s[0][i] - s[1][i]));
    }
  if (!differ) {
    printf("equal\n");
    return 0;
  }
  printf("%zu of %zu differ, by %.3g at most\n", differ, s[0].size(), most);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && !strcmp(argv[1], "--compare")) return compare(argv[2], argv[3]);
  if (argc == 4 && !strcmp(argv[1], "--program-file")) {
    std::unique_ptr<Harshbloom> fx(new Harshbloom());
    fx->RestorePreset(atoi(argv[2]));
    return fx->saveProgramFile(argv[3]).done ? 0 : 1;
  }
  if (argc == 5 && !strcmp(argv[1], "--signal")) return writeSignal(argv[2], atoi(argv[3]), atof(argv[4]));
  if (argc != 6) {
    fprintf(stderr, "usage: lv2_dsp_probe MODULE PROGRAM BLOCK IN.wav OUT.wav\n");
    return 2;
  }
  const std::string module = argv[1];
  const int program = atoi(argv[2]);
  const int block = atoi(argv[3]);
  void* lib = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    fprintf(stderr, "%s\n", dlerror());
    return 1;
  }
  auto entry = reinterpret_cast<LV2_Descriptor_Function>(dlsym(lib, "lv2_descriptor"));
  const LV2_Descriptor* d = entry ? entry(0) : nullptr;
  if (!d || strcmp(d->URI, HarshbloomLv2::kPluginUri) != 0) {
    fprintf(stderr, "no plug-in in %s\n", module.c_str());
    return 1;
  }

  SF_INFO info = {};
  SNDFILE* in = sf_open(argv[4], SFM_READ, &info);
  if (!in || info.channels != 2) {
    fprintf(stderr, "%s: no stereo input\n", argv[4]);
    return 1;
  }
  std::vector<float> frames(static_cast<size_t>(2 * info.frames));
  sf_readf_float(in, frames.data(), info.frames);
  sf_close(in);

  LV2_URID_Map map = {nullptr, mapUri};
  const LV2_Feature mapFeature = {LV2_URID__map, &map};
  const LV2_Feature* features[] = {&mapFeature, nullptr};
  const size_t slash = module.find_last_of('/');
  const std::string bundle = slash == std::string::npos ? "./" : module.substr(0, slash + 1);
  LV2_Handle plug = d->instantiate(d, info.samplerate, bundle.c_str(), features);
  if (!plug) return 1;

  // The control ports show the program's values, as a host shows them.
  std::unique_ptr<Harshbloom> fx(new Harshbloom());
  fx->RestorePreset(program);
  std::vector<float> controls(HarshbloomLv2::kNumControls);
  for (int i = 0; i < HarshbloomLv2::kNumControls; ++i) {
    const IFxLv2Control& c = HarshbloomLv2::controls()[i];
    const IParam* p = fx->GetParam(c.param);
    controls[static_cast<size_t>(i)] = IFxLv2::PortValue(c, p->Value(), p->GetMin());
    d->connect_port(plug, IFxLv2::kFirstControl + static_cast<uint32_t>(i), &controls[static_cast<size_t>(i)]);
  }
  float latency = 0.0f;
  d->connect_port(plug, IFxLv2::kLatencyOut, &latency);
  std::vector<float> inL(static_cast<size_t>(block)), inR(inL.size()), outL(inL.size()), outR(inL.size());
  d->connect_port(plug, IFxLv2::kInLeft, inL.data());
  d->connect_port(plug, IFxLv2::kInRight, inR.data());
  d->connect_port(plug, IFxLv2::kOutLeft, outL.data());
  d->connect_port(plug, IFxLv2::kOutRight, outR.data());
  if (d->activate) d->activate(plug);
  std::vector<float> out(frames.size());
  for (long at = 0; at < info.frames; at += block) {
    const long n = std::min<long>(block, info.frames - at);
    for (long i = 0; i < n; ++i) {
      inL[static_cast<size_t>(i)] = frames[static_cast<size_t>(2 * (at + i))];
      inR[static_cast<size_t>(i)] = frames[static_cast<size_t>(2 * (at + i) + 1)];
    }
    d->run(plug, static_cast<uint32_t>(n));
    for (long i = 0; i < n; ++i) {
      out[static_cast<size_t>(2 * (at + i))] = outL[static_cast<size_t>(i)];
      out[static_cast<size_t>(2 * (at + i) + 1)] = outR[static_cast<size_t>(i)];
    }
  }
  if (d->deactivate) d->deactivate(plug);
  d->cleanup(plug);

  SF_INFO outInfo = info;
  outInfo.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* o = sf_open(argv[5], SFM_WRITE, &outInfo);
  if (!o) return 1;
  sf_command(o, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
  sf_writef_float(o, out.data(), info.frames);
  return sf_close(o) != 0;
}
