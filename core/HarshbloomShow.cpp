// What the editor shows of the effect: the configuration's page and scope
// settings, the about page's level meters and the crossover's bands.

#include <string>

#include "Harshbloom.h"

#include <cmath>

// ---- Pages and the scope's settings

void Harshbloom::setVisibleTab(ePage page) {
  KIT_MutexLock lock(GetMutex());
  mConfig.setVisibleTab(static_cast<unsigned>(page));
  showConfig();
}

void Harshbloom::showConfig() {
  mDisplays.setWanted(HarshbloomDisplays::wantedOnPage(IFxTruncToInt(mConfig.visibleTab)));
  mDisplays.setZoom(mConfig.scopeZoom);
}

void Harshbloom::blankScope() {
  mDisplays.blankScope();
  if (!isPlaying()) mDisplays.serveScopeRequests();
}

void Harshbloom::setFreeze(bool freeze) {
  mDisplays.setFreeze(freeze);
  if (!isPlaying()) mDisplays.serveScopeRequests();
}

double Harshbloom::zoomScope(bool zoomIn, double steps) {
  KIT_MutexLock lock(GetMutex());
  mConfig.setScopeZoom(mConfig.scopeZoom + (zoomIn ? 10.0 : -10.0) * steps);
  showConfig();
  return mConfig.scopeZoom;
}

void Harshbloom::setDrawMode(Rawnfield::eRnScopeDrawMode mode) {
  KIT_MutexLock lock(GetMutex());
  mConfig.scopeDrawMode = static_cast<double>(mode);
}

void Harshbloom::setDrawInputSignal(double v) {
  KIT_MutexLock lock(GetMutex());
  mConfig.scopeDrawInput = v;
}

void Harshbloom::setDrawOutputSignal(double v) {
  KIT_MutexLock lock(GetMutex());
  mConfig.scopeDrawOutput = v;
}

// ---- Meters

void Harshbloom::updateVuMeters() {
  KIT_MutexLock lock(GetMutex());
  if (IFxTruncToInt(mConfig.visibleTab) != kAboutPage || isPlaying()) return;
  mEngine.decayLevels();
}

// ---- Providers

void Harshbloom::provideFreqCurve(Rawnfield::BandId band, double* out, int n) const {
  if (!out || n < 1) return;
  Harshbloom* self = const_cast<Harshbloom*>(this);
  HarshbloomDisplays& displays = self->mDisplays;
  double bands[1 + 2 * kMaxBandPoints];
  {
    // Drawn here, at this many points, from what the engine published.
    KIT_MutexLock lock(self->GetMutex());
    if (n <= kMaxBandPoints) displays.setBandPoints(n);
    self->mPictures.draw(displays);
    displays.bands.read(bands);
  }
  const int have = static_cast<int>(bands[0]) > 0 ? static_cast<int>(bands[0]) : 1;
  const double* curve = bands + 1 + (band == Rawnfield::kSubBand ? 0 : have);
  for (int i = 0; i < n; ++i)
    out[i] = curve[n == have ? i : static_cast<int>(static_cast<long>(i) * have / n)];
}

// ---- Curves and meters

void Harshbloom::distoCurveAction(Rawnfield::Types::eDistoCurveAction action) {
  // At the next block while blocks run, at once otherwise.
  KIT_MutexLock lock(GetMutex());
  mChanges.askCurveAction(action);
  copyPictures();
}

void Harshbloom::updateDistoCurveDisplay() {
  KIT_MutexLock lock(GetMutex());
  mDisplays.setCurveView(kDistortionView);
  mDisplays.askPictures(HarshbloomDisplays::kDistortionPictures | HarshbloomDisplays::kCurvePicture);
  copyPictures();
}

void Harshbloom::refreshCurvePictures() {
  KIT_MutexLock lock(GetMutex());
  mDisplays.askPictures(HarshbloomDisplays::kAllPictures);
  copyPictures();
}

void Harshbloom::copyPictures() {
  // Drawn on this thread from what the engine published, when it changed.
  mPictures.draw(mDisplays);
  mDisplays.distoCurve.read(mDistoCurvePicture);
  mDisplays.distoPreview.read(mDistoPreviewPicture);
  mDisplays.shaperCurve.read(mShaperCurvePicture);
  mDisplays.shaperPreview.read(mShaperPreviewPicture);
}

bool Harshbloom::takeDirty(eDisplay which) {
  if (!mDisplays.takeDirty(which)) return false;
  if (which == kCurveEditor || which == kCurvePreview) {
    KIT_MutexLock lock(GetMutex());
    copyPictures();
  }
  return true;
}

void Harshbloom::setCurve(const double* curve) {
  KIT_MutexLock lock(GetMutex());
  mChanges.askCurve(curve, true);
  copyPictures();
}

uint32_t Harshbloom::readCurve(double* curve) {
  KIT_MutexLock lock(GetMutex());
  // The number first: a drawing after it is shown again at the next look.
  const uint32_t redraws = mDisplays.curveRedraws();
  mDisplays.curve.read(curve);
  return redraws;
}

void Harshbloom::ResetMaxLevels() {
  mDisplays.askPeaksCleared();
  if (isPlaying()) return;
  KIT_MutexLock lock(GetMutex());
  if (mDisplays.peaksClearAsked()) mDisplays.clearPeaks();
}

// Curve files.

