#pragma once

#include <string>

namespace Rawnfield {
namespace File {

// Section heads of a program text file: the program itself, then the
// editor's configuration appended after it.
constexpr const char* kProgramSection = "[Harshbloom_Program]";
constexpr const char* kConfigSection = "[Harshbloom_Config]";

// The largest program file read. A real one is about 10 KiB (85 value
// lines, a curve line of at most 7167 characters and two paths of at most
// 1023): anything near this is no program file.
constexpr unsigned long kMaxProgramFileBytes = 1048576;

// The line end of a program file's text: a line feed, or, in a text
// without one, a carriage return (the line end of some old systems), so
// that such a file reads line by line like the others.
inline char lineEndOf(const std::string& text) {
  return text.find('\n') == std::string::npos && text.find('\r') != std::string::npos ? '\r'
                                                                                      : '\n';
}

}  // namespace File
}  // namespace Rawnfield

// What the maker's text handling counts as white space.
constexpr const char* kRnWhiteSpaces = " \n\r\t";
