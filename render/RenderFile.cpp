#include "RenderFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace hbrender {

namespace {

std::string errnoText(int e) { return std::strerror(e); }

std::string baseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A name's extension without its dot, in lower case; "" for none.
std::string extensionOfName(const std::string& path) {
  const std::string name = baseName(path);
  const size_t dot = name.find_last_of('.');
  return dot == std::string::npos || dot == 0 ? "" : lower(name.substr(dot + 1));
}

// This machine's name as temporary files carry it: letters, digits, '.'
// and '-' alone.
const std::string& hostTag() {
  static const std::string tag = [] {
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) != 0 || !host[0]) return std::string("localhost");
    std::string t;
    for (const char* c = host; *c; ++c)
      t += std::isalnum(static_cast<unsigned char>(*c)) || *c == '.' || *c == '-' ? *c : '_';
    return t;
  }();
  return tag;
}

constexpr const char* kPartMark = ".part-";

// The temporary file of an output: hidden, beside it, named for the
// machine, the process and a number of the process's own:
// .NAME.part-HOST-PID-N.
std::string temporaryName(const std::string& output, unsigned serial) {
  return folderOf(output) + "/." + baseName(output) + kPartMark + hostTag() + "-" +
         std::to_string(getpid()) + "-" + std::to_string(serial);
}

// The machine and the process of a temporary file's name; false for a
// name that is none. Names without the machine, as earlier builds made
// them, are this machine's.
bool partOfName(const std::string& name, std::string* host, long* pid) {
  if (name.size() < 2 || name[0] != '.') return false;
  const size_t mark = name.rfind(kPartMark);
  if (mark == std::string::npos || mark < 2) return false;
  const std::string tail = name.substr(mark + std::strlen(kPartMark));
  const size_t last = tail.find_last_of('-');
  if (last == std::string::npos || last + 1 >= tail.size() ||
      tail.find_first_not_of("0123456789", last + 1) != std::string::npos)
    return false;
  const std::string rest = tail.substr(0, last);
  const size_t dash = rest.find_last_of('-');
  const std::string digits = dash == std::string::npos ? rest : rest.substr(dash + 1);
  if (digits.empty() || digits.size() > 9 ||
      digits.find_first_not_of("0123456789") != std::string::npos)
    return false;
  *pid = std::strtol(digits.c_str(), nullptr, 10);
  *host = dash == std::string::npos ? hostTag() : rest.substr(0, dash);
  return *pid > 0;
}

// A format's name as libsndfile gives it ("FLAC (Free Lossless Audio
// Codec)"), for a major format or a subtype.
std::string formatName(int format, bool major) {
  int count = 0;
  sf_command(nullptr, major ? SFC_GET_FORMAT_MAJOR_COUNT : SFC_GET_FORMAT_SUBTYPE_COUNT, &count,
             sizeof count);
  for (int i = 0; i < count; ++i) {
    SF_FORMAT_INFO info = {};
    info.format = i;
    const int asked = major ? SFC_GET_FORMAT_MAJOR : SFC_GET_FORMAT_SUBTYPE;
    if (sf_command(nullptr, asked, &info, sizeof info) == 0 &&
        info.format == format && info.name)
      return info.name;
  }
  char text[32];
  snprintf(text, sizeof text, "format 0x%x", static_cast<unsigned>(format));
  return text;
}

// The extension libsndfile gives a major format ("flac").
std::string formatExtension(int major) {
  switch (major) {
    case SF_FORMAT_WAV: return "wav";
    case SF_FORMAT_FLAC: return "flac";
    case SF_FORMAT_AIFF: return "aiff";
    case SF_FORMAT_OGG: return "ogg";
    default: break;
  }
  int count = 0;
  sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
  for (int i = 0; i < count; ++i) {
    SF_FORMAT_INFO info = {};
    info.format = i;
    if (sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &info, sizeof info) == 0 && info.format == major)
      return info.extension ? lower(info.extension) : "";
  }
  return "";
}

// Whether an output's name fits the container written into it: no
// extension, one of that container's, or the input's own extension for
// the input's container.
bool nameFits(const std::string& output, int major, const std::string& input, int inputMajor) {
  const std::string ext = extensionOfName(output);
  if (ext.empty()) return true;
  // The input's own name for its format, kept.
  if (major == inputMajor && ext == extensionOfName(input)) return true;
  const Container named = containerOfName(output);
  if (named != Container::kKeep) {
    switch (major) {
      case SF_FORMAT_WAV: return named == Container::kWav;
      case SF_FORMAT_FLAC: return named == Container::kFlac;
      case SF_FORMAT_AIFF: return named == Container::kAiff;
      case SF_FORMAT_OGG: return named == Container::kOgg;
      default: return false;
    }
  }
  // The other formats libsndfile reads: the extension it gives each.
  return ext == formatExtension(major);
}

