// What the editor shows of the effect: the configuration's page and scope
// settings, the about page's level meters, the crossover's bands, the
// filter menus' texts and the preset's name.

#include <cstdio>
#include <string>

#include "Harshbloom.h"

// ---- Pages and the scope's settings

void Harshbloom::setVisibleTab(ePage page) {
  KIT_MutexLock lock(GetMutex());
  mConfig.setVisibleTab(static_cast<unsigned>(page));
}

void Harshbloom::blankScope() {
  KIT_MutexLock lock(GetMutex());  // the ring's writers take turns
  Rawnfield::Types::VisSample blank;
  blank.gap = true;
  mScope.fill(blank);
}

double Harshbloom::zoomScope(bool zoomIn, double steps) {
  KIT_MutexLock lock(GetMutex());
  mConfig.setScopeZoom(mConfig.scopeZoom + (zoomIn ? 10.0 : -10.0) * steps);
  return mConfig.scopeZoom;
}

double Harshbloom::getScopeZoom() const {
  KIT_MutexLock lock(const_cast<Harshbloom*>(this)->GetMutex());
  return mConfig.scopeZoom;
}

Rawnfield::eRnScopeDrawMode Harshbloom::getDrawMode() const {
  double m;
  {
    KIT_MutexLock lock(const_cast<Harshbloom*>(this)->GetMutex());
    m = mConfig.scopeDrawMode;
  }
  // Clamped before the conversion: a stored value out of range (or a NaN)
  // would otherwise give an undefined or unknown mode.
  if (!(m > 0.0)) m = 0.0;
  if (m > Rawnfield::PlugConfig::kMaxTabOrMode) m = Rawnfield::PlugConfig::kMaxTabOrMode;
  return static_cast<Rawnfield::eRnScopeDrawMode>(static_cast<int>(m));
}

void Harshbloom::setDrawMode(Rawnfield::eRnScopeDrawMode mode) {
  KIT_MutexLock lock(GetMutex());
  mConfig.scopeDrawMode = static_cast<double>(mode);
}

bool Harshbloom::doDrawInputSignal() const {
  KIT_MutexLock lock(const_cast<Harshbloom*>(this)->GetMutex());
  return mConfig.scopeDrawInput == 1.0;
}

bool Harshbloom::doDrawOutputSignal() const {
  KIT_MutexLock lock(const_cast<Harshbloom*>(this)->GetMutex());
  return mConfig.scopeDrawOutput == 1.0;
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
  if (IFxTruncToInt(mConfig.visibleTab) != kAboutPage) return;
  mLevelFollower.decayBetweenBlocks();
  for (int c = 0; c < 2; ++c)
    mLevel[c].store(mLevelFollower.envelope[c], std::memory_order_relaxed);
  markDirty(kLevelDisplays);
}

// ---- Providers

void Harshbloom::provideFreqCurve(Rawnfield::BandId band, double* out, int n) const {
  if (!out || n < 1) return;
  const Rawnfield::BandSplitFilter& crossover = mSubBand.crossover;
  // A few points under each hold of the lock: a block waiting for it gets it
  // between them rather than after the whole curve.
  constexpr int kPointsPerHold = 32;
  for (int start = 0; start < n; start += kPointsPerHold) {
    KIT_MutexLock lock(const_cast<Harshbloom*>(this)->GetMutex());
    const int end = start + kPointsPerHold < n ? start + kPointsPerHold : n;
    for (int i = start; i < end; ++i) {
      const double r = static_cast<double>(i) / n;
      const double f = r * r * 0.5;
      out[i] = band == Rawnfield::kSubBand ? crossover.getSubBandFilterFreqResponse(f)
                                           : crossover.getDistoBandFilterFreqResponse(f);
    }
  }
}

std::string Harshbloom::getFilterTypeText(Rawnfield::DropDownListFilterTypes which) const {
  if (which == Rawnfield::kFxFilter1) return mFilter.getLeftFilterTypeText();
  if (which == Rawnfield::kFxFilter2) return mFilter.getRightFilterTypeText();
  return std::string();
}

std::string Harshbloom::getFilterShortText(Rawnfield::DropDownListFilterTypes which) const {
  if (which == Rawnfield::kFxFilter1) return mFilter.getLeftFilterShortText();
  if (which == Rawnfield::kFxFilter2) return mFilter.getRightFilterShortText();
  return std::string();
}

int Harshbloom::getFxFilterType(Rawnfield::DropDownListFilterTypes which) const {
  if (which == Rawnfield::kFxFilter1) return mFilter.getFilterType1();
  if (which == Rawnfield::kFxFilter2) return mFilter.getFilterType2();
  return 0;
}

std::string Harshbloom::GetCurrentPresetString() {
  const int idx = GetCurrentPresetIdx();
  char text[IPreset::kNameLen + 16];
  snprintf(text, sizeof text, "%02d: %s", idx + 1, GetPresetName(idx));
  return text;
}
