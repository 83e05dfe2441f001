#include "HarshbloomPlugin.h"

#include <link.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <thread>

#include "HarshbloomFiles.h"
#include "HarshbloomParams.h"
#include "HarshbloomPrograms.h"
#include "IFxLv2Atoms.h"
#include "Ports020.h"
#include "programs/ParameterTags.h"

namespace {

namespace Tags = Rawnfield::Harshbloom;

// The plug-in's own code, every page of it mapped into the process (each
// read once): the first block that runs a stage's code would otherwise
// wait on the kernel for its page. Once per load of the library.
int mapPagesOf(struct dl_phdr_info* info, size_t, void* here) {
  const ElfW(Addr) at = reinterpret_cast<ElfW(Addr)>(here);
  bool ours = false;
  for (int i = 0; i < info->dlpi_phnum && !ours; ++i) {
    const ElfW(Phdr)& p = info->dlpi_phdr[i];
    ours = p.p_type == PT_LOAD && at >= info->dlpi_addr + p.p_vaddr &&
           at < info->dlpi_addr + p.p_vaddr + p.p_memsz;
  }
  if (!ours) return 0;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& p = info->dlpi_phdr[i];
    if (p.p_type != PT_LOAD || !(p.p_flags & PF_X)) continue;
    const auto* start = reinterpret_cast<const volatile unsigned char*>(info->dlpi_addr + p.p_vaddr);
    for (ElfW(Xword) k = 0; k < p.p_memsz; k += 4096) (void)start[k];
  }
  return 1;
}

void mapOwnCode() {
  static std::atomic<bool> done{false};
  if (done.exchange(true)) return;
  dl_iterate_phdr(mapPagesOf, reinterpret_cast<void*>(&mapOwnCode));
}
using HarshbloomLv2::kCurveFile;
using HarshbloomLv2::kProgramFile;

void CopyText(char* dest, const char* src, size_t len, size_t destSize) {
  if (!destSize) return;
  if (len >= destSize) len = destSize - 1;
  memcpy(dest, src, len);
  dest[len] = 0;
}

// The control ports' values as a state holds them: little-endian floats.
std::string PortBytes(const float* ports, int n) {
  std::string bytes(static_cast<size_t>(n) * 4, '\0');
  for (int i = 0; i < n; ++i) {
    uint32_t bits;
    memcpy(&bits, &ports[i], 4);
    for (int b = 0; b < 4; ++b) bytes[4 * static_cast<size_t>(i) + b] = static_cast<char>(bits >> (8 * b));
  }
  return bytes;
}

void PortsFromBytes(const void* data, float* ports, int n) {
  const unsigned char* p = static_cast<const unsigned char*>(data);
  for (int i = 0; i < n; ++i) {
    uint32_t bits = 0;
    for (int b = 3; b >= 0; --b) bits = bits << 8 | p[4 * i + b];
    memcpy(&ports[i], &bits, 4);
  }
}

Rawnfield::PlugConfig::eText FileText(int kind) {
  return kind == kCurveFile ? Rawnfield::PlugConfig::kLastCurveFile
                            : Rawnfield::PlugConfig::kLastProgramFile;
}

// A path kept in a configuration's text, or none when it would not fit
// whole (it would name another file).
void SetFile(HarshbloomState& state, int kind, const char* path) {
  const size_t n = strnlen(path, Rawnfield::PlugConfig::kTextSize);
  if (n >= Rawnfield::PlugConfig::kTextSize) return;
  char* field = state.config.texts[FileText(kind)];
  memcpy(field, path, n);
  memset(field + n, 0, Rawnfield::PlugConfig::kTextSize - n);
}

}  // namespace

HarshbloomPlugin::HarshbloomPlugin(double rate)
    : IFxLv2(HarshbloomLv2::controls(), HarshbloomLv2::kNumControls, rate,
             HarshbloomLv2::kNumSettings) {
  for (float& a : mAltPort) a = NAN;
}

HarshbloomPlugin* HarshbloomPlugin::Create(double rate, const LV2_Feature* const* features) {
  if (!RateAccepted(rate, "Harshbloom", features)) return nullptr;
  HarshbloomPlugin* self = new (std::nothrow) HarshbloomPlugin(rate);
  if (!self) return nullptr;
  bool ok = false;
  try {
    ok = self->Init(features);
  } catch (...) {
    ok = false;
  }
  if (!ok) {
    delete self;
    return nullptr;
  }
  return self;
}

HarshbloomPlugin::~HarshbloomPlugin() = default;

