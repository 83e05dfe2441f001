#pragma once

// The plug-in as an LV2 host drives it. One instance wraps one plug-in made
// for the framework and owns it: the audio thread alone runs it, in run().
// Whatever else changes it (a restored state, a file read on the host's
// worker) is first read into a program
// on another thread, checked there, and handed to run() whole through an
// atomic pointer or the worker's answer: run() takes it in between two
// blocks. A program change while the host plays costs more than a block
// (the plug-in's designs, its settling): run() takes in only what is cheap
// and lends the plug-in's chain to the worker, which finishes the change and
// gives the chain back; meanwhile the blocks hold their output, and what
// else comes in waits. The state for the host's save is written when the
// host asks, from a copy of the program that run() keeps up to date as it
// changes. run() allocates nothing, waits for nothing and makes no system
// call. activate() starts afresh: after anything has run, the plug-in is
// made anew with the live program, as a new instance given it would be.
//
// Ports, in index order: audio in left and right, audio out left and
// right, the atom input (patch messages), the atom output (replies), the
// latency output, then one control input per exposed parameter.
//
// A control port carries the parameter's plain value (in its unit, as the
// plug-in maps it), or, for a stepped parameter of N steps, the step
// 0..N-1, the parameter then taking step / (N - 1) (counted from the other
// end for the host's bypass, lv2:enabled). A port whose value equals what
// the parameter already
// holds, as a port shows it, changes nothing: a host that restores a state
// and then sets the ports to the same values in single precision keeps
// the state's exact values.

#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "ByteChunk.h"
#include "IFxBase.h"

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
};

// A program of the plug-in, made and read off the audio thread: what a
// state, the editor's state or a file holds, ready for run() to take in.
// The plug-in defines it; every call that run() makes allocates nothing and
// waits for nothing.
class IFxLv2Program {
public:
  virtual ~IFxLv2Program() {}
  // A whole state as WriteState writes it, taking all size bytes: false,
  // with the reason and the program as it was, for one that cannot be read.
  virtual bool ReadState(const void* data, size_t size, std::string* why) = 0;
  // Appends the state.
  virtual bool WriteState(ByteChunk* chunk) const = 0;
  // Reads a file of a kind into the program, which holds the live program
  // of the moment the file was asked for: only what the file holds changes.
  // False, with the reason, when the file changes nothing.
  virtual bool ReadFile(int kind, const char* path, std::string* why) = 0;
  // The live program of the plug-in, whole (audio thread).
  virtual void Capture(IFxBase* plug) = 0;
  // Only its parameter values, for a control moved (audio thread).
  virtual void CaptureValues(IFxBase* plug) = 0;
  // Into the plug-in (audio thread): what the program was last read or
  // captured from (a state, a file of a kind) says what it changes. source
  // -1 for a restored state, else the file kind it was read from; playing
  // while the host runs blocks. True when it took in only what is cheap and
  // lent the plug-in's chain for the rest, which SettleInto then does on
  // another thread (never when mayLend is false).
  virtual bool TakeInto(IFxBase* plug, int source, bool playing, bool mayLend) const = 0;
  // The rest of a change TakeInto lent the chain for: gives it back.
  virtual void SettleInto(IFxBase* plug) const = 0;
  // One of the plug-in's own programs (its values and curve, none of the
  // editor's settings), with its name; false when it has none of that
  // index. No allocation: the audio thread reads one the editor chose.
  virtual bool ReadPreset(IFxBase* plug, int index) = 0;
  virtual void CopyFrom(const IFxLv2Program& other) = 0;
  // The program's name (a text of fewer than IPreset::kNameLen bytes).
  virtual const char* Name() const = 0;
  virtual void SetName(const char* name) = 0;
  // The file of a kind the program remembers as the last one read ("" for
  // none), and the same set (no allocation; a path too long to keep whole
  // is not kept).
  virtual const char* File(int kind) const = 0;
  virtual void SetFile(int kind, const char* path) = 0;
};

