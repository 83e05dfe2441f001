#include "IFxLv2.h"

#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "IFxLv2Atoms.h"

namespace {

// A host's maximum block length beyond this is taken as this: the buffers
// stay of a sane size, longer blocks run in pieces.
const int kMaxPreparedBlock = 65536;

// What the worker is given: the framework's own job (the log's lines) or
// the effect's, behind this head.
enum : uint32_t { kLogJob = 1, kEffectJob = 2 };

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

// The features a call is given, by URI.
const void* Feature(const LV2_Feature* const* features, const char* uri) {
  for (int i = 0; features && features[i]; ++i)
    if (features[i]->URI && features[i]->data && !strcmp(features[i]->URI, uri))
      return features[i]->data;
  return nullptr;
}

// The host's state features for paths; null members for those it lacks.
struct PathFeatures {
  const LV2_State_Map_Path* map = nullptr;
  const LV2_State_Free_Path* free = nullptr;
  explicit PathFeatures(const LV2_Feature* const* features)
      : map(static_cast<const LV2_State_Map_Path*>(Feature(features, LV2_STATE__mapPath))),
        free(static_cast<const LV2_State_Free_Path*>(Feature(features, LV2_STATE__freePath))) {}
  // What the host made of a path, as it asks to free it.
  void Release(char* path) const {
    if (!path) return;
    if (free && free->free_path)
      free->free_path(free->handle, path);
    else
      ::free(path);
  }
};

void CopyText(char* dest, const char* src, size_t destSize) {
  if (!destSize) return;
  size_t len = strnlen(src, destSize - 1);
  memcpy(dest, src, len);
  dest[len] = 0;
}

}  // namespace

IFxLv2::IFxLv2(const IFxLv2Control* controls, int nControls, double rate, int nSettings)
    : mControls(controls), mNumControls(nControls), mRate(rate), mNumSettings(nSettings) {}

IFxLv2::~IFxLv2() {
  WriteLog();
  for (int c = 0; c < 2; ++c)
    if (mOutBuf[c] != mInBuf[c]) delete[] mOutBuf[c];
  if (mAlignedIn != reinterpret_cast<uint64_t*>(mInBuf[0])) delete[] mAlignedIn;
  delete[] mInBuf[0];
}

bool IFxLv2::RateAccepted(double rate, const char* effect, const LV2_Feature* const* features) {
  if (std::isfinite(rate) && rate >= kMinRate && rate <= kMaxRate) return true;
  // The rate as it came: a NaN or an infinity named as such, the number
  // whole.
  char got[64];
  if (std::isnan(rate))
    snprintf(got, sizeof got, "NaN");
  else if (std::isinf(rate))
    snprintf(got, sizeof got, "%sinfinity", rate < 0 ? "minus " : "");
  else
    snprintf(got, sizeof got, "%.17g Hz", rate);
  const LV2_Log_Log* log = static_cast<const LV2_Log_Log*>(Feature(features, LV2_LOG__log));
  const LV2_URID_Map* map = static_cast<const LV2_URID_Map*>(Feature(features, LV2_URID__map));
  if (log && log->printf && map && map->map)
    log->printf(log->handle, map->map(map->handle, LV2_LOG__Error),
                "%s: a sample rate of %s is not one it plays at (%.0f to %.0f Hz).\n", effect, got,
                kMinRate, kMaxRate);
  else
    fprintf(stderr, "%s: a sample rate of %s is not one it plays at (%.0f to %.0f Hz).\n", effect,
            got, kMinRate, kMaxRate);
  return false;
}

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

LV2_URID IFxLv2::Map(const char* uri) const {
  return mMap && uri ? mMap->map(mMap->handle, uri) : LV2_URID(0);
}