bool HarshbloomPlugin::Instantiate() {
  using namespace HarshbloomLv2;
  SetSubject(kPluginUri);
  mUrids.state = Map(kStateUri);
  mUrids.name = Map(kNameUri);
  mUrids.message = Map(kMessageUri);
  mUrids.ports = Map(kPortsUri);
  mUrids.oldPorts = Map(Ports020::kPortsKey);
  mUrids.version = Map(kStateVersionUri);
  mUrids.meters = Map(kMetersUri);
  mUrids.programEvent = Map(kProgramEventUri);
  mUrids.metersEvent = Map(kMetersEventUri);
  mUrids.picturesEvent = Map(kPicturesEventUri);
  mUrids.distortionCurve = Map(kDistortionCurveUri);
  mUrids.distortionPreview = Map(kDistortionPreviewUri);
  mUrids.shaperCurve = Map(kShaperCurveUri);
  mUrids.shaperPreview = Map(kShaperPreviewUri);
  mUrids.bandCurves = Map(kBandCurvesUri);
  mUrids.curveView = Map(kCurveViewUri);
  mUrids.files[kCurveFile] = Map(kCurveFileUri);
  mUrids.files[kProgramFile] = Map(kProgramFileUri);
  for (int r = 0; r < kNumMessages; ++r) mUrids.messages[r] = Map(kMessages[r].uri);

  // Made here, not in a block: the factory programs, the engine's room,
  // the code's pages.
  if (HarshbloomPrograms::count() < 1) return false;
  mapOwnCode();
  mEngine.prepare(Rate(), MaxBlock());
  // Rooms for edited curves: the curves and actions come in run(), so the
  // worker refills the engine's spares; with no worker every room is made
  // now.
  mChanges.setRoomsSuppliedByHost(true);
  if (!HasWorker()) mEngine.reserveAllCurveRooms();
  // The Alias-free quality's rooms are made when it is asked for (by the
  // worker; here, with no worker to make them later).
  if (!HasWorker()) mEngine.readyAliasFree();
  // As the standalone program starts: on the first factory program.
  mAsked = *HarshbloomPrograms::factory(0);
  mChanges.applyNow(ProgramOf(mAsked, 0));
  // The ports are seen as showing it: one the host holds elsewhere is
  // taken in the first block.
  for (int i = 0; i < NumControls(); ++i) {
    const IFxLv2Control& c = ControlOf(i);
    SeeControl(i, PortValue(c, mAsked.values[c.param], c.lo));
  }
  // What run() fills is made now: filling it later allocates nothing.
  if (!mAsked.write(&mTellChunk)) return false;
  mTellChunk.Clear();
  const size_t program = HarshbloomState::kChunkSize + HarshbloomState::kNameSize + 512;
  const size_t meters = sizeof mMeters + 512;
  const size_t pictures = sizeof(double) * (2 * HarshbloomViews::kCurvePicturePoints +
                                            2 * HarshbloomViews::kPreviewPicturePoints +
                                            2 * HarshbloomViews::kMaxBandPoints) +
                          1024;
  const size_t reply = static_cast<size_t>(kPathLen) + 512;
  ReserveEvent(std::max(std::max(program, meters), std::max(pictures, reply)));
  for (Snap& s : mSnaps) s.program = mAsked;
  Publish();
  return true;
}

HarshbloomChanges::Program HarshbloomPlugin::ProgramOf(const HarshbloomState& state,
                                                       uint64_t number) const {
  HarshbloomChanges::Program p;
  p.values = state.values;
  p.curve = state.curve;
  p.number = number;
  return p;
}

// ---- Activation

void HarshbloomPlugin::Activated() {
  mChanges.supplyRooms();
  // A quality port set to Alias-free already: its rooms are made here, so
  // that the first block plays it.
  if (SettingPort(HarshbloomLv2::kQualitySetting) >= 0.5f) mEngine.readyAliasFree();
  FinishInPlace();
  // Afresh: what a block left behind goes; a new instance given this
  // program would sound the same.
  mEngine.reset();
  mChanges.start();
  mPlaying = false;
}

void HarshbloomPlugin::Deactivated() {
  mChanges.supplyRooms();
  mChanges.stop();
  FinishInPlace();
  // Edits that waited for a room went in as the blocks stopped.
  FollowCurve();
  if (mDirty) Publish();
  mPlaying = false;
}

// ---- The audio thread

bool HarshbloomPlugin::Waiting() const {
  return mReading == HarshbloomLv2::kProgramFile || mChanges.lent() ||
         (mRetry && mRetry->kind == kApplyJob) || mAwaiting;
}

bool HarshbloomPlugin::MustHold() const {
  if (Waiting() || mReading >= 0) return true;
  for (const Job& j : mJobs)
    if (j.state.load(std::memory_order_acquire) == kFree) return false;
  return true;
}

void HarshbloomPlugin::StartBlock() {
  if (mRetry) GiveAgain();
  if (mHeld.any()) TakeHeld();
}

void HarshbloomPlugin::Control(int index, float port) {
  const IFxLv2Control& c = ControlOf(index);
  // An older state's value as a host brings it into the port's range:
  // the state holds, as for the value itself.
  if (port == mAltPort[index]) return;
  mAltPort[index] = NAN;
  double& asked = mAsked.values[c.param];
  double v;
  if (mOldPorts) {
    v = Ports020::ValueOf(c, port, c.lo, c.hi);
  } else {
    // A port showing what the parameter holds changes nothing: a host that
    // sets the ports to a state's values in single precision keeps the
    // state's exact values.
    if (port == PortValue(c, asked, c.lo)) return;
    v = ParamValue(c, port, c.lo, c.hi);
  }
  asked = v;
  mChanges.setValue(c.param, v);
  Asked();
}

void HarshbloomPlugin::Setting(int index, float value) {
  if (index == HarshbloomLv2::kQualitySetting)
    mQuality = value >= 0.5f ? HarshbloomEngine::kAliasFree : HarshbloomEngine::kClassic;
}

void HarshbloomPlugin::Process(double** in, double** out, int frames) {
  // The quality changes between two blocks the engine plays itself (not
  // while a program change has it).
  // Alias-free switches once the worker has made its rooms.
  if (mQuality != mEngine.quality() && !mChanges.lent()) {
    if (mQuality == HarshbloomEngine::kAliasFree && !mEngine.aliasFreeReady())
      mAliasFreeAsked.store(true, std::memory_order_release);
    else
      mEngine.setQuality(mQuality);
  }
  mChanges.process(in[0], in[1], out[0], out[1], frames);
}

int HarshbloomPlugin::Latency() {
  if (!mChanges.lent()) mLatency = static_cast<float>(mEngine.latencyFrames());
  return static_cast<int>(mLatency);
}

void HarshbloomPlugin::WatchJobs(uint32_t frames) {
  if (mRetry) return;
  const double limit = Rate() * HarshbloomChanges::kAnswerSeconds;
  for (Job& j : mJobs) {
    if (j.state.load(std::memory_order_acquire) != kQueued || j.dropped.load(std::memory_order_acquire))
      continue;
    j.waited += frames;
    // A program's loan is taken back first, after the same time; one the
    // worker works on is waited for. Its request, if it comes late, finds
    // another generation.
    if (static_cast<double>(j.waited) < limit || (j.kind == kApplyJob && mChanges.lent())) continue;
    int queued = kQueued;
    if (!j.state.compare_exchange_strong(queued, kFilling, std::memory_order_acq_rel)) continue;
    if (&j == mAwaiting) mAwaiting = nullptr;
    mRetry = &j;
    return;
  }
}

