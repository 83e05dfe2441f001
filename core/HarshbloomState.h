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
//   5196    4     int32: in its low 16 bits the number of doubles that follow
//                 (512 curve values and one value per parameter), in its high
//                 16 bits the state's version
//   5200    4096  512 doubles: the distortion curve (negative half first)
//   9296          the parameter values in index order, 85 in this version
//
// Versions: states written before versions existed carry 0 in the high bits
// and are version 1; this build writes version 2. Both keep the parameters
// in the same order. A state may hold more or fewer parameters than this
// build has (another version's): what it holds is read, a parameter it
// lacks takes its default, values beyond this build's parameters are
// skipped. The name is not part of the chunk: a host keeps it beside.

#include <cstddef>
#include <cstdint>
#include <string>

#include "ByteChunk.h"
#include "PlugConfig.h"

struct HarshbloomState {
  static constexpr int kNumParams = 85;
  static constexpr int kCurveSize = 512;
  static constexpr int kNameSize = IPreset::kNameLen;
  static constexpr int kVersion = 2;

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
  // Of the chunk last read (kVersion for a program made here), and how many
  // of the values came from it.
  int version = kVersion;
  int paramsHeld = kNumParams;

  // The starting program's values and curve, the default configuration and
  // no name.
  HarshbloomState();

  // The default of every parameter: the starting program's values, 0 for
  // the reserved ones.
  static const double* defaults();

  // Reads the chunk that starts at data (at most size bytes; the chunk may
  // be followed by other data): on success the bytes it took in *used. A
  // chunk that cannot be read (too short for what it says it holds, not a
  // state, a parameter that is no number where only the high-quality
  // filter's may be) leaves everything as it was and says why.
  bool read(const unsigned char* data, size_t size, size_t* used, std::string* why);
  // The same from a position in a chunk.
  bool read(const ByteChunk& chunk, int startPos, int* end, std::string* why);
  // Appends the chunk (version kVersion); false, with the chunk as it was,
  // when it cannot grow.
  bool write(ByteChunk* chunk) const;

  void setName(const char* text);
};
