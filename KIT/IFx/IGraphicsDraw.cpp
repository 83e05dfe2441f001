// The drawing primitives controls call on the editor surface, the loading of
// images by id through the process-wide image cache with their scaled
// versions, and text from bitmap fonts.

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "IFxUtil.h"
#include "IGraphics.h"
#include "mutex.h"
#include "pix.h"

namespace {

// Raster weight and mode for a blend.
struct RasterBlend {
  float weight;
  int mode;
};

// A null blend draws with source alpha at full weight; Copy ignores source alpha, and a method not
// listed here falls back to source alpha with the blend's weight.
RasterBlend ToRaster(const IChannelBlend* blend) {
  if (!blend) return {1.0f, PIX_USE_SOURCE_ALPHA};
  switch (blend->mMethod) {
    case IChannelBlend::kBlendCopy: return {blend->mWeight, PIX_OP_COPY};
    case IChannelBlend::kBlendAdd: return {blend->mWeight, PIX_USE_SOURCE_ALPHA | PIX_OP_ADD};
    case IChannelBlend::kBlendColorDodge:
      return {blend->mWeight, PIX_USE_SOURCE_ALPHA | PIX_OP_DODGE};
    default: return {blend->mWeight, PIX_USE_SOURCE_ALPHA};
  }
}

// Images of every editor in the process, by id. Images made at run time
// (scaled, cropped, retained) carry id -1. An image that failed to load
// stays as an entry without pixels, so it is tried and reported once.
class BitmapStorage {
public:
  // The cache owns every bitmap handed to Add, including retained ones, and deletes each when the
  // process ends.
  ~BitmapStorage() {
    for (int i = mList.GetSize() - 1; i >= 0; --i) delete mList.Get(i)->bitmap;
    mList.Empty(true);
  }

  // The name an image was loaded by ("" for one made at run time).
  std::string NameOf(const PIX_IBitmap* bitmap) {
    KIT_MutexLock lock(&mMutex);
    for (int i = 0; i < mList.GetSize(); ++i) {
      Entry* e = mList.Get(i);
      if (e->bitmap == bitmap) return e->name;
    }
    return std::string();
  }

  // Also true for an entry without pixels, which stops a failed image from being loaded again; the
  // first entry with the id wins.
  bool Find(int id, PIX_IBitmap** bitmap) {
    KIT_MutexLock lock(&mMutex);
    for (int i = 0; i < mList.GetSize(); ++i) {
      Entry* e = mList.Get(i);
      if (e->id == id) {
        *bitmap = e->bitmap;
        return true;
      }
    }
    return false;
  }

  // No check for duplicates: the entry is appended as is.
  void Add(int id, PIX_IBitmap* bitmap, const char* name = nullptr) {
    KIT_MutexLock lock(&mMutex);
    mList.Add(new Entry{id, bitmap, name ? name : ""});
  }

  // Deletes the pixels of the first entry holding this bitmap and drops the entry; an unknown
  // bitmap is left alone.
  void Remove(PIX_IBitmap* bitmap) {
    KIT_MutexLock lock(&mMutex);
    for (int i = 0; i < mList.GetSize(); ++i) {
      Entry* e = mList.Get(i);
      if (e->bitmap == bitmap) {
        delete e->bitmap;
        mList.Delete(i, true);
        return;
      }
    }
  }

private:
  struct Entry {
    int id;
    PIX_IBitmap* bitmap;
    std::string name;
  };
  KIT_PtrList<Entry> mList;
  KIT_Mutex mMutex;
};

// Shared by every editor in the process; each method takes the mutex.
BitmapStorage s_bitmapCache;

// A scale as a whole number of thousandths, for keys.
int ScaleKey(double scale) { return int(lround(scale * 1000.0)); }

// The scaled versions of the images, made on first use for each scale some
// editor draws at, and let go when no editor draws at that scale any more.
class ScaledStorage {
public:
  // One version per source, frame layout and scale: the same pixels drawn with another frame count
  // get their own entry.
  struct Key {
    const PIX_IBitmap* src;
    int frames;
    bool horizontal;
    int scale;
    bool operator<(const Key& o) const {
      return std::tie(src, frames, horizontal, scale) <
             std::tie(o.src, o.frames, o.horizontal, o.scale);
    }
  };

  ~ScaledStorage() {
    for (auto& e : mMap) delete e.second;
  }

  PIX_IBitmap* Find(const Key& k) {
    KIT_MutexLock lock(&mMutex);
    auto it = mMap.find(k);
    return it == mMap.end() ? nullptr : it->second;
  }
  // Takes the bitmap; a key made meanwhile keeps the first one.
  PIX_IBitmap* Add(const Key& k, PIX_IBitmap* bitmap) {
    KIT_MutexLock lock(&mMutex);
    auto it = mMap.find(k);
    if (it != mMap.end()) {
      delete bitmap;
      return it->second;
    }
    mMap[k] = bitmap;
    return bitmap;
  }
  // Counts editors drawing at a scale; SetSurfaceScale and DropScaledImages pair each Use with an
  // Unuse and skip scale 1.
  void Use(int scale) {
    KIT_MutexLock lock(&mMutex);
    ++mUsers[scale];
  }
  void Unuse(int scale) {
    KIT_MutexLock lock(&mMutex);
    // When the last editor leaves a scale, every version made for it is deleted.
    if (--mUsers[scale] > 0) return;
    mUsers.erase(scale);
    Drop([scale](const Key& k) { return k.scale == scale; });
  }
  // The source goes away: so do its versions.
  void Forget(const PIX_IBitmap* src) {
    KIT_MutexLock lock(&mMutex);
    // Runs before the source is deleted, so an image later made at the same address cannot pick up
    // old versions.
    Drop([src](const Key& k) { return k.src == src; });
  }

private:
  template <class Pred>
  void Drop(Pred pred) {
    for (auto it = mMap.begin(); it != mMap.end();) {
      if (pred(it->first)) {
        delete it->second;
        it = mMap.erase(it);
      } else {
        ++it;
      }
    }
  }

