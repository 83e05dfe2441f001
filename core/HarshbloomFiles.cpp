// Curve actions, the drawn curve, the peak meters, and the program and curve
// files. Files are read and written without the plug-in mutex, which is
// held only while the results are taken over, so a slow disk never stalls
// the audio. Every file is read with a size bound and only when it is a
// regular file, and written whole or not at all; every failure is said.

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <mutex>
#include <string>

#include "CurveFiles.h"
#include "FileBytes.h"
#include "FileSections.h"
#include "Harshbloom.h"

using Rawnfield::PlugConfig;
namespace Tags = Rawnfield::Harshbloom;

namespace {

// The extension tests look for the text anywhere in the path, in any case
// (the file panel lists "Kick.Wav" among the WAV files).
bool contains(const std::string& path, std::initializer_list<const char*> parts) {
  std::string lower = path;
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (const char* part : parts)
    if (lower.find(part) != std::string::npos) return true;
  return false;
}

bool isCsvPath(const std::string& p) {
  return contains(p, {".csv"});
}
bool isWavePath(const std::string& p) {
  return contains(p, {".wav"});
}
bool isCodePath(const std::string& p) {
  return contains(p, {".h", ".c"});
}

// Whether a save would replace a file that is there now.
bool isFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

const char* leftAsItWas(bool existed) {
  return existed ? "The file there was left as it was." : "Nothing was written.";
}

// "<what> "<path>": <why>. <after>"
Harshbloom::FileOutcome failed(const char* what, const std::string& path, const std::string& why,
                               const char* after) {
  return {false, std::string(what) + " \"" + path + "\": " + why + ". " + after, why};
}

// What a done action has to say: its sentences after a first one that
// names the action, each with its reason; nothing when there are none.
struct DoneNotes {
  explicit DoneNotes(const std::string& first) : lead(first) {}
  std::string lead;
  std::string message, reason;
  // The first sentence alone says something, for this reason.
  void sayLead(const std::string& why) {
    message = lead;
    reason = why;
  }
  void add(const std::string& sentence, const std::string& why) {
    message = (message.empty() ? lead : message) + " " + sentence;
    reason += (reason.empty() ? "" : "; ") + why;
  }
  // The remembered path becomes p when it fits whole; otherwise it stays and
  // this is said.
  void remember(PlugConfig& config, PlugConfig::eText which, const std::string& p) {
    if (PlugConfig::textFits(p)) {
      config.setText(which, p);
      return;
    }
    const std::string why = "its path is too long to be remembered (" + std::to_string(p.size()) +
                            " bytes; at most " + std::to_string(PlugConfig::kTextSize - 1) + ")";
    add("But " + why + ": the file panel does not start from it.", why);
  }
  Harshbloom::FileOutcome outcome() const { return {true, message, reason}; }
};

}  // namespace

// Curves and meters.

void Harshbloom::distoCurveAction(Rawnfield::Types::eDistoCurveAction action) {
  // Always left for the block; applied here at once when no block can run.
  // OnActivate(false) applies whatever is left when the stream stops.
  mPendingCurveAction.store(action);
  if (isPlaying()) return;
  KIT_MutexLock lock(GetMutex());
  const int pending = mPendingCurveAction.exchange(Rawnfield::Types::kNoCurveAction);
  if (pending != Rawnfield::Types::kNoCurveAction)
    applyCurveAction(static_cast<Rawnfield::Types::eDistoCurveAction>(pending));
}

void Harshbloom::applyCurveAction(Rawnfield::Types::eDistoCurveAction action) {
  mDistoFx.dataAction(action);  // chains 0, 1 and 2
  updateDistoCurveDisplay();
}

void Harshbloom::updateDistoCurveDisplay() {
  KIT_MutexLock lock(GetMutex());
  const Rawnfield::Distortion& master = mDistoFx.chains[0].distortion;
  if (mCurveEditor) {
    const int n = mCurveEditor->size();
    for (int i = 0; i < n; ++i)
      mCurveEditor->setCurveValue(i, -master.getLutValue(static_cast<double>(i) / n));
  }
  showDistortionPictures();
}

void Harshbloom::refreshCurvePictures() {
  KIT_MutexLock lock(GetMutex());
  mDistoFx.updateDynShaperGuiData(mShaperCurvePicture, kCurvePicturePoints, mShaperPreviewPicture,
                                  kPreviewPicturePoints);
  mDistoFx.updateDistoGuiData(mDistoCurvePicture, kCurvePicturePoints, mDistoPreviewPicture,
                              kPreviewPicturePoints);
}