void HarshbloomPlugin::EndBlock(uint32_t frames) {
  WatchJobs(frames);
  AskForRooms(frames);
  FollowCurve();
  WriteReplies();
  WriteMeters();
  AskPictures(frames);
  WritePictures();
  // The editor's word that it listens lasts so long.
  mListenFrames = mListenFrames > frames ? mListenFrames - frames : 0;
  if (!EditorListens() && mDisplays.picturesShown()) mDisplays.setPicturesShown(false);
  if (mDirty) Publish();
  mPlaying = true;
  mOldPorts = false;
}

// ---- Programs on their way

HarshbloomPlugin::Job* HarshbloomPlugin::NewJob(int kind) {
  for (Job& j : mJobs) {
    int free = kFree;
    if (!j.state.compare_exchange_strong(free, kFilling, std::memory_order_acq_rel)) continue;
    j.kind = kind;
    j.done = false;
    j.lentTaken = false;
    j.refused = false;
    j.dropped.store(false, std::memory_order_relaxed);
    j.reason[0] = 0;
    return &j;
  }
  return nullptr;
}

bool HarshbloomPlugin::Give(Job* job) {
  // A new generation first: a reference to the slot's last job that the
  // worker still holds finds the slot queued for another.
  const JobRef ref = {static_cast<uint32_t>(job - mJobs),
                      job->generation.fetch_add(1, std::memory_order_acq_rel) + 1};
  job->waited = 0;
  job->state.store(kQueued, std::memory_order_release);
  if (Schedule(&ref, sizeof ref)) return true;
  job->state.store(kFilling, std::memory_order_release);
  return false;
}

void HarshbloomPlugin::GiveAgain() {
  // Given without lending the engine, which would hold the blocks' output
  // each time the worker refuses: a program job the worker takes finds no
  // loan and answers, and the engine is lent then.
  Job* job = mRetry;
  mRetry = nullptr;
  if (!Give(job))
    mRetry = job;
  else if (job->kind == kApplyJob)
    mAwaiting = job;
}

void HarshbloomPlugin::ApplyInPlace(const HarshbloomState& state, uint64_t number) {
  // Heard as a change while blocks run (this thread lends the engine as
  // they would, between two).
  const HarshbloomChanges::Program program = ProgramOf(state, number);
  mChanges.supplyRooms();
  bool settled = false;
  if (mChanges.running() && mPlaying) {
    if (!mChanges.lent()) mChanges.lendHere();
    settled = mChanges.prepareLent(program);
  }
  if (!settled) {
    mChanges.applyNow(program);
    // Between activation and the first block: the stream starts with it
    // as a new instance would.
    if (mChanges.running()) mEngine.reset();
  }
  mEngineProgram = number;
}

bool HarshbloomPlugin::WaitForWorker(Job& job) {
  const auto until = std::chrono::steady_clock::now() +
                     std::chrono::duration<double>(kWorkerWaitSeconds);
  while (job.state.load(std::memory_order_acquire) == kWorking) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  return true;
}

void HarshbloomPlugin::Drop(Job& job) {
  for (;;) {
    int state = job.state.load(std::memory_order_acquire);
    if (state == kFree) return;
    if (state == kWorking) {
      if (WaitForWorker(job)) continue;
      // The worker holds it still (a file that takes long to read): it
      // frees the slot when it answers.
      if (job.kind == kReadJob) Superseded(job.path);
      job.dropped.store(true, std::memory_order_release);
      return;
    }
    // A late answer of the host's finds another generation.
    job.generation.fetch_add(1, std::memory_order_acq_rel);
    if (!job.state.compare_exchange_strong(state, kFree, std::memory_order_acq_rel)) continue;
    if (job.kind == kReadJob && !job.dropped.load(std::memory_order_acquire)) Superseded(job.path);
    return;
  }
}

void HarshbloomPlugin::ChangeProgram(Job* job) {
  mLatestProgram = job->number;
  job->kind = kApplyJob;
  if (!OnAudioThread()) {
    // No block runs beside this thread: the program goes in here.
    ApplyInPlace(job->program, job->number);
    job->state.store(kFree, std::memory_order_release);
    return;
  }
  if (!mChanges.lendHere()) {
    // Nothing prepared to lend: no block has run.
    mChanges.applyNow(ProgramOf(job->program, job->number));
    mEngineProgram = job->number;
    job->state.store(kFree, std::memory_order_release);
    return;
  }
  if (Give(job)) return;
  // The worker took nothing: the blocks play on with what they had, and
  // the program is given again at the next block (deactivate() and save()
  // put it in themselves).
  mChanges.takeBack();
  mRetry = job;
  if (!job->refused)
    Say(kLogWarning, "Harshbloom: the host's worker thread took no program change now; it is "
                     "asked again.");
  job->refused = true;
}

namespace {
// The worker's job that draws the pictures (a job of its own size).
constexpr uint32_t kPicturesJob = 0x50494354u;
}  // namespace

void HarshbloomPlugin::AskPictures(uint32_t frames) {
  if (mPicturesAsked.load(std::memory_order_acquire)) {
    // One drawing at a time: what changes meanwhile is drawn by the next.
    // One the worker has not come to within a loan's time (a host that
    // lost it) is asked again; the worker does one job at a time.
    mPicturesWaited += frames;
    if (static_cast<double>(mPicturesWaited) < Rate() * HarshbloomChanges::kAnswerSeconds) return;
    mPicturesAsked.store(false, std::memory_order_release);
  }
  if (!EditorListens() || !mDisplays.picturesShown()) return;
  const uint32_t versions[2] = {mDisplays.pictureInputs.version(), mDisplays.curve.version()};
  if (!mDisplays.picturesAsked() && !memcmp(versions, mPictureInputsAsked, sizeof versions)) return;
  mPicturesWaited = 0;
  mPicturesAsked.store(true, std::memory_order_release);
  if (!Schedule(&kPicturesJob, sizeof kPicturesJob)) {
    // The worker took nothing now: asked again at the next block.
    mPicturesAsked.store(false, std::memory_order_release);
    return;
  }
  memcpy(mPictureInputsAsked, versions, sizeof versions);
}