bool IFxLv2::Init(const LV2_Feature* const* features) {
  mMap = static_cast<LV2_URID_Map*>(const_cast<void*>(Feature(features, LV2_URID__map)));
  mSchedule =
      static_cast<LV2_Worker_Schedule*>(const_cast<void*>(Feature(features, LV2_WORKER__schedule)));
  mLog = static_cast<const LV2_Log_Log*>(Feature(features, LV2_LOG__log));
  // A host that maps no URIs (one that ignores the plug-in's required
  // features) still gets sound; messages and state then need URIs it
  // cannot give, and are left out.
  if (mMap && !mMap->map) mMap = nullptr;
  if (mSchedule && !mSchedule->schedule_work) mSchedule = nullptr;
  if (mLog && !mLog->printf) mLog = nullptr;

  Urids& u = mUrids;
  u.atomPath = Map(LV2_ATOM__Path);
  u.atomString = Map(LV2_ATOM__String);
  u.atomChunk = Map(LV2_ATOM__Chunk);
  u.atomUrid = Map(LV2_ATOM__URID);
  u.atomUri = Map(LV2_ATOM__URI);
  u.atomObject = Map(LV2_ATOM__Object);
  u.atomSequence = Map(LV2_ATOM__Sequence);
  u.atomInt = Map(LV2_ATOM__Int);
  u.atomLong = Map(LV2_ATOM__Long);
  u.atomBool = Map(LV2_ATOM__Bool);
  u.atomDouble = Map(LV2_ATOM__Double);
  u.atomFloat = Map(LV2_ATOM__Float);
  u.atomVector = Map(LV2_ATOM__Vector);
  u.patchSet = Map(LV2_PATCH__Set);
  u.patchGet = Map(LV2_PATCH__Get);
  u.patchProperty = Map(LV2_PATCH__property);
  u.patchValue = Map(LV2_PATCH__value);
  u.patchSubject = Map(LV2_PATCH__subject);
  u.patchSequence = Map(LV2_PATCH__sequenceNumber);
  u.stateChanged = Map(LV2_STATE__StateChanged);
  u.sampleRate = Map(LV2_PARAMETERS__sampleRate);
  u.bufMaxBlock = Map(LV2_BUF_SIZE__maxBlockLength);
  u.logError = Map(LV2_LOG__Error);
  u.logTrace = Map(LV2_LOG__Trace);
  u.logWarning = Map(LV2_LOG__Warning);
  mSequenceSizeKey = Map(LV2_BUF_SIZE__sequenceSize);
  if (mMap) lv2_atom_forge_init(&mForge, mMap);
  if (const void* options = Feature(features, LV2_OPTIONS__options)) ReadOptions(options);

  // Each block's frames are written in before they are read: left as they
  // come, untouched until the blocks use them.
  const size_t block = static_cast<size_t>(mMaxBlock);
  mInBuf[0] = new double[2 * block];
  mInBuf[1] = mInBuf[0] + block;
  for (int c = 0; c < 2; ++c) mOutBuf[c] = ProcessesInPlace() ? mInBuf[c] : new double[block];
  // A message is copied (from a host's misaligned sequence) and taken
  // before the block's input is written: the input's room holds the copy
  // when it is large enough.
  mAlignedIn = 2 * block * sizeof(double) >= static_cast<size_t>(kAtomPortSize)
                   ? reinterpret_cast<uint64_t*>(mInBuf[0])
                   : new uint64_t[kAtomPortSize / sizeof(uint64_t)];
  mControlPorts.assign(static_cast<size_t>(mNumControls), nullptr);
  // No port is seen before the first block: it takes each one the host
  // holds then, whatever its value.
  mLastPort.assign(static_cast<size_t>(mNumControls), NAN);
  mKeptPort.assign(static_cast<size_t>(mNumControls), NAN);
  mSettingPorts.assign(static_cast<size_t>(mNumSettings), nullptr);
  mLastSetting.assign(static_cast<size_t>(mNumSettings), NAN);
  return Instantiate();
}

