/*
 * Drives the effect directly to make reference renders, and gives tests helpers that map programs
 * to preset URIs and parameters to control ports, and that compare renders. EffectReference
 * restores a program when built and starts the stream once, on the first render or an explicit
 * start. It then feeds the input in block lengths cycled from a list, staging each block in double
 * buffers of mMaxBlock frames and turning the output back into float. sameAudio and nearAudio both
 * fail on unequal lengths and on a silent reference; the first compares bits, the second allows a
 * number of float steps.
 */
#include <gtest/gtest.h>

#include "effect_reference.h"

#include "HarshbloomLv2.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

EffectReference::EffectReference(double rate, int program, int maxBlock)
    : mFx(MakePlug()), mRate(rate), mMaxBlock(maxBlock) {
  // The program is restored before start(), so the stream's Reset and activation see it.
  if (program >= 0) mFx->RestorePreset(program);
}

void EffectReference::start() {
  // render calls start on every call, so this guard keeps the setup to the first one.
  if (mStarted) return;
  mFx->SetBlockSize(mMaxBlock);
  mFx->SetSampleRate(mRate);
  mFx->Reset();
  mFx->OnActivate(true);
  mStarted = true;
}

lv2host::Stereo EffectReference::render(const lv2host::Stereo& in, const std::vector<int>& blocks) {
  start();
  lv2host::Stereo out(in.size());
  std::vector<double> inL(static_cast<size_t>(mMaxBlock)), inR(inL.size()), outL(inL.size()),
      outR(inL.size());
  size_t pos = 0, b = 0;
  while (pos < in.size()) {
    // Block lengths cycle through the list and the last block is cut to what remains: with {480}
    // and 1000 frames, blocks are 480, 480 and 40. Each entry must not exceed mMaxBlock, the
    // staging buffers' size.
    const size_t n = std::min<size_t>(static_cast<size_t>(blocks[b++ % blocks.size()]), in.size() - pos);
    for (size_t i = 0; i < n; ++i) {
      inL[i] = in.l[pos + i];
      inR[i] = in.r[pos + i];
    }
    double* ins[2] = {inL.data(), inR.data()};
    double* outs[2] = {outL.data(), outR.data()};
    mFx->ProcessDoubleReplacing(ins, outs, static_cast<int>(n));
    for (size_t i = 0; i < n; ++i) {
      out.l[pos + i] = static_cast<float>(outL[i]);
      out.r[pos + i] = static_cast<float>(outR[i]);
    }
    pos += n;
  }
  return out;
}

std::vector<std::string> programNames() {
  std::unique_ptr<Harshbloom> fx(MakePlug());
  std::vector<std::string> names;
  for (int i = 0; i < Harshbloom::kNumPresets; ++i) names.push_back(fx->GetPresetName(i));
  return names;
}

std::string presetOf(int program) {
  // Built once per process on first use; later calls reuse the list.
  static const std::vector<std::string> names = programNames();
  if (program < 0 || program >= static_cast<int>(names.size())) return std::string();
  // Matches by name, so the first preset whose name equals the program's name wins; no match gives
  // "".
  for (const auto& p : lv2host::World::get().presets())
    if (p.second == names[static_cast<size_t>(program)]) return p.first;
  return std::string();
}

std::vector<int> presetPrograms() {
  std::vector<int> out;
  const std::vector<std::string> names = programNames();
  for (int i = 0; i < static_cast<int>(names.size()); ++i)
    if (names[static_cast<size_t>(i)].find('#') == std::string::npos) out.push_back(i);
  return out;
}

namespace {
const IFxLv2Control& controlOf(int param) {
  for (int i = 0; i < HarshbloomLv2::kNumControls; ++i)
    if (HarshbloomLv2::controls()[i].param == param) return HarshbloomLv2::controls()[i];
  // Records a non-fatal failure and returns the first control, so the caller can go on.
  ADD_FAILURE() << "no port shows parameter " << param;
  return HarshbloomLv2::controls()[0];
}
}  // namespace

std::string symbolOf(const lv2host::Instance& plug, int param) {
  for (int i = 0; i < HarshbloomLv2::kNumControls; ++i)
    if (HarshbloomLv2::controls()[i].param == param)
      return plug.symbolAt(IFxLv2::kFirstControl + static_cast<uint32_t>(i));
  return std::string();
}

double valueOfPort(int param, float port) {
  std::unique_ptr<Harshbloom> fx(MakePlug());
  const IParam* p = fx->GetParam(param);
  // The range comes from a fresh effect's parameter, not from any running instance.
  return IFxLv2::ParamValue(controlOf(param), port, p->GetMin(), p->GetMax());
}

