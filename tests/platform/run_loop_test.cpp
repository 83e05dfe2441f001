// The run loop: timers on the virtual clock, tasks from other threads, modal
// sessions, termination.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/app.h"
#include "platform/view.h"
#include "platform/window.h"

using namespace plat;

namespace {

// Every test here starts from resetForTests with the virtual clock on, and TearDown calls
// resetForTests again, because app() hands back one shared application object to all the tests.
class RunLoop : public ::testing::Test {
protected:
  void SetUp() override {
    app().resetForTests();
    app().useVirtualClock(true);
  }
  void TearDown() override { app().resetForTests(); }
};

TEST_F(RunLoop, VirtualClockFiresTimersAtTheirDeadlines) {
  std::vector<double> fired;
  double start = app().now();
  // The repeating 0.01 s timer over runFor(0.1) is due at 0.01, 0.02 … 0.10: ten firings, each
  // compared to its exact multiple within 1e-9. The one-shot at 0.035 fires once in between.
  app().addTimer(0.01, true, [&] { fired.push_back(app().now() - start); });
  int once = 0;
  app().addTimer(0.035, false, [&] { ++once; });
  app().runFor(0.1);
  ASSERT_EQ(fired.size(), 10u);
  for (size_t i = 0; i < fired.size(); ++i) EXPECT_NEAR(fired[i], 0.01 * (i + 1), 1e-9);
  EXPECT_EQ(once, 1);
  EXPECT_EQ(app().timerCount(), 1u);  // the one-shot is gone
  EXPECT_NEAR(app().now() - start, 0.1, 1e-9);
}

TEST_F(RunLoop, TimerCancelledByAnEarlierTimerDoesNotFire) {
  TimerId later = 0;
  int laterFired = 0, killer = 0;
  // This timer is added first with the same 0.01 s deadline as the repeating one, so it runs first
  // and cancels it. `later` is captured by reference and assigned below, so the cancel sees the
  // real id.
  app().addTimer(0.01, false, [&] {
    ++killer;
    app().cancelTimer(later);
  });
  later = app().addTimer(0.01, true, [&] { ++laterFired; });
  app().runFor(0.05);
  EXPECT_EQ(killer, 1);
  EXPECT_EQ(laterFired, 0);
  EXPECT_FALSE(app().isTimerValid(later));
}

TEST_F(RunLoop, TasksPostedFromManyThreadsAllRunOnTheMainThread) {
  // Real clock here, because the workers post in real time. 4 threads × 100 posts make the 400
  // that runUntil waits for, for up to 5 s.
  app().useVirtualClock(false);
  std::atomic<int> offMain{0};
  int count = 0;
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t)
    workers.emplace_back([&] {
      for (int i = 0; i < 100; ++i)
        app().post([&] {
          if (!app().isMainThread()) ++offMain;
          ++count;
        });
    });
  EXPECT_TRUE(app().runUntil([&] { return count == 400; }, 5.0));
  for (auto& w : workers) w.join();
  // A last pass that does not wait, after the joins: count must still be exactly 400.
  app().runOnce(0);
  EXPECT_EQ(count, 400);
  EXPECT_EQ(offMain.load(), 0);
}

TEST_F(RunLoop, PostWakesAWaitingLoop) {
  app().useVirtualClock(false);
  bool ran = false;
  // The task arrives about 20 ms in. The 2 s bound leaves slow machines room while still proving
  // the 5 s wait was cut short.
  std::thread t([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    app().post([] {});
  });
  double start = app().now();
  app().runOnce(5.0);  // returns when the task arrives, long before 5 s
  ran = app().now() - start < 2.0;
  t.join();
  EXPECT_TRUE(ran);
}

TEST_F(RunLoop, ModalLoopRunsTimersAndReturnsTheStopCode) {
  Window* w = new Window({0, 0, 100, 100}, kStyleTitled);
  int ticks = 0;
  // Ticks come at 0.01, 0.02 and 0.03 s. The third stops the modal loop with 7, which is what
  // runModalForWindow returns.
  app().addTimer(0.01, true, [&] {
    if (++ticks == 3) app().stopModalWithCode(7);
  });
  EXPECT_EQ(app().runModalForWindow(w), 7);
  EXPECT_EQ(ticks, 3);
  EXPECT_EQ(app().modalWindow(), nullptr);
  EXPECT_TRUE(w->isKeyWindow());
}

TEST_F(RunLoop, ModalLoopWithNothingToEndItGivesUpOnTheVirtualClock) {
  Window* w = new Window({0, 0, 100, 100}, kStyleTitled);
  // Nothing stops this loop, yet it returns kModalAbort instead of running forever.
  EXPECT_EQ(app().runModalForWindow(w), kModalAbort);
}

TEST_F(RunLoop, ModalSessionStepsAndKeepsClicksFromOtherWindows) {
  Window* modal = new Window({0, 0, 100, 100}, kStyleTitled);
  Window* other = new Window({200, 0, 100, 100}, kStyleTitled);
  other->orderFront();
  struct Counter : View {
    int downs = 0;
    Counter() : View({0, 0, 100, 100}) {}
    void mouseDown(const Event&) override { ++downs; }
    bool acceptsFirstMouse(const Event&) override { return true; }
  };
  Counter* c = new Counter();
  other->setContentView(c);
  // The test gives up its own reference. c stays readable below because `other` still holds it as
  // its content view.
  c->release();
  ModalSession* s = app().beginModalSession(modal);
  Event e;
  e.type = EventType::LeftMouseDown;
  e.window = other;
  e.location = {10, 10};
  e.clickCount = 1;
  app().queueEvent(e);
  // One step of the session: the click aimed at `other`, outside the modal window, does not reach
  // the view.
  EXPECT_EQ(app().runModalSession(s), kModalContinue);
  EXPECT_EQ(c->downs, 0);
  app().stopModal();
  EXPECT_EQ(app().runModalSession(s), kModalStop);
  app().endModalSession(s);
  // Once the session has ended, the same click queued again reaches Counter.
  app().queueEvent(e);
  app().runOnce(0);
  EXPECT_EQ(c->downs, 1);
}

