// Timers, the posted-message queue and run-loop services.

#include "shim-misc.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "mutex.h"
#include "platform/activity.h"
#include "platform/app.h"
#include "platform/string_object.h"
#include "platform/task.h"
#include "platform/text.h"
#include "shim-dlg.h"
#include "shim-kernel.h"
#include "shim-wnd.h"
#include "shimappmain.h"

namespace {

// One live timer. It holds the caller's id and window and the platform timer that fires it.
// Records form a singly linked list headed by g_timers and are touched only under timerMutex.
struct TimerRec {
  UINT_PTR id;
  HWND hwnd;
  plat::TimerId timer;
  TimerRec* next;
};

// A queue entry. It is either a posted message, which SHIM_MessageQueue_Flush delivers through
// SendMessage, or a timer request from another thread, which Flush replays as SetTimer or
// KillTimer.
struct QueueRec {
  HWND hwnd;
  UINT msg;  // timer requests: the interval in ms, 0xFFFFFFFF to kill
  WPARAM wParam;  // timer requests: the id
  LPARAM lParam;  // timer requests: the callback
  QueueRec* next;
  bool isTimerRequest;
};

// This msg value marks a kill request. SetTimer clamps intervals queued from other threads to
// 0xFFFFFFFE, so a set request can never look like a kill.
constexpr UINT kKillRequest = 0xFFFFFFFFu;
// Posting fails at this count only when the free list is empty, that is, when a new record would
// have to be allocated.
constexpr int kQueueLimit = 1024;

// The mutex is a function-local static, so it exists on first use whatever the order of static
// initialisation.
KIT_Mutex& timerMutex() {
  static KIT_Mutex m;
  return m;
}
TimerRec* g_timers = nullptr;

// Created by SHIM_Internal_PostMessage_Init and never deleted. While it is null, the queue
// functions do nothing and the count reads zero.
KIT_Mutex* g_queueMutex = nullptr;
// Head and tail of the pending queue. Delivered or cleared records go onto g_free for reuse. They
// are deleted only by SHIM_Internal_ResetTimersAndQueue.
QueueRec *g_head = nullptr, *g_tail = nullptr, *g_free = nullptr;
// Number of records on the queue itself. Free records are not counted.
int g_count = 0;
bool g_queueInit = false;
// The thread that ran SHIM_Internal_PostMessage_Init. After init, onMainThread compares against it
// instead of asking the platform.
std::thread::id g_mainThread;
// The platform timer that delivers the queue, or 0 while no tick runs.
plat::TimerId g_tick = 0;
// A task is posted to start the tick from the main thread.
std::atomic<bool> g_tickAsked{false};

// While set, fire drops every timer that belongs to another window.
HWND g_onlyTimersOf = nullptr;
bool g_rightClickEmulate = false;
bool g_terminating = false;
// Running sum of SHIM_DisableAppNap deltas. g_activity is held while the sum is above zero.
int g_appNapCount = 0;
plat::Activity* g_activity = nullptr;

bool onMainThread() {
  return g_queueInit ? std::this_thread::get_id() == g_mainThread : plat::app().isMainThread();
}

// Reuses a free record when there is one, otherwise allocates a new one. The caller holds
// g_queueMutex and must overwrite every field.
QueueRec* newRecord() {
  QueueRec* r = g_free;
  if (r)
    g_free = r->next;
  else
    r = new QueueRec();
  return r;
}

void startTick();

// The caller holds g_queueMutex. Starting the tick here guarantees every new entry is eventually
// delivered.
void append(QueueRec* r) {
  r->next = nullptr;
  if (g_tail)
    g_tail->next = r;
  else
    g_head = r;
  g_tail = r;
  ++g_count;
  startTick();
}

// Queues a timer request from another thread; a pending request for the same
// window and id is replaced where it stands.
void queueTimerRequest(HWND hwnd, UINT_PTR id, UINT interval, TIMERPROC cb) {
  // Nothing is queued for a null window, or before SHIM_Internal_PostMessage_Init has created the
  // queue mutex.
  if (!hwnd || !g_queueMutex) return;
  KIT_MutexLock lock(g_queueMutex);
  // A pending request for the same window and id is overwritten and keeps its place in the queue,
  // so only the last request counts. For example, a set followed by a kill leaves one record whose
  // msg is kKillRequest.
  for (QueueRec* r = g_head; r; r = r->next) {
    if (r->isTimerRequest && r->hwnd == hwnd && r->wParam == id) {
      r->msg = interval;
      r->lParam = (LPARAM)cb;
      return;
    }
  }
  QueueRec* r = newRecord();
  *r = QueueRec{hwnd, interval, id, (LPARAM)cb, nullptr, true};
  append(r);
}

// The view whose procedure gets WM_TIMER for hwnd.
Shim_vHarshbloom_hwnd* timerTarget(HWND hwnd) {
  if (Shim_vHarshbloom_hwnd* h = SHIM_Hwnd(hwnd)) return h;
  if (plat::Window* w = SHIM_Window(hwnd))
    return dynamic_cast<Shim_vHarshbloom_hwnd*>(w->contentView());
  return nullptr;
}

// A callback receives (hwnd, WM_TIMER, id, current ticks); without one, the view's SHIM_Timer
// runs. The Ref captured by the platform timer keeps the view alive while the timer exists.
void fire(HWND hwnd, UINT_PTR id, TIMERPROC cb, const plat::Ref<Shim_vHarshbloom_hwnd>& target) {
  if (g_onlyTimersOf && hwnd != g_onlyTimersOf) return;
  if (cb)
    cb(hwnd, WM_TIMER, id, GetTickCount());
  else if (target)
    target->SHIM_Timer(id);
}

}  // namespace

