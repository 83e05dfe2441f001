/*
 * Binds a plug-in to the standalone host. The constructor connects every input and output channel,
 * sets a block size of 1024, names the host and registers itself as the plug-in's host callbacks;
 * the destructor takes that back only if it is still the one registered. Editor resizes fit the
 * host's window, and MIDI leaves as raw bytes through the host's RtMidiOut, with channel messages
 * moved to the host's output channel. IFxStandalone owns one of these as a member, built after its
 * IFxBase base, so the plug-in exists before the host is attached to it.
 */
#include "IFxStandalone.h"

#include <RtMidi.h>

IFxStandaloneHost::IFxStandaloneHost(IFxBase* plug, const IFxInstanceInfo& instanceInfo)
    : mPlug(plug),
      mBundleID(instanceInfo.mBundleID),
      mMidiOut(instanceInfo.mMidiOut),
      mMidiOutChan(instanceInfo.mMidiOutChan) {
  mPlug->SetInputChannelConnections(0, mPlug->NInChannels(), true);
  mPlug->SetOutputChannelConnections(0, mPlug->NOutChannels(), true);
  mPlug->SetBlockSize(1024);
  mPlug->SetHost("standalone", mPlug->GetEffectVersion(false));
  mPlug->SetHostCallbacks(this);
}

IFxStandaloneHost::~IFxStandaloneHost() {
  if (mPlug->GetHostCallbacks() == this) mPlug->SetHostCallbacks(nullptr);
}

void IFxStandaloneHost::ResizeGraphics(int w, int h) {
  if (!mPlug->GetParamView() || !mHostWindow) return;
  int left = 0, top = 0, right = 0, bottom = 0;
  if (!mHostWindow->GetFrame(&left, &top, &right, &bottom)) return;
  // The frame's bottom edge stays put and the window grows or shrinks above it. E.g. bottom 800
  // and h 400 give y = 800 - 22 - 400 = 378 and a height of 422.
  mHostWindow->SetFrame(left, bottom - kTitleBarHeight - h, w, h + kTitleBarHeight);
  mPlug->OnWindowResize();
}

bool IFxStandaloneHost::SendMidiMsg(IMidiMsg* msg) {
  if (!mPlug->DoesMIDI() || !msg) return false;
  IMidiMsg out = *msg;
  // A missing channel pointer, or 0, leaves every message's own channel as it is; values outside
  // 1..16 do the same.
  const int channel = mMidiOutChan ? *mMidiOutChan : 0;
  // System messages carry no channel: their status byte stays as it is.
  const IMidiMsg::EStatusMsg kind = out.StatusMsg();
  if (channel >= 1 && channel <= 16 && kind != IMidiMsg::kNone)
    out.mStatus = static_cast<uint8_t>((kind << 4) | (channel - 1));
  const unsigned char bytes[3] = {out.mStatus, out.mData1, out.mData2};
  return SendBytes(bytes, 3);
}

bool IFxStandaloneHost::SendSysEx(ISysEx* msg) {
  if (!msg || !msg->mData || msg->mSize <= 0) return false;
  return SendBytes(msg->mData, msg->mSize);
}

bool IFxStandaloneHost::SendBytes(const unsigned char* bytes, int size) {
  if (!mMidiOut) return false;
  try {
    static_cast<RtMidiOut*>(mMidiOut)->sendMessage(bytes, static_cast<size_t>(size));
  } catch (const RtMidiError&) {
    // A port that went away must not take the MIDI thread down with it.
    return false;
  }
  return true;
}

IFxStandalone::IFxStandalone(const IFxInstanceInfo& instanceInfo, int nParams,
                             const char* channelIOStr, int nPresets, const char* effectName,
                             const char* productName, const char* mfrName, int vendorVersion,
                             int uniqueID, int mfrID, int latency, bool plugDoesMidi,
                             bool plugDoesChunks, bool thirdFlag, int)
    : IFxBase(nParams, channelIOStr, nPresets, effectName, productName, mfrName, vendorVersion,
              uniqueID, mfrID, latency, plugDoesMidi, plugDoesChunks, thirdFlag, kAPIStandalone),
      mStandaloneHost(this, instanceInfo) {}