// Logs every callback in the order it arrives; `reply` picks the answer to
// applicationShouldTerminate.
struct Delegate : ApplicationDelegate {
  TerminateReply reply = TerminateReply::Now;
  std::vector<std::string> calls;
  TerminateReply applicationShouldTerminate() override {
    calls.push_back("should");
    return reply;
  }
  void applicationWillTerminate() override { calls.push_back("will"); }
  void applicationDidFinishLaunching() override { calls.push_back("launched"); }
  void applicationDidBecomeActive() override { calls.push_back("active"); }
};

TEST_F(RunLoop, TerminationLaterWaitsForTheReply) {
  Delegate d;
  d.reply = TerminateReply::Later;
  app().setDelegate(&d);
  app().finishLaunching();
  // With the Later reply, terminate only asks the delegate. The app ends, and "will" is logged,
  // only once the reply arrives.
  app().terminate();
  EXPECT_FALSE(app().isTerminated());
  app().replyToApplicationShouldTerminate(true);
  EXPECT_TRUE(app().isTerminated());
  EXPECT_EQ(d.calls, (std::vector<std::string>{"launched", "active", "should", "will"}));
  app().run();  // returns at once: terminated
}

// A quit or a close behind a modal dialog while it runs: the dialog's loop
// ends as cancelled, the code that ran it goes on over a whole program (no
// new dialog waits meanwhile), and only then the program ends or the window
// closes.
TEST_F(RunLoop, QuitAndCloseDuringAModalLoopWaitUntilItsCallerIsDone) {
  struct Closing : Window {
    using Window::Window;
    std::vector<std::string>* log = nullptr;
    bool windowShouldClose() override {
      log->push_back("close");
      return true;
    }
  };
  for (const bool quit : {true, false}) {
    SCOPED_TRACE(quit ? "quit" : "close");
    // Reset again on each pass, so the close case never sees the quit case's terminated app.
    app().resetForTests();
    app().useVirtualClock(true);
    Delegate d;
    app().setDelegate(&d);
    app().finishLaunching();
    Closing* main = new Closing({0, 0, 300, 200}, kStyleTitled | kStyleClosable);
    // Keeps main alive after it closes, so isClosed can still be asked.
    Ref<Window> holdMain(main);  // looked at once closed
    main->log = &d.calls;
    main->makeKeyAndOrderFront();
    // Drops "launched" and "active", so only the sequence under test is compared.
    d.calls.clear();
    app().post([&] {
      Window* dialog = new Window({0, 0, 100, 100}, kStyleTitled);
      // Fires inside the dialog's modal loop, 0.01 s after it starts.
      app().addTimer(0.01, false, [&] {
        if (quit)
          app().terminate();
        else
          app().performCloseAfterModal(main);
      });
      d.calls.push_back("dialog " + std::to_string(app().runModalForWindow(dialog)));
      Window* next = new Window({0, 0, 100, 100}, kStyleTitled);
      d.calls.push_back("next " + std::to_string(app().runModalForWindow(next)));
      d.calls.push_back(app().isTerminated() ? "terminated" : "caller done");
    });
    // At most 20 passes of 0.05 s, stopping as soon as either ending has happened.
    for (int i = 0; i < 20 && !app().isTerminated() && !main->isClosed(); ++i) app().runOnce(0.05);
    const std::string aborted = std::to_string(kModalAbort);
    std::vector<std::string> want = {"dialog " + aborted, "next " + aborted, "caller done"};
    want.push_back(quit ? "will" : "close");
    // On quit, "should" comes first: the delegate is asked when the timer fires, before the dialog
    // ends. "will" comes last, after "caller done". On close, "close" comes only after the caller
    // is done.
    if (quit) want.insert(want.begin(), "should");
    EXPECT_EQ(d.calls, want);
    EXPECT_EQ(app().isTerminated(), quit);
    EXPECT_EQ(main->isClosed(), !quit);
    EXPECT_FALSE(app().isUnwindingModal());
  }
}

// After close, w is no longer live, and neither the key window nor the window list keeps it.
TEST_F(RunLoop, ClosedWindowIsFreedAndForgotten) {
  Window* w = new Window({0, 0, 50, 50}, kStyleTitled);
  w->makeKeyAndOrderFront();
  EXPECT_EQ(app().keyWindow(), w);
  w->close();
  EXPECT_FALSE(Object::isLive(w));
  EXPECT_EQ(app().keyWindow(), nullptr);
  EXPECT_TRUE(app().windows().empty());
}

TEST_F(RunLoop, HigherLevelsStayInFront) {
  Window* a = new Window({0, 0, 50, 50}, kStyleTitled);
  Window* b = new Window({0, 0, 50, 50}, kStyleTitled);
  Window* f = new Window({0, 0, 50, 50}, kStyleTitled);
  // f is ordered front before a and b, yet stays first because of its level. b comes before a
  // because it was ordered later. At (10, 10), which all three cover, f is found.
  f->setLevel(kLevelFloating);
  f->orderFront();
  a->orderFront();
  b->orderFront();
  ASSERT_EQ(app().orderedWindows().size(), 3u);
  EXPECT_EQ(app().orderedWindows()[0], f);
  EXPECT_EQ(app().orderedWindows()[1], b);
  EXPECT_EQ(app().orderedWindows()[2], a);
  EXPECT_EQ(app().windowAtPoint({10, 10}), f);
}

}  // namespace