// The bytes of one frame of an uncompressed input; 0 for any other.
int frameBytes(const SF_INFO& info) {
  int bytes = 0;
  switch (info.format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8: bytes = 1; break;
    case SF_FORMAT_PCM_16: bytes = 2; break;
    case SF_FORMAT_PCM_24: bytes = 3; break;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT: bytes = 4; break;
    case SF_FORMAT_DOUBLE: bytes = 8; break;
    default: return 0;
  }
  return bytes * info.channels;
}

// The frames an input's header promises, when it promises more than the
// file holds: libsndfile reads what is there, and tells in its log the
// length of the audio's chunk as written and as found ("data : 192000
// (should be 3156)"). 0 when the header promises no more.
long long promisedFrames(SNDFILE* f, const SF_INFO& info) {
  const int bytes = frameBytes(info);
  if (bytes == 0) return 0;
  std::vector<char> log(16384);
  sf_command(f, SFC_GET_LOG_INFO, log.data(), static_cast<int>(log.size()));
  log.back() = '\0';
  for (const char* line = log.data(); *line;) {
    const char* end = std::strchr(line, '\n');
    const std::string text(line, end ? static_cast<size_t>(end - line) : std::strlen(line));
    unsigned long long written = 0, found = 0;
    char chunk[8] = {};
    if (std::sscanf(text.c_str(), "%4s : %llu (should be %llu)", chunk, &written, &found) == 3 &&
        (std::strcmp(chunk, "data") == 0 || std::strcmp(chunk, "SSND") == 0) && written > found &&
        written < 0xFFFFFF00ull)  // a length left open by a stream's writer
      return info.frames + static_cast<long long>((written - found) / static_cast<unsigned>(bytes));
    if (!end) break;
    line = end + 1;
  }
  return 0;
}

// Why a write failed, from errno as it was left: a full disk or a file
// size limit named as such, else libsndfile's reason.
std::string writeFailure(const std::string& output, int e, const std::string& sndfileReason) {
  if (e == ENOSPC || e == EDQUOT)
    return "\"" + output + "\": the disk that holds \"" + folderOf(output) + "\" is full";
  if (e == EFBIG) return "\"" + output + "\": the file grew past the largest file allowed here";
  return "\"" + output + "\": " + sndfileReason;
}

const char* extensionOf(Container c) {
  switch (c) {
    case Container::kWav: return ".wav";
    case Container::kFlac: return ".flac";
    case Container::kAiff: return ".aiff";
    case Container::kOgg: return ".ogg";
    default: return "";
  }
}

bool isPcm(int subtype) {
  switch (subtype) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
      return true;
    default:
      return false;
  }
}