void Harshbloom::updateDistoCurveValuesFromGUI() {
  if (isPlaying()) {
    // The next block takes it.
    if (mCurveEditor) mCurveEditor->markChanged();
    return;
  }
  KIT_MutexLock lock(GetMutex());
  copyDrawnCurve();
}

void Harshbloom::takeDrawnCurve() {
  KIT_MutexLock lock(GetMutex());
  if (mCurveEditor) mCurveEditor->takeChanged();
  copyDrawnCurve();
}

void Harshbloom::copyDrawnCurve() {
  if (!mCurveEditor) return;
  for (int i = 0; i < kCurveSize; ++i)
    mDistoFx.setLutValue(static_cast<unsigned short>(i),
                         -mCurveEditor->getCurveValue(static_cast<double>(i) / kCurveSize));
  mDistoFx.updateDistoGuiData(mDistoCurvePicture, kCurvePicturePoints, mDistoPreviewPicture,
                              kPreviewPicturePoints);
  markDirty(kCurveEditor);
  markDirty(kCurvePreview);
}

void Harshbloom::ResetMaxLevels() {
  mMaxLevelResetRequest.store(true);
  if (isPlaying()) return;
  KIT_MutexLock lock(GetMutex());
  if (mMaxLevelResetRequest.exchange(false)) clearMaxLevels();
}

void Harshbloom::resetMaxLevelsFromEditor() {
  mEditorResets.fetch_add(1, std::memory_order_relaxed);
  ResetMaxLevels();
}

void Harshbloom::clearMaxLevels() {
  for (auto& level : mMaxLevel) level.store(0.0, std::memory_order_relaxed);
  markDirty(kMaxLevelText);
}

double Harshbloom::GetMaxSampleValue() const {
  const double l = mMaxLevel[0].load(std::memory_order_relaxed);
  const double r = mMaxLevel[1].load(std::memory_order_relaxed);
  return l > r ? l : r;
}

double Harshbloom::getLevel(int channel) const {
  return channel == 0 || channel == 1 ? mLevel[channel].load(std::memory_order_relaxed) : 0.0;
}

int Harshbloom::readMeters(uint16_t* cursor, float* out, int capacity) const {
  if (!cursor || !out || capacity < 4) return 0;
  for (int c = 0; c < 2; ++c) {
    out[c] = static_cast<float>(mMaxLevel[c].load(std::memory_order_relaxed));
    out[2 + c] = static_cast<float>(mLevel[c].load(std::memory_order_relaxed));
  }
  int n = 4;
  const int size = mScope.capacity();
  uint16_t at = *cursor;
  const uint16_t end = mScope.writeCounter();
  if (size <= 0 || at >= size) at = end;
  while (at != end && n + 4 <= capacity) {
    const Rawnfield::Types::VisSample s = mScope.read(at);
    out[n++] = static_cast<float>(s.dryLeft);
    out[n++] = static_cast<float>(s.dryRight);
    out[n++] = static_cast<float>(s.outLeft);
    out[n++] = static_cast<float>(s.outRight);
    at = static_cast<uint16_t>(at + 1 < size ? at + 1 : 0);
  }
  *cursor = at;
  return n;
}

void Harshbloom::takeMeters(const float* values, int count) {
  if (!values || count < 4) return;
  for (int c = 0; c < 2; ++c) {
    if (std::isfinite(values[c]) && values[c] != mMaxLevel[c].load(std::memory_order_relaxed)) {
      mMaxLevel[c].store(values[c], std::memory_order_relaxed);
      markDirty(kMaxLevelText);
    }
    if (std::isfinite(values[2 + c])) mLevel[c].store(values[2 + c], std::memory_order_relaxed);
  }
  markDirty(kLevelDisplays);
  if (count < 8) return;
  for (int i = 4; i + 4 <= count; i += 4) {
    Rawnfield::Types::VisSample s;
    s.dryLeft = values[i];
    s.dryRight = values[i + 1];
    s.outLeft = values[i + 2];
    s.outRight = values[i + 3];
    if (!mFreeze.load(std::memory_order_relaxed)) mScope.write(s);
  }
  markDirty(kScopeDisplay);
}

// Curve files.

std::string Harshbloom::GetLastSelectedDistoCurveFile() const {
  KIT_MutexLock lock(const_cast<Harshbloom*>(this)->GetMutex());
  return mConfig.getText(PlugConfig::kLastCurveFile);
}

