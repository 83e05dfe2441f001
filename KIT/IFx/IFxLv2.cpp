#include "IFxLv2.h"

#include "IFxLv2Atoms.h"

#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/log/log.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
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
  if (control.steps < 2)
    return static_cast<float>(control.plainOf ? control.plainOf(control.param, value) : value);
  const int last = control.steps - 1;
  double step = std::floor(value * last + 0.5);
  step = step < 0.0 ? 0.0 : (step > last ? last : step);
  return static_cast<float>(control.inverted ? last - step : step);
}

double IFxLv2::ParamValue(const IFxLv2Control& control, float port, double lo, double hi) {
  double v = port;
  if (control.steps >= 2) {
    const int last = control.steps - 1;
    double step = std::floor(v + 0.5);
    step = step < 0.0 ? 0.0 : (step > last ? last : step);
    v = (control.inverted ? last - step : step) / last;
  } else if (control.valueOf) {
    v = control.valueOf(control.param, v);
  }
  return v < lo ? lo : (v > hi ? hi : v);
}

IFxLv2::IFxLv2(const IFxLv2Plug& plug, double rate) : mDesc(plug), mRate(rate) {}

namespace {

// Why the plug-in cannot start, on the host's log when it has one (hosts
// show it beside their own "failed to instantiate"), else on standard error.
void SayWhyNot(const LV2_Feature* const* features, const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  const LV2_Log_Log* log = nullptr;
  LV2_URID_Map* map = nullptr;
  for (int i = 0; features && features[i]; ++i) {
    if (!features[i]->URI || !features[i]->data) continue;
    if (!strcmp(features[i]->URI, LV2_LOG__log))
      log = static_cast<const LV2_Log_Log*>(features[i]->data);
    if (!strcmp(features[i]->URI, LV2_URID__map)) map = static_cast<LV2_URID_Map*>(features[i]->data);
  }
  if (log && log->printf && map && map->map) {
    log->printf(log->handle, map->map(map->handle, LV2_LOG__Error), "%s\n", text);
    return;
  }
  fprintf(stderr, "%s\n", text);
}

}  // namespace

IFxLv2* IFxLv2::Create(const IFxLv2Plug& plug, double rate, const LV2_Feature* const* features) {
  if (!std::isfinite(rate) || rate < kMinRate || rate > kMaxRate) {
    SayWhyNot(features, "Harshbloom: a sample rate of %.0f Hz is not one it plays at (%.0f to %.0f Hz).",
              std::isfinite(rate) ? rate : 0.0, kMinRate, kMaxRate);
    return nullptr;
  }
  if (plug.nFileKinds > 4 || plug.nControls < 0) return nullptr;
  // The editor's values are copied into room of a fixed size.
  const int most = static_cast<int>(sizeof IFxLv2::mEditValues / sizeof(double));
  if (plug.curveSize < 0 || plug.curveSize > most || plug.viewSize < 0 || plug.viewSize > most)
    return nullptr;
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
  auto map = [m](const char* uri) { return m && uri ? m->map(m->handle, uri) : LV2_URID(0); };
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
  mUrids.ports = map(mDesc.portsKey);
  mUrids.oldPorts = map(mDesc.oldPortsKey);
  mUrids.programEvent = map(mDesc.programEvent);
  mUrids.metersEvent = map(mDesc.metersEvent);
  mUrids.message = map(mDesc.messageProperty);
  mUrids.meters = map(mDesc.metersProperty);
  mUrids.resetMeters = map(mDesc.resetMetersProperty);
  mUrids.editorOpen = map(mDesc.editorOpenProperty);
  mUrids.curve = map(mDesc.curveProperty);
  mUrids.curveAction = map(mDesc.curveActionProperty);
  mUrids.program = map(mDesc.programProperty);
  mUrids.view = map(mDesc.viewProperty);
  mUrids.atomBool = map(LV2_ATOM__Bool);
  mUrids.atomDouble = map(LV2_ATOM__Double);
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
  mAltPort = new float[static_cast<size_t>(mDesc.nControls)];
  for (int i = 0; i < mDesc.nControls; ++i) mAltPort[i] = NAN;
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
    if (!j.program) return false;
  }
  mSettle.program = mDesc.newProgram();
  mChosen = mDesc.newProgram();
  if (!mSettle.program || !mChosen) return false;
  mHeld = new uint64_t[kAtomPortSize / sizeof(uint64_t)];
  if (!reserve(&mTellChunk)) return false;
  // One event of the atom output is forged here before it goes out whole:
  // the largest is the state with its name, or the meters.
  const size_t program = static_cast<size_t>(mStateSize) + sizeof mName + 512;
  const size_t meters = sizeof mMeters + 512;
  const size_t reply = static_cast<size_t>(kPathLen) + 512;
  mScratch.assign(std::max(program, std::max(meters, reply)), 0);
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
  delete[] mAltPort;
  delete[] mAlignedIn;
  delete[] mHeld;
  delete mChosen;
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
  if (!mLent) TakeHeldEdits();
  StartOutput();
  ReadMessages();
  // A control moved while the chain is lent is taken once it is back.
  if (!mLent) ReadControls();
  ProcessAudio(frames);
  if (mOutSeq) {
    WriteReplies();
    WriteMeters();
  }
  // The editor's word that it listens lasts so long.
  mListenFrames = mListenFrames > frames ? mListenFrames - frames : 0;
  if (!mLent) mLatency = static_cast<float>(mDesc.latency ? mDesc.latency(mPlug) : 0);
  if (mLatencyOut) *mLatencyOut = mLatency;
  if (mDirty && !mLent) Publish();
  mPlaying = true;
  mOldPorts = false;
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
  TakeExtras(*p);
  Took(p->program->Name());
  mTellState = mTellState || EditorListens();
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
    // An older state's value as a host brings it into the port's range:
    // the state holds, as for the value itself.
    if (p == mAltPort[i]) continue;
    mAltPort[i] = NAN;
    mDirty = true;
    TakePort(i, p, mOldPorts);
  }
}