void IFxLv2::ReadOptions(const void* data) {
  for (const LV2_Options_Option* o = static_cast<const LV2_Options_Option*>(data); o->key; ++o) {
    if (!o->value) continue;
    long long n = 0;
    if (o->type == mUrids.atomInt && o->size == sizeof(int32_t))
      n = *static_cast<const int32_t*>(o->value);
    else if (o->type == mUrids.atomLong && o->size == sizeof(int64_t))
      n = *static_cast<const int64_t*>(o->value);
    if (o->key == mUrids.bufMaxBlock && n >= 1)
      mMaxBlock = n > kMaxPreparedBlock ? kMaxPreparedBlock : static_cast<int>(n);
    if (o->key == mSequenceSizeKey && n >= static_cast<long long>(sizeof(LV2_Atom_Sequence)))
      mSequenceRoom = static_cast<uint64_t>(n);
  }
}

void IFxLv2::ConnectPort(uint32_t port, void* data) {
  switch (port) {
    case kInLeft: mIn[0] = static_cast<const float*>(data); break;
    case kInRight: mIn[1] = static_cast<const float*>(data); break;
    case kOutLeft: mOut[0] = static_cast<float*>(data); break;
    case kOutRight: mOut[1] = static_cast<float*>(data); break;
    case kControlIn: mControlIn = static_cast<const LV2_Atom_Sequence*>(data); break;
    case kNotifyOut: mNotifyOut = static_cast<LV2_Atom_Sequence*>(data); break;
    case kLatencyOut: mLatencyOut = static_cast<float*>(data); break;
    default:
      if (port - kFirstControl < static_cast<uint32_t>(mNumControls))
        mControlPorts[port - kFirstControl] = static_cast<const float*>(data);
      else if (port - kFirstControl - mNumControls < static_cast<uint32_t>(mNumSettings))
        mSettingPorts[port - kFirstControl - mNumControls] = static_cast<const float*>(data);
      break;
  }
}

void IFxLv2::Activate() {
  WriteLog();
  // The block buffers' pages come in now, not in the first block of a
  // length the host has not run before.
  for (double* b : {mInBuf[0], mInBuf[1], mOutBuf[0], mOutBuf[1]})
    if (b && mMaxBlock > 0) memset(b, 0, sizeof(double) * static_cast<size_t>(mMaxBlock));
  Activated();
}

void IFxLv2::Deactivate() {
  Deactivated();
  WriteLog();
}

// ---- The audio thread

void IFxLv2::Run(uint32_t frames) {
  mInRun = true;
  StartBlock();
  StartOutput();
  // Ports that moved while the controls were closed moved before this
  // block's messages: taken first.
  if (ControlsOpen()) TakeKeptControls();
  ReadMessages();
  if (ControlsOpen()) ReadControls();
  else KeepControls();
  for (int i = 0; i < mNumSettings; ++i) {
    const float* port = mSettingPorts[static_cast<size_t>(i)];
    if (!port || std::isnan(*port) || *port == mLastSetting[static_cast<size_t>(i)]) continue;
    mLastSetting[static_cast<size_t>(i)] = *port;
    Setting(i, *port);
  }
  ProcessAudio(frames);
  EndBlock(frames);
  if (mLatencyOut) *mLatencyOut = static_cast<float>(Latency());
  // Lines said in this block go to the log through the worker.
  if (mLineHead.load(std::memory_order_relaxed) != mLineTail.load(std::memory_order_acquire) &&
      mSchedule && !mLogJobAsked.exchange(true, std::memory_order_acq_rel)) {
    const uint32_t job = kLogJob;
    if (mSchedule->schedule_work(mSchedule->handle, sizeof job, &job) != LV2_WORKER_SUCCESS)
      mLogJobAsked.store(false, std::memory_order_release);
  }
  mInRun = false;
}

