// The plug-in's messages: the patch properties a host or the editor sets
// and gets, by URID, and what each does. A message that cannot be taken
// says why (a reply to the editor, a line on the host's log).

#include <cmath>
#include <cstdio>
#include <cstring>

#include "HarshbloomPlugin.h"
#include "HarshbloomPrograms.h"
#include "IFxLv2Atoms.h"

namespace {

using HarshbloomLv2::kCurveFile;
using HarshbloomLv2::kProgramFile;
using P = HarshbloomPlugin;

// The editor's view: page, scope draw mode, input, output and zoom.
constexpr int kViewSize = 5;

}  // namespace

// clang-format off
const HarshbloomPlugin::MessageRow HarshbloomPlugin::kMessages[] = {
    {HarshbloomLv2::kStateUri,       nullptr,               &P::GetState,       false},
    {HarshbloomLv2::kEditorOpenUri,  &P::SetEditorOpen,     nullptr,            false},
    {HarshbloomLv2::kPeakResetUri,   &P::SetPeakReset,      nullptr,            false},
    {HarshbloomLv2::kViewUri,        &P::SetView,           nullptr,            false},
    {HarshbloomLv2::kCurveFileUri,   &P::SetCurveFile,      &P::GetCurveFile,   true},
    {HarshbloomLv2::kProgramFileUri, &P::SetProgramFile,    &P::GetProgramFile, true},
    {HarshbloomLv2::kCurveUri,       &P::SetCurve,          nullptr,            true},
    {HarshbloomLv2::kCurveActionUri, &P::SetCurveAction,    nullptr,            true},
    {HarshbloomLv2::kProgramUri,     &P::SetProgram,        nullptr,            true},
    {HarshbloomLv2::kNameUri,        &P::SetName,           nullptr,            true},
};
// clang-format on
const int HarshbloomPlugin::kNumMessages = sizeof kMessages / sizeof kMessages[0];

void HarshbloomPlugin::Message(const LV2_Atom_Object* obj) {
  using namespace IFxLv2Atoms;
  const Urids& u = Uris();
  const bool set = obj->body.otype == u.patchSet;
  if (!set && obj->body.otype != u.patchGet) return;
  const LV2_Atom* property = Get(obj, u.patchProperty);
  LV2_URID key = 0;
  if (!Read(property, u.atomUrid, &key)) {
    // A Get of everything: the files last read.
    if (!set && !property) {
      GetCurveFile();
      GetProgramFile();
    }
    return;
  }
  int row = -1;
  for (int r = 0; r < kNumMessages && row < 0; ++r)
    if (mUrids.messages[r] == key) row = r;
  if (row < 0) return;  // a property of someone else's
  const MessageRow& m = kMessages[row];
  if (!set) {
    if (m.get) (this->*m.get)();
    return;
  }
  const LV2_Atom* value = Get(obj, u.patchValue);
  if (!m.set) return;
  if (!value) {
    Say(kLogWarning, "Harshbloom: a message set <%s> without a value; it was passed over.", m.uri);
    return;
  }
  // What changes the program is checked, then taken or held (Holds()).
  (this->*m.set)(value);
}

void HarshbloomPlugin::GetState() {
  // The editor opening asks for the program.
  mTellProgram = true;
  mListenFrames = static_cast<uint64_t>(Rate() * kListenSeconds);
}

void HarshbloomPlugin::SetEditorOpen(const LV2_Atom* value) {
  int32_t open = 0;
  if (!IFxLv2Atoms::Read(value, Uris().atomBool, &open)) {
    Say(kLogWarning, "Harshbloom: the editor's open flag came as another type than a bool.");
    return;
  }
  mListenFrames = open ? static_cast<uint64_t>(Rate() * kListenSeconds) : 0;
  if (!open) {
    mTellProgram = false;
    mDisplays.setPicturesShown(false);
    return;
  }
  if (!mDisplays.picturesShown()) {
    // The pictures follow the program from now on; all of them now.
    mDisplays.setPicturesShown(true);
    mDisplays.askPictures(HarshbloomDisplays::kAllPictures);
    memset(mPicturesSent, 0, sizeof mPicturesSent);
  }
}

void HarshbloomPlugin::SetPeakReset(const LV2_Atom* value) {
  int32_t number = 0;
  if (!IFxLv2Atoms::Read(value, Uris().atomInt, &number)) {
    Say(kLogWarning, "Harshbloom: a Reset of the peaks came without its number; it was passed over.");
    return;
  }
  mDisplays.askPeaksCleared();
  mMeterReset = number;
}

