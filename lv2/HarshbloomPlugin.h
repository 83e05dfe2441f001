#pragma once

// The effect as an LV2 plug-in: the framework's LV2 layer (IFxLv2) over
// the effect's rooms (engine, displays, changes, state). What changes the
// program goes through the one change path (HarshbloomChanges):
// - control ports: values taken at the top of the block that reads them;
// - the editor's drawn curve and curve actions: taken at the next block;
// - a factory program the editor chooses: the block lends the engine and
//   the worker puts the program in and settles it;
// - a program file: read on the worker, then as a program chosen; a curve
//   file: read on the worker, then as a drawn curve;
// - a restored state: put in on the restoring thread (never beside run()).
// Each is numbered when asked; while a program is on its way (a file being
// read, the engine lent), what comes after it waits: the ports, and of the
// messages that change the program only the last of each kind (a program
// replaces all held before it, a curve the curves and actions before it),
// so nothing waits in a room that can fill. An older change that arrives
// late is dropped: the last one asked wins. A loan the worker leaves
// untouched for a second is taken back (the blocks play on) and asked
// again when the worker answers; a job the worker refuses is given again
// at the next block; deactivate() puts in whatever is still on its way, in
// place, so that nothing asked is lost. save() writes the program as last
// asked, reading there a file still on its way or waiting.

#include <atomic>
#include <cstdint>
#include <mutex>

#include "ByteChunk.h"
#include "HarshbloomChanges.h"
#include "HarshbloomDisplays.h"
#include "HarshbloomEngine.h"
#include "HarshbloomHeldAsks.h"
#include "HarshbloomLv2.h"
#include "HarshbloomPictures.h"
#include "HarshbloomState.h"
#include "IFxLv2.h"

class HarshbloomPlugin : public IFxLv2 {
public:
  // Null (and why on the host's log) at a rate it does not play at, or when
  // it cannot be made.
  static HarshbloomPlugin* Create(double rate, const LV2_Feature* const* features);
  ~HarshbloomPlugin() override;

  // Values of the meters sent after a block, at most.
  static const int kMetersLen = 4 + 4 * 1024;
  // How long the meters go out after the editor last said it listens (it
  // says so every second while open).
  static constexpr double kListenSeconds = 3.0;
  // Longest file path taken from the host, terminator included.
  static const int kPathLen = 4096;

  // The message table (HarshbloomMessages.cpp): the property of a patch:Set
  // or patch:Get, what a Set of it does and what a Get answers. A Set of a
  // property that changes the program waits while a program is on its way.
  struct MessageRow {
    const char* uri;
    void (HarshbloomPlugin::*set)(const LV2_Atom* value);
    void (HarshbloomPlugin::*get)();
    bool changesProgram;
  };
  static const MessageRow kMessages[];
  static const int kNumMessages;

protected:
  bool Instantiate() override;
  void Activated() override;
  void Deactivated() override;
  void StartBlock() override;
  void Message(const LV2_Atom_Object* obj) override;
  // The ports wait behind the messages held, to be taken in order.
  bool ControlsOpen() override { return !Waiting() && !mHeld.any(); }
  void Control(int index, float value) override;
  void Setting(int index, float value) override;
  void Process(double** in, double** out, int frames) override;
  // The engine takes each piece's input before it writes that piece's
  // output, and reads a whole block's input (for its sleep) before any.
  bool ProcessesInPlace() const override { return true; }
  void EndBlock(uint32_t frames) override;
  int Latency() override;
  void WorkOn(const void* job, uint32_t size) override;
  void WorkAnswered(const void* answer, uint32_t size) override;
  LV2_State_Status SaveState() override;
  LV2_State_Status RestoreState() override;

private:
  explicit HarshbloomPlugin(double rate);

  // ---- Messages (HarshbloomMessages.cpp).
  void SetEditorOpen(const LV2_Atom* value);
  void SetPeakReset(const LV2_Atom* value);
  void SetCurveFile(const LV2_Atom* value);
  void SetProgramFile(const LV2_Atom* value);
  void SetCurve(const LV2_Atom* value);
  void SetCurveAction(const LV2_Atom* value);
  void SetProgram(const LV2_Atom* value);
  void SetView(const LV2_Atom* value);
  void SetName(const LV2_Atom* value);
  void GetState();
  void GetCurveFile();
  void GetProgramFile();
  void StartFile(int kind, const LV2_Atom* value);
  // What each message does once taken (checked before).
  void DoProgram(int index);
  void DoFile(int kind, const char* path, uint32_t len);
  void DoCurve(const double* values);
  void DoCurveAction(int action);
  void DoName(const char* name);

