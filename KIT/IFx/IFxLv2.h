#pragma once

// An LV2 plug-in as the framework offers it to any effect: the host's
// features, the ports, the conversion between the host's samples and the
// effect's, the messages of the atom input read whole and checked, the
// events of the atom output written whole, the worker's jobs, the state's
// properties and reasons said on the host's log. An effect derives from it
// and answers its hooks; it knows the effect only through them.
//
// Ports, in index order: audio in left and right, audio out left and
// right, the atom input (patch messages), the atom output (replies), the
// latency output, then one control input per exposed parameter.
//
// A control port carries the parameter's plain value (in its unit, as the
// effect maps it), or, for a stepped parameter of N steps, the step
// 0..N-1, the parameter then taking step / (N - 1) (counted from the other
// end for the host's bypass, lv2:enabled).
//
// Threads, as LV2 has them: the instantiation calls (instantiate, activate,
// deactivate, restore, cleanup) never run beside any other; run() and
// work_response() are the audio thread's, which waits for nothing,
// allocates nothing and makes no system call; work() runs on a thread that
// may wait, one job at a time; save() may run beside run() and work().

#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/core/lv2.h>
#include <lv2/log/log.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// How one parameter shows as a control port.
struct IFxLv2Control {
  int param;  // the parameter's index
  // 0: the port carries the plain value; 2 or more: the step.
  int steps;
  // A toggle the port shows the other way round (the host's bypass is on
  // at 0).
  bool inverted = false;
  // The plain value of a parameter value, and the value of a plain value;
  // null: the value itself.
  double (*plainOf)(int param, double value) = nullptr;
  double (*valueOf)(int param, double plain) = nullptr;
  // The parameter's range of values.
  double lo = 0.0, hi = 1.0;
};

class IFxLv2 {
public:
  enum EPort : uint32_t {
    kInLeft = 0,
    kInRight,
    kOutLeft,
    kOutRight,
    kControlIn,
    kNotifyOut,
    kLatencyOut,
    kFirstControl,
  };
  // Frames prepared when the host names no maximum block length; longer
  // blocks are run in pieces of this many.
  static const int kDefaultMaxBlock = 8192;
  // Room the atom ports need: a whole state travels through them. No more
  // of the input sequence is read, whatever its header claims.
  static const int kAtomPortSize = 65536;
  // Text of a reply or of a line on the log, terminator included; longer
  // ones are cut.
  static const int kMessageLen = 512;
  // Rates an effect is made for.
  static constexpr double kMinRate = 22050.0;
  static constexpr double kMaxRate = 192000.0;

  // nSettings: control ports after the parameters' that set something of
  // the instance outside its parameters (Setting).
  IFxLv2(const IFxLv2Control* controls, int nControls, double rate, int nSettings = 0);
  virtual ~IFxLv2();
  IFxLv2(const IFxLv2&) = delete;
  IFxLv2& operator=(const IFxLv2&) = delete;

  // Why an instance cannot be made, on the host's log (or standard error),
  // and false; true for a rate the effect plays at.
  static bool RateAccepted(double rate, const char* effect, const LV2_Feature* const* features);

  // The descriptor's calls. Init reads the features and calls Instantiate;
  // false: the instance cannot be used.
  bool Init(const LV2_Feature* const* features);
  void ConnectPort(uint32_t port, void* data);
  void Activate();
  void Deactivate();
  void Run(uint32_t frames);
  // features: the host's state features (state:mapPath, state:freePath),
  // or null.
  LV2_State_Status Save(LV2_State_Store_Function store, LV2_State_Handle handle,
                        const LV2_Feature* const* features = nullptr);
  LV2_State_Status Restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle,
                           const LV2_Feature* const* features = nullptr);
  LV2_Worker_Status Work(LV2_Worker_Respond_Function respond, LV2_Worker_Respond_Handle handle,
                         uint32_t size, const void* data);
  LV2_Worker_Status WorkResponse(uint32_t size, const void* data);

  // The control port value that shows a parameter value, and back.
  static float PortValue(const IFxLv2Control& control, double value, double fallback);
  static double ParamValue(const IFxLv2Control& control, float port, double lo, double hi);

  // A property's value as a state holds it: what save() stores, what
  // restore() retrieves (null data: none).
  struct Property {
    const void* data = nullptr;
    size_t size = 0;
    LV2_URID type = 0;
  };

