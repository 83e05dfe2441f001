/*
 * Reads and writes the state chunk: a 32-bit head word, the configuration's nine numbers and
 * texts, a 32-bit value count, the curve and the parameter values, each at a fixed offset and in
 * little-endian order. Static asserts tie these sizes to the program model's. New states take
 * their defaults from the first factory program and an identity curve. read() checks the head,
 * count, length and every value before it changes any field, so a refused chunk leaves the state
 * as it was. takeConfig() moves a loaded configuration into the live one within its ranges.
 */
#include "HarshbloomState.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "HarshbloomParams.h"
#include "IFxUtil.h"
#include "programs/HarshbloomProgram.h"
#include "programs/ParameterTags.h"

namespace {

namespace Tags = Rawnfield::Harshbloom;
using Rawnfield::PlugConfig;

// These tie the chunk layout to the program model's tables: a change in their parameter count or
// curve size fails the build.
static_assert(HarshbloomState::kNumParams == Tags::kNumParameters, "one value per parameter");
static_assert(HarshbloomState::kCurveSize == Rawnfield::HarshbloomProgram::kCurveSize,
              "the curve of a program");
static_assert(8 * HarshbloomState::kConfigNumbers + PlugConfig::kNumTexts * PlugConfig::kTextSize ==
                  HarshbloomState::kConfigBlockSize,
              "the configuration block is nine numbers and the texts");
static_assert(HarshbloomState::kChunkSize == 9976, "the chunk of 85 parameters");

// Little-endian numbers, whatever the machine's order.
uint32_t load32(const unsigned char* p) {
  // The bytes 01 00 00 00 load as 1 on any machine.
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void store32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

double loadDouble(const unsigned char* p) {
  uint64_t bits = 0;
  // Built from p[7] down to p[0], so p[7] ends up as the most significant byte.
  for (int i = 7; i >= 0; --i) bits = bits << 8 | p[i];
  double v;
  memcpy(&v, &bits, sizeof v);
  return v;
}

void storeDouble(unsigned char* p, double v) {
  uint64_t bits;
  memcpy(&bits, &v, sizeof bits);
  for (int i = 0; i < 8; ++i) p[i] = static_cast<unsigned char>(bits >> (8 * i));
}

// The configuration's nine numbers in chunk order.
template <class Config>
auto configNumber(Config& c, int i) -> decltype(&c.scopeZoom) {
  // The order of this table is the chunk order, and both read() and write() go through it.
  decltype(&c.scopeZoom) const numbers[HarshbloomState::kConfigNumbers] = {
      &c.versionMajor,  &c.versionMinor,   &c.versionBuild,    &c.versionRevision, &c.visibleTab,
      &c.scopeDrawMode, &c.scopeDrawInput, &c.scopeDrawOutput, &c.scopeZoom};
  return numbers[i];
}

struct Defaults {
  Defaults() {
    const std::vector<Rawnfield::HarshbloomProgram>& programs =
        Rawnfield::HarshbloomProgram::getFactoryPrograms();
    for (int i = 0; i < HarshbloomState::kNumParams; ++i)
      values[i] = i < HarshbloomParams::kFirstReserved && !programs.empty()
                      ? programs.front().getParameterValue(static_cast<Tags::eParameterTags>(i))
                      : 0.0;
  }
  double values[HarshbloomState::kNumParams];
};

// A number within lo..hi; a NaN keeps the field as it was.
void storeWithin(double& field, double v, double lo, double hi) {
  if (std::isnan(v)) return;
  // A scopeDrawInput of 1.5 stores 1.0, and -2 stores 0.
  field = v < lo ? lo : (v > hi ? hi : v);
}

std::string bytes(size_t n) {
  // 1 gives "1 byte", and 12 gives "12 bytes".
  return std::to_string(n) + (n == 1 ? " byte" : " bytes");
}

}  // namespace

HarshbloomState::HarshbloomState() {
  memcpy(values, defaults(), sizeof values);
  // A straight line from -1 at point 0 to +1 at point 511.
  for (int i = 0; i < kCurveSize; ++i) curve[i] = -1.0 + 2.0 * i / (kCurveSize - 1);
  name[0] = 0;
}

const double* HarshbloomState::defaults() {
  static const Defaults d;
  return d.values;
}

double HarshbloomState::storedValue(int index, double v) {
  // A NaN gives the default, except for the HQ filter, which keeps the NaN. Other values are
  // clamped to the row's range. row() is null outside 0..84, so index must be in range.
  if (std::isnan(v)) return index == Tags::kHqFilter ? v : defaults()[index];
  const HarshbloomParams::Row* row = HarshbloomParams::row(index);
  return v < row->min ? row->min : (v > row->max ? row->max : v);
}

void HarshbloomState::keepWithinRanges() {
  for (int i = 0; i < kNumParams; ++i) values[i] = storedValue(i, values[i]);
}

void HarshbloomState::setName(const char* text) {
  IFxCopyText(name, text ? text : "", kNameSize);
}

bool HarshbloomState::read(const unsigned char* data, size_t size, size_t* used,
                           std::string* why) {
  const auto refuse = [why](const std::string& reason) {
    if (why) *why = reason;
    return false;
  };
  // Null data is reported as 0 bytes long.
  if (!data || size < static_cast<size_t>(kCurveOffset))
    return refuse("it is " + bytes(data ? size : 0) + " long, shorter than a state's head (" +
                  bytes(kCurveOffset) + ")");
  // The first word must equal the configuration block's size.
  if (load32(data) != static_cast<uint32_t>(kConfigBlockSize))
    return refuse("it does not begin as a Harshbloom state does");
  const uint32_t count = load32(data + kCountOffset);
  // Either count is accepted. versionedCount records which one it was, and a wrong count is shown
  // as signed.
  if (count != static_cast<uint32_t>(kValueCount) && count != kVersionedCount)
    return refuse("it says it holds " + std::to_string(static_cast<int32_t>(count)) +
                  " values, not " + std::to_string(kValueCount));
  // The full length is checked only after the count, so each refusal names the first thing wrong.
  if (size < static_cast<size_t>(kChunkSize))
    return refuse("it ends after " + bytes(size) + " of the " + bytes(kChunkSize) +
                  " it says it holds");

  // Values are parsed into a local array first, so a NaN (other than the HQ filter's) refuses the
  // chunk before any field changes.
  double read[kNumParams];
  for (int i = 0; i < kNumParams; ++i) {
    read[i] = loadDouble(data + kParamsOffset + 8 * i);
    if (std::isnan(read[i]) && i != Tags::kHqFilter) {
      const HarshbloomParams::Row* row = HarshbloomParams::row(i);
      char reserved[64];
      HarshbloomParams::reservedName(i, reserved, sizeof reserved);
      return refuse(std::string("its value of \"") + (row && row->name ? row->name : reserved) +
                    "\" is not a number");
    }
  }

  memcpy(values, read, sizeof values);
  // The curve and configuration are loaded without range checks.
  for (int i = 0; i < kCurveSize; ++i) curve[i] = loadDouble(data + kCurveOffset + 8 * i);
  for (int i = 0; i < kConfigNumbers; ++i)
    *configNumber(config, i) = loadDouble(data + kNumbersOffset + 8 * i);
  for (int t = 0; t < PlugConfig::kNumTexts; ++t)
    memcpy(config.texts[t], data + kTextsOffset + t * PlugConfig::kTextSize, PlugConfig::kTextSize);
  versionedCount = count == kVersionedCount;
  // On success, used is kChunkSize even when more bytes follow; those are left to the caller.
  if (used) *used = static_cast<size_t>(kChunkSize);
  return true;
}

bool HarshbloomState::read(const ByteChunk& chunk, int startPos, int* end, std::string* why) {
  // startPos equal to Size() passes here, and the inner read then refuses it as 0 bytes long.
  if (startPos < 0 || startPos > chunk.Size()) {
    if (why) *why = "it starts outside the data";
    return false;
  }
  size_t used = 0;
  if (!read(chunk.GetBytes() + startPos, static_cast<size_t>(chunk.Size() - startPos), &used, why))
    return false;
  if (end) *end = startPos + static_cast<int>(used);
  return true;
}

bool HarshbloomState::write(ByteChunk* chunk) const {
  if (!chunk) return false;
  // Written in place: a chunk with the room allocates nothing.
  const int start = chunk->Size();
  // A failed resize puts the chunk back to its old size.
  if (chunk->Resize(start + kChunkSize) != start + kChunkSize) {
    chunk->Resize(start);
    return false;
  }
  unsigned char* out = chunk->GetBytes() + start;
  store32(out, static_cast<uint32_t>(kConfigBlockSize));
  for (int i = 0; i < kConfigNumbers; ++i)
    storeDouble(out + kNumbersOffset + 8 * i, *configNumber(config, i));
  for (int t = 0; t < PlugConfig::kNumTexts; ++t)
    memcpy(out + kTextsOffset + t * PlugConfig::kTextSize, config.texts[t], PlugConfig::kTextSize);
  // The plain count is written, never the versioned one.
  store32(out + kCountOffset, static_cast<uint32_t>(kValueCount));
  for (int i = 0; i < kCurveSize; ++i) storeDouble(out + kCurveOffset + 8 * i, curve[i]);
  for (int i = 0; i < kNumParams; ++i) storeDouble(out + kParamsOffset + 8 * i, values[i]);
  return true;
}

void HarshbloomState::takeConfig(const PlugConfig& c, PlugConfig* live) {
  // A NaN in c leaves the live field as it was.
  storeWithin(live->visibleTab, c.visibleTab, 0.0, PlugConfig::kMaxTabOrMode);
  storeWithin(live->scopeDrawMode, c.scopeDrawMode, 0.0, PlugConfig::kMaxTabOrMode);
  storeWithin(live->scopeDrawInput, c.scopeDrawInput, 0.0, 1.0);
  storeWithin(live->scopeDrawOutput, c.scopeDrawOutput, 0.0, 1.0);
  live->setScopeZoom(c.scopeZoom);
  // The texts are copied whole and then terminated.
  memcpy(live->texts, c.texts, sizeof live->texts);
  live->terminateTexts();
}
