#pragma once

// The pictures only the plug-in draws (curve pictures, band curves), sent
// to an editor in the tests' own host as the plug-in sends them: those of
// the start program, which the effect itself draws here.

#include <lv2/atom/forge.h>

#include <memory>
#include <vector>

#include "Harshbloom.h"
#include "HarshbloomLv2.h"
#include "editor_host.h"

namespace lv2editor {

inline void ShowStartPictures(EditorHost& host, double rate = 44100.0) {
  // As the plug-in starts: on the first factory program.
  std::unique_ptr<Harshbloom> fx(MakePlug());
  fx->SetSampleRate(rate);
  fx->Reset();
  fx->RestorePreset(0);
  constexpr int kBandPoints = 178;  // the band display's
  std::vector<double> bands(2 * kBandPoints);
  fx->provideFreqCurve(Rawnfield::kSubBand, bands.data(), kBandPoints);
  fx->provideFreqCurve(Rawnfield::kDistoBand, bands.data() + kBandPoints, kBandPoints);
  LV2_URID_Map* map = host.map();
  auto id = [map](const char* uri) { return map->map(map->handle, uri); };
  std::vector<uint8_t> buf(64 * 1024);
  LV2_Atom_Forge forge;
  lv2_atom_forge_init(&forge, map);
  lv2_atom_forge_set_buffer(&forge, buf.data(), buf.size());
  LV2_Atom_Forge_Frame frame;
  lv2_atom_forge_object(&forge, &frame, 0, id(HarshbloomLv2::kPicturesEventUri));
  auto vector = [&](const char* key, const double* values, int n) {
    lv2_atom_forge_key(&forge, id(key));
    lv2_atom_forge_vector(&forge, sizeof(double), id(LV2_ATOM__Double), uint32_t(n), values);
  };
  using Views = HarshbloomViews;
  vector(HarshbloomLv2::kDistortionCurveUri, fx->getDistoCurvePicture(), Views::kCurvePicturePoints);
  vector(HarshbloomLv2::kDistortionPreviewUri, fx->getDistoPreviewPicture(),
         Views::kPreviewPicturePoints);
  vector(HarshbloomLv2::kShaperCurveUri, fx->getShaperCurvePicture(), Views::kCurvePicturePoints);
  vector(HarshbloomLv2::kShaperPreviewUri, fx->getShaperPreviewPicture(),
         Views::kPreviewPicturePoints);
  vector(HarshbloomLv2::kBandCurvesUri, bands.data(), 2 * kBandPoints);
  lv2_atom_forge_key(&forge, id(HarshbloomLv2::kCurveViewUri));
  lv2_atom_forge_int(&forge, fx->displays().curveView());
  lv2_atom_forge_pop(&forge, &frame);
  host.PortEventAtom(kNotifyPort, reinterpret_cast<const LV2_Atom*>(buf.data()),
                     id(LV2_ATOM__eventTransfer));
}

}  // namespace lv2editor