// The output's format: the input's unless the options ask otherwise.
bool outputFormat(const SF_INFO& in, const std::string& input, const Options& o,
                  const std::string& output, int* format, std::string* why) {
  int major = in.format & SF_FORMAT_TYPEMASK;
  int sub = in.format & SF_FORMAT_SUBMASK;
  switch (o.container) {
    case Container::kWav: major = SF_FORMAT_WAV; break;
    case Container::kFlac: major = SF_FORMAT_FLAC; break;
    case Container::kAiff: major = SF_FORMAT_AIFF; break;
    case Container::kOgg: major = SF_FORMAT_OGG; sub = SF_FORMAT_VORBIS; break;
    case Container::kKeep: break;
  }
  switch (o.samples) {
    case Samples::kPcm16: sub = SF_FORMAT_PCM_16; break;
    case Samples::kPcm24: sub = SF_FORMAT_PCM_24; break;
    case Samples::kPcm32: sub = SF_FORMAT_PCM_32; break;
    case Samples::kFloat: sub = SF_FORMAT_FLOAT; break;
    case Samples::kDouble: sub = SF_FORMAT_DOUBLE; break;
    case Samples::kKeep:
      // A compressed input into an uncompressed container: as fine as the
      // container holds.
      if (major != (in.format & SF_FORMAT_TYPEMASK) && !isPcm(sub) && major != SF_FORMAT_OGG)
        sub = major == SF_FORMAT_FLAC ? SF_FORMAT_PCM_24 : SF_FORMAT_FLOAT;
      break;
  }
  SF_INFO check = in;
  check.format = major | sub;
  // Eight bits, signed in one container and unsigned in another: the
  // other sign where the container asks for it.
  if (o.samples == Samples::kKeep && (sub == SF_FORMAT_PCM_S8 || sub == SF_FORMAT_PCM_U8) &&
      !sf_format_check(&check)) {
    sub = sub == SF_FORMAT_PCM_S8 ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_S8;
    check.format = major | sub;
    if (!sf_format_check(&check))
      sub = sub == SF_FORMAT_PCM_S8 ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_S8;
    check.format = major | sub;
  }
  if (!sf_format_check(&check)) {
    const std::string container = formatName(major, true);
    // A container that holds no audio of these channels, whatever the
    // samples: only another container helps.
    bool anySamples = false;
    for (int other = 1; other < 0x100 && !anySamples; ++other) {
      check.format = major | other;
      anySamples = sf_format_check(&check) != 0;
    }
    if (!anySamples) {
      *why = container + " holds no audio of " + std::to_string(in.channels) +
             (in.channels == 1 ? " channel" : " channels") + " (choose another format with --format)";
      return false;
    }
    *why = formatName(sub, false) + " samples do not go into " + container +
           (major == SF_FORMAT_FLAC ? " (it holds 16 or 24 bits: choose one with --bits)"
                                    : " (choose others with --bits)");
    return false;
  }
  if (!nameFits(output, major, input, in.format & SF_FORMAT_TYPEMASK)) {
    const std::string ext = formatExtension(major);
    *why = "\"" + output + "\" is no name for " + formatName(major, true) + " (name it ." + ext +
           (containerOfName(output) != Container::kKeep ? ", or choose its format with --format)"
                                                        : ")");
    return false;
  }
  *format = major | sub;
  return true;
}

struct SndCloser {
  void operator()(SNDFILE* f) const { sf_close(f); }
};
using SndFile = std::unique_ptr<SNDFILE, SndCloser>;

// The temporary file beside the output, hidden: removed unless it took
// the output's name.
struct TempFile {
  RenderShared* shared;
  std::string path;
  bool kept = false;
  explicit TempFile(RenderShared* s) : shared(s) {}
  // The file made and open for writing, or -1 with errno set (EINTR: the
  // stop was asked).
  int make(const std::string& output) {
    static std::atomic<unsigned> serial{0};
    std::lock_guard<std::mutex> lock(shared->files);
    if (shared->stop.load()) {
      errno = EINTR;
      return -1;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::string name = temporaryName(output, serial++);
      const int fd = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd >= 0) {
        path = name;
        shared->temporary.insert(path);
        return fd;
      }
      if (errno != EEXIST) return -1;
    }
    return -1;
  }
  ~TempFile() {
    if (path.empty()) return;
    std::lock_guard<std::mutex> lock(shared->files);
    if (!kept) unlink(path.c_str());
    shared->temporary.erase(path);
  }
};

}  // namespace

void RenderShared::removeAllTemporary() {
  files.lock();
  stop.store(true);
  for (const std::string& path : temporary) unlink(path.c_str());
}

Container containerOfName(const std::string& path) {
  const std::string ext = extensionOfName(path);
  if (ext == "wav" || ext == "wave") return Container::kWav;
  if (ext == "flac") return Container::kFlac;
  if (ext == "aif" || ext == "aiff" || ext == "aifc") return Container::kAiff;
  if (ext == "ogg" || ext == "oga") return Container::kOgg;
  return Container::kKeep;
}

std::string folderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