protected:
  // ---- Hooks of the effect.
  // After the features are read: false when the effect cannot be made.
  virtual bool Instantiate() = 0;
  virtual void Activated() {}
  virtual void Deactivated() {}
  // The audio thread, in this order within run(): the worker's answers
  // (WorkAnswered, from the host's work_response), StartBlock, each message
  // of the atom input (Message, checked whole and meant for this plug-in),
  // then, when ControlsOpen, each control port that moved (Control), then
  // Process on at most MaxBlock() frames at a time, then EndBlock, where
  // the atom output takes events (BeginEvent is null without it).
  virtual void StartBlock() {}
  virtual void Message(const LV2_Atom_Object* obj) = 0;
  virtual bool ControlsOpen() { return true; }
  virtual void Control(int index, float value) = 0;
  // A setting port that moved (and each one the host holds at the first
  // block), whether or not the controls are open.
  virtual void Setting(int /*index*/, float /*value*/) {}
  // What a setting port holds now (NaN while it is not connected), for a
  // look before the first block.
  float SettingPort(int index) const {
    const float* port = index >= 0 && index < mNumSettings ? mSettingPorts[static_cast<size_t>(index)]
                                                           : nullptr;
    return port ? *port : NAN;
  }
  virtual void Process(double** in, double** out, int frames) = 0;
  // True for an effect whose Process() may write its output over its
  // input (out[c] == in[c]): the layer then keeps one pair of block
  // buffers, not two.
  virtual bool ProcessesInPlace() const { return false; }
  virtual void EndBlock(uint32_t frames) = 0;
  virtual int Latency() { return 0; }
  // The worker's thread: a job as Schedule gave it; answer with Respond.
  virtual void WorkOn(const void* job, uint32_t size) = 0;
  virtual void WorkAnswered(const void* answer, uint32_t size) = 0;
  // The state: Store each property; Retrieve them. Restore's status is the
  // effect's.
  virtual LV2_State_Status SaveState() = 0;
  virtual LV2_State_Status RestoreState() = 0;

  // ---- What the framework offers the effect.
  LV2_URID Map(const char* uri) const;
  // The plug-in's own URI: a message whose patch:subject names another is
  // not read.
  void SetSubject(const char* uri);
  double Rate() const { return mRate; }
  int MaxBlock() const { return mMaxBlock; }
  bool HasWorker() const { return mSchedule != nullptr; }
  const IFxLv2Control& ControlOf(int index) const { return mControls[index]; }
  int NumControls() const { return mNumControls; }
  // The port's value as last seen (Control), and set so (a port restored
  // with a state is seen as it was saved). NaN: not seen since the effect's
  // value changed beneath it; the next block takes the port, whatever it
  // holds.
  float SeenControl(int index) const { return mLastPort[index]; }
  void SeeControl(int index, float value) { mLastPort[index] = value; }
  void ForgetControls();
  // The ports that moved in blocks whose controls were not open, as the
  // last of those blocks saw them, taken now (Control): at the start of the
  // first block whose controls are open, or off the audio thread while no
  // block runs (deactivate()).
  void TakeKeptControls();
  // The ports kept so dropped (a restored state came after them).
  void DropKeptControls();
  // A port kept so (NaN: none), and a port's value taken now as a block
  // takes it: a value already seen changes nothing.
  float KeptControl(int index) const { return mKeptPort[static_cast<size_t>(index)]; }
  void TakeControl(int index, float value);

  // Says why on the host's log (its Error or Warning type), else on
  // standard error: at once off the audio thread, from run() through the
  // worker or the next call off it (the audio thread neither waits nor
  // writes). No allocation; lines longer than kMessageLen are cut.
  enum ELogLevel { kLogError, kLogWarning };
  void Say(ELogLevel level, const char* format, ...) __attribute__((format(printf, 3, 4)));
  // Lines said from the audio thread and not yet written, written now
  // (never on the audio thread).
  void WriteLog();
  bool OnAudioThread() const { return mInRun; }

  // A job for the worker (its bytes copied by the host): false when the
  // host has no worker or took nothing. Audio thread.
  bool Schedule(const void* job, uint32_t size);
  // The answer of the job being worked on (worker's thread).
  bool Respond(const void* answer, uint32_t size);

  // The atom output of this block: an event (an object of otype) is forged
  // in scratch memory and goes out only whole; Put is false when it does
  // not fit now (it may in a later block). EndBlock only.
  LV2_Atom_Forge* BeginEvent(LV2_URID otype);
  bool PutEvent();
  uint32_t OutputRoom() const;
  // The largest event an effect forges (Instantiate sets it).
  void ReserveEvent(size_t bytes);

  // The state (SaveState, RestoreState only).
  LV2_State_Status Store(LV2_URID key, const void* data, size_t size, LV2_URID type,
                         bool portable = true);
  Property Retrieve(LV2_URID key) const;
  // A path through the host's mapping (abstract on save, absolute on
  // restore), or as it is when it maps none.
  LV2_State_Status StorePath(LV2_URID key, const char* path);
  std::string RetrievePath(LV2_URID key) const;

  struct Urids {
    LV2_URID atomPath, atomString, atomChunk, atomUrid, atomUri, atomObject, atomSequence, atomInt,
        atomLong, atomBool, atomDouble, atomFloat, atomVector;
    LV2_URID patchSet, patchGet, patchProperty, patchValue, patchSubject, patchSequence;
    LV2_URID stateChanged, sampleRate, bufMaxBlock, logError, logWarning, logTrace;
  };
  const Urids& Uris() const { return mUrids; }
  LV2_Atom_Forge mForge;

