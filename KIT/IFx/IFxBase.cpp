/*
 * Implements the plug-in base: the constructor builds parameter and preset slots, parses the
 * channel I/O string, and creates one channel record per slot of mInData and mOutData, each record
 * pointing at its slot. A host either points those slots straight at its own double buffers, or,
 * for float audio, at per-channel scratch buffers sized by SetBlockSize. The process calls then
 * run ProcessDoubleReplacing on the slot arrays, and CopyOutputsToFloat writes the scratch output
 * back to the host's float buffers. The float paths never handle more frames than the scratch
 * holds, so SetBlockSize must come before them. Editor changes, state reads and the processing
 * entry run under mMutex.
 */
#include "IFxBase.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

int MinInt(int a, int b) {
  return a < b ? a : b;
}

// A zero-size buffer is skipped, so memset is never called on an empty block.
void ZeroBuf(KIT_TypedBuf<double>* buf) {
  if (buf->GetSize()) memset(buf->Get(), 0, sizeof(double) * static_cast<size_t>(buf->GetSize()));
}

// Resizes a channel's scratch buffer; a slot that pointed at the old block
// follows it to the new one.
void ResizeScratch(KIT_TypedBuf<double>* buf, double** slot, int frames) {
  // Checked before Resize, because the block may move; comparing afterwards against the new
  // address would miss a slot that still holds the old one.
  const bool slotOnScratch = slot && *slot == buf->Get();
  buf->Resize(frames, false);
  // New scratch frames start as silence rather than leftover samples.
  ZeroBuf(buf);
  if (slotOnScratch) *slot = buf->Get();
}

}  // namespace

IFxBase::IFxBase(int nParams, const char* channelIOStr, int nPresets, const char* effectName,
                 const char* productName, const char* mfrName, int vendorVersion, int uniqueID,
                 int mfrID, int latency, bool plugDoesMidi, bool plugDoesChunks, bool thirdFlag,
                 EAPI plugAPI)
    : mUniqueID(uniqueID),
      mMfrID(mfrID),
      mVersion(vendorVersion),
      mAPI(plugAPI),
      mHost(kHostUninit),
      mHostVersion(0),
      mStateChunks(plugDoesChunks),
      mThirdFlag(thirdFlag),
      mDoesMIDI(plugDoesMidi),
      mSpareFlag(false),
      mCurrentPresetIdx(0),
      mSampleRate(44100.0),
      mBlockSize(0),
      mLatency(latency) {
  for (int i = 0; i < nParams; ++i) {
    IParam* param = new IParam;
    // A failed Add deletes the object, so NParams counts only the parameters actually held.
    if (!mParams.Add(param)) delete param;
  }
  for (int i = 0; i < nPresets; ++i) {
    IPreset* preset = new IPreset;
    if (!mPresets.Add(preset)) delete preset;
  }

  IFxCopyText(mEffectName, effectName, kNameLen);
  IFxCopyText(mProductName, productName, kNameLen);
  IFxCopyText(mMfrName, mfrName, kNameLen);

  // "in-out" pairs separated by blanks, such as "1-1 2-2".
  int nIn = 0, nOut = 0;
  // Trace for "1-1 2-2": sscanf reads 1,1; strchr finds the blank and s moves to "2-2"; that reads
  // 2,2; strchr then returns null and the loop ends. A malformed token stops the parse, and a null
  // string gives no pairs and no channels.
  for (const char* s = channelIOStr; s;) {
    ChannelIO io;
    if (sscanf(s, "%d-%d", &io.mIn, &io.mOut) != 2) break;
    ChannelIO* added = new ChannelIO(io);
    if (!mChannelIO.Add(added)) delete added;
    // Channel counts are the largest counts of any pair, not their sum.
    if (io.mIn > nIn) nIn = io.mIn;
    if (io.mOut > nOut) nOut = io.mOut;
    s = strchr(s, ' ');
    if (s) ++s;
  }

  // Channel records point at their slots, so only as many as the data holds.
  mInData.Resize(nIn, false);
  mOutData.Resize(nOut, false);
  for (int i = 0; i < mInData.GetSize(); ++i) {
    InChannel* ch = new InChannel;
    // mSrc holds an address inside mInData, so mInData and mOutData must keep their size once
    // these records exist.
    ch->mSrc = mInData.Get() + i;
    *ch->mSrc = nullptr;
    if (!mInChannels.Add(ch)) delete ch;
  }
  for (int i = 0; i < mOutData.GetSize(); ++i) {
    OutChannel* ch = new OutChannel;
    ch->mDest = mOutData.Get() + i;
    *ch->mDest = nullptr;
    if (!mOutChannels.Add(ch)) delete ch;
  }
}

