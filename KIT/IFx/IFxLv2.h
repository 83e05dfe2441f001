#pragma once

// The plug-in as an LV2 host drives it. One instance wraps one plug-in made
// for the framework and owns it: the audio thread alone runs it, in run().
// Whatever else changes it (a restored state, a file read on the host's
// worker, a state sent by the plug-in's editor) is first read into a program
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
// A control port carries the parameter's plain value, or, for a stepped
// parameter of N steps, the step 0..N-1, the parameter then taking
// step / (N - 1). A port whose value equals what the parameter already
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
  // -1 for a restored state, else the file kind it was read from or
  // IFxLv2::kEditorSource; playing while the host runs blocks. True when it
  // took in only what is cheap and lent the plug-in's chain for the rest,
  // which SettleInto then does on another thread (never when mayLend is
  // false).
  virtual bool TakeInto(IFxBase* plug, int source, bool playing, bool mayLend) const = 0;
  // The rest of a change TakeInto lent the chain for: gives it back.
  virtual void SettleInto(IFxBase* plug) const = 0;
  virtual void CopyFrom(const IFxLv2Program& other) = 0;
  // The program's name (a text of fewer than IPreset::kNameLen bytes).
  virtual const char* Name() const = 0;
  virtual void SetName(const char* name) = 0;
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
  // The state key of the control port values the host held, saved beside
  // the state chunk.
  const char* portsKey;
  // The displays' measurements for the plug-in's editor, sent after each
  // block once the editor has asked for the state (audio thread, no
  // allocation; the cursor is the instance's own): the count of values
  // written, 0 for none. Null, with its property, for a plug-in without.
  const char* metersProperty;
  int (*meters)(IFxBase* plug, uint16_t* cursor, float* out, int capacity);
  // The editor's Reset of the displays (a patch:Set of the meters property,
  // numbered by patch:sequenceNumber; the meters sent after it carry that
  // number): called on the audio thread, no allocation. Null: none.
  void (*resetMeters)(IFxBase* plug);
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
  // The source a state sent by the plug-in's editor is applied with (see
  // IFxLv2Plug::applyState): it holds what the editor shows, not a new
  // program chosen while playing.
  static const int kEditorSource = -2;
  // Values of the meters sent after a block, at most.
  static const int kMetersLen = 4 + 4 * 1024;
  // Room the atom ports need: a whole state travels through them.
  static const int kAtomPortSize = 65536;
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

  LV2_State_Status Save(LV2_State_Store_Function store, LV2_State_Handle handle);
  LV2_State_Status Restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle);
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
    Program* next = nullptr;   // in the list of retired ones
  };
  // A file (or the editor's state) read on the worker into the live
  // program of the moment it was asked for.
  struct FileJob {
    ~FileJob() { delete program; }
    std::atomic<bool> busy{false};
    int kind = 0;
    bool done = false;
    bool ready = false;  // read while the chain was lent: taken in after
    char path[kPathLen] = {};
    char name[IPreset::kNameLen] = {};  // the editor's program's
    char reason[kMessageLen] = {};
    ByteChunk chunk;  // the editor's state as it came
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
  // holds it as the port shows it.
  void TakePort(int index, float port);
  void ReadMessages();
  void ReadMessage(const LV2_Atom_Object* obj);
  void StartFile(int kind, const char* path, uint32_t len);
  // A whole state from the editor, read on the worker like a file, with
  // its program's name (null: the name stays).
  void StartEditorState(const void* data, uint32_t size, const char* name, uint32_t nameSize);
  // The live state to the editor, with the replies.
  void WriteState();
  void WriteMeters();
  // Tells the last file of a kind, or of every kind for kind -1.
  void TellFiles(int kind);
  void QueueReply(int kind, const char* text);
  void WriteReplies();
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
  // once it has asked, after each restore or file. Hosts without the editor
  // never see it.
  bool mEditorListens = false;
  bool mTellState = false;
  // The host is told at the next block that the state changed in a way it
  // cannot see (the editor's curve or program, a file), so that it counts
  // the session as changed and saves it.
  bool mTellChanged = false;
  ByteChunk mTellChunk;
  float mMeters[kMetersLen] = {};
  uint16_t mMeterCursor = 0;
  // The number of the editor's last Reset, sent back with the meters.
  int32_t mMeterReset = 0;

  bool mPlaying = false;  // run() has run since the last activation
};
