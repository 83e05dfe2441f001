#include "IFxLv2.h"

#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>

#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <thread>

namespace {

// Rates the plug-in is made for.
const double kMinRate = 22050.0;
const double kMaxRate = 192000.0;
// A host's maximum block length beyond this is taken as this: the buffers
// stay of a sane size, longer blocks run in pieces.
const int kMaxPreparedBlock = 65536;

void CopyText(char* dest, const char* src, size_t len, size_t destSize) {
  if (!destSize) return;
  if (len >= destSize) len = destSize - 1;
  memcpy(dest, src, len);
  dest[len] = 0;
}

// Samples from one precision to the other. Groups of eight let the
// compiler convert several per instruction (four on processors that have
// the wider instructions): the conversion is most of what a block costs
// beyond the chain itself. The wide copy is chosen here, once, rather than
// by the loader (target clones): a loader's resolver runs before a
// sanitizer's runtime is ready, and clang does not clone templates.
template <class To, class From>
__attribute__((always_inline)) inline void ConvertLoop(To* __restrict out,
                                                       const From* __restrict in, size_t n) {
  size_t i = 0;
  for (; n - i >= 8; i += 8)
    for (size_t k = 0; k < 8; ++k) out[i + k] = static_cast<To>(in[i + k]);
  for (; i < n; ++i) out[i] = static_cast<To>(in[i]);
}

#if defined(__x86_64__)
template <class To, class From>
__attribute__((target("avx2"))) void ConvertWide(To* __restrict out, const From* __restrict in,
                                                 size_t n) {
  ConvertLoop(out, in, n);
}

// Asked when the module loads: run() neither asks nor waits for it.
const bool kWideConversion = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}();
#endif

template <class To, class From>
void Convert(To* __restrict out, const From* __restrict in, size_t n) {
#if defined(__x86_64__)
  if (kWideConversion) return ConvertWide(out, in, n);
#endif
  ConvertLoop(out, in, n);
}

}  // namespace

float IFxLv2::PortValue(const IFxLv2Control& control, double value, double fallback) {
  if (std::isnan(value)) value = fallback;
  if (control.steps < 2) return static_cast<float>(value);
  const double step = std::floor(value * (control.steps - 1) + 0.5);
  return static_cast<float>(step < 0.0 ? 0.0
                                       : (step > control.steps - 1 ? control.steps - 1 : step));
}

double IFxLv2::ParamValue(const IFxLv2Control& control, float port, double lo, double hi) {
  double v = port;
  if (control.steps >= 2) {
    double step = std::floor(v + 0.5);
    if (step < 0.0) step = 0.0;
    if (step > control.steps - 1) step = control.steps - 1;
    v = step / (control.steps - 1);
  }
  return v < lo ? lo : (v > hi ? hi : v);
}

IFxLv2::IFxLv2(const IFxLv2Plug& plug, double rate) : mDesc(plug), mRate(rate) {}