int removeStaleTemporaries(const std::string& folder) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return 0;
  int removed = 0;
  while (dirent* e = readdir(dir)) {
    std::string host;
    long pid = 0;
    if (!partOfName(e->d_name, &host, &pid) || host != hostTag() || pid == getpid()) continue;
    // A process of that number running (whoever's) may be its render.
    if (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    struct stat st;
    if (fstatat(dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
      continue;
    if (unlinkat(dirfd(dir), e->d_name, 0) == 0) ++removed;
  }
  closedir(dir);
  return removed;
}

std::string outputNameIn(const std::string& folder, const std::string& input, Container container) {
  std::string name = baseName(input);
  if (container != Container::kKeep) {
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    name += extensionOf(container);
  }
  return folder + (folder.empty() || folder.back() == '/' ? "" : "/") + name;
}

std::vector<size_t> renderOrder(const std::vector<std::string>& inputs) {
  std::vector<std::pair<off_t, size_t>> sized;
  for (size_t i = 0; i < inputs.size(); ++i) {
    struct stat st;
    sized.emplace_back(stat(inputs[i].c_str(), &st) == 0 ? st.st_size : -1, i);
  }
  std::stable_sort(sized.begin(), sized.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<size_t> order;
  for (const auto& s : sized) order.push_back(s.second);
  return order;
}

bool prepareEffect(const Options& o, RenderEffect* fx, int* code, std::string* why,
                   std::string* remark) {
  if (o.program >= 0) fx->useProgram(o.program);
  std::string said;
  if (!o.programFile.empty()) {
    if (!fx->loadProgramFile(o.programFile, &said)) {
      *code = kExitBadProgram;
      *why = "program file \"" + o.programFile + "\": " + said;
      return false;
    }
    if (remark && !said.empty()) *remark = "program file \"" + o.programFile + "\": " + said;
  }
  if (!o.curveFile.empty()) {
    if (!fx->loadCurveFile(o.curveFile, &said)) {
      *code = kExitBadCurve;
      *why = "curve file \"" + o.curveFile + "\": " + said;
      return false;
    }
  }
  for (const Setting& s : o.settings) fx->set(s);
  return true;
}

FileOutcome renderFile(const std::string& input, const std::string& output, RenderShared* shared) {
  const Options& o = *shared->options;
  struct stat st;
  if (stat(input.c_str(), &st) != 0) return {kExitMissingInput, errnoText(errno)};
  if (S_ISDIR(st.st_mode)) return {kExitUnreadableAudio, "it is a folder"};
  if (S_ISREG(st.st_mode) && st.st_size == 0) return {kExitUnreadableAudio, "it is empty (0 bytes)"};

  SF_INFO inInfo = {};
  SndFile in(sf_open(input.c_str(), SFM_READ, &inInfo));
  if (!in) return {kExitUnreadableAudio, sf_strerror(nullptr)};
  if (inInfo.channels < 1 || inInfo.channels > 2)
    return {kExitUnreadableAudio, "it has " + std::to_string(inInfo.channels) +
                                      " channels; the effect takes one or two"};
  const double rate = inInfo.samplerate;
  if (rate < kMinRate || rate > kMaxRate) {
    char text[160];
    snprintf(text, sizeof text, "a sample rate of %.0f Hz is not one the effect plays at (%.0f to %.0f Hz)",
             rate, kMinRate, kMaxRate);
    return {kExitBadRate, text};
  }
  SF_INFO outInfo = {};
  outInfo.samplerate = inInfo.samplerate;
  outInfo.channels = inInfo.channels;
  std::string why;
  if (!outputFormat(inInfo, input, o, output, &outInfo.format, &why)) return {kExitUsage, why};
  if (!o.overwrite && access(output.c_str(), F_OK) == 0)
    return {kExitOutputExists, "\"" + output + "\" exists (--overwrite replaces it)"};

  RenderEffect fx;
  int code = kExitOk;
  if (!prepareEffect(o, &fx, &code, &why, nullptr)) return {code, why};

  TempFile temp(shared);
  const int fd = temp.make(output);
  if (fd < 0) {
    if (errno == EINTR) return {kInterrupted, ""};
    return {kExitWriteFailed, "no file can be made in \"" + folderOf(output) + "\": " + errnoText(errno)};
  }
  errno = 0;
  SndFile out(sf_open_fd(fd, SFM_WRITE, &outInfo, SF_TRUE));
  if (!out) {
    const int e = errno;
    close(fd);
    return {kExitWriteFailed, writeFailure(output, e, sf_strerror(nullptr))};
  }
  // Nothing in the file that differs from one render to the next; samples
  // beyond full scale clip rather than wrap.
  sf_command(out.get(), SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
  sf_command(out.get(), SFC_SET_CLIPPING, nullptr, SF_TRUE);
  // Samples finer than a float's go through as doubles; all others as a
  // host of the plug-in (whose ports are floats) reads and writes them.
  auto isWide = [](int format) {
    const int sub = format & SF_FORMAT_SUBMASK;
    return sub == SF_FORMAT_PCM_32 || sub == SF_FORMAT_DOUBLE;
  };
  const bool wideIn = isWide(inInfo.format), wide = isWide(outInfo.format);

  const long long promised = promisedFrames(in.get(), inInfo);
  long long framesRead = 0;
  const int block = o.block;
  const int ch = inInfo.channels;
  fx.start(rate, block);
  std::vector<double> frames(static_cast<size_t>(block * ch)), inL(block), inR(block), outL(block),
      outR(block), wideOut(static_cast<size_t>(block * ch));
  std::vector<float> narrowIn(static_cast<size_t>(block * ch)), narrowOut(narrowIn.size());
  long long tailLeft = static_cast<long long>(o.tailSeconds * rate + 0.5);
  bool inputDone = false;
  for (;;) {
    if (shared->stop.load(std::memory_order_relaxed)) return {kInterrupted, ""};
    int n = 0;
    if (!inputDone) {
      const sf_count_t got = wideIn ? sf_readf_double(in.get(), frames.data(), block)
                                    : sf_readf_float(in.get(), narrowIn.data(), block);
      if (got < 0 || (got == 0 && sf_error(in.get()) != SF_ERR_NO_ERROR))
        return {kExitUnreadableAudio, sf_strerror(in.get())};
      n = static_cast<int>(got);
      framesRead += n;
      if (!wideIn)
        for (size_t i = 0; i < static_cast<size_t>(n * ch); ++i) frames[i] = narrowIn[i];
      for (int i = 0; i < n; ++i) {
        inL[i] = frames[static_cast<size_t>(i * ch)];
        inR[i] = frames[static_cast<size_t>(i * ch + ch - 1)];
      }
      if (n < block) inputDone = true;
    }
    // The tail: silence after the input, as long as asked.
    if (inputDone && n < block && tailLeft > 0) {
      const int more = static_cast<int>(std::min<long long>(block - n, tailLeft));
      for (int i = n; i < n + more; ++i) inL[i] = inR[i] = 0.0;
      n += more;
      tailLeft -= more;
    }
    if (n == 0) break;
    fx.process(inL.data(), inR.data(), outL.data(), outR.data(), n);
    for (int i = 0; i < n; ++i) {
      if (ch == 2) {
        wideOut[static_cast<size_t>(2 * i)] = outL[i];
        wideOut[static_cast<size_t>(2 * i + 1)] = outR[i];
      } else {
        wideOut[static_cast<size_t>(i)] = (outL[i] + outR[i]) * 0.5;
      }
    }
    sf_count_t put;
    errno = 0;
    if (wide) {
      put = sf_writef_double(out.get(), wideOut.data(), n);
    } else {
      // The samples a host of the plug-in gets.
      for (size_t i = 0; i < static_cast<size_t>(n * ch); ++i)
        narrowOut[i] = static_cast<float>(wideOut[i]);
      put = sf_writef_float(out.get(), narrowOut.data(), n);
    }
    if (put != n) return {kExitWriteFailed, writeFailure(output, errno, sf_strerror(out.get()))};
    shared->audioNanos.fetch_add(static_cast<uint64_t>(n * 1e9 / rate), std::memory_order_relaxed);
  }
  errno = 0;
  const int closed = sf_close(out.release());
  if (closed != 0) return {kExitWriteFailed, writeFailure(output, errno, sf_error_number(closed))};
  // The whole file takes the output's name; without --overwrite, never one
  // that appeared meanwhile.
  std::lock_guard<std::mutex> lock(shared->files);
  if (shared->stop.load()) return {kInterrupted, ""};
  if (o.overwrite) {
    if (rename(temp.path.c_str(), output.c_str()) != 0)
      return {kExitWriteFailed, "\"" + output + "\": " + errnoText(errno)};
  } else if (renameat2(AT_FDCWD, temp.path.c_str(), AT_FDCWD, output.c_str(), RENAME_NOREPLACE) != 0) {
    const int e = errno;
    if (e == EEXIST) return {kExitOutputExists, "\"" + output + "\" exists (--overwrite replaces it)"};
    // A file system without that rename: a link fails as well on a name
    // that exists.
    if ((e != EINVAL && e != ENOSYS) || link(temp.path.c_str(), output.c_str()) != 0) {
      const int l = e == EINVAL || e == ENOSYS ? errno : e;
      if (l == EEXIST) return {kExitOutputExists, "\"" + output + "\" exists (--overwrite replaces it)"};
      return {kExitWriteFailed, "\"" + output + "\": " + errnoText(l)};
    }
    unlink(temp.path.c_str());
  }
  temp.kept = true;
  shared->temporary.erase(temp.path);
  temp.path.clear();
  // An input that holds less than its header says: what it holds is
  // rendered, and the user told.
  const long long expected =
      std::max<long long>(promised, inInfo.frames == SF_COUNT_MAX ? 0 : inInfo.frames);
  if (expected > framesRead)
    return {kExitOk, "", "its header promises " + std::to_string(expected) + " frames, but it holds " +
                             std::to_string(framesRead) + "; those are rendered"};
  return {kExitOk, ""};
}

}  // namespace hbrender
