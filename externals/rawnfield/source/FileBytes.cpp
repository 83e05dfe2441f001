/*
 * Reads a regular file whole into a string under a size bound, and writes a file whole. Each
 * reports failure as false plus an optional reason text. KIT_OpenRegularFile opens the file and
 * fills its stat; the size is checked first from that stat and again while reading.
 */
#include "FileBytes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "filesave.h"

namespace Rawnfield {
namespace FileBytes {

namespace {

constexpr size_t kReadChunk = 65536;

bool fail(std::string* why, const std::string& text) {
  if (why) *why = text;
  return false;
}

bool failErrno(std::string* why, int err) {
  return fail(why, strerror(err));
}

std::string tooLarge(const std::string& size, size_t maxBytes) {
  return "it is " + size + " bytes long; such a file holds at most " + std::to_string(maxBytes) +
         " bytes";
}

}  // namespace

bool isReadableFile(const std::string& path) {
  // An empty path, or one with an embedded NUL, is refused before stat, since c_str would cut the
  // path at the NUL.
  if (path.empty() || path.find('\0') != std::string::npos) return false;
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), R_OK) == 0;
}

bool readRegular(const std::string& path, size_t maxBytes, std::string& out, std::string* why) {
  // A path with an embedded NUL is reported like a missing file.
  if (path.find('\0') != std::string::npos) return failErrno(why, ENOENT);
  struct stat st;
  const int fd = KIT_OpenRegularFile(path.c_str(), &st, why);
  if (fd < 0) return false;
  // For example, a 2048-byte file with maxBytes 1024 fails with "it is 2048 bytes long; such a
  // file holds at most 1024 bytes".
  if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > maxBytes) {
    close(fd);
    return fail(why, tooLarge(std::to_string(st.st_size), maxBytes));
  }
  // Bytes collect in a local string and replace out only on success, so a failed read leaves out
  // as it was.
  std::string bytes;
  try {
    bytes.reserve(static_cast<size_t>(st.st_size));
    // A file that grows while it is read is still held to the bound.
    char chunk[kReadChunk];
    for (;;) {
      const ssize_t n = read(fd, chunk, sizeof chunk);
      if (n < 0) {
        // An interrupted read is retried.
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
    // An allocation failure in reserve or append is reported as ENOMEM.
    return failErrno(why, ENOMEM);
  }
  close(fd);
  out.swap(bytes);
  return true;
}

bool replaceWhole(const std::string& path, const void* data, size_t len, std::string* why) {
  return KIT_SaveFileWhole(path, data, len, why);
}

}  // namespace FileBytes
}  // namespace Rawnfield