void IFxLv2::ReadMessages() {
  if (!mMap || !mControlIn) return;
  // The host says how much it wrote in the sequence's header, and how large
  // its buffer is in its options (bufsz:sequenceSize); nothing beyond that
  // is read. A message larger than the plug-in takes (kAtomPortSize) is
  // passed over alone, by its size, without being read; the later ones are
  // read. Some hosts hand a buffer aligned for 32-bit words only: a message
  // is then read from a copy.
  LV2_Atom head;
  memcpy(&head, mControlIn, sizeof head);
  if (head.type != mUrids.atomSequence || head.size < sizeof(LV2_Atom_Sequence_Body)) return;
  const uint64_t total = std::min<uint64_t>(sizeof head + uint64_t(head.size), mSequenceRoom);
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(mControlIn);
  const bool aligned = reinterpret_cast<uintptr_t>(bytes) % alignof(LV2_Atom_Event) == 0;
  for (uint64_t at = sizeof(LV2_Atom_Sequence); total - at >= sizeof(LV2_Atom_Event) && at < total;) {
    LV2_Atom_Event ev;
    memcpy(&ev, bytes + at, sizeof ev);
    const uint64_t size = sizeof(LV2_Atom_Event) + uint64_t(ev.body.size);
    if (size > total - at) break;
    if (size > static_cast<uint64_t>(kAtomPortSize)) {
      Say(kLogWarning, "A message of %llu bytes was passed over: the plug-in reads messages of "
                       "up to %d bytes.",
          static_cast<unsigned long long>(ev.body.size), kAtomPortSize);
    } else {
      const uint8_t* event = bytes + at;
      if (!aligned) {
        memcpy(mAlignedIn, event, size);
        event = reinterpret_cast<const uint8_t*>(mAlignedIn);
      }
      const LV2_Atom* body = &reinterpret_cast<const LV2_Atom_Event*>(event)->body;
      if (const LV2_Atom_Object* obj = IFxLv2Atoms::AsObject(body, mUrids.atomObject)) {
        // A message about another plug-in is not for this one.
        if (IsForThis(IFxLv2Atoms::Get(obj, mUrids.patchSubject))) Message(obj);
      }
    }
    at += IFxLv2Atoms::Padded(size);
  }
}

void IFxLv2::SetSubject(const char* uri) {
  mSubject = Map(uri);
  const size_t n = strlen(uri);
  if (n < sizeof mSubjectUri) memcpy(mSubjectUri, uri, n + 1);
}

bool IFxLv2::IsForThis(const LV2_Atom* subject) const {
  if (!subject || !mSubject) return true;
  LV2_URID urid = 0;
  if (IFxLv2Atoms::Read(subject, mUrids.atomUrid, &urid)) return urid == mSubject;
  uint32_t len = 0;
  const char* uri = IFxLv2Atoms::Text(subject, mUrids.atomUri, &len);
  return uri && mSubjectUri[0] && len == strlen(mSubjectUri) && !memcmp(uri, mSubjectUri, len);
}

void IFxLv2::ReadControls() {
  for (int i = 0; i < mNumControls; ++i) {
    const float* port = mControlPorts[static_cast<size_t>(i)];
    if (!port) continue;
    mKeptPort[static_cast<size_t>(i)] = NAN;
    const float p = *port;
    if (p == mLastPort[static_cast<size_t>(i)] || std::isnan(p)) continue;
    mLastPort[static_cast<size_t>(i)] = p;
    Control(i, p);
  }
}

void IFxLv2::ForgetControls() {
  std::fill(mLastPort.begin(), mLastPort.end(), NAN);
}

void IFxLv2::KeepControls() {
  for (int i = 0; i < mNumControls; ++i)
    if (const float* port = mControlPorts[static_cast<size_t>(i)])
      mKeptPort[static_cast<size_t>(i)] = *port;
}

void IFxLv2::TakeKeptControls() {
  for (int i = 0; i < mNumControls; ++i) {
    const float p = mKeptPort[static_cast<size_t>(i)];
    mKeptPort[static_cast<size_t>(i)] = NAN;
    TakeControl(i, p);
  }
}

void IFxLv2::DropKeptControls() {
  std::fill(mKeptPort.begin(), mKeptPort.end(), NAN);
}

void IFxLv2::TakeControl(int index, float p) {
  if (std::isnan(p) || p == mLastPort[static_cast<size_t>(index)]) return;
  mLastPort[static_cast<size_t>(index)] = p;
  Control(index, p);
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
    Process(ins, outs, static_cast<int>(n));
    for (int c = 0; c < 2; ++c)
      if (mOut[c]) Convert(mOut[c] + done, mOutBuf[c], n);
    done += n;
  }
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

