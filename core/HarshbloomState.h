#pragma once

// A program as a state holds it: the parameter values, the distortion curve,
// the configuration record and the program's name. The one definition of
// the state chunk: the effect saves and restores itself through it, its
// factory presets are stored in it, and the plug-in hosts read and write
// their sessions with it. Reading and writing are pure: no effect is needed,
// so a host can read a state on any thread and hand the program over.
//
// The chunk, little-endian throughout, without padding:
//
//   offset  size  field
//   0       4     int32 5192: the length of the configuration block
//   4       72    nine doubles: version major, minor, build, revision of the
//                 effect that wrote it, visible page, scope draw mode, scope
//                 draws input, scope draws output, scope zoom
//   76      5120  five texts of 1024 bytes: product name, last program file,
//                 last curve file, two spare
//   5196    4     int32 597: the number of doubles that follow (512 curve
//                 values and one value per parameter)
//   5200    4096  512 doubles: the distortion curve (negative half first)
//   9296    680   the 85 parameter values in index order
//   9976          end
//
// A chunk whose count is not 597 is refused, but for the one other form a
// release wrote: 0.4.0 kept a version in the count's high 16 bits
// (0x00020255), read as 597. What else a host must know of the state's age
// (the units its control ports had) travels beside the chunk, where older
// releases overlook it. The name is not part of the chunk either: a host
// keeps it beside.

#include <cstddef>
#include <cstdint>
#include <string>

#include "ByteChunk.h"
#include "HarshbloomSizes.h"
#include "PlugConfig.h"

struct HarshbloomState {
  static constexpr int kNumParams = HarshbloomSizes::kNumParams;
  static constexpr int kCurveSize = HarshbloomSizes::kCurveSize;
  static constexpr int kNameSize = IPreset::kNameLen;
  // The count every chunk carries, and the form 0.4.0 wrote it in.
  static constexpr int32_t kValueCount = kCurveSize + kNumParams;  // 597
  static constexpr uint32_t kVersionedCount = 0x00020000u | kValueCount;

  static constexpr int32_t kConfigBlockSize = 5192;
  static constexpr int kConfigNumbers = 9;
  static constexpr int kNumbersOffset = 4;
  static constexpr int kTextsOffset = kNumbersOffset + 8 * kConfigNumbers;  // 76
  static constexpr int kCountOffset = 4 + kConfigBlockSize;                 // 5196
  static constexpr int kCurveOffset = kCountOffset + 4;                     // 5200
  static constexpr int kParamsOffset = kCurveOffset + 8 * kCurveSize;       // 9296
  // A whole chunk of this build.
  static constexpr int kChunkSize = kParamsOffset + 8 * kNumParams;  // 9976

  // Plain values in parameter order.
  double values[kNumParams];
  double curve[kCurveSize];
  // As the chunk carries it; its numbers and texts as read, unchecked (the
  // effect keeps them within bounds when it takes them).
  Rawnfield::PlugConfig config;
  char name[kNameSize];
  // The chunk last read carried 0.4.0's count (false for a program made
  // here).
  bool versionedCount = false;

  // The starting program's values and curve, the default configuration and
  // no name.
  HarshbloomState();

  // The default of every parameter: the starting program's values, 0 for
  // the reserved ones.
  static const double* defaults();
  // A parameter's value as a stored program or state gives it, as every
  // host takes it: within the parameter's range; a NaN is the parameter's
  // default (the high-quality filter's own NaN default stays). A value set
  // live is another matter: a NaN there changes nothing.
  static double storedValue(int index, double v);
  // Every value as storedValue takes it.
  void keepWithinRanges();

  // Reads the chunk that starts at data (at most size bytes; the chunk may
  // be followed by other data): on success the bytes it took in *used. A
  // chunk that cannot be read (too short, not a state, another count than
  // 597, a parameter that is no number where only the high-quality
  // filter's may be) leaves everything as it was and says why.
  bool read(const unsigned char* data, size_t size, size_t* used, std::string* why);
  // The same from a position in a chunk.
  bool read(const ByteChunk& chunk, int startPos, int* end, std::string* why);
  // Appends the chunk; false, with the chunk as it was, when it cannot
  // grow.
  bool write(ByteChunk* chunk) const;

  void setName(const char* text);

  // A configuration a state carries, taken into a live one: its numbers
  // kept within their bounds (a NaN leaves the live number), the version
  // numbers left as the live ones are, its texts cut at their fields' ends.
  static void takeConfig(const Rawnfield::PlugConfig& read, Rawnfield::PlugConfig* live);
};
