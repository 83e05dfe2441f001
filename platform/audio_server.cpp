#include "platform/audio_server.h"

#include <alsa/asoundlib.h>
#include <dlfcn.h>
#include <jack/jack.h>
#include <pthread.h>
#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace plat {
namespace {

std::atomic<AudioServerReport> gReport{nullptr};
// Set on the program's own threads that call into the client library: the
// main thread and the threads of bounded calls.
thread_local bool tProgramThread = false;
// When a notification thread last found its socket to the server closed,
// on the monotonic clock in milliseconds.
std::atomic<long long> gServerGoneAtMs{-1000000000LL};

long long NowMs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

std::atomic<void (*)()> gCallWaitHook{nullptr};

// Waits in steps of 5 ms until done() or limitMs have passed, the wait
// hook running every few steps.
template <class Done>
void WaitUpTo(long long limitMs, Done done) {
  const long long start = NowMs();
  for (int step = 1; !done() && NowMs() - start < limitMs; ++step) {
    const timespec pause = {0, 5 * 1000 * 1000};
    nanosleep(&pause, nullptr);
    if (step % 8 == 0) runAudioWaitHook();
  }
}

// What the client library's notification thread says when its socket to the
// server reads nothing more: after a server was killed, just before it runs
// the shutdown handlers; after a server that stopped and said so, once the
// handlers are done.
bool SaysTheServerIsGone(const char* text) {
  return !strncmp(text, "Cannot read socket", 18) ||
         !strcmp(text, "JackSocketClientChannel read fail");
}

}  // namespace

// A client of the program's, once its server went away. Its notification
// thread runs the shutdown handler and finds its connection closed, in
// either order (a stopped server's handler comes first, while it still
// sends notifications). Closing the client cancels that thread: cancelled
// in a notification, it can leave a lock of the client library's held, and
// every later close in the process then waits for ever. Once the thread
// found its connection closed it is past the notifications and stops only
// at cancellation points (OnError): the client is settled.
struct AudioClientEnd {
  std::atomic<bool> gone{false}, settled{false};
  // A stream's client has the replaced shutdown handler.
  std::atomic<bool> takenOver{false};
  // The links' client tells the stream it serves (on the same server).
  AudioClientEnd* stream = nullptr;
};