void HarshbloomPlugin::DrawPictures() {
  mPictures.draw(mDisplays);
  mPicturesAsked.store(false, std::memory_order_release);
}

void HarshbloomPlugin::AskForRooms(uint32_t frames) {
  const bool wanted = mChanges.roomsWanted() || (mAliasFreeAsked.load(std::memory_order_acquire) &&
                                                 !mEngine.aliasFreeReady());
  if (!wanted) return;
  if (mRoomsAsked.load(std::memory_order_acquire)) {
    // A job the host lost (never served) is asked again after a loan's time.
    mRoomsWaited += frames;
    if (static_cast<double>(mRoomsWaited) < Rate() * HarshbloomChanges::kAnswerSeconds) return;
    mRoomsAsked.store(false, std::memory_order_release);
  }
  mRoomsWaited = 0;
  if (mRoomsAsked.exchange(true, std::memory_order_acq_rel)) return;
  const JobRef ref = {kRoomSlot, 0};
  // Refused: asked again after the next block.
  if (!Schedule(&ref, sizeof ref)) mRoomsAsked.store(false, std::memory_order_release);
}

void HarshbloomPlugin::WorkOn(const void* data, uint32_t size) {
  if (size == sizeof kPicturesJob) {
    uint32_t kind = 0;
    memcpy(&kind, data, sizeof kind);
    if (kind == kPicturesJob) DrawPictures();
    return;
  }
  if (size != sizeof(JobRef)) return;
  JobRef ref;
  memcpy(&ref, data, sizeof ref);
  if (ref.slot == kRoomSlot) {
    mChanges.supplyRooms();
    if (mAliasFreeAsked.load(std::memory_order_acquire)) mEngine.readyAliasFree();
    mRoomsAsked.store(false, std::memory_order_release);
    return;
  }
  if (ref.slot >= static_cast<uint32_t>(kJobs)) return;
  Job* job = &mJobs[ref.slot];
  int queued = kQueued;
  if (!job->state.compare_exchange_strong(queued, kWorking, std::memory_order_acq_rel))
    return;  // done elsewhere meanwhile (deactivate(), restore())
  if (job->generation.load(std::memory_order_acquire) != ref.generation) {
    // The slot holds a later job, which the worker has still to come to.
    job->state.store(kQueued, std::memory_order_release);
    return;
  }
  DoJob(job);
  job->state.store(kAnswered, std::memory_order_release);
  Respond(&ref, sizeof ref);
}

void HarshbloomPlugin::DoJob(Job* job) {
  if (job->kind == kReadJob) {
    ReadFile(job);
    return;
  }
  // The loan is taken up here, unless the blocks took it back meanwhile.
  mChanges.supplyRooms();
  job->lentTaken = mChanges.prepareLent(ProgramOf(job->program, job->number));
  job->done = true;
}

void HarshbloomPlugin::WorkAnswered(const void* data, uint32_t size) {
  if (size != sizeof(JobRef)) return;
  JobRef ref;
  memcpy(&ref, data, sizeof ref);
  if (ref.slot >= static_cast<uint32_t>(kJobs)) return;
  Job* job = &mJobs[ref.slot];
  // An answer given twice, or for a job done elsewhere, finds nothing.
  if (job->generation.load(std::memory_order_acquire) != ref.generation ||
      job->state.load(std::memory_order_acquire) != kAnswered)
    return;
  if (job->dropped.load(std::memory_order_acquire)) {
    job->state.store(kFree, std::memory_order_release);
    return;
  }
  TakeAnswer(job, false);
}

void HarshbloomPlugin::TakeAnswer(Job* job, bool inPlace) {
  if (job == mAwaiting) mAwaiting = nullptr;
  if (job->kind == kApplyJob) {
    if (job->lentTaken) {
      if (job->number > mEngineProgram) mEngineProgram = job->number;
    } else if (job->number == mLatestProgram) {
      // The blocks took the loan back before the worker came: the program
      // as asked since (later edits in it) goes in now.
      job->program = mAsked;
      if (inPlace || !mChanges.running()) {
        mChanges.applyNow(ProgramOf(job->program, job->number));
        mEngineProgram = job->number;
      } else {
        ChangeProgram(job);
        return;
      }
    }
    job->state.store(kFree, std::memory_order_release);
    return;
  }
  // A file read.
  mReading = -1;
  const int kind = job->fileKind;
  if (!job->done) {
    QueueReply(-1, job->reason);
    Say(kLogError, "Harshbloom: %s", job->reason);
    job->state.store(kFree, std::memory_order_release);
    return;
  }
  // What a file read in part lacked.
  if (job->reason[0]) {
    QueueReply(-1, job->reason);
    Say(kLogWarning, "Harshbloom: %s", job->reason);
  }
  if (job->number < mLatestProgram) {
    // A program asked after the file took its place.
    Superseded(job->path);
    job->state.store(kFree, std::memory_order_release);
    return;
  }
  if (kind == kCurveFile) {
    QueueReply(kind, job->path);
    mTellProgram = mTellProgram || EditorListens();
    mTellChanged = true;
    memcpy(mAsked.curve, job->program.curve, sizeof mAsked.curve);
    SetFile(mAsked, kind, job->path);
    mChanges.askCurve(mAsked.curve, false);
    Asked();
    job->state.store(kFree, std::memory_order_release);
    return;
  }
  mAsked = job->program;
  Asked();
  // The worker (or this thread) takes the path's job: the path is not
  // written meanwhile. Said taken only when the change goes on its way.
  const uint64_t number = job->number;
  const char* path = job->path;
  ChangeProgram(job);
  if (mLatestProgram != number) return;
  QueueReply(kind, path);
  mTellProgram = mTellProgram || EditorListens();
  mTellChanged = true;
}