void IFxLv2::TakePort(int i, float port, bool old) {
  const IFxLv2Control& c = mDesc.controls[i];
  IParam* param = mPlug->GetParam(c.param);
  if (!old && port == PortValue(c, param->Value(), param->GetMin())) return;
  double v = port;
  if (old) {
    // The parameter's value itself, or its step.
    if (c.steps >= 2) v = std::floor(std::min(std::max(v, 0.0), double(c.steps - 1)) + 0.5) / (c.steps - 1);
    v = v < param->GetMin() ? param->GetMin() : (v > param->GetMax() ? param->GetMax() : v);
  } else {
    v = ParamValue(c, port, param->GetMin(), param->GetMax());
  }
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
  // No more than the room the port asked for is read, whatever the
  // sequence's header claims; some hosts hand a buffer aligned for 32-bit
  // words only, whose 64-bit event times are then read from a copy.
  LV2_Atom head;
  memcpy(&head, mControlIn, sizeof head);
  if (head.type != mUrids.atomSequence || head.size < sizeof(LV2_Atom_Sequence_Body)) return;
  const uint64_t total =
      std::min<uint64_t>(sizeof head + uint64_t(head.size), static_cast<uint64_t>(kAtomPortSize));
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(mControlIn);
  if (reinterpret_cast<uintptr_t>(bytes) % alignof(LV2_Atom_Event) != 0) {
    memcpy(mAlignedIn, bytes, total);
    bytes = reinterpret_cast<const uint8_t*>(mAlignedIn);
  }
  for (uint64_t at = sizeof(LV2_Atom_Sequence); total - at >= sizeof(LV2_Atom_Event) && at < total;) {
    const LV2_Atom_Event* ev = reinterpret_cast<const LV2_Atom_Event*>(bytes + at);
    const uint64_t size = sizeof(LV2_Atom_Event) + uint64_t(ev->body.size);
    if (size > total - at) break;
    if (const LV2_Atom_Object* obj = IFxLv2Atoms::AsObject(&ev->body, mUrids.atomObject))
      ReadMessage(obj);
    at += IFxLv2Atoms::Padded(size);
  }
}

