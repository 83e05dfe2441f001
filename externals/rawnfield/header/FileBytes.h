#pragma once

#include <cstddef>
#include <string>

// Whole-file reads and writes for every file the effect reads or writes:
// program files, curve files and WAVE files.
namespace Rawnfield {
namespace FileBytes {

// Whether path names a regular file we may read, asked without opening it:
// opening a named pipe would wait for a writer, and a folder opens but
// reads as an empty file.
bool isReadableFile(const std::string& path);

// Reads the whole of a regular file of at most maxBytes bytes into out.
// The file is opened without waiting (a named pipe or a device never
// blocks) and checked on the opened descriptor, so a name swapped between
// a check and the read cannot slip through. False, with out untouched and
// *why (when given) saying why as a phrase, when it cannot be opened or
// read, is no regular file, or is larger than maxBytes (refused before
// anything is read).
bool readRegular(const std::string& path, size_t maxBytes, std::string& out,
                 std::string* why = nullptr);

// Puts len bytes into path whole or not at all, as KIT_SaveFileWhole does
// (filesave.h): through a temporary file beside the target that is flushed
// to disk and renamed over it, or, where the folder takes no new file, in
// place in the writable target with its space reserved first. On a failure
// *why says why (the system's text for the error, such as "No space left on
// device"). A new file gets the mode a plain create would give it, a
// replaced one keeps its owner, group and mode. A symbolic link stays: the
// file it points to is replaced. A target that is a folder or another kind
// of special file is refused.
bool replaceWhole(const std::string& path, const void* data, size_t len,
                  std::string* why = nullptr);
inline bool replaceWhole(const std::string& path, const std::string& bytes,
                         std::string* why = nullptr) {
  return replaceWhole(path, bytes.data(), bytes.size(), why);
}

}  // namespace FileBytes
}  // namespace Rawnfield
