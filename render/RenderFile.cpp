#include "RenderFile.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

std::string folderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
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
bool outputFormat(const SF_INFO& in, const Options& o, int* format, std::string* why) {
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
  if (!sf_format_check(&check)) {
    SF_FORMAT_INFO name = {};
    name.format = major;
    sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &name, sizeof name);
    *why = std::string("that sample format does not go into ") + (name.name ? name.name : "that format") +
           (major == SF_FORMAT_FLAC ? " (it holds 16 or 24 bits: choose one with --bits)"
                                    : " (choose another with --bits)");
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
      const std::string name = folderOf(output) + "/." + baseName(output) + ".part-" +
                               std::to_string(getpid()) + "-" + std::to_string(serial++);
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
  if (!outputFormat(inInfo, o, &outInfo.format, &why)) return {kExitUsage, why};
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
  SndFile out(sf_open_fd(fd, SFM_WRITE, &outInfo, SF_TRUE));
  if (!out) {
    close(fd);
    return {kExitWriteFailed, sf_strerror(nullptr)};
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
    if (wide) {
      put = sf_writef_double(out.get(), wideOut.data(), n);
    } else {
      // The samples a host of the plug-in gets.
      for (size_t i = 0; i < static_cast<size_t>(n * ch); ++i)
        narrowOut[i] = static_cast<float>(wideOut[i]);
      put = sf_writef_float(out.get(), narrowOut.data(), n);
    }
    if (put != n) return {kExitWriteFailed, "\"" + output + "\": " + sf_strerror(out.get())};
    shared->audioNanos.fetch_add(static_cast<uint64_t>(n * 1e9 / rate), std::memory_order_relaxed);
  }
  const int closed = sf_close(out.release());
  if (closed != 0) return {kExitWriteFailed, "\"" + output + "\": " + sf_error_number(closed)};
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
  return {kExitOk, ""};
}

}  // namespace hbrender
