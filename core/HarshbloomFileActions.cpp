// The effect's file actions: programs saved and loaded, curves imported and
// exported. Files are read and written on the caller's thread without the
// plug-in mutex, which is held only while the results are taken over.

#include <array>
#include <memory>
#include <mutex>
#include <string>

#include "Harshbloom.h"

using Rawnfield::PlugConfig;
namespace Tags = Rawnfield::Harshbloom;

// Curves and meters.

std::string Harshbloom::GetLastSelectedDistoCurveFile() const {
  KIT_MutexLock lock(const_cast<Harshbloom*>(this)->GetMutex());
  return mConfig.getText(PlugConfig::kLastCurveFile);
}


Harshbloom::FileOutcome Harshbloom::importCurveFile(const std::string& p, bool wave) {
  if (!HarshbloomFiles::isCurvePath(p, wave)) return {};
  std::lock_guard<std::mutex> files(mFileMutex);
  std::array<double, kCurveSize> curve;
  const FileOutcome outcome = HarshbloomFiles::readCurveFile(p, wave, curve.data());
  if (!outcome.done) return outcome;
  KIT_MutexLock lock(GetMutex());
  mChanges.askCurve(curve.data(), false);
  copyPictures();
  if (PlugConfig::textFits(p)) mConfig.setText(PlugConfig::kLastCurveFile, p);
  return outcome;
}


// Program files.

std::string Harshbloom::GetLastSelectedProgramFile() const {
  KIT_MutexLock lock(const_cast<Harshbloom*>(this)->GetMutex());
  return mConfig.getText(PlugConfig::kLastProgramFile);
}



Harshbloom::FileOutcome Harshbloom::loadProgramFile(const std::string& p) {
  std::lock_guard<std::mutex> files(mFileMutex);
  PlugConfig live;
  {
    KIT_MutexLock lock(GetMutex());
    live = mConfig;
  }
  std::unique_ptr<ProgramFile> file(new ProgramFile);
  const FileOutcome outcome = HarshbloomFiles::readProgramFile(p, live, file.get());
  if (!outcome.done) return outcome;
  {
    KIT_MutexLock lock(GetMutex());
    // Before the program: the preset slot it fills records this
    // configuration.
    HarshbloomState::takeConfig(file->config, &mConfig);
  }
  applyProgram(file->program, file->hasCurve ? file->curve : nullptr);
  updateGUI();
  return outcome;
}

void Harshbloom::applyProgram(const Rawnfield::HarshbloomProgram& program, const double* curve) {
  // Like a preset, a program loaded while blocks run is heard as a program
  // change, prepared here while the blocks hold their output.
  KIT_MutexLock lock(GetMutex());
  // Plain values: the limiter level's range is not 0..1, so a normalised
  // set would move it on every load.
  for (int i = 0; i < NParams(); ++i)
    setParamValue(i, HarshbloomState::storedValue(
                         i, program.getParameterValue(static_cast<Tags::eParameterTags>(i))));
  takeProgram(curve, kProgramChange);
  // Only now does the current preset slot take the loaded state and name.
  ModifyCurrentPreset(program.getProgramName().c_str());
  PresetsChangedByHost();
}

Harshbloom::FileOutcome Harshbloom::exportCurveFile(const std::string& p, eCurveExport kind) {
  if (!HarshbloomFiles::isExportPath(p, kind)) return {};
  std::lock_guard<std::mutex> files(mFileMutex);
  // The curve is copied under the lock and written without it.
  std::array<double, kCurveSize> curve;
  PlugConfig remembered;
  {
    KIT_MutexLock lock(GetMutex());
    mDisplays.curve.read(curve.data());
  }
  const FileOutcome outcome = HarshbloomFiles::writeCurveFile(
      p, curve.data(), kind, HarshbloomFiles::curveName(getDistortionType()), &remembered);
  if (!outcome.done) return outcome;
  KIT_MutexLock lock(GetMutex());
  if (PlugConfig::textFits(p)) mConfig.setText(PlugConfig::kLastCurveFile, p);
  return outcome;
}

Harshbloom::FileOutcome Harshbloom::saveProgramFile(const std::string& p) {
  std::lock_guard<std::mutex> files(mFileMutex);
  std::unique_ptr<HarshbloomState> program(new HarshbloomState);
  captureState(program.get());
  PlugConfig remembered = program->config;
  const FileOutcome outcome = HarshbloomFiles::writeProgramFile(p, *program, &remembered);
  if (!outcome.done) return outcome;
  KIT_MutexLock lock(GetMutex());
  mConfig.setText(PlugConfig::kLastProgramFile, remembered.getText(PlugConfig::kLastProgramFile));
  return outcome;
}