  std::map<Key, PIX_IBitmap*> mMap;
  std::map<int, int> mUsers;
  KIT_Mutex mMutex;
};

ScaledStorage s_scaledCache;

// The scales whose images are drawn by the artwork tool beside the plain
// ones, as name@0.75x.png, name@1.5x.png and name@2x.png (the smallest
// with its captions grown to stay readable).
const double kDrawnScales[] = {0.75, 1.5, 2.0};

std::string ScaledName(const std::string& name, double scale) {
  const size_t dot = name.rfind('.');
  const size_t slash = name.rfind('/');
  const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  char suffix[16];
  snprintf(suffix, sizeof suffix, "@%gx", scale);
  return hasExt ? name.substr(0, dot) + suffix + name.substr(dot) : name + suffix;
}

// Pixels of a frame of `units` editor units at a scale: what the artwork
// tool makes, rounded up.
int FramePixels(int units, double scale) {
  // The small epsilon keeps exact products from rounding up: 40 units at 1.5 give 60, 41 give 62,
  // and 30 at 0.75 give 23.
  return int(ceil(double(units) * scale - 1e-9));
}

// Straight alpha to premultiplied and back, around a resampling, so that
// transparent pixels lend no colour to the edges next to them.
void PremultiplyPixel(unsigned int* p, void*) {
  // Each colour is multiplied by alpha/255 and truncated: alpha 128 takes red 255 to 128.
  const unsigned a = *p >> 24;
  const unsigned r = ((*p >> 16) & 255) * a / 255, g = ((*p >> 8) & 255) * a / 255,
                 bl = (*p & 255) * a / 255;
  *p = a << 24 | r << 16 | g << 8 | bl;
}

void UnpremultiplyPixel(unsigned int* p, void*) {
  const unsigned a = *p >> 24;
  // A fully transparent pixel becomes transparent black.
  if (!a) {
    *p = 0;
    return;
  }
  auto un = [a](unsigned c) {
    // Rounded division back by alpha, capped at 255 because premultiplied values can round above
    // it.
    const unsigned v = (c * 255 + a / 2) / a;
    return v > 255 ? 255u : v;
  };
  *p = a << 24 | un((*p >> 16) & 255) << 16 | un((*p >> 8) & 255) << 8 | un(*p & 255);
}

void Premultiply(PIX_IBitmap* b) {
  PIX_ProcessRect(b, 0, 0, b->getWidth(), b->getHeight(), PremultiplyPixel, nullptr);
}

void Unpremultiply(PIX_IBitmap* b) {
  PIX_ProcessRect(b, 0, 0, b->getWidth(), b->getHeight(), UnpremultiplyPixel, nullptr);
}

// The frames of src (frames of sw x sh pixels standing for fw x fh editor
// units at srcScale) resampled one by one to frames of FramePixels(fw,
// scale) x FramePixels(fh, scale), the drawing anchored at the top left as
// the artwork tool anchors it.
PIX_IBitmap* ResampleFrames(PIX_IBitmap* src, int frames, bool horizontal, int fw, int fh,
                            double srcScale, double scale) {
  // sw and sh are the source's pixels per frame, which for a drawn version are already larger than
  // the unit size.
  const int sw = horizontal ? src->getWidth() / frames : src->getWidth();
  const int sh = horizontal ? src->getHeight() : src->getHeight() / frames;
  const int tw = FramePixels(fw, scale), th = FramePixels(fh, scale);
  // Null when any frame would be empty; the caller owns a non-null result.
  if (sw < 1 || sh < 1 || tw < 1 || th < 1) return nullptr;
  PIX_MemBitmap* out = new PIX_MemBitmap(horizontal ? tw * frames : tw,
                                         horizontal ? th : th * frames, 4);
  // Cleared so pixels the resampling does not reach stay transparent.
  PIX_Clear(out, 0);
  // Each frame is copied out first, so the bilinear filter never blends in the neighbouring frame.
  PIX_MemBitmap frame(sw, sh, 4);
  // The source area read is the target size times srcScale/scale, anchored at the top left: 40
  // units from 1x to 1.5 give a 60-pixel frame read from 40 source pixels.
  const double ratio = srcScale / scale;
  for (int k = 0; k < frames; ++k) {
    PIX_Blit(&frame, src, 0, 0, horizontal ? k * sw : 0, horizontal ? 0 : k * sh, sw, sh, 1.0f,
             PIX_OP_COPY);
    Premultiply(&frame);
    PIX_ScaledBlit(out, &frame, horizontal ? k * tw : 0, horizontal ? 0 : k * th, tw, th, 0.0f,
                   0.0f, float(tw * ratio), float(th * ratio), 1.0f,
                   PIX_OP_COPY | PIX_FILTER_BILINEAR);
  }
  // Undone once over the whole result, after every frame is in.
  Unpremultiply(out);
  return out;
}

// What a loaded raster bitmap stands for, or the one-pixel-per-frame stand-in
// of an image without pixels.
IBitmap MakeIBitmap(PIX_IBitmap* raster, int nStates, bool horizontal) {
  if (raster) return IBitmap(raster, raster->getWidth(), raster->getHeight(), nStates, horizontal);
  const int n = nStates < 1 ? 1 : nStates;
  return IBitmap(nullptr, horizontal ? n : 1, horizontal ? 1 : n, nStates, horizontal);
}

}  // namespace

// ---- Images

IBitmap IGraphics::LoadIBitmap(int id, const char* name, int nStates, bool framesAreHorizontal) {
  PIX_IBitmap* raster = nullptr;
  // Only the first load of an id reads the file; later calls return the cached result whatever
  // name they give, including a failed load, so the warning shows once.
  if (!s_bitmapCache.Find(id, &raster)) {
    raster = OSLoadBitmap(id, name);
    if (!raster)
      fprintf(stderr, "Harshbloom: image %d \"%s\" could not be loaded; it is left out\n", id,
              name ? name : "");
    s_bitmapCache.Add(id, raster, name);
  }
  return MakeIBitmap(raster, nStates, framesAreHorizontal);
}

