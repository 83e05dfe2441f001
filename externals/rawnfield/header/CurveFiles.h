#pragma once

// The curve files on their own: a curve is n values in the shared curve
// layout, read from and written to comma-separated text, WAVE files and C
// source without any unit. What reads a file builds the whole curve aside
// and says why when it cannot: the caller's curve is never half written.

#include <string>

namespace Rawnfield {
namespace CurveFiles {

// Text: the values with 10 decimals joined by ",".
std::string text(const double* values, int n);
// A text of at least n comma-separated fields (extra fields ignored),
// each converted as atof does: the values, NaN and infinities as 0, clamped
// to -1..1. Fewer fields: false, out untouched.
bool parseText(const std::string& text, double* out, int n, std::string* why = nullptr);

// Curve files. A CSV file must hold n finite values; a WAVE file any mono or
// stereo sound (its left channel), scaled to peak 1, stretched onto the n
// entries with both ends kept, clamped and normalised. Files are read with
// a size bound and only when they are regular files.
bool readCsv(const std::string& path, double* out, int n, std::string* why = nullptr);
bool readWave(const std::string& path, double* out, int n, std::string* why = nullptr);

// Writes replace a file whole or leave it as it was. The C source names
// the curve.
bool writeCsv(const std::string& path, const double* values, int n, std::string* why = nullptr);
bool writeWave(const std::string& path, const double* values, int n, std::string* why = nullptr);
bool writeCode(const std::string& path, const double* values, int n, const std::string& name,
               std::string* why = nullptr);

}  // namespace CurveFiles
}  // namespace Rawnfield
