#include "FileBytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <new>

namespace Rawnfield {
namespace FileBytes {

namespace {

// Links followed before a target counts as a loop, as the system does.
constexpr int kMaxLinkHops = 40;
// The target's name is cut to this in the temporary file's name, so that
// the dot and the suffix still fit in a file name.
constexpr size_t kMaxTempStem = 200;
constexpr size_t kReadChunk = 65536;

bool fail(std::string* why, const std::string& text) {
  if (why) *why = text;
  return false;
}

bool failErrno(std::string* why, int err) {
  return fail(why, strerror(err));
}

// What a path names when it is not a regular file.
std::string notAFile(mode_t mode) {
  if (S_ISDIR(mode)) return "it is a folder, not a file";
  if (S_ISFIFO(mode)) return "it is a named pipe, not a file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device, not a file";
  if (S_ISSOCK(mode)) return "it is a socket, not a file";
  return "it is not a regular file";
}

std::string tooLarge(const std::string& size, size_t maxBytes) {
  return "it is " + size + " bytes long; such a file holds at most " + std::to_string(maxBytes) +
         " bytes";
}

// The file a path ends at once symbolic links are followed; the path
// itself when it names nothing yet. False with errno set when a link
// cannot be read or the links loop.
bool followLinks(const std::string& path, std::string& target) {
  target = path;
  for (int hop = 0;; ++hop) {
    struct stat st;
    if (lstat(target.c_str(), &st) != 0) return errno == ENOENT;
    if (!S_ISLNK(st.st_mode)) return true;
    if (hop == kMaxLinkHops) {
      errno = ELOOP;
      return false;
    }
    std::string link(PATH_MAX, '\0');
    const ssize_t n = readlink(target.c_str(), &link[0], link.size());
    if (n < 0) return false;
    if (n == 0) {
      errno = ENOENT;
      return false;
    }
    if (static_cast<size_t>(n) >= link.size()) {
      errno = ENAMETOOLONG;
      return false;
    }
    link.resize(static_cast<size_t>(n));
    const size_t slash = target.rfind('/');
    if (link[0] == '/' || slash == std::string::npos)
      target = link;
    else
      target = target.substr(0, slash + 1) + link;
  }
}

// A name no other writer picks: the process, a running count and the clock.
std::string tempSuffix() {
  static std::atomic<unsigned> counter{0};
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  unsigned long long v = static_cast<unsigned long long>(getpid()) * 1000003ULL ^
                         static_cast<unsigned long long>(now.tv_nsec) ^
                         (static_cast<unsigned long long>(counter.fetch_add(1)) << 32);
  std::string s;
  for (int i = 0; i < 6; ++i) {
    s += kChars[v % 62];
    v /= 62;
  }
  return s;
}

bool writeFully(int fd, const unsigned char* p, size_t len) {
  while (len > 0) {
    const ssize_t n = write(fd, p, len);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    len -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool isReadableFile(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) return false;
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), R_OK) == 0;
}

bool readRegular(const std::string& path, size_t maxBytes, std::string& out, std::string* why) {
  if (path.empty() || path.find('\0') != std::string::npos) return failErrno(why, ENOENT);
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return failErrno(why, errno);
  struct stat st;
  if (fstat(fd, &st) != 0) {
    const int err = errno;
    close(fd);
    return failErrno(why, err);
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    return fail(why, notAFile(st.st_mode));
  }
  if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > maxBytes) {
    close(fd);
    return fail(why, tooLarge(std::to_string(st.st_size), maxBytes));
  }
  std::string bytes;
  try {
    bytes.reserve(static_cast<size_t>(st.st_size));
    // A file that grows while it is read is still held to the bound.
    char chunk[kReadChunk];
    for (;;) {
      const ssize_t n = read(fd, chunk, sizeof chunk);
      if (n < 0) {
        if (errno == EINTR) continue;
        const int err = errno;
        close(fd);
        return failErrno(why, err);
      }
      if (n == 0) break;
      bytes.append(chunk, static_cast<size_t>(n));
      if (bytes.size() > maxBytes) {
        close(fd);
        return fail(why, tooLarge("more than " + std::to_string(maxBytes), maxBytes));
      }
    }
  } catch (const std::bad_alloc&) {
    close(fd);
    return failErrno(why, ENOMEM);
  }
  close(fd);
  out.swap(bytes);
  return true;
}

bool replaceWhole(const std::string& path, const void* data, size_t len, std::string* why) {
  if (path.empty() || path.find('\0') != std::string::npos) return failErrno(why, ENOENT);
  std::string target;
  if (!followLinks(path, target)) return failErrno(why, errno);

  struct stat st;
  const bool exists = stat(target.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) return fail(why, notAFile(st.st_mode));

  const size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string name = target.substr(folder.size());
  if (name.empty()) return failErrno(why, EISDIR);

  // Created here, the new file takes the mode a plain create gives (the
  // process's umask and the folder's default rules apply).
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = folder + "." + name.substr(0, kMaxTempStem) + "." + tempSuffix();
    fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0 && errno != EEXIST) return failErrno(why, errno);
  }
  if (fd < 0) return failErrno(why, EEXIST);

  // A replaced file keeps its permissions; where they cannot be given the
  // save still goes on.
  if (exists) (void)fchmod(fd, st.st_mode & 07777);
  int err = 0;
  if (!writeFully(fd, static_cast<const unsigned char*>(data), len)) err = errno;
  // File systems that cannot sync say so; that is no failure of the write.
  if (!err && fsync(fd) != 0 && errno != EINVAL && errno != ENOTSUP) err = errno;
  if (close(fd) != 0 && !err && errno != EINTR) err = errno;
  if (!err && rename(temp.c_str(), target.c_str()) != 0) err = errno;
  if (err) {
    unlink(temp.c_str());
    return failErrno(why, err);
  }
  // The new name reaches the disk with the folder.
  const int dir = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    (void)fsync(dir);
    close(dir);
  }
  return true;
}

}  // namespace FileBytes
}  // namespace Rawnfield