IBitmap IGraphics::ScaleBitmap(IBitmap* src, int w, int h) {
  if (!src) return IBitmap();
  if (!src->mData || w < 1 || h < 1) return MakeIBitmap(nullptr, src->N, false);
  PIX_MemBitmap* out = new PIX_MemBitmap(w, h, 4);
  PIX_Clear(out, 0);
  // The whole source is stretched to w x h; the result is always laid out as vertical frames.
  PIX_ScaledBlit(out, src->mData, 0, 0, w, h, 0.0f, 0.0f, float(src->W), float(src->H), 1.0f,
                 PIX_FILTER_BILINEAR);
  // Owned by the cache from here on, until ReleaseBitmap removes it.
  s_bitmapCache.Add(-1, out);
  return MakeIBitmap(out, src->N, false);
}

IBitmap IGraphics::CropBitmap(IBitmap* src, IRECT* rect) {
  if (!src || !rect) return IBitmap();
  // A rectangle turned inside out counts as zero wide or high.
  const int w = rect->W() > 0 ? rect->W() : 0, h = rect->H() > 0 ? rect->H() : 0;
  if (!src->mData || !w || !h) return MakeIBitmap(nullptr, src->N, src->mFramesAreHorizontal);
  PIX_MemBitmap* out = new PIX_MemBitmap(w, h, 4);
  // Whatever lies outside the source stays transparent.
  PIX_Clear(out, 0);
  PIX_Blit(out, src->mData, 0, 0, rect->L, rect->T, w, h, 1.0f, PIX_OP_COPY);
  s_bitmapCache.Add(-1, out);
  return MakeIBitmap(out, src->N, src->mFramesAreHorizontal);
}

void IGraphics::RetainBitmap(IBitmap* bitmap) {
  // Hands ownership to the cache, which then deletes the pixels at exit or on ReleaseBitmap.
  if (bitmap && bitmap->mData) s_bitmapCache.Add(-1, bitmap->mData);
}

void IGraphics::ReleaseBitmap(IBitmap* bitmap) {
  if (!bitmap || !bitmap->mData) return;
  // Versions go first, because Remove deletes the source pixels their keys point at.
  s_scaledCache.Forget(bitmap->mData);
  s_bitmapCache.Remove(bitmap->mData);
}

// ---- Scale

double IGraphics::ClampScale(double scale) {
  // NaN never equals itself, so a NaN scale falls back to 1.
  if (!(scale == scale)) return 1.0;
  return scale < kMinScale ? kMinScale : (scale > kMaxScale ? kMaxScale : scale);
}

int IGraphics::ToDevice(double units) const {
  // Rounds half up away from 1x: 10 units at 1.25 give 13. At 1x the value is only truncated.
  return mScale == 1.0 ? int(units) : int(floor(units * mScale + 0.5));
}

IRECT IGraphics::ToDevice(const IRECT& r) const {
  if (r.Empty()) return r;
  return IRECT(ToDevice(r.L), ToDevice(r.T), ToDevice(r.R), ToDevice(r.B));
}

IRECT IGraphics::FromDevice(const IRECT& r) const {
  if (mScale == 1.0 || r.Empty()) return r;
  // Rounds outwards so the result covers every device pixel: L = 3 at scale 2 becomes 1 and R = 5
  // becomes 3.
  return IRECT(int(floor(r.L / mScale)), int(floor(r.T / mScale)), int(ceil(r.R / mScale)),
               int(ceil(r.B / mScale)));
}

IRECT IGraphics::DeviceDrawRect() const {
  if (mScale == 1.0 || mDrawRECT.Empty()) return mDrawRECT;
  // Rounded outwards as well, so a partly covered device pixel is still redrawn.
  return IRECT(int(floor(mDrawRECT.L * mScale)), int(floor(mDrawRECT.T * mScale)),
               int(ceil(mDrawRECT.R * mScale)), int(ceil(mDrawRECT.B * mScale)));
}

// One pixel below 1.75; then rounded with a bias: 1.75 and 2 give 2, 2.75 gives 3, and 3 gives 3.
int IGraphics::LineWidth() const { return mScale < 1.75 ? 1 : int(mScale + 0.25); }

void IGraphics::SetSurfaceScale(double scale) {
  scale = ClampScale(scale);
  if (scale == mScale) return;
  // Scale 1 has no versions to hold; the old scale is let go before the new one is taken.
  if (mScale != 1.0) s_scaledCache.Unuse(ScaleKey(mScale));
  mScale = scale;
  if (mScale != 1.0) s_scaledCache.Use(ScaleKey(mScale));
  // A surface that already has a draw bitmap prepares it again for the new size, and every control
  // is redrawn.
  if (mDrawBitmap) PrepDraw();
  SetAllControlsDirty();
}

void IGraphics::DropScaledImages() {
  // Lets go of this surface's hold on its versions and returns to 1x, without redrawing.
  if (mScale != 1.0) s_scaledCache.Unuse(ScaleKey(mScale));
  mScale = 1.0;
}