namespace {
// Tests run the loop on a virtual clock; the ticks timer callbacks see (and
// GetTickCount) follow it there, so intervals stay consistent.
bool virtualTicks(DWORD* ms) {
  if (!plat::app().usesVirtualClock()) return false;
  *ms = DWORD(uint64_t(plat::app().now() * 1000.0));
  return true;
}
// A static object whose constructor installs the tick source when the program loads.
struct InstallTicks {
  InstallTicks() { SHIM_Internal_SetTickSource(virtualTicks); }
} g_installTicks;
}  // namespace

// Returns 0 when there is neither a window nor a callback, or when a window is given with id 0. On
// the main thread, an existing timer for the same window and id is rescheduled rather than
// duplicated.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT ms, TIMERPROC cb) {
  if (!hwnd && !cb) return 0;
  if (hwnd && id == 0) return 0;
  if (!onMainThread()) {
    if (!g_queueInit) return 0;  // the layer is not running: nobody would start it
    // Off the main thread the request is queued and the id returned at once. The clamp keeps the
    // interval from ever equalling kKillRequest.
    queueTimerRequest(hwnd, id, ms < 0xFFFFFFFEu ? ms : 0xFFFFFFFEu, cb);
    return id;
  }
  plat::Ref<Shim_vHarshbloom_hwnd> target;
  if (hwnd) {
    // A window without a view able to receive WM_TIMER gets no timer.
    target = timerTarget(hwnd);
    if (!target) return 0;
  }
  KIT_MutexLock lock(&timerMutex());
  TimerRec* rec = nullptr;
  // With no window and id 0 there is no search, so each such call creates a new timer.
  if (hwnd || id != 0) {
    for (TimerRec* r = g_timers; r; r = r->next)
      if (r->id == id && r->hwnd == hwnd) {
        rec = r;
        break;
      }
  }
  bool isNew = rec == nullptr;
  if (rec)
    plat::app().cancelTimer(rec->timer);
  else
    rec = new TimerRec{id, hwnd, 0, nullptr};
  // A new window-less callback timer takes its record's address as its id. For example,
  // SetTimer(nullptr, 0, 100, cb) returns that address, and KillTimer(nullptr, thatId) later
  // matches it.
  if (!hwnd && cb && isNew) rec->id = id = (UINT_PTR)rec;
  // Converts to seconds for the repeating platform timer, for example 250 ms to 0.25. A value of 0
  // becomes 1 ms.
  double interval = ms ? ms * 0.001 : 0.001;
  rec->timer = plat::app().addTimer(interval, true, [hwnd, id, cb, target]() {
    fire(hwnd, id, cb, target);
  });
  if (isNew) {
    rec->next = g_timers;
    g_timers = rec;
  }
  return id;
}