Harshbloom::FileOutcome Harshbloom::readCurveFile(const std::string& p, bool wave, double* curve) {
  if (!(wave ? isWavePath(p) : isCsvPath(p))) return {};
  // A file that does not import leaves the curve as it was.
  std::string why;
  std::array<double, kCurveSize> read;
  if (!(wave ? Rawnfield::CurveFiles::readWave(p, read.data(), kCurveSize, &why)
             : Rawnfield::CurveFiles::readCsv(p, read.data(), kCurveSize, &why)))
    return failed("The curve could not be imported from", p, why, "The curve was left as it was.");
  std::copy(read.begin(), read.end(), curve);
  DoneNotes notes{"The curve was imported from \"" + p + "\"."};
  PlugConfig scratch;
  notes.remember(scratch, PlugConfig::kLastCurveFile, p);
  return notes.outcome();
}

Harshbloom::FileOutcome Harshbloom::importCurveFile(const std::string& p, bool wave) {
  std::lock_guard<std::mutex> files(mFileMutex);
  std::array<double, kCurveSize> curve;
  const FileOutcome outcome = readCurveFile(p, wave, curve.data());
  if (!outcome.done) return outcome;
  KIT_MutexLock lock(GetMutex());
  mDistoFx.master().distortion.setLutData(curve.data(), kCurveSize);
  mDistoFx.copyMasterCurve();
  updateDistoCurveDisplay();
  if (PlugConfig::textFits(p)) mConfig.setText(PlugConfig::kLastCurveFile, p);
  return outcome;
}

Harshbloom::FileOutcome Harshbloom::exportCurveFile(const std::string& p, eCurveExport kind) {
  const bool accepted = kind == kCsvExport    ? isCsvPath(p)
                        : kind == kWaveExport ? isWavePath(p)
                                              : isCodePath(p);
  if (!accepted) return {};
  std::lock_guard<std::mutex> files(mFileMutex);
  // The curve is copied under the lock and written without it.
  std::array<double, kCurveSize> curve;
  std::string name;
  {
    KIT_MutexLock lock(GetMutex());
    const Rawnfield::Distortion& master = mDistoFx.master().distortion;
    for (int i = 0; i < kCurveSize; ++i)
      curve[static_cast<size_t>(i)] = master.getLutValue(static_cast<unsigned short>(i));
    if (master.current) name = master.current->name;
  }
  const bool existed = isFile(p);
  std::string why;
  namespace CurveFiles = Rawnfield::CurveFiles;
  const bool written = kind == kCsvExport    ? CurveFiles::writeCsv(p, curve.data(), kCurveSize, &why)
                       : kind == kWaveExport ? CurveFiles::writeWave(p, curve.data(), kCurveSize, &why)
                                             : CurveFiles::writeCode(p, curve.data(), kCurveSize, name, &why);
  if (!written) return failed("The curve could not be exported to", p, why, leftAsItWas(existed));
  KIT_MutexLock lock(GetMutex());
  DoneNotes notes{"The curve was exported to \"" + p + "\"."};
  notes.remember(mConfig, PlugConfig::kLastCurveFile, p);
  return notes.outcome();
}

// Program files.

std::string Harshbloom::GetLastSelectedProgramFile() const {
  KIT_MutexLock lock(const_cast<Harshbloom*>(this)->GetMutex());
  return mConfig.getText(PlugConfig::kLastProgramFile);
}

Harshbloom::FileOutcome Harshbloom::saveProgramFile(const std::string& p) {
  std::lock_guard<std::mutex> files(mFileMutex);
  Rawnfield::HarshbloomProgram program;
  std::string curve;
  PlugConfig config;
  {
    KIT_MutexLock lock(GetMutex());
    curve = mDistoFx.master().distortion.getLutDataString();
    program.setProgramName(GetPresetName(GetCurrentPresetIdx()));
    program.setProgram(mLiveProgram.getProgram());
    config = mConfig;
  }
  // The file names itself, so that saving it again after loading it writes
  // the same; a path too long to remember leaves the one remembered.
  DoneNotes notes{"The program was saved to \"" + p + "\"."};
  notes.remember(config, PlugConfig::kLastProgramFile, p);
  const bool existed = isFile(p);
  std::string why;
  // Program and configuration in one write: the file is whole or untouched.
  if (!Rawnfield::FileBytes::replaceWhole(p, program.programText(curve) + config.configText(),
                                          &why))
    return failed("The program could not be saved to", p, why, leftAsItWas(existed));
  KIT_MutexLock lock(GetMutex());
  mConfig.setText(PlugConfig::kLastProgramFile, config.getText(PlugConfig::kLastProgramFile));
  return notes.outcome();
}