namespace {

// Every record made: never freed (a deque keeps its elements in place).
std::mutex gRecordsLock;
std::deque<AudioClientEnd>& Records() {
  static std::deque<AudioClientEnd>* records = new std::deque<AudioClientEnd>;
  return *records;
}
AudioClientEnd* NewRecord(AudioClientEnd* stream) {
  std::lock_guard<std::mutex> hold(gRecordsLock);
  Records().emplace_back();
  Records().back().stream = stream;
  return &Records().back();
}
std::atomic<AudioClientEnd*> gCurrentStream{nullptr};
AudioClientEnd* CurrentStream() {
  AudioClientEnd* current = gCurrentStream.load();
  if (current) return current;
  AudioClientEnd* first = NewRecord(nullptr);
  // Only the main thread makes records: no other one to race with.
  gCurrentStream.store(first);
  return first;
}

// The record whose handler a takeover on this thread registers.
thread_local AudioClientEnd* tTakingOver = nullptr;

// On a notification thread: it found its connection closed; the client
// whose shutdown handler ran on it before.
thread_local bool tFoundClosed = false;
thread_local AudioClientEnd* tEnd = nullptr;
// On a thread of the program's closing a client (closeAudioClient).
thread_local AudioClientEnd* tClosing = nullptr;

// The shutdown handler of the program's clients, on the client library's
// notification thread: flags, nothing that cancelling the thread could
// leave half done.
void NoteServerGone(void* end) {
  AudioClientEnd* const client = static_cast<AudioClientEnd*>(end);
  client->gone.store(true);
  // Whichever of the process's clients on a server hears first that the
  // server went away tells the stream.
  if (client->stream) client->stream->gone.store(true);
  if (tFoundClosed)
    client->settled.store(true);
  else
    tEnd = client;
}

// How many times the client library deleted the process's clients.
std::atomic<unsigned> gClientsDeleted{0};

// What the client library says on the thread opening a client, just before
// it deletes every client the process still has, once a server went away.
bool DeletesTheClients(const char* text) {
  return strstr(text, "clients are still allocated") != nullptr;
}

// What a client says when it asks a server that went away for something;
// the closing of a stream starts with such a question.
bool AsksAGoneServer(const char* text) { return !strcmp(text, "Server is not running"); }

// Plain C-like code: no frame here needs unwinding help, since the audio
// thread may be cancelled while it reports.
void OnError(const char* text) {
  if (!text) return;
  if (DeletesTheClients(text)) gClientsDeleted.fetch_add(1);
  if (SaysTheServerIsGone(text)) {
    // Only threads that read the socket say so, never the audio thread: that
    // one keeps its asynchronous cancellation, which is how the library
    // stops it in a wait.
    pthread_setcanceltype(PTHREAD_CANCEL_DEFERRED, nullptr);
    gServerGoneAtMs.store(NowMs());
    // A killed server's report comes before the shutdown handler, which
    // then settles the client at once.
    tFoundClosed = true;
    if (tEnd) tEnd->settled.store(true);
  } else if (AsksAGoneServer(text) && tClosing) {
    // The program closing a client finds its server gone: the close goes
    // on to cancel the client's thread, which may still be in a
    // notification.
    AudioClientEnd* const client = tClosing;
    WaitUpTo(2000, [client] { return client->settled.load(); });
  } else if (AsksAGoneServer(text) && !tProgramThread) {
    // A thread of the audio library closing the client for its shutdown
    // handler, which may still run on the notification thread. Closing
    // cancels that thread: it waits until the thread has found the socket
    // closed, which it does only outside the handler (at most 2 s, for a
    // server that lingers). A killed server's report came just before the
    // handler started this thread; an older one is another loss's.
    WaitUpTo(2000, [] { return NowMs() - gServerGoneAtMs.load() <= 250; });
  }
  // The errors themselves stay unheard: the audio library silences them
  // (a desktop without the server would see several at every retry).
}

void OnInfo(const char* text) {
  if (!text) return;
  if (AudioServerReport report = gReport.load()) report(text);
}

// Before the program closes a client whose server went away: waits until
// the client is settled, at most 2 s (a server that lingers). Only while
// the library's errors reach OnError, which hears it.
void AwaitSettled(const AudioClientEnd& client) {
  if (gReport.load()) WaitUpTo(2000, [&client] { return client.settled.load(); });
}

using RegisterShutdown = void (*)(jack_client_t*, JackShutdownCallback, void*);

// The client library's own jack_on_shutdown, which the one below stands in
// front of; null if there is none.
RegisterShutdown LibraryOnShutdown();

// The ALSA library's first message since it was last taken.
FirstMessage gAlsaWords;

void OnAlsaMessage(const char* file, int line, const char* function, int err, const char* fmt,
                   ...) {
  char text[256];
  va_list args;
  va_start(args, fmt);
  vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  // Kept, not printed: a machine without sound cards would get a screenful
  // at every look at the devices. What the program says of it names the
  // first message (see takeAlsaWords).
  (void)file, (void)line, (void)function, (void)err;
  gAlsaWords.offer(text);
}

}  // namespace

std::string takeAlsaWords() { return gAlsaWords.take(); }

void routeAudioServerMessages(AudioServerReport report) {
  tProgramThread = true;
  snd_lib_error_set_handler(report ? OnAlsaMessage : nullptr);
  gReport.store(report);
  jack_set_error_function(report ? OnError : nullptr);
  jack_set_info_function(report ? OnInfo : nullptr);
}

AudioClientEnd* newStreamRecord() {
  AudioClientEnd* const stream = NewRecord(nullptr);
  gCurrentStream.store(stream);
  return stream;
}

AudioClientEnd* currentStreamRecord() { return CurrentStream(); }

StreamShutdownTakeover::StreamShutdownTakeover(AudioClientEnd* stream) { tTakingOver = stream; }

StreamShutdownTakeover::~StreamShutdownTakeover() { tTakingOver = nullptr; }

bool audioClientServerGone(const AudioClientEnd* client) { return client && client->gone.load(); }

void closeAudioClient(AudioClientEnd* client, const std::function<void()>& close,
                      double graceSeconds) {
  if (client && graceSeconds > 0 && gReport.load())
    WaitUpTo(static_cast<long long>(graceSeconds * 1000), [client] { return client->gone.load(); });
  if (client && client->gone.load()) AwaitSettled(*client);
  AudioClientEnd* const was = tClosing;
  tClosing = client;
  close();
  tClosing = was;
}