IFxLv2* IFxLv2::Create(const IFxLv2Plug& plug, double rate, const LV2_Feature* const* features) {
  if (!std::isfinite(rate) || rate < kMinRate || rate > kMaxRate) return nullptr;
  if (plug.nFileKinds > 4 || plug.nControls < 0) return nullptr;
  IFxLv2* self = new (std::nothrow) IFxLv2(plug, rate);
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

bool IFxLv2::Init(const LV2_Feature* const* features) {
  const void* options = nullptr;
  for (int i = 0; features && features[i]; ++i) {
    const LV2_Feature* f = features[i];
    if (!f->URI || !f->data) continue;
    if (!strcmp(f->URI, LV2_URID__map))
      mMap = static_cast<LV2_URID_Map*>(f->data);
    else if (!strcmp(f->URI, LV2_WORKER__schedule))
      mSchedule = static_cast<LV2_Worker_Schedule*>(f->data);
    else if (!strcmp(f->URI, LV2_OPTIONS__options))
      options = f->data;
  }
  // A host that maps no URIs (one that ignores the plug-in's required
  // features) still gets sound; messages and state then need URIs it
  // cannot give, and are left out.
  if (mMap && !mMap->map) mMap = nullptr;
  if (mSchedule && !mSchedule->schedule_work) mSchedule = nullptr;

  LV2_URID_Map* m = mMap;
  auto map = [m](const char* uri) { return m ? m->map(m->handle, uri) : LV2_URID(0); };
  mUrids.atomPath = map(LV2_ATOM__Path);
  mUrids.atomString = map(LV2_ATOM__String);
  mUrids.atomChunk = map(LV2_ATOM__Chunk);
  mUrids.atomUrid = map(LV2_ATOM__URID);
  mUrids.atomObject = map(LV2_ATOM__Object);
  mUrids.atomSequence = map(LV2_ATOM__Sequence);
  mUrids.atomEventTransfer = map(LV2_ATOM__eventTransfer);
  mUrids.atomInt = map(LV2_ATOM__Int);
  mUrids.atomLong = map(LV2_ATOM__Long);
  mUrids.patchSet = map(LV2_PATCH__Set);
  mUrids.patchGet = map(LV2_PATCH__Get);
  mUrids.patchProperty = map(LV2_PATCH__property);
  mUrids.patchValue = map(LV2_PATCH__value);
  mUrids.patchSequence = map(LV2_PATCH__sequenceNumber);
  mUrids.sampleRate = map(LV2_PARAMETERS__sampleRate);
  mUrids.state = map(mDesc.stateKey);
  mUrids.name = map(mDesc.nameKey);
  mUrids.ports = mDesc.portsKey ? map(mDesc.portsKey) : 0;
  mUrids.message = map(mDesc.messageProperty);
  if (mDesc.metersProperty) mUrids.meters = map(mDesc.metersProperty);
  mUrids.atomVector = map(LV2_ATOM__Vector);
  mUrids.atomFloat = map(LV2_ATOM__Float);
  mUrids.stateChanged = map(LV2_STATE__StateChanged);
  mUrids.bufMaxBlock = map(LV2_BUF_SIZE__maxBlockLength);
  mUrids.bufNominalBlock = map(LV2_BUF_SIZE__nominalBlockLength);
  for (int k = 0; k < mDesc.nFileKinds; ++k) mUrids.files[k] = map(mDesc.fileProperties[k]);
  if (mMap) lv2_atom_forge_init(&mForge, mMap);
  if (options) ReadOptions(options);

  mPlug = mDesc.make();
  if (!mPlug) return false;
  mPlug->SetSampleRate(mRate);
  mPlug->SetBlockSize(mMaxBlock);
  for (int c = 0; c < 2; ++c) {
    mInBuf[c] = new double[static_cast<size_t>(mMaxBlock)]();
    mOutBuf[c] = new double[static_cast<size_t>(mMaxBlock)]();
  }
  mAlignedIn = new uint64_t[kAlignedInBytes / sizeof(uint64_t)];
  mControls = new const float*[static_cast<size_t>(mDesc.nControls)]();
  mLastPort = new float[static_cast<size_t>(mDesc.nControls)]();
  for (int i = 0; i < mDesc.nControls; ++i) {
    const IParam* p = mPlug->GetParam(mDesc.controls[i].param);
    if (!p) return false;
    mLastPort[i] = PortValue(mDesc.controls[i], p->Value(), p->GetMin());
  }

  const char* name = mPlug->GetPresetName(mPlug->GetCurrentPresetIdx());
  CopyText(mName, name, strlen(name), sizeof mName);
  // Every program and chunk that run() may fill is made now: filling it
  // later allocates nothing.
  for (Snap& s : mSnaps) {
    s.program = mDesc.newProgram();
    if (!s.program) return false;
    s.program->Capture(mPlug);
    s.program->SetName(mName);
    s.generation = mGeneration;
    s.ports.assign(mLastPort, mLastPort + mDesc.nControls);
  }
  ByteChunk state;
  if (!mSnaps[0].program->WriteState(&state)) return false;
  mStateSize = state.Size();
  auto reserve = [this](ByteChunk* c) {
    const bool ok = mPlug->SerializeState(c);
    c->Clear();
    return ok;
  };
  for (FileJob& j : mJobs) {
    j.program = mDesc.newProgram();
    if (!j.program || !reserve(&j.chunk)) return false;
  }
  mSettle.program = mDesc.newProgram();
  if (!mSettle.program) return false;
  if (!reserve(&mTellChunk)) return false;
  return mStateSize > 0;
}

void IFxLv2::ReadOptions(const void* data) {
  for (const LV2_Options_Option* o = static_cast<const LV2_Options_Option*>(data); o->key; ++o) {
    if (o->key != mUrids.bufMaxBlock || !o->value) continue;
    long long n = 0;
    if (o->type == mUrids.atomInt && o->size == sizeof(int32_t))
      n = *static_cast<const int32_t*>(o->value);
    else if (o->type == mUrids.atomLong && o->size == sizeof(int64_t))
      n = *static_cast<const int64_t*>(o->value);
    if (n >= 1) mMaxBlock = n > kMaxPreparedBlock ? kMaxPreparedBlock : static_cast<int>(n);
  }
}

IFxLv2::~IFxLv2() {
  if (mPlug) FinishSettle();
  FreeRetired();
  delete mIncoming.exchange(nullptr);
  delete mPlug;
  for (int c = 0; c < 2; ++c) {
    delete[] mInBuf[c];
    delete[] mOutBuf[c];
  }
  delete[] mControls;
  delete[] mLastPort;
  delete[] mAlignedIn;
}

void IFxLv2::ConnectPort(uint32_t port, void* data) {
  switch (port) {
    case kInLeft:
      mIn[0] = static_cast<const float*>(data);
      break;
    case kInRight:
      mIn[1] = static_cast<const float*>(data);
      break;
    case kOutLeft:
      mOut[0] = static_cast<float*>(data);
      break;
    case kOutRight:
      mOut[1] = static_cast<float*>(data);
      break;
    case kControlIn:
      mControlIn = static_cast<const LV2_Atom_Sequence*>(data);
      break;
    case kNotifyOut:
      mNotifyOut = static_cast<LV2_Atom_Sequence*>(data);
      break;
    case kLatencyOut:
      mLatencyOut = static_cast<float*>(data);
      break;
    default:
      if (port - kFirstControl < static_cast<uint32_t>(mDesc.nControls))
        mControls[port - kFirstControl] = static_cast<const float*>(data);
      break;
  }
}

void IFxLv2::Activate() {
  FinishSettle();
  // A fresh start: nothing of what ran before is heard again.
  if (mUsed) Renew();
  // A state restored while stopped is the program the stream starts with:
  // it goes in before the reset, as a program chosen before playback does.
  ApplyIncoming(false);
  FreeRetired();
  mPlug->Reset();
  mPlug->OnActivate(true);
  mPlaying = false;
}

void IFxLv2::Deactivate() {
  FinishSettle();
  mPlug->OnActivate(false);
  mPlaying = false;
  FreeRetired();
}

void IFxLv2::Renew() {
  // Everything a block leaves in the units (histories, envelopes,
  // smoothers, glides, a change under way) goes with the old plug-in: the
  // new one takes the live program as a new instance takes a restored one.
  std::unique_ptr<IFxLv2Program> live(mDesc.newProgram());
  IFxBase* fresh = live ? mDesc.make() : nullptr;
  if (!fresh) return;
  live->Capture(mPlug);
  fresh->SetSampleRate(mRate);
  fresh->SetBlockSize(mMaxBlock);
  live->TakeInto(fresh, -1, false, false);
  delete mPlug;
  mPlug = fresh;
  mUsed = false;
}

void IFxLv2::FinishSettle() {
  if (!mLent) return;
  int queued = kSettleQueued;
  if (mSettle.state.compare_exchange_strong(queued, kSettleWorking)) {
    mSettle.program->SettleInto(mPlug);
    mSettle.state.store(kSettleDone);
  }
  // Begun on the worker: it ends soon.
  while (mSettle.state.load() == kSettleWorking)
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  // Its answer, if it still comes, finds nothing to do.
  mSettle.state.store(kSettleIdle);
  mLent = false;
}

// ---- The audio thread

void IFxLv2::Run(uint32_t frames) {
  mUsed = true;
  // While the chain is lent, what comes in waits for it. One restored
  // between activation and the first block is started afresh the same way.
  if (!mLent) ApplyIncoming(!mPlaying);
  for (FileJob& job : mJobs)
    if (!mLent && job.ready) TakeJob(&job);
  bool forging = false;
  LV2_Atom_Forge_Frame frame;
  if (mNotifyOut && mMap) {
    const uint32_t capacity = mNotifyOut->atom.size;
    lv2_atom_forge_set_buffer(&mForge, reinterpret_cast<uint8_t*>(mNotifyOut), capacity);
    forging = capacity >= sizeof(LV2_Atom_Sequence) &&
              lv2_atom_forge_sequence_head(&mForge, &frame, 0) != 0;
    if (!forging) {
      // Whatever the host reads there is an empty sequence, never garbage.
      if (capacity >= sizeof(LV2_Atom)) {
        mNotifyOut->atom.size = 0;
        mNotifyOut->atom.type = 0;
      }
    }
  }
  ReadMessages();
  // A control moved while the chain is lent is taken once it is back.
  if (!mLent) ReadControls();
  ProcessAudio(frames);
  if (forging) {
    WriteReplies();
    WriteMeters();
    lv2_atom_forge_pop(&mForge, &frame);
  }
  if (!mLent) mLatency = static_cast<float>(mDesc.latency ? mDesc.latency(mPlug) : 0);
  if (mLatencyOut) *mLatencyOut = mLatency;
  if (mDirty && !mLent) Publish();
  mPlaying = true;
}

void IFxLv2::ApplyIncoming(bool reset) {
  Program* p = mIncoming.exchange(nullptr, std::memory_order_acq_rel);
  if (!p) return;
  Take(*p->program, -1);
  if (reset) mPlug->Reset();
  // The ports the host restores with a state of its own are those it held
  // when it saved it. They need not show the state's values (after a
  // program file, which no port follows): they are taken as seen, so that
  // only a port moved from there changes a value.
  if (p->ports.size() == static_cast<size_t>(mDesc.nControls))
    memcpy(mLastPort, p->ports.data(), p->ports.size() * sizeof(float));
  Took(p->program->Name());
  mTellState = mEditorListens;
  // Freed by the host's next non-audio call.
  p->next = mRetired.load(std::memory_order_relaxed);
  while (!mRetired.compare_exchange_weak(p->next, p, std::memory_order_release,
                                         std::memory_order_relaxed)) {
  }
}

void IFxLv2::Took(const char* name) {
  CopyText(mName, name, strlen(name), sizeof mName);
  ++mGeneration;
  mDirty = true;
  if (mLent) Publish();
}

void IFxLv2::Take(const IFxLv2Program& program, int source) {
  if (!program.TakeInto(mPlug, source, mPlaying, mSchedule != nullptr)) return;
  // The chain is lent: the worker puts the program in and settles it.
  mSettle.program->CopyFrom(program);
  mLent = true;
  mSettle.state.store(kSettleQueued);
  SettleJob* ref = &mSettle;
  if (mSchedule->schedule_work(mSchedule->handle, sizeof ref, &ref) == LV2_WORKER_SUCCESS) return;
  // The worker has no room: here, as a last resort, in this block.
  mSettle.program->SettleInto(mPlug);
  mSettle.state.store(kSettleIdle);
  mLent = false;
}

void IFxLv2::ReadControls() {
  for (int i = 0; i < mDesc.nControls; ++i) {
    const float* port = mControls[i];
    if (!port) continue;
    const float p = *port;
    if (p == mLastPort[i] || std::isnan(p)) continue;
    mLastPort[i] = p;
    mDirty = true;
    TakePort(i, p);
  }
}

void IFxLv2::TakePort(int i, float port) {
  const IFxLv2Control& c = mDesc.controls[i];
  IParam* param = mPlug->GetParam(c.param);
  if (port == PortValue(c, param->Value(), param->GetMin())) return;
  const double v = ParamValue(c, port, param->GetMin(), param->GetMax());
  {
    // The editor's road: the value, then the plug-in's reaction to it.
    KIT_MutexLock lock(mPlug->GetMutex());
    param->Set(v);
    mPlug->OnParamChange(c.param);
  }
  mDirty = true;
}

void IFxLv2::ReadMessages() {
  if (!mMap || !mControlIn) return;
  // Some hosts hand a buffer aligned for 32-bit words only: the events'
  // 64-bit times are then read from a copy, made in room kept for it.
  LV2_Atom head;
  memcpy(&head, mControlIn, sizeof head);
  if (head.type != mUrids.atomSequence || head.size < sizeof(LV2_Atom_Sequence_Body)) return;
  size_t total = sizeof head + head.size;
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(mControlIn);
  if (reinterpret_cast<uintptr_t>(bytes) % alignof(LV2_Atom_Event) != 0) {
    // Messages beyond the room are left out, whole.
    if (total > kAlignedInBytes) total = kAlignedInBytes;
    memcpy(mAlignedIn, bytes, total);
    bytes = reinterpret_cast<const uint8_t*>(mAlignedIn);
  }
  const uint8_t* end = bytes + total;
  for (const uint8_t* p = bytes + sizeof(LV2_Atom_Sequence);
       end - p >= static_cast<ptrdiff_t>(sizeof(LV2_Atom_Event));) {
    const LV2_Atom_Event* ev = reinterpret_cast<const LV2_Atom_Event*>(p);
    const size_t size = sizeof(LV2_Atom_Event) + ev->body.size;
    if (size > static_cast<size_t>(end - p)) break;
    if (ev->body.type == mUrids.atomObject && ev->body.size >= sizeof(LV2_Atom_Object_Body))
      ReadMessage(reinterpret_cast<const LV2_Atom_Object*>(&ev->body));
    p += lv2_atom_pad_size(static_cast<uint32_t>(size));
  }
}

void IFxLv2::ReadMessage(const LV2_Atom_Object* obj) {
  const bool set = obj->body.otype == mUrids.patchSet;
  if (!set && obj->body.otype != mUrids.patchGet) return;
  const LV2_Atom* property = nullptr;
  const LV2_Atom* value = nullptr;
  lv2_atom_object_get(obj, mUrids.patchProperty, &property, mUrids.patchValue, &value, 0);
  const bool named =
      property && property->type == mUrids.atomUrid && property->size >= sizeof(LV2_URID);
  if (!set && !property) TellFiles(-1);
  if (!named) return;
  const LV2_URID key = reinterpret_cast<const LV2_Atom_URID*>(property)->body;
  if (key == mUrids.state) {
    mEditorListens = true;
    if (!set) {
      mTellState = true;
    } else if (value && value->type == mUrids.atomChunk) {
      // The program's name travels beside it.
      const LV2_Atom* name = nullptr;
      lv2_atom_object_get(obj, mUrids.name, &name, 0);
      if (name && name->type != mUrids.atomString) name = nullptr;
      StartEditorState(LV2_ATOM_BODY_CONST(value), value->size,
                       name ? static_cast<const char*>(LV2_ATOM_BODY_CONST(name)) : nullptr,
                       name ? name->size : 0);
    }
    return;
  }
  if (key == mUrids.meters) {
    if (!set || !mDesc.resetMeters) return;
    mDesc.resetMeters(mPlug);
    const LV2_Atom* number = nullptr;
    lv2_atom_object_get(obj, mUrids.patchSequence, &number, 0);
    if (number && number->type == mUrids.atomInt && number->size >= sizeof(int32_t))
      mMeterReset = reinterpret_cast<const LV2_Atom_Int*>(number)->body;
    return;
  }
  for (int k = 0; k < mDesc.nFileKinds; ++k) {
    if (key != mUrids.files[k]) continue;
    if (!set) {
      TellFiles(k);
      continue;
    }
    if (!value || (value->type != mUrids.atomPath && value->type != mUrids.atomString))
      QueueReply(-1, "A file must be given as a path.");
    else
      StartFile(k, static_cast<const char*>(LV2_ATOM_BODY_CONST(value)), value->size);
  }
}

void IFxLv2::StartEditorState(const void* data, uint32_t size, const char* name,
                              uint32_t nameSize) {
  if (!mSchedule || size != static_cast<uint32_t>(mStateSize)) return;
  for (FileJob& job : mJobs) {
    bool expected = false;
    if (!job.busy.compare_exchange_strong(expected, true, std::memory_order_acq_rel)) continue;
    job.kind = kEditorSource;
    job.done = false;
    job.reason[0] = 0;
    job.path[0] = 0;
    if (name) {
      const char* end = static_cast<const char*>(memchr(name, 0, nameSize));
      CopyText(job.name, name, end ? static_cast<size_t>(end - name) : nameSize, sizeof job.name);
    } else {
      memcpy(job.name, mName, sizeof job.name);
    }
    // The job's chunk has the room of a whole state: no allocation.
    job.chunk.Clear();
    FileJob* ref = &job;
    if (job.chunk.PutBytes(data, static_cast<int>(size)) != static_cast<int>(size) ||
        mSchedule->schedule_work(mSchedule->handle, sizeof ref, &ref) != LV2_WORKER_SUCCESS)
      job.busy.store(false, std::memory_order_release);
    return;
  }
}

void IFxLv2::StartFile(int kind, const char* path, uint32_t len) {
  const char* end = static_cast<const char*>(memchr(path, 0, len));
  const size_t n = end ? static_cast<size_t>(end - path) : len;
  if (!mSchedule) {
    QueueReply(-1, "This host offers no worker thread: files cannot be read.");
    return;
  }
  if (n == 0) {
    QueueReply(-1, "No file was given.");
    return;
  }
  if (n >= static_cast<size_t>(kPathLen)) {
    QueueReply(-1, "The file's path is too long.");
    return;
  }
  FileJob* job = nullptr;
  for (FileJob& j : mJobs) {
    bool expected = false;
    if (j.busy.compare_exchange_strong(expected, true, std::memory_order_acq_rel)) {
      job = &j;
      break;
    }
  }
  if (!job) {
    QueueReply(-1, "Still reading the files chosen before; choose this one again later.");
    return;
  }
  job->kind = kind;
  job->done = false;
  job->reason[0] = 0;
  CopyText(job->path, path, n, sizeof job->path);
  // The file is read into the program of this moment, so that only what
  // the file holds changes: while the chain is lent, the one it is lent
  // for.
  if (mLent)
    job->program->CopyFrom(*mSettle.program);
  else
    job->program->Capture(mPlug);
  job->program->SetName(mName);
  if (mSchedule->schedule_work(mSchedule->handle, sizeof job, &job) != LV2_WORKER_SUCCESS) {
    job->busy.store(false, std::memory_order_release);
    QueueReply(-1, "The host's worker thread took no file.");
  }
}

void IFxLv2::TellFiles(int kind) {
  if (!mDesc.lastFile) return;
  for (int k = 0; k < mDesc.nFileKinds; ++k) {
    if (kind >= 0 && k != kind) continue;
    const char* path = mDesc.lastFile(mPlug, k);
    if (path && path[0]) QueueReply(k, path);
  }
}

void IFxLv2::QueueReply(int kind, const char* text) {
  if (mNumReplies >= kMaxReplies) return;
  Reply& r = mReplies[mNumReplies++];
  r.kind = kind;
  CopyText(r.text, text, strlen(text), sizeof r.text);
}

void IFxLv2::WriteState() {
  // While the chain is lent the program is not all in: told once it is.
  if (!mTellState || !mMap || mLent) return;
  mTellState = false;
  mTellChunk.Clear();
  if (!mPlug->SerializeState(&mTellChunk)) return;
  const uint32_t size = static_cast<uint32_t>(mTellChunk.Size());
  // Too little room (a host that gave the port less than asked): nothing,
  // rather than a message without its value.
  if (mForge.size - mForge.offset < size + 256 + sizeof mName) return;
  LV2_Atom_Forge_Frame frame;
  if (!lv2_atom_forge_frame_time(&mForge, 0) ||
      !lv2_atom_forge_object(&mForge, &frame, 0, mUrids.patchSet))
    return;
  lv2_atom_forge_key(&mForge, mUrids.patchProperty);
  lv2_atom_forge_urid(&mForge, mUrids.state);
  lv2_atom_forge_key(&mForge, mUrids.patchValue);
  if (lv2_atom_forge_atom(&mForge, size, mUrids.atomChunk))
    lv2_atom_forge_write(&mForge, mTellChunk.GetBytes(), size);
  lv2_atom_forge_key(&mForge, mUrids.name);
  lv2_atom_forge_string(&mForge, mName, static_cast<uint32_t>(strlen(mName)));
  // The editor's texts that depend on the rate show the one the plug-in
  // runs at.
  lv2_atom_forge_key(&mForge, mUrids.sampleRate);
  lv2_atom_forge_float(&mForge, static_cast<float>(mRate));
  lv2_atom_forge_pop(&mForge, &frame);
}

void IFxLv2::WriteMeters() {
  if (!mEditorListens || !mDesc.meters || !mUrids.meters) return;
  const int n = mDesc.meters(mPlug, &mMeterCursor, mMeters, kMetersLen);
  const uint32_t size = static_cast<uint32_t>(n) * sizeof(float);
  if (n <= 0 || mForge.size - mForge.offset < size + 256) return;
  LV2_Atom_Forge_Frame frame;
  if (!lv2_atom_forge_frame_time(&mForge, 0) ||
      !lv2_atom_forge_object(&mForge, &frame, 0, mUrids.patchSet))
    return;
  lv2_atom_forge_key(&mForge, mUrids.patchProperty);
  lv2_atom_forge_urid(&mForge, mUrids.meters);
  lv2_atom_forge_key(&mForge, mUrids.patchSequence);
  lv2_atom_forge_int(&mForge, mMeterReset);
  lv2_atom_forge_key(&mForge, mUrids.patchValue);
  lv2_atom_forge_vector(&mForge, sizeof(float), mUrids.atomFloat, static_cast<uint32_t>(n), mMeters);
  lv2_atom_forge_pop(&mForge, &frame);
}

void IFxLv2::WriteReplies() {
  WriteState();
  if (mTellChanged) {
    LV2_Atom_Forge_Frame frame;
    if (lv2_atom_forge_frame_time(&mForge, 0) &&
        lv2_atom_forge_object(&mForge, &frame, 0, mUrids.stateChanged)) {
      lv2_atom_forge_pop(&mForge, &frame);
      mTellChanged = false;
    }
  }
  for (int i = 0; i < mNumReplies; ++i) {
    const Reply& r = mReplies[i];
    const uint32_t len = static_cast<uint32_t>(strlen(r.text));
    LV2_Atom_Forge_Frame frame;
    if (!lv2_atom_forge_frame_time(&mForge, 0) ||
        !lv2_atom_forge_object(&mForge, &frame, 0, mUrids.patchSet))
      break;
    lv2_atom_forge_key(&mForge, mUrids.patchProperty);
    lv2_atom_forge_urid(&mForge, r.kind >= 0 ? mUrids.files[r.kind] : mUrids.message);
    lv2_atom_forge_key(&mForge, mUrids.patchValue);
    if (r.kind >= 0)
      lv2_atom_forge_path(&mForge, r.text, len);
    else
      lv2_atom_forge_string(&mForge, r.text, len);
    lv2_atom_forge_pop(&mForge, &frame);
  }
  mNumReplies = 0;
}

void IFxLv2::ProcessAudio(uint32_t frames) {
  const uint32_t most = static_cast<uint32_t>(mMaxBlock);
  for (uint32_t done = 0; done < frames;) {
    const uint32_t n = frames - done < most ? frames - done : most;
    double* ins[2] = {nullptr, nullptr};
    for (int c = 0; c < 2; ++c) {
      if (!mIn[c]) continue;
      Convert(mInBuf[c], mIn[c] + done, n);
      ins[c] = mInBuf[c];
    }
    double* outs[2] = {mOutBuf[0], mOutBuf[1]};
    if (mLent) {
      // The chain is lent: the block holds its output and touches no
      // unit; the worker may hold the lock a moment.
      mPlug->ProcessDoubleReplacing(ins, outs, static_cast<int>(n));
    } else {
      KIT_MutexLock lock(mPlug->GetMutex());
      mPlug->ProcessDoubleReplacing(ins, outs, static_cast<int>(n));
    }
    for (int c = 0; c < 2; ++c)
      if (mOut[c]) Convert(mOut[c] + done, mOutBuf[c], n);
    done += n;
  }
}

void IFxLv2::Publish() {
  Snap& b = mSnaps[mBack];
  if (mLent) {
    // The program the chain is lent for is the one a save finds.
    b.program->CopyFrom(*mSettle.program);
    b.generation = -1;
  } else if (b.generation != mGeneration) {
    b.program->Capture(mPlug);
    b.generation = mGeneration;
  } else {
    b.program->CaptureValues(mPlug);
  }
  b.program->SetName(mName);
  memcpy(b.ports.data(), mLastPort, b.ports.size() * sizeof(float));
  mBack = mMiddle.exchange(mBack | 4, std::memory_order_acq_rel) & 3;
  mDirty = false;
}

LV2_Worker_Status IFxLv2::WorkResponse(uint32_t size, const void* data) {
  if (size != sizeof(void*) || !data) return LV2_WORKER_ERR_UNKNOWN;
  void* ref = nullptr;
  memcpy(&ref, data, sizeof ref);
  if (ref == &mSettle) {
    // The chain is back (unless activate() took it back already).
    if (mSettle.state.load() == kSettleDone) {
      mSettle.state.store(kSettleIdle);
      mLent = false;
    }
    return LV2_WORKER_SUCCESS;
  }
  FileJob* job = static_cast<FileJob*>(ref);
  if (job < mJobs || job >= mJobs + kNumJobs) return LV2_WORKER_ERR_UNKNOWN;
  if (mLent && job->done) {
    job->ready = true;
    return LV2_WORKER_SUCCESS;
  }
  TakeJob(job);
  return LV2_WORKER_SUCCESS;
}

void IFxLv2::TakeJob(FileJob* job) {
  job->ready = false;
  if (job->done) Take(*job->program, job->kind);
  if (job->done && job->kind == kEditorSource) {
    Took(job->program->Name());
    // The editor's values reach the ports too, before its state arrives:
    // a port that differs now was set by the host meanwhile (automation),
    // and keeps what it says.
    for (int i = 0; i < mDesc.nControls; ++i)
      if (mControls[i]) TakePort(i, mLastPort[i]);
    mTellChanged = true;
  } else if (job->done) {
    // A file read into the program of the moment it was asked for changes
    // only what it holds: a curve file the curve, a program file the whole
    // program.
    Took(job->program->Name());
    mTellState = mEditorListens;
    mTellChanged = true;
    QueueReply(job->kind, job->path);
  } else {
    QueueReply(-1, job->reason);
  }
  job->busy.store(false, std::memory_order_release);
}

// ---- Other threads

LV2_Worker_Status IFxLv2::Work(LV2_Worker_Respond_Function respond,
                               LV2_Worker_Respond_Handle handle, uint32_t size, const void* data) {
  FreeRetired();
  if (size != sizeof(void*) || !data || !respond) return LV2_WORKER_ERR_UNKNOWN;
  void* ref = nullptr;
  memcpy(&ref, data, sizeof ref);
  if (ref == &mSettle) {
    // The rest of a program change, on the lent chain (unless activate()
    // did it meanwhile).
    int queued = kSettleQueued;
    if (mSettle.state.compare_exchange_strong(queued, kSettleWorking)) {
      mSettle.program->SettleInto(mPlug);
      mSettle.state.store(kSettleDone);
    }
    respond(handle, sizeof ref, &ref);
    return LV2_WORKER_SUCCESS;
  }
  FileJob* job = static_cast<FileJob*>(ref);
  if (job < mJobs || job >= mJobs + kNumJobs) return LV2_WORKER_ERR_UNKNOWN;
  std::string reason;
  if (job->kind == kEditorSource) {
    // Checked whole before the audio thread gets it.
    job->done = job->program->ReadState(job->chunk.GetBytes(),
                                        static_cast<size_t>(job->chunk.Size()), &reason);
    if (job->done) job->program->SetName(job->name);
    if (!job->done) reason = "The editor's program was refused: " + reason + ".";
  } else {
    job->done = job->program->ReadFile(job->kind, job->path, &reason);
    if (!job->done && reason.empty()) reason = "The file could not be read.";
  }
  if (!job->done) CopyText(job->reason, reason.c_str(), reason.size(), sizeof job->reason);
  respond(handle, sizeof job, &job);
  return LV2_WORKER_SUCCESS;
}

namespace {

// The control ports' values as a state holds them: little-endian floats.
std::string PortBytes(const std::vector<float>& ports) {
  std::string bytes(ports.size() * 4, '\0');
  for (size_t i = 0; i < ports.size(); ++i) {
    uint32_t bits;
    memcpy(&bits, &ports[i], 4);
    for (int b = 0; b < 4; ++b) bytes[4 * i + b] = static_cast<char>(bits >> (8 * b));
  }
  return bytes;
}

void PortsFromBytes(const void* data, std::vector<float>* ports) {
  const unsigned char* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < ports->size(); ++i) {
    uint32_t bits = 0;
    for (int b = 3; b >= 0; --b) bits = bits << 8 | p[4 * i + b];
    memcpy(&(*ports)[i], &bits, 4);
  }
}

}  // namespace

