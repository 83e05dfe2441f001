/*
 * Groups the stereo effect stages into one chain and fans settings out over three such chains.
 * DistortionFx::process runs bit crushing, rate conversion, noise gating, distortion and dynamic
 * shaping in place, in that order; processGrit and processShape split the same order into its
 * first three and last two stages. DistoFxUnit builds three chains on one shared curve provider
 * and sends most settings to all of them through forEachChain. Only audio() plays sound, while
 * master() feeds the GUI and is the source when curve data is copied into the other two chains.
 */
#include "DistortionFx.h"

namespace Rawnfield {

DistortionFx::DistortionFx(DistortionDataProvider& provider) : distortion(provider) {}

// distMod goes to the distortion and shaperMod to the shaper; either may be null, as
// DistoFxUnit::process and processShape pass.
void DistortionFx::process(double** io, double* distMod, double* shaperMod, int n) {
  bitCrasher.process(io, n);
  smpRateConverter.process(io, n);
  noiseGate.process(io, io, n);
  distortion.distort(io, distMod, n);
  dynShaper.process(io, shaperMod, n);
}

void DistortionFx::processGrit(double** io, int n) {
  bitCrasher.process(io, n);
  smpRateConverter.process(io, n);
  noiseGate.process(io, io, n);
}

void DistortionFx::processShape(double** io, int n) {
  distortion.distort(io, nullptr, n);
  dynShaper.process(io, nullptr, n);
}

void DistortionFx::setSampleRate(double rate) {
  distortion.setSampleRate(rate);
  dynShaper.setSampleRate(rate);
  smpRateConverter.setSampleRate(rate);
}

void DistortionFx::setBlockSize(int n) {
  distortion.setBlockSize(n);
  smpRateConverter.setBlockSize(n);
}

// Bypass writes the crusher's and distortion's off flags directly and leaves the noise gate
// untouched.
void DistortionFx::setBypass(bool on) {
  bitCrasher.off = on;
  distortion.off = on;
  dynShaper.setBypass(on);
  smpRateConverter.setBypass(on);
}

// All three chains are handed the unit's single provider, so they read the same curve tables.
DistoFxUnit::DistoFxUnit()
    : chains{DistortionFx(provider), DistortionFx(provider), DistortionFx(provider)} {}

void DistoFxUnit::init() {
  forEachChain([](DistortionFx& c) { c.init(); });
}

void DistoFxUnit::setSampleRate(double rate) {
  forEachChain([rate](DistortionFx& c) { c.setSampleRate(rate); });
}

void DistoFxUnit::setBlockSize(int n) {
  forEachChain([n](DistortionFx& c) { c.setBlockSize(n); });
}

void DistoFxUnit::setBypass(bool on) {
  forEachChain([on](DistortionFx& c) { c.setBypass(on); });
}

// Only the audio chain processes sound, with no distortion or shaper modulation.
void DistoFxUnit::process(double** io, int n) {
  audio().process(io, nullptr, nullptr, n);
}

void DistoFxUnit::setQuantization(double v) {
  forEachChain([v](DistortionFx& c) { c.bitCrasher.setQuantization(v); });
}

void DistoFxUnit::setSampleRateConversion(double v) {
  forEachChain([v](DistortionFx& c) { c.smpRateConverter.setSampleRateConversion(v); });
}

void DistoFxUnit::setGateThreshold(double v) {
  forEachChain([v](DistortionFx& c) { c.noiseGate.setThreshold(v); });
}

// The amount reaches only the master and audio chains; subBand keeps its own.
void DistoFxUnit::setDistortionAmount(double v) {
  master().distortion.setAmount(v);
  audio().distortion.setAmount(v);
}

void DistoFxUnit::setDistortionType(double v) {
  forEachChain([v](DistortionFx& c) { c.distortion.setType(v); });
}

void DistoFxUnit::setDistoMode(double v) {
  forEachChain([v](DistortionFx& c) { c.distortion.setDistoMode(v); });
}

void DistoFxUnit::setInterpolation(double v) {
  forEachChain([v](DistortionFx& c) { c.distortion.setInterpolation(v); });
}

void DistoFxUnit::setPolarity(double v) {
  forEachChain([v](DistortionFx& c) { c.distortion.setPolarity(v); });
}

void DistoFxUnit::setShaperAmount(double v) {
  forEachChain([v](DistortionFx& c) { c.dynShaper.setAmount(v); });
}

void DistoFxUnit::setShaperInvert(double v) {
  forEachChain([v](DistortionFx& c) { c.dynShaper.setInvert(v != 0.0); });
}

void DistoFxUnit::setShaperType(double v) {
  forEachChain([v](DistortionFx& c) { c.dynShaper.setType(v); });
}

void DistoFxUnit::setShaperMode(double v) {
  forEachChain([v](DistortionFx& c) { c.dynShaper.setMode(v); });
}

void DistoFxUnit::setShaperApplyMode(double v) {
  forEachChain([v](DistortionFx& c) { c.dynShaper.setApplyMode(v); });
}

void DistoFxUnit::dataAction(Types::eDistoCurveAction action) {
  forEachChain([action](DistortionFx& c) { c.distortion.dataAction(action); });
}

void DistoFxUnit::setLutValue(unsigned short i, double v) {
  forEachChain([i, v](DistortionFx& c) { c.distortion.setLutValue(i, v); });
}

void DistoFxUnit::restoreUserCurve(const double* values, int n) {
  // A null array changes nothing. Each chain takes up to n values, with indices capped at 0xffff
  // so the cast to unsigned short cannot wrap. It applies them as its user curve only after all
  // are loaded.
  if (!values) return;
  forEachChain([values, n](DistortionFx& c) {
    for (int i = 0; i < n && i <= 0xffff; ++i)
      c.distortion.setUserLutValue(static_cast<unsigned short>(i), values[i]);
    c.distortion.applyUserData();
  });
}

// Ready only when every chain's distortion reports its room ready.
bool DistoFxUnit::curveRoomsReady() const {
  for (const DistortionFx& c : chains)
    if (!c.distortion.roomReady()) return false;
  return true;
}

// True as soon as any one chain wants a room.
bool DistoFxUnit::curveRoomsWanted() const {
  for (const DistortionFx& c : chains)
    if (c.distortion.wantsRoom()) return true;
  return false;
}

void DistoFxUnit::supplyCurveRooms() {
  forEachChain([](DistortionFx& c) { c.distortion.supplyRooms(); });
}

void DistoFxUnit::reserveAllCurveRooms() {
  forEachChain([](DistortionFx& c) { c.distortion.reserveAllRooms(); });
}

// The master's curve data is the source; audio and subBand take copies of it, and master is left
// unchanged.
void DistoFxUnit::copyMasterCurve() {
  audio().distortion.copyLutData(&master().distortion);
  subBand().distortion.copyLutData(&master().distortion);
}

// Curve and wave data come from the master chain only, with the counts narrowed to unsigned short
// for the call.
void DistoFxUnit::updateDistoGuiData(double* curve, int nCurve, double* wave, int nWave) {
  master().distortion.updateGUIData(curve, static_cast<unsigned short>(nCurve), wave,
                                    static_cast<unsigned short>(nWave));
}

void DistoFxUnit::updateDynShaperGuiData(double* curve, int nCurve, double* wave, int nWave) {
  master().dynShaper.updateGUIData(curve, nCurve, wave, nWave);
}

}  // namespace Rawnfield
