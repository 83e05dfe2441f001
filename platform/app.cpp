/*
 * Runs a single process-wide application object that drives an event loop: each pass of runOnce
 * drains tasks posted from any thread, fires due timers, delivers queued input events through the
 * delegate, main-menu key equivalents and windows, then redraws visible windows. Time comes from a
 * steady clock or from a virtual clock that waiting advances instantly. An optional Presenter
 * supplies real waiting, screens, clipboard, cursor and key lookup, with local fallbacks when it
 * is absent. Modal sessions form a stack whose top window filters input; a quit or window close
 * requested during sessions aborts them all and is completed by runOnce once the outermost loop
 * runs with the stack empty.
 */
#include "app.h"

#include <algorithm>
#include <chrono>
#include <limits>

#include "keys.h"
#include "menu.h"
#include "text.h"
#include "window.h"

namespace plat {

// One entry of the modal stack: a reference to its window and the response that ends it, where
// kModalContinue means still running.
struct ModalSession {
  Ref<Window> window;
  int response = kModalContinue;
};

// The function-local static makes first-call creation thread-safe; the object is never destroyed.
Application& Application::shared() {
  static Application* a = new Application();  // lives to process end
  return *a;
}

// Records the constructing thread as the main thread; resetForTests records the caller's thread
// again.
Application::Application() : m_mainThread(std::this_thread::get_id()) {}

// Takes ownership of p and deletes the previous presenter; a new presenter is told about every
// window in the on-screen order. Passing the current pointer again returns early, so the live
// presenter is not deleted.
void Application::setPresenter(Presenter* p) {
  if (p == m_presenter) return;
  delete m_presenter;
  m_presenter = p;
  if (p)
    for (Window* w : m_ordered) p->windowShown(w);
}

// Runs at most once: the delegate hears before and after the launched flag flips, then the
// application activates, which also unhides it.
void Application::finishLaunching() {
  if (m_launched) return;
  if (m_delegate) m_delegate->applicationWillFinishLaunching();
  m_launched = true;
  if (m_delegate) m_delegate->applicationDidFinishLaunching();
  activate();
}

// Returns the shared object to its initial state. Windows are closed first, before the delegate,
// presenter and menu are cleared; then sessions, timers, tasks and events are discarded and every
// flag and cached value is reset.
void Application::resetForTests() {
  // Closing one window may close others (owned ones): take them one by one.
  while (!m_windows.empty()) {
    Window* w = m_windows.front();
    w->close();
    // If close left the window registered, it is dropped here so the loop cannot keep picking the
    // same window.
    if (!m_windows.empty() && m_windows.front() == w) m_windows.erase(m_windows.begin());
  }
  for (ModalSession* s : m_modal) delete s;
  m_modal.clear();
  // Timers are moved out and destroyed only once m_timers is empty, so a callback whose
  // destruction cancels timers finds an empty map.
  auto timers = std::move(m_timers);
  m_timers.clear();
  timers.clear();
  {
    std::lock_guard<std::mutex> g(m_taskMutex);
    m_tasks.clear();
  }
  m_events.clear();
  // Releases the retained menu and notifies the presenter, which is deleted only later by
  // setPresenter(nullptr).
  setMainMenu(nullptr);
  m_delegate = nullptr;
  m_tracker = nullptr;
  setPresenter(nullptr);
  m_virtual = false;
  m_launched = m_running = m_stopRequested = m_terminated = m_active = m_hidden = false;
  m_quitPending = false;
  m_closePending.clear();
  m_loopDepth = 0;
  m_hiddenWindows.clear();
  m_key = m_main = nullptr;
  m_cursor = Cursor::Arrow;
  m_cursorImage.reset();
  m_relativeMouse = false;
  m_monitor = nullptr;
  m_clipboard.clear();
  m_screens.clear();
  m_modifiers = 0;
  m_buttons = 0;
  m_mouse = {};
  m_mainThread = std::this_thread::get_id();
}

// --- clock

static double realNow() {
  using namespace std::chrono;
  // Seconds since an arbitrary steady-clock origin; only differences matter.
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double Application::now() const { return m_virtual ? m_virtualNow : realNow(); }

// Switching clocks shifts every timer deadline by the jump between the two time bases, so each
// timer keeps its remaining delay. Example: real now 50.0, switching on sets virtual now 1000.0,
// shift 950.0, so a timer due at 52.0 becomes due at 1002.0, still two seconds away.
void Application::useVirtualClock(bool on) {
  if (on == m_virtual) return;
  double before = now();
  m_virtual = on;
  if (on) m_virtualNow = 1000.0;
  double shift = now() - before;
  for (auto& t : m_timers) t.second.due += shift;
}

// --- timers

TimerId Application::addTimer(double interval, bool repeats, std::function<void()> fn) {
  TimerRec r;
  // Intervals are floored at 1e-4 seconds so a repeating timer's deadline always moves forward and
  // it is not due on every pass.
  r.interval = std::max(interval, 1e-4);
  r.due = now() + r.interval;
  r.repeats = repeats;
  r.fn = std::move(fn);
  // Ids increase by one per timer.
  TimerId id = m_nextTimer++;
  m_timers.emplace(id, std::move(r));
  return id;
}

void Application::cancelTimer(TimerId id) {
  auto it = m_timers.find(id);
  if (it == m_timers.end()) return;
  // The callback may own the last reference to objects whose teardown
  // cancels further timers: let it go only once the map is consistent.
  std::function<void()> fn = std::move(it->second.fn);
  m_timers.erase(it);
}

// Earliest due time over all timers, or infinity with none, in which case runOnce waits only up to
// maxWait.
double Application::nextTimerDeadline() const {
  double d = std::numeric_limits<double>::infinity();
  for (auto& t : m_timers) d = std::min(d, t.second.due);
  return d;
}

// Fires every timer due at the time taken on entry, earliest deadline first, ties by id.
// Candidates are collected first because callbacks may add or cancel timers; ones added during the
// pass wait for the next. Example: interval 1, due 10, now 13.5: due becomes 11, still past, so it
// is reset to 14.5 and the timer fires once, not three times.
void Application::runDueTimers() {
  double t = now();
  std::vector<std::pair<double, TimerId>> due;
  for (auto& r : m_timers)
    if (r.second.due <= t) due.push_back({r.second.due, r.first});
  std::sort(due.begin(), due.end());
  for (auto& d : due) {
    auto it = m_timers.find(d.second);
    if (it == m_timers.end()) continue;  // cancelled by an earlier one
    // Copied, not moved: a repeating timer keeps its callback, and the copy outlives the
    // cancelTimer below, so a one-shot timer is already gone when its callback runs.
    std::function<void()> fn = it->second.fn;
    if (it->second.repeats) {
      it->second.due += it->second.interval;
      if (it->second.due <= t) it->second.due = t + it->second.interval;  // skip missed firings
    } else {
      cancelTimer(d.second);
    }
    fn();
  }
}

// --- tasks

void Application::post(std::function<void()> task) {
  {
    std::lock_guard<std::mutex> g(m_taskMutex);
    m_tasks.push_back(std::move(task));
  }
  // Wakes both a waitFor blocked on the condition variable and a presenter waiting for events.
  m_taskCv.notify_all();
  if (m_presenter) m_presenter->wake();
}

// Swaps the queue out under the lock and runs tasks unlocked, so a task may post more; those wait
// for the next pass. Returns whether any ran.
bool Application::runPostedTasks() {
  std::deque<std::function<void()>> tasks;
  {
    std::lock_guard<std::mutex> g(m_taskMutex);
    tasks.swap(m_tasks);
  }
  for (auto& t : tasks) t();
  return !tasks.empty();
}

// --- events

void Application::queueEvent(const Event& e) { m_events.push_back(e); }

// Scans queued events without removing any; true at the first match.
bool Application::peekEvent(const std::function<bool(const Event&)>& match) const {
  for (const Event& e : m_events)
    if (match(e)) return true;
  return false;
}

// A negative button asks whether any button is down; 32 and above is never down, matching the
// 32-bit mask.
bool Application::isMouseButtonDown(int button) const {
  if (button < 0) return m_buttons != 0;
  return button < 32 && (m_buttons >> button) & 1;
}

void Application::setMouseButtonDown(int button, bool down) {
  if (button < 0 || button >= 32) return;
  if (down)
    m_buttons |= 1u << button;
  else
    m_buttons &= ~(1u << button);
}

// Pointer position, modifiers and the button mask are updated before dispatch, so filters and
// handlers see state that includes this event. The delegate's filter goes first, a KeyDown may
// then fire a main-menu key equivalent, and only unconsumed events reach their window if it is
// still open. m_current is saved and restored so nested sends leave the outer event current.
void Application::sendEvent(const Event& e) {
  const Event* prev = m_current;
  m_current = &e;
  if (e.isMouse() || e.type == EventType::MouseEntered || e.type == EventType::MouseExited)
    m_mouse = e.screenLocation();
  if (e.isKey()) m_modifiers = e.modifierFlags;
  if (e.isMouseDown()) setMouseButtonDown(e.buttonNumber, true);
  if (e.isMouseUp()) setMouseButtonDown(e.buttonNumber, false);
  bool consumed = m_delegate && m_delegate->filterEvent(e);
  if (!consumed && e.type == EventType::KeyDown) consumed = performKeyEquivalent(e);
  if (!consumed && e.window && !e.window->isClosed()) e.window->sendEvent(e);
  m_current = prev;
}

// Handles only the events queued on entry, so events queued while handling wait for the next pass
// and cannot starve timers or drawing. Returns true if any were queued on entry, even if all were
// dropped.
bool Application::deliverQueuedEvents() {
  size_t n = m_events.size();
  bool any = n > 0;
  while (n-- > 0 && !m_events.empty()) {
    Event e = std::move(m_events.front());
    m_events.pop_front();
    if (m_monitor) {
      // Copied before the call so it survives being replaced or cleared from inside; a true result
      // swallows the event.
      auto monitor = m_monitor;
      if (monitor(e)) continue;
    }
    // A modal window takes all clicks and keys; others get none.
    Window* modal = modalWindow();
    // Events for the modal window, its direct children, or windows above its level still pass, as
    // do moves, enter and exit events.
    if (modal && e.window && e.window.get() != modal && e.window->parentWindow() != modal &&
        e.window->level() <= modal->level() &&
        (e.isMouseDown() || e.isMouseUp() || e.isKey() || e.isDrag()))
      continue;
    sendEvent(e);
  }
  return any;
}

// --- loop

void Application::displayWindows() {
  // Iterates a copy because drawing may reorder or close windows; isLive skips windows destroyed
  // mid-pass.
  for (Window* w : std::vector<Window*>(m_ordered)) {
    if (Object::isLive(w) && w->isVisible()) w->displayIfNeeded();
  }
}

// Default for presenters without descriptor support: waits for events at most 10 ms, then polls
// the descriptors without blocking, so readiness is noticed within about that delay.
void Presenter::waitEventsAndDescriptors(double seconds, std::vector<pollfd>& fds) {
  waitEvents(std::min(std::max(0.0, seconds), 0.01));
  for (pollfd& p : fds) p.revents = 0;
  if (!fds.empty()) poll(fds.data(), nfds_t(fds.size()), 0);
}

void Application::addLoopSource(LoopSource* s) {
  // Ignores null and duplicates.
  if (s && std::find(m_sources.begin(), m_sources.end(), s) == m_sources.end()) m_sources.push_back(s);
}

void Application::removeLoopSource(LoopSource* s) {
  m_sources.erase(std::remove(m_sources.begin(), m_sources.end(), s), m_sources.end());
}

// Each source may add pollfd entries and lower the wait limit. first[i] is where source i's
// entries begin, with an end marker after the last, so each source gets its own slice. Example:
// sources adding 2 and 1 entries give first = {0, 2, 3}; the second gets fds+2 and count 1. The
// copied list keeps slices aligned if sources change during the wait.
void Application::waitWithSources(double seconds) {
  std::vector<LoopSource*> sources = m_sources;
  std::vector<pollfd> fds;
  std::vector<size_t> first;
  double limit = std::max(0.0, seconds);
  for (LoopSource* s : sources) {
    first.push_back(fds.size());
    s->prepare(&fds, &limit);
  }
  first.push_back(fds.size());
  if (m_presenter) {
    m_presenter->waitEventsAndDescriptors(limit, fds);
  } else {
    // Posted tasks wake no descriptor wait: look often.
    for (pollfd& p : fds) p.revents = 0;
    // Timeout is in milliseconds; with no descriptors this is just a sleep of up to 10 ms.
    poll(fds.data(), nfds_t(fds.size()), int(std::min(limit, 0.01) * 1000));
  }
  // A source served here may turn a loop of its own: it is not served again
  // inside it. (The wait above may: a menu opened by an event it took in
  // runs its loop, which serves the sources itself.)
  m_servingSources = true;
  for (size_t i = 0; i < sources.size(); ++i) {
    LoopSource* s = sources[i];
    // One removed meanwhile is not served (it was told nothing more).
    if (std::find(m_sources.begin(), m_sources.end(), s) == m_sources.end()) continue;
    s->dispatch(fds.data() + first[i], first[i + 1] - first[i]);
  }
  m_servingSources = false;
}

// Sources take priority when any exist, except while they are being served or on the virtual
// clock. On the virtual clock nothing blocks: time jumps by the requested amount, with a presenter
// only when no events arrived. Values of 1e300 and above, including infinity from having no
// timers, never advance virtual time.
void Application::waitFor(double seconds) {
  if (!m_sources.empty() && !m_servingSources && !m_virtual) {
    waitWithSources(seconds);
    return;
  }
  if (m_presenter) {
    if (m_virtual) {
      m_presenter->waitEvents(0);
      if (m_events.empty() && seconds > 0 && seconds < 1e300) m_virtualNow += seconds;
    } else {
      m_presenter->waitEvents(std::max(0.0, seconds));
    }
    return;
  }
  if (!(seconds > 0)) return;
  if (m_virtual) {
    if (seconds < 1e300) m_virtualNow += seconds;
    return;
  }
  // Only posted tasks can end this wait; it is capped at an hour, and the predicate covers tasks
  // posted before the wait and spurious wakeups.
  std::unique_lock<std::mutex> lk(m_taskMutex);
  m_taskCv.wait_for(lk, std::chrono::duration<double>(std::min(seconds, 3600.0)),
                    [this] { return !m_tasks.empty(); });
}

// One loop pass: blocks only if nothing is ready, bounded by maxWait and the next timer deadline;
// otherwise sources or the presenter are still polled without blocking so input keeps flowing.
// Then tasks, timers, events and drawing run in that order. Returns whether work was done,
// counting timers that were due or a changed timer count.
bool Application::runOnce(double maxWait) {
  // Counts nesting of runOnce, which modal loops enter recursively; the destructor restores the
  // count on every exit path.
  struct Depth {
    int& d;
    explicit Depth(int& x) : d(x) { ++d; }
    ~Depth() { --d; }
  } depth(m_loopDepth);
  bool tasksReady;
  {
    std::lock_guard<std::mutex> g(m_taskMutex);
    tasksReady = !m_tasks.empty();
  }
  bool ready = tasksReady || !m_events.empty() || nextTimerDeadline() <= now();
  if (!ready)
    waitFor(std::min(maxWait, nextTimerDeadline() - now()));
  else if (!m_sources.empty() && !m_servingSources && !m_virtual)
    waitWithSources(0);
  else if (m_presenter)
    m_presenter->waitEvents(0);
  bool did = runPostedTasks();
  size_t before = m_timers.size();
  double firstDue = nextTimerDeadline();
  runDueTimers();
  did = did || firstDue <= now() || m_timers.size() != before;
  did = deliverQueuedEvents() || did;
  displayWindows();
  // Only the outermost loop has no caller of a modal session left on the
  // stack.
  if (m_loopDepth == 1 && m_modal.empty() && isUnwindingModal()) {
    finishUnwinding();
    did = true;
  }
  return did;
}

// Runs at least one pass even for zero or negative seconds, and stops early on termination.
void Application::runFor(double seconds) {
  double end = now() + seconds;
  do {
    runOnce(end - now());
  } while (now() < end && !m_terminated);
}

// Passes are capped at 50 ms so pred is rechecked often; on timeout or termination the final value
// of pred is returned.
bool Application::runUntil(const std::function<bool()>& pred, double timeout) {
  double end = now() + timeout;
  while (!pred()) {
    double left = end - now();
    if (left <= 0 || m_terminated) return pred();
    runOnce(std::min(left, 0.05));
  }
  return true;
}

// Lets windows redraw during long main-thread work without running tasks, timers or events; the
// flag stops recursion if drawing leads back here.
void Application::displayWhileBusy() {
  if (!isMainThread() || m_busyDisplaying) return;
  m_busyDisplaying = true;
  if (m_presenter) m_presenter->waitEvents(0);
  displayWindows();
  m_busyDisplaying = false;
}

// The stop flag is cleared on exit so a later run starts afresh.
void Application::run() {
  m_running = true;
  while (!m_terminated && !m_stopRequested) runOnce(1.0);
  m_stopRequested = false;
  m_running = false;
}

// --- windows

void Application::registerWindow(Window* w) { m_windows.push_back(w); }

// Every list entry and key or main pointer naming w is cleared before w is released.
void Application::unregisterWindow(Window* w) {
  removeFromOrder(w);
  m_windows.erase(std::remove(m_windows.begin(), m_windows.end(), w), m_windows.end());
  if (m_key == w) m_key = nullptr;
  if (m_main == w) m_main = nullptr;
  w->release();
}

void Application::removeFromOrder(Window* w) {
  m_ordered.erase(std::remove(m_ordered.begin(), m_ordered.end(), w), m_ordered.end());
}

// m_ordered runs front to back, higher levels first. Going front, w goes before the first window
// of its level or lower; going back, after the last window of its level or higher. Example with
// levels [3,0,0]: a level-0 window to the front lands at index 1, to the back at index 3. Hidden
// windows are only removed.
void Application::orderWindow(Window* w, bool front) {
  removeFromOrder(w);
  if (!w->isVisible()) return;
  size_t pos = 0;
  if (front) {
    while (pos < m_ordered.size() && m_ordered[pos]->level() > w->level()) ++pos;
  } else {
    pos = m_ordered.size();
    while (pos > 0 && m_ordered[pos - 1]->level() < w->level()) --pos;
  }
  m_ordered.insert(m_ordered.begin() + pos, w);
  // Child windows stay in front of their parent.
  for (Window* c : w->childWindows())
    if (c->isVisible()) orderWindow(c, true);
  windowChanged(w);
}

void Application::windowChanged(Window* w) {
  if (m_presenter && w->isVisible()) m_presenter->windowChanged(w);
}

// References keep both windows alive through notifications. Each later step checks m_key == w, so
// if a handler moves the key elsewhere, w gets no further notices. A key window that can become
// main becomes main too.
void Application::setKeyWindow(Window* w) {
  if (w == m_key) return;
  Ref<Window> old(m_key), nw(w);
  m_key = w;
  if (old && Object::isLive(old.get())) old->windowDidResignKey();
  if (w && m_key == w) w->windowDidBecomeKey();
  if (w && m_key == w && w->canBecomeMainWindow() && m_main != w) {
    Ref<Window> oldMain(m_main);
    m_main = w;
    if (oldMain) oldMain->windowDidResignMain();
    w->windowDidBecomeMain();
  }
  if (m_presenter && w) m_presenter->windowChanged(w);
}

Window* Application::windowWithNumber(int n) const {
  for (Window* w : m_windows)
    if (w->windowNumber() == n) return w;
  return nullptr;
}

// Front to back, so the topmost hit wins; only ordered windows count.
Window* Application::windowAtPoint(const Point& p) const {
  for (Window* w : m_ordered)
    if (!w->ignoresMouseEvents() && w->frame().contains(p)) return w;
  return nullptr;
}

// --- modal sessions

ModalSession* Application::beginModalSession(Window* w, bool show) {
  if (!w) return nullptr;
  ModalSession* s = new ModalSession();
  s->window = w;
  // The program is on its way out: nothing new waits for the user.
  if (isUnwindingModal() || m_terminated) s->response = kModalAbort;
  m_modal.push_back(s);
  if (show) w->makeKeyAndOrderFront();
  return s;
}

// Runs one non-blocking pass if still running; termination turns a running session into abort.
int Application::runModalSession(ModalSession* s) {
  if (!s) return kModalAbort;
  if (s->response == kModalContinue) runOnce(0);
  if (m_terminated && s->response == kModalContinue) s->response = kModalAbort;
  return s->response;
}

// Unknown sessions are ignored, and a session may be ended out of stack order.
void Application::endModalSession(ModalSession* s) {
  auto it = std::find(m_modal.begin(), m_modal.end(), s);
  if (it == m_modal.end()) return;
  m_modal.erase(it);
  delete s;
}

// A session still running when the loop exits on termination reports abort.
int Application::runModalForWindow(Window* w) {
  ModalSession* s = beginModalSession(w);
  if (!s) return kModalAbort;
  while (s->response == kModalContinue && !m_terminated) {
    bool idle;
    {
      std::lock_guard<std::mutex> g(m_taskMutex);
      idle = m_tasks.empty();
    }
    // On the virtual clock with nothing that could ever end the loop, give up
    // rather than spin forever.
    if (m_virtual && !m_presenter && idle && m_events.empty() && m_timers.empty()) {
      s->response = kModalAbort;
      break;
    }
    runOnce(1.0);
  }
  int code = s->response == kModalContinue ? kModalAbort : s->response;
  endModalSession(s);
  return code;
}

// Only the topmost session is stopped; wake lets a blocked wait return so its loop sees the new
// response.
void Application::stopModalWithCode(int code) {
  if (m_modal.empty()) return;
  m_modal.back()->response = code;
  if (m_presenter) m_presenter->wake();
}

void Application::abortModal() { stopModalWithCode(kModalAbort); }

Window* Application::modalWindow() const {
  return m_modal.empty() ? nullptr : m_modal.back()->window.get();
}

// --- menu, cursor, clipboard

void Application::setMainMenu(Menu* m) {
  // The new menu is retained before the old one is released.
  if (m == m_mainMenu) return;
  if (m) m->retain();
  Menu* old = m_mainMenu;
  m_mainMenu = m;
  if (old) old->release();
  if (m_presenter) m_presenter->mainMenuChanged();
}

void Application::setCursor(Cursor c) {
  // Custom without an image falls back to the arrow, and any standard cursor drops the custom
  // image.
  if (c == Cursor::Custom && !m_cursorImage) c = Cursor::Arrow;
  if (c != Cursor::Custom) m_cursorImage.reset();
  m_cursor = c;
  if (m_presenter) m_presenter->cursorChanged(c);
}

void Application::setCursorImage(CursorImage* c) {
  if (!c) {
    setCursor(Cursor::Arrow);
    return;
  }
  m_cursorImage = c;
  m_cursor = Cursor::Custom;
  if (m_presenter) {
    m_presenter->cursorChanged(Cursor::Custom);
    m_presenter->cursorImageChanged(*c);
  }
}

// Starts from the last position seen in events or warps; a presenter may overwrite it.
Point Application::pointerLocation() const {
  Point p = m_mouse;
  if (m_presenter) m_presenter->pointerLocation(&p);
  return p;
}

// Fails only when a presenter refuses, and the tracked position changes only on success.
bool Application::warpMouse(const Point& p) {
  if (m_presenter && !m_presenter->warpMouse(p)) return false;
  m_mouse = p;
  return true;
}

void Application::setRelativeMouseMode(bool on) {
  m_relativeMouse = on;
  if (m_presenter) m_presenter->setRelativeMouseMode(on);
}

// Zero from the presenter means no answer, falling back to the built-in layout.
uint32_t Application::characterForKeyCode(uint16_t code) const {
  if (m_presenter)
    if (uint32_t c = m_presenter->characterForKeyCode(code)) return c;
  return usLayoutCharacter(code);
}

namespace {
bool isUpperLetter(uint32_t c) { return c >= 'A' && c <= 'Z'; }
uint32_t lowerAscii(uint32_t c) { return isUpperLetter(c) ? c + 32 : c; }

// Depth-first through submenus, stopped past 16 levels; items with submenus never match
// themselves. Only single-code-point equivalents count, and modifiers must match exactly within
// command, option, control and shift. Example: equivalent 'S' with command wants command plus
// shift and matches key 's'.
MenuItem* findKeyEquivalent(Menu* menu, uint32_t key, uint32_t mods, int depth) {
  if (!menu || depth > 16) return nullptr;
  for (int i = 0; i < menu->count(); ++i) {
    MenuItem* it = menu->item(i);
    if (it->submenu()) {
      if (MenuItem* hit = findKeyEquivalent(it->submenu(), key, mods, depth + 1)) return hit;
      continue;
    }
    std::vector<CodePoint> k = decodeUtf8(it->keyEquivalent());
    if (k.size() != 1) continue;
    uint32_t want = it->keyEquivalentModifiers() & (kModCommand | kModOption | kModControl | kModShift);
    if (isUpperLetter(k[0].cp)) want |= kModShift;  // the case carries the shift
    if (lowerAscii(k[0].cp) == key && want == mods) return it;
  }
  return nullptr;
}
}  // namespace

// The unmodified characters must be one code point, lowered for ASCII letters. The menu and item
// are held because willOpen and the action may change or free them.
bool Application::performKeyEquivalent(const Event& e) {
  if (e.type != EventType::KeyDown || !m_mainMenu) return false;
  std::vector<CodePoint> c = decodeUtf8(e.charactersIgnoringModifiers);
  if (c.size() != 1) return false;
  uint32_t mods = e.modifierFlags & (kModCommand | kModOption | kModControl | kModShift);
  Ref<Menu> hold(m_mainMenu);
  MenuItem* item = findKeyEquivalent(m_mainMenu, lowerAscii(c[0].cp), mods, 0);
  if (!item) return false;
  Ref<MenuItem> holdItem(item);
  // The owner may enable or disable items before the key acts, as when the
  // menu opens.
  for (Menu* m = item->menu(); m; m = m->supermenu())
    if (m->willOpen) {
      // Only the nearest menu with a hook runs it, copied first so the hook may replace itself.
      auto fn = m->willOpen;
      fn(m);
      break;
    }
  // A disabled item leaves the key unconsumed, so it goes on to the window.
  if (!item->isEnabled()) return false;
  Menu::performItem(item);
  return true;
}

void Application::setClipboardText(const std::string& text) {
  m_clipboard = text;
  if (m_presenter) m_presenter->setClipboardText(text);
}

// The local copy is used when there is no presenter or it gives no text.
std::string Application::clipboardText() const {
  std::string t;
  if (m_presenter && m_presenter->clipboardText(&t)) return t;
  return m_clipboard;
}

// --- activation, termination

void Application::activate() {
  // Unhides even when already active; the delegate hears only an inactive-to-active change.
  unhide();
  if (m_active) return;
  m_active = true;
  if (m_delegate) m_delegate->applicationDidBecomeActive();
}

void Application::deactivate() {
  if (!m_active) return;
  m_active = false;
  // Tracking is cancelled before the delegate is told.
  if (m_tracker) m_tracker->cancelTracking();
  if (m_delegate) m_delegate->applicationDidResignActive();
}

void Application::hide() {
  if (m_hidden) return;
  m_hidden = true;
  // Back to front, so that showing them again restores the order.
  std::vector<Window*> shown(m_ordered.rbegin(), m_ordered.rend());
  // References keep windows alive while hidden; they are taken before orderOut removes them from
  // m_ordered.
  for (Window* w : shown) m_hiddenWindows.emplace_back(w);
  for (Window* w : shown)
    if (!w->isClosed()) w->orderOut();
  deactivate();
}

void Application::unhide() {
  if (!m_hidden) return;
  m_hidden = false;
  std::vector<Ref<Window>> wins;
  wins.swap(m_hiddenWindows);
  // Ordering each to front in back-to-front order leaves the former front window on top.
  for (Ref<Window>& w : wins)
    if (!w->isClosed()) w->orderFront();
}

void Application::terminate() {
  // Ignored once terminated or while a quit waits for unwinding. A delegate reply other than Now
  // defers the decision until replyToApplicationShouldTerminate.
  if (m_terminated || m_quitPending) return;
  TerminateReply r = m_delegate ? m_delegate->applicationShouldTerminate() : TerminateReply::Now;
  if (r == TerminateReply::Now) replyToApplicationShouldTerminate(true);
}

void Application::replyToApplicationShouldTerminate(bool yes) {
  if (!yes || m_terminated) return;
  // Without sessions termination finishes at once; otherwise it is marked pending and runOnce
  // completes it from the outermost loop.
  if (m_modal.empty()) return finishTermination();
  m_quitPending = true;
  endModalSessionsForUnwinding();
}

void Application::performCloseAfterModal(Window* w) {
  if (!w) return;
  // Closes at once when no session runs; otherwise the window is held and closed after unwinding.
  if (m_modal.empty()) return w->performClose();
  m_closePending.emplace_back(w);
  endModalSessionsForUnwinding();
}

void Application::endModalSessionsForUnwinding() {
  // Aborts every running session, not just the top, and cancels tracking so nested loops return.
  for (ModalSession* s : m_modal)
    if (s->response == kModalContinue) s->response = kModalAbort;
  if (m_tracker) m_tracker->cancelTracking();
  if (m_presenter) m_presenter->wake();
}

void Application::finishUnwinding() {
  // Swapped out first so closes that queue more closes do not disturb iteration; windows already
  // closed are skipped.
  std::vector<Ref<Window>> closing;
  closing.swap(m_closePending);
  for (Ref<Window>& w : closing)
    if (!w->isClosed()) w->performClose();
  if (m_quitPending) {
    m_quitPending = false;
    if (!m_terminated) finishTermination();
  }
}

void Application::finishTermination() {
  // The delegate hears before the flag is set; running sessions are then aborted and waits woken
  // so every loop sees m_terminated.
  if (m_delegate) m_delegate->applicationWillTerminate();
  m_terminated = true;
  for (ModalSession* s : m_modal)
    if (s->response == kModalContinue) s->response = kModalAbort;
  if (m_presenter) m_presenter->wake();
}

std::vector<Screen> Application::screens() const {
  // Presenter screens first, then a stored list, then one fixed default screen whose frame and
  // visible frame are equal.
  if (m_presenter) {
    std::vector<Screen> s = m_presenter->screens();
    if (!s.empty()) return s;
  }
  if (!m_screens.empty()) return m_screens;
  return {Screen{{0, 0, 1600, 1200}, {0, 0, 1600, 1200}}};
}

Point Event::screenLocation() const {
  // Window-less events are taken as already in screen coordinates.
  return window ? window->convertToScreen(location) : location;
}

uint32_t usLayoutCharacter(uint16_t code) {
  static const char* const row = "asdfhgzxcv\0bqweryt123465=97-80]ou[ip\rlj'k;\\,/nm.\t `";
  // Codes below 0x33 index the table directly; keypad digits 0 through 7 are taken as consecutive
  // codes, with 8 and 9 handled apart. Unknown codes give 0, which characterForKeyCode returns as
  // is.
  if (code < 0x33) {
    char c = row[code];
    return uint32_t(static_cast<unsigned char>(c));
  }
  switch (code) {
    case key::Delete: return 0x7F;
    case key::Escape: return 0x1B;
    case key::KeypadDecimal: return '.';
    case key::KeypadMultiply: return '*';
    case key::KeypadPlus: return '+';
    case key::KeypadDivide: return '/';
    case key::KeypadEnter: return 3;
    case key::KeypadMinus: return '-';
    case key::KeypadEquals: return '=';
    default: break;
  }
  if (code >= key::Keypad0 && code <= key::Keypad7) return uint32_t('0' + (code - key::Keypad0));
  if (code == key::Keypad8) return '8';
  if (code == key::Keypad9) return '9';
  return 0;
}

}  // namespace plat