void IFxLv2::ReadMessage(const LV2_Atom_Object* obj) {
  using namespace IFxLv2Atoms;
  const bool set = obj->body.otype == mUrids.patchSet;
  if (!set && obj->body.otype != mUrids.patchGet) return;
  const LV2_Atom* property = Get(obj, mUrids.patchProperty);
  const LV2_Atom* value = set ? Get(obj, mUrids.patchValue) : nullptr;
  LV2_URID key = 0;
  if (!Read(property, mUrids.atomUrid, &key)) {
    // A Get of everything: the files last read.
    if (!set && !property) TellFiles(-1);
    return;
  }
  const uint64_t listen = static_cast<uint64_t>(mRate * kListenSeconds);
  if (key == mUrids.state) {
    // The editor opening asks for the program.
    if (!set) {
      mTellState = true;
      mListenFrames = listen;
    }
    return;
  }
  if (key == mUrids.editorOpen) {
    int32_t open = 0;
    if (!set || !Read(value, mUrids.atomBool, &open)) return;
    mListenFrames = open ? listen : 0;
    if (!open) mTellState = false;
    return;
  }
  if (key == mUrids.resetMeters) {
    int32_t number = 0;
    if (!set || !mDesc.resetMeters || !Read(value, mUrids.atomInt, &number)) return;
    mDesc.resetMeters(mPlug);
    mMeterReset = number;
    return;
  }
  for (int k = 0; k < mDesc.nFileKinds; ++k) {
    if (key != mUrids.files[k]) continue;
    if (!set) {
      TellFiles(k);
      return;
    }
    uint32_t len = 0;
    const char* path = Text(value, mUrids.atomPath, &len);
    if (!path) path = Text(value, mUrids.atomString, &len);
    if (!path)
      QueueReply(-1, "A file must be given as a path.");
    else
      StartFile(k, path, len);
    return;
  }
  if (!set || !value) return;
  if (mLent)
    HoldEdit(obj, key);
  else if (ReadEdit(key, value))
    mTellChanged = true;
}

void IFxLv2::HoldEdit(const LV2_Atom_Object* obj, LV2_URID key) {
  using IFxLv2Atoms::Padded;
  uint8_t* held = reinterpret_cast<uint8_t*>(mHeld);
  if (key == mUrids.curve || key == mUrids.view) {
    // An earlier one of the same goes: the last is what the editor shows.
    for (uint32_t at = 0; at < mHeldSize;) {
      const LV2_Atom_Object* o = reinterpret_cast<const LV2_Atom_Object*>(held + at);
      const uint32_t size = static_cast<uint32_t>(Padded(sizeof(LV2_Atom) + uint64_t(o->atom.size)));
      LV2_URID k = 0;
      if (IFxLv2Atoms::Read(IFxLv2Atoms::Get(o, mUrids.patchProperty), mUrids.atomUrid, &k) &&
          k == key) {
        memmove(held + at, held + at + size, mHeldSize - at - size);
        mHeldSize -= size;
      } else {
        at += size;
      }
    }
  }
  const uint64_t size = Padded(sizeof(LV2_Atom) + uint64_t(obj->atom.size));
  // More than the room: it goes nowhere, as a message larger than the
  // input would.
  if (size > kAtomPortSize - mHeldSize) return;
  memcpy(held + mHeldSize, obj, sizeof(LV2_Atom) + obj->atom.size);
  memset(held + mHeldSize + sizeof(LV2_Atom) + obj->atom.size, 0,
         size - sizeof(LV2_Atom) - obj->atom.size);
  mHeldSize += static_cast<uint32_t>(size);
}

void IFxLv2::TakeHeldEdits() {
  uint8_t* held = reinterpret_cast<uint8_t*>(mHeld);
  uint32_t at = 0;
  // Taking one may lend the chain again (a program): the rest wait on.
  while (at < mHeldSize && !mLent) {
    const LV2_Atom_Object* o = reinterpret_cast<const LV2_Atom_Object*>(held + at);
    at += static_cast<uint32_t>(IFxLv2Atoms::Padded(sizeof(LV2_Atom) + uint64_t(o->atom.size)));
    ReadMessage(o);
  }
  memmove(held, held + at, mHeldSize - at);
  mHeldSize -= at;
}

