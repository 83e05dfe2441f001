#pragma once

// The standalone host's side of a plug-in: every channel connected, a block
// size of 1024, the host identified as "standalone", MIDI going out through
// the host's output port, and the host's main window fitted around the
// editor. Any plug-in made on the framework's base runs in it: the host
// makes one of these for it (IFxStandaloneHost), or the plug-in is made for
// this host alone (IFxStandalone).

#include "IFxBase.h"
#include "kitstring.h"

// What the host hands the plug-in's side.
struct IFxInstanceInfo {
  KIT_String mBundleID;
  void* mMidiOut = nullptr;                // the host's RtMidiOut; not owned
  unsigned short* mMidiOutChan = nullptr;  // 0 = every channel, else 1..16
};

// The host's main window, as far as the plug-in resizes it. The host adapts
// its window to this; the framework never reaches the windowing layer itself.
class IFxHostWindow {
public:
  virtual ~IFxHostWindow() {}
  virtual bool GetFrame(int* left, int* top, int* right, int* bottom) = 0;
  virtual void SetFrame(int x, int y, int w, int h) = 0;
};

class IFxStandaloneHost : public IFxHost {
public:
  // Height of the main window's title bar.
  static const int kTitleBarHeight = 22;

  // Prepares the plug-in for the host and becomes its host; the plug-in
  // outlives this object.
  IFxStandaloneHost(IFxBase* plug, const IFxInstanceInfo& instanceInfo);
  ~IFxStandaloneHost() override;
  IFxStandaloneHost(const IFxStandaloneHost&) = delete;
  IFxStandaloneHost& operator=(const IFxStandaloneHost&) = delete;

  // Fits the host's main window around an editor of w x h, title bar
  // included; nothing while the plug-in shows no editor.
  void ResizeGraphics(int w, int h) override;
  // Sends nothing and returns false unless the plug-in does MIDI; rewrites the
  // channel of channel messages to the host's output channel.
  bool SendMidiMsg(IMidiMsg* msg) override;
  bool SendSysEx(ISysEx* msg) override;

  const char* GetBundleID() const { return mBundleID.Get(); }
  void SetHostWindow(IFxHostWindow* window) { mHostWindow = window; }

private:
  bool SendBytes(const unsigned char* bytes, int size);

  IFxBase* mPlug;
  KIT_String mBundleID;
  void* mMidiOut;
  unsigned short* mMidiOutChan;
  IFxHostWindow* mHostWindow = nullptr;
};

// A plug-in made for the standalone host alone: its host's side is its own.
class IFxStandalone : public IFxBase {
public:
  static const int kTitleBarHeight = IFxStandaloneHost::kTitleBarHeight;

  IFxStandalone(const IFxInstanceInfo& instanceInfo, int nParams, const char* channelIOStr,
                int nPresets, const char* effectName, const char* productName, const char* mfrName,
                int vendorVersion, int uniqueID, int mfrID, int latency, bool plugDoesMidi,
                bool plugDoesChunks, bool thirdFlag, int nSideChainChans);

  const char* GetBundleID() const { return mStandaloneHost.GetBundleID(); }
  void SetHostWindow(IFxHostWindow* window) { mStandaloneHost.SetHostWindow(window); }

private:
  IFxStandaloneHost mStandaloneHost;
};