// What the API needs to know of the plug-in it wraps.
struct IFxLv2Plug {
  const IFxLv2Control* controls;
  int nControls;
  // A new plug-in, ready for SetSampleRate / SetBlockSize / Reset. Never
  // called on the audio thread.
  IFxBase* (*make)();
  // A new program (never on the audio thread).
  IFxLv2Program* (*newProgram)();
  // The file of a kind the plug-in last read, "" for none (audio thread; a
  // text the plug-in keeps, no allocation).
  const char* (*lastFile)(IFxBase* plug, int kind);
  // The patch property of each kind of file, and how many there are.
  const char* const* fileProperties;
  int nFileKinds;
  // The property under which a refused file's reason goes out.
  const char* messageProperty;
  // The state key of the plug-in's state chunk and of its program name.
  const char* stateKey;
  const char* nameKey;
  // Frames of delay of the plug-in's processing under its current
  // parameters (audio thread; no allocation).
  int (*latency)(IFxBase* plug);
  // The type of the object that takes the whole program to the editor (its
  // state chunk, its name and the rate, under the keys above and
  // parameters:sampleRate), and of the one that takes the meters (under the
  // meters property and patch:sequenceNumber): notifications for the editor
  // alone, which hosts pass on without reading (a patch:Set of a property
  // a host cannot show makes some hosts complain at every block).
  const char* programEvent;
  const char* metersEvent;
  // The state key of the control port values the host held, saved beside
  // the state chunk, in the ports' units; and the key under which an older
  // release saved them as its ports showed them (null: none). A state with
  // the older key has its ports set by the host as that release showed
  // them, or brought into the ports' new ranges: such values change
  // nothing, the state's program holds.
  const char* portsKey;
  const char* oldPortsKey;
  // The displays' measurements for the plug-in's editor, sent after each
  // block while an editor listens (audio thread, no allocation; the cursor
  // is the instance's own): the count of values written, 0 for none. Null,
  // with its property, for a plug-in without.
  const char* metersProperty;
  int (*meters)(IFxBase* plug, uint16_t* cursor, float* out, int capacity);
  // The editor's Reset of the displays (a patch:Set of this property, an
  // atom:Int numbering it; the meters sent after it carry that number as
  // their patch:sequenceNumber): called on the audio thread, no
  // allocation. Null: none.
  const char* resetMetersProperty;
  void (*resetMeters)(IFxBase* plug);
  // The property the editor sets (atom:Bool) while it is open and shows
  // the meters, and clears when it closes; null: the plug-in has no editor.
  const char* editorOpenProperty;
  // The editor's own edits, each a patch:Set of its property, applied on
  // the audio thread without allocating (null: not taken):
  // a drawn curve of curveSize atom:Double values;
  const char* curveProperty;
  int curveSize;
  void (*setCurve)(IFxBase* plug, const double* values, int count);
  // a curve action (atom:Int), false for one the plug-in does not know;
  const char* curveActionProperty;
  bool (*curveAction)(IFxBase* plug, int action);
  // one of the plug-in's own programs chosen (atom:Int, its index; read by
  // IFxLv2Program::ReadPreset and taken in as a preset of the host's is);
  const char* programProperty;
  // the editor's view settings kept in the state: viewSize atom:Double
  // values, false for values it does not take.
  const char* viewProperty;
  int viewSize;
  bool (*setView)(IFxBase* plug, const double* values, int count);
  // The program's name, set by the editor as an atom:String of the name
  // key's property.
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
  // Values of the meters sent after a block, at most.
  static const int kMetersLen = 4 + 4 * 1024;
  // Room the atom ports need: a whole state travels through them. No more
  // of the input sequence is read, whatever its header claims.
  static const int kAtomPortSize = 65536;
  // How long the meters go out after the editor last said it listens
  // (it says so every second while open).
  static constexpr double kListenSeconds = 3.0;
  // Text of a reply, terminator included; longer reasons are cut.
  static const int kMessageLen = 512;
  // Longest file path taken from the host, terminator included.
  static const int kPathLen = 4096;

  // Null at a rate outside 22,050..192,000 Hz or when the plug-in cannot be
  // made. Without urid:map it plays, but takes no messages and keeps no
  // state.
  static IFxLv2* Create(const IFxLv2Plug& plug, double rate, const LV2_Feature* const* features);
  ~IFxLv2();
  IFxLv2(const IFxLv2&) = delete;
  IFxLv2& operator=(const IFxLv2&) = delete;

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