namespace {

constexpr int kSystems = 64;
// Calls given up that have not ended, by audio system, and since when
// (ms on the monotonic clock) the system has had one without a break.
std::atomic<int> gStuck[kSystems];
std::atomic<long long> gStuckSinceMs[kSystems];
// The JACK server's listening socket when its system first had a call
// given up (0: none listened).
std::atomic<unsigned long> gStuckServer{0};
unsigned long ListeningInode();

int SystemSlot(int system) { return system >= 0 && system < kSystems ? system : kSystems - 1; }

// One call on a thread of the pool and the program waiting for it.
struct BoundedCall {
  std::mutex lock;
  std::condition_variable ended;
  bool done = false, givenUp = false;
  std::function<void()> call, afterGivenUp;
  int slot = 0;
};

// Clean-ups after calls given up that run, by audio system, each with the
// time (on the monotonic clock, in ms) past which it is given up in turn.
// One given up stays listed, ignored, for as long as its thread is held.
std::mutex gCleanUpsLock;
std::vector<std::pair<int, long long>>& CleanUps() {
  static std::vector<std::pair<int, long long>>* cleanUps = new std::vector<std::pair<int, long long>>;
  return *cleanUps;
}

bool CleaningUp(int slot) {
  const long long now = NowMs();
  std::lock_guard<std::mutex> hold(gCleanUpsLock);
  for (const auto& c : CleanUps())
    if (c.first == slot && c.second > now) return true;
  return false;
}

void RunBounded(const std::shared_ptr<BoundedCall>& c) {
  c->call();
  bool givenUp;
  {
    std::lock_guard<std::mutex> hold(c->lock);
    c->done = true;
    givenUp = c->givenUp;
  }
  c->ended.notify_all();
  if (!givenUp) return;
  // The call ended: the server answers again, or is gone. What the call
  // opened is let go of before the system's next call, within a bound: a
  // clean-up held in the server's client library (a lock it never gives
  // back) must not hold the program's calls for ever.
  const std::pair<int, long long> cleanUp(
      c->slot, NowMs() + static_cast<long long>(kCleanUpSeconds * 1000));
  {
    std::lock_guard<std::mutex> hold(gCleanUpsLock);
    CleanUps().push_back(cleanUp);
  }
  if (gStuck[c->slot].fetch_sub(1) == 1) gStuckSinceMs[c->slot].store(0);
  if (c->afterGivenUp) c->afterGivenUp();
  std::lock_guard<std::mutex> hold(gCleanUpsLock);
  auto& list = CleanUps();
  list.erase(std::find(list.begin(), list.end(), cleanUp));
}

// The threads that run the calls: kept waiting between calls (the stream's
// connections are noted every second; a thread for each would be started
// and ended as often), a new one only while all are busy with a call,
// given up or not. They never delay the end of the process: the pool is
// never destroyed, its threads are detached.
struct CallPool {
  std::mutex lock;
  std::condition_variable work;
  std::deque<std::shared_ptr<BoundedCall>> queue;
  int idle = 0;
};
CallPool& Pool() {
  static CallPool* pool = new CallPool;
  return *pool;
}
// Idle threads kept beyond this end.
constexpr int kIdleThreads = 2;

void PoolThread() {
  tProgramThread = true;
  // Never cancelled at an arbitrary instruction, whatever the client
  // library does with the threads it reports on.
  pthread_setcanceltype(PTHREAD_CANCEL_DEFERRED, nullptr);
  CallPool& pool = Pool();
  std::unique_lock<std::mutex> hold(pool.lock);
  for (;;) {
    ++pool.idle;
    pool.work.wait(hold, [&pool] { return !pool.queue.empty(); });
    --pool.idle;
    std::shared_ptr<BoundedCall> c = std::move(pool.queue.front());
    pool.queue.pop_front();
    hold.unlock();
    RunBounded(c);
    c.reset();
    hold.lock();
    if (pool.idle >= kIdleThreads) return;
  }
}

// False when no thread could be had for the call.
bool StartOnPool(const std::shared_ptr<BoundedCall>& c) {
  CallPool& pool = Pool();
  std::lock_guard<std::mutex> hold(pool.lock);
  pool.queue.push_back(c);
  if (pool.idle >= static_cast<int>(pool.queue.size())) {
    pool.work.notify_one();
    return true;
  }
  try {
    std::thread(PoolThread).detach();
  } catch (const std::system_error&) {
    pool.queue.pop_back();
    return false;
  }
  return true;
}

}  // namespace

