// The program's own audio callback on a JACK server of the test's own,
// watched call by call while the user works the program: thousands of
// callbacks take no lock, wait for nothing, call for no file, allocate and
// free nothing. The watch is first shown to see such calls made inside the
// callback, so that a count of zero means something.
//
// How the callback is watched. The whole program runs in this process, as
// in program_jack_test.cpp, and opens its stream as it always does. This
// test's link wraps the audio library's stream opening (the linker's --wrap
// of RtAudio::openStream, whose symbol CMake reads from the library): the
// stream opens with every argument the program gives, except that the
// callback the library calls is a stand-in that arms the lock and allocation
// probes (tests/lv2), calls the program's callback and disarms them. The
// probes count per thread, only while armed, so what the audio library and
// the JACK client library do on the same thread around the callback is not
// counted, and the program built for users is the same as ever.

#include <fcntl.h>
#include <jack/jack.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Harshbloom.h"
#include "HarshbloomEditor.h"
#include "UiControls.h"
#include "alloc_probe.h"
#include "app_effect.h"
#include "jack_harness.h"
#include "lock_probe.h"
#include "pix_png.h"
#include "program_fixture.h"

namespace {

// The program mutes this many callbacks after each start of its stream; the
// effect runs from the next one on.
constexpr unsigned kMutedCallbacks = 51;

// What the watched callbacks did, summed over them.
struct CallbackWatch {
  std::atomic<RtAudioCallback> program{nullptr};
  std::atomic<long> callbacks{0};  // all of them
  std::atomic<long> played{0};     // those past the muted start
  std::atomic<long> plantedIn{0};  // those that made the planted calls
  std::atomic<long> locks{0}, files{0}, allocations{0}, frees{0};
  std::atomic<const char*> first{nullptr};  // the first lock or file call
  // Set by the test that shows the watch at work: each callback then also
  // makes calls the watch must see, on the audio thread, inside the bracket.
  std::atomic<bool> planted{false};

  void clear() {
    callbacks = played = plantedIn = locks = files = allocations = frees = 0;
    first = nullptr;
  }
};
CallbackWatch gCallbackWatch;

// What the planted calls do: the program's own lock and heap (a state
// saved), a C++ allocation and a file opened and closed.
void PlantedCalls() {
  if (IFxBase* plug = HostStream().effect.load(std::memory_order_acquire)) {
    ByteChunk chunk;
    plug->SerializeState(&chunk);
  }
  int* volatile kept = new int(1);  // not left out by the compiler
  delete kept;
  ::close(::open("/dev/null", O_RDONLY));
}

int WatchedCallback(void* output, void* input, unsigned int frames, double streamTime,
                    RtAudioStreamStatus status, void* userData) {
  const RtAudioCallback program = gCallbackWatch.program.load(std::memory_order_acquire);
  const bool plays = HostStream().elapsed.load(std::memory_order_relaxed) >= kMutedCallbacks;
  const bool planted = gCallbackWatch.planted.load(std::memory_order_relaxed);
  int result;
  long locks, files, allocations, frees;
  const char* first;
  {
    LockProbe lockProbe;
    AllocationProbe allocationProbe;
    result = program(output, input, frames, streamTime, status, userData);
    if (planted) PlantedCalls();
    locks = lockProbe.locks();
    files = lockProbe.files();
    allocations = allocationProbe.count();
    frees = allocationProbe.frees();
    first = lockProbe.first();
  }
  gCallbackWatch.locks += locks;
  gCallbackWatch.files += files;
  gCallbackWatch.allocations += allocations;
  gCallbackWatch.frees += frees;
  const char* none = nullptr;
  if (locks + files) gCallbackWatch.first.compare_exchange_strong(none, first);
  ++gCallbackWatch.callbacks;
  if (planted) ++gCallbackWatch.plantedIn;
  if (plays) ++gCallbackWatch.played;
  return result;
}

}  // namespace

// The audio library's own opening, and the wrap the program's calls reach
// instead (see the header comment).
void RealOpenStream(RtAudio* dac, RtAudio::StreamParameters* out, RtAudio::StreamParameters* in,
                    RtAudioFormat format, unsigned int rate, unsigned int* frames,
                    RtAudioCallback callback, void* userData, RtAudio::StreamOptions* options,
                    RtAudioErrorCallback errorCallback) asm("__real_" HB_RTAUDIO_OPEN_STREAM);
void WatchedOpenStream(RtAudio* dac, RtAudio::StreamParameters* out,
                       RtAudio::StreamParameters* in, RtAudioFormat format, unsigned int rate,
                       unsigned int* frames, RtAudioCallback callback, void* userData,
                       RtAudio::StreamOptions* options, RtAudioErrorCallback errorCallback)
    asm("__wrap_" HB_RTAUDIO_OPEN_STREAM);
