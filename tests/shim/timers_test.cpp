// Timers and the posted-message queue, on the virtual clock and across threads.

#include <thread>

#include "shim_fixture.h"

namespace {

// Fixture whose helpers build dialogs whose every message RecordingProc records in g_seen, and
// count those records by window, message and wParam.
class Timers : public ShimTest {
protected:
  // Each call makes a new parentless dialog with no resource, so tests that call it twice get two
  // windows with separate timers and queues to compare.
  HWND view() {
    HWND top = SHIM_CreateDialog(nullptr, SHIM_RESID_NORESOURCE(1), nullptr,
                                 (DLGPROC)RecordingProc, 0);
    return top;
  }
  // Matches window, message and wParam exactly and ignores lParam, so the tests tell timers and
  // posts apart by their id or wParam alone.
  int count(HWND h, UINT msg, WPARAM wp) {
    int n = 0;
    for (const Seen& s : g_seen)
      if (s.hwnd == h && s.msg == msg && s.wp == wp) ++n;
    return n;
  }
};

// At a 10 ms period, 100 ms of virtual run loop gives 100 / 10 = 10 WM_TIMER messages; after
// KillTimer the count must stay at 10 through another 100 ms.
TEST_F(Timers, WindowTimerSendsTimerMessagesOnItsPeriod) {
  HWND h = view();
  EXPECT_EQ(SetTimer(h, 5, 10, nullptr), 5u);
  SHIM_RunRunLoop(100);
  EXPECT_EQ(count(h, WM_TIMER, 5), 10);
  EXPECT_TRUE(KillTimer(h, 5));
  // The id is gone after the first kill, so a second kill reports failure.
  EXPECT_FALSE(KillTimer(h, 5));
  SHIM_RunRunLoop(100);
  EXPECT_EQ(count(h, WM_TIMER, 5), 10);
}

// An interval of 0 still fires once per millisecond: 20 ms of run loop gives 20 messages.
TEST_F(Timers, ZeroIntervalFiresEveryMillisecond) {
  HWND h = view();
  SetTimer(h, 5, 0, nullptr);
  SHIM_RunRunLoop(20);
  EXPECT_EQ(count(h, WM_TIMER, 5), 20);
}

TEST_F(Timers, SettingTheSameIdAgainReplacesTheTimer) {
  HWND h = view();
  SetTimer(h, 1, 10, nullptr);
  // Reusing id 1 replaces the 10 ms timer rather than adding a second one: 100 / 25 = 4 messages,
  // not 10 + 4.
  SetTimer(h, 1, 25, nullptr);
  SHIM_RunRunLoop(100);
  EXPECT_EQ(count(h, WM_TIMER, 1), 4);
}

TEST_F(Timers, CallbackTimerWithoutWindowGetsItsOwnId) {
  // Statics, because the lambda must capture nothing to convert to the plain timer-callback
  // pointer SetTimer takes.
  static int fired;
  static UINT_PTR firedId;
  static DWORD lastTick;
  fired = 0;
  auto cb = [](HWND hwnd, UINT msg, UINT_PTR id, DWORD tick) {
    EXPECT_EQ(hwnd, nullptr);
    EXPECT_EQ(msg, (UINT)WM_TIMER);
    ++fired;
    firedId = id;
    lastTick = tick;
  };
  // Without a window the id argument is not used; SetTimer hands out a fresh nonzero id, and a
  // second call gets a different one.
  UINT_PTR id = SetTimer(nullptr, 0, 100, cb);
  EXPECT_NE(id, 0u);
  UINT_PTR other = SetTimer(nullptr, 0, 100, cb);
  EXPECT_NE(other, id);
  DWORD before = GetTickCount();
  // Two 100 ms timers over 250 ms each fire at 100 and 200 ms, so the callback runs 2 × 2 = 4
  // times, the last at least 200 ms after the start.
  SHIM_RunRunLoop(250);
  EXPECT_EQ(fired, 4);
  EXPECT_TRUE(firedId == id || firedId == other);
  EXPECT_GE(lastTick - before, 200u);
  EXPECT_TRUE(KillTimer(nullptr, id));
  EXPECT_TRUE(KillTimer(nullptr, other));
  SHIM_RunRunLoop(250);
  EXPECT_EQ(fired, 4);
}

TEST_F(Timers, RefusedArgumentsAndKillingAll) {
  HWND h = view();
  // Refused: no window and no callback, or a window with id 0; both return 0.
  EXPECT_EQ(SetTimer(nullptr, 3, 10, nullptr), 0u);
  EXPECT_EQ(SetTimer(h, 0, 10, nullptr), 0u);
  EXPECT_EQ(KillTimer(nullptr, 0), 0);
  EXPECT_EQ(KillTimer(nullptr, (UINT_PTR)-1), 0);
  SetTimer(h, 1, 10, nullptr);
  SetTimer(h, 2, 10, nullptr);
  // Id -1 kills every timer of the window; true while some existed, false once none are left.
  EXPECT_TRUE(KillTimer(h, (UINT_PTR)-1));
  EXPECT_FALSE(KillTimer(h, (UINT_PTR)-1));
  SHIM_RunRunLoop(50);
  EXPECT_EQ(count(h, WM_TIMER, 1) + count(h, WM_TIMER, 2), 0);
}

TEST_F(Timers, RestrictedRunLetsOnlyOneWindowsTimersFire) {
  HWND a = view(), b = view();
  SetTimer(a, 1, 10, nullptr);
  SetTimer(b, 1, 10, nullptr);
  // The restricted run fires only a's timers (50 / 10 = 5); b's timer is held, not dropped, and
  // fires once in the next 10 ms of an unrestricted run.
  SHIM_RunRunLoopEx(50, a);
  EXPECT_EQ(count(a, WM_TIMER, 1), 5);
  EXPECT_EQ(count(b, WM_TIMER, 1), 0);
  SHIM_RunRunLoop(10);
  EXPECT_EQ(count(b, WM_TIMER, 1), 1);
}

TEST_F(Timers, DestroyedWindowsTimersStop) {
  HWND top = view();
  HWND c = SHIM_CreateDialog(nullptr, SHIM_RESID_NORESOURCE(0), top, (DLGPROC)RecordingProc, 0);
  SetTimer(c, 9, 10, nullptr);
  // Destroying the parent takes the child and its timer with it.
  DestroyWindow(top);
  SHIM_RunRunLoop(50);
  EXPECT_EQ(count(c, WM_TIMER, 9), 0);
  EXPECT_EQ(plat::app().timerCount(), 0u);  // none left, not even the queue's tick
}

TEST_F(Timers, PostedMessagesArriveOnTheTickInOrderWhichRunsOnlyWhileSomeWait) {
  HWND h = view();
  // Posting only queues: nothing reaches the window until the run loop's tick delivers the
  // messages in the order they were posted.
  EXPECT_TRUE(PostMessage(h, WM_USER, 1, 0));
  EXPECT_TRUE(PostMessage(h, WM_USER, 2, 0));
  EXPECT_EQ(count(h, WM_USER, 1), 0);
  SHIM_RunRunLoop(50);
  ASSERT_EQ(count(h, WM_USER, 1), 1);
  std::vector<WPARAM> order;
  for (const Seen& s : g_seen)
    if (s.msg == WM_USER) order.push_back(s.wp);
  EXPECT_EQ(order, (std::vector<WPARAM>{1, 2}));
  // The tick runs only while messages wait: an idle program sleeps.
  EXPECT_EQ(plat::app().timerCount(), 0u);
  EXPECT_TRUE(PostMessage(h, WM_USER, 3, 0));
  // The first post into an empty queue starts the tick timer; delivery that empties the queue
  // stops it again.
  EXPECT_EQ(plat::app().timerCount(), 1u);
  SHIM_RunRunLoop(50);
  EXPECT_EQ(count(h, WM_USER, 3), 1);
  EXPECT_EQ(plat::app().timerCount(), 0u);
  // A null handle refuses posts.
  EXPECT_FALSE(PostMessage(nullptr, WM_USER, 0, 0));
  plat::Window* w = SHIM_View(h)->window();
  EXPECT_FALSE(PostMessage(SHIM_H(w), WM_USER, 0, 0));  // a window does not take posts
}

TEST_F(Timers, QueueHoldsAtMost1024Messages) {
  HWND h = view();
  // 1024 posts fill the queue and the 1025th is refused; Flush delivers them all, down to the
  // last, wParam 1023.
  for (int i = 0; i < 1024; ++i) ASSERT_TRUE(PostMessage(h, WM_USER, i, 0)) << i;
  EXPECT_FALSE(PostMessage(h, WM_USER, 1024, 0));
  SHIM_MessageQueue_Flush();
  EXPECT_EQ(count(h, WM_USER, 1023), 1);
  // Records are reused: the queue takes 1024 again.
  for (int i = 0; i < 1024; ++i) ASSERT_TRUE(PostMessage(h, WM_USER, i, 0)) << i;
}

TEST_F(Timers, MessagePostedToADestroyedWindowIsNeverDelivered) {
  HWND top = view();
  HWND c = SHIM_CreateDialog(nullptr, SHIM_RESID_NORESOURCE(0), top, (DLGPROC)RecordingProc, 0);
  // Holds a reference so the handle c still names a live object after DestroyWindow, letting the
  // test post to it.
  plat::Ref<Shim_vHarshbloom_hwnd> keep(SHIM_Hwnd(c));
  EXPECT_TRUE(PostMessage(c, WM_USER, 7, 0));
  DestroyWindow(c);
  // Destroying c drops its pending message from the queue, and later posts to c are refused.
  EXPECT_EQ(SHIM_Internal_PMQ_Count(), 0);
  EXPECT_FALSE(PostMessage(c, WM_USER, 8, 0));
  SHIM_RunRunLoop(100);
  EXPECT_EQ(count(c, WM_USER, 7), 0);
}

TEST_F(Timers, ClearingTheQueueKeepsOtherWindowsMessagesInOrder) {
  HWND a = view(), b = view();
  PostMessage(a, WM_USER, 1, 0);
  PostMessage(b, WM_USER, 2, 0);
  PostMessage(a, WM_USER, 3, 0);
  PostMessage(b, WM_USER, 4, 0);
  // Clearing removes only a's entries (1 and 3); b's 2 and 4 stay queued in their order.
  SHIM_MessageQueue_Clear(a);
  EXPECT_EQ(SHIM_Internal_PMQ_Count(), 2);
  SHIM_MessageQueue_Flush();
  std::vector<WPARAM> order;
  for (const Seen& s : g_seen)
    if (s.msg == WM_USER) order.push_back(s.wp);
  EXPECT_EQ(order, (std::vector<WPARAM>{2, 4}));
}

TEST_F(Timers, MessagesPostedDuringDeliveryWaitForTheNextFlush) {
  static HWND self;
  HWND h = view();
  self = h;
  // The replacement procedure posts w + 1 for w below 3. A flush delivers only what was queued
  // when it began, so each flush moves the chain one step.
  SetWindowLong(h, GWL_WNDPROC, (LONG_PTR) + [](HWND hw, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == WM_USER && w < 3) PostMessage(self, WM_USER, w + 1, 0);
    return RecordingProc(hw, m, w, l);
  });
  PostMessage(h, WM_USER, 0, 0);
  SHIM_MessageQueue_Flush();
  EXPECT_EQ(count(h, WM_USER, 0), 1);
  EXPECT_EQ(count(h, WM_USER, 1), 0);
  SHIM_MessageQueue_Flush();
  EXPECT_EQ(count(h, WM_USER, 1), 1);
}