void setAudioCallWaitHook(void (*hook)()) { gCallWaitHook.store(hook); }

void runAudioWaitHook() {
  if (void (*hook)() = gCallWaitHook.load()) hook();
}

AudioCall boundedAudioCall(int system, const std::function<void()>& call,
                           const std::function<void()>& givenUp, double seconds,
                           bool evenWhileStuck) {
  const int slot = SystemSlot(system);
  // A clean-up after a call given up lets go of the server's clients
  // first: a client opened meanwhile can make the client library delete
  // the one being closed.
  WaitUpTo(static_cast<long long>(kCleanUpSeconds * 1000) + 100,
           [slot] { return !CleaningUp(slot); });
  if (gStuck[slot].load() > 0) {
    if (!evenWhileStuck) return AudioCall::kNotTried;
    seconds = 0;
  }
  auto c = std::make_shared<BoundedCall>();
  c->call = call;
  c->afterGivenUp = givenUp;
  c->slot = slot;
  if (!StartOnPool(c)) return AudioCall::kNotTried;  // no thread to be had
  using Clock = std::chrono::steady_clock;
  const auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::duration<double>(std::max(seconds, 0.0)));
  // The wait goes in steps, the hook (the window drawing) between them.
  const auto step = std::chrono::milliseconds(40);
  std::unique_lock<std::mutex> hold(c->lock);
  for (;;) {
    if (c->ended.wait_until(hold, std::min(until, Clock::now() + step), [&c] { return c->done; }))
      return AudioCall::kAnswered;
    if (Clock::now() >= until) break;
    hold.unlock();
    runAudioWaitHook();
    hold.lock();
  }
  c->givenUp = true;
  if (gStuck[slot].fetch_add(1) == 0) {
    gStuckSinceMs[slot].store(NowMs());
    if (slot == kJackSystem) gStuckServer.store(ListeningInode());
  }
  return AudioCall::kGivenUp;
}

bool audioSystemStuck(int system) { return gStuck[SystemSlot(system)].load() > 0; }

double audioSystemStuckSeconds(int system) {
  const int slot = SystemSlot(system);
  const long long since = gStuckSinceMs[slot].load();
  return gStuck[slot].load() > 0 && since > 0 ? (NowMs() - since) / 1000.0 : 0.0;
}

bool audioSystemCleaningUp(int system) { return CleaningUp(SystemSlot(system)); }

bool audioSystemAtWork(int system) {
  const int slot = SystemSlot(system);
  if (gStuck[slot].load() > 0) return true;
  std::lock_guard<std::mutex> hold(gCleanUpsLock);
  for (const auto& c : CleanUps())
    if (c.first == slot) return true;
  return false;
}

bool anyAudioCallStuck() {
  for (const auto& s : gStuck)
    if (s.load() > 0) return true;
  return false;
}

bool streamServerGone() {
  const AudioClientEnd* stream = CurrentStream();
  return stream->takenOver.load() && stream->gone.load();
}

void awaitGoneStreamSettled() {
  if (streamServerGone()) AwaitSettled(*CurrentStream());
}

unsigned audioClientsDeleted() { return gClientsDeleted.load(); }

namespace {

// The inode of the socket at which the named JACK server takes clients, 0
// when nothing listens there: a server started again under the name has
// another.
unsigned long ListeningInode() {
  const char* name = getenv("JACK_DEFAULT_SERVER");
  // Where the client library looks for the server's requests socket.
  const std::string path = std::string("/dev/shm/jack_") + (name && *name ? name : "default") +
                           "_" + std::to_string(getuid()) + "_0";
  // The kernel's table of sockets: every socket bound to a path, with the
  // flag of one that accepts connections.
  FILE* table = fopen("/proc/net/unix", "re");
  if (!table) return 0;
  char line[4096];
  unsigned long found = 0;
  while (!found && fgets(line, sizeof line, table)) {
    unsigned long flags = 0, inode = 0;
    int pathAt = 0;
    if (sscanf(line, "%*s %*s %*s %lx %*s %*s %lu %n", &flags, &inode, &pathAt) < 2 || !pathAt)
      continue;
    std::string bound = line + pathAt;
    while (!bound.empty() && (bound.back() == '\n' || bound.back() == ' ')) bound.pop_back();
    if ((flags & 0x10000) && bound == path) found = inode ? inode : 1;  // __SO_ACCEPTCON
  }
  fclose(table);
  return found;
}

}  // namespace