IFxBase::~IFxBase() {
  // Empty(true) deletes the owned objects as well as emptying the lists.
  mParams.Empty(true);
  mPresets.Empty(true);
  mInChannels.Empty(true);
  mOutChannels.Empty(true);
  mInputBusLabels.Empty(true);
  mOutputBusLabels.Empty(true);
  mChannelIO.Empty(true);
  // The presets gone, their shared bytes are no longer read.
  ReleaseSharedPresetBytes(mSharedPresets);
}

void IFxBase::Reset() {
  // The base only takes and releases the plug-in lock, and OnParamChange and OnActivate do the
  // same.
  KIT_MutexLock lock(&mMutex);
}

void IFxBase::OnParamChange(int) {
  KIT_MutexLock lock(&mMutex);
}

void IFxBase::OnActivate(bool) {
  KIT_MutexLock lock(&mMutex);
}

// Example with 1 input and 2 outputs: output 0 gets input 0, and output 1 is zeroed. Null output
// slots are skipped, and an input that is the same buffer as its output is left in place.
void IFxBase::ProcessDoubleReplacing(double** inputs, double** outputs, int nFrames) {
  if (!outputs || nFrames <= 0) return;
  const size_t bytes = sizeof(double) * static_cast<size_t>(nFrames);
  for (int i = 0; i < NOutChannels(); ++i) {
    double* out = outputs[i];
    if (!out) continue;
    // The inputs array may be null, or shorter than the outputs.
    const double* in = inputs && i < NInChannels() ? inputs[i] : nullptr;
    if (in) {
      if (in != out) memmove(out, in, bytes);
    } else {
      memset(out, 0, bytes);
    }
  }
}

void IFxBase::ProcessMidiMsg(IMidiMsg* msg) {
  SendMidiMsg(msg);
}

bool IFxBase::MidiNoteName(int, char* name) {
  if (name) name[0] = 0;
  return false;
}

// Reads NParams doubles from data+startPos, using memcpy because the bytes may be unaligned, so
// the caller must supply 8*n bytes. Each is compared as a float to within 1e-5. A stored magnitude
// above 3e38 is clamped first so the float conversion stays finite. A stored NaN fails the test
// through the negated comparison.
bool IFxBase::CompareState(const unsigned char* data, int startPos) {
  const int n = NParams();
  if (!n) return true;
  if (!data) return false;
  const unsigned char* p = data + startPos;
  for (int i = 0; i < n; ++i) {
    double stored;
    memcpy(&stored, p + 8 * i, sizeof(stored));
    const float a = static_cast<float>(GetParam(i)->Value());
    const float b = std::fabs(stored) > 3.0e38 ? static_cast<float>(std::copysign(3.0e38, stored))
                                               : static_cast<float>(stored);
    if (!(std::fabs(a - b) < 1e-5f)) return false;
  }
  return true;
}

void IFxBase::SetParameterFromGUI(int paramIdx, double normalizedValue) {
  IParam* param = GetParam(paramIdx);
  // NaN values and unknown indices are refused before the lock is taken.
  if (!param || std::isnan(normalizedValue)) return;
  KIT_MutexLock lock(&mMutex);
  // The value is set first, so the host and OnParamChange both see the new value.
  param->SetNormalized(normalizedValue);
  InformHostOfParamChange(paramIdx, normalizedValue);
  OnParamChange(paramIdx);
}

void IFxBase::RedrawParamControls() {
  // Values are passed plain, with normalized set to false.
  if (!mParamView) return;
  for (int i = 0; i < NParams(); ++i)
    mParamView->SetParameterFromPlug(i, GetParam(i)->Value(), false);
}

void IFxBase::LockMutexAndProcessDoubleReplacing(double** inputs, double** outputs, int nFrames) {
  // The lock is held for the whole block, so editor changes and state reads cannot interleave with
  // processing.
  KIT_MutexLock lock(&mMutex);
  ProcessDoubleReplacing(inputs, outputs, nFrames);
}

