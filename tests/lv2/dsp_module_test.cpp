// The plug-in's DSP module carries the effect and nothing of the desktop: it
// needs only the C and C++ runtime and libm, and it loads and plays in a
// host on a system that has no display, sound server or session bus
// libraries at all.

#include <gtest/gtest.h>
#include <elf.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "lv2_host.h"
#include "temp_dir.h"

namespace {

const std::string kBundle = std::string(HB_LV2_DIR) + "/harshbloom.lv2";
const std::string kModule = kBundle + "/harshbloom.so";

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

template <class T>
bool readAt(const std::string& bytes, uint64_t at, T* out) {
  if (at > bytes.size() || bytes.size() - at < sizeof(T)) return false;
  memcpy(out, bytes.data() + at, sizeof(T));
  return true;
}

// The libraries a 64-bit ELF file names as needed (DT_NEEDED), in order;
// false with the reason when the file is not one that can be read so.
bool neededLibraries(const std::string& path, std::vector<std::string>* out, std::string* why) {
  const std::string f = readFile(path);
  Elf64_Ehdr eh;
  if (!readAt(f, 0, &eh) || memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 ||
      eh.e_ident[EI_CLASS] != ELFCLASS64) {
    *why = "not a 64-bit ELF file";
    return false;
  }
  std::vector<Elf64_Shdr> sections(eh.e_shnum);
  for (size_t i = 0; i < sections.size(); ++i)
    if (!readAt(f, eh.e_shoff + i * eh.e_shentsize, &sections[i])) {
      *why = "section headers past the end";
      return false;
    }
  for (const Elf64_Shdr& s : sections) {
    if (s.sh_type != SHT_DYNAMIC) continue;
    if (s.sh_link >= sections.size()) {
      *why = "dynamic section without its strings";
      return false;
    }
    const Elf64_Shdr& strings = sections[s.sh_link];
    for (uint64_t at = s.sh_offset; at + sizeof(Elf64_Dyn) <= s.sh_offset + s.sh_size;
         at += sizeof(Elf64_Dyn)) {
      Elf64_Dyn d;
      if (!readAt(f, at, &d) || d.d_tag == DT_NULL) break;
      if (d.d_tag != DT_NEEDED) continue;
      const uint64_t name = strings.sh_offset + d.d_un.d_val;
      if (name >= f.size()) {
        *why = "a needed name past the end";
        return false;
      }
      out->push_back(f.c_str() + name);
    }
    return true;
  }
  *why = "no dynamic section";
  return false;
}

// The runtime the module may need; a sanitizer build adds its runtimes.
bool allowedLibrary(const std::string& lib) {
  static const std::set<std::string> kRuntime = {"libc.so.6", "libm.so.6", "libstdc++.so.6",
                                                 "libgcc_s.so.1", "ld-linux-x86-64.so.2"};
  if (kRuntime.count(lib)) return true;
#ifdef HB_SANITIZER_BUILD
  for (const char* prefix : {"libasan.so", "libubsan.so", "libtsan.so"})
    if (lib.compare(0, strlen(prefix), prefix) == 0) return true;
#endif
  return false;
}

TEST(DspModule, NeedsOnlyTheRuntime) {
  std::vector<std::string> needed;
  std::string why;
  ASSERT_TRUE(neededLibraries(kModule, &needed, &why)) << kModule << ": " << why;
  EXPECT_FALSE(needed.empty());
  for (const std::string& lib : needed) EXPECT_TRUE(allowedLibrary(lib)) << kModule << " needs " << lib;
}

// What a program and its libraries need to run: the files ldd names.
std::vector<std::string> sharedObjectsOf(const std::string& path) {
  std::vector<std::string> files;
  FILE* p = popen(("ldd '" + path + "' 2>/dev/null").c_str(), "r");
  if (!p) return files;
  char line[1024];
  while (fgets(line, sizeof line, p)) {
    std::string s = line;
    const size_t arrow = s.find("=> ");
    size_t start = arrow != std::string::npos ? arrow + 3 : s.find('/');
    if (start == std::string::npos || start >= s.size() || s[start] != '/') continue;
    const size_t end = s.find(" (", start);
    files.push_back(s.substr(start, end == std::string::npos ? std::string::npos : end - start));
  }
  pclose(p);
  return files;
}

// Copies a file to the same path under root, folders made on the way.
bool copyInto(const std::string& root, const std::string& file) {
  std::string made = root;
  for (size_t at = 1; (at = file.find('/', at)) != std::string::npos; ++at) {
    made = root + file.substr(0, at);
    if (mkdir(made.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  std::ofstream out(root + file, std::ios::binary);
  out << readFile(file);
  out.close();
  return out.good() && chmod((root + file).c_str(), 0755) == 0;
}

// Runs Debian's lv2apply on in.wav of a folder into out.wav (inside root when
// one is given); its exit status.
int renderWithLv2apply(const std::string& root, const std::string& folder,
                       const std::string& lv2Path, std::string* log) {
  const std::string logFile = (root.empty() ? folder : root + folder) + "/log";
  const pid_t pid = fork();
  if (pid == 0) {
    if (!root.empty() && (chroot(root.c_str()) != 0 || chdir("/") != 0)) _exit(126);
    FILE* out = freopen((root.empty() ? logFile : folder + "/log").c_str(), "w", stdout);
    if (!out || dup2(fileno(stdout), 2) < 0) _exit(126);
    const std::string env = "LV2_PATH=" + lv2Path;
    char* const envp[] = {const_cast<char*>(env.c_str()), nullptr};
    const std::string in = folder + "/in.wav", outWav = folder + "/out.wav";
    execle("/usr/bin/lv2apply", "lv2apply", "-i", in.c_str(), "-o", outWav.c_str(),
           lv2host::kPluginUri, nullptr, envp);
    _exit(127);
  }
  int status = -1;
  waitpid(pid, &status, 0);
  *log = readFile(logFile);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A stereo WAV file of 32-bit float samples.
std::string floatWave(const lv2host::Stereo& s, uint32_t rate) {
  auto put = [](std::string& w, uint32_t v, int bytes) {
    w.append(reinterpret_cast<const char*>(&v), static_cast<size_t>(bytes));
  };
  std::string w = "RIFF";
  put(w, static_cast<uint32_t>(36 + 8 * s.size()), 4);
  w += "WAVEfmt ";
  put(w, 16, 4);
  put(w, 3, 2);  // IEEE float
  put(w, 2, 2);
  put(w, rate, 4);
  put(w, rate * 8, 4);
  put(w, 8, 2);
  put(w, 32, 2);
  w += "data";
  put(w, static_cast<uint32_t>(8 * s.size()), 4);
  for (size_t i = 0; i < s.size(); ++i) {
    w.append(reinterpret_cast<const char*>(&s.l[i]), 4);
    w.append(reinterpret_cast<const char*>(&s.r[i]), 4);
  }
  return w;
}

// The samples of a WAV file (its data chunk's bytes); the other chunks may
// hold the time it was written.
std::string samplesOf(const std::string& w) {
  for (size_t at = 12; at + 8 <= w.size();) {
    uint32_t size = 0;
    memcpy(&size, &w[at + 4], 4);
    if (w.compare(at, 4, "data") == 0) return w.substr(at + 8, size);
    at += 8 + size + (size & 1);
  }
  return std::string();
}

TEST(DspModule, PlaysInARootWithoutTheDesktopLibraries) {
#ifdef HB_SANITIZER_BUILD
  GTEST_SKIP() << "a sanitizer build's module needs the sanitizer runtimes preloaded into the "
                  "outside host, which this bare root does not provide";
#endif
  if (geteuid() != 0) GTEST_SKIP() << "making a root to change into takes root's rights";
  if (access("/usr/bin/lv2apply", X_OK) != 0) GTEST_SKIP() << "Debian's lv2apply is not installed";
  TempDir dir;
  const std::string root = dir.path("root");
  ASSERT_EQ(mkdir(root.c_str(), 0755), 0);
  // lv2apply with what it needs, and the plug-in with what it needs: nothing
  // else of the system.
  std::vector<std::string> files = sharedObjectsOf("/usr/bin/lv2apply");
  const std::vector<std::string> module = sharedObjectsOf(kModule);
  files.insert(files.end(), module.begin(), module.end());
  files.push_back("/usr/bin/lv2apply");
  for (const std::string& f : files) ASSERT_TRUE(copyInto(root, f)) << f;
  for (const char* desktop : {"libX11", "libSDL2", "libpulse", "libasound", "libdbus", "libGL"})
    for (const std::string& f : files) EXPECT_EQ(f.find(desktop), std::string::npos) << f;
  ASSERT_EQ(mkdir((root + "/lv2").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((root + "/lv2/harshbloom.lv2").c_str(), 0755), 0);
  for (const char* name : {"harshbloom.so", "manifest.ttl", "harshbloom.ttl", "presets.ttl"}) {
    std::ofstream out(root + "/lv2/harshbloom.lv2/" + name, std::ios::binary);
    out << readFile(kBundle + "/" + name);
  }
  ASSERT_EQ(mkdir((root + "/work").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(dir.path("plain").c_str(), 0755), 0);
  const lv2host::Stereo in = lv2host::testSignal(11025, 44100.0);
  const std::string wave = floatWave(in, 44100);
  std::ofstream(root + "/work/in.wav", std::ios::binary) << wave;
  std::ofstream(dir.path("plain/in.wav"), std::ios::binary) << wave;

  std::string log;
  ASSERT_EQ(renderWithLv2apply(root, "/work", "/lv2", &log), 0) << log;
  const std::string bare = samplesOf(readFile(root + "/work/out.wav"));
  ASSERT_EQ(renderWithLv2apply("", dir.path("plain"), HB_LV2_DIR, &log), 0) << log;
  const std::string plain = samplesOf(readFile(dir.path("plain/out.wav")));
  ASSERT_EQ(plain.size(), 8 * in.size());
  // The same sound as on the full system.
  EXPECT_TRUE(bare == plain) << "sizes " << bare.size() << " and " << plain.size();
}

}  // namespace