bool audioServerListening() { return ListeningInode() != 0; }

bool jackServerStartedSinceStuck() {
  const unsigned long then = gStuckServer.load();
  const unsigned long now = ListeningInode();
  return audioSystemStuck(kJackSystem) && now != 0 && now != then;
}

namespace {

RegisterShutdown LibraryOnShutdown() {
  static const RegisterShutdown library = [] {
    void* found = dlsym(RTLD_NEXT, "jack_on_shutdown");
    return found == reinterpret_cast<void*>(&jack_on_shutdown)
               ? nullptr
               : reinterpret_cast<RegisterShutdown>(found);
  }();
  return library;
}

jack_client_t* Client(void* p) { return static_cast<jack_client_t*>(p); }

std::string ClientOf(const std::string& port) { return port.substr(0, port.find(':')); }

// The name itself, or the name with the number a server adds to a second
// client of that name ("Harshbloom-01").
bool NameOrNumbered(const std::string& client, const std::string& name) {
  if (client == name) return true;
  if (client.size() <= name.size() + 1 || client.compare(0, name.size(), name) ||
      client[name.size()] != '-')
    return false;
  for (size_t i = name.size() + 1; i < client.size(); ++i)
    if (client[i] < '0' || client[i] > '9') return false;
  return true;
}

// Every port on the server, or empty.
std::vector<std::string> AllPorts(jack_client_t* c) {
  std::vector<std::string> out;
  if (const char** ports = jack_get_ports(c, nullptr, nullptr, 0)) {
    for (const char** p = ports; *p; ++p) out.push_back(*p);
    jack_free(ports);
  }
  return out;
}

// The clients of that name (numbered ones included) that have ports, each
// once, in the server's port order.
std::vector<std::string> ClientsNamed(const std::vector<std::string>& ports,
                                      const std::string& name) {
  std::vector<std::string> out;
  for (const std::string& port : ports) {
    const std::string client = ClientOf(port);
    if (NameOrNumbered(client, name) && std::find(out.begin(), out.end(), client) == out.end())
      out.push_back(client);
  }
  return out;
}

bool Contains(const std::vector<std::string>& list, const std::string& s) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

bool SameSide(const std::string& a, unsigned aFirst, const std::string& b, unsigned bFirst) {
  return a == b && aFirst == bFirst;
}

}  // namespace

bool AudioClientLinks::connect() {
  if (mQuery) return true;
  auto opened = std::make_shared<jack_client_t*>(nullptr);
  // It serves the stream that opens next, or runs.
  AudioClientEnd* const end = NewRecord(CurrentStream());
  // Never activated: it only asks the server, and shows in no patchbay.
  if (boundedAudioCall(
          kJackSystem,
          [opened, end] {
            jack_status_t status;
            *opened = jack_client_open("hb-links", JackNoStartServer, &status);
            if (*opened)
              if (RegisterShutdown library = LibraryOnShutdown())
                library(*opened, NoteServerGone, end);
          },
          [opened, end] {
            if (jack_client_t* q = *opened)
              closeAudioClient(end, [q] { jack_client_close(q); }, kCleanUpGraceSeconds);
          },
          kAudioCallSeconds) != AudioCall::kAnswered)
    return false;
  mQuery = *opened;
  mEnd = end;
  // A deletion while the library opened this client came before it.
  mDeletedAtOpen = gClientsDeleted.load();
  return mQuery != nullptr;
}

bool AudioClientLinks::deleted() {
  if (!mQuery || gClientsDeleted.load() == mDeletedAtOpen) return false;
  mQuery = nullptr;  // the library's own to delete, and deleted
  return true;
}

void AudioClientLinks::disconnect() {
  if (!mQuery || deleted()) return;
  AudioClientEnd* const end = mEnd;
  if (end->gone.load()) AwaitSettled(*end);
  jack_client_t* const q = Client(mQuery);
  // A server that does not answer keeps the client: the call closing it
  // goes on by itself, or (while another call waits for that server) it
  // is let go.
  mQuery = nullptr;
  boundedAudioCall(
      kJackSystem, [q, end] { closeAudioClient(end, [q] { jack_client_close(q); }); }, nullptr,
      kAudioCallSeconds, true);
}