void IFxLv2::ReserveEvent(size_t bytes) {
  if (mScratch.size() < bytes) mScratch.assign(bytes, 0);
}

uint32_t IFxLv2::OutputRoom() const {
  if (!mOutSeq) return 0;
  const uint32_t used = mOutSeq->atom.size;
  return used < mOutCapacity ? mOutCapacity - used : 0;
}

LV2_Atom_Forge* IFxLv2::BeginEvent(LV2_URID otype) {
  if (!mOutSeq || mScratch.empty()) return nullptr;
  lv2_atom_forge_set_buffer(&mForge, mScratch.data(), mScratch.size());
  if (!lv2_atom_forge_object(&mForge, &mEventFrame, 0, otype)) return nullptr;
  return &mForge;
}

bool IFxLv2::PutEvent() {
  lv2_atom_forge_pop(&mForge, &mEventFrame);
  // The scratch room holds the largest event (ReserveEvent).
  const LV2_Atom* atom = IFxLv2Atoms::AtomIn(mScratch.data(), mForge.offset);
  if (!atom || !mOutSeq) return false;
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

// ---- The log

void IFxLv2::Say(ELogLevel level, const char* format, ...) {
  char text[kMessageLen];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (!mInRun) {
    WriteLog();
    WriteLine(level, text);
    return;
  }
  if (!mSchedule && mLog && mMap) {
    // No worker writes it later: a trace, which a host takes from any
    // thread, at once.
    mLog->printf(mLog->handle, mUrids.logTrace, "%s\n", text);
    return;
  }
  // The audio thread leaves it for a thread that may write.
  const uint32_t tail = mLineTail.load(std::memory_order_relaxed);
  if (tail - mLineHead.load(std::memory_order_acquire) >= static_cast<uint32_t>(kLines)) return;
  Line& line = mLines[tail % kLines];
  line.level = level;
  CopyText(line.text, text, sizeof line.text);
  mLineTail.store(tail + 1, std::memory_order_release);
}

void IFxLv2::WriteLine(int level, const char* text) const {
  if (mLog && mMap)
    mLog->printf(mLog->handle, level == kLogError ? mUrids.logError : mUrids.logWarning, "%s\n",
                 text);
  else
    fprintf(stderr, "%s\n", text);
}

void IFxLv2::WriteLog() {
  for (;;) {
    const uint32_t head = mLineHead.load(std::memory_order_relaxed);
    if (head == mLineTail.load(std::memory_order_acquire)) return;
    const Line& line = mLines[head % kLines];
    WriteLine(line.level, line.text);
    mLineHead.store(head + 1, std::memory_order_release);
  }
}

// ---- The worker

bool IFxLv2::Schedule(const void* job, uint32_t size) {
  if (!mSchedule) return false;
  uint8_t bytes[256];
  if (size + sizeof(uint32_t) > sizeof bytes) return false;
  const uint32_t kind = kEffectJob;
  memcpy(bytes, &kind, sizeof kind);
  memcpy(bytes + sizeof kind, job, size);
  return mSchedule->schedule_work(mSchedule->handle, size + sizeof kind, bytes) ==
         LV2_WORKER_SUCCESS;
}

bool IFxLv2::Respond(const void* answer, uint32_t size) {
  return mRespond && mRespond(mRespondHandle, size, answer) == LV2_WORKER_SUCCESS;
}

LV2_Worker_Status IFxLv2::Work(LV2_Worker_Respond_Function respond,
                               LV2_Worker_Respond_Handle handle, uint32_t size, const void* data) {
  if (!data || size < sizeof(uint32_t)) return LV2_WORKER_ERR_UNKNOWN;
  uint32_t kind;
  memcpy(&kind, data, sizeof kind);
  if (kind == kLogJob) {
    mLogJobAsked.store(false, std::memory_order_release);
    WriteLog();
    return LV2_WORKER_SUCCESS;
  }
  if (kind != kEffectJob || !respond) return LV2_WORKER_ERR_UNKNOWN;
  mRespond = respond;
  mRespondHandle = handle;
  WorkOn(static_cast<const uint8_t*>(data) + sizeof kind, size - sizeof kind);
  mRespond = nullptr;
  mRespondHandle = nullptr;
  WriteLog();
  return LV2_WORKER_SUCCESS;
}

LV2_Worker_Status IFxLv2::WorkResponse(uint32_t size, const void* data) {
  if (!data) return LV2_WORKER_ERR_UNKNOWN;
  const bool inRun = mInRun;
  mInRun = true;  // the audio thread's, as run() is
  WorkAnswered(data, size);
  mInRun = inRun;
  return LV2_WORKER_SUCCESS;
}

// ---- The state

LV2_State_Status IFxLv2::Save(LV2_State_Store_Function store, LV2_State_Handle handle,
                              const LV2_Feature* const* features) {
  WriteLog();
  if (!mMap) return LV2_STATE_ERR_NO_FEATURE;
  if (!store) return LV2_STATE_ERR_UNKNOWN;
  mStore = store;
  mStateHandle = handle;
  mStateFeatures = features;
  const LV2_State_Status status = SaveState();
  mStore = nullptr;
  mStateHandle = nullptr;
  mStateFeatures = nullptr;
  return status;
}

LV2_State_Status IFxLv2::Restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle,
                                 const LV2_Feature* const* features) {
  WriteLog();
  if (!mMap) return LV2_STATE_ERR_NO_FEATURE;
  if (!retrieve) return LV2_STATE_ERR_UNKNOWN;
  mRetrieve = retrieve;
  mStateHandle = handle;
  mStateFeatures = features;
  const LV2_State_Status status = RestoreState();
  mRetrieve = nullptr;
  mStateHandle = nullptr;
  mStateFeatures = nullptr;
  WriteLog();
  return status;
}