// Tries the cache, then a drawn file made for exactly this scale, then resampling; the result
// belongs to the scaled cache and must not be deleted.
PIX_IBitmap* IGraphics::ScaledData(const IBitmap* bitmap) {
  if (!bitmap || !bitmap->mData) return nullptr;
  if (mScale == 1.0) return bitmap->mData;
  const int frames = bitmap->NFrames();
  const bool horizontal = bitmap->mFramesAreHorizontal;
  const ScaledStorage::Key key{bitmap->mData, frames, horizontal, ScaleKey(mScale)};
  if (PIX_IBitmap* found = s_scaledCache.Find(key)) return found;

  PIX_IBitmap* src = bitmap->mData;
  // Frame sizes of the 1x image, which are also its sizes in editor units.
  const int fw = horizontal ? src->getWidth() / frames : src->getWidth();
  const int fh = horizontal ? src->getHeight() : src->getHeight() / frames;
  // A drawn version whose frames have the size this scale makes of them.
  auto load = [&](double scale) -> PIX_IBitmap* {
    const std::string name = s_bitmapCache.NameOf(src);
    if (name.empty()) return nullptr;
    PIX_IBitmap* b = OSLoadBitmap(-1, ScaledName(name, scale).c_str());
    const int w = FramePixels(fw, scale), h = FramePixels(fh, scale);
    if (b && b->getWidth() == (horizontal ? w * frames : w) &&
        b->getHeight() == (horizontal ? h : h * frames))
      return b;
    delete b;
    return nullptr;
  };
  PIX_IBitmap* made = nullptr;
  for (double drawn : kDrawnScales)
    if (drawn == mScale) made = load(drawn);
  if (!made) {
    // Resampled from the drawn version nearest above (or the largest), or
    // from the image itself where none comes closer.
    double from = 1.0;
    PIX_IBitmap* source = nullptr;
    for (double drawn : kDrawnScales) {
      if (drawn < 1.0) continue;
      if (mScale <= 1.0 || (from >= mScale && from != 1.0)) break;
      if (PIX_IBitmap* b = load(drawn)) {
        // A smaller drawn version found earlier is deleted when a larger one replaces it.
        delete source;
        source = b;
        from = drawn;
      }
    }
    made = ResampleFrames(source ? source : src, frames, horizontal, fw, fh, from, mScale);
    // Only the resampled result is kept; the drawn file used as its source is deleted.
    delete source;
  }
  if (!made) return nullptr;
  // Another editor may have stored the same key meanwhile; then its bitmap is returned instead.
  return s_scaledCache.Add(key, made);
}

// ---- Bitmaps

bool IGraphics::BlitDevice(PIX_IBitmap* data, int x, int y, int srcX, int srcY, int w, int h,
                           const IChannelBlend* blend) {
  // Clips in device pixels and moves the source origin by the amount clipped: a destination at x =
  // -5 reads from srcX + 5.
  const IRECT r = IRECT(x, y, x + w, y + h).Intersect(DeviceDrawRect());
  if (r.Empty()) return false;
  const RasterBlend rb = ToRaster(blend);
  PIX_Blit(mDrawBitmap, data, r.L, r.T, srcX + r.L - x, srcY + r.T - y, r.W(), r.H(), rb.weight,
           rb.mode);
  return true;
}

bool IGraphics::DrawBitmap(IBitmap* bitmap, IRECT* dest, int srcX, int srcY,
                           const IChannelBlend* blend) {
  // False whenever nothing can be drawn.
  if (!bitmap || !bitmap->mData || !dest || !mDrawBitmap) return false;
  if (mScale == 1.0) {
    const IRECT r = dest->Intersect(mDrawRECT);
    if (r.Empty()) return false;
    const RasterBlend rb = ToRaster(blend);
    PIX_Blit(mDrawBitmap, bitmap->mData, r.L, r.T, srcX + r.L - dest->L, srcY + r.T - dest->T,
             r.W(), r.H(), rb.weight, rb.mode);
    return true;
  }
  // Checked before ScaledData, so images lying outside the redraw area get no scaled version made
  // for them.
  if (dest->Intersect(mDrawRECT).Empty()) return false;
  PIX_IBitmap* data = ScaledData(bitmap);
  if (!data) return false;
  // The scaled image's pixels per unit along each axis (its sizes are
  // rounded up from the scale's).
  const double rx = bitmap->W > 0 ? double(data->getWidth()) / bitmap->W : mScale;
  const double ry = bitmap->H > 0 ? double(data->getHeight()) / bitmap->H : mScale;
  // The source offset is rounded into the scaled image's pixels.
  const int sx = int(floor(srcX * rx + 0.5)), sy = int(floor(srcY * ry + 0.5));
  return BlitDevice(data, ToDevice(dest->L), ToDevice(dest->T), sx, sy,
                    int(ceil(dest->W() * rx - 1e-9)), int(ceil(dest->H() * ry - 1e-9)), blend);
}

bool IGraphics::DrawBitmap(IBitmap* bitmap, IRECT* dest, int frame, const IChannelBlend* blend) {
  if (!bitmap) return false;
  int srcX = 0, srcY = 0;
  // Frames are numbered from 1; frame 1 or below reads from the start. At 1x, ten vertical frames
  // 400 high put frame 3 at srcY 80.
  if (frame >= 2 && bitmap->N >= 2) {
    if (bitmap->mFramesAreHorizontal)
      srcX = IFxTruncToInt(double(frame - 1) * bitmap->W / bitmap->N + 0.5);
    else
      srcY = IFxTruncToInt(double(frame - 1) * bitmap->H / bitmap->N + 0.5);
  }
  // At 1x, or when nothing could be drawn, the offset version above does the drawing and its own
  // checks.
  if (mScale == 1.0 || !bitmap->mData || !dest || !mDrawBitmap)
    return DrawBitmap(bitmap, dest, srcX, srcY, blend);
  if (dest->Intersect(mDrawRECT).Empty()) return false;
  PIX_IBitmap* data = ScaledData(bitmap);
  if (!data) return false;
  // Frames of the scaled image are whole pixels each: the frame starts
  // where its own pixels start, the part of it the rectangle shows after it.
  const int n = bitmap->NFrames();
  const bool h = bitmap->mFramesAreHorizontal;
  const int fw = h ? data->getWidth() / n : data->getWidth();
  const int fh = h ? data->getHeight() : data->getHeight() / n;
  // Clamped to the last frame: frame 12 of 10 draws frame 10.
  const int k = frame >= 2 && bitmap->N >= 2 ? (frame - 1 < n ? frame - 1 : n - 1) : 0;
  const double rx = bitmap->W > 0 ? double(data->getWidth()) / bitmap->W : mScale;
  const double ry = bitmap->H > 0 ? double(data->getHeight()) / bitmap->H : mScale;
  const int w = int(ceil(dest->W() * rx - 1e-9)), hh = int(ceil(dest->H() * ry - 1e-9));
  return BlitDevice(data, ToDevice(dest->L), ToDevice(dest->T), h ? k * fw : 0, h ? 0 : k * fh,
                    w < fw ? w : fw, hh < fh ? hh : fh, blend);
}