void HarshbloomPlugin::ReadFile(Job* job) {
  const std::string p = job->path;
  HarshbloomFiles::Outcome outcome;
  job->done = false;
  if (job->fileKind == kCurveFile) {
    const size_t dot = p.rfind('.');
    std::string ext = dot == std::string::npos ? "" : p.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext != "csv" && ext != "wav") {
      const std::string why = "A curve file's name ends in .csv or .wav: \"" + p + "\" was not read.";
      CopyText(job->reason, why.c_str(), why.size(), sizeof job->reason);
      return;
    }
    outcome = HarshbloomFiles::readCurveFile(p, ext == "wav", job->program.curve);
    if (outcome.done) {
      if (Rawnfield::PlugConfig::textFits(p)) job->program.config.setText(FileText(kCurveFile), p);
    }
  } else {
    std::unique_ptr<HarshbloomFiles::ProgramFile> file(new HarshbloomFiles::ProgramFile);
    outcome = HarshbloomFiles::readProgramFile(p, job->program.config, file.get());
    if (outcome.done) {
      for (int i = 0; i < HarshbloomState::kNumParams; ++i)
        job->program.values[i] = file->program.getParameterValue(static_cast<Tags::eParameterTags>(i));
      job->program.keepWithinRanges();
      if (file->hasCurve) memcpy(job->program.curve, file->curve, sizeof job->program.curve);
      HarshbloomState::takeConfig(file->config, &job->program.config);
      job->program.setName(file->program.getProgramName().c_str());
    }
  }
  job->done = outcome.done;
  std::string why = outcome.done ? outcome.message
                    : !outcome.message.empty() ? outcome.message
                    : !outcome.reason.empty() ? outcome.reason
                                              : "\"" + p + "\" is not a file of this kind.";
  CopyText(job->reason, why.c_str(), why.size(), sizeof job->reason);
}

bool HarshbloomPlugin::ReadFor(void* self, HarshbloomState& program, bool programFile,
                               const char* path) {
  return static_cast<HarshbloomPlugin*>(self)->ReadInto(program, programFile ? kProgramFile : kCurveFile,
                                                        path);
}

bool HarshbloomPlugin::ReadInto(HarshbloomState& program, int kind, const char* path) {
  std::unique_ptr<Job> job(new Job);
  job->kind = kReadJob;
  job->fileKind = kind;
  CopyText(job->path, path, strlen(path), sizeof job->path);
  job->program = program;
  ReadFile(job.get());
  if (!job->done) return false;
  program = job->program;
  SetFile(program, kind, job->path);
  return true;
}

void HarshbloomPlugin::FinishInPlace() {
  // No block runs now (the worker may): whatever is on its way goes in
  // here, oldest first; a job the worker refused as well.
  if (mRetry) {
    mRetry->state.store(kQueued, std::memory_order_release);
    mRetry = nullptr;
  }
  mAwaiting = nullptr;
  for (Job& j : mJobs) {
    if (WaitForWorker(j)) continue;
    // Still with the worker (a file that takes long to read): left to it,
    // and said as not taken.
    if (j.kind == kReadJob && !j.dropped.load(std::memory_order_acquire)) Superseded(j.path);
    j.dropped.store(true, std::memory_order_release);
  }
  for (;;) {
    Job* oldest = nullptr;
    for (Job& j : mJobs) {
      const int state = j.state.load(std::memory_order_acquire);
      if ((state == kQueued || state == kAnswered) && !j.dropped.load(std::memory_order_acquire) &&
          (!oldest || j.number < oldest->number))
        oldest = &j;
    }
    if (!oldest) break;
    // Taken from the worker's queue; a late answer of the host's finds
    // another generation.
    int queued = kQueued;
    if (oldest->state.compare_exchange_strong(queued, kWorking, std::memory_order_acq_rel)) {
      oldest->generation.fetch_add(1, std::memory_order_acq_rel);
      DoJob(oldest);
    } else if (queued == kWorking) {
      // The worker came to it meanwhile.
      if (!WaitForWorker(*oldest)) Drop(*oldest);
      continue;
    } else {
      oldest->generation.fetch_add(1, std::memory_order_acq_rel);
    }
    oldest->state.store(kAnswered, std::memory_order_release);
    TakeAnswer(oldest, true);
    if (oldest->state.load(std::memory_order_acquire) != kFree) {
      // Still on its way (lent for a change): put in here.
      mChanges.stop();
      mChanges.applyNow(ProgramOf(oldest->program, oldest->number));
      mEngineProgram = oldest->number;
      oldest->state.store(kFree, std::memory_order_release);
    }
  }
  mReading = -1;
  TakeHeld();
  // Ports moved while they waited behind the program, after the messages
  // of their block.
  TakeKeptControls();
  if (mLatestProgram != mEngineProgram) {
    mChanges.applyNow(ProgramOf(mAsked, mLatestProgram));
    mEngineProgram = mLatestProgram;
  }
  if (mDirty) Publish();
}

// ---- Messages waiting for a program on its way

bool HarshbloomPlugin::Holds() const {
  return OnAudioThread() && (MustHold() || (mHeld.any() && !mTakingHeld));
}

void HarshbloomPlugin::Replaced(void* self, const char* path) {
  static_cast<HarshbloomPlugin*>(self)->Superseded(path);
}