bool IFxLv2::ReadEdit(LV2_URID key, const LV2_Atom* value) {
  using namespace IFxLv2Atoms;
  // What an edit changes is more than the values: the copy for save() is
  // made whole again.
  auto edited = [this] {
    ++mGeneration;
    mDirty = true;
  };
  int32_t number = 0;
  uint32_t count = 0;
  if (key == mUrids.name) {
    const char* name = Text(value, mUrids.atomString, &count);
    if (!name) return false;
    CopyText(mName, name, count, sizeof mName);
    edited();
    return true;
  }
  if (key == mUrids.curveAction) {
    if (!Read(value, mUrids.atomInt, &number) || !mDesc.curveAction ||
        !mDesc.curveAction(mPlug, number))
      return false;
    // Some actions are not the same twice (noise): the editor shows the
    // plug-in's result.
    mTellState = mTellState || EditorListens();
    edited();
    return true;
  }
  if (key == mUrids.program) {
    if (!Read(value, mUrids.atomInt, &number) || !mChosen->ReadPreset(mPlug, number))
      return false;
    // As a preset of the host's: while the host plays, the change goes on
    // on the worker.
    Take(*mChosen, -1);
    Took(mChosen->Name());
    return true;
  }
  const bool curve = key == mUrids.curve && mDesc.setCurve;
  const bool view = key == mUrids.view && mDesc.setView;
  if (!curve && !view) return false;
  const void* items = Items(value, mUrids.atomVector, mUrids.atomDouble, sizeof(double), &count);
  const int want = curve ? mDesc.curveSize : mDesc.viewSize;
  if (!items || count != static_cast<uint32_t>(want)) return false;
  memcpy(mEditValues, items, sizeof(double) * count);
  for (uint32_t i = 0; i < count; ++i)
    if (!std::isfinite(mEditValues[i])) return false;
  if (curve) {
    mDesc.setCurve(mPlug, mEditValues, want);
    edited();
    return true;
  }
  // Where the editor stands is kept with the state, but is no change of the
  // program the host needs to save.
  if (mDesc.setView(mPlug, mEditValues, want)) edited();
  return false;
}