bool AudioClientLinks::ask(const std::function<void(jack_client_t*)>& question) {
  if (!mQuery) return false;
  jack_client_t* const q = Client(mQuery);
  AudioClientEnd* const end = mEnd;
  auto close = [q, end] { closeAudioClient(end, [q] { jack_client_close(q); }, kCleanUpGraceSeconds); };
  const AudioCall asked =
      boundedAudioCall(kJackSystem, [q, question] { question(q); }, close, kAudioCallSeconds);
  if (asked == AudioCall::kAnswered) return true;
  // Given up, the client is the call's, which closes it when it ends; one
  // not asked (the server does not answer) is closed once it does.
  mQuery = nullptr;
  if (asked == AudioCall::kNotTried) boundedAudioCall(kJackSystem, close, nullptr, 0, true);
  return false;
}

std::vector<std::string> AudioClientLinks::ports() {
  deleted();
  for (int attempt = 0; attempt < 2; ++attempt) {
    // Once the stream's server went away, a new client of the process would
    // have the library delete the stream's: that server answers nothing.
    if (!mQuery && (streamServerGone() || !connect())) return {};
    auto all = std::make_shared<std::vector<std::string>>();
    if (!ask([all](jack_client_t* q) { *all = AllPorts(q); })) return {};
    if (!all->empty()) return *all;
    disconnect();
  }
  return {};
}

void AudioClientLinks::prepare(const std::string& clientName) {
  mOthers = ClientsNamed(ports(), clientName);
  mPrepared = true;
}

bool AudioClientLinks::note(const std::string& clientName, const AudioStreamDevices& devices) {
  const std::vector<std::string> all = ports();
  if (all.empty()) return false;
  const std::vector<std::string> named = ClientsNamed(all, clientName);
  // Found at the stream's start; a client found otherwise only when it is
  // the one of that name.
  std::string client = mOwn;
  if (client.empty() && named.size() == 1) client = named.front();
  if (client.empty() || !Contains(named, client)) return false;
  jack_client_t* q = Client(mQuery);
  std::vector<Link> links;
  for (const std::string& name : all) {
    if (ClientOf(name) != client) continue;
    jack_port_t* port = jack_port_by_name(q, name.c_str());
    if (!port) continue;
    const bool output = (jack_port_flags(port) & JackPortIsOutput) != 0;
    if (const char** others = jack_port_get_all_connections(q, port)) {
      for (const char** o = others; *o; ++o)
        if (ClientOf(*o) != client) links.push_back({name.substr(client.size() + 1), *o, output});
      jack_free(others);
    }
  }
  // The server shows new connections a few of its periods after they were
  // made: shortly after the start, a view without all that the start made
  // (of ports still there) is an old one.
  if (client == mOwn && std::chrono::steady_clock::now() - mStartedAt < std::chrono::seconds(2)) {
    for (const Link& made : mStartLinks) {
      const bool shown = std::find(links.begin(), links.end(), made) != links.end();
      if (!shown && jack_port_by_name(q, made.otherPort.c_str())) return false;
    }
  }
  mLinks.swap(links);
  mDevices = devices;
  mNoted = true;
  return true;
}

namespace {

// The connections the audio library makes when a stream starts: the
// stream's ports in order to the device's ports of the other direction,
// from the first channel on (as jack_get_ports lists them).
void AddDeviceLinks(jack_client_t* q, const std::vector<std::string>& all, const std::string& own,
                    bool outputs, const std::string& device, unsigned first,
                    std::vector<AudioClientLinks::Link>* links) {
  std::vector<std::string> devicePorts;
  for (const std::string& port : all) {
    jack_port_t* p = ClientOf(port) == device ? jack_port_by_name(q, port.c_str()) : nullptr;
    if (p && (jack_port_flags(p) & (outputs ? JackPortIsInput : JackPortIsOutput)) &&
        !strcmp(jack_port_type(p), JACK_DEFAULT_AUDIO_TYPE))
      devicePorts.push_back(port);
  }
  for (unsigned i = 0; first + i < devicePorts.size(); ++i) {
    const std::string ownPort = (outputs ? "outport " : "inport ") + std::to_string(i);
    if (!jack_port_by_name(q, (own + ":" + ownPort).c_str())) break;
    links->push_back({ownPort, devicePorts[first + i], outputs});
  }
}

}  // namespace

