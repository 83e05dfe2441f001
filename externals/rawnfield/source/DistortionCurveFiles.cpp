// Curve exchange: comma-separated text, WAVE files and C source text. These
// run between blocks (imports rewrite the table the audio reads), so they may
// allocate; every import builds the new curve aside and only then copies it
// in, so a failure leaves the table as it was.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "CurveFiles.h"
#include "CurveMath.h"
#include "Distortion.h"
#include "DistortionDataProvider.h"
#include "FileBytes.h"
#include "Resampler.h"
#include "WaveFile.h"

namespace Rawnfield {

const char* const Distortion::kDistortionDataPath = "distortion_data.txt";

namespace {

// Room for any double in fixed notation with up to 15 decimals.
constexpr int kNumberBuffer = 400;

void appendNumber(std::string& s, const char* format, double v) {
  char buf[kNumberBuffer];
  snprintf(buf, sizeof buf, format, v);
  s += buf;
}

// Reads up to n comma-separated fields, each converted the way atof does.
// A comma at the very end opens no further field; an empty text has none.
std::vector<double> parseFields(const char* text, size_t len, size_t n) {
  std::vector<double> values;
  std::string field;
  size_t start = 0;
  while (values.size() < n && start < len) {
    const void* hit = memchr(text + start, ',', len - start);
    const size_t end = hit ? static_cast<size_t>(static_cast<const char*>(hit) - text) : len;
    field.assign(text + start, end - start);
    values.push_back(strtod(field.c_str(), nullptr));
    start = end + 1;
  }
  return values;
}

// The curve as C source lines: 8 values a line, the halves marked.
std::string codeText(const double* values, int n, const std::string& name) {
  std::string s = "// Rawnfield distortion-curve data: " + name + "\n";
  s += "double curve_data[] = { \n  /* negative part */\n  ";
  for (int i = 0; i < n; ++i) {
    appendNumber(s, "%.15f", values[i]);
    if (i < n - 1) s += ",";
    if (i > 0 && (i + 1) % 8 == 0) s += "\n  ";
    if (i == 255) s += "/* positive part */\n  ";
  }
  s += "}; \n";
  return s;
}

// A type name as part of a C identifier.
std::string identifier(const std::string& name) {
  std::string id = name;
  for (char& c : id) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!keep) c = '_';
  }
  return id;
}

bool writeText(const std::string& path, const std::string& text, std::string* why = nullptr) {
  return FileBytes::replaceWhole(path, text, why);
}

bool refuse(std::string* why, const std::string& text) {
  if (why) *why = text;
  return false;
}

// The first of n values that is not a finite number, as "value k" (counted
// from 1); "" when all are.
template <class Get>
std::string firstNonFinite(int n, const char* what, Get value) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(value(i)))
      return std::string(what) + " " + std::to_string(i + 1) + " is not a finite number";
  return std::string();
}

constexpr const char* kNoCurve = "there is no curve to load it into";

std::string tooFewValues(size_t got, size_t n) {
  return "it holds " + std::to_string(got) + " of the " + std::to_string(n) +
         " comma-separated values a curve needs";
}

}  // namespace