// Returns 1 when at least one timer was removed, or when a kill request was queued from another
// thread.
BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  if (!hwnd && !id) return 0;
  KIT_MutexLock lock(&timerMutex());
  if (!onMainThread()) {
    if (!g_queueInit) return 0;
    queueTimerRequest(hwnd, id, kKillRequest, nullptr);
    return 1;
  }
  // An id of -1 means every timer of the window, and it is refused without a window.
  if (!hwnd && id == (UINT_PTR)-1) return 0;
  // Platform timers are cancelled after the list is settled: a cancelled
  // timer may hold the last reference to its view, whose teardown kills
  // timers again.
  std::vector<plat::TimerId> cancel;
  for (TimerRec** pp = &g_timers; *pp;) {
    TimerRec* r = *pp;
    if (r->hwnd == hwnd && (id == (UINT_PTR)-1 || r->id == id)) {
      *pp = r->next;
      cancel.push_back(r->timer);
      delete r;
      // A single id stops at the first match. SetTimer reuses the record for an existing window
      // and id pair, so there is no second match.
      if (id != (UINT_PTR)-1) break;
    } else {
      pp = &r->next;
    }
  }
  for (plat::TimerId t : cancel) plat::app().cancelTimer(t);
  return cancel.empty() ? 0 : 1;
}

namespace {

// The queue is delivered on a tick that runs only while it holds messages:
// an idle program is not woken for an empty queue. Its first tick comes
// 50 ms after the message that started it.
void startTick() {
  // Does nothing before init or while a tick runs. From another thread it posts one task;
  // g_tickAsked collapses concurrent requests into that single task.
  if (!g_queueInit || g_tick) return;
  if (!onMainThread()) {
    if (!g_tickAsked.exchange(true))
      plat::app().post([] {
        // Cleared before startTick runs, so a request arriving after this point can post again.
        g_tickAsked = false;
        startTick();
      });
    return;
  }
  // A repeating 50 ms tick. After each delivery it cancels itself once the queue is empty, and the
  // next append starts a fresh one.
  g_tick = plat::app().addTimer(0.05, true, [] {
    if (SHIMAppController* c = SHIM_GetAppController()) c->shimPostMessageTick();
    if (g_tick && SHIM_Internal_PMQ_Count() == 0) {
      plat::app().cancelTimer(g_tick);
      g_tick = 0;
    }
  });
}

}  // namespace

// Needs an app controller. It runs at most once until a reset, and the calling thread becomes the
// main thread.
void SHIM_Internal_PostMessage_Init() {
  if (g_queueInit || !SHIM_GetAppController()) return;
  g_mainThread = std::this_thread::get_id();
  if (!g_queueMutex) g_queueMutex = new KIT_Mutex();
  g_queueInit = true;
  if (SHIM_Internal_PMQ_Count() > 0) startTick();
}