void HarshbloomPlugin::HoldProgram(int preset, const char* path, uint32_t len) {
  mHeld.holdProgram(preset, path, len, &Replaced, this);
  for (int i = 0; i < NumControls(); ++i) mPortsBefore[i] = KeptControl(i);
  Asked();
}

void HarshbloomPlugin::HoldCurve(const double* values, const char* path, uint32_t len) {
  mHeld.holdCurve(values, path, len, &Replaced, this);
  Asked();
}

void HarshbloomPlugin::HoldCurveAction(int action) {
  if (mHeld.holdCurveAction(action)) return;
  QueueReply(-1, "Too many curve actions came while a program was on its way; the last was not "
                 "made.");
  Say(kLogWarning, "Harshbloom: too many curve actions came while a program was on its way; "
                   "one was passed over.");
}

void HarshbloomPlugin::HoldName(const char* name) {
  mHeld.holdName(name);
  Asked();
}

void HarshbloomPlugin::TakeHeld() {
  // In the order they go in; one may send a program on its way again: the
  // rest wait on.
  using Held = HarshbloomHeldAsks;
  auto waits = [this] { return MustHold() && OnAudioThread(); };
  mTakingHeld = true;
  if (mHeld.program() != Held::kNone && !waits()) {
    const int kind = mHeld.program();
    mHeld.takeProgram();
    for (int i = 0; i < NumControls(); ++i) TakeControl(i, mPortsBefore[i]);
    if (kind == Held::kFactory)
      DoProgram(mHeld.factory());
    else
      DoFile(kProgramFile, mHeld.programPath(), static_cast<uint32_t>(strlen(mHeld.programPath())));
  }
  if (mHeld.program() == Held::kNone && mHeld.curve() != Held::kNone && !waits()) {
    const int kind = mHeld.curve();
    mHeld.takeCurve();
    if (kind == Held::kDrawn)
      DoCurve(mHeld.curveValues());
    else
      DoFile(kCurveFile, mHeld.curvePath(), static_cast<uint32_t>(strlen(mHeld.curvePath())));
  }
  if (mHeld.program() == Held::kNone && mHeld.curve() == Held::kNone) {
    int taken = 0;
    while (taken < mHeld.numActions() && !waits()) DoCurveAction(mHeld.action(taken++));
    mHeld.takeActions(taken);
    if (mHeld.numActions() == 0 && mHeld.named() && !waits()) {
      mHeld.takeName();
      DoName(mHeld.name());
    }
  }
  mTakingHeld = false;
}

void HarshbloomPlugin::Superseded(const char* path) {
  char text[kMessageLen];
  snprintf(text, sizeof text, "\"%s\" was not taken: what was asked after it came first.", path);
  QueueReply(-1, text);
  Say(kLogWarning, "Harshbloom: %s", text);
}

void HarshbloomPlugin::DropHeld() {
  mHeld.clear(&Replaced, this);
}

// ---- The program as asked, for save()

void HarshbloomPlugin::FollowCurve() {
  // A curve action or another type changes the curve where it is taken:
  // the program as asked follows, unless something of its own is still on
  // its way.
  const uint32_t version = mDisplays.curve.version();
  if (version != mCurveVersion && !(version & 1) && !mChanges.curvesPending() &&
      !Waiting() && mLatestProgram == mEngineProgram) {
    mDisplays.curve.read(mAsked.curve);
    mCurveVersion = version;
    Asked();
  }
}

void HarshbloomPlugin::Asked() {
  mDirty = true;
}

void HarshbloomPlugin::Publish() {
  Snap& b = mSnaps[mBack];
  b.program = mAsked;
  // A port not seen yet is saved as showing the program's value.
  for (int i = 0; i < NumControls(); ++i) {
    const IFxLv2Control& c = ControlOf(i);
    const float seen = SeenControl(i);
    b.ports[i] = std::isnan(seen) ? PortValue(c, mAsked.values[c.param], c.lo) : seen;
  }
  b.pendingKind = -1;
  for (const Job& j : mJobs) {
    if (j.kind == kReadJob && j.state.load(std::memory_order_acquire) != kFree &&
        j.number > mLatestProgram) {
      b.pendingKind = j.fileKind;
      memcpy(b.pendingPath, j.path, sizeof b.pendingPath);
    }
  }
  b.held = mHeld;
  mBack = mMiddle.exchange(mBack | kFresh, std::memory_order_acq_rel) & 3;
  mDirty = false;
}

// ---- The state

LV2_State_Status HarshbloomPlugin::SaveState() {
  std::unique_ptr<Snap> snap(new Snap);
  {
    std::lock_guard<std::mutex> lock(mSaveMutex);
    if (mMiddle.load(std::memory_order_acquire) & kFresh)
      mFront = mMiddle.exchange(mFront, std::memory_order_acq_rel) & 3;
    *snap = mSnaps[mFront];
  }
  HarshbloomState& program = snap->program;
  // A file asked and not yet read, and what waits after it: read and put
  // in here, in their order, so that nothing asked is lost.
  if (snap->pendingKind >= 0) ReadInto(program, snap->pendingKind, snap->pendingPath);
  snap->held.applyTo(program, &ReadFor, this);
  // The files the program remembers go beside it, through the host's
  // paths; the state itself names none.
  std::unique_ptr<HarshbloomState> bare(new HarshbloomState(program));
  for (int k = 0; k < HarshbloomLv2::kNumFileKinds; ++k) SetFile(*bare, k, "");
  ByteChunk chunk;
  if (!bare->write(&chunk)) return LV2_STATE_ERR_UNKNOWN;
  // Every number in the state is little-endian, the texts are bytes: the
  // state reads the same on any machine.
  LV2_State_Status status = Store(mUrids.state, chunk.GetBytes(),
                                  static_cast<size_t>(chunk.Size()), Uris().atomChunk);
  if (status != LV2_STATE_SUCCESS) return status;
  const std::string name = program.name;
  status = Store(mUrids.name, name.c_str(), name.size() + 1, Uris().atomString);
  if (status != LV2_STATE_SUCCESS) return status;
  const int32_t version = HarshbloomLv2::kStateVersion;
  status = Store(mUrids.version, &version, sizeof version, Uris().atomInt);
  if (status != LV2_STATE_SUCCESS) return status;
  const std::string ports = PortBytes(snap->ports, NumControls());
  status = Store(mUrids.ports, ports.data(), ports.size(), Uris().atomChunk);
  for (int k = 0; k < HarshbloomLv2::kNumFileKinds && status == LV2_STATE_SUCCESS; ++k) {
    const char* path = program.config.getText(FileText(k));
    if (path && path[0]) status = StorePath(mUrids.files[k], path);
  }
  return status;
}