  // ---- Messages waiting for a program on its way, the last of each kind
  // (HarshbloomHeldAsks).
  // A message that changes the program waits now (on the audio thread).
  bool Holds() const;
  void HoldProgram(int preset, const char* path, uint32_t len);
  void HoldCurve(const double* values, const char* path, uint32_t len);
  void HoldCurveAction(int action);
  void HoldName(const char* name);
  void TakeHeld();
  // The messages waiting dropped (a state came after them); the files among
  // them answered.
  void DropHeld();
  static void Replaced(void* self, const char* path);
  static bool ReadFor(void* self, HarshbloomState& program, bool programFile, const char* path);
  // A file that was not taken because something asked after it came first:
  // said.
  void Superseded(const char* path);

  // ---- Programs on their way.
  // A job for the worker: a slot of mJobs, and the slot's generation when
  // it was given (a slot given again has another).
  struct JobRef {
    uint32_t slot;
    uint32_t generation;
  };
  enum EJob : int { kPresetJob, kReadJob, kApplyJob };
  // A slot is filled by the thread that asks (kFilling), queued for the
  // worker, worked on, answered, and freed by the thread that takes the
  // answer. Only the worker moves a slot from kQueued to kWorking and on.
  enum ESlot : int { kFree = 0, kFilling, kQueued, kWorking, kAnswered };
  struct Job {
    std::atomic<int> state{kFree};
    std::atomic<uint32_t> generation{0};
    // Left to a worker that did not finish it in time: whoever finds it
    // answered frees it, taking nothing.
    std::atomic<bool> dropped{false};
    // Frames it has waited for the worker to come to it (the blocks' own).
    uint64_t waited = 0;
    int kind = kPresetJob;
    uint64_t number = 0;
    int preset = 0;
    int fileKind = 0;
    char path[kPathLen] = {};
    // For a program file, the configuration it is read against; then what
    // the job came to: the program (or a curve file's curve), whether the
    // file was read, what it said, and whether the loan was there to take.
    HarshbloomState program;
    bool done = false;
    bool lentTaken = false;
    bool refused = false;  // the worker refused it once (said once)
    char reason[kMessageLen] = {};
  };
  static const int kJobs = 4;
  // The slot number of a job that makes rooms (no slot of mJobs): refills
  // the engine's spare rooms for edited curves, asked after a block that
  // took one, and makes the Alias-free quality's once the port asks for it
  // (mAliasFreeAsked).
  static constexpr uint32_t kRoomSlot = 0xffffffffu;
  std::atomic<bool> mRoomsAsked{false};
  std::atomic<bool> mAliasFreeAsked{false};
  uint64_t mRoomsWaited = 0;  // frames since the job was asked (the blocks' own)
  void AskForRooms(uint32_t frames);
  Job* NewJob(int kind);
  // False, the job still filled, when the worker refused it.
  bool Give(Job* job);
  // The job the worker refused last, given again at the next block.
  void GiveAgain();
  // A job the worker has not come to within a loan's time (a host that lost
  // it) made to be given again.
  void WatchJobs(uint32_t frames);
  // What the worker does with a job, and what the audio thread does with
  // its answer; with inPlace, both on a thread that owns the engine (no
  // block runs): the job is done there and then.
  void DoJob(Job* job);
  void TakeAnswer(Job* job, bool inPlace);
  // Lends the engine for the program of a job (the latest asked) and gives
  // the job to the worker; in place when no block runs.
  void ChangeProgram(Job* job);
  // Whatever is still on its way, put in now (no block runs).
  void FinishInPlace();
  // Waits for the worker to finish the job it works on, if any (a thread
  // that puts things in place, while no block runs). False when the
  // worker did not finish within kWorkerWaitSeconds.
  bool WaitForWorker(Job& job);
  static constexpr double kWorkerWaitSeconds = 5.0;
  // A job taken from the worker's queue (a restore came after it); a file
  // asked for is answered. No block runs.
  void Drop(Job& job);
  // A program in at once, on a thread while no block runs.
  void ApplyInPlace(const HarshbloomState& program, uint64_t number);
  // A file read into a job (any thread but the audio thread).
  void ReadFile(Job* job);
  // A file of a kind read into a program, as taking it would (save()).
  bool ReadInto(HarshbloomState& program, int kind, const char* path);
  bool Waiting() const;
  // A message that changes the program waits: a program or file on its
  // way, or every job's slot taken (their answers on their way back).
  bool MustHold() const;
  HarshbloomChanges::Program ProgramOf(const HarshbloomState& state, uint64_t number) const;