void IFxBase::SetBlockSize(int blockSize) {
  // A negative size is treated as zero. An unchanged size returns early, which keeps the scratch
  // contents.
  if (blockSize < 0) blockSize = 0;
  if (blockSize == mBlockSize) return;
  for (int i = 0; i < NInChannels(); ++i) {
    InChannel* ch = mInChannels.Get(i);
    // The slot is passed along so that a disconnected channel's slot follows its resized scratch
    // block.
    ResizeScratch(&ch->mScratchBuf, ch->mSrc, blockSize);
  }
  for (int i = 0; i < NOutChannels(); ++i) {
    OutChannel* ch = mOutChannels.Get(i);
    ResizeScratch(&ch->mScratchBuf, ch->mDest, blockSize);
  }
  mBlockSize = blockSize;
}

int IFxBase::GetEffectVersion(bool decimal) const {
  return decimal ? GetDecimalVersion(mVersion) : mVersion;
}

void IFxBase::GetEffectVersionStr(char* out) const {
  GetVersionStr(mVersion, out);
}

int IFxBase::GetHostVersion(bool decimal) {
  GetHost();
  return decimal ? GetDecimalVersion(mHostVersion) : mHostVersion;
}

void IFxBase::GetHostVersionStr(char* out) {
  GetHost();
  GetVersionStr(mHostVersion, out);
}

void IFxBase::SetHost(const char* host, int version) {
  mHost = LookUpHost(host);
  mHostVersion = version;
  OnHostIdentified();
}

void IFxBase::OnParamReset() {
  // Each base OnParamChange takes the plug-in lock in turn.
  for (int i = 0; i < NParams(); ++i) OnParamChange(i);
}

void IFxBase::DirtyParameters() {
  KIT_MutexLock lock(&mMutex);
  for (int i = 0; i < NParams(); ++i) InformHostOfParamChange(i, GetParam(i)->GetNormalized());
}

bool IFxBase::SendMidiMsgs(KIT_PtrList<IMidiMsg>* msgs) {
  bool all = true;
  // Sending continues after a failure, so every message is tried. A null list returns true.
  for (int i = 0; msgs && i < msgs->GetSize(); ++i)
    if (!SendMidiMsg(msgs->Get(i))) all = false;
  return all;
}

double IFxBase::GetSamplesPerBeat() {
  const double tempo = GetTempo();
  // Example: 48000 Hz at 120 BPM gives 48000*60/120 = 24000 samples per beat. A tempo of zero or
  // less gives 0.
  return tempo > 0.0 ? mSampleRate * 60.0 / tempo : 0.0;
}

bool IFxBase::GetChannelIO(int idx, int* nIn, int* nOut) const {
  const ChannelIO* io = mChannelIO.Get(idx);
  if (!io) return false;
  if (nIn) *nIn = io->mIn;
  if (nOut) *nOut = io->mOut;
  return true;
}

bool IFxBase::LegalIO(int nIn, int nOut) const {
  for (int i = 0; i < NChannelIO(); ++i) {
    const ChannelIO* io = mChannelIO.Get(i);
    // A negative count matches any count. With "1-1 2-2", LegalIO(-1, 2) is true.
    if ((nIn < 0 || nIn == io->mIn) && (nOut < 0 || nOut == io->mOut)) return true;
  }
  return false;
}

void IFxBase::LimitToStereoIO() {
  if (NInChannels() > 2) SetInputChannelConnections(2, NInChannels() - 2, false);
  if (NOutChannels() > 2) SetOutputChannelConnections(2, NOutChannels() - 2, true);
}

void IFxBase::SetInputChannelConnections(int idx, int n, bool connected) {
  // The range is clamped at both ends. With 4 channels, idx=2 and n=5 touch channels 2 and 3 only.
  const int end = MinInt(idx + n, NInChannels());
  for (int i = idx < 0 ? 0 : idx; i < end; ++i) {
    InChannel* ch = mInChannels.Get(i);
    ch->mConnected = connected;
    // A disconnected input's slot reads its own scratch block instead of a host buffer.
    if (!connected) *ch->mSrc = ch->mScratchBuf.Get();
  }
}

void IFxBase::SetOutputChannelConnections(int idx, int n, bool connected) {
  const int end = MinInt(idx + n, NOutChannels());
  for (int i = idx < 0 ? 0 : idx; i < end; ++i) {
    OutChannel* ch = mOutChannels.Get(i);
    ch->mConnected = connected;
    if (!connected) {
      *ch->mDest = ch->mScratchBuf.Get();
      // Clearing mFDest makes CopyOutputsToFloat skip this channel.
      ch->mFDest = nullptr;
    }
  }
}