void WatchedOpenStream(RtAudio* dac, RtAudio::StreamParameters* out,
                       RtAudio::StreamParameters* in, RtAudioFormat format, unsigned int rate,
                       unsigned int* frames, RtAudioCallback callback, void* userData,
                       RtAudio::StreamOptions* options, RtAudioErrorCallback errorCallback) {
  gCallbackWatch.program.store(callback, std::memory_order_release);
  RealOpenStream(dac, out, in, format, rate, frames, &WatchedCallback, userData, options,
                 errorCallback);
}

namespace {

// A JACK client of the test that plays a tone into the program's inputs and
// keeps the loudest sample that comes back from its outputs.
class Tone {
public:
  ~Tone() { CloseStereoClient(&mClient); }
  bool Open() {
    mClient = OpenStereoClient("hbtone", mPorts);
    if (!mClient) return false;
    jack_set_process_callback(mClient, &Tone::Process, this);
    return jack_activate(mClient) == 0 && ConnectToHostStream(mClient, mPorts);
  }
  float Peak() const { return mPeak.load(); }

private:
  static int Process(jack_nframes_t n, void* arg) {
    Tone* self = static_cast<Tone*>(arg);
    float peak = self->mPeak.load(std::memory_order_relaxed);
    for (int ch = 0; ch < 2; ++ch) {
      float* out = static_cast<float*>(jack_port_get_buffer(self->mPorts[ch], n));
      const float* in = static_cast<float*>(jack_port_get_buffer(self->mPorts[2 + ch], n));
      for (jack_nframes_t i = 0; i < n; ++i) {
        out[i] = 0.5f * std::sin(0.0627f * static_cast<float>((self->mFrame + i) % 100000));
        peak = std::max(peak, std::fabs(in[i]));
      }
    }
    self->mFrame += n;
    self->mPeak.store(peak, std::memory_order_relaxed);
    return 0;
  }
  jack_client_t* mClient = nullptr;
  jack_port_t* mPorts[4] = {};
  uint64_t mFrame = 0;
  std::atomic<float> mPeak{0.0f};
};

bool PlayedAtLeast(long n, double seconds = 60) {
  return RunUntil([n] { return gCallbackWatch.played.load() >= n; }, seconds, 0.01);
}

class CallbackOnJack : public ProgramTest {
protected:
  void SetUp() override {
    ProgramTest::SetUp();
    // The editor with its images, as the user sees it.
    PIX_SetResourceDir(HB_RESOURCE_DIR);
    std::string error;
    ASSERT_TRUE(server.Start(&error)) << error;
    ASSERT_GE(JackDriverIndex(), 0);
    // Sub-blocks of 16 frames: 32 blocks of the effect in each callback.
    ASSERT_EQ(mkdir(dir.path("cfg").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(dir.path("cfg/Harshbloom").c_str(), 0700), 0);
    writeText(SettingsFile(), "[audio]\ndriver=" + std::to_string(JackDriverIndex()) +
                                  "\nindev=system\noutdev=system\nsigvs=16\n");
    gCallbackWatch.planted = false;
    gCallbackWatch.clear();
  }
  void TearDown() override {
    gCallbackWatch.planted = false;
    ProgramTest::TearDown();
    PIX_SetResourceDir(nullptr);
    server.Stop();
  }
  JackServer server;
};

// The calls a callback would make if it locked, allocated or opened files
// are seen: the program's own (its lock and heap, in a state saved), the C++
// library's and the C library's.
TEST_F(CallbackOnJack, TheWatchSeesCallsMadeInsideTheCallback) {
  if (!LockProbe::counts()) GTEST_SKIP() << "the thread sanitizer keeps the lock functions";
  Start();
  ASSERT_TRUE(PlayedAtLeast(1)) << "the stream did not play";
  EXPECT_EQ(gCallbackWatch.locks.load(), 0);
  gCallbackWatch.clear();
  gCallbackWatch.planted = true;
  ASSERT_TRUE(PlayedAtLeast(20));
  gCallbackWatch.planted = false;
  // Only those that made the planted calls: a callback begun before they
  // were asked for may end after the clear and be counted without them.
  const long callbacks = gCallbackWatch.plantedIn.load();
  ASSERT_GE(callbacks, 1);
  EXPECT_GE(gCallbackWatch.locks.load(), callbacks);
  EXPECT_GE(gCallbackWatch.files.load(), 2 * callbacks);
  EXPECT_GE(gCallbackWatch.allocations.load(), callbacks);
  EXPECT_GE(gCallbackWatch.frees.load(), callbacks);
  ASSERT_NE(gCallbackWatch.first.load(), nullptr);
  EXPECT_STREQ(gCallbackWatch.first.load(), "pthread_mutex_lock");
}

// What the user does while the stream plays, one thing a turn.
enum Work {
  kMoveEveryControl,
  kChoosePreset,
  kDrawCurve,
  kCurveAction,
  kLoadProgramFile,
  kSaveProgramFile,
  kSaveState,
  kShowPage,
  kZoomAndFreeze,
  kResetPeaks,
  kNumWork
};

TEST_F(CallbackOnJack, ThousandsOfCallbacksTakeNoLockCallNoFileAndAllocateNothing) {
  // 2500 callbacks of 512 frames (some 30 s at 44.1 kHz), 80000 blocks of
  // the effect, and every kind of work done many times meanwhile.
  const long kCallbacks = 2500;
  const int kMinTurns = 20 * kNumWork;
  Start();
  ASSERT_TRUE(PlayedAtLeast(1)) << "the stream did not play";
  Harshbloom* fx = AppEffect();
  HarshbloomEditor* editor = AppEditor();
  ASSERT_NE(fx, nullptr);
  ASSERT_NE(editor, nullptr);
  Rawnfield::IRnDistortionCurveEditor* curve = editor->getEditorLinks().curveEditor;
  ASSERT_NE(curve, nullptr);
  ASSERT_GT(curve->GetRECT()->R - curve->GetRECT()->L, 100) << "the curve editor has no image";
  Tone tone;
  ASSERT_TRUE(tone.Open());
  const std::string program = dir.path("program.rn"), saved = dir.path("saved.rn");
  ASSERT_TRUE(fx->saveProgramFile(program).done);

  // Counted from the stream's first callback on.
  int turns[kNumWork] = {};
  int restarts = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
  for (int k = 0; gCallbackWatch.played.load() < kCallbacks || k < kMinTurns; ++k) {
    if (std::chrono::steady_clock::now() > deadline) break;
    const int work = k % kNumWork;
    switch (work) {
      case kMoveEveryControl:
        for (int p = 0; p < fx->NParams(); ++p)
          fx->SetParameterFromGUI(p, 0.5 + 0.45 * std::sin(0.7 * (p + k)));
        break;
      case kChoosePreset:
        editor->choosePreset(fx, (k * 7) % fx->NPresets());
        break;
      case kDrawCurve: {
        const IRECT r = *curve->GetRECT();
        IMouseMod mod(true);
        const int y0 = (r.T + r.B) / 2, h = (r.B - r.T) / 3;
        curve->OnMouseDown(r.L + 1, y0, &mod);
        for (int x = r.L + 2; x < r.R - 1; x += 3)
          curve->OnMouseDrag(x, y0 + static_cast<int>(h * std::sin(0.05 * (x + k))), 3, 0, &mod);
        curve->OnMouseUp(r.R - 2, y0, &mod);
        break;
      }
      case kCurveAction:
        editor->distoCurveAction(static_cast<Rawnfield::Types::eDistoCurveAction>(k % 7));
        break;
      case kLoadProgramFile:
        editor->LoadProgFromRN(KIT_String(program.c_str()));
        break;
      case kSaveProgramFile:
        editor->SaveProgAsRN(KIT_String(saved.c_str()));
        break;
      case kSaveState: {
        ByteChunk chunk;
        ASSERT_TRUE(fx->SerializeState(&chunk));
        break;
      }
      case kShowPage:
        // The scope's ring and the level displays are the blocks' to fill.
        if (k / kNumWork % 3 == 0)
          editor->onScopeTab();
        else if (k / kNumWork % 3 == 1)
          editor->onAboutTab();
        else
          editor->onPlugTab();
        break;
      case kZoomAndFreeze:
        editor->zoomScope(k / kNumWork % 2 == 0, 1.0);
        editor->setFreeze(k / kNumWork % 4 == 1);
        break;
      default:
        editor->resetMaxLevels();
        break;
    }
    ++turns[work];
    // Twice on the way Preferences restarts the stream with other
    // sub-blocks.
    if (restarts < 2 && gCallbackWatch.played.load() >= (restarts + 1) * kCallbacks / 3) {
      RunPreferences([&](HWND dlg) {
        Choose(dlg, IDC_COMBO_AUDIO_SIGVS, restarts % 2 == 0 ? 2 : 0);  // "64", "16"
        SendMessage(dlg, WM_COMMAND, IDOK, 0);
      });
      ++restarts;
    }
    // The editor's timer draws, the program watches its stream.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    plat::app().runFor(0.005);
  }
  const long played = gCallbackWatch.played.load();
  EXPECT_GE(played, kCallbacks);
  for (int work = 0; work < kNumWork; ++work) EXPECT_GE(turns[work], 20) << "work " << work;
  EXPECT_EQ(restarts, 2);
  EXPECT_TRUE(AudioStreamRunning());
  EXPECT_GT(tone.Peak(), 0.01f) << "no sound came through the effect";
  const char* first = gCallbackWatch.first.load();
  EXPECT_EQ(gCallbackWatch.locks.load(), 0) << "first: " << (first ? first : "");
  EXPECT_EQ(gCallbackWatch.files.load(), 0) << "first: " << (first ? first : "");
  EXPECT_EQ(gCallbackWatch.allocations.load(), 0);
  EXPECT_EQ(gCallbackWatch.frees.load(), 0);
  printf("%ld callbacks watched (%ld past the muted starts), %d restarts\n",
         gCallbackWatch.callbacks.load(), played, restarts);
}

}  // namespace