  // ---- The program as asked, and its copies for save().
  void Asked();  // mAsked changed: published after the block
  // The curve the engine took since (an action, another type) into mAsked.
  void FollowCurve();
  void Publish();
  struct Snap {
    HarshbloomState program;
    float ports[HarshbloomLv2::kNumControls] = {};
    // A program file asked and not yet read: save() reads it.
    int pendingKind = -1;
    char pendingPath[kPathLen] = {};
    // What was asked after it.
    HarshbloomHeldAsks held;
  };

  // ---- Output.
  void QueueReply(int kind, const char* text);
  void WriteReplies();
  void WriteProgram();
  void WriteMeters();
  void WritePictures();
  bool EditorListens() const { return mListenFrames > 0; }
  // The pictures the editor shows are drawn by the worker, from what the
  // engine publishes, when that changed: asked here (audio thread), drawn
  // there, sent by WritePictures once drawn.
  void AskPictures(uint32_t frames);
  void DrawPictures();

  HarshbloomDisplays mDisplays;
  HarshbloomEngine mEngine{&mDisplays};
  HarshbloomChanges mChanges{mEngine};
  // The worker's alone.
  HarshbloomPictures mPictures;
  // A drawing asked of the worker and not yet done, and the frames since.
  std::atomic<bool> mPicturesAsked{false};
  uint64_t mPicturesWaited = 0;
  // The versions of the pictures' inputs when the worker was last asked.
  uint32_t mPictureInputsAsked[2] = {};

  struct {
    LV2_URID state, name, message, ports, oldPorts, version, meters, programEvent, metersEvent,
        picturesEvent, distortionCurve, distortionPreview, shaperCurve, shaperPreview, bandCurves,
        curveView;
    LV2_URID files[HarshbloomLv2::kNumFileKinds];
    LV2_URID messages[32];
  } mUrids = {};

  // The program as asked: run()'s own (restore and the instantiation calls
  // change it while run() does not run).
  HarshbloomState mAsked;
  uint32_t mCurveVersion = 0;  // of the displays' curve last copied in
  bool mDirty = false;
  Snap mSnaps[3];
  int mBack = 0, mFront = 1;
  std::atomic<int> mMiddle{2};  // the index, with kFresh while it is new
  static constexpr int kFresh = 4;
  std::mutex mSaveMutex;

  Job mJobs[kJobs];
  // The number of the last program asked, and of the last the engine has.
  uint64_t mLatestProgram = 0;
  uint64_t mEngineProgram = 0;
  // The kind of the file being read, -1 for none. While a program file
  // is read the ports wait too; while a curve file is, only the messages
  // that change the program.
  int mReading = -1;
  // The job the worker refused (a file, or a program with the engine
  // taken back), given again at the next block; a program file or a
  // program waits meanwhile as if on its way.
  Job* mRetry = nullptr;
  // A program job given again and taken, whose answer lends the engine.
  Job* mAwaiting = nullptr;
  // The messages waiting for a program on its way, and the ports as they
  // stood when the program held was asked (NaN: as seen): taken before it,
  // those moved after it after it.
  HarshbloomHeldAsks mHeld;
  float mPortsBefore[HarshbloomLv2::kNumControls] = {};
  bool mTakingHeld = false;  // TakeHeld() passes them on

  // 0.2.0's ports: for each port a value that changes nothing (NaN: none),
  // and, until the end of the first block after such a state, the ports
  // the host sets showing that release's values.
  float mAltPort[HarshbloomLv2::kNumControls];
  bool mOldPorts = false;

  // Replies waiting for the atom output.
  struct Reply {
    int kind;  // a file kind, or -1 for the message property
    char text[kPathLen];
  };
  static const int kMaxReplies = 8;
  Reply mReplies[kMaxReplies];
  int mNumReplies = 0;
  // The editor listens for the frames left; it is sent the program at the
  // next block when it asks and after every change it cannot follow. The
  // host is told when the state changed in a way it cannot see.
  uint64_t mListenFrames = 0;
  bool mTellProgram = false;
  bool mTellChanged = false;
  ByteChunk mTellChunk;
  float mMeters[kMetersLen] = {};
  uint16_t mMeterCursor = 0;
  int32_t mMeterReset = 0;
  uint32_t mPicturesSent[6] = {};
  double mPictureValues[1 + 2 * HarshbloomDisplays::kMaxBandPoints] = {};
  double mEditValues[1024] = {};  // the editor's curve or view, copied out
  bool mPlaying = false;          // run() has run since the last activation
  float mLatency = 0.0f;
  int mQuality = HarshbloomEngine::kClassic;  // as the quality port asks
};
