/*
 * Loads fonts through fontconfig and FreeType, caches faces and rendered glyphs, and builds
 * measurement, line breaking, truncation and drawing on top of them. A Font holds a shared
 * FontFace from loadFace. caretOffsets walks a UTF-8 string with decodeAt and adds kerning and
 * advances character by character. width, indexAt, breakLines, truncateText and measureText all
 * work from those pen positions. drawText sums the same kerning and advances, and hands each
 * glyph's 8-bit coverage mask to the context's fillMask. The face map, the glyph cache and each
 * face's ASCII tables are shared state that the public functions reach with textMutex held.
 */
#include "text.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SYNTHESIS_H
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <cmath>
#include <map>
#include <mutex>
#include <unordered_map>

namespace plat {

// One loaded font file at one size.
struct FontFace {
  // Owned by this struct: a face that opened but failed to take its size is freed when loadFace
  // drops the FontFace.
  FT_Face face = nullptr;
  std::string path, family;
  // Set when bold was asked for and the matched font is lighter than demibold; glyphFor then
  // thickens each outline.
  bool embolden = false;
  // In pixels, from FreeType's 26.6 fixed-point size metrics divided by 64.
  FontMetrics metrics;
  // Measuring's cache of the first 128 characters (text mutex held):
  // advances (-1 until known), kerning by pair (NaN until known).
  std::vector<double> asciiAdvance, asciiKerning;
  ~FontFace() {
    if (face) FT_Done_Face(face);
  }
};

namespace {

// One rendered glyph: cov holds w*h coverage bytes (0 to 255), row by row. left and top place the
// bitmap relative to the pen and the baseline. cov stays empty when nothing was rendered, as for a
// space.
struct Glyph {
  std::vector<uint8_t> cov;
  int w = 0, h = 0, left = 0, top = 0;
  double advance = 0;
};

// A function-local static, so the mutex exists on first use whatever the order of static
// initialization.
std::mutex& textMutex() {
  static std::mutex m;
  return m;
}

// Initialized once. It stays null when FreeType fails to start, and loadFace then returns no face.
FT_Library library() {
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l) != 0) l = nullptr;
    return l;
  }();
  return lib;
}

// The families the program asks for, as installed here.
std::string mappedFamily(const std::string& family) {
  struct Map {
    const char* from;
    const char* to;
  };
  static const Map maps[] = {
      {"Helvetica", "Liberation Sans"}, {"Helvetica Neue", "Liberation Sans"},
      {"Arial", "Liberation Sans"},     {"Lucida Grande", "Liberation Sans"},
      {"system", "Liberation Sans"},    {"", "Liberation Sans"},
      {"Monaco", "DejaVu Sans Mono"},   {"Menlo", "DejaVu Sans Mono"},
      {"Courier", "Liberation Mono"},   {"Courier New", "Liberation Mono"},
      {"monospace", "DejaVu Sans Mono"}, {"Times", "Liberation Serif"},
      {"Times New Roman", "Liberation Serif"},
  };
  // Compared without regard to letter case, and the first entry wins; a name not in the table
  // passes through unchanged.
  for (const Map& m : maps)
    if (strcasecmp(family.c_str(), m.from) == 0) return m.to;
  return family;
}

// What fontconfig matched: the file, the face's index inside that file, the family name the font
// reports, and whether bold must be synthesized.
struct Match {
  std::string path, family;
  int index = 0;
  bool embolden = false;
};

// Read only the first time fontconfigUp runs, so shareFontconfigWithHost must come before any font
// is matched.
bool g_fontconfigShared = false;

// The desktop's font configuration, let go at exit so that nothing of it
// lingers, unless it is the host program's too.
bool fontconfigUp() {
  // Runs once. FcFini is registered for exit only when the configuration is not shared with a host
  // program.
  static bool ok = [] {
    bool up = FcInit() == FcTrue;
    if (up && !g_fontconfigShared) atexit(FcFini);
    return up;
  }();
  return ok;
}