private:
  void ReadOptions(const void* options);
  void ReadMessages();
  // A message with this patch:subject (or none) is for this plug-in.
  bool IsForThis(const LV2_Atom* subject) const;
  void ReadControls();
  void KeepControls();
  void ProcessAudio(uint32_t frames);
  void StartOutput();
  void WriteLine(int level, const char* text) const;

  const IFxLv2Control* mControls;
  int mNumControls;
  double mRate;
  int mMaxBlock = kDefaultMaxBlock;

  LV2_URID_Map* mMap = nullptr;
  LV2_Worker_Schedule* mSchedule = nullptr;
  const LV2_Log_Log* mLog = nullptr;
  Urids mUrids = {};
  // The plug-in's own URI, which a patch:subject must name if it names
  // one (0: any subject goes).
  // The plug-in's URI, mapped and as text (a subject may come as either).
  LV2_URID mSubject = 0;
  char mSubjectUri[256] = {};
  // The input sequence's room: the host's bufsz:sequenceSize, else the
  // size the port asks for.
  LV2_URID mSequenceSizeKey = 0;
  uint64_t mSequenceRoom = kAtomPortSize;

  // Ports.
  const float* mIn[2] = {nullptr, nullptr};
  float* mOut[2] = {nullptr, nullptr};
  const LV2_Atom_Sequence* mControlIn = nullptr;
  uint64_t* mAlignedIn = nullptr;  // may be the block input's room (Init)
  LV2_Atom_Sequence* mNotifyOut = nullptr;
  float* mLatencyOut = nullptr;
  std::vector<const float*> mControlPorts;
  int mNumSettings = 0;
  std::vector<const float*> mSettingPorts;
  std::vector<float> mLastSetting;  // NaN: none seen yet
  std::vector<float> mLastPort;  // the port values last seen (NaN: none yet)
  // The port values of the last block whose controls were not open (NaN
  // once taken or read again).
  std::vector<float> mKeptPort;
  double* mInBuf[2] = {nullptr, nullptr};
  double* mOutBuf[2] = {nullptr, nullptr};

  // The atom output of this block.
  LV2_Atom_Sequence* mOutSeq = nullptr;
  uint32_t mOutCapacity = 0;
  std::vector<uint8_t> mScratch;
  LV2_Atom_Forge_Frame mEventFrame;

  // Lines said on the audio thread, waiting to be written: one writer (the
  // audio thread), one reader at a time (the worker or a call off it).
  struct Line {
    int level;
    char text[kMessageLen];
  };
  static const int kLines = 8;
  Line mLines[kLines];
  std::atomic<uint32_t> mLineHead{0}, mLineTail{0};
  std::atomic<bool> mLogJobAsked{false};
  bool mInRun = false;

  // The worker's answer function and handle, while work() runs.
  LV2_Worker_Respond_Function mRespond = nullptr;
  LV2_Worker_Respond_Handle mRespondHandle = nullptr;
  // The state's functions and features, while save() or restore() runs.
  LV2_State_Store_Function mStore = nullptr;
  LV2_State_Retrieve_Function mRetrieve = nullptr;
  LV2_State_Handle mStateHandle = nullptr;
  const LV2_Feature* const* mStateFeatures = nullptr;
};