bool IGraphics::DrawRotatedBitmap(IBitmap* bitmap, int cx, int cy, double angle, int yOffset,
                                  const IChannelBlend* blend) {
  if (!bitmap || !bitmap->mData || !mDrawBitmap) return false;
  PIX_IBitmap* data = ScaledData(bitmap);
  if (!data) return false;
  const int w = data->getWidth(), h = data->getHeight();
  // The centre goes to the middle of its pixel block: cx = 10 at 1.5 gives 15.
  const int dcx = mScale == 1.0 ? cx : int(floor((cx + 0.5) * mScale));
  const int dcy = mScale == 1.0 ? cy : int(floor((cy + 0.5) * mScale));
  const RasterBlend rb = ToRaster(blend);
  PIX_RotatedBlit(mDrawBitmap, data, dcx - w / 2, dcy - h / 2, w, h, 0.0f, 0.0f, float(w),
                  float(h), float(angle), false, rb.weight, rb.mode | PIX_FILTER_BILINEAR, 0.0f,
                  float(yOffset * (double(h) / (bitmap->H > 0 ? bitmap->H : 1))));
  return true;
}

bool IGraphics::DrawRotatedMask(IBitmap* base, IBitmap* mask, IBitmap* top, int x, int y,
                                double angle, const IChannelBlend* blend) {
  // Needs the scratch bitmap, where base, mask and top are combined before drawing.
  if (!base || !base->mData || !mTmpBitmap || !mDrawBitmap) return false;
  PIX_IBitmap* baseData = ScaledData(base);
  if (!baseData) return false;
  PIX_IBitmap* maskData = mask && mask->mData ? ScaledData(mask) : nullptr;
  PIX_IBitmap* topData = top && top->mData ? ScaledData(top) : nullptr;
  // The mask and top are turned by the angle in radians, converted from degrees here.
  const float rad = float(angle * 3.14159265358979323846 / 180.0);
  const int w = baseData->getWidth(), h = baseData->getHeight();
  // An odd width has its centre in the middle of a pixel.
  const float xCentre = (w & 1) ? -0.5f : 0.0f;
  PIX_Copy(mTmpBitmap, baseData);
  PIX_ClearRect(mTmpBitmap, 0, 0, w, h, 0xFFFFFF, 0);
  if (maskData)
    PIX_RotatedBlit(mTmpBitmap, maskData, 0, 0, w, h, 0.0f, 0.0f, float(maskData->getWidth()),
                    float(maskData->getHeight()), rad, true, 1.0f,
                    PIX_USE_SOURCE_ALPHA | PIX_FILTER_BILINEAR | PIX_OP_ADD, xCentre, 0.0f);
  if (topData)
    PIX_RotatedBlit(mTmpBitmap, topData, 0, 0, w, h, 0.0f, 0.0f, float(topData->getWidth()),
                    float(topData->getHeight()), rad, true, 1.0f,
                    PIX_USE_SOURCE_ALPHA | PIX_FILTER_BILINEAR, xCentre, 0.0f);
  // At 1x the result goes through DrawBitmap, clipped in editor units; scaled, the scratch image
  // is already in device pixels and is placed at the device position of (x, y).
  if (mScale == 1.0) {
    IBitmap picture(mTmpBitmap, w, h);
    IRECT dest(x, y, x + w, y + h);
    return DrawBitmap(&picture, &dest, 0, 0, blend);
  }
  return BlitDevice(mTmpBitmap, ToDevice(x), ToDevice(y), 0, 0, w, h, blend);
}

// ---- Shapes
//
// At a scale, a pixel (x, y) of the editor is the block of device pixels
// from (x, y) scaled; shapes are drawn from their scaled coordinates, and a
// line covers the top-left LineWidth() pixels of the blocks it passes.

namespace {

// A coordinate of a point inside pixel blocks: the block's top left moved by
// `inset`.
float Scaled(float v, double scale, double inset) { return float(v * scale + inset); }

}  // namespace

void IGraphics::DeviceLine(const IColor* color, float x1, float y1, float x2, float y2,
                           const IChannelBlend* blend, bool antiAlias) {
  const RasterBlend rb = ToRaster(blend);
  const int w = LineWidth();
  // The band of w pixels sits in the middle of each block.
  const double inset = (mScale - w) / 2.0 > 0.0 ? (mScale - w) / 2.0 : 0.0;
  const int ax = PIX_TruncToInt(Scaled(x1, mScale, inset)),
            ay = PIX_TruncToInt(Scaled(y1, mScale, inset)),
            bx = PIX_TruncToInt(Scaled(x2, mScale, inset)),
            by = PIX_TruncToInt(Scaled(y2, mScale, inset));
  const int ux1 = PIX_TruncToInt(x1), uy1 = PIX_TruncToInt(y1);
  // Lines whose ends truncate to the same column or row of the editor are filled as rectangles.
  if (ux1 == PIX_TruncToInt(x2) || uy1 == PIX_TruncToInt(y2)) {
    // Along a column or a row of the editor: across, it covers the whole
    // pixel block, so that lines side by side leave no gaps and do not
    // overlap.
    const bool column = ux1 == PIX_TruncToInt(x2);
    const int lo = column ? (ay < by ? ay : by) : (ax < bx ? ax : bx);
    // The far end is extended by the band's width, so the last block's band is covered too.
    const int hi = (column ? (ay < by ? by : ay) : (ax < bx ? bx : ax)) + w;
    const int across = column ? ux1 : uy1;
    // The full block across: column 4 at 1.5 spans device pixels 6 to 8 and column 5 spans 8 to 9,
    // so neighbours meet exactly.
    const int a0 = ToDevice(across), a1 = ToDevice(across + 1);
    if (column)
      PIX_FillRect(mDrawBitmap, a0, lo, a1 - a0, hi - lo, color->Packed(), rb.weight, rb.mode);
    else
      PIX_FillRect(mDrawBitmap, lo, a0, hi - lo, a1 - a0, color->Packed(), rb.weight, rb.mode);
    return;
  }
  // Other lines are drawn as w parallel one-pixel lines, shifted downward when mostly horizontal
  // and rightward when mostly vertical.
  const bool flat = abs(bx - ax) >= abs(by - ay);
  for (int k = 0; k < w; ++k)
    PIX_Line(mDrawBitmap, flat ? ax : ax + k, flat ? ay + k : ay, flat ? bx : bx + k,
             flat ? by + k : by, color->Packed(), rb.weight, rb.mode, antiAlias);
}

