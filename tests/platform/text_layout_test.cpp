// Line breaking against a plain reference, and its cost on long text.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "platform/text.h"

namespace {

using plat::Font;
using plat::LineRange;

// The rule said plainly, each candidate line measured on its own: a
// paragraph ends at '\n' (a '\r' before it is not shown); a line takes
// as many characters as fit, and ends after the last run of spaces among
// them when a word stands before that run; else it is cut between
// characters, with at least one character a line.
std::vector<LineRange> referenceBreak(const Font& font, const std::string& text, double width) {
  std::vector<LineRange> lines;
  size_t start = 0;
  for (;;) {
    const size_t nl = text.find('\n', start);
    const size_t paraEnd = nl == std::string::npos ? text.size() : nl;
    size_t end = paraEnd;
    if (end > start && text[end - 1] == '\r') --end;
    size_t pos = start;
    do {
      if (font.width(text.substr(pos, end - pos)) <= width) {
        lines.push_back({pos, end});
        break;
      }
      std::vector<size_t> ends;  // character ends after pos
      for (const plat::CodePoint& c : plat::decodeUtf8(text.substr(pos, end - pos)))
        ends.push_back(pos + c.offset + c.length);
      size_t fit = pos;
      for (size_t e : ends)
        if (font.width(text.substr(pos, e - pos)) <= width) fit = e;
        else break;
      size_t next = std::max(fit, ends.front());
      for (size_t k = std::min(fit, end - 1) + 1; k-- > pos;) {
        if (text[k] != ' ') continue;
        if (text.find_first_not_of(' ', pos) < k) {
          next = k;
          while (next < end && text[next] == ' ') ++next;
        }
        break;
      }
      lines.push_back({pos, next});
      pos = next;
    } while (pos < end);
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return lines;
}

std::string describe(const std::string& text, const std::vector<LineRange>& lines) {
  std::string out;
  for (const LineRange& r : lines) out += "[" + text.substr(r.start, r.end - r.start) + "]";
  return out;
}

// Texts that meet every branch: words, words longer than a line, runs of
// spaces at a break and at a line's start, line feeds with and without a
// carriage return, several bytes a character (and bytes that are no
// character), pairs a proportional font kerns, a width narrower than one
// character.
TEST(TextLayout, BreaksAsThePlainRuleAtEveryWidth) {
  const std::vector<std::string> texts = {
      "The quick brown fox jumps over the lazy dog",
      "abcdefghijklmnopqrstuvwxyz0123456789",
      "a    b     c      long-word-without-a-break   end   ",
      "   leading spaces then words",
      "one\ntwo three four\r\nfive six seven eight\n\nnine",
      "caf\xC3\xA9 \xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC \xF0\x9F\x8E\xB5 na\xC3\xAFve \xFF\xFE bytes",
      "AVAVAVA To Ty Yo WAVE LT Vo AV To",
      "/home/user/a/very/long/path/that/has/no/space/in/it/at/all.hbp",
  };
  for (const Font& font : {Font::system(13), Font::monospace(12)}) {
    ASSERT_TRUE(font.isValid());
    const double cw = font.width("x");
    for (const std::string& text : texts)
      for (double chars : {0.5, 1.0, 3.0, 4.5, 7.25, 12.0, 30.0, 200.0}) {
        const double width = cw * chars;
        const std::vector<LineRange> got = plat::breakLines(font, text, width);
        const std::vector<LineRange> want = referenceBreak(font, text, width);
        EXPECT_EQ(describe(text, got), describe(text, want))
            << font.resolvedFamily() << ", " << chars << " characters wide: " << text;
        for (size_t i = 0; i < got.size() && i < want.size(); ++i) {
          EXPECT_EQ(got[i].start, want[i].start);
          EXPECT_EQ(got[i].end, want[i].end);
        }
      }
  }
}

// Seconds for the fastest of a few layouts of one text (a busy machine
// slows some): up to three, fewer once one took less than `enough` or more
// than `hopeless` seconds.
double fastestLayout(const Font& font, const std::string& text, double width, size_t* lines,
                     double enough = 0, double hopeless = 1e300) {
  double best = 1e300;
  for (int run = 0; run < 3 && (run == 0 || (best >= enough && best <= hopeless)); ++run) {
    const auto start = std::chrono::steady_clock::now();
    *lines = plat::breakLines(font, text, width).size();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

// A line 16 times as long takes about 16 times as long to lay out, not 256
// times (a panel's answer of 1 MB without a space once took minutes). The
// bound leaves room for a loaded machine, the sanitizers and the larger
// text's leaving the processor's caches (up to some 70 times seen); the
// absolute one catches what the ratio cannot, a layout slow at every length.
TEST(TextLayout, ALongLineCostsWhatItIsLong) {
  const Font font = Font::system(13);
  struct Case {
    const char* what;
    std::string unit;
  } cases[] = {{"without a space", "abcdefghijklmnop"}, {"of words", "word and more  "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string small, large;
    while (small.size() < (64u << 10)) small += c.unit;
    while (large.size() < (1u << 20)) large += c.unit;
    size_t smallLines = 0, largeLines = 0;
    const double smallSeconds = fastestLayout(font, small, 366, &smallLines);
    const double bound = 160 * std::max(smallSeconds, 1e-4);
    const double largeSeconds = fastestLayout(font, large, 366, &largeLines, bound, 5.0);
    EXPECT_GT(largeLines, 15 * smallLines);
    EXPECT_LT(largeSeconds, bound)
        << smallSeconds << " s for 64 KiB, " << largeSeconds << " s for 1 MiB";
    EXPECT_LT(largeSeconds, 5.0);
  }
}

}  // namespace