LV2_State_Status IFxLv2::Save(LV2_State_Store_Function store, LV2_State_Handle handle) {
  if (!mMap) return LV2_STATE_ERR_NO_FEATURE;
  if (!store) return LV2_STATE_ERR_UNKNOWN;
  ByteChunk chunk;
  std::string name, ports;
  {
    std::lock_guard<std::mutex> lock(mSaveMutex);
    if (mMiddle.load(std::memory_order_acquire) & 4)
      mFront = mMiddle.exchange(mFront, std::memory_order_acq_rel) & 3;
    const Snap& s = mSnaps[mFront];
    // The state is written here, on the host's thread, never by run().
    if (!s.program->WriteState(&chunk)) return LV2_STATE_ERR_UNKNOWN;
    name = s.program->Name();
    ports = PortBytes(s.ports);
  }
  // Every number in the state is little-endian, the texts are bytes: the
  // state reads the same on any machine.
  const uint32_t flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
  LV2_State_Status status = store(handle, mUrids.state, chunk.GetBytes(),
                                  static_cast<size_t>(chunk.Size()), mUrids.atomChunk, flags);
  if (status != LV2_STATE_SUCCESS) return status;
  status = store(handle, mUrids.name, name.c_str(), name.size() + 1, mUrids.atomString, flags);
  if (status != LV2_STATE_SUCCESS || !mUrids.ports) return status;
  return store(handle, mUrids.ports, ports.data(), ports.size(), mUrids.atomChunk, flags);
}

