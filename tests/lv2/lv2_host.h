#pragma once

// A small LV2 host of the tests' own, on lilv: it loads the bundle from the
// build folder, renders stereo float audio in any pattern of block lengths,
// runs the plug-in's worker between blocks, sends and reads atom messages,
// saves and restores state and applies presets. Everything the plug-in gets
// from a host is here, so each test can leave a feature out.

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/log/log.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace lv2host {

constexpr const char* kPluginUri = "urn:harshbloom:harshbloom";

// A queue from one thread to one other of fixed room, as a host's rings
// between its threads: nothing waits, and what is pushed is copied into
// room made beforehand.
template <class T>
class Ring {
public:
  explicit Ring(size_t room) : mSlots(room + 1) {}
  // The producer's side; false when full.
  template <class U>
  bool push(U&& value) {
    const size_t tail = mTail.load(std::memory_order_relaxed);
    const size_t next = (tail + 1) % mSlots.size();
    if (next == mHead.load(std::memory_order_acquire)) return false;
    mSlots[tail] = std::forward<U>(value);
    mTail.store(next, std::memory_order_release);
    return true;
  }
  // The consumer's side; false when empty.
  bool pop(T* out) {
    const size_t head = mHead.load(std::memory_order_relaxed);
    if (head == mTail.load(std::memory_order_acquire)) return false;
    *out = std::move(mSlots[head]);
    mHead.store((head + 1) % mSlots.size(), std::memory_order_release);
    return true;
  }
  // The consumer's view.
  bool empty() const {
    return mHead.load(std::memory_order_relaxed) == mTail.load(std::memory_order_acquire);
  }

private:
  std::vector<T> mSlots;
  std::atomic<size_t> mHead{0}, mTail{0};
};

// Two channels of float audio.
struct Stereo {
  Stereo() = default;
  explicit Stereo(size_t n) : l(n, 0.0f), r(n, 0.0f) {}
  size_t size() const { return l.size(); }
  std::vector<float> l, r;
};

// The processor time the calling thread has taken, in seconds.
double threadSeconds();
// The page faults the calling thread has taken, minor and major.
long threadPageFaults();

// A test signal with some of everything the chain reacts to: two tones, a
// sweep of level and a little noise, different on each side.
Stereo testSignal(size_t frames, double rate);

// A patch message (patch:Set, patch:Get) as an atom in 64-bit words: a
// property, a value of any type and size when `type` is given, and a
// subject when given (a URID, or a URI as atom:URI when subjectAsUri).
std::vector<uint64_t> patchMessage(const char* otype, const std::string& property,
                                   const char* type, const void* value, size_t size,
                                   const char* subject = nullptr, bool subjectAsUri = false);

// The lilv world with the bundle loaded, and the URID map every instance
// shares (safe to call from several threads). One per process.
class World {
public:
  static World& get();
  LilvWorld* world() const { return mWorld; }
  const LilvPlugin* plugin() const { return mPlugin; }
  LV2_URID map(const char* uri);
  const char* unmap(LV2_URID urid);
  LV2_URID_Map* mapFeature() { return &mMap; }
  LV2_URID_Unmap* unmapFeature() { return &mUnmap; }
  // The presets as (URI, label) in the order lilv lists them.
  std::vector<std::pair<std::string, std::string>> presets();
  // The plug-in's patch:writable parameters (URIs), and the first whose URI
  // or label holds the word (any case), or "".
  std::vector<std::string> writableParameters();
  std::string writableParameter(const std::string& word);
  // The folder holding the bundle (an LV2_PATH for outside hosts).
  static std::string bundleDir();

private:
  World();
  LilvWorld* mWorld = nullptr;
  const LilvPlugin* mPlugin = nullptr;
  LV2_URID_Map mMap;
  LV2_URID_Unmap mUnmap;
};

// What an outside host (lv2apply, jalv) started by a test needs in its
// environment, as NAME=value entries: the bundle's folder as LV2_PATH, and
// in a sanitizer build the sanitizers' runtimes loaded first (such a host
// is not built with them, the plug-in is).
std::vector<std::string> outsideHostEnvironment();
// The same as the start of a shell command: NAME='value' ... and a space.
std::string outsideHostCommandPrefix();

// Which features the host hands over at instantiation.
struct Features {
  bool worker = true;
  bool options = true;    // options:options with the rate and block lengths
  int maxBlock = 8192;    // bufsz:maxBlockLength; 0 leaves it out
  bool stateDirs = true;  // state:makePath / mapPath while saving
  // The atom input starts 4 bytes into its buffer (aligned for 32-bit
  // words only), as some hosts hand it.
  bool misalignedAtoms = false;
  // Bytes of the atom output's buffer the host offers (header included);
  // 0: 64 KB.
  uint32_t notifyBytes = 0;
  // The worker's requests are served on a thread of the host's own while
  // blocks run, as hosts do, rather than between blocks.
  bool workerThread = false;
  // log:log, whose lines the instance keeps (takeLog).
  bool log = false;
  // Bytes of the atom input's buffer (header included), told to the
  // plug-in as bufsz:sequenceSize; 0: 64 KB, not told.
  uint32_t inputBytes = 0;
};

// How the host's worker behaves, for the tests of its timing: a request
// refused by schedule_work, lost (taken and never served), or served with
// its answer delivered twice; held requests served in the reverse order.
struct WorkerScript {
  bool refuse = false;
  bool lose = false;
  bool answerTwice = false;
  bool reverse = false;
};

// One instance of the plug-in, with its own buffers.
class Instance {
public:
  explicit Instance(double rate, const Features& features = Features());
  ~Instance();
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  bool ok() const { return mInstance != nullptr; }
  LilvInstance* raw() const { return mInstance; }
  double rate() const { return mRate; }
  void activate();
  void deactivate();

  // Control input ports by symbol (false for an unknown symbol).
  bool setControl(const std::string& symbol, float value);
  float control(const std::string& symbol) const;
  std::vector<std::string> controlSymbols() const;
  // The symbol of the control input whose lv2:name is name ("" if none),
  // and of the port of an index ("" if none).
  std::string symbolNamed(const std::string& name) const;
  std::string symbolAt(uint32_t index) const;
  // The symbols of the audio ports: inputs left, right, outputs left, right.
  std::vector<std::string> audioSymbols() const;
  // The latency output port's value after the last block (-1 without one).
  float latency() const;

  // One block of n frames, the worker's answers delivered first and its
  // requests served after it (as a worker thread would between blocks).
  void runBlock(const float* inL, const float* inR, float* outL, float* outR, int n);
  // How many jobs the plug-in has given its worker.
  long workScheduled() const { return mScheduled.load(std::memory_order_relaxed); }
  // The jobs the worker answered (a job that only writes the plug-in's log
  // answers nothing).
  long workAnswered() const { return mAnswered.load(std::memory_order_relaxed); }
  // While held, the worker's requests wait (as on a busy worker thread);
  // released, they are served at once and answered before the next block.
  void holdWork(bool hold);
  void scriptWorker(const WorkerScript& script) { mScript = script; }
  // With a worker thread: requests it has not done yet, or whose answers
  // the next block has still to deliver (the audio thread's question).
  bool workPending() const;
  // The whole input in blocks whose lengths cycle through `blocks`.
  Stereo render(const Stereo& in, const std::vector<int>& blocks);

  // Queues a patch:Set of an atom:Path for the next block.
  void sendPatchSetPath(const std::string& property, const std::string& path);
  // Queues a patch:Set of an atom:Chunk.
  void sendPatchSetChunk(const std::string& property, const std::string& bytes);
  // The editor's messages: patch:Set of an atom:Int, atom:Bool, atom:String
  // or a vector of atom:Double, and patch:Get of a property.
  void sendPatchSetInt(const std::string& property, int32_t value);
  void sendPatchSetBool(const std::string& property, bool value);
  void sendPatchSetString(const std::string& property, const std::string& text);
  void sendPatchSetDoubles(const std::string& property, const std::vector<double>& values);
  void sendPatchGet(const std::string& property);
  // The next block's atom input is these bytes, whatever they say (a
  // sequence's header and events, true or not); the buffer stays 64 KB.
  void setRawInput(const std::string& bytes);
  // Queues any message (an atom) for the next block; false when the
  // input's buffer has no room left for it.
  bool sendMessage(const LV2_Atom* message);
  // Every atom object the plug-in wrote since the last call.
  struct Message {
    std::string type;                                      // the object's type URI
    // Key URI, value as text (a chunk's bytes as they are).
    std::vector<std::pair<std::string, std::string>> body;
    std::string get(const std::string& key) const;
  };
  std::vector<Message> takeMessages();
  // What was wrong with the atom output since the last call: events or
  // properties that run past the sequence or the buffer, patch:Sets
  // without a value, a sequence longer than the room given ("" for none).
  std::string takeOutputFaults();
  // The size in bytes of the largest event body seen in the output.
  size_t largestEvent() const { return mLargestEvent; }

  // Allocations on this thread inside the last block's audio-thread calls
  // (work_response, run, end_run), and lock, wait and file calls
  // (lock_probe.h), with the first of those.
  long allocationsInLastBlock() const { return mAllocations; }
  long locksInLastBlock() const { return mLocks; }
  const char* firstLockInLastBlock() const { return mFirstLock; }

  // The lines the plug-in wrote on the host's log (Features::log) since
  // the last call, with their level's URI.
  struct LogLine {
    std::string level, text;
  };
  std::vector<LogLine> takeLog();
  // The processor time those calls took on this thread, in seconds (a
  // thread that waits or is preempted meanwhile adds nothing).
  double audioSecondsInLastBlock() const { return mAudioSeconds; }
  // The page faults those calls took on this thread (the kernel filling in
  // memory nobody had touched yet, or taking it back from the disk).
  long pageFaultsInLastBlock() const { return mPageFaults; }

  // State through lilv: the whole state (ports and properties) saved, and
  // restored into this instance. Paths are made under dir.
  LilvState* saveState(const std::string& dir);
  void restoreState(const LilvState* state);
  // Loads a preset by URI and restores it.
  bool applyPreset(const std::string& uri);

  // The plug-in's state interface, or null.
  const LV2_State_Interface* stateInterface() const;
  const LV2_Feature* const* features() const { return mFeatureList.data(); }

private:
  struct Port {
    enum Kind { kAudio, kControl, kAtom, kOther } kind = kOther;
    bool input = false;
    std::string symbol, name;
    float value = 0.0f;
  };

  void deliverResponses();
  void serveRequests();
  static LV2_Worker_Status scheduleWork(LV2_Worker_Schedule_Handle h, uint32_t size,
                                        const void* data);
  static LV2_Worker_Status respond(LV2_Worker_Respond_Handle h, uint32_t size, const void* data);
  struct Slot;
  // A request or answer into the ring, or else into the next free slot.
  static LV2_Worker_Status queue(Ring<Slot>* ring, std::vector<Slot>* slots, size_t* count,
                                 uint32_t size, const void* data);
  static const void* getPortValue(const char* symbol, void* user, uint32_t* size, uint32_t* type);
  static void setPortValue(const char* symbol, void* user, const void* value, uint32_t size,
                           uint32_t type);
  void sendPatchSet(const std::string& property, const char* type, const void* value, size_t size);
  void sendObject(const char* otype, const std::string& property, const char* type,
                  const void* value, size_t size);
  void readAtomOutput();
  void resetAtomBuffers();
  uint8_t* atomIn();
  size_t atomInCapacity() const;

  double mRate;
  Features mFeaturesWanted;
  LilvInstance* mInstance = nullptr;
  bool mActive = false;
  std::vector<Port> mPorts;
  int mAudioIn[2] = {-1, -1}, mAudioOut[2] = {-1, -1};
  int mAtomIn = -1, mAtomOut = -1, mLatency = -1;
  std::vector<uint64_t> mAtomInBuf, mAtomOutBuf;
  std::vector<Message> mMessages;
  std::string mOutputFaults;
  size_t mLargestEvent = 0;
  bool mRawInput = false;
  std::vector<float> mSilence;

  // Worker: requests from run(), answers from work(); fixed storage so that
  // scheduling from run() allocates nothing.
  struct Slot {
    uint32_t size = 0;
    uint8_t data[4096];
  };
  std::vector<Slot> mRequests, mResponses;
  size_t mNumRequests = 0, mNumResponses = 0;
  bool mHoldWork = false;
  const LV2_Worker_Interface* mWorker = nullptr;
  // With a worker thread, requests and answers pass through rings; the
  // counts say what it has still to do.
  void workerLoop();
  std::unique_ptr<Ring<Slot>> mRequestRing, mResponseRing;
  std::thread mWorkerThread;
  std::atomic<bool> mStopWorker{false};
  std::atomic<long> mScheduled{0}, mWorked{0}, mAnswered{0};

  LV2_Worker_Schedule mSchedule;
  std::vector<LV2_Options_Option> mOptions;
  int32_t mMinBlock = 1, mMaxBlock = 8192, mSequenceSize = 0;
  float mRateOption = 0.0f;
  LV2_Feature mMapF, mUnmapF, mScheduleF, mOptionsF, mBoundedF;
  std::vector<const LV2_Feature*> mFeatureList;
  long mAllocations = 0;
  long mLocks = 0;
  const char* mFirstLock = "";
  double mAudioSeconds = 0.0;
  long mPageFaults = 0;
  WorkerScript mScript;
  // log:log: the plug-in writes from any thread.
  static int logPrintf(LV2_Log_Handle h, LV2_URID type, const char* fmt, ...);
  static int logVPrintf(LV2_Log_Handle h, LV2_URID type, const char* fmt, va_list args);
  LV2_Log_Log mLog;
  LV2_Feature mLogF;
  std::mutex mLogMutex;
  std::vector<LogLine> mLogLines;
  LV2_URID mChunkType = 0, mSequenceType = 0, mObjectType = 0;
};

// Blocks of silence, so that what was handed to the plug-in (a state, a
// control, a file through the worker) has arrived.
void settle(Instance& plug, int blocks = 4, int frames = 256);

// Every message the plug-in sent, as text for a failure.
std::string said(const std::vector<Instance::Message>& messages);

}  // namespace lv2host