Harshbloom::FileOutcome Harshbloom::readProgramFile(const std::string& p, const PlugConfig& live,
                                                    ProgramFile* out) {
  // One bounded read serves the program and its configuration section.
  std::string text, why;
  if (!Rawnfield::FileBytes::readRegular(p, Rawnfield::File::kMaxProgramFileBytes, text, &why))
    return failed("The program could not be loaded from", p, why, "Nothing was changed.");
  Rawnfield::HarshbloomProgram program;
  std::string curve, curveUnread;
  int valueLines = 0;
  program.loadProgramText(text, curve, &valueLines, &curveUnread);
  if (valueLines == 0) {
    // Not a program (an image, an empty file): nothing of it is taken, not
    // even a configuration section.
    const std::string reason = "it is not a Harshbloom program";
    return {false, "\"" + p + "\" is not a Harshbloom program. Nothing was loaded.", reason};
  }
  // A curve that does not read leaves the curves as they are, as a file
  // without a curve line does.
  out->hasCurve = !curve.empty() &&
                  Rawnfield::CurveFiles::parseText(curve, out->curve, kCurveSize, &curveUnread);
  PlugConfig& config = out->config;
  config = live;
  const std::string remembered = config.getText(PlugConfig::kLastProgramFile);
  config.loadConfigText(text);
  // The file just loaded, whatever its configuration section names: a path
  // written inside a file must never aim a later save at another file.
  config.setText(PlugConfig::kLastProgramFile, remembered);
  const std::string missing = PlugConfig::missingEnd(text);
  DoneNotes notes{missing.empty() ? "The program was loaded from \"" + p + "\"."
                                  : "The program file \"" + p + "\" is incomplete: " + missing +
                                        ". What it holds was loaded."};
  if (!missing.empty()) notes.sayLead(missing);
  if (!curveUnread.empty())
    notes.add("Its curve could not be read: " + curveUnread + ". The curve was left as it was.",
              curveUnread);
  notes.remember(config, PlugConfig::kLastProgramFile, p);
  out->program = program;
  return notes.outcome();
}

Harshbloom::FileOutcome Harshbloom::loadProgramFile(const std::string& p) {
  std::lock_guard<std::mutex> files(mFileMutex);
  PlugConfig live;
  {
    KIT_MutexLock lock(GetMutex());
    live = mConfig;
  }
  std::unique_ptr<ProgramFile> file(new ProgramFile);
  const FileOutcome outcome = readProgramFile(p, live, file.get());
  if (!outcome.done) return outcome;
  {
    KIT_MutexLock lock(GetMutex());
    // Before the program: the preset slot it fills records this
    // configuration.
    mConfig = file->config;
  }
  applyProgram(file->program, file->hasCurve ? file->curve : nullptr);
  updateGUI();
  return outcome;
}

void Harshbloom::applyProgram(const Rawnfield::HarshbloomProgram& program, const double* curve) {
  // Like a preset, a program loaded while blocks run is prepared here and
  // settled before it is heard, the blocks holding their output meanwhile;
  // its values go in one at a time, the lock taken for each.
  std::lock_guard<std::mutex> changing(mChangeMutex);
  const bool lent = lendChain();
  {
    KIT_MutexLock lock(GetMutex());
    mLiveProgram.setProgram(program.getProgram());
  }
  IFxParamView* view = GetParamView();
  for (int i = 0; i < NParams(); ++i) {
    KIT_MutexLock lock(GetMutex());
    // Plain values: the limiter level's range is not 0..1, so a normalised
    // set would move it on every load.
    setParamValue(i, program.getParameterValue(static_cast<Tags::eParameterTags>(i)));
    if (view) view->SetParameterFromPlug(i, GetParam(i)->GetNormalized(), true);
    InternalParamChange(i);
  }
  if (curve) {
    KIT_MutexLock lock(GetMutex());
    for (Rawnfield::DistortionFx& chain : mDistoFx.chains)
      chain.distortion.setLutData(const_cast<double*>(curve), kCurveSize);
    updateDistoCurveDisplay();
  }
  if (lent) settleLent();
  KIT_MutexLock lock(GetMutex());
  // Only now does the current preset slot take the loaded state and name.
  ModifyCurrentPreset(program.getProgramName().c_str());
  PresetsChangedByHost();
}