  IFxBase* GetPlug() const { return mPlug; }

private:
  // A restored state on its way to the audio thread.
  struct Program {
    ~Program() { delete program; }
    IFxLv2Program* program = nullptr;
    std::vector<float> ports;  // as saved with the state; empty for none
    // Beside an older state's port values: the same brought into the ports'
    // ranges (see mAltPort); empty for none.
    std::vector<float> altPorts;
    // The state is an older release's: the ports the host sets with it
    // show values as that release's ports did.
    bool oldPorts = false;
    Program* next = nullptr;   // in the list of retired ones
  };
  // A file read on the worker into the live program of the moment it was
  // asked for.
  struct FileJob {
    ~FileJob() { delete program; }
    std::atomic<bool> busy{false};
    int kind = 0;
    bool done = false;
    bool ready = false;  // read while the chain was lent: taken in after
    char path[kPathLen] = {};
    char reason[kMessageLen] = {};
    IFxLv2Program* program = nullptr;
  };
  // A reply waiting for the next run's atom output.
  struct Reply {
    int kind;  // a file kind, or -1 for the message property
    char text[kPathLen];
  };
  static const int kMaxReplies = 8;
  static const int kNumJobs = 2;
  // Room for the messages of one block when the host's buffer is not
  // aligned for them.
  static const size_t kAlignedInBytes = 65536;

  IFxLv2(const IFxLv2Plug& plug, double rate);
  bool Init(const LV2_Feature* const* features);
  void ReadOptions(const void* options);
  // What the state keeps beside the program: the ports' values and the
  // files last read (through the host's path mapping when it has one).
  LV2_State_Status SaveExtras(LV2_State_Store_Function store, LV2_State_Handle handle,
                              const LV2_Feature* const* features, const std::string& ports,
                              const IFxLv2Program& program);
  void RestoreExtras(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle,
                     const LV2_Feature* const* features, Program* p);
  void TakeExtras(const Program& p);
  // A control port's range.
  void PortRange(int index, float* lo, float* hi) const;
  // The live program into the copy for save(): whole after a program was
  // taken in, else only the values; or the program the chain is lent for.
  void Publish();
  // Takes a program in; a change while playing goes on on the worker.
  void Take(const IFxLv2Program& program, int source);
  // A file's or the editor's program read on the worker.
  void TakeJob(FileJob* job);
  // The change the chain is lent for finished here if the worker has not
  // begun it, else waited for (never on the audio thread).
  void FinishSettle();
  // The plug-in made anew with the live program.
  void Renew();
  // Takes a restored state; reset: then prepares the chain afresh.
  void ApplyIncoming(bool reset);
  void ReadControls();
  // A control port's value to its parameter, unless the parameter already
  // holds it as the port shows it; old: as an older release's port showed
  // the parameter (0..1, or the step).
  void TakePort(int index, float port, bool old = false);
  // The messages of the atom input: each is checked whole against the bytes
  // that hold it before it is read.
  void ReadMessages();
  void ReadMessage(const LV2_Atom_Object* obj);
  // The editor's edits (see IFxLv2Plug); key: the property set.
  bool ReadEdit(LV2_URID key, const LV2_Atom* value);
  // An edit that comes while the chain is lent waits, in order, until it is
  // back (only the last curve and view of those waiting count).
  void HoldEdit(const LV2_Atom_Object* obj, LV2_URID key);
  void TakeHeldEdits();
  void StartFile(int kind, const char* path, uint32_t len);
  // The atom output: an event goes out only whole; what does not fit now
  // goes out in a later block. StartOutput opens the sequence, PutEvent
  // appends the object forged in mScratch since BeginEvent.
  void StartOutput();
  LV2_Atom_Forge_Frame* BeginEvent(LV2_URID otype);
  bool PutEvent();
  uint32_t OutputRoom() const;
  // The live state to the editor, with the replies.
  void WriteState();
  void WriteMeters();
  // Tells the last file of a kind, or of every kind for kind -1.
  void TellFiles(int kind);
  void QueueReply(int kind, const char* text);
  void WriteReplies();
  bool EditorListens() const { return mListenFrames > 0; }
  void FreeRetired();
  void ProcessAudio(uint32_t frames);
  // A program of this name was taken in: the live program changed whole.
  void Took(const char* name);

  IFxLv2Plug mDesc;
  double mRate;
  int mMaxBlock = kDefaultMaxBlock;
  IFxBase* mPlug = nullptr;
  int mStateSize = 0;

