// Line breaking of long text, as a message box lays out what it shows
// (13-point system font, 366 pixels wide): a line without a space (a long
// path) and a line of words, 64 KiB and 1 MiB. The time column is one
// layout; bytes_per_second its rate. The "quadratic" rows run the way lines
// were broken before, each line measuring the rest of its paragraph, on
// 16 KiB and 64 KiB (1 MiB took minutes), for a ratio in the same run.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/text.h"

namespace {

using plat::Font;
using plat::LineRange;

std::string Text(size_t bytes, bool words) {
  const std::string unit = words ? "word and more  " : "abcdefghijklmnop";
  std::string text;
  while (text.size() < bytes) text += unit;
  text.resize(bytes);
  return text;
}

// The earlier way: every line measures the rest of its paragraph.
std::vector<LineRange> QuadraticBreak(const Font& font, const std::string& utf8, double width) {
  std::vector<LineRange> lines;
  size_t pos = 0;
  const size_t end = utf8.size();
  do {
    const std::string para = utf8.substr(pos, end - pos);
    const std::vector<double> offs = font.caretOffsets(para);
    if (offs.back() <= width) {
      lines.push_back({pos, end});
      break;
    }
    size_t fit = 0, first = 0;
    for (const plat::CodePoint& c : plat::decodeUtf8(para)) {
      if (!first) first = c.length;
      if (offs[c.offset + c.length] > width) break;
      fit = c.offset + c.length;
    }
    size_t brk = std::string::npos;
    for (size_t k = std::min(fit, para.size() - 1) + 1; k-- > 0;)
      if (para[k] == ' ') {
        brk = k;
        break;
      }
    size_t next;
    if (brk != std::string::npos && para.find_first_not_of(' ') < brk) {
      next = brk;
      while (next < para.size() && para[next] == ' ') ++next;
    } else {
      next = std::max(fit, first);
    }
    lines.push_back({pos, pos + next});
    pos += next;
  } while (pos < end);
  return lines;
}

void BM_BreakLines(benchmark::State& state, bool words) {
  const Font font = Font::system(13);
  const std::string text = Text(static_cast<size_t>(state.range(0)), words);
  plat::breakLines(font, text, 366);  // glyphs cached before timing
  for (auto _ : state) benchmark::DoNotOptimize(plat::breakLines(font, text, 366));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_QuadraticBreak(benchmark::State& state, bool words) {
  const Font font = Font::system(13);
  const std::string text = Text(static_cast<size_t>(state.range(0)), words);
  for (auto _ : state) benchmark::DoNotOptimize(QuadraticBreak(font, text, 366));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

BENCHMARK_CAPTURE(BM_BreakLines, no_space, false)->Arg(64 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BreakLines, words, true)->Arg(64 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_QuadraticBreak, no_space, false)->Arg(16 << 10)->Arg(64 << 10)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_QuadraticBreak, words, true)->Arg(16 << 10)->Arg(64 << 10)->Unit(benchmark::kMillisecond);

}  // namespace