BOOL SHIM_Internal_PostMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // Posting fails for a null window, before init, when the queue is full, or when the window is
  // not a live view accepting posts.
  if (!hwnd || !g_queueInit) return FALSE;
  KIT_MutexLock lock(g_queueMutex);
  if (!g_free && g_count >= kQueueLimit) return FALSE;
  bool can = false;
  // The registry lock keeps the view from being freed while we look at it.
  plat::Object::withLive(hwnd, [&](plat::Object* o) {
    Shim_vHarshbloom_hwnd* h = dynamic_cast<Shim_vHarshbloom_hwnd*>(o);
    can = h && h->shimCanPostMessage();
  });
  if (!can) return FALSE;
  QueueRec* r = newRecord();
  *r = QueueRec{hwnd, msg, wp, lp, nullptr, false};
  append(r);
  return TRUE;
}

// Returns FALSE when there is no app controller.
BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  SHIMAppController* c = SHIM_GetAppController();
  return c ? c->shimPostMessage(hwnd, msg, wp, lp) : FALSE;
}

void SHIM_MessageQueue_Clear(HWND hwnd) {
  if (SHIMAppController* c = SHIM_GetAppController()) c->shimPostMessageClearQ(hwnd);
}

// A null hwnd clears every entry. Removed records go onto the free list, and the tail is moved
// back when the last record goes.
void SHIM_Internal_PMQ_ClearAllMessages(HWND hwnd) {
  if (!g_queueMutex) return;
  KIT_MutexLock lock(g_queueMutex);
  QueueRec* prev = nullptr;
  for (QueueRec* r = g_head; r;) {
    QueueRec* next = r->next;
    if (!hwnd || r->hwnd == hwnd) {
      if (prev)
        prev->next = next;
      else
        g_head = next;
      if (g_tail == r) g_tail = prev;
      --g_count;
      r->next = g_free;
      g_free = r;
    } else {
      prev = r;
    }
    r = next;
  }
}

int SHIM_Internal_PMQ_Count() {
  if (!g_queueMutex) return 0;
  KIT_MutexLock lock(g_queueMutex);
  return g_count;
}

// The count taken at the start bounds the loop. Entries posted during delivery therefore wait for
// the next flush: with 3 queued and each handler posting one more, 3 are delivered and 3 remain.
void SHIM_MessageQueue_Flush() {
  if (!g_queueMutex) return;
  g_queueMutex->Lock();
  int n = g_count;
  while (n-- > 0 && g_head) {
    QueueRec* r = g_head;
    g_head = r->next;
    if (!g_head) g_tail = nullptr;
    --g_count;
    // The mutex is released around each delivery so handlers can post or clear. The values are
    // copied out first, and the record returns to the free list only afterwards.
    QueueRec rec = *r;
    g_queueMutex->Unlock();
    if (rec.isTimerRequest) {
      if (rec.msg != kKillRequest)
        SetTimer(rec.hwnd, rec.wParam, rec.msg, (TIMERPROC)rec.lParam);
      else
        KillTimer(rec.hwnd, rec.wParam);
    } else {
      SendMessage(rec.hwnd, rec.msg, rec.wParam, rec.lParam);
    }
    g_queueMutex->Lock();
    r->next = g_free;
    g_free = r;
  }
  g_queueMutex->Unlock();
}

// Cancels and frees every timer, empties the queue, deletes the free records, stops the tick and
// resets the flags. The queue mutex survives, and SHIM_Internal_PostMessage_Init must run again
// before posting works.
void SHIM_Internal_ResetTimersAndQueue() {
  {
    KIT_MutexLock lock(&timerMutex());
    while (TimerRec* r = g_timers) {
      g_timers = r->next;
      plat::app().cancelTimer(r->timer);
      delete r;
    }
  }
  if (g_queueMutex) {
    SHIM_Internal_PMQ_ClearAllMessages(nullptr);
    KIT_MutexLock lock(g_queueMutex);
    while (QueueRec* r = g_free) {
      g_free = r->next;
      delete r;
    }
  }
  if (g_tick) plat::app().cancelTimer(g_tick);
  g_tick = 0;
  g_tickAsked = false;
  g_queueInit = false;
  g_onlyTimersOf = nullptr;
  g_terminating = false;
  g_rightClickEmulate = false;
  g_appNapCount = 0;
  if (g_activity) g_activity->release();
  g_activity = nullptr;
}