TEST_F(Timers, OtherThreadsPostAndSetTimersThroughTheQueue) {
  HWND h = view();
  UINT_PTR setResult = 0;
  std::thread worker([&] {
    for (int i = 0; i < 100; ++i) PostMessage(h, WM_USER, i, 0);
    // From another thread, posts and SetTimer go into the queue instead of acting at once;
    // SetTimer still returns the id right away.
    setResult = SetTimer(h, 4, 10, nullptr);
  });
  worker.join();
  EXPECT_EQ(setResult, 4u);  // answered at once
  // 100 posts plus one queued timer request make 101 entries, and no timer runs until the tick
  // handles them.
  EXPECT_EQ(SHIM_Internal_PMQ_Count(), 101);
  EXPECT_EQ(plat::app().timerCount(), 0u);  // nothing started yet
  SHIM_RunRunLoop(100);
  EXPECT_EQ(count(h, WM_USER, 99), 1);
  int fired = count(h, WM_TIMER, 4);
  EXPECT_GE(fired, 4);  // started at the first tick, 50 ms in
  EXPECT_LE(fired, 6);
  // A kill queued from a worker before the tick replaces a pending set.
  std::thread second([&] {
    SetTimer(h, 6, 10, nullptr);
    // The kill replaces the pending set for id 6, leaving one entry, so timer 6 never fires.
    KillTimer(h, 6);
  });
  second.join();
  EXPECT_EQ(SHIM_Internal_PMQ_Count(), 1);
  SHIM_RunRunLoop(100);
  EXPECT_EQ(count(h, WM_TIMER, 6), 0);
}

}  // namespace
