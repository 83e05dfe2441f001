/*
 * Adapts a Harshbloom core held by reference to the editor's model interface. Most calls forward
 * to the core. A few translate between the two: parameter numbers become references into the live
 * program record, host data becomes a text context, preset steps become absolute indices, and
 * export kinds map to the core's own enum. The drawn curve links the two ways: attachDrawnCurve
 * fills the drawing from the effect, curveDrawn hands a stroke back, and takeDirty refreshes the
 * drawing when a curve display changes, using mShown to skip a curve already shown.
 */
#include "HarshbloomCoreModel.h"

#include "DrawnCurve.h"
#include "HarshbloomEditor.h"

#include "IFxUtil.h"

namespace {
namespace Tags = Rawnfield::Harshbloom;
}  // namespace

IFxBase& HarshbloomCoreModel::plug() {
  return mFx;
}

// The reference points into the core's program record, so it stays valid as long as the core does;
// IRnModeSwitch keeps such a reference.
const double& HarshbloomCoreModel::heldValue(int param) const {
  // The live program record, which the core keeps with the parameters.
  const Rawnfield::RNFxProgram& record = mFx.getProgram();
  switch (param) {
    case Tags::kDistortionInterpMode: return record.distortion.interpolation;
    case Tags::kDynShaperMode: return record.dynShaper.mode;
    case Tags::kDistortionType:
    // Any parameter not listed also gets the distortion type's field.
    default: return record.distortion.type;
  }
}

HarshbloomValueTexts::Context HarshbloomCoreModel::textContext() const {
  HarshbloomValueTexts::Context c;
  c.sampleRate = mFx.GetSampleRate();
  c.reducerFrames = mFx.engine().reducerFrames();
  const EHost host = mFx.GetHost();
  // An uninitialised host leaves c.host at its default.
  if (host != kHostUninit) {
    char name[kMaxHostNameLen];
    GetHostNameStr(host, name);
    c.host = name;
  }
  return c;
}

void HarshbloomCoreModel::choosePreset(int index) {
  Rawnfield::IFxPresetProvider::restorePresetIn(&mFx, index);
}

// Here a heading is a program like any other: a step lands on it.
void HarshbloomCoreModel::stepPreset(int step) {
  // The new index is the current one plus the step, with no clamping here; restorePresetIn gets it
  // as is.
  choosePreset(mFx.GetCurrentPresetIdx() + step);
}

void HarshbloomCoreModel::renameProgram(const char* name) {
  Rawnfield::IFxPresetProvider::nameProgramIn(&mFx, name);
}

HarshbloomModel::Pictures HarshbloomCoreModel::pictures() {
  // Drawn afresh from the units for an editor that opens.
  mFx.refreshCurvePictures();
  return {mFx.getDistoCurvePicture(), mFx.getDistoPreviewPicture(), mFx.getShaperCurvePicture(),
          mFx.getShaperPreviewPicture(), mFx.GetMutex()};
}

void HarshbloomCoreModel::attachDrawnCurve(Rawnfield::DrawnCurve* curve) {
  mDrawn = curve;
  // A null curve detaches the drawing, and nothing more is done.
  if (!curve) return;
  // The drawing starts as the curve the effect holds.
  mFx.updateDistoCurveDisplay();
  // The display is updated first, and always = true shows the curve even when its drawing number
  // equals mShown.
  showCurveInDrawing(true);
}

void HarshbloomCoreModel::curveDrawn() {
  if (!mDrawn) return;
  double curve[Harshbloom::kCurveSize];
  mDrawn->read(curve, Harshbloom::kCurveSize);
  mFx.setCurve(curve);
}

bool HarshbloomCoreModel::takeDirty(eDisplay which) {
  if (!mFx.takeDirty(which)) return false;
  // Only the two curve displays refresh the drawing, and only when the effect's drawing number has
  // changed.
  if (which == kCurveEditor || which == kCurvePreview) showCurveInDrawing(false);
  return true;
}

void HarshbloomCoreModel::showCurveInDrawing(bool always) {
  if (!mDrawn || mDrawn->isChanged()) return;
  double curve[Harshbloom::kCurveSize];
  const uint32_t drawing = mFx.readCurve(curve);
  // readCurve returns a drawing number; when it equals mShown, the same curve is already in the
  // drawing.
  if (!always && drawing == mShown) return;
  mShown = drawing;
  mDrawn->show(curve, Harshbloom::kCurveSize);
}

void HarshbloomCoreModel::tell(eFileAction action, const Harshbloom::FileOutcome& outcome) {
  answer(action, {outcome.done, outcome.message});
}

void HarshbloomCoreModel::loadProgramFile(const std::string& path) {
  tell(kLoadProgram, mFx.loadProgramFile(path));
}

void HarshbloomCoreModel::saveProgramFile(const std::string& path) {
  tell(kSaveProgram, mFx.saveProgramFile(path));
}

void HarshbloomCoreModel::importCurveFile(const std::string& path, bool wave) {
  tell(kImportCurve, mFx.importCurveFile(path, wave));
}

void HarshbloomCoreModel::exportCurveFile(const std::string& path, eCurveExport kind) {
  const Harshbloom::eCurveExport k = kind == kWaveExport   ? Harshbloom::kWaveExport
                                     : kind == kCodeExport ? Harshbloom::kCodeExport
                                                           : Harshbloom::kCsvExport;
  tell(kExportCurve, mFx.exportCurveFile(path, k));
}

// The editor the standalone program shows: over a model of its own.
HarshbloomEditor::HarshbloomEditor(Harshbloom& fx)
    : HarshbloomEditor(std::unique_ptr<HarshbloomModel>(new HarshbloomCoreModel(fx))) {}