bool IFxBase::IsInChannelConnected(int chIdx) const {
  const InChannel* ch = mInChannels.Get(chIdx);
  return ch && ch->mConnected;
}

bool IFxBase::IsOutChannelConnected(int chIdx) const {
  const OutChannel* ch = mOutChannels.Get(chIdx);
  return ch && ch->mConnected;
}

void IFxBase::SetInputLabel(int idx, const char* label) {
  if (InChannel* ch = mInChannels.Get(idx)) ch->mLabel.Set(label ? label : "");
}

void IFxBase::SetOutputLabel(int idx, const char* label) {
  if (OutChannel* ch = mOutChannels.Get(idx)) ch->mLabel.Set(label ? label : "");
}

const char* IFxBase::GetInputLabel(int idx) const {
  const InChannel* ch = mInChannels.Get(idx);
  return ch ? ch->mLabel.Get() : "";
}

const char* IFxBase::GetOutputLabel(int idx) const {
  const OutChannel* ch = mOutChannels.Get(idx);
  return ch ? ch->mLabel.Get() : "";
}

namespace {

void ReplaceBusLabel(KIT_PtrList<KIT_String>* labels, int idx, const char* label) {
  // The old label at idx is deleted first, so the new one takes its place.
  labels->Delete(idx, true);
  KIT_String* s = new KIT_String(label ? label : "");
  if (!labels->Insert(idx, s)) delete s;
}

}  // namespace

void IFxBase::SetInputBusLabel(int idx, const char* label) {
  // Only input buses 0 and 1 take labels; output buses take any non-negative index.
  if (idx == 0 || idx == 1) ReplaceBusLabel(&mInputBusLabels, idx, label);
}

void IFxBase::SetOutputBusLabel(int idx, const char* label) {
  if (idx >= 0) ReplaceBusLabel(&mOutputBusLabels, idx, label);
}

const char* IFxBase::GetInputBusLabel(int idx) const {
  const KIT_String* s = mInputBusLabels.Get(idx);
  return s ? s->Get() : "";
}

const char* IFxBase::GetOutputBusLabel(int idx) const {
  const KIT_String* s = mOutputBusLabels.Get(idx);
  return s ? s->Get() : "";
}

// Returns the smallest of nFrames and every scratch size. Example: 512 frames with 256-frame
// scratch gives 256. With no channels it returns nFrames, and a negative count gives 0.
int IFxBase::FramesInScratch(int nFrames) const {
  int n = nFrames < 0 ? 0 : nFrames;
  for (int i = 0; i < NInChannels(); ++i) n = MinInt(n, mInChannels.Get(i)->mScratchBuf.GetSize());
  for (int i = 0; i < NOutChannels(); ++i)
    n = MinInt(n, mOutChannels.Get(i)->mScratchBuf.GetSize());
  return n;
}

void IFxBase::AttachInputBuffers(int idx, int n, double** ppData, int) {
  if (!ppData) return;
  const int end = MinInt(idx + n, NInChannels());
  for (int i = idx < 0 ? 0 : idx; i < end; ++i) {
    InChannel* ch = mInChannels.Get(i);
    // The host array holds one pointer per connected channel, in order. With channel 1
    // disconnected, ppData[0] goes to channel 0 and ppData[1] to channel 2.
    if (ch->mConnected) *ch->mSrc = *ppData++;
  }
}

void IFxBase::AttachInputBuffers(int idx, int n, float** ppData, int nFrames) {
  if (!ppData) return;
  const int frames = FramesInScratch(nFrames);
  const int end = MinInt(idx + n, NInChannels());
  for (int i = idx < 0 ? 0 : idx; i < end; ++i) {
    InChannel* ch = mInChannels.Get(i);
    if (!ch->mConnected) continue;
    // The float source is converted into scratch. A null source leaves the scratch as it was, but
    // the slot still points at the scratch.
    const float* src = *ppData++;
    double* dst = ch->mScratchBuf.Get();
    if (src)
      for (int s = 0; s < frames; ++s) dst[s] = src[s];
    *ch->mSrc = dst;
  }
}

void IFxBase::AttachOutputBuffers(int idx, int n, double** ppData) {
  if (!ppData) return;
  const int end = MinInt(idx + n, NOutChannels());
  for (int i = idx < 0 ? 0 : idx; i < end; ++i) {
    OutChannel* ch = mOutChannels.Get(i);
    if (ch->mConnected) *ch->mDest = *ppData++;
  }
}