void HarshbloomPlugin::SetView(const LV2_Atom* value) {
  uint32_t count = 0;
  const void* items =
      IFxLv2Atoms::Items(value, Uris().atomVector, Uris().atomDouble, sizeof(double), &count);
  if (!items || count != kViewSize) {
    Say(kLogWarning, "Harshbloom: the editor's view came as something else than %d numbers.",
        kViewSize);
    return;
  }
  double v[kViewSize];
  memcpy(v, items, sizeof v);
  const double page = v[0], mode = v[1];
  if (!(page >= 0 && page < HarshbloomViews::kNumPages && page == std::floor(page) && mode >= 0 &&
        mode <= Rawnfield::PlugConfig::kMaxTabOrMode && mode == std::floor(mode)) ||
      !std::isfinite(v[4])) {
    Say(kLogWarning, "Harshbloom: the editor's view holds a page or a mode it does not have.");
    return;
  }
  // Where the editor stands is kept with the state, but is no change of
  // the program the host needs to save.
  Rawnfield::PlugConfig& c = mAsked.config;
  c.setVisibleTab(static_cast<unsigned>(page));
  c.scopeDrawMode = mode;
  c.scopeDrawInput = v[2] == 1.0 ? 1.0 : 0.0;
  c.scopeDrawOutput = v[3] == 1.0 ? 1.0 : 0.0;
  c.setScopeZoom(v[4]);
  mDisplays.setWanted(HarshbloomDisplays::wantedOnPage(static_cast<int>(c.visibleTab)));
  mDisplays.setZoom(c.scopeZoom);
  Asked();
}

void HarshbloomPlugin::SetName(const LV2_Atom* value) {
  uint32_t len = 0;
  const char* name = IFxLv2Atoms::Text(value, Uris().atomString, &len);
  if (!name) {
    Say(kLogWarning, "Harshbloom: a program's name came as another type than a string.");
    return;
  }
  char copy[HarshbloomState::kNameSize];
  const size_t n = len < sizeof copy ? len : sizeof copy - 1;
  memcpy(copy, name, n);
  copy[n] = 0;
  if (Holds())
    HoldName(copy);
  else
    DoName(copy);
}

void HarshbloomPlugin::DoName(const char* name) {
  mAsked.setName(name);
  mTellChanged = true;
  Asked();
}

void HarshbloomPlugin::SetCurve(const LV2_Atom* value) {
  uint32_t count = 0;
  const void* items =
      IFxLv2Atoms::Items(value, Uris().atomVector, Uris().atomDouble, sizeof(double), &count);
  if (!items || count != static_cast<uint32_t>(HarshbloomState::kCurveSize)) {
    Say(kLogWarning, "Harshbloom: a drawn curve came as something else than %d numbers.",
        HarshbloomState::kCurveSize);
    return;
  }
  memcpy(mEditValues, items, sizeof(double) * count);
  for (uint32_t i = 0; i < count; ++i) {
    if (!std::isfinite(mEditValues[i])) {
      Say(kLogWarning, "Harshbloom: a drawn curve holds a value that is not a number.");
      return;
    }
    // The values the effect's curve takes, as its drawing leaves them.
    const double v = mEditValues[i];
    mEditValues[i] = v < -1.0 ? -1.0 : (v > 1.0 ? 1.0 : v);
  }
  if (Holds())
    HoldCurve(mEditValues, nullptr, 0);
  else
    DoCurve(mEditValues);
}

void HarshbloomPlugin::DoCurve(const double* values) {
  memcpy(mAsked.curve, values, sizeof mAsked.curve);
  mChanges.askCurve(values, true);
  mTellChanged = true;
  Asked();
}

void HarshbloomPlugin::SetCurveAction(const LV2_Atom* value) {
  int32_t action = 0;
  // The actions the editor's curve menu offers.
  if (!IFxLv2Atoms::Read(value, Uris().atomInt, &action) ||
      action < Rawnfield::Types::kRestoreCurve || action >= Rawnfield::Types::kNoCurveAction ||
      !Rawnfield::Types::kDistoCurveActionNames[action]) {
    Say(kLogWarning, "Harshbloom: a curve action it does not know was asked; nothing was done.");
    return;
  }
  if (Holds())
    HoldCurveAction(action);
  else
    DoCurveAction(action);
}

void HarshbloomPlugin::DoCurveAction(int action) {
  mChanges.askCurveAction(action);
  // Some actions are not the same twice (noise): the editor shows the
  // plug-in's result.
  mTellProgram = mTellProgram || EditorListens();
  mTellChanged = true;
}

