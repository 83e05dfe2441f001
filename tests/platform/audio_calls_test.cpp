// Calls into an audio server that may not answer: each runs on a thread of
// a small pool and is waited for only so long, the window drawing meanwhile
// (the wait hook); one given up blocks further calls of its system until it
// ends, and lets go of what it opened after it. The pool's threads are kept
// between calls: a call a second starts no thread a second.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "platform/audio_server.h"

namespace {

using plat::AudioCall;
using plat::boundedAudioCall;

// Each test its own audio systems: a call given up elsewhere does not
// block them.
constexpr int kSystemA = 40, kSystemB = 41, kSystemC = 42;

std::atomic<int> gHookRuns{0};
void CountHook() { gHookRuns.fetch_add(1); }

class AudioCalls : public ::testing::Test {
protected:
  void TearDown() override { plat::setAudioCallWaitHook(nullptr); }
};

TEST_F(AudioCalls, QuickCallsAreAnsweredOnThreadsKeptForThem) {
  std::set<long> threads;
  for (int i = 0; i < 20; ++i) {
    long tid = 0;
    ASSERT_EQ(boundedAudioCall(kSystemA, [&tid] { tid = syscall(SYS_gettid); }, nullptr, 1.5),
              AudioCall::kAnswered);
    EXPECT_NE(tid, syscall(SYS_gettid)) << "the call ran on the waiting thread";
    threads.insert(tid);
    // As the program's calls come: apart, the pool's thread idle between.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // A loaded machine may hand a call out while the last one's thread is on
  // its way back to wait: a few threads then, never one for each call.
  EXPECT_LE(threads.size(), 4u) << "a thread started for each call";
}

// A call that does not answer: given up after its bound while the window
// draws (the hook runs, on the waiting thread, all along); its system's
// next calls are not tried, another system's are; a call that lets go of
// something still starts (without a wait). Once the call ends, what it
// opened is let go of, and the system is asked again.
TEST_F(AudioCalls, ACallGivenUpHoldsItsSystemUntilItEnds) {
  plat::setAudioCallWaitHook(CountHook);
  std::atomic<bool> release{false}, lettingGo{false}, closed{false};
  gHookRuns = 0;
  const auto start = std::chrono::steady_clock::now();
  const AudioCall stuck = boundedAudioCall(
      kSystemB,
      [&release] {
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      },
      [&lettingGo] { lettingGo = true; }, 0.5);
  const double waited =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(stuck, AudioCall::kGivenUp);
  EXPECT_GE(waited, 0.5);
  EXPECT_LT(waited, 3.0);
  // A dozen steps on an idle machine; a loaded one may stretch a few.
  EXPECT_GE(gHookRuns.load(), 3) << "the window did not draw during the wait";
  EXPECT_TRUE(plat::audioSystemStuck(kSystemB));
  const double heldAtFirst = plat::audioSystemStuckSeconds(kSystemB);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_GE(plat::audioSystemStuckSeconds(kSystemB), heldAtFirst + 0.25) << "held since when?";
  EXPECT_EQ(plat::audioSystemStuckSeconds(kSystemC), 0.0);

  bool ran = false;
  EXPECT_EQ(boundedAudioCall(kSystemB, [&ran] { ran = true; }, nullptr, 1.5), AudioCall::kNotTried);
  EXPECT_FALSE(ran);
  EXPECT_EQ(boundedAudioCall(kSystemC, [&ran] { ran = true; }, nullptr, 1.5), AudioCall::kAnswered);
  EXPECT_TRUE(ran);
  const AudioCall close = boundedAudioCall(
      kSystemB, [&closed] { closed = true; }, nullptr, 1.5, true);
  EXPECT_TRUE(close == AudioCall::kGivenUp || close == AudioCall::kAnswered);

  EXPECT_FALSE(lettingGo.load());
  release = true;
  for (int i = 0; i < 400 && plat::audioSystemStuck(kSystemB); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(lettingGo.load());
  EXPECT_TRUE(closed.load());
  EXPECT_FALSE(plat::audioSystemStuck(kSystemB));
  EXPECT_EQ(plat::audioSystemStuckSeconds(kSystemB), 0.0);
  ran = false;
  EXPECT_EQ(boundedAudioCall(kSystemB, [&ran] { ran = true; }, nullptr, 1.5), AudioCall::kAnswered);
  EXPECT_TRUE(ran);
}

// The clean-up after a call given up lets go of what the call opened
// before the system's next call is tried: that call waits for it. One held
// for good (in the server's client library) holds nothing past its bound:
// its system is not stuck once the call itself ended, and the next call is
// tried after the bound, the clean-up's thread left where it is; it is
// still at work (the test's own clients wait for it) until it ends.
TEST_F(AudioCalls, ACleanUpIsWaitedForOnlyWithinItsBound) {
  constexpr int kQuick = 43, kHeld = 44;
  for (int system : {kQuick, kHeld}) {
    SCOPED_TRACE(system == kQuick ? "a clean-up that ends" : "a clean-up held for good");
    std::atomic<bool> release{false};
    // What the clean-up touches outlives the test: a held one goes on after it.
    struct CleanUp {
      std::atomic<bool> cleaning{false}, cleaned{false}, hold{false};
    };
    auto state = std::make_shared<CleanUp>();
    state->hold = system == kHeld;
    std::atomic<bool>& cleaning = state->cleaning;
    std::atomic<bool>& cleaned = state->cleaned;
    ASSERT_EQ(boundedAudioCall(
                  system,
                  [&release] {
                    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
                  },
                  [state] {
                    state->cleaning = true;
                    std::this_thread::sleep_for(std::chrono::milliseconds(300));
                    while (state->hold) std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    state->cleaned = true;
                  },
                  0.2),
              AudioCall::kGivenUp);
    EXPECT_TRUE(plat::audioSystemStuck(system));
    EXPECT_TRUE(plat::audioSystemAtWork(system));
    release = true;
    for (int i = 0; i < 400 && !cleaning; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const auto ended = std::chrono::steady_clock::now();
    ASSERT_TRUE(cleaning.load());
    EXPECT_FALSE(plat::audioSystemStuck(system)) << "the call ended, its system is still stuck";
    EXPECT_TRUE(plat::audioSystemCleaningUp(system));
    EXPECT_TRUE(plat::audioSystemAtWork(system));
    bool ranAfterCleanUp = false;
    EXPECT_EQ(boundedAudioCall(system, [&] { ranAfterCleanUp = cleaned.load(); }, nullptr, 1.5),
              AudioCall::kAnswered);
    const double waited =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - ended).count();
    if (system == kQuick) {
      EXPECT_TRUE(ranAfterCleanUp) << "the next call ran beside the clean-up";
      EXPECT_LT(waited, plat::kCleanUpSeconds);
    } else {
      EXPECT_FALSE(ranAfterCleanUp);
      EXPECT_GE(waited, plat::kCleanUpSeconds - 0.5);
      EXPECT_LT(waited, plat::kCleanUpSeconds + 3.0);
      EXPECT_FALSE(plat::audioSystemCleaningUp(system));
      EXPECT_TRUE(plat::audioSystemAtWork(system)) << "a clean-up past its bound is still at work";
      state->hold = false;
    }
    for (int i = 0; i < 1000 && plat::audioSystemAtWork(system); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(cleaned.load());
    EXPECT_FALSE(plat::audioSystemAtWork(system)) << "the clean-up ended, its system is still at work";
  }
}

}  // namespace

namespace {

// A socket that takes connections where the JACK client library looks for
// the server of a name (no server behind it: only the socket is looked at).
class FakeServerSocket {
public:
  explicit FakeServerSocket(const std::string& name)
      : mPath("/dev/shm/jack_" + name + "_" + std::to_string(getuid()) + "_0") {}
  ~FakeServerSocket() { Close(); }
  bool Listen() {
    Close();
    mFd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    snprintf(a.sun_path, sizeof a.sun_path, "%s", mPath.c_str());
    unlink(mPath.c_str());
    return mFd >= 0 && bind(mFd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
           listen(mFd, 4) == 0;
  }
  void Close() {
    if (mFd >= 0) close(mFd);
    mFd = -1;
    unlink(mPath.c_str());
  }

private:
  std::string mPath;
  int mFd = -1;
};

}  // namespace

// A JACK call given up is told apart from the server it waited for: while
// that server's socket is the one listening it is the server that does not
// answer; once another server listens under the name, the call is held by
// something else (the client library) for as long as it does not return.
TEST_F(AudioCalls, AHeldJackCallIsToldWhenItsServerWasReplaced) {
  const std::string name = "hbcalls" + std::to_string(getpid());
  setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
  FakeServerSocket server(name);
  ASSERT_TRUE(server.Listen());
  EXPECT_TRUE(plat::audioServerListening());
  std::atomic<bool> release{false};
  ASSERT_EQ(boundedAudioCall(
                plat::kJackSystem,
                [&release] {
                  while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
                },
                nullptr, 0.2),
            AudioCall::kGivenUp);
  EXPECT_FALSE(plat::jackServerStartedSinceStuck()) << "the same server still listens";
  server.Close();
  EXPECT_FALSE(plat::audioServerListening());
  EXPECT_FALSE(plat::jackServerStartedSinceStuck()) << "no server listens";
  ASSERT_TRUE(server.Listen());
  EXPECT_TRUE(plat::jackServerStartedSinceStuck()) << "a new server listens, the call still held";
  release = true;
  for (int i = 0; i < 400 && plat::audioSystemStuck(plat::kJackSystem); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_FALSE(plat::jackServerStartedSinceStuck()) << "nothing is held";
  unsetenv("JACK_DEFAULT_SERVER");
}
