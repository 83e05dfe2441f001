/*
 * Keeps a settings record of fixed-size text fields, version numbers and clamped display and scope
 * values, and moves it to and from a text section in a file. configText writes the section as one
 * line per key: the key, a value separator, the value and an end separator. saveConfig puts that
 * section after the file's existing bytes by replacing the whole file. loadConfig reads a file
 * back line by line and takes values from any line that holds a known key, so a later matching
 * line overrides an earlier one. missingEnd reports, as text, what is absent after the section
 * marker, or returns an empty string.
 */
#include "PlugConfig.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "FileBytes.h"
#include "FileSections.h"

namespace Rawnfield {

namespace {

constexpr const char* kProductDefault = "Harshbloom";

// Calls take(line) for each line of text, its line end removed (before a
// line feed a carriage return stays); a last line without a line end counts.
template <class Take>
void forEachLine(const std::string& text, Take take) {
  // lineEndOf chooses one separator character for the whole text, and lines are split on that
  // character alone.
  const char lineEnd = File::lineEndOf(text);
  std::string line;
  for (size_t pos = 0; pos < text.size();) {
    const size_t feed = text.find(lineEnd, pos);
    const size_t end = feed == std::string::npos ? text.size() : feed;
    line.assign(text, pos, end - pos);
    // When the text ends with a line end, pos reaches the size here, so no empty last line is
    // produced.
    pos = end + 1;
    take(line);
  }
}

// The number within lo..hi; a NaN keeps the previous value.
void storeClamped(double& field, double v, double lo, double hi) {
  // Infinities are not NaN and land on a bound; for example, lo 0 and hi 1 turn 3 into 1 and -inf
  // into 0.
  if (std::isnan(v)) return;
  field = std::max(lo, std::min(hi, v));
}

}  // namespace

PlugConfig::PlugConfig() {
  init();
}

PlugConfig::PlugConfig(double major, double minor, double build, double revision) {
  init();
  versionMajor = major;
  versionMinor = minor;
  versionBuild = build;
  versionRevision = revision;
}

void PlugConfig::init() {
  // Zeroing every field first makes any field that setText doesn't fill an empty, terminated
  // string.
  memset(texts, 0, sizeof texts);
  setText(kProductName, kProductDefault);
  versionMajor = 0.0;
  versionMinor = 0.0;
  versionBuild = 0.0;
  versionRevision = 0.0;
  visibleTab = 0.0;
  scopeDrawMode = 1.0;
  scopeDrawInput = 1.0;
  scopeDrawOutput = 1.0;
  scopeZoom = kDefaultZoom;
}

void PlugConfig::setText(eText which, const std::string& text) {
  // An out-of-range index is ignored. Longer text is cut to kTextSize - 1 bytes, and the rest of
  // the field, including its last byte, is zeroed so the field stays terminated.
  if (which < 0 || which >= kNumTexts) return;
  char* field = texts[which];
  const size_t n = std::min(text.size(), kTextSize - 1);
  memcpy(field, text.data(), n);
  memset(field + n, 0, kTextSize - n);
}

void PlugConfig::terminateTexts() {
  // The last byte of each field becomes a terminator, so every field reads as at most kTextSize -
  // 1 bytes whatever else it holds.
  for (auto& field : texts) field[kTextSize - 1] = '\0';
}

void PlugConfig::setScopeZoom(double zoom) {
  storeClamped(scopeZoom, zoom, kMinZoom, kMaxZoom);
}

std::string PlugConfig::configText() const {
  std::string s = std::string(File::kConfigSection) + "\n";
  const struct {
    const char* key;
    const char* text;
  } files[] = {
      {kLastSelectedProgramFile, texts[kLastProgramFile]},
      {kLastSelectedDistoCurveFile, texts[kLastCurveFile]},
  };
  for (const auto& line : files) {
    s += std::string(line.key) + kEntryValueSeparator;
    // strnlen keeps the read inside the field even if the field has no terminator.
    s.append(line.text, strnlen(line.text, kTextSize - 1));
    s += std::string(kEntrySeparator) + "\n";
  }
  const struct {
    const char* key;
    double value;
  } numbers[] = {
      {kUiConfigVisibleTab, visibleTab},
      {kUiConfigScopeDrawMode, scopeDrawMode},
      {kUiConfigScopeDrawInput, scopeDrawInput},
      {kUiConfigScopeDrawOutput, scopeDrawOutput},
      {kUiConfigScopeZoom, scopeZoom},
  };
  for (const auto& line : numbers) {
    char number[64];
    // %g keeps six significant digits, so a zoom of 1.23456789 is written as 1.23457.
    snprintf(number, sizeof number, "%g", line.value);
    s += std::string(line.key) + kEntryValueSeparator + number + kEntrySeparator + "\n";
  }
  return s;
}

bool PlugConfig::saveConfig(const std::string& path, std::string* why) const {
  // Appending is a whole new file of the old bytes and the section, so a
  // failure leaves the old file as it was.
  std::string bytes;
  struct stat st;
  // The old file is read unless stat says it does not exist. Any other stat failure is left to
  // readRegular instead of being treated as an empty file.
  if (stat(path.c_str(), &st) == 0 || errno != ENOENT) {
    if (!FileBytes::readRegular(path, File::kMaxProgramFileBytes, bytes, why)) return false;
  }
  return FileBytes::replaceWhole(path, bytes + configText(), why);
}

bool PlugConfig::loadConfig(const std::string& path) {
  std::string text;
  // On a failed read the fields keep their current values.
  if (!FileBytes::readRegular(path, File::kMaxProgramFileBytes, text)) return false;
  loadConfigText(text);
  return true;
}

void PlugConfig::loadConfigText(const std::string& text) {
  forEachLine(text, [this](const std::string& line) {
    // Keys match anywhere in a line by substring, and lines outside the configuration section are
    // scanned too.
    const auto has = [&line](const char* key) { return line.find(key) != std::string::npos; };
    for (const auto& file : {std::make_pair(kLastSelectedProgramFile, kLastProgramFile),
                             std::make_pair(kLastSelectedDistoCurveFile, kLastCurveFile)}) {
      if (!has(file.first)) continue;
      // A stale path never enters the record, nor one cut to fit it.
      const std::string value = configLine2String(line);
      // A path is stored only if it is non-empty, fits the field without being cut and names a
      // readable file at load time.
      if (!value.empty() && textFits(value) && FileBytes::isReadableFile(value))
        setText(file.second, value);
    }
    if (has(kUiConfigVisibleTab))
      storeClamped(visibleTab, configLine2Double(line), 0.0, kMaxTabOrMode);
    if (has(kUiConfigScopeDrawMode))
      storeClamped(scopeDrawMode, configLine2Double(line), 0.0, kMaxTabOrMode);
    if (has(kUiConfigScopeDrawInput))
      storeClamped(scopeDrawInput, configLine2Double(line), 0.0, 1.0);
    if (has(kUiConfigScopeDrawOutput))
      storeClamped(scopeDrawOutput, configLine2Double(line), 0.0, 1.0);
    if (has(kUiConfigScopeZoom)) setScopeZoom(configLine2Double(line));
  });
}

std::string PlugConfig::missingEnd(const std::string& fileText) {
  const char* const keys[] = {kLastSelectedProgramFile, kLastSelectedDistoCurveFile,
                              kUiConfigVisibleTab,      kUiConfigScopeDrawMode,
                              kUiConfigScopeDrawInput,  kUiConfigScopeDrawOutput,
                              kUiConfigScopeZoom};
  constexpr int kKeys = static_cast<int>(sizeof keys / sizeof keys[0]);
  bool inSection = false;
  bool found[kKeys] = {};
  forEachLine(fileText, [&](const std::string& line) {
    if (!inSection) {
      // Lines up to and including the first one that holds the section marker are skipped; keys
      // are counted only after it.
      inSection = line.find(File::kConfigSection) != std::string::npos;
      return;
    }
    for (int k = 0; k < kKeys; ++k) found[k] = found[k] || line.find(keys[k]) != std::string::npos;
  });
  if (!inSection) return "it ends before its configuration section";
  int missing = 0;
  for (bool f : found) missing += f ? 0 : 1;
  if (missing)
    return "its configuration section lacks " + std::to_string(missing) + " of its " +
           std::to_string(kKeys) + " lines";
  // fileText can't be empty here, because the section marker was found, so back() is valid.
  if (fileText.back() != File::lineEndOf(fileText)) return "its last line has no line end";
  return std::string();
}

std::string PlugConfig::configLine2String(const std::string& line) {
  // The entry separator may appear anywhere in the line; the value is then what lies after the
  // first value separator, minus the line's last character.
  if (line.find(kEntrySeparator) == std::string::npos) return std::string();
  const size_t e = line.find(kEntryValueSeparator);
  if (e == std::string::npos) return std::string();
  const size_t s = e + strlen(kEntryValueSeparator);
  // The last character is taken to be the ";".
  if (s + 1 >= line.size()) return std::string();
  // On a line that still ends in a carriage return, the carriage return is the character that gets
  // dropped.
  return line.substr(s, line.size() - s - 1);
}

double PlugConfig::configLine2Double(const std::string& line) {
  const std::string text = configLine2String(line);
  // atof gives 0.0 for text that doesn't start with a number.
  return text.empty() ? 0.0 : atof(text.c_str());
}

}  // namespace Rawnfield