void HarshbloomPlugin::SetProgram(const LV2_Atom* value) {
  int32_t index = -1;
  if (!IFxLv2Atoms::Read(value, Uris().atomInt, &index)) index = -1;
  // An index it does not have, or a heading of the programs after it, is
  // no program: said why.
  char why[kMessageLen];
  if (!HarshbloomPrograms::choose(index, why, sizeof why)) {
    char text[kMessageLen + 32];
    snprintf(text, sizeof text, "%s; nothing was done.", why);
    if (text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
    QueueReply(-1, text);
    Say(kLogWarning, "Harshbloom: %s; nothing was done.", why);
    return;
  }
  if (OnAudioThread() && !HasWorker()) {
    QueueReply(-1, "This host offers no worker thread: a program cannot be chosen while it plays.");
    Say(kLogError, "Harshbloom: this host offers no worker thread: a program cannot be chosen "
                   "while it plays.");
    return;
  }
  if (Holds())
    HoldProgram(index, nullptr, 0);
  else
    DoProgram(index);
}

void HarshbloomPlugin::DoProgram(int index) {
  const HarshbloomState* factory = HarshbloomPrograms::factory(index);
  Job* job = NewJob(kApplyJob);
  if (!job) {
    QueueReply(-1, "Still changing the programs chosen before; choose this one again later.");
    Say(kLogWarning, "Harshbloom: still changing the programs chosen before; a program was not "
                     "taken.");
    return;
  }
  // One of the effect's own programs: the editor's settings and the files
  // last read stay as they are.
  job->program = *factory;
  job->program.config = mAsked.config;
  job->number = mChanges.ask();
  mAsked = job->program;
  mTellProgram = mTellProgram || EditorListens();
  mTellChanged = true;
  Asked();
  ChangeProgram(job);
}

void HarshbloomPlugin::SetCurveFile(const LV2_Atom* value) {
  StartFile(kCurveFile, value);
}

void HarshbloomPlugin::SetProgramFile(const LV2_Atom* value) {
  StartFile(kProgramFile, value);
}

void HarshbloomPlugin::StartFile(int kind, const LV2_Atom* value) {
  uint32_t len = 0;
  const char* path = IFxLv2Atoms::Text(value, Uris().atomPath, &len);
  if (!path) path = IFxLv2Atoms::Text(value, Uris().atomString, &len);
  const char* refused = nullptr;
  if (!path)
    refused = "A file must be given as a path.";
  else if (OnAudioThread() && !HasWorker())
    refused = "This host offers no worker thread: files cannot be read.";
  else if (len == 0)
    refused = "No file was given.";
  else if (len >= static_cast<uint32_t>(kPathLen))
    refused = "The file's path is too long.";
  if (refused) {
    QueueReply(-1, refused);
    Say(kLogError, "Harshbloom: %s", refused);
    return;
  }
  if (!Holds())
    DoFile(kind, path, len);
  else if (kind == kProgramFile)
    HoldProgram(0, path, len);
  else
    HoldCurve(nullptr, path, len);
}

void HarshbloomPlugin::DoFile(int kind, const char* path, uint32_t len) {
  Job* job = NewJob(kReadJob);
  if (!job) {
    const char* refused = "Still reading the files chosen before; choose this one again later.";
    QueueReply(-1, refused);
    Say(kLogError, "Harshbloom: %s", refused);
    return;
  }
  job->fileKind = kind;
  memcpy(job->path, path, len);
  job->path[len] = 0;
  // The file is read into the program as asked: only what it holds changes.
  job->program = mAsked;
  job->number = mChanges.ask();
  if (!OnAudioThread()) {
    // No block runs: read here and then.
    DoJob(job);
    job->state.store(kAnswered, std::memory_order_release);
    TakeAnswer(job, true);
    return;
  }
  mReading = kind;
  // Seen by save(), which reads it while it is on its way.
  Asked();
  if (Give(job)) return;
  // Given again at the next block.
  mRetry = job;
  job->refused = true;
  Say(kLogWarning, "Harshbloom: the host's worker thread took no file now (\"%s\"); it is asked "
                   "again.", job->path);
}

void HarshbloomPlugin::GetCurveFile() {
  const char* path = mAsked.config.getText(Rawnfield::PlugConfig::kLastCurveFile);
  if (path && path[0]) QueueReply(kCurveFile, path);
}

void HarshbloomPlugin::GetProgramFile() {
  const char* path = mAsked.config.getText(Rawnfield::PlugConfig::kLastProgramFile);
  if (path && path[0]) QueueReply(kProgramFile, path);
}
