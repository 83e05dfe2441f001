// Text of the editor: the process-wide font cache of text styles, and text
// drawn and measured in the editor's bitmap.

#include <math.h>
#include <string.h>

#include <algorithm>

#include "IFxUtil.h"
#include "IGraphics.h"
#include "mutex.h"
#include "pix.h"
#include "pix_font.h"
#include "shim-gdi.h"

namespace {

// ---- The font cache: one font per size, orientation, style and face for
// the whole process.

class FontStorage {
public:
  static const int kFaceLen = 36;  // terminator included

  ~FontStorage() {
    for (int i = mList.GetSize() - 1; i >= 0; --i) delete mList.Get(i)->font;
    mList.Empty(true);
  }

  PIX_IFont* Find(const IText* style, int scale) {
    KIT_MutexLock lock(&mMutex);
    for (int i = 0; i < mList.GetSize(); ++i) {
      const Entry* e = mList.Get(i);
      if (e->size == style->mSize && e->scale == scale && e->orientation == style->mOrientation &&
          e->style == style->mStyle && !strncmp(e->face, style->mFont, kFaceLen))
        return e->font;
    }
    return nullptr;
  }

  void Add(const IText* style, int scale, PIX_IFont* font) {
    Entry* e = new Entry{style->mSize, scale, style->mOrientation, style->mStyle, {0}, font};
    IFxCopyText(e->face, style->mFont, kFaceLen);
    KIT_MutexLock lock(&mMutex);
    mList.Add(e);
  }

private:
  struct Entry {
    int size, scale, orientation, style;
    char face[kFaceLen];
    PIX_IFont* font;
  };
  KIT_PtrList<Entry> mList;
  KIT_Mutex mMutex;
};

FontStorage s_fontCache;

// A cached font of the style at `height` pixels that owns its system font
// and lets the windowing layer draw opaque text; null when there is no
// system font.
PIX_IFont* CreateStyleFont(const IText* style, int height) {
  static const int kQuality[4] = {0, 3, 4, 4};
  const int quality = style->mQuality >= 0 && style->mQuality <= 3 ? kQuality[style->mQuality] : 3;
  HFONT system = CreateFont(height, 0, style->mOrientation * 10, style->mOrientation * 10,
                            style->mStyle == IText::kStyleBold ? FW_BOLD : FW_NORMAL,
                            style->mStyle == IText::kStyleItalic, 0, 0, 1, 0, 0, quality, 0,
                            style->mFont);
  if (!system) return nullptr;
  PIX_CachedFont* font = new PIX_CachedFont;
  font->SetFromHFont(system, PIX_FONT_OWNS_HFONT | PIX_FONT_NATIVE);
  return font;
}

// Below the editor's own size, text stays readable: its line is at least
// this tall in pixels (the figures of the editor's faces are then 8 pixels
// tall), and its colour is raised to a contrast of 4.5:1 with what lies
// behind it where it has less.
const int kSmallTextMinLine = 13;
const double kSmallTextMinContrast = 4.5;

// The relative luminance of a colour, as contrast is reckoned.
double luminance(int r, int g, int b) {
  auto lin = [](int c) {
    const double v = c / 255.0;
    return v <= 0.03928 ? v / 12.92 : pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
}

double contrast(double a, double b) {
  return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// The text's colour, moved toward white over a dark ground (toward black
// over a light one) until its contrast with the ground is at least the
// minimum: the ground is the lightest (or darkest) of the pixels sampled in
// the text's rectangle, the worst case for the text.
IColor readableColor(const IColor& color, PIX_IBitmap* bitmap, const IRECT& d) {
  if (!bitmap || d.R <= d.L || d.B <= d.T) return color;
  double lightest = 0.0, darkest = 1.0, sum = 0.0;
  int n = 0;
  for (int iy = 0; iy < 5; ++iy)
    for (int ix = 0; ix < 9; ++ix) {
      const int x = d.L + (d.R - d.L - 1) * ix / 8, y = d.T + (d.B - d.T - 1) * iy / 4;
      if (x < 0 || y < 0 || x >= bitmap->getWidth() || y >= bitmap->getHeight()) continue;
      const unsigned p = PIX_GetPixel(bitmap, x, y);
      const double l = luminance(int((p >> 16) & 255), int((p >> 8) & 255), int(p & 255));
      lightest = std::max(lightest, l);
      darkest = std::min(darkest, l);
      sum += l;
      ++n;
    }
  if (!n) return color;
  const bool darkGround = sum / n < 0.18;
  const double ground = darkGround ? lightest : darkest;
  IColor c = color;
  for (int step = 0; step <= 20; ++step) {
    if (contrast(luminance(c.R, c.G, c.B), ground) >= kSmallTextMinContrast) return c;
    const int target = darkGround ? 255 : 0;
    const double t = step / 20.0;
    c.R = int(lround(color.R + (target - color.R) * t));
    c.G = int(lround(color.G + (target - color.G) * t));
    c.B = int(lround(color.B + (target - color.B) * t));
  }
  return c;
}

// A larger line than the layout's is no wider than this many times the
// text's width in the layout: past it, it is squeezed across, so that it
// does not run into the texts beside it.
const double kSmallTextMaxWiden = 1.3;

// Draws str squeezed across to `target` pixels from its own width `w`: its
// coverage, drawn white on black at full width, is resampled across and
// laid on the bitmap in the colour.
void DrawSqueezed(PIX_IFont* font, PIX_SysBitmap* dst, const char* str, const RECT& r,
                  unsigned flags, const IColor& color, int w, int target) {
  const int h = font->GetLineHeight();
  if (!dst || w <= 0 || target <= 0 || h <= 0) return;
  PIX_SysBitmap mask(w + 2, h);
  unsigned int* mp = mask.getBits();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w + 2; ++x) mp[y * mask.getRowSpan() + x] = 0xFF000000u;
  font->SetTextColor(0xFFFFFFFFu);
  RECT local = {0, 0, w + 2, h};
  font->DrawText(&mask, str, -1, &local, (flags & ~unsigned(DT_CENTER | DT_RIGHT)) & ~unsigned(PIX_DT_USEFGALPHA));
  font->SetTextColor(color.Packed());
  int left = r.left;
  if (flags & DT_CENTER) left = (r.left + r.right - target) / 2;
  else if (flags & DT_RIGHT) left = r.right - target;
  const double step = double(w) / target, alpha = (flags & PIX_DT_USEFGALPHA) ? color.A / 255.0 : 1.0;
  unsigned int* dp = dst->getBits();
  for (int y = 0; y < h; ++y) {
    const int dy = r.top + y;
    if (dy < 0 || dy >= dst->getHeight()) continue;
    for (int x = 0; x < target; ++x) {
      const int dx = left + x;
      if (dx < 0 || dx >= dst->getWidth()) continue;
      // The source span [x0, x1) this pixel covers: its strongest pixel
      // (of those it covers a fair part of), so that stems keep their full
      // colour.
      const double x0 = x * step, x1 = x0 + step;
      double most = 0.0;
      for (int sx = int(x0); sx < int(ceil(x1)) && sx < w + 2; ++sx) {
        const double part = std::min(x1, sx + 1.0) - std::max(x0, double(sx));
        if (part >= 0.25) most = std::max(most, ((mp[y * mask.getRowSpan() + sx] >> 8) & 255) / 255.0);
      }
      const double a = most * alpha;
      if (a <= 0.0) continue;
      unsigned int& p = dp[dy * dst->getRowSpan() + dx];
      auto mix = [a](unsigned d, int c) { return unsigned(lround(d + (c - int(d)) * a)); };
      p = (p & 0xFF000000u) | mix((p >> 16) & 255, color.R) << 16 | mix((p >> 8) & 255, color.G) << 8 |
          mix(p & 255, color.B);
    }
  }
}

}  // namespace

PIX_IFont* IGraphics::CacheFont(IText* text) {
  if (!text) return nullptr;
  // Fonts by scale in thousandths: one per size the text is rendered at.
  const int scaleKey = int(lround(mScale * 1000.0));
  if (PIX_IFont* cached = s_fontCache.Find(text, scaleKey)) {
    text->mCached = cached;
    text->mCachedScale = mScale;
    return cached;
  }
  const int size = mScale == 1.0 ? text->mSize : int(floor(text->mSize * mScale + 0.5));
  int height = size > 2 ? size : 2;
  if (mScale < 1.0 && height < kSmallTextMinLine) height = kSmallTextMinLine;
  PIX_IFont* font = CreateStyleFont(text, height);
  if (!font) return nullptr;
  const int lineHeight = font->GetLineHeight();
  if (lineHeight > 0 && lineHeight != height) {
    // Once more at the size whose line height comes closest to the request;
    // that one is kept whatever its line height.
    delete font;
    font = CreateStyleFont(text, int(lround(double(height) * height / lineHeight)));
    if (!font) return nullptr;
  }
  s_fontCache.Add(text, scaleKey, font);
  text->mCached = font;
  text->mCachedScale = mScale;
  return font;
}

bool IGraphics::DrawIText(IText* text, const char* str, IRECT* rect, bool measure) {
  if (!str || !str[0]) return true;
  if (!text || !rect) return false;
  PIX_IFont* font =
      text->mCached && text->mCachedScale == mScale ? text->mCached : CacheFont(text);
  if (!font) return false;
  const bool small = mScale < 1.0;
  // A larger line than the layout's: centred on the line it stands for.
  const int laid = int(floor(text->mSize * mScale + 0.5));
  const int grown = small ? std::max(0, font->GetLineHeight() - laid) : 0;
  IColor color = text->mColor;
  if (small && !measure) {
    IRECT d = ToDevice(*rect);
    d.T -= grown / 2;
    d.B = d.T + font->GetLineHeight();
    const int a = color.A;
    color = readableColor(color, mDrawBitmap, d);
    color.A = a;
  }
  font->SetTextColor(color.Packed());

  unsigned flags = DT_NOCLIP;
  if (text->mAlign == IText::kAlignCenter)
    flags |= DT_CENTER;
  else if (text->mAlign != IText::kAlignNear)
    flags |= DT_RIGHT;
  if (text->mColor.A < 255) flags |= PIX_DT_USEFGALPHA;

  if (!measure) {
    const IRECT d = ToDevice(*rect);
    RECT r = {d.L, d.T - grown / 2, d.R, d.B + (grown - grown / 2)};
    auto draw = [&] {
      if (small && grown > 0) {
        RECT m = {0, 0, 0, 0};
        font->DrawText(mDrawBitmap, str, -1, &m, flags | DT_CALCRECT);
        const int w = m.right - m.left;
        const int cap = int(floor(w * kSmallTextMaxWiden * laid / double(font->GetLineHeight())));
        if (w > cap && cap > 0) {
          DrawSqueezed(font, mDrawBitmap, str, r, flags, color, w, cap);
          return;
        }
      }
      font->DrawText(mDrawBitmap, str, -1, &r, flags);
    };
    if (mDrawnTexts && mDrawBitmap) {
      // Where it may reach: its line, as wide as the bitmap.
      const int top = std::max(0, int(r.top) - 2);
      const int bottom = std::min(mDrawBitmap->getHeight(), int(r.top) + font->GetLineHeight() + 2);
      const int width = mDrawBitmap->getWidth();
      std::vector<unsigned> before;
      for (int y = top; y < bottom; ++y)
        for (int x = 0; x < width; ++x) before.push_back(PIX_GetPixel(mDrawBitmap, x, y));
      draw();
      IRECT ink(width, bottom, -1, -1);
      size_t i = 0;
      for (int y = top; y < bottom; ++y)
        for (int x = 0; x < width; ++x, ++i)
          if (PIX_GetPixel(mDrawBitmap, x, y) != before[i]) {
            ink.L = std::min(ink.L, x);
            ink.T = std::min(ink.T, y);
            ink.R = std::max(ink.R, x + 1);
            ink.B = std::max(ink.B, y + 1);
          }
      if (ink.R < 0) ink = IRECT();
      mDrawnTexts->push_back({ink, str});
      return true;
    }
    draw();
    return true;
  }
  RECT r = {0, 0, 0, 0};
  font->DrawText(mDrawBitmap, str, -1, &r, flags | DT_CALCRECT);
  // The extent in editor units, rounded up.
  int w = r.right - r.left, h = r.bottom - r.top;
  if (mScale != 1.0) {
    w = int(ceil(w / mScale - 1e-9));
    h = int(ceil(h / mScale - 1e-9));
  }
  if (text->mAlign == IText::kAlignNear) {
    rect->R = rect->L + w;
  } else if (text->mAlign == IText::kAlignCenter) {
    rect->L = int((rect->L + rect->R) * 0.5) - w / 2;
    rect->R = rect->L + w;
  } else {
    rect->L = rect->R - w;
  }
  rect->B = rect->T + h;
  return true;
}