namespace CurveFiles {

std::string text(const double* values, int n) {
  std::string s;
  s.reserve(static_cast<size_t>(n > 0 ? n : 0) * 14);
  for (int i = 0; i < n; ++i) {
    if (i) s += ',';
    appendNumber(s, "%.10f", values[i]);
  }
  return s;
}

bool parseText(const std::string& text, double* out, int n, std::string* why) {
  if (n <= 0) return refuse(why, kNoCurve);
  const size_t count = static_cast<size_t>(n);
  const std::vector<double> values = parseFields(text.data(), text.size(), count);
  if (values.size() != count) return refuse(why, tooFewValues(values.size(), count));
  CurveMath::loadClamped(out, values.data(), n);
  return true;
}

bool readCsv(const std::string& path, double* out, int n, std::string* why) {
  if (n <= 0) return refuse(why, kNoCurve);
  std::string text;
  if (!FileBytes::readRegular(path, Distortion::kMaxCurveTextBytes, text, why)) return false;
  const size_t count = static_cast<size_t>(n);
  const std::vector<double> values = parseFields(text.data(), text.size(), count);
  if (values.size() != count) return refuse(why, tooFewValues(values.size(), count));
  // A file's values are the curve: one that is no number spoils it.
  const std::string bad = firstNonFinite(n, "value", [&](int i) { return values[i]; });
  if (!bad.empty()) return refuse(why, bad);
  CurveMath::loadClamped(out, values.data(), n);
  return true;
}

bool readWave(const std::string& path, double* out, int n, std::string* why) {
  if (n <= 0) return refuse(why, kNoCurve);
  WaveFile wav(path);
  if (!wav.loadData(why)) return false;
  if (wav.getNumFrames() < 1) return refuse(why, "it holds no sound");

  const std::vector<WaveSample>& frames = wav.getFrames();
  const int F = wav.getNumFrames();
  const std::string bad = firstNonFinite(F, "sample", [&](int i) { return frames[i].left; });
  if (!bad.empty()) return refuse(why, bad);

  // The file's shape scaled to peak 1.
  std::vector<double> shape(static_cast<size_t>(F));
  double peak = 0.0;
  for (int i = 0; i < F; ++i) {
    shape[i] = frames[i].left;
    peak = std::fmax(peak, std::fabs(shape[i]));
  }
  if (peak > 0.0)
    for (double& v : shape) v /= peak;

  // Stretched onto the curve: first frame to the first entry, last frame to
  // the last.
  std::vector<double> curve(static_cast<size_t>(n));
  if (!KIT_ResampleShape(shape.data(), F, curve.data(), n))
    return refuse(why, "its sound could not be fitted to the curve");
  CurveMath::loadClamped(out, curve.data(), n);
  CurveMath::normalise(out, n);
  return true;
}

bool writeCsv(const std::string& path, const double* values, int n, std::string* why) {
  return writeText(path, text(values, n), why);
}

bool writeWave(const std::string& path, const double* values, int n, std::string* why) {
  WaveFile wav(path);
  wav.setData(values, n);
  return wav.saveData(why);
}

bool writeCode(const std::string& path, const double* values, int n, const std::string& name,
               std::string* why) {
  return writeText(path, codeText(values, n, name), why);
}

}  // namespace CurveFiles

std::string Distortion::getLutDataString() const {
  if (!current) return std::string();
  return CurveFiles::text(current->base.data, current->size);
}

bool Distortion::setLutDataString(const std::string& text, std::string* why) {
  if (!current || current->size == 0) return refuse(why, kNoCurve);
  return CurveFiles::parseText(text, editableCurveAnyhow(), current->size, why);
}

bool Distortion::exportToCsv(const std::string& path, std::string* why) const {
  if (!current) return refuse(why, "there is no curve to write");
  return CurveFiles::writeCsv(path, current->base.data, current->size, why);
}

bool Distortion::importLutData(const std::string& path, std::string* why) {
  if (!current || current->size == 0) return refuse(why, kNoCurve);
  return CurveFiles::readCsv(path, editableCurveAnyhow(), current->size, why);
}

bool Distortion::exportToWAVE(const std::string& path, std::string* why) const {
  if (!current) return refuse(why, "there is no curve to write");
  return CurveFiles::writeWave(path, current->base.data, current->size, why);
}

void DistortionDataProvider::exportToWAVE(const DistoData& curve, const std::string& path) const {
  WaveFile wav(path);
  wav.setData(curve.data, curve.size);
  wav.saveData();
}

bool Distortion::importLutDataFromWAVE(const std::string& path, std::string* why) {
  if (!current || current->size == 0) return refuse(why, kNoCurve);
  return CurveFiles::readWave(path, editableCurveAnyhow(), current->size, why);
}

bool Distortion::exportLutDataToCode(const std::string& path, std::string* why) const {
  if (!current) return refuse(why, "there is no curve to write");
  return CurveFiles::writeCode(path, current->base.data, current->size, current->name, why);
}

void Distortion::writeToHeaderFile(const std::string& path) const {
  std::string s = "#pragma once\n\nnamespace Rawnfield\n{\n";
  std::vector<const LookUp*> written;
  for (const LookUp* lut : typeMap) {
    if (!lut) continue;
    // Two keys share one table: a second array of the same name would not
    // compile.
    bool seen = false;
    for (const LookUp* w : written) seen = seen || w == lut;
    if (seen) continue;
    written.push_back(lut);
    s += "  //" + lut->name + "\n";
    s += "  double g" + identifier(lut->name) + "_data[] = {\n    ";
    const int n = lut->size;
    for (int i = 0; i < n; ++i) {
      appendNumber(s, "%.12g", lut->base.data[i]);
      s += i < n - 1 ? ", " : "\n";
      if (i > 0 && i % 8 == 0) s += "\n    ";
    }
    s += "    };\n";
  }
  s += "} // namespace Rawnfield\n";
  writeText(path, s);
}

void Distortion::saveDistortionData() const {
  const LookUp& lut = tables[23];
  if (lut.size == 0) return;
  std::string s;
  for (int i = 0; i < 10000; ++i) {
    appendNumber(s, "%g", lut.read(lut.base.data, 2.0 * i / 10000 - 1.0));
    s += ";\n";
  }
  writeText(kDistortionDataPath, s);
}

}  // namespace Rawnfield