bool IGraphics::DrawPoint(const IColor* color, float x, float y, const IChannelBlend* blend,
                          bool) {
  if (!color) return false;
  const RasterBlend rb = ToRaster(blend);
  // Rounded to the nearest editor pixel, whose whole device block is filled when scaled.
  const int px = PIX_TruncToInt(x + 0.5f), py = PIX_TruncToInt(y + 0.5f);
  if (mScale == 1.0) {
    PIX_PutPixel(mDrawBitmap, px, py, color->Packed(), rb.weight, rb.mode);
    return true;
  }
  const IRECT d = ToDevice(IRECT(px, py, px + 1, py + 1));
  PIX_FillRect(mDrawBitmap, d.L, d.T, d.W(), d.H(), color->Packed(), rb.weight, rb.mode);
  return true;
}

bool IGraphics::ForcePixel(const IColor* color, int x, int y) {
  // Only points inside the editor: the write goes straight to memory.
  if (!color || !mDrawBitmap || x < 0 || y < 0 || x >= mWidth || y >= mHeight) return false;
  const IRECT d = ToDevice(IRECT(x, y, x + 1, y + 1));
  // The loops also stop at the bitmap's edges; the packed colour is written as is, without
  // blending.
  for (int dy = d.T; dy < d.B && dy < mDrawBitmap->getHeight(); ++dy)
    for (int dx = d.L; dx < d.R && dx < mDrawBitmap->getWidth(); ++dx)
      mDrawBitmap->getBits()[size_t(mDrawBitmap->getRowSpan()) * size_t(dy) + size_t(dx)] =
          color->Packed();
  return true;
}

IColor IGraphics::GetPoint(int x, int y) {
  // Reads the top-left device pixel of the editor pixel's block.
  return IColor::FromPacked(PIX_GetPixel(mDrawBitmap, ToDevice(x), ToDevice(y)));
}

bool IGraphics::DrawLine(const IColor* color, float x1, float y1, float x2, float y2,
                         const IChannelBlend* blend, bool antiAlias) {
  if (!color) return false;
  if (mScale != 1.0) {
    DeviceLine(color, x1, y1, x2, y2, blend, antiAlias);
    return true;
  }
  const RasterBlend rb = ToRaster(blend);
  PIX_Line(mDrawBitmap, PIX_TruncToInt(x1), PIX_TruncToInt(y1), PIX_TruncToInt(x2),
           PIX_TruncToInt(y2), color->Packed(), rb.weight, rb.mode, antiAlias);
  return true;
}

bool IGraphics::DrawRadialLine(const IColor* color, float cx, float cy, float angle, float rMin,
                               float rMax, const IChannelBlend* blend, bool antiAlias) {
  // The angle is in radians, clockwise from straight up: 0 goes up from the centre, pi/2 to its
  // right.
  const float s = sinf(angle), c = cosf(angle);
  return DrawLine(color, cx + s * rMin, cy - c * rMin, cx + s * rMax, cy - c * rMax, blend,
                  antiAlias);
}

namespace {

// Round shapes: the centre of a pixel block, the radius scaled, and one
// outline per pixel of line width, each a pixel further in.
struct RoundShape {
  float cx, cy, r;
};

// Centre at the middle of its block, inset (scale - 1) / 2: cx = 10 at 2 gives 20.5. The radius is
// only multiplied.
RoundShape ScaledRound(float cx, float cy, float r, double scale) {
  if (scale == 1.0) return {cx, cy, r};
  return {Scaled(cx, scale, (scale - 1.0) / 2.0), Scaled(cy, scale, (scale - 1.0) / 2.0),
          float(r * scale)};
}

}  // namespace

bool IGraphics::DrawArc(const IColor* color, float cx, float cy, float r, float minAngle,
                        float maxAngle, const IChannelBlend* blend, bool antiAlias) {
  if (!color) return false;
  const RasterBlend rb = ToRaster(blend);
  const RoundShape c = ScaledRound(cx, cy, r, mScale);
  // One outline per pixel of line width, each one pixel smaller in radius.
  for (int k = 0; k < LineWidth(); ++k)
    PIX_Arc(mDrawBitmap, c.cx, c.cy, c.r - float(k), minAngle, maxAngle, color->Packed(),
            rb.weight, rb.mode, antiAlias);
  return true;
}

bool IGraphics::DrawCircle(const IColor* color, float cx, float cy, float r,
                           const IChannelBlend* blend, bool antiAlias) {
  if (!color) return false;
  const RasterBlend rb = ToRaster(blend);
  const RoundShape c = ScaledRound(cx, cy, r, mScale);
  for (int k = 0; k < LineWidth(); ++k)
    PIX_Circle(mDrawBitmap, c.cx, c.cy, c.r - float(k), color->Packed(), rb.weight, rb.mode,
               antiAlias);
  return true;
}