int AudioClientLinks::restore(const std::string& clientName, const AudioStreamDevices& devices) {
  const std::vector<std::string> all = ports();
  const std::vector<std::string> named = ClientsNamed(all, clientName);
  // The stream's client is the one that came with its start. Without a
  // look before the start, only a client alone under the name is taken.
  std::vector<std::string> fresh;
  for (const std::string& c : named)
    if (!mPrepared || !Contains(mOthers, c)) fresh.push_back(c);
  mOwn = fresh.size() == 1 ? fresh.front() : std::string();
  mPrepared = false;
  mOthers.clear();
  mStartedAt = std::chrono::steady_clock::now();
  mStartLinks.clear();
  if (mOwn.empty()) return 0;
  jack_client_t* q = Client(mQuery);
  std::vector<Link> library;
  AddDeviceLinks(q, all, mOwn, false, devices.input, devices.inputFirst, &library);
  AddDeviceLinks(q, all, mOwn, true, devices.output, devices.outputFirst, &library);
  mStartLinks = library;
  if (!mNoted) return 0;
  const bool sameIn = SameSide(devices.input, devices.inputFirst, mDevices.input, mDevices.inputFirst);
  const bool sameOut =
      SameSide(devices.output, devices.outputFirst, mDevices.output, mDevices.outputFirst);
  auto exists = [q](const std::string& port) { return jack_port_by_name(q, port.c_str()) != nullptr; };
  int made = 0;
  for (const Link& link : mLinks) {
    // What connected the stream to a device it no longer uses is not made again.
    const std::string& oldDevice = link.ownIsOutput ? mDevices.output : mDevices.input;
    if (!(link.ownIsOutput ? sameOut : sameIn) && ClientOf(link.otherPort) == oldDevice) continue;
    const std::string own = mOwn + ":" + link.ownPort;
    // Ports that are gone are left out; the link stays noted for later.
    if (!exists(own) || !exists(link.otherPort)) continue;
    const std::string& from = link.ownIsOutput ? own : link.otherPort;
    const std::string& to = link.ownIsOutput ? link.otherPort : own;
    auto result = std::make_shared<int>(-1);
    if (!ask([=](jack_client_t* c) { *result = jack_connect(c, from.c_str(), to.c_str()); }))
      return made;
    if (*result == 0) ++made;
    if ((*result == 0 || *result == EEXIST) &&
        std::find(mStartLinks.begin(), mStartLinks.end(), link) == mStartLinks.end())
      mStartLinks.push_back(link);
  }
  // On the same devices, what the library connected afresh and the user had
  // taken away goes again.
  for (const Link& link : library) {
    if (!(link.ownIsOutput ? sameOut : sameIn)) continue;
    if (std::find(mLinks.begin(), mLinks.end(), link) != mLinks.end()) continue;
    const std::string own = mOwn + ":" + link.ownPort;
    const std::string from = link.ownIsOutput ? own : link.otherPort;
    const std::string to = link.ownIsOutput ? link.otherPort : own;
    if (!ask([=](jack_client_t* c) { jack_disconnect(c, from.c_str(), to.c_str()); })) return made;
    mStartLinks.erase(std::find(mStartLinks.begin(), mStartLinks.end(), link));
  }
  return made;
}

std::vector<std::string> AudioClientLinks::describe() const {
  std::vector<std::string> out;
  for (const Link& link : mLinks)
    out.push_back(link.ownIsOutput ? link.ownPort + " -> " + link.otherPort
                                   : link.otherPort + " -> " + link.ownPort);
  return out;
}

}  // namespace plat

// Stands in front of the client library's own: the audio library reaches
// this one, so that a takeover can replace the handler it registers.
extern "C" void jack_on_shutdown(jack_client_t* client, JackShutdownCallback callback, void* arg) {
  const plat::RegisterShutdown library = plat::LibraryOnShutdown();
  if (!library) return;
  if (plat::AudioClientEnd* stream = plat::tTakingOver) {
    stream->takenOver.store(true);
    library(client, plat::NoteServerGone, stream);
  } else {
    library(client, callback, arg);
  }
}