// Builds a pattern of family, a three-step weight, slant and scalable-only, applies the
// configuration's and the default substitutions, and takes the best match. Returns false when
// fontconfig is down, when nothing matches, or when the match names no file.
bool matchFont(const std::string& family, int weight, bool italic, Match* out) {
  if (!fontconfigUp()) return false;
  FcPattern* pat = FcPatternCreate();
  FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  // For example, 500 gives regular, 600 gives bold and 300 gives light.
  int fcWeight = weight >= 600 ? FC_WEIGHT_BOLD : weight <= 300 ? FC_WEIGHT_LIGHT : FC_WEIGHT_REGULAR;
  FcPatternAddInteger(pat, FC_WEIGHT, fcWeight);
  FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(nullptr, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult res;
  FcPattern* m = FcFontMatch(nullptr, pat, &res);
  FcPatternDestroy(pat);
  if (!m) return false;
  FcChar8* file = nullptr;
  FcChar8* fam = nullptr;
  int idx = 0, got = FC_WEIGHT_REGULAR;
  bool found = FcPatternGetString(m, FC_FILE, 0, &file) == FcResultMatch && file;
  if (found) {
    // The strings point into m, so they are copied before m is destroyed below.
    out->path = reinterpret_cast<const char*>(file);
    if (FcPatternGetString(m, FC_FAMILY, 0, &fam) == FcResultMatch && fam)
      out->family = reinterpret_cast<const char*>(fam);
    // The index and the weight keep their defaults (0 and regular) when the match lacks them.
    FcPatternGetInteger(m, FC_INDEX, 0, &idx);
    FcPatternGetInteger(m, FC_WEIGHT, 0, &got);
    out->index = idx;
    // Bold asked of a family that has none: thicken the outlines.
    out->embolden = fcWeight >= FC_WEIGHT_BOLD && got < FC_WEIGHT_DEMIBOLD;
  }
  FcPatternDestroy(m);
  return found;
}

// Faces by (family, size, weight, italic); never released (a program uses a
// handful).
std::shared_ptr<FontFace> loadFace(const std::string& family, double size, int weight,
                                   bool italic) {
  // The key is the family as asked, before mapping, then the size to three decimals, the weight
  // and italic. A 12-point bold italic face gets family + "|12.000|700|1".
  char key[64];
  snprintf(key, sizeof key, "|%.3f|%d|%d", size, weight, italic ? 1 : 0);
  std::string k = family + key;
  static std::map<std::string, std::shared_ptr<FontFace>> faces;
  auto it = faces.find(k);
  // Failures are cached too, because a null face is stored below, so a family that failed is not
  // looked up again.
  if (it != faces.end()) return it->second;
  std::shared_ptr<FontFace> face;
  Match m;
  // A size outside (0, 2000) gives no face without asking fontconfig.
  if (library() && size > 0 && size < 2000 && matchFont(mappedFamily(family), weight, italic, &m)) {
    auto f = std::make_shared<FontFace>();
    if (FT_New_Face(library(), m.path.c_str(), m.index, &f->face) == 0 &&
        FT_Set_Char_Size(f->face, 0, FT_F26Dot6(size * 64 + 0.5), 72, 72) == 0) {
      f->path = m.path;
      f->family = m.family;
      f->embolden = m.embolden;
      const FT_Size_Metrics& sm = f->face->size->metrics;
      f->metrics.ascent = sm.ascender / 64.0;
      // FreeType's descender is negative, so it is negated to match FontMetrics' positive descent.
      f->metrics.descent = -sm.descender / 64.0;
      f->metrics.lineHeight = sm.height / 64.0;
      face = f;
    }
  }
  faces[k] = face;
  return face;
}

// Keyed by the face's address. loadFace keeps every face alive in its map, so no other face can
// take over an address.
struct GlyphKey {
  const FontFace* face;
  uint32_t cp;
  bool operator==(const GlyphKey& o) const { return face == o.face && cp == o.cp; }
};
struct GlyphKeyHash {
  size_t operator()(const GlyphKey& k) const {
    return std::hash<const void*>()(k.face) ^ (size_t(k.cp) * 0x9E3779B97F4A7C15ull);
  }
};

// Rendered glyphs, dropped all at once when the cache grows large.
const Glyph& glyphFor(FontFace* f, uint32_t cp) {
  // A returned reference stays valid only until a later call misses and clears the cache, so
  // callers use each glyph before the next glyphFor.
  static std::unordered_map<GlyphKey, Glyph, GlyphKeyHash> cache;
  GlyphKey key{f, cp};
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  // Past 8192 entries everything is dropped at once, not the least-used.
  if (cache.size() > 8192) cache.clear();
  Glyph g;
  FT_UInt index = FT_Get_Char_Index(f->face, cp);
  // A character the font lacks takes the replacement character's glyph. If that is missing too,
  // index 0 (the font's missing-glyph shape) is used.
  if (index == 0 && cp != 0xFFFD) index = FT_Get_Char_Index(f->face, 0xFFFD);
  // When loading fails, an empty glyph with zero advance is cached.
  if (FT_Load_Glyph(f->face, index, FT_LOAD_DEFAULT | FT_LOAD_TARGET_LIGHT) == 0) {
    FT_GlyphSlot slot = f->face->glyph;
    if (f->embolden) FT_GlyphSlot_Embolden(slot);
    // The design advance, not the one rounded by hinting: widths scale with
    // the size and match the metric-compatible fonts exactly.
    g.advance = slot->linearHoriAdvance / 65536.0;
    // When rendering fails, the advance is kept and the glyph has no mask.
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) == 0) {
      const FT_Bitmap& b = slot->bitmap;
      g.w = int(b.width);
      g.h = int(b.rows);
      g.left = slot->bitmap_left;
      g.top = slot->bitmap_top;
      g.cov.resize(size_t(g.w) * size_t(g.h));
      for (int y = 0; y < g.h; ++y) {
        // The rows are copied one at a time because the bitmap's pitch can differ from its width.
        const unsigned char* src = b.buffer + ptrdiff_t(y) * b.pitch;
        if (b.pixel_mode == FT_PIXEL_MODE_GRAY) {
          memcpy(&g.cov[size_t(y) * size_t(g.w)], src, size_t(g.w));
        } else if (b.pixel_mode == FT_PIXEL_MODE_MONO) {
          // A mono bitmap holds one bit per pixel, most significant first: x = 10 reads byte 1
          // with mask 0x20.
          for (int x = 0; x < g.w; ++x)
            g.cov[size_t(y) * size_t(g.w) + size_t(x)] = (src[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
        }
      }
    }
  }
  // Inserted after any clear, so the reference returned points at the new entry.
  return cache.emplace(key, std::move(g)).first->second;
}

// Returns 0 for the first character (prev 0), for a font without kerning, or when FreeType fails.
// FT_KERNING_DEFAULT gives scaled 26.6 values, so the result is divided by 64.
double kerning(FontFace* f, uint32_t prev, uint32_t cp) {
  if (!prev || !FT_HAS_KERNING(f->face)) return 0;
  FT_Vector k;
  if (FT_Get_Kerning(f->face, FT_Get_Char_Index(f->face, prev), FT_Get_Char_Index(f->face, cp),
                     FT_KERNING_DEFAULT, &k) != 0)
    return 0;
  return k.x / 64.0;
}

// Line breaks and tabs are measured and drawn as a space.
uint32_t visible(uint32_t cp) { return (cp == '\n' || cp == '\r' || cp == '\t') ? ' ' : cp; }

// The same for measuring: the first 128 characters' advances and kerning
// pairs are kept in the face once asked (long texts are mostly those).
double fastAdvance(FontFace* f, uint32_t cp) {
  // Characters from 128 up go to the glyph cache on every call.
  if (cp >= 128) return glyphFor(f, cp).advance;
  // Allocated on first use; -1 marks an advance not yet asked for.
  if (f->asciiAdvance.empty()) f->asciiAdvance.assign(128, -1.0);
  double& a = f->asciiAdvance[cp];
  if (a < 0) a = glyphFor(f, cp).advance;
  return a;
}

double fastKerning(FontFace* f, uint32_t prev, uint32_t cp) {
  if (!prev || !FT_HAS_KERNING(f->face)) return 0;
  if (prev >= 128 || cp >= 128) return kerning(f, prev, cp);
  // 128 × 128 slots, with NaN for unknown, because 0 and negative values are real kerning. 'A'
  // (65) followed by 'V' (86) uses slot 65*128+86 = 8406.
  if (f->asciiKerning.empty()) f->asciiKerning.assign(128 * 128, std::nan(""));
  double& k = f->asciiKerning[prev * 128 + cp];
  if (std::isnan(k)) k = kerning(f, prev, cp);
  return k;
}

}  // namespace