LV2_State_Status HarshbloomPlugin::RestoreState() {
  const Property chunk = Retrieve(mUrids.state);
  if (!chunk.data) {
    // A state of the host's port values alone (jalv makes one from the
    // description's defaults) has nothing of the plug-in's to restore: the
    // ports come by the host, quietly.
    bool anyOfOurs = Retrieve(mUrids.name).data || Retrieve(mUrids.version).data ||
                     Retrieve(mUrids.ports).data || Retrieve(mUrids.oldPorts).data;
    for (int k = 0; k < HarshbloomLv2::kNumFileKinds; ++k)
      anyOfOurs |= Retrieve(mUrids.files[k]).data != nullptr;
    if (!anyOfOurs) {
      // The host's ports are the whole state: the next block takes each.
      ForgetControls();
      Publish();
      return LV2_STATE_SUCCESS;
    }
    Say(kLogError, "Harshbloom: the state holds no program; the program was left as it was.");
    return LV2_STATE_ERR_NO_PROPERTY;
  }
  if (chunk.type != Uris().atomChunk) {
    Say(kLogError, "Harshbloom: the state's program is not a chunk of bytes; the program was left "
                   "as it was.");
    return LV2_STATE_ERR_BAD_TYPE;
  }
  // Read and checked whole before anything changes.
  std::unique_ptr<HarshbloomState> read(new HarshbloomState);
  std::string why;
  size_t used = 0;
  if (!read->read(static_cast<const unsigned char*>(chunk.data), chunk.size, &used, &why) ||
      (used != chunk.size &&
       (why = "it holds " + std::to_string(chunk.size - used) + " bytes more than a state", true))) {
    Say(kLogError, "Harshbloom: the state was refused: %s. The program was left as it was.",
        why.c_str());
    return LV2_STATE_ERR_UNKNOWN;
  }
  std::unique_ptr<HarshbloomState> program(new HarshbloomState(mAsked));
  HarshbloomState::takeConfig(read->config, &program->config);
  memcpy(program->values, read->values, sizeof program->values);
  memcpy(program->curve, read->curve, sizeof program->curve);
  program->keepWithinRanges();
  // The live program's name unless the state names one.
  const Property name = Retrieve(mUrids.name);
  if (name.data && name.type == Uris().atomString) {
    const char* text = static_cast<const char*>(name.data);
    const char* end = static_cast<const char*>(memchr(text, 0, name.size));
    char copy[HarshbloomState::kNameSize];
    CopyText(copy, text, end ? static_cast<size_t>(end - text) : name.size, sizeof copy);
    program->setName(copy);
  }
  // The files the state names, where the host says they are now.
  for (int k = 0; k < HarshbloomLv2::kNumFileKinds; ++k) {
    SetFile(*program, k, "");
    const std::string path = RetrievePath(mUrids.files[k]);
    if (!path.empty()) SetFile(*program, k, path.c_str());
  }

  // The ports the host held when it saved the state, in the units of the
  // release that saved it.
  const int n = NumControls();
  int marker = -1;
  const Property version = Retrieve(mUrids.version);
  if (version.data && version.type == Uris().atomInt && version.size == sizeof(int32_t)) {
    int32_t v;
    memcpy(&v, version.data, sizeof v);
    marker = v;
  }
  const Property newPorts = Retrieve(mUrids.ports);
  const bool oldUnits = Ports020::OldUnits(marker, read->versionedCount, newPorts.data != nullptr,
                                           HarshbloomLv2::kPortUnitsVersion);
  const Property saved = oldUnits ? Retrieve(mUrids.oldPorts) : newPorts;
  float ports[HarshbloomLv2::kNumControls];
  const bool havePorts = saved.data && saved.type == Uris().atomChunk &&
                         saved.size == static_cast<size_t>(n) * sizeof(float);
  if (havePorts) PortsFromBytes(saved.data, ports, n);

  // In place: restore() never runs beside run() or the worker. What was on
  // its way before it is dropped: the state comes after it. A file asked
  // for is still answered.
  for (Job& j : mJobs) Drop(j);
  mRetry = nullptr;
  mAwaiting = nullptr;
  mReading = -1;
  DropHeld();
  DropKeptControls();
  mAsked = *program;
  const uint64_t number = mChanges.ask();
  mLatestProgram = number;
  ApplyInPlace(*program, number);

  for (int i = 0; i < n; ++i) mAltPort[i] = NAN;
  if (havePorts) {
    // They need not show the state's values (after a program file, which
    // no port follows): they are taken as seen, so that only a port moved
    // from there changes a value.
    for (int i = 0; i < n; ++i) SeeControl(i, ports[i]);
    if (oldUnits) Ports020::AltValues(HarshbloomLv2::controls(), n, ports, HarshbloomState::defaults(), mAltPort);
  }
  mOldPorts = oldUnits;
  mTellProgram = mTellProgram || EditorListens();
  mCurveVersion = mDisplays.curve.version();
  Publish();
  return LV2_STATE_SUCCESS;
}

// ---- Output

void HarshbloomPlugin::QueueReply(int kind, const char* text) {
  if (mNumReplies >= kMaxReplies) return;
  Reply& r = mReplies[mNumReplies++];
  r.kind = kind;
  CopyText(r.text, text, strlen(text), sizeof r.text);
}