void SHIM_RunRunLoop(int ms) { plat::app().runFor(ms * 0.001); }

// The previous filter is restored only if nothing changed it during the run, so nested runs unwind
// in order.
void SHIM_RunRunLoopEx(int ms, HWND onlyTimersOf) {
  HWND prev = g_onlyTimersOf;
  g_onlyTimersOf = onlyTimersOf;
  plat::app().runFor(ms * 0.001);
  if (g_onlyTimersOf == onlyTimersOf) g_onlyTimersOf = prev;
}

// Runs at most 100 passes of up to 1 ms each, and stops early once runOnce returns false.
void SHIM_RunEvents() {
  for (int i = 0; i < 100; ++i)
    if (!plat::app().runOnce(0.001)) break;
}

// The flag is set before the platform is asked to terminate, so SHIM_IsTerminating and
// SHIM_DisableAppNap already see it during teardown.
void SHIM_PostQuitMessage(void*) {
  g_terminating = true;
  plat::app().terminate();
}

bool SHIM_IsTerminating() { return g_terminating; }

void SHIM_EnableRightClickEmulate(bool on) { g_rightClickEmulate = on; }
bool IsRightClickEmulateEnabled() { return g_rightClickEmulate; }

int SHIM_GetOSXVersion() { return 0x10B0; }

// While the count is above zero the desktop neither blanks the screen nor
// puts the machine to sleep for idleness (platform/activity.h).
void SHIM_DisableAppNap(int delta) {
  if (g_terminating) return;
  g_appNapCount += delta;
  if (g_appNapCount > 0) {
    if (!g_activity) {
      const char* app = SHIM_GetAppName();
      // The activity is named after the app name, or the program's short name when the app name is
      // empty.
      g_activity = plat::Activity::begin(app && *app ? app : program_invocation_short_name,
                                         "SHIM_DisableAppNap");
    }
  } else if (g_activity) {
    g_activity->release();
    g_activity = nullptr;
  }
}

plat::Activity* SHIM_Internal_GetActivity() { return g_activity; }

// A null pointer becomes an empty string.
plat::StringObject* SHIM_CStringToCFString(const char* text) {
  return plat::StringObject::create(text ? text : "");
}

void SHIM_CFStringToCString(const plat::StringObject* str, char* buf, int bufsize) {
  if (!buf || bufsize < 1) return;
  // The buffer always ends up NUL-terminated. It stays empty when str is not a live StringObject
  // or when bufsize is 1.
  buf[0] = 0;
  const plat::StringObject* s = nullptr;
  plat::Object::withLive(str, [&](plat::Object* o) { s = dynamic_cast<plat::StringObject*>(o); });
  if (!s || bufsize == 1) return;
  const std::string& t = s->utf8();
  // Text too long for the buffer ends at the last whole character that fits,
  // so what the caller gets is still UTF-8.
  const size_t n = plat::utf8Prefix(t, size_t(bufsize) - 1);
  memcpy(buf, t.data(), n);
  buf[n] = 0;
}

void SHIM_EnsureMultithreadedCocoa() {}

// The pool is a heap token that must be passed back to SHIM_QuitAutoRelease.
void* SHIM_InitAutoRelease() { return new int(0); }
void SHIM_QuitAutoRelease(void* pool) { delete static_cast<int*>(pool); }

void CreateThreadNS(void (*fn)(void*), void* arg) {
  // The thread is detached, so nobody joins it. Whatever arg points to must stay valid for as long
  // as fn uses it.
  if (fn) std::thread(fn, arg).detach();
}

// Processes. A process handle owns one reference to its task.

namespace {

// Returns null for a null handle or for a handle of another type.
plat::Task* TaskOf(HANDLE h) {
  if (!h) return nullptr;
  SHIM_ProcessHandle* p = static_cast<SHIM_ProcessHandle*>(h);
  if (p->hdr.type != SHIM_HANDLE_PROCESS) return nullptr;
  return static_cast<plat::Task*>(p->task);
}

}  // namespace