bool IGraphics::FillCircle(const IColor* color, int cx, int cy, float r,
                           const IChannelBlend* blend, bool antiAlias) {
  if (!color) return false;
  const RasterBlend rb = ToRaster(blend);
  const RoundShape c = ScaledRound(float(cx), float(cy), r, mScale);
  PIX_FillCircle(mDrawBitmap, c.cx, c.cy, c.r, color->Packed(), rb.weight, rb.mode, antiAlias);
  return true;
}

bool IGraphics::DrawRect(const IColor* color, IRECT* rect) {
  if (!color || !rect) return false;
  const unsigned int c = color->Packed();
  if (mScale == 1.0) {
    // At 1x the four edges are drawn through L, T, R and B, both ends included.
    PIX_Line(mDrawBitmap, rect->L, rect->T, rect->R, rect->T, c, 1.0f, PIX_OP_COPY, false);
    PIX_Line(mDrawBitmap, rect->L, rect->B, rect->R, rect->B, c, 1.0f, PIX_OP_COPY, false);
    PIX_Line(mDrawBitmap, rect->L, rect->T, rect->L, rect->B, c, 1.0f, PIX_OP_COPY, false);
    PIX_Line(mDrawBitmap, rect->R, rect->T, rect->R, rect->B, c, 1.0f, PIX_OP_COPY, false);
    return true;
  }
  // Lines through the pixels of L, T, R and B, as at 1x.
  DrawHorizontalLine(color, rect->T, rect->L, rect->R);
  DrawHorizontalLine(color, rect->B, rect->L, rect->R);
  DrawVerticalLine(color, rect->L, rect->T, rect->B);
  DrawVerticalLine(color, rect->R, rect->T, rect->B);
  return true;
}

bool IGraphics::DrawVerticalLine(const IColor* color, int x, int y1, int y2) {
  if (!color) return false;
  if (mScale == 1.0) {
    PIX_Line(mDrawBitmap, x, y1, x, y2, color->Packed(), 1.0f, PIX_OP_COPY, false);
    return true;
  }
  // Either order of ends works; the span includes both end pixels but is only LineWidth() device
  // pixels wide.
  const int lo = y1 < y2 ? y1 : y2, hi = y1 < y2 ? y2 : y1;
  const IRECT d = ToDevice(IRECT(x, lo, x + 1, hi + 1));
  PIX_FillRect(mDrawBitmap, d.L, d.T, LineWidth(), d.H(), color->Packed(), 1.0f, PIX_OP_COPY);
  return true;
}

bool IGraphics::DrawHorizontalLine(const IColor* color, int y, int x1, int x2) {
  if (!color) return false;
  if (mScale == 1.0) {
    PIX_Line(mDrawBitmap, x1, y, x2, y, color->Packed(), 1.0f, PIX_OP_COPY, false);
    return true;
  }
  const int lo = x1 < x2 ? x1 : x2, hi = x1 < x2 ? x2 : x1;
  const IRECT d = ToDevice(IRECT(lo, y, hi + 1, y + 1));
  PIX_FillRect(mDrawBitmap, d.L, d.T, d.W(), LineWidth(), color->Packed(), 1.0f, PIX_OP_COPY);
  return true;
}

bool IGraphics::DrawVerticalLine(const IColor* color, IRECT* rect, float x) {
  if (!rect) return false;
  x = x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
  // The fraction, clamped to 0 to 1, is counted from the left edge.
  return DrawVerticalLine(color, rect->L + PIX_TruncToInt(float(rect->W()) * x), rect->T, rect->B);
}

bool IGraphics::DrawHorizontalLine(const IColor* color, IRECT* rect, float y) {
  if (!rect) return false;
  y = y < 0.0f ? 0.0f : (y > 1.0f ? 1.0f : y);
  // Counted from the bottom: 0 draws along B, 1 along T.
  return DrawHorizontalLine(color, rect->B - PIX_TruncToInt(float(rect->H()) * y), rect->L,
                            rect->R);
}

bool IGraphics::RoundRect(const IColor* color, IRECT* rect, const IChannelBlend* blend,
                          int cornerRadius, bool antiAlias) {
  if (!color || !rect) return false;
  const RasterBlend rb = ToRaster(blend);
  if (mScale == 1.0) {
    PIX_RoundRect(mDrawBitmap, float(rect->L), float(rect->T), float(rect->W()),
                  float(rect->H()), cornerRadius, color->Packed(), rb.weight, rb.mode, antiAlias);
    return true;
  }
  // The outline runs through the edge pixels as at 1x: from the first
  // block's top left to the last one's, LineWidth() pixels inwards.
  const IRECT d = ToDevice(*rect);
  const int lw = LineWidth();
  // Corner radius in device pixels, rounded half up.
  const int r = int(floor(cornerRadius * mScale + 0.5));
  // Each inner outline is inset by one more pixel on every side, its radius reduced to match but
  // not below 0.
  for (int k = 0; k < lw; ++k)
    PIX_RoundRect(mDrawBitmap, float(d.L + k), float(d.T + k), float(d.W() - 2 * k),
                  float(d.H() - 2 * k), r - k > 0 ? r - k : 0, color->Packed(), rb.weight,
                  rb.mode, antiAlias);
  return true;
}