float portOfValue(int param, double value) {
  std::unique_ptr<Harshbloom> fx(MakePlug());
  return IFxLv2::PortValue(controlOf(param), value, fx->GetParam(param)->GetMin());
}

std::string csvCurve() {
  std::string s;
  for (int i = 0; i < 512; ++i) {
    char v[64];
    const double x = (i - 255.5) / 256.0;
    // x runs symmetrically from -255.5/256 to 255.5/256, never reaching zero. tanh is odd and cos
    // even, so values i and 511-i are negatives of each other. The comma goes before every value
    // but the first.
    snprintf(v, sizeof v, "%s%.10f", i ? "," : "", std::tanh(3.0 * x) * (0.8 + 0.2 * std::cos(40.0 * x)));
    s += v;
  }
  return s;
}

::testing::AssertionResult sameAudio(const lv2host::Stereo& got, const lv2host::Stereo& want) {
  if (got.size() != want.size())
    return ::testing::AssertionFailure() << "lengths " << got.size() << " and " << want.size();
  const std::vector<float>* g[2] = {&got.l, &got.r};
  const std::vector<float>* w[2] = {&want.l, &want.r};
  for (int c = 0; c < 2; ++c)
    for (size_t i = 0; i < got.size(); ++i)
      if (std::memcmp(&(*g[c])[i], &(*w[c])[i], sizeof(float)) != 0)
        return ::testing::AssertionFailure()
               << (c ? "right" : "left") << " channel differs first at frame " << i << ": "
               << (*g[c])[i] << " against " << (*w[c])[i];
  // Only the reference is checked for silence; the failure covers both because got matched it bit
  // for bit.
  bool silent = true;
  for (size_t i = 0; i < want.size() && silent; ++i) silent = want.l[i] == 0.0f && want.r[i] == 0.0f;
  if (silent) return ::testing::AssertionFailure() << "both renders are silent";
  return ::testing::AssertionSuccess();
}

namespace {
// Floats as integers that count representable values in order (-0 and +0
// alike), so that two samples' distance is their difference.
int64_t floatOrder(float f) {
  int32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  // Both zeros map to 0; the smallest negative subnormal (bits 0x80000001) maps to -1, one step
  // from +0.
  return bits < 0 ? -static_cast<int64_t>(bits & 0x7fffffff) : static_cast<int64_t>(bits);
}
}  // namespace

::testing::AssertionResult nearAudio(const lv2host::Stereo& got, const lv2host::Stereo& want,
                                     int steps) {
  if (got.size() != want.size())
    return ::testing::AssertionFailure() << "lengths " << got.size() << " and " << want.size();
  const std::vector<float>* g[2] = {&got.l, &got.r};
  const std::vector<float>* w[2] = {&want.l, &want.r};
  for (int c = 0; c < 2; ++c)
    for (size_t i = 0; i < got.size(); ++i) {
      const float a = (*g[c])[i], b = (*w[c])[i];
      // A sample that is not finite fails even when both sides hold the same one.
      if (!std::isfinite(a) || !std::isfinite(b) || std::llabs(floatOrder(a) - floatOrder(b)) > steps)
        return ::testing::AssertionFailure()
               << (c ? "right" : "left") << " channel apart first at frame " << i << ": " << a
               << " against " << b << " (more than " << steps << " float steps)";
    }
  bool silent = true;
  for (size_t i = 0; i < want.size() && silent; ++i) silent = want.l[i] == 0.0f && want.r[i] == 0.0f;
  if (silent) return ::testing::AssertionFailure() << "both renders are silent";
  return ::testing::AssertionSuccess();
}

lv2host::Stereo slice(const lv2host::Stereo& s, size_t from, size_t to) {
  lv2host::Stereo out;
  // Requires from <= to <= the render's length.
  out.l.assign(s.l.begin() + static_cast<long>(from), s.l.begin() + static_cast<long>(to));
  out.r.assign(s.r.begin() + static_cast<long>(from), s.r.begin() + static_cast<long>(to));
  return out;
}

lv2host::Stereo joined(const lv2host::Stereo& a, const lv2host::Stereo& b) {
  // a is copied whole, then b's frames follow on each channel.
  lv2host::Stereo out = a;
  out.l.insert(out.l.end(), b.l.begin(), b.l.end());
  out.r.insert(out.r.end(), b.r.begin(), b.r.end());
  return out;
}