HANDLE SHIM_CreateProcessIO(const char* exe, int nparams, const char** params, bool redirectIO) {
  if (!exe) return nullptr;
  std::vector<std::string> args;
  // A null params array, or a null entry in it, gives empty arguments. An nparams of 0 or less
  // gives none.
  for (int i = 0; i < nparams; ++i) args.push_back(params && params[i] ? params[i] : "");
  plat::Task* task = plat::Task::launch(exe, args, redirectIO);
  if (!task) return nullptr;
  SHIM_ProcessHandle* p = static_cast<SHIM_ProcessHandle*>(malloc(sizeof(SHIM_ProcessHandle)));
  // If the handle cannot be allocated, the child is terminated and its reference released, so no
  // task is left unowned.
  if (!p) {
    task->terminate();
    task->release();
    return nullptr;
  }
  p->hdr.type = SHIM_HANDLE_PROCESS;
  p->hdr.refcount = 1;
  p->task = task;
  return p;
}

HANDLE SHIM_CreateProcess(const char* exe, int nparams, const char** params) {
  return SHIM_CreateProcessIO(exe, nparams, params, false);
}

// Returns -1 for a non-process handle, -3 while the child runs, -2 for a negative status, and the
// status otherwise.
int SHIM_GetProcessExitCode(HANDLE h) {
  plat::Task* task = TaskOf(h);
  if (!task) return -1;
  if (task->isRunning()) return -3;
  const int status = task->terminationStatus();
  return status < 0 ? -2 : status;
}

int SHIM_TerminateProcess(HANDLE h) {
  plat::Task* task = TaskOf(h);
  if (!task) return -1;
  // A child that has already ended needs nothing more.
  if (!task->isRunning()) return 0;
  // Returns 0 if terminate succeeded or the child ended anyway, and -2 otherwise.
  return task->terminate() || !task->isRunning() ? 0 : -2;
}

// Pipe 0 writes to the child's input and returns len or 0. Pipes 1 and 2 read output. Without
// pipes every call returns 0.
int SHIM_ReadWriteProcessIO(HANDLE h, int pipe, char* buf, int len) {
  plat::Task* task = TaskOf(h);
  if (!task || !task->hasPipes()) return 0;
  if (pipe == 0) {
    if (len < 1 || !buf) return 0;
    return task->writeInput(buf, static_cast<size_t>(len)) ? len : 0;
  }
  if (pipe != 1 && pipe != 2) return 0;
  // A size below 1 asks how much is waiting; the bytes stay for the next read.
  if (len < 1) {
    const long n = task->availableOutput(pipe);
    return n < 0 ? 0 : static_cast<int>(n);
  }
  if (!buf) return 0;
  const long n = task->readOutput(pipe, buf, static_cast<size_t>(len));
  return n < 0 ? 0 : static_cast<int>(n);
}

// Polls every millisecond, always sleeping once before the first timed check. With ms of 0, a
// running task yields WAIT_TIMEOUT after one sleep; INFINITE waits until exit.
DWORD SHIM_WaitForNSTask(void* t, DWORD ms) {
  plat::Task* task = static_cast<plat::Task*>(t);
  if (!task) return WAIT_FAILED;
  if (!task->isRunning()) return WAIT_OBJECT_0;
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!task->isRunning()) return WAIT_OBJECT_0;
    if (ms != INFINITE && std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(ms))
      return task->isRunning() ? WAIT_TIMEOUT : WAIT_OBJECT_0;
  }
}

void SHIM_ReleaseNSTask(void* t) {
  if (t) static_cast<plat::Task*>(t)->release();
}

void SHIM_MakeProcessFront(HANDLE h) {
  plat::Task* task = TaskOf(h);
  if (task) task->bringToFront(20, 50);
}