LV2_State_Status IFxLv2::Store(LV2_URID key, const void* data, size_t size, LV2_URID type,
                               bool portable) {
  if (!mStore || !key) return LV2_STATE_ERR_UNKNOWN;
  return mStore(mStateHandle, key, data, size, type,
                LV2_STATE_IS_POD | (portable ? LV2_STATE_IS_PORTABLE : 0));
}

IFxLv2::Property IFxLv2::Retrieve(LV2_URID key) const {
  Property p;
  if (!mRetrieve || !key) return p;
  uint32_t type = 0, flags = 0;
  p.data = mRetrieve(mStateHandle, key, &p.size, &type, &flags);
  p.type = type;
  if (!p.data) p.size = 0;
  return p;
}

LV2_State_Status IFxLv2::StorePath(LV2_URID key, const char* path) {
  // Abstract, so that a session moved with its files, or one whose files
  // the host copied in, finds them; as it is when the host maps none. A
  // path is no portable value.
  const PathFeatures paths(mStateFeatures);
  char* mapped = paths.map && paths.map->abstract_path
                     ? paths.map->abstract_path(paths.map->handle, path)
                     : nullptr;
  const char* stored = mapped ? mapped : path;
  const LV2_State_Status status = Store(key, stored, strlen(stored) + 1, mUrids.atomPath, false);
  paths.Release(mapped);
  return status;
}

std::string IFxLv2::RetrievePath(LV2_URID key) const {
  const Property p = Retrieve(key);
  const char* data = static_cast<const char*>(p.data);
  if (!data || (p.type != mUrids.atomPath && p.type != mUrids.atomString) || !p.size ||
      !memchr(data, 0, p.size))
    return std::string();
  const PathFeatures paths(mStateFeatures);
  char* mapped = paths.map && paths.map->absolute_path
                     ? paths.map->absolute_path(paths.map->handle, data)
                     : nullptr;
  std::string path = mapped ? mapped : data;
  paths.Release(mapped);
  return path;
}