bool IGraphics::FillRoundRect(const IColor* color, IRECT* rect, const IChannelBlend* blend,
                              int cornerRadius, bool antiAlias) {
  if (!color || !rect) return false;
  const RasterBlend rb = ToRaster(blend);
  const unsigned int c = color->Packed();
  const IRECT dr = ToDevice(*rect);
  // Filled as a full-height middle band, two side bands between the corners, and four circles, one
  // per corner.
  const int r = mScale == 1.0 ? cornerRadius : int(floor(cornerRadius * mScale + 0.5));
  const int w = dr.W(), h = dr.H(), L = dr.L, T = dr.T;
  PIX_FillRect(mDrawBitmap, L + r, T, w - 2 * r, h, c, rb.weight, rb.mode);
  PIX_FillRect(mDrawBitmap, L, T + r, r, h - 2 * r, c, rb.weight, rb.mode);
  PIX_FillRect(mDrawBitmap, dr.R - r, T + r, r, h - 2 * r, c, rb.weight, rb.mode);
  const float fr = float(r);
  PIX_FillCircle(mDrawBitmap, float(L + r), float(T + r), fr, c, rb.weight, rb.mode, antiAlias);
  // Far corner centres sit r + 1 pixels inside the far edges: with L = 0, w = 20 and r = 4, the
  // circles are centred at x = 4 and x = 15.
  PIX_FillCircle(mDrawBitmap, float(L + w - r - 1), float(T + h - r - 1), fr, c, rb.weight,
                 rb.mode, antiAlias);
  PIX_FillCircle(mDrawBitmap, float(L + w - r - 1), float(T + r), fr, c, rb.weight, rb.mode,
                 antiAlias);
  PIX_FillCircle(mDrawBitmap, float(L + r), float(T + h - r - 1), fr, c, rb.weight, rb.mode,
                 antiAlias);
  return true;
}

bool IGraphics::FillIRect(const IColor* color, IRECT* rect, const IChannelBlend* blend) {
  if (!color || !rect) return false;
  const RasterBlend rb = ToRaster(blend);
  const IRECT d = ToDevice(*rect);
  PIX_FillRect(mDrawBitmap, d.L, d.T, d.W(), d.H(), color->Packed(), rb.weight, rb.mode);
  return true;
}

namespace {

// A corner of a filled polygon: the middle of its pixel block.
int ScaledVertex(int v, double scale) {
  // A vertex goes to the middle of its pixel block: 10 at scale 2 gives 21.
  return scale == 1.0 ? v : int(floor(v * scale + (scale - 1.0) / 2.0 + 0.5));
}

}  // namespace

bool IGraphics::FillTriangle(const IColor* color, int x1, int y1, int x2, int y2, int x3, int y3,
                             const IChannelBlend* blend) {
  if (!color) return false;
  const RasterBlend rb = ToRaster(blend);
  PIX_FillTriangle(mDrawBitmap, ScaledVertex(x1, mScale), ScaledVertex(y1, mScale),
                   ScaledVertex(x2, mScale), ScaledVertex(y2, mScale), ScaledVertex(x3, mScale),
                   ScaledVertex(y3, mScale), color->Packed(), rb.weight, rb.mode);
  return true;
}

bool IGraphics::FillIConvexPolygon(const IColor* color, int* x, int* y, int npoints,
                                   const IChannelBlend* blend) {
  if (!color || !x || !y) return false;
  const RasterBlend rb = ToRaster(blend);
  if (mScale == 1.0) {
    PIX_FillConvexPolygon(mDrawBitmap, x, y, npoints, color->Packed(), rb.weight, rb.mode);
    return true;
  }
  // A count of zero or less gives empty arrays.
  std::vector<int> dx(size_t(npoints > 0 ? npoints : 0)), dy(dx.size());
  for (size_t i = 0; i < dx.size(); ++i) {
    dx[i] = ScaledVertex(x[i], mScale);
    dy[i] = ScaledVertex(y[i], mScale);
  }
  PIX_FillConvexPolygon(mDrawBitmap, dx.data(), dy.data(), npoints, color->Packed(), rb.weight,
                        rb.mode);
  return true;
}

// Null when there is no draw bitmap; the pixels are those of the device-sized bitmap.
unsigned int* IGraphics::GetBits() { return mDrawBitmap ? mDrawBitmap->getBits() : nullptr; }

// ---- Text from a bitmap font

bool IGraphics::DrawBitmapedText(IGraphics* graphics, IBitmap* font, IRECT* rect, IText* text,
                                 const IChannelBlend* blend, const char* str, bool vCenter,
                                 bool multiline, int charWidth, int charHeight, int charOffset) {
  // Nothing is drawn for an empty string or a cell width below 1.
  if (!graphics || !font || !rect || !str || !str[0] || charWidth < 1) return false;
  const int len = int(strlen(str));
  int y = rect->T;
  // Centres one row in the rectangle: T = 0, B = 20 and 10-pixel cells give y = 5.
  if (vCenter) y += (rect->B - (rect->T + charHeight)) / 2;
  const int textWidth = len * charWidth;
  // Without a style the text is aligned near.
  const int align = text ? text->mAlign : IText::kAlignNear;
  int x = rect->L;
  if (align == IText::kAlignFar)
    x = rect->R - textWidth;
  else if (align == IText::kAlignCenter)
    x = rect->L + (rect->R - (textWidth + rect->L)) / 2;

  const int width = rect->W();
  int perLine, lines = 1;
  // Wraps by whole cells: ten 8-pixel characters (80 pixels) in a 50-pixel rectangle give 6 a line
  // over 2 lines.
  if (multiline && textWidth > width) {
    perLine = width / charWidth;
    lines = width > 0 ? textWidth / width + 1 : 1;
  } else if (multiline) {
    // Text that fits goes on one line, whole.
    perLine = len;
  } else {
    // A single line shows only the characters whose cells fit; the rest are dropped.
    perLine = width / charWidth;
  }
  // A rectangle too narrow for one cell draws nothing.
  if (perLine < 1) return false;

  int pos = 0;
  for (int l = 0; l < lines && pos < len; ++l) {
    const int yl = y + l * charHeight;
    int xc = x;
    for (int k = 0; k < perLine && pos < len; ++k, ++pos) {
      IRECT cell(xc, yl, xc + charWidth, yl + charHeight);
      // The frame is the character code minus 31, so a space (32) is frame 1, the font's first.
      graphics->DrawBitmap(font, &cell, int(static_cast<unsigned char>(str[pos])) - 31, blend);
      xc += charWidth + charOffset;
    }
  }
  return true;
}
