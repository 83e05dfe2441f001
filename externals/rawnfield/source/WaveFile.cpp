/*
 * Reads and writes RIFF WAVE sound files held as a vector of double frames, and edits those frames
 * in memory. loadData takes the file's bytes, walks the chunk list for the format and data chunks,
 * checks channels, width and sample format, then decodes each frame, averaging stereo into the
 * left value. saveData builds a 44-byte header from bitDepth, sampleFormat, sampleRate and
 * channels, encodes the frames, appends a cue chunk when cuePoints is not empty and replaces the
 * file in one call. Generating, normalizing, cropping and fading all act on the same frames
 * vector. genHeader writes the left values as a C++ array beside the sound file.
 */
#include "WaveFile.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <new>

#include "FileBytes.h"

namespace Rawnfield {

// genHeader swaps the first kWavExt in the path for kCodeExt, so "a.wav" becomes "a.h".
const char* const WaveFile::kWavExt = ".wav";
const char* const WaveFile::kCodeExt = ".h";

namespace {

constexpr double kPi = 3.141592653589793;

// The fixed tail of the sub-format identifier of an extensible format chunk;
// its first two bytes carry the format tag.
const unsigned char kSubFormatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                          0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// Little-endian: bytes {0x34, 0x12} give 0x1234.
uint16_t readU16(const unsigned char* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t readU32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Writes the low 16 bits of v, low byte first; higher bits are dropped.
void putU16(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}

void putU32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

void appendU32(std::vector<unsigned char>& out, uint32_t v) {
  unsigned char b[4];
  putU32(b, v);
  out.insert(out.end(), b, b + 4);
}

// Copies exactly four characters and no terminator.
void appendTag(std::vector<unsigned char>& out, const char* tag) {
  out.insert(out.end(), tag, tag + 4);
}

// Integer samples: NaN and infinities would make the conversion undefined.
double sampleForInteger(double v) {
  return std::isfinite(v) ? v : 0.0;
}

// A whole sample rate that fits the header field.
uint32_t headerRate(double rate) {
  // NaN fails the comparison and gives 0. Fractions are truncated: 44100.7 gives 44100.
  if (!(rate > 0.0)) return 0;
  if (rate >= 4294967295.0) return 4294967295u;
  return static_cast<uint32_t>(rate);
}

// A body offset of 0 can mean "absent" because a real body starts at 20 or later.
struct ChunkScan {
  size_t fmt = 0;  // body offset, 0 when absent
  uint32_t fmtSize = 0;
  size_t data = 0;  // body offset, 0 when absent
  uint32_t dataSize = 0;
};

// Walks the chunk list after the RIFF header for the first "fmt " and the
// first "data" chunk. Chunks are padded to even sizes; the walk ends where a
// chunk would run past the end of the file.
ChunkScan scanChunks(const unsigned char* b, size_t len) {
  ChunkScan s;
  // Skips the RIFF tag, its size and the WAVE form type.
  size_t pos = 12;
  while (pos + 8 <= len) {
    const uint32_t size = readU32(b + pos + 4);
    const size_t body = pos + 8;
    // Only the first chunk of each kind is kept; later duplicates are passed over.
    if (!s.fmt && memcmp(b + pos, "fmt ", 4) == 0) {
      s.fmt = body;
      s.fmtSize = size;
    } else if (!s.data && memcmp(b + pos, "data", 4) == 0) {
      s.data = body;
      s.dataSize = size;
    }
    if (s.fmt && s.data) break;
    // Summed in 64 bits so a size near 4 GiB cannot wrap a 32-bit size_t. An odd size adds its pad
    // byte: a 17-byte chunk at 12 gives 12 + 8 + 17 + 1 = 38.
    const unsigned long long next = body + static_cast<unsigned long long>(size) + (size & 1u);
    // Only the step to the next chunk is bounded here; callers check the found bodies against the
    // length themselves.
    if (next > len) break;
    pos = static_cast<size_t>(next);
  }
  return s;
}

}  // namespace

WaveFile::WaveFile(const std::string& p) : path(p) {}

WaveFile::WaveFile(const std::string& p, unsigned short ch) : path(p), channels(ch) {}

WaveFile::~WaveFile() = default;

// The returned codes double as byte widths: loadData multiplies them by the channel count to get
// the frame size.
eRnWaveBitDepth WaveFile::getBitDepthType(unsigned short bits) const {
  switch (bits) {
    case 8:
      return kWaveBitDepth8;
    case 16:
      return kWaveBitDepth16;
    case 24:
      return kWaveBitDepth24;
    case 32:
      return kWaveBitDepth32;
    case 64:
      return kWaveBitDepth64;
    default:
      return kWaveBitDepthUnknown;
  }
}

unsigned short WaveFile::getBitsPerSample(eRnWaveBitDepth code) const {
  // Code 3 gives kBits[2] = 24, and code 8 gives 64. Codes 5 to 7, and any code outside 1 to 8,
  // give 16.
  static const unsigned short kBits[8] = {8, 16, 24, 32, 16, 16, 16, 64};
  return code >= 1 && code <= 8 ? kBits[code - 1] : 16;
}

// Integer widths return raw, unscaled values, so a full-scale 16-bit sample loads as 32767, not 1.
// Float data is decoded only at 32 and 64 bits, and any other pairing of width and format gives 0.
double WaveFile::getSampleValue(const unsigned char* p, eRnWaveBitDepth code, int format) const {
  const bool isFloat = format == kFormatFloat;
  switch (code) {
    case kWaveBitDepth8:
      // Unsigned 8-bit is centred: byte 0 gives -128 and byte 255 gives 127.
      return isFloat ? 0.0 : static_cast<double>(p[0]) - 128.0;
    case kWaveBitDepth16:
      return isFloat ? 0.0 : static_cast<double>(static_cast<int16_t>(readU16(p)));
    case kWaveBitDepth24: {
      if (isFloat) return 0.0;
      // The three bytes in the top of a 32-bit integer: the value times 256.
      const uint32_t u = (static_cast<uint32_t>(p[0]) << 8) | (static_cast<uint32_t>(p[1]) << 16) |
                         (static_cast<uint32_t>(p[2]) << 24);
      return static_cast<double>(static_cast<int32_t>(u));
    }
    case kWaveBitDepth32: {
      const uint32_t u = readU32(p);
      if (!isFloat) return static_cast<double>(static_cast<int32_t>(u));
      float f;
      memcpy(&f, &u, sizeof f);
      return f;
    }
    case kWaveBitDepth64: {
      if (!isFloat) return 0.0;
      uint64_t u = 0;
      // Rebuilds the little-endian 64-bit pattern from the top byte p[7] down to p[0].
      for (int i = 7; i >= 0; --i) u = (u << 8) | p[i];
      double d;
      memcpy(&d, &u, sizeof d);
      return d;
    }
    default:
      return 0.0;
  }
}

bool WaveFile::loadData() {
  return loadData(nullptr);
}

// Failures leave frames, bitDepth and sampleFormat untouched, because the decoded frames are only
// swapped in at the end.
bool WaveFile::loadData(std::string* why) {
  const auto refuse = [why](const std::string& text) {
    if (why) *why = text;
    return false;
  };
  std::string bytes;
  // Reading is bounded by kMaxFileSize; on failure this returns at once and sets no message of its
  // own.
  if (!FileBytes::readRegular(path, static_cast<size_t>(kMaxFileSize), bytes, why)) return false;
  const unsigned char* b = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t len = bytes.size();
  // Twelve bytes cover the RIFF tag, the size and the WAVE form type.
  if (len < 12 || memcmp(b, "RIFF", 4) != 0 || memcmp(b + 8, "WAVE", 4) != 0)
    return refuse("it is not a WAVE file");

  // The chunk list is walked rather than read at fixed offsets: format
  // chunks of 18 or 40 bytes and chunks ahead of the data are common.
  const ChunkScan chunks = scanChunks(b, len);
  // scanChunks does not check a body against the file's end, so a format chunk cut short by the
  // end of the file is caught here.
  if (!chunks.fmt || chunks.fmtSize < 16 || chunks.fmt + 16 > len)
    return refuse("its format chunk is missing or cut short");
  const unsigned char* fmt = b + chunks.fmt;
  // Not const, because an extensible header replaces it with the sub-format tag.
  int format = readU16(fmt);
  // In the format body the channel count sits at offset 2 and the bits per sample at offset 14.
  const unsigned channelCount = readU16(fmt + 2);
  const unsigned bits = readU16(fmt + 14);
  const eRnWaveBitDepth code = getBitDepthType(static_cast<unsigned short>(bits));
  if (channelCount != 1 && channelCount != 2)
    return refuse("it has " + std::to_string(channelCount) +
                  " channels; only mono and stereo files can be read");
  if (code == kWaveBitDepthUnknown)
    return refuse("it has " + std::to_string(bits) +
                  " bits per sample; 8, 16, 24, 32 or 64 can be read");
  if (format == kFormatExtensible) {
    // The sample format is the sub-format's tag; an identifier of another
    // family says nothing we can decode.
    if (chunks.fmtSize < 40 || chunks.fmt + 40 > len ||
        memcmp(fmt + 26, kSubFormatTail, sizeof kSubFormatTail) != 0)
      return refuse("its sample format cannot be read");
    // The tag sits in the first two bytes of the sub-format identifier, at offset 24 of the body.
    format = readU16(fmt + 24);
  }
  // Anything else (compressed or companded data) would load as noise, and
  // widths the format cannot have would load as silence.
  const bool readable = format == kFormatPcm ? code != kWaveBitDepth64
                        : format == kFormatFloat
                            ? code == kWaveBitDepth32 || code == kWaveBitDepth64
                            : false;
  if (!readable)
    return refuse("its samples (format tag " + std::to_string(format) + ", " +
                  std::to_string(bits) + " bits) cannot be read");

  if (!chunks.data) return refuse("it has no data chunk");
  const size_t avail = len - chunks.data;
  size_t dataSize = chunks.dataSize;
  // Because the code is bytes per sample, this matches a data size from one sample up to one byte
  // short of two; for 16-bit that is 2 or 3. Offset 44 means the data chunk directly follows a
  // 16-byte format chunk. Example: a RIFF size of 36 + 88200 raises dataSize to 88200, and avail
  // then caps it.
  if (chunks.data == 44 && dataSize / code == 1) {
    // A canonical header whose data size says one sample was written before
    // the length was known: the RIFF size tells the real length, and the
    // file's end bounds it.
    const uint32_t riff = readU32(b + 4);
    // A RIFF size below 36 gives 0 rather than wrapping the subtraction.
    const size_t fromRiff = riff >= 36 ? riff - 36u : 0u;
    if (fromRiff > dataSize) dataSize = fromRiff;
    if (dataSize > avail) dataSize = avail;
  } else if (dataSize > avail) {
    // Truncated, or a header that promises more than is there.
    return refuse("its header promises " + std::to_string(dataSize) +
                  " bytes of sound, but the file holds only " + std::to_string(avail));
  }

  // 24-bit stereo gives 3 × 2 = 6 bytes a frame; any trailing partial frame is dropped by the
  // division.
  const size_t frameBytes = static_cast<size_t>(code) * channelCount;
  const size_t count = dataSize / frameBytes;
  std::vector<WaveSample> loaded;
  try {
    // Reserving up front means the later push_back calls do not reallocate; an allocation failure
    // becomes the ENOMEM message.
    loaded.reserve(count);
  } catch (const std::bad_alloc&) {
    return refuse(strerror(ENOMEM));
  }
  const unsigned char* p = b + chunks.data;
  for (size_t i = 0; i < count; ++i, p += frameBytes) {
    double v = getSampleValue(p, code, format);
    // After a load the right value is always 0, and the channels field is not changed here.
    if (channelCount == 2) v = (v + getSampleValue(p + code, code, format)) * 0.5;
    loaded.push_back({v, 0.0});
  }
  frames.swap(loaded);
  bitDepth = code;
  sampleFormat = format;
  return true;
}

// Builds the 44-byte header. The RIFF size is 36 + D, plus 12 + 24N for the cue chunk that
// appendCueChunk writes. Example: 16-bit stereo with 1000 frames gives B = 2, D = 4000 and a RIFF
// size of 4036 without cues.
WaveFile::Header WaveFile::writeHeader(unsigned short ch, unsigned int frameCount) const {
  Header h;
  const unsigned bits = getBitsPerSample(bitDepth);
  const uint32_t B = bits / 8;
  // Computed in 32 bits; saveData has already checked that the total fits.
  const uint32_t D = frameCount * ch * B;
  const uint32_t N = static_cast<uint32_t>(cuePoints.size());
  const uint32_t rate = headerRate(sampleRate);
  unsigned char* p = h.bytes;
  memcpy(p, "RIFF", 4);
  putU32(p + 4, N ? 36 + D + 12 + 24 * N : 36 + D);
  memcpy(p + 8, "WAVEfmt ", 8);
  putU32(p + 16, 16);
  putU16(p + 20, static_cast<uint32_t>(sampleFormat));
  putU16(p + 22, ch);
  putU32(p + 24, rate);
  // Byte rate and block align: 44100 Hz, stereo, 16-bit gives 176400 and 4.
  putU32(p + 28, ch * B * rate);
  putU16(p + 32, ch * B);
  putU16(p + 34, bits);
  memcpy(p + 36, "data", 4);
  putU32(p + 40, D);
  return h;
}

// Only scales down: a peak of 2.0 halves every sample, and a peak of 0.8 leaves the sound alone.
// When mono, only left is measured and scaled.
void WaveFile::normalizeForPCM() {
  // Non-finite values are written as 0, so they must not set the scale.
  const bool both = channels == 2;
  double m = 0.0;
  for (const WaveSample& s : frames) {
    if (std::isfinite(s.left)) m = std::fmax(m, std::fabs(s.left));
    if (both && std::isfinite(s.right)) m = std::fmax(m, std::fabs(s.right));
  }
  if (m > 1.0) scale(true, both, 1.0 / m);
}

bool WaveFile::saveData() {
  return saveData(nullptr);
}

// Builds the whole file in memory before handing it over.
bool WaveFile::saveData(std::string* why) {
  const auto refuse = [why](const char* text) {
    if (why) *why = text;
    return false;
  };
  if (frames.empty()) return refuse("there is nothing to write");
  // A header must describe the samples that follow it: other widths would be
  // written under a 16-bit header, and frames hold at most two channels.
  switch (bitDepth) {
    case kWaveBitDepth8:
    case kWaveBitDepth16:
    case kWaveBitDepth24:
    case kWaveBitDepth32:
    case kWaveBitDepth64:
      break;
    default:
      return refuse("that sample width cannot be written");
  }
  if (channels != 1 && channels != 2) return refuse("only mono and stereo files can be written");
  // The code is the byte width, so 24-bit stereo with 1000 frames gives D = 6000.
  const unsigned long long B = static_cast<unsigned>(bitDepth);
  const unsigned long long D = frames.size() * channels * B;
  // Checked in 64 bits, cue chunk included, so the 32-bit sums in writeHeader cannot wrap.
  if (36 + D + 12 + 24ULL * cuePoints.size() > 0xFFFFFFFFULL)
    return refuse("the sound is too long for a WAVE file");

  const Header h =
      writeHeader(static_cast<unsigned short>(channels), static_cast<unsigned int>(frames.size()));
  // Only the integer widths, codes 1 to 3, are scaled, and the scaling stays in frames after the
  // save.
  if (bitDepth <= kWaveBitDepth24) normalizeForPCM();

  std::vector<unsigned char> out(h.bytes, h.bytes + sizeof h.bytes);
  out.reserve(out.size() + static_cast<size_t>(D) + 12 + 24 * cuePoints.size());
  // Full scale for the integer widths is 2^(bits-1) - 1: 127, 32767 or 8388607. Float values are
  // written unchanged.
  const double S = bitDepth == kWaveBitDepth32 || bitDepth == kWaveBitDepth64
                       ? 1.0
                       : std::ldexp(1.0, getBitsPerSample(bitDepth) - 1) - 1.0;
  auto put = [&](double v) {
    unsigned char s[8];
    switch (bitDepth) {
      case kWaveBitDepth8:
        // Truncates toward zero, then XOR 0x80 turns two's complement into offset binary: 1.0
        // gives 127 ^ 0x80 = 255, and -1.0 gives -127, whose low byte 0x81 becomes 0x01.
        out.push_back(static_cast<unsigned char>(static_cast<int>(sampleForInteger(v) * S) ^ 0x80));
        break;
      case kWaveBitDepth16:
        // Keeps the low 16 bits of two's complement: -1.0 gives -32767, written as 0x8001.
        putU16(s, static_cast<uint32_t>(static_cast<int>(sampleForInteger(v) * S)));
        out.insert(out.end(), s, s + 2);
        break;
      case kWaveBitDepth24:
        // The low three bytes of the little-endian 32-bit value form the 24-bit sample.
        putU32(s, static_cast<uint32_t>(static_cast<long long>(sampleForInteger(v) * S)));
        out.insert(out.end(), s, s + 3);
        break;
      case kWaveBitDepth32: {
        const float f = static_cast<float>(v);
        uint32_t u;
        memcpy(&u, &f, sizeof u);
        putU32(s, u);
        out.insert(out.end(), s, s + 4);
        break;
      }
      // Reached only for 64-bit, since the width check above allows nothing else. The bytes are
      // emitted low first whatever the host's byte order.
      default: {
        uint64_t u;
        memcpy(&u, &v, sizeof u);
        for (int i = 0; i < 8; ++i) out.push_back(static_cast<unsigned char>(u >> (8 * i)));
        break;
      }
    }
  };
  for (const WaveSample& fr : frames) {
    put(fr.left);
    if (channels != 1) put(fr.right);
  }

  appendCueChunk(out);
  return FileBytes::replaceWhole(path, out.data(), out.size(), why);
}

// Writes only the cue chunk to an already open stream. With no cue points nothing is written and
// the result is true.
bool WaveFile::saveCuePoints(FILE* f) const {
  if (!f) return false;
  std::vector<unsigned char> out;
  appendCueChunk(out);
  return out.empty() || fwrite(out.data(), 1, out.size(), f) == out.size();
}

// Each point takes 24 bytes: an id counting from 1, the position, the chunk id "data", two zero
// fields and the sample offset. The size field counts the number of points plus the points
// themselves; two points give 52, so the chunk is 60 bytes.
void WaveFile::appendCueChunk(std::vector<unsigned char>& out) const {
  if (cuePoints.empty()) return;
  const uint32_t N = static_cast<uint32_t>(cuePoints.size());
  appendTag(out, "cue ");
  appendU32(out, 24 * N + 4);
  appendU32(out, N);
  for (uint32_t k = 0; k < N; ++k) {
    appendU32(out, k + 1);
    appendU32(out, cuePoints[k]);
    appendTag(out, "data");
    appendU32(out, 0);
    appendU32(out, 0);
    appendU32(out, cuePoints[k]);
  }
}

// A null pointer or n ≤ 0 leaves frames empty while channels is still set.
void WaveFile::setData(const double* x, int n) {
  channels = 1;
  frames.clear();
  appendData(x, n);
}

void WaveFile::setData(const double* l, const double* r, int n) {
  channels = 2;
  frames.clear();
  appendData(l, r, n);
}

// Leaves channels as it is, so it assumes the caller matches the current layout.
void WaveFile::appendData(const double* x, int n) {
  if (!x) return;
  for (int i = 0; i < n; ++i) frames.push_back({x[i], 0.0});
}

void WaveFile::appendData(const double* l, const double* r, int n) {
  if (!l || !r) return;
  for (int i = 0; i < n; ++i) frames.push_back({l[i], r[i]});
}

void WaveFile::appendSample(double v) {
  frames.push_back({v, 0.0});
}

void WaveFile::appendSample(double l, double r) {
  frames.push_back({l, r});
}

// An empty vector gives 0. NaN never compares greater, so it never becomes the peak.
double WaveFile::peak(bool left, bool right) const {
  double m = 0.0;
  for (const WaveSample& s : frames) {
    if (left && std::fabs(s.left) > m) m = std::fabs(s.left);
    if (right && std::fabs(s.right) > m) m = std::fabs(s.right);
  }
  return m;
}

void WaveFile::scale(bool left, bool right, double factor) {
  for (WaveSample& s : frames) {
    if (left) s.left *= factor;
    if (right) s.right *= factor;
  }
}

// Brings the peak to 1: a peak of 0.5 multiplies everything by 2. An all-zero or empty sound is
// skipped so nothing is divided by zero.
void WaveFile::normalize() {
  const bool both = channels == 2;
  const double m = peak(true, both);
  if (m == 0.0) return;
  scale(true, both, 1.0 / m);
}

// Channel 0 selects left and any other value selects right. The factor is applied as given, not
// derived from a peak.
void WaveFile::normalize(unsigned short channel, double factor) {
  scale(channel == 0, channel != 0, factor);
}

double WaveFile::getMaxValue() const {
  return peak(true, channels == 2);
}

double WaveFile::getMaxValue(unsigned short channel) const {
  return peak(channel == 0, channel != 0);
}

// Only left is changed. Each magnitude is reflected within its half-range: 0.25 becomes 0.75,
// -0.25 becomes -0.75, and 0 stays.
void WaveFile::invert() {
  for (WaveSample& s : frames) {
    if (s.left > 0.0)
      s.left = 1.0 - s.left;
    else if (s.left < 0.0)
      s.left = -1.0 - s.left;
  }
}

// Example: with threshold 0.01 and frames 0.5, 0.2, 0.001, 0, frame 1 is the last loud one, so two
// frames remain.
void WaveFile::autoCrop(double threshold) {
  const bool both = channels == 2;
  for (size_t i = frames.size(); i-- > 0;) {
    const WaveSample& s = frames[i];
    if (std::fabs(s.left) > threshold || (both && std::fabs(s.right) > threshold)) {
      // The last loud frame is part of the sound: only what follows it goes.
      frames.resize(i + 1);
      return;
    }
  }
  // No frame is louder than the threshold: nothing is cut rather than all.
}

// Gains fall linearly and never reach 0: n = 4 gives 1, 0.75, 0.5 and 0.25 on the last four
// frames. An n larger than the frame count changes nothing.
void WaveFile::fadeOut(int n) {
  const size_t F = frames.size();
  if (n <= 0 || static_cast<size_t>(n) > F) return;
  const bool both = channels == 2;
  const size_t first = F - static_cast<size_t>(n);
  for (int k = 0; k < n; ++k) {
    const double g = 1.0 - static_cast<double>(k) / n;
    WaveSample& s = frames[first + k];
    s.left *= g;
    if (both) s.right *= g;
  }
}

// Unknown codes set bitDepth but leave sampleFormat as it was.
void WaveFile::setBitDepth(eRnWaveBitDepth code) {
  bitDepth = code;
  if (code == kWaveBitDepth32 || code == kWaveBitDepth64)
    sampleFormat = kFormatFloat;
  else if (code >= kWaveBitDepth8 && code <= kWaveBitDepth24)
    sampleFormat = kFormatPcm;
}

// Makes 50 sine cycles over the whole length, with right as the negated left. Cue points are added
// to any already held. Example: 1 s at 44100 Hz gives a half period of 441 frames, so cues fall at
// 0, 441, 882 and so on, where sin is a whole multiple of pi.
void WaveFile::generate(double seconds, bool cues, bool stereo) {
  channels = stereo ? 2 : 1;
  const double want = seconds * sampleRate;
  // Negative, NaN and absurd lengths make no frames.
  const double F = want >= 1.0 && want < 2147483647.0 ? std::trunc(want) : 0.0;
  const size_t n = static_cast<size_t>(F);
  std::vector<WaveSample> made;
  std::vector<uint32_t> found;
  try {
    made.reserve(n);
    for (size_t i = 0; i < n; ++i) {
      const double x = std::sin(2.0 * kPi * 50.0 * static_cast<double>(i) / F);
      made.push_back({x, stereo ? -x : 0.0});
      if (cues && std::fabs(x) < 1e-5) found.push_back(static_cast<uint32_t>(i));
    }
    cuePoints.insert(cuePoints.end(), found.begin(), found.end());
  } catch (const std::bad_alloc&) {
    return;
  }
  // frames is only replaced when every allocation succeeded.
  frames.swap(made);
}

void WaveFile::genMonoData(double seconds, bool cues) {
  generate(seconds, cues, false);
}

void WaveFile::genStereoData(double seconds, bool cues) {
  generate(seconds, cues, true);
}

// Uses the first ".wav" found anywhere in the path. The frames are normalized to a peak of 1
// before writing, and that change stays in memory.
bool WaveFile::genHeader(bool withParts) {
  const size_t at = path.find(kWavExt);
  // Without ".wav" the output path would be the sound file itself.
  if (at == std::string::npos) return false;
  std::string outPath = path;
  outPath.replace(at, strlen(kWavExt), kCodeExt);
  FILE* f = fopen(outPath.c_str(), "we");
  if (!f) return false;
  normalize();

  fputs("#pragma once\n\n", f);
  if (!path.empty()) fprintf(f, "// generated from file: %s\n\n", path.c_str());
  fputs("namespace Rawnfield\n{\n  static const double gRnWaveform[] = {", f);
  if (withParts) fputs("\n    /* negative part */", f);
  const size_t F = frames.size();
  // Eight values a line with part markers, ten without.
  const size_t perLine = withParts ? 8 : 10;
  for (size_t i = 0; i < F; ++i) {
    if (i % perLine == 0) {
      // The positive-part marker is printed only when F/2 falls on a line start; F = 4096 with
      // eight a line puts it before index 2048.
      if (i == F / 2) fputs("\n    /* positive part */", f);
      fputs("\n    ", f);
    }
    // Fifteen decimals and a minimum width of four characters.
    fprintf(f, "%4.15f", frames[i].left);
    if (i + 1 < F) fputs(", ", f);
  }
  fputs(" };\n  // waveform size\n", f);
  fputs("  static const int gRnWaveformSize = sizeof(gRnWaveform) / sizeof(double);\n", f);
  fputs("} // namespace Rawnfield\n", f);
  return fclose(f) == 0;
}

}  // namespace Rawnfield