  LV2_URID_Map* mMap = nullptr;
  LV2_Worker_Schedule* mSchedule = nullptr;
  struct {
    LV2_URID atomPath, atomString, atomChunk, atomUrid, atomObject, atomSequence, atomEventTransfer;
    LV2_URID patchSet, patchGet, patchProperty, patchValue;
    LV2_URID state, name, message, ports;
    LV2_URID bufMaxBlock, bufNominalBlock, atomInt, atomLong;
    LV2_URID meters, atomVector, atomFloat, patchSequence, sampleRate, stateChanged;
    LV2_URID atomBool, atomDouble, resetMeters, editorOpen, curve, curveAction, program, view;
    LV2_URID oldPorts, programEvent, metersEvent;
    LV2_URID files[4];
  } mUrids = {};
  LV2_Atom_Forge mForge;

  // Ports.
  const float* mIn[2] = {nullptr, nullptr};
  float* mOut[2] = {nullptr, nullptr};
  const LV2_Atom_Sequence* mControlIn = nullptr;
  uint64_t* mAlignedIn = nullptr;
  LV2_Atom_Sequence* mNotifyOut = nullptr;
  float* mLatencyOut = nullptr;
  const float** mControls = nullptr;
  float* mLastPort = nullptr;  // the port values last seen
  // For each port, a second value that changes nothing (NaN: none): an
  // older state's port value brought into the port's range, as some hosts
  // set it; kept until the port moves elsewhere.
  float* mAltPort = nullptr;
  // Until the end of the block that takes an older release's state, the
  // ports the host sets show values as that release's did.
  bool mOldPorts = false;

  double* mInBuf[2] = {nullptr, nullptr};
  double* mOutBuf[2] = {nullptr, nullptr};

  // Hand-over of restored states; retired ones are freed by the host's
  // non-audio calls.
  std::atomic<Program*> mIncoming{nullptr};
  std::atomic<Program*> mRetired{nullptr};
  char mName[IPreset::kNameLen] = {};

  // The live program for save(), published by run(): three copies, run()
  // writing one, save() reading another, the third between them. A copy
  // of the live program's generation needs only the values again.
  struct Snap {
    ~Snap() { delete program; }
    IFxLv2Program* program = nullptr;
    std::vector<float> ports;
    long generation = -1;
  };
  Snap mSnaps[3];
  int mBack = 0, mFront = 1;
  std::atomic<int> mMiddle{2 | 4};  // the index, with 4 set while it is new
  bool mDirty = false;
  // Counts the programs taken in whole.
  long mGeneration = 0;
  std::mutex mSaveMutex;

  FileJob mJobs[kNumJobs];
  // The rest of a change while the chain is lent: its program, and who is
  // doing it.
  enum { kSettleIdle, kSettleQueued, kSettleWorking, kSettleDone };
  struct SettleJob {
    ~SettleJob() { delete program; }
    IFxLv2Program* program = nullptr;
    std::atomic<int> state{kSettleIdle};
  };
  SettleJob mSettle;
  bool mLent = false;
  // run() has run since the plug-in was made.
  bool mUsed = false;
  float mLatency = 0.0f;
  Reply mReplies[kMaxReplies];
  int mNumReplies = 0;
  // The editor is sent the whole state at the next block: when it asks, and
  // while it listens, after each restore, file or change it cannot follow.
  // Hosts without the editor never see it. It listens for the frames left
  // here, renewed by its messages.
  uint64_t mListenFrames = 0;
  bool mTellState = false;
  // The atom output of this block: its sequence, and the forge's room for
  // one event before it goes there.
  LV2_Atom_Sequence* mOutSeq = nullptr;
  uint32_t mOutCapacity = 0;
  std::vector<uint8_t> mScratch;
  LV2_Atom_Forge_Frame mEventFrame;
  // The host is told at the next block that the state changed in a way it
  // cannot see (the editor's curve or program, a file), so that it counts
  // the session as changed and saves it.
  bool mTellChanged = false;
  ByteChunk mTellChunk;
  float mMeters[kMetersLen] = {};
  double mEditValues[1024] = {};  // the editor's curve or view, copied out
  IFxLv2Program* mChosen = nullptr;  // the program the editor chose
  // The edits waiting for the chain: whole objects, each padded to 8 bytes.
  uint64_t* mHeld = nullptr;
  uint32_t mHeldSize = 0;
  uint16_t mMeterCursor = 0;
  // The number of the editor's last Reset, sent back with the meters.
  int32_t mMeterReset = 0;

  bool mPlaying = false;  // run() has run since the last activation
};
