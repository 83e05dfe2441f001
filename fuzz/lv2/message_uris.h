#pragma once

// The URIs the plug-in's and the editor's messages are made of, mapped
// first and in this order by the fuzz targets and by the program that
// writes their seeds: a URID in a seed is the same number in a target.

#include <lv2/atom/atom.h>
#include <cstdint>
#include <cstring>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>

#include "HarshbloomLv2.h"

namespace messageUris {

inline const char* const* all(int* count) {
  static const char* const kUris[] = {
      LV2_ATOM__Object, LV2_ATOM__Chunk, LV2_ATOM__URID, LV2_ATOM__String, LV2_ATOM__Path,
      LV2_ATOM__Vector, LV2_ATOM__Float, LV2_ATOM__Int, LV2_ATOM__Double, LV2_ATOM__Bool,
      LV2_ATOM__Sequence, LV2_ATOM__eventTransfer, LV2_PATCH__Set, LV2_PATCH__Get,
      LV2_PATCH__property, LV2_PATCH__value, LV2_PATCH__sequenceNumber, LV2_PARAMETERS__sampleRate,
      LV2_STATE__StateChanged, HarshbloomLv2::kStateUri, HarshbloomLv2::kNameUri,
      HarshbloomLv2::kMetersUri, HarshbloomLv2::kMessageUri, HarshbloomLv2::kCurveFileUri,
      HarshbloomLv2::kProgramFileUri, HarshbloomLv2::kCurveUri, HarshbloomLv2::kCurveActionUri,
      HarshbloomLv2::kProgramUri, HarshbloomLv2::kViewUri, HarshbloomLv2::kEditorOpenUri,
      HarshbloomLv2::kPeakResetUri, HarshbloomLv2::kProgramEventUri,
      HarshbloomLv2::kMetersEventUri};
  *count = static_cast<int>(sizeof kUris / sizeof kUris[0]);
  return kUris;
}

// The URID of a URI of the list: its place from 1.
inline uint32_t id(const char* uri) {
  int n = 0;
  const char* const* uris = all(&n);
  for (int i = 0; i < n; ++i)
    if (!strcmp(uris[i], uri)) return static_cast<uint32_t>(i + 1);
  return 0;
}

}  // namespace messageUris