void IFxBase::AttachOutputBuffers(int idx, int n, float** ppData) {
  if (!ppData) return;
  const int end = MinInt(idx + n, NOutChannels());
  for (int i = idx < 0 ? 0 : idx; i < end; ++i) {
    OutChannel* ch = mOutChannels.Get(i);
    if (!ch->mConnected) continue;
    *ch->mDest = ch->mScratchBuf.Get();
    ch->mFDest = *ppData++;
  }
}

// When accumulating, the output is added into the host's float buffer for mixing; otherwise it
// overwrites it. nFrames must not exceed the scratch size, and the float callers ensure this
// through FramesInScratch.
void IFxBase::CopyOutputsToFloat(int nFrames, bool accumulate) {
  for (int i = 0; i < NOutChannels(); ++i) {
    OutChannel* ch = mOutChannels.Get(i);
    if (!ch->mConnected || !ch->mFDest) continue;
    const double* src = ch->mScratchBuf.Get();
    float* dst = ch->mFDest;
    if (accumulate)
      for (int s = 0; s < nFrames; ++s) dst[s] += static_cast<float>(src[s]);
    else
      for (int s = 0; s < nFrames; ++s) dst[s] = static_cast<float>(src[s]);
  }
}

void IFxBase::PassThroughBuffers(double, int nFrames) {
  // The qualified call always runs the base copy, never an override.
  IFxBase::ProcessDoubleReplacing(mInData.Get(), mOutData.Get(), nFrames);
}

void IFxBase::PassThroughBuffers(float, int nFrames) {
  const int frames = FramesInScratch(nFrames);
  // The 0.0 argument selects the double overload.
  PassThroughBuffers(0.0, frames);
  CopyOutputsToFloat(frames, false);
}

void IFxBase::ProcessBuffers(double, int nFrames) {
  ProcessDoubleReplacing(mInData.Get(), mOutData.Get(), nFrames);
}

void IFxBase::ProcessBuffers(float, int nFrames) {
  const int frames = FramesInScratch(nFrames);
  ProcessBuffers(0.0, frames);
  CopyOutputsToFloat(frames, false);
}

void IFxBase::ProcessBuffersAccumulating(float, int nFrames) {
  const int frames = FramesInScratch(nFrames);
  ProcessBuffers(0.0, frames);
  CopyOutputsToFloat(frames, true);
}

void IFxBase::ZeroScratchBuffers() {
  for (int i = 0; i < NInChannels(); ++i) ZeroBuf(&mInChannels.Get(i)->mScratchBuf);
  for (int i = 0; i < NOutChannels(); ++i) ZeroBuf(&mOutChannels.Get(i)->mScratchBuf);
}

bool IFxBase::SerializeParams(ByteChunk* chunk) {
  if (!chunk) return false;
  KIT_MutexLock lock(&mMutex);
  // The start size is kept so that a failed Put cuts the chunk back, leaving no partial state.
  const int start = chunk->Size();
  for (int i = 0; i < NParams(); ++i) {
    const double v = GetParam(i)->Value();
    if (chunk->Put(&v) < 0) {
      chunk->Resize(start);
      return false;
    }
  }
  return true;
}

int IFxBase::UnserializeParams(ByteChunk* chunk, int startPos) {
  KIT_MutexLock lock(&mMutex);
  const int n = NParams();
  // A negative position reads nothing: parameters are only re-announced, and the value is returned
  // so the caller's failure propagates.
  if (startPos < 0) {
    OnParamReset();
    return startPos;
  }
  // Everything is checked before anything changes, so a short chunk or a NaN
  // leaves every parameter as it was.
  if (!chunk || static_cast<long long>(startPos) + 8LL * n > chunk->Size()) return -1;
  for (int i = 0; i < n; ++i) {
    double v;
    chunk->Get(&v, startPos + 8 * i);
    if (std::isnan(v)) return -1;
  }
  int pos = startPos;
  for (int i = 0; i < n; ++i) {
    IParam* param = GetParam(i);
    double v = 0.0;
    pos = chunk->Get(&v, pos);
    // Stored values are clamped to each parameter's range and set as plain values.
    if (v < param->GetMin()) v = param->GetMin();
    if (v > param->GetMax()) v = param->GetMax();
    param->Set(v);
  }
  // Notification comes after every value is set, so each OnParamChange sees the whole new state.
  OnParamReset();
  return pos;
}