void shareFontconfigWithHost() { g_fontconfigShared = true; }

// --- UTF-8

namespace {

// The character that starts at byte i of p (n bytes), and its length.
inline size_t decodeAt(const unsigned char* p, size_t n, size_t i, uint32_t* out) {
  // The top bits of the lead byte give the length: 110xxxxx gives 2, 1110xxxx gives 3, 11110xxx
  // gives 4, anything else is invalid. An invalid or truncated sequence yields its first byte
  // alone as the character of that number, so 0xE9 followed by 'x' gives U+00E9 with length 1.
  const unsigned c = p[i];
  if (c < 0x80) {
    *out = c;
    return 1;
  }
  size_t len = (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  uint32_t cp = c;
  bool ok = len >= 1 && i + len <= n;
  if (ok) {
    // Keeps the lead byte's payload bits: 0x1F for 2 bytes, 0x0F for 3, 0x07 for 4.
    cp = c & (0x7F >> len);
    for (size_t k = 1; k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    // Overlong forms and surrogates are not characters.
    static const uint32_t minimum[5] = {0, 0, 0x80, 0x800, 0x10000};
    // C0 80 decodes to 0, which is below 0x80, so C0 comes back alone and 80 is then read as its
    // own character.
    if (ok && (cp < minimum[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
  }
  if (!ok) {
    cp = c;
    len = 1;
  }
  *out = cp;
  return len;
}

inline const unsigned char* bytesOf(const std::string& s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

}  // namespace

// Each byte belongs to exactly one entry, so the offsets run contiguously and the lengths add up
// to s.size(), which is also the bound reserved.
std::vector<CodePoint> decodeUtf8(const std::string& s) {
  std::vector<CodePoint> out;
  out.reserve(s.size());
  const unsigned char* p = bytesOf(s);
  const size_t n = s.size();
  for (size_t i = 0; i < n;) {
    uint32_t cp;
    const size_t len = decodeAt(p, n, i, &cp);
    out.push_back({cp, i, len});
    i += len;
  }
  return out;
}

// The byte count follows the value's range: U+00E9 becomes C3 A9.
void appendUtf8(std::string& s, uint32_t c) {
  if (c < 0x80) {
    s += char(c);
  } else if (c < 0x800) {
    s += char(0xC0 | (c >> 6));
    s += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += char(0xE0 | (c >> 12));
    s += char(0x80 | ((c >> 6) & 0x3F));
    s += char(0x80 | (c & 0x3F));
  } else {
    s += char(0xF0 | (c >> 18));
    s += char(0x80 | ((c >> 12) & 0x3F));
    s += char(0x80 | ((c >> 6) & 0x3F));
    s += char(0x80 | (c & 0x3F));
  }
}

// Stops at the first character that ends past maxBytes. For "aé" (61 C3 A9) and maxBytes 2 it
// returns 1. An invalid byte counts as a one-byte character, so a cut after it is allowed.
size_t utf8Prefix(const std::string& s, size_t maxBytes) {
  if (maxBytes >= s.size()) return s.size();
  size_t n = 0;
  for (const CodePoint& c : decodeUtf8(s)) {
    if (c.offset + c.length > maxBytes) break;
    n = c.offset + c.length;
  }
  return n;
}

// --- fonts

Font::Font(const std::string& family, double size, int weight, bool italic)
    : m_family(family), m_size(size), m_weight(weight), m_italic(italic) {
  // Held because the face map is shared.
  std::lock_guard<std::mutex> g(textMutex());
  m_face = loadFace(family, size, weight, italic);
}

// Goes through the family mapping like any other name.
Font Font::system(double size, int weight) { return Font("Helvetica", size, weight); }
Font Font::monospace(double size) { return Font("Monaco", size); }

std::string Font::resolvedFamily() const { return m_face ? m_face->family : std::string(); }
std::string Font::filePath() const { return m_face ? m_face->path : std::string(); }

// Estimates used when there is no face, rounded up: size 12 gives ascent 10, descent 3 and line
// height 14.
FontMetrics Font::metrics() const {
  if (m_face) return m_face->metrics;
  FontMetrics m;
  m.ascent = ceil(m_size * 0.8);
  m.descent = ceil(m_size * 0.2);
  m.lineHeight = ceil(m_size * 1.15);
  return m;
}

double Font::charAdvance(uint32_t cp) const {
  if (!m_face) return m_size * 0.5;
  std::lock_guard<std::mutex> g(textMutex());
  // Uses the glyph cache directly rather than the ASCII table; the value is the same.
  return glyphFor(m_face.get(), visible(cp)).advance;
}

unsigned Font::glyphIndex(uint32_t cp) const {
  if (!m_face) return 0;
  std::lock_guard<std::mutex> g(textMutex());
  // The character as given, not passed through visible, so a line break gets the font's own index
  // for it.
  return FT_Get_Char_Index(m_face->face, cp);
}

bool registerFontFile(const std::string& path) {
  std::lock_guard<std::mutex> g(textMutex());
  if (!fontconfigUp()) return false;
  // The font joins the application fonts of the current configuration. Faces loadFace has already
  // cached, failed ones included, are not looked up again.
  return FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(path.c_str())) == FcTrue;
}

// Kerning moves the pen before a character's start. For "AV": out[0] = 0, out[1] = adv(A) +
// kern(A,V), out[2] = out[1] + adv(V), which is the width.
std::vector<double> Font::caretOffsets(const std::string& utf8) const {
  std::vector<double> out(utf8.size() + 1, 0.0);
  const unsigned char* p = bytesOf(utf8);
  const size_t n = utf8.size();
  std::lock_guard<std::mutex> g(textMutex());
  FontFace* const f = m_face.get();
  double pen = 0;
  uint32_t prev = 0;
  for (size_t i = 0; i < n;) {
    uint32_t cp;
    const size_t len = decodeAt(p, n, i, &cp);
    cp = visible(cp);
    // Without a face there is no kerning and each character is half the size wide: "abc" at size
    // 12 measures 18.
    if (f) pen += fastKerning(f, prev, cp);
    for (size_t k = 0; k < len; ++k) out[i + k] = pen;
    pen += f ? fastAdvance(f, cp) : m_size * 0.5;
    prev = cp;
    i += len;
  }
  out[n] = pen;
  return out;
}

double Font::width(const std::string& utf8) const { return caretOffsets(utf8).back(); }

// The candidates are 0 and every character's end. A strict comparison keeps the earlier boundary
// when x lies exactly between two.
size_t Font::indexAt(const std::string& utf8, double x) const {
  std::vector<double> offs = caretOffsets(utf8);
  size_t best = 0;
  double bestDist = fabs(x);
  for (const CodePoint& c : decodeUtf8(utf8)) {
    size_t end = c.offset + c.length;
    double d = fabs(offs[end] - x);
    if (d < bestDist) {
      bestDist = d;
      best = end;
    }
  }
  return best;
}

// --- layout

std::vector<LineRange> breakLines(const Font& font, const std::string& utf8, double width) {
  std::vector<LineRange> lines;
  size_t start = 0;
  while (true) {
    // Each '\n' ends a paragraph. Text ending in '\n', like empty text, yields a final empty
    // range.
    size_t nl = utf8.find('\n', start);
    size_t paraEnd = nl == std::string::npos ? utf8.size() : nl;
    size_t lineEnd = paraEnd;
    // The '\r' of a "\r\n" is left out of the range; a lone '\r' elsewhere stays and measures as a
    // space.
    if (lineEnd > start && utf8[lineEnd - 1] == '\r') --lineEnd;
    // With no width, each paragraph is one range.
    if (width <= 0) {
      lines.push_back({start, lineEnd});
    } else {
      // The paragraph is measured once: a line's width is the difference of
      // the pen positions at its ends, so the lines cost what their text is
      // long, whatever the paragraph's length.
      const std::string para = utf8.substr(start, lineEnd - start);
      const std::vector<double> offs = font.caretOffsets(para);
      const unsigned char* p = bytesOf(para);
      const size_t n = para.size();
      size_t pos = 0;  // the line's first byte
      do {
        const double left = offs[pos];
        // The rest of the paragraph fits, so it forms the last line.
        if (offs.back() - left <= width) {
          lines.push_back({start + pos, lineEnd});
          break;
        }
        // The last character that fits, then the last space up to there.
        uint32_t cp;
        // The end of the line's first character, so each line takes at least one character even
        // when that character is wider than width.
        const size_t first = pos + decodeAt(p, n, pos, &cp);
        size_t fit = pos;
        // fit becomes the end of the last character whose right edge lies within width of the
        // line's left.
        for (size_t at = pos; at < n;) {
          const size_t after = at + decodeAt(p, n, at, &cp);
          if (offs[after] - left > width) break;
          fit = at = after;
        }
        size_t brk = std::string::npos;
        // Searches backward from fit itself (clamped to the last byte), so a space just past the
        // fitting text counts. In "ab cd", with room for "ab", fit = 2 and para[2] is the space.
        for (size_t k = std::min(fit, para.size() - 1) + 1; k-- > pos;)
          if (para[k] == ' ') {
            brk = k;
            break;
          }
        size_t next;
        bool wordBefore = false;
        // A space is used only when something other than a space comes before it on the line;
        // leading spaces alone do not make a break.
        for (size_t k = pos; brk != std::string::npos && k < brk && !wordBefore; ++k)
          wordBefore = para[k] != ' ';
        if (wordBefore) {
          next = brk;
          while (next < para.size() && para[next] == ' ') ++next;  // spaces stay on this line
        } else {
          // No usable space: the word is cut at fit, or after one character. "ab cd" continues:
          // the space break gives next 3, then the line {0,3}, then {3,5}.
          next = std::max(fit, first);
        }
        lines.push_back({start + pos, start + next});
        pos = next;
      } while (pos < n);
    }
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return lines;
}

std::vector<std::string> wrapText(const Font& font, const std::string& utf8, double width) {
  std::vector<std::string> out;
  for (const LineRange& r : breakLines(font, utf8, width)) {
    std::string line = utf8.substr(r.start, r.end - r.start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    while (width > 0 && !line.empty() && line.back() == ' ') line.pop_back();
    out.push_back(line);
  }
  return out;
}

std::string truncateText(const Font& font, const std::string& utf8, double width) {
  if (font.width(utf8) <= width) return utf8;
  const std::string dots = "...";
  // With width 50 and dots 9 wide, room is 41. When room is negative nothing is kept, and "..."
  // alone is returned.
  double room = width - font.width(dots);
  std::vector<double> offs = font.caretOffsets(utf8);
  size_t keep = 0;
  for (const CodePoint& c : decodeUtf8(utf8)) {
    if (offs[c.offset + c.length] > room) break;
    keep = c.offset + c.length;
  }
  return utf8.substr(0, keep) + dots;
}

Size measureText(const Font& font, const std::string& utf8, double maxWidth) {
  std::vector<std::string> lines = wrapText(font, utf8, maxWidth);
  double w = 0;
  // Empty text is one empty line, so it measures 0 wide and one line high.
  for (const std::string& l : lines) w = std::max(w, font.width(l));
  return {w, font.lineHeight() * double(lines.size())};
}

// --- drawing

namespace {

// The font at the size it shows at in a context drawing at `scale` pixels
// per unit: its glyphs are made at that size, not enlarged.
Font shownFont(const Font& font, double scale) {
  // A valid font at scale 2 and size 12 returns a new Font at size 24, loaded through the same
  // face cache.
  if (scale == 1 || !font.isValid()) return font;
  return Font(font.family(), font.size() * scale, font.weight(), font.italic());
}

}  // namespace

void drawText(DrawContext& ctx, const Font& font, const std::string& utf8, const Point& baseline,
              uint32_t argb) {
  // Nothing is drawn without a face, without a bitmap, for empty text, or at zero alpha.
  if (!font.m_face || !ctx.bitmap() || utf8.empty() || (argb >> 24) == 0) return;
  Point origin = ctx.toPixel(baseline);
  // The origin is already in pixels, so the scaled font draws it with the transform reset, and the
  // context state is restored afterwards.
  if (ctx.transform().scale != 1) {
    const Font shown = shownFont(font, ctx.transform().scale);
    ctx.save();
    ctx.setTransform({});
    drawText(ctx, shown, utf8, origin, argb);
    ctx.restore();
    return;
  }
  std::vector<CodePoint> cps = decodeUtf8(utf8);
  std::lock_guard<std::mutex> g(textMutex());
  FontFace* f = font.m_face.get();
  double pen = origin.x;
  // The baseline is snapped to a whole pixel. The pen stays fractional and is rounded per glyph,
  // so rounding never adds up along the line.
  int by = int(floor(origin.y + 0.5));
  uint32_t prev = 0;
  for (const CodePoint& c : cps) {
    uint32_t cp = visible(c.cp);
    // The same kerning and advances caretOffsets sums, so drawn text lines up with its
    // measurement.
    pen += kerning(f, prev, cp);
    const Glyph& gl = glyphFor(f, cp);
    // A glyph without a mask, such as a space, only moves the pen.
    if (!gl.cov.empty())
      ctx.fillMask(gl.cov.data(), gl.w, gl.h, gl.w, int(floor(pen + 0.5)) + gl.left, by - gl.top,
                   argb);
    pen += gl.advance;
    prev = cp;
  }
}

double drawTextInRect(DrawContext& ctx, const Font& givenFont, const std::string& utf8, const Rect& r,
                      uint32_t argb, const TextBoxStyle& style) {
  // The box in pixels; everything below is laid out and drawn in pixels.
  Rect box = ctx.toPixels(r);
  // Laid out in pixels with the font at the size it shows at.
  const double scale = ctx.transform().scale;
  const Font font = shownFont(givenFont, scale);
  const double stroke = ctx.lineWidth();
  std::vector<std::string> lines;
  if (style.wrap)
    lines = wrapText(font, utf8, box.w);
  else
    lines = wrapText(font, utf8, 0);
  // Only a single line gets the ellipsis.
  if (style.ellipsis && lines.size() == 1) lines[0] = truncateText(font, lines[0], box.w);
  FontMetrics m = font.metrics();
  double total = m.lineHeight * double(lines.size());
  double top = box.y;
  // Rounded to whole pixels. Text taller than the box starts above its top and is clipped.
  if (style.centerVertically) top = box.y + floor((box.h - total) / 2 + 0.5);
  ctx.save();
  // Identity transform, so the pixel coordinates below are used as they are, clipped to the box.
  ctx.setTransform({});
  ctx.clipTo(box);
  double y = top;
  for (const std::string& line : lines) {
    double w = font.width(line);
    double x = box.x;
    if (style.align == TextAlign::Center) x = box.x + floor((box.w - w) / 2 + 0.5);
    else if (style.align == TextAlign::Right) x = box.maxX() - w;
    drawText(ctx, font, line, {x, y + m.ascent}, argb);
    // -1 converts to a huge value, but the >= 0 test guards it. The offset is checked against the
    // line as it stands after truncation.
    const size_t at = size_t(style.underlineAt);
    if (style.underlineAt >= 0 && lines.size() == 1 && at < line.size()) {
      size_t end = at + 1;
      while (end < line.size() && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80) ++end;
      const double from = x + font.width(line.substr(0, at));
      // The underline sits one stroke below the baseline, one stroke thick, and the character's
      // width rounded up.
      ctx.fillRect({floor(from + 0.5), floor(y + m.ascent + 0.5 + stroke),
                    ceil(font.width(line.substr(at, end - at))), stroke},
                   argb);
    }
    y += m.lineHeight;
  }
  ctx.restore();
  // Back in the caller's units: 3 lines of 17 pixels at scale 2 return 25.5.
  return total / scale;
}

}  // namespace plat