void IFxLv2::StartFile(int kind, const char* path, uint32_t len) {
  const size_t n = len;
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

// ---- The atom output

void IFxLv2::StartOutput() {
  mOutSeq = nullptr;
  if (!mNotifyOut || !mMap) return;
  // The host says how much room the port has in its atom's size.
  const uint32_t capacity = mNotifyOut->atom.size;
  if (capacity < sizeof(LV2_Atom_Sequence_Body)) {
    // Whatever the host reads there is an empty sequence, never garbage.
    mNotifyOut->atom.size = 0;
    mNotifyOut->atom.type = 0;
    return;
  }
  mNotifyOut->atom.type = mUrids.atomSequence;
  mNotifyOut->atom.size = sizeof(LV2_Atom_Sequence_Body);
  mNotifyOut->body.unit = 0;
  mNotifyOut->body.pad = 0;
  mOutSeq = mNotifyOut;
  mOutCapacity = capacity;
}

uint32_t IFxLv2::OutputRoom() const {
  if (!mOutSeq) return 0;
  const uint32_t used = mOutSeq->atom.size;
  return used < mOutCapacity ? mOutCapacity - used : 0;
}

LV2_Atom_Forge_Frame* IFxLv2::BeginEvent(LV2_URID otype) {
  lv2_atom_forge_set_buffer(&mForge, mScratch.data(), mScratch.size());
  if (!lv2_atom_forge_object(&mForge, &mEventFrame, 0, otype)) return nullptr;
  return &mEventFrame;
}

bool IFxLv2::PutEvent() {
  lv2_atom_forge_pop(&mForge, &mEventFrame);
  // The scratch room holds the largest event (Init).
  const LV2_Atom* atom = IFxLv2Atoms::AtomIn(mScratch.data(), mForge.offset);
  if (!atom) return false;
  const uint64_t body = sizeof(LV2_Atom) + uint64_t(atom->size);
  const uint64_t size = IFxLv2Atoms::Padded(sizeof(int64_t) + body);
  if (size > OutputRoom()) return false;
  // Byte by byte: some hosts hand a buffer aligned for 32-bit words only.
  uint8_t* at = reinterpret_cast<uint8_t*>(&mOutSeq->body) + mOutSeq->atom.size;
  const int64_t frames = 0;
  memcpy(at, &frames, sizeof frames);
  memcpy(at + sizeof frames, atom, body);
  memset(at + sizeof(int64_t) + body, 0, size - sizeof(int64_t) - body);
  mOutSeq->atom.size += static_cast<uint32_t>(size);
  return true;
}

void IFxLv2::WriteState() {
  // While the chain is lent the program is not all in: told once it is.
  if (!mTellState || !mMap || !mUrids.programEvent || mLent) return;
  // Too little room now: it goes out in a later block, whole. The event:
  // its time and header, the object's, then the chunk, the name and the
  // rate, each key with its value's header.
  using IFxLv2Atoms::Padded;
  const uint64_t need = 16 + 16 + (16 + Padded(uint64_t(mStateSize))) +
                        (16 + Padded(strlen(mName) + 1)) + (16 + 8);
  if (OutputRoom() < need) return;
  mTellChunk.Clear();
  if (!mPlug->SerializeState(&mTellChunk)) {
    mTellState = false;
    return;
  }
  const uint32_t size = static_cast<uint32_t>(mTellChunk.Size());
  if (!BeginEvent(mUrids.programEvent)) return;
  lv2_atom_forge_key(&mForge, mUrids.state);
  if (lv2_atom_forge_atom(&mForge, size, mUrids.atomChunk))
    lv2_atom_forge_write(&mForge, mTellChunk.GetBytes(), size);
  lv2_atom_forge_key(&mForge, mUrids.name);
  lv2_atom_forge_string(&mForge, mName, static_cast<uint32_t>(strlen(mName)));
  // The editor's texts that depend on the rate show the one the plug-in
  // runs at.
  lv2_atom_forge_key(&mForge, mUrids.sampleRate);
  lv2_atom_forge_float(&mForge, static_cast<float>(mRate));
  if (PutEvent()) mTellState = false;
}

void IFxLv2::WriteMeters() {
  if (!EditorListens() || !mDesc.meters || !mUrids.meters || !mUrids.metersEvent) return;
  // Only as many as fit now: the rest of the scope's entries wait for the
  // next block.
  const uint32_t overhead = 128;
  const uint32_t room = OutputRoom();
  if (room <= overhead) return;
  const int capacity = static_cast<int>(std::min<uint32_t>((room - overhead) / sizeof(float),
                                                           static_cast<uint32_t>(kMetersLen)));
  const int n = mDesc.meters(mPlug, &mMeterCursor, mMeters, capacity);
  if (n <= 0 || !BeginEvent(mUrids.metersEvent)) return;
  lv2_atom_forge_key(&mForge, mUrids.patchSequence);
  lv2_atom_forge_int(&mForge, mMeterReset);
  lv2_atom_forge_key(&mForge, mUrids.meters);
  lv2_atom_forge_vector(&mForge, sizeof(float), mUrids.atomFloat, static_cast<uint32_t>(n), mMeters);
  PutEvent();
}

void IFxLv2::WriteReplies() {
  WriteState();
  if (mTellChanged && BeginEvent(mUrids.stateChanged) && PutEvent()) mTellChanged = false;
  // In order; those that do not fit wait, in order, for the next block,
  // but one that would not fit the whole port goes nowhere.
  int sent = 0;
  for (; sent < mNumReplies; ++sent) {
    const Reply& r = mReplies[sent];
    const uint32_t len = static_cast<uint32_t>(strlen(r.text));
    const uint64_t need = 16 + 16 + (16 + 8) + (16 + IFxLv2Atoms::Padded(len + 1));
    if (need > mOutCapacity - sizeof(LV2_Atom_Sequence_Body)) continue;
    if (!BeginEvent(mUrids.patchSet)) break;
    lv2_atom_forge_key(&mForge, mUrids.patchProperty);
    lv2_atom_forge_urid(&mForge, r.kind >= 0 ? mUrids.files[r.kind] : mUrids.message);
    lv2_atom_forge_key(&mForge, mUrids.patchValue);
    if (r.kind >= 0)
      lv2_atom_forge_path(&mForge, r.text, len);
    else
      lv2_atom_forge_string(&mForge, r.text, len);
    if (!PutEvent()) break;
  }
  for (int i = sent; i < mNumReplies; ++i) mReplies[i - sent] = mReplies[i];
  mNumReplies -= sent;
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
  if (job->done) {
    // A file read into the program of the moment it was asked for changes
    // only what it holds: a curve file the curve, a program file the whole
    // program.
    Take(*job->program, job->kind);
    Took(job->program->Name());
    mTellState = mTellState || EditorListens();
    mTellChanged = true;
    QueueReply(job->kind, job->path);
  }
  // A refused file says why; one read in part, what it lacked.
  if (job->reason[0]) QueueReply(-1, job->reason);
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
  job->done = job->program->ReadFile(job->kind, job->path, &reason);
  if (!job->done && reason.empty()) reason = "The file could not be read.";
  // A file read with something to say (what it lacked) says it too.
  CopyText(job->reason, reason.c_str(), reason.size(), sizeof job->reason);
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

namespace {

// The host's state features for paths; null members for those it lacks.
struct PathFeatures {
  const LV2_State_Map_Path* map = nullptr;
  const LV2_State_Free_Path* free = nullptr;
  explicit PathFeatures(const LV2_Feature* const* features) {
    for (int i = 0; features && features[i]; ++i) {
      const LV2_Feature* f = features[i];
      if (!f->URI || !f->data) continue;
      if (!strcmp(f->URI, LV2_STATE__mapPath))
        map = static_cast<const LV2_State_Map_Path*>(f->data);
      else if (!strcmp(f->URI, LV2_STATE__freePath))
        free = static_cast<const LV2_State_Free_Path*>(f->data);
    }
  }
  // What the host made of a path, as it asks to free it.
  void Release(char* path) const {
    if (!path) return;
    if (free && free->free_path)
      free->free_path(free->handle, path);
    else
      ::free(path);
  }
};

}  // namespace

LV2_State_Status IFxLv2::Save(LV2_State_Store_Function store, LV2_State_Handle handle,
                              const LV2_Feature* const* features) {
  if (!mMap) return LV2_STATE_ERR_NO_FEATURE;
  if (!store) return LV2_STATE_ERR_UNKNOWN;
  std::unique_ptr<IFxLv2Program> program(mDesc.newProgram());
  if (!program) return LV2_STATE_ERR_UNKNOWN;
  std::string ports;
  {
    std::lock_guard<std::mutex> lock(mSaveMutex);
    if (mMiddle.load(std::memory_order_acquire) & 4)
      mFront = mMiddle.exchange(mFront, std::memory_order_acq_rel) & 3;
    const Snap& s = mSnaps[mFront];
    program->CopyFrom(*s.program);
    ports = PortBytes(s.ports);
  }
  // The files the program remembers go beside it, through the host's
  // paths; the state itself names none.
  std::unique_ptr<IFxLv2Program> bare(mDesc.newProgram());
  if (!bare) return LV2_STATE_ERR_UNKNOWN;
  bare->CopyFrom(*program);
  for (int k = 0; k < mDesc.nFileKinds; ++k) bare->SetFile(k, "");
  // The state is written here, on the host's thread, never by run().
  ByteChunk chunk;
  if (!bare->WriteState(&chunk)) return LV2_STATE_ERR_UNKNOWN;
  // Every number in the state is little-endian, the texts are bytes: the
  // state reads the same on any machine.
  const uint32_t flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
  LV2_State_Status status = store(handle, mUrids.state, chunk.GetBytes(),
                                  static_cast<size_t>(chunk.Size()), mUrids.atomChunk, flags);
  if (status != LV2_STATE_SUCCESS) return status;
  const std::string name = program->Name();
  status = store(handle, mUrids.name, name.c_str(), name.size() + 1, mUrids.atomString, flags);
  if (status != LV2_STATE_SUCCESS) return status;
  return SaveExtras(store, handle, features, ports, *program);
}

LV2_State_Status IFxLv2::SaveExtras(LV2_State_Store_Function store, LV2_State_Handle handle,
                                    const LV2_Feature* const* features, const std::string& ports,
                                    const IFxLv2Program& program) {
  LV2_State_Status status = LV2_STATE_SUCCESS;
  if (mUrids.ports)
    status = store(handle, mUrids.ports, ports.data(), ports.size(), mUrids.atomChunk,
                   LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
  // Each file as a path the host maps (abstract, so that a session moved
  // with its files, or one whose files the host copied in, finds them),
  // or as it is when the host maps none. A path is no portable value.
  const PathFeatures paths(features);
  for (int k = 0; k < mDesc.nFileKinds && status == LV2_STATE_SUCCESS; ++k) {
    const char* path = program.File(k);
    if (!path || !path[0]) continue;
    char* mapped = paths.map && paths.map->abstract_path
                       ? paths.map->abstract_path(paths.map->handle, path)
                       : nullptr;
    const char* stored = mapped ? mapped : path;
    status = store(handle, mUrids.files[k], stored, strlen(stored) + 1, mUrids.atomPath,
                   LV2_STATE_IS_POD);
    paths.Release(mapped);
  }
  return status;
}

LV2_State_Status IFxLv2::Restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle,
                                 const LV2_Feature* const* features) {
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
  RestoreExtras(retrieve, handle, features, p.get());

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

void IFxLv2::PortRange(int index, float* lo, float* hi) const {
  const IFxLv2Control& c = mDesc.controls[index];
  const IParam* p = mPlug->GetParam(c.param);
  const float a = PortValue(c, p->GetMin(), p->GetMin());
  const float b = PortValue(c, p->GetMax(), p->GetMin());
  *lo = std::min(a, b);
  *hi = std::max(a, b);
}

void IFxLv2::RestoreExtras(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle,
                           const LV2_Feature* const* features, Program* p) {
  const size_t n = static_cast<size_t>(mDesc.nControls);
  // Port values of another length or type are someone else's: left out.
  auto ports = [&](LV2_URID key) {
    size_t size = 0;
    uint32_t type = 0, flags = 0;
    const void* data = key ? retrieve(handle, key, &size, &type, &flags) : nullptr;
    if (!data || type != mUrids.atomChunk || size != n * sizeof(float)) return false;
    p->ports.resize(n);
    PortsFromBytes(data, &p->ports);
    return true;
  };
  if (!ports(mUrids.ports) && ports(mUrids.oldPorts)) {
    // An older release's ports showed other values: a host sets them as
    // they were saved, which leaves the state's program as it is, or
    // brought into the ports' ranges, which does too; or, where its own
    // record of them is newer than the state's, as that release's ports
    // showed them (see mOldPorts).
    p->oldPorts = true;
    p->altPorts.resize(n);
    for (size_t i = 0; i < n; ++i) {
      const IFxLv2Control& c = mDesc.controls[i];
      if (c.inverted) {
        // The host's bypass has the place of the effect's own bypass port
        // of that release, whose value a host may set there (Ardour does);
        // one that knows no value for it sets it on.
        const IParam* param = mPlug->GetParam(c.param);
        p->altPorts[i] = PortValue(c, param->GetDefault(), param->GetMin());
        continue;
      }
      float lo, hi;
      PortRange(static_cast<int>(i), &lo, &hi);
      const float v = p->ports[i];
      p->altPorts[i] = v < lo ? lo : (v > hi ? hi : v);
    }
  }
  // The files the state names, where the host says they are now.
  const PathFeatures paths(features);
  for (int k = 0; k < mDesc.nFileKinds; ++k) {
    size_t size = 0;
    uint32_t type = 0, flags = 0;
    const char* data =
        static_cast<const char*>(retrieve(handle, mUrids.files[k], &size, &type, &flags));
    if (!data || (type != mUrids.atomPath && type != mUrids.atomString) || !size ||
        !memchr(data, 0, size))
      continue;
    char* mapped = paths.map && paths.map->absolute_path
                       ? paths.map->absolute_path(paths.map->handle, data)
                       : nullptr;
    p->program->SetFile(k, mapped ? mapped : data);
    paths.Release(mapped);
  }
}

void IFxLv2::TakeExtras(const Program& p) {
  for (int i = 0; i < mDesc.nControls; ++i)
    mAltPort[i] = p.altPorts.empty() ? NAN : p.altPorts[static_cast<size_t>(i)];
  mOldPorts = p.oldPorts;
}

void IFxLv2::FreeRetired() {
  Program* p = mRetired.exchange(nullptr, std::memory_order_acquire);
  while (p) {
    Program* next = p->next;
    delete p;
    p = next;
  }
}