LV2_State_Status IFxLv2::Restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle) {
  FreeRetired();
  if (!mMap) return LV2_STATE_ERR_NO_FEATURE;
  if (!retrieve) return LV2_STATE_ERR_UNKNOWN;
  size_t size = 0;
  uint32_t type = 0, flags = 0;
  const void* data = retrieve(handle, mUrids.state, &size, &type, &flags);
  if (!data) return LV2_STATE_ERR_NO_PROPERTY;
  if (type != mUrids.atomChunk) return LV2_STATE_ERR_BAD_TYPE;

  std::unique_ptr<Program> p(new (std::nothrow) Program);
  if (!p) return LV2_STATE_ERR_UNKNOWN;
  p->program = mDesc.newProgram();
  if (!p->program) return LV2_STATE_ERR_UNKNOWN;
  // Read and checked here: what cannot be read never reaches the audio
  // thread.
  std::string why;
  if (!p->program->ReadState(data, size, &why)) return LV2_STATE_ERR_UNKNOWN;
  // The live program's name unless the state names one.
  p->program->SetName(mName);
  size_t nameSize = 0;
  const void* name = retrieve(handle, mUrids.name, &nameSize, &type, &flags);
  if (name && type == mUrids.atomString) {
    const char* text = static_cast<const char*>(name);
    const char* end = static_cast<const char*>(memchr(text, 0, nameSize));
    char copy[IPreset::kNameLen];
    CopyText(copy, text, end ? static_cast<size_t>(end - text) : nameSize, sizeof copy);
    p->program->SetName(copy);
  }
  // Port values of another length or type are someone else's: left out.
  size_t portsSize = 0;
  const void* ports =
      mUrids.ports ? retrieve(handle, mUrids.ports, &portsSize, &type, &flags) : nullptr;
  if (ports && type == mUrids.atomChunk &&
      portsSize == static_cast<size_t>(mDesc.nControls) * sizeof(float)) {
    p->ports.resize(static_cast<size_t>(mDesc.nControls));
    PortsFromBytes(ports, &p->ports);
  }

  // Until run() has taken it, this is the state a save finds. Restoring is
  // never done while run() runs; a save may come meanwhile from the
  // editor's thread (a host that gives the editor the instance).
  std::lock_guard<std::mutex> saving(mSaveMutex);
  const int middle = mMiddle.load(std::memory_order_relaxed) & 3;
  Snap& s = mSnaps[middle];
  s.program->CopyFrom(*p->program);
  // Not the live program's copy any more: whole again when next published.
  s.generation = -1;
  if (!p->ports.empty()) memcpy(s.ports.data(), p->ports.data(), s.ports.size() * sizeof(float));
  mMiddle.store(middle | 4, std::memory_order_release);

  delete mIncoming.exchange(p.release(), std::memory_order_acq_rel);
  return LV2_STATE_SUCCESS;
}

void IFxLv2::FreeRetired() {
  Program* p = mRetired.exchange(nullptr, std::memory_order_acquire);
  while (p) {
    Program* next = p->next;
    delete p;
    p = next;
  }
}