void HarshbloomPlugin::WriteReplies() {
  WriteProgram();
  if (mTellChanged && BeginEvent(Uris().stateChanged) && PutEvent()) mTellChanged = false;
  // In order; those that do not fit wait, in order, for the next block,
  // but one that would not fit the whole port goes nowhere.
  int sent = 0;
  for (; sent < mNumReplies; ++sent) {
    const Reply& r = mReplies[sent];
    const uint32_t len = static_cast<uint32_t>(strlen(r.text));
    LV2_Atom_Forge* forge = BeginEvent(Uris().patchSet);
    if (!forge) break;
    lv2_atom_forge_key(forge, Uris().patchProperty);
    lv2_atom_forge_urid(forge, r.kind >= 0 ? mUrids.files[r.kind] : mUrids.message);
    lv2_atom_forge_key(forge, Uris().patchValue);
    if (r.kind >= 0)
      lv2_atom_forge_path(forge, r.text, len);
    else
      lv2_atom_forge_string(forge, r.text, len);
    if (!PutEvent()) break;
  }
  for (int i = sent; i < mNumReplies; ++i) mReplies[i - sent] = mReplies[i];
  mNumReplies -= sent;
}

void HarshbloomPlugin::WriteProgram() {
  // While the engine is lent for a program it is not all in: told once it
  // is.
  if (!mTellProgram || mChanges.lent()) return;
  // Too little room now: it goes out in a later block, whole. The event:
  // its time and header, the object's, then the chunk, the name and the
  // rate, each key with its value's header.
  using IFxLv2Atoms::Padded;
  const uint64_t need = 16 + 16 + (16 + Padded(uint64_t(HarshbloomState::kChunkSize))) +
                        (16 + Padded(strlen(mAsked.name) + 1)) + (16 + 8);
  if (OutputRoom() < need) return;
  mTellChunk.Clear();
  if (!mAsked.write(&mTellChunk)) {
    mTellProgram = false;
    return;
  }
  const uint32_t size = static_cast<uint32_t>(mTellChunk.Size());
  LV2_Atom_Forge* forge = BeginEvent(mUrids.programEvent);
  if (!forge) return;
  lv2_atom_forge_key(forge, mUrids.state);
  if (lv2_atom_forge_atom(forge, size, Uris().atomChunk))
    lv2_atom_forge_write(forge, mTellChunk.GetBytes(), size);
  lv2_atom_forge_key(forge, mUrids.name);
  lv2_atom_forge_string(forge, mAsked.name, static_cast<uint32_t>(strlen(mAsked.name)));
  // The editor's texts that depend on the rate show the one the plug-in
  // runs at.
  lv2_atom_forge_key(forge, Uris().sampleRate);
  lv2_atom_forge_float(forge, static_cast<float>(Rate()));
  if (PutEvent()) mTellProgram = false;
}

void HarshbloomPlugin::WriteMeters() {
  if (!EditorListens()) return;
  // Only as many as fit now: the rest of the scope's entries wait for the
  // next block.
  const uint32_t overhead = 128;
  const uint32_t room = OutputRoom();
  if (room <= overhead) return;
  const int capacity = static_cast<int>(std::min<uint32_t>((room - overhead) / sizeof(float),
                                                           static_cast<uint32_t>(kMetersLen)));
  const int n = mDisplays.readMeters(&mMeterCursor, mMeters, capacity);
  if (n <= 0) return;
  LV2_Atom_Forge* forge = BeginEvent(mUrids.metersEvent);
  if (!forge) return;
  lv2_atom_forge_key(forge, Uris().patchSequence);
  lv2_atom_forge_int(forge, mMeterReset);
  lv2_atom_forge_key(forge, mUrids.meters);
  lv2_atom_forge_vector(forge, sizeof(float), Uris().atomFloat, static_cast<uint32_t>(n), mMeters);
  PutEvent();
}

void HarshbloomPlugin::WritePictures() {
  if (!EditorListens() || !mDisplays.picturesShown()) return;
  HarshbloomDisplays& d = mDisplays;
  const uint32_t versions[6] = {d.distoCurve.version(),   d.distoPreview.version(),
                                d.shaperCurve.version(),  d.shaperPreview.version(),
                                d.bands.version(),        static_cast<uint32_t>(d.curveView())};
  if (!memcmp(versions, mPicturesSent, sizeof versions)) return;
  LV2_Atom_Forge* forge = BeginEvent(mUrids.picturesEvent);
  if (!forge) return;
  auto vector = [&](LV2_URID key, auto& values, int n) {
    values.read(mPictureValues);
    lv2_atom_forge_key(forge, key);
    lv2_atom_forge_vector(forge, sizeof(double), Uris().atomDouble, static_cast<uint32_t>(n),
                          mPictureValues);
  };
  vector(mUrids.distortionCurve, d.distoCurve, HarshbloomViews::kCurvePicturePoints);
  vector(mUrids.distortionPreview, d.distoPreview, HarshbloomViews::kPreviewPicturePoints);
  vector(mUrids.shaperCurve, d.shaperCurve, HarshbloomViews::kCurvePicturePoints);
  vector(mUrids.shaperPreview, d.shaperPreview, HarshbloomViews::kPreviewPicturePoints);
  // Both bands at the points last drawn.
  d.bands.read(mPictureValues);
  const int points = static_cast<int>(mPictureValues[0]);
  lv2_atom_forge_key(forge, mUrids.bandCurves);
  lv2_atom_forge_vector(forge, sizeof(double), Uris().atomDouble,
                        static_cast<uint32_t>(2 * points), mPictureValues + 1);
  lv2_atom_forge_key(forge, mUrids.curveView);
  lv2_atom_forge_int(forge, d.curveView());
  if (PutEvent()) memcpy(mPicturesSent, versions, sizeof versions);
}
