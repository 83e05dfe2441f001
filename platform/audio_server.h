#pragma once

#include <atomic>
#include <functional>
#include <string>

struct _jack_client;  // the client library's client

// The audio server's client library (JACK, under the audio library) runs
// threads of its own in the program and reports on them.

namespace plat {

// Called with one message, without its line end, on whichever thread the
// library reports from (the audio thread among them): it must not block.
using AudioServerReport = void (*)(const char* text);

// The client library's informative messages go to `report` instead of
// standard error; its errors are not shown (the audio library silences
// them too).
// When the server goes away, the library runs the audio library's shutdown
// handler on its notification thread, and the handler has another thread
// close the client, which cancels the notification thread: cancelled at
// just any instruction of the handler's C++ code, the program ends. So the
// notification thread that finds the server killed is made to stop only at
// a cancellation point, and a closing thread waits until the notification
// thread is out of the handler. Call on the program's main thread before
// the first client is opened; nullptr restores the library's own printing.
void routeAudioServerMessages(AudioServerReport report);

// The first message offered since the last take, kept until it is taken.
// offer() may be called on any thread, the audio thread included: it never
// waits and allocates nothing; later messages are dropped until the take.
class FirstMessage {
public:
  void offer(const char* text) {
    bool free = true;
    if (!mFree.compare_exchange_strong(free, false)) return;
    size_t n = 0;
    for (; text[n] && n + 1 < sizeof mText; ++n) mText[n] = text[n];
    mText[n] = 0;
    mReady.store(true, std::memory_order_release);
  }
  // The message, or "".
  std::string take() {
    if (!mReady.load(std::memory_order_acquire)) return std::string();
    std::string text = mText;
    mReady.store(false, std::memory_order_relaxed);
    mFree.store(true, std::memory_order_release);
    return text;
  }

private:
  std::atomic<bool> mFree{true}, mReady{false};
  char mText[256] = {};
};

// The first message the ALSA library gave since the last call ("" when
// none), such as "cannot find card '0'": what ALSA found when it offers no
// device. Heard while the client library's messages come here
// (routeAudioServerMessages), which keeps them off standard error.
std::string takeAlsaWords();

// What the client library tells of one client of the program once the
// client's server went away: that it did, and once the client is settled,
// that the library's thread that serves the client is done with that
// server, so that closing the client, which cancels the thread, cannot
// leave a lock of the library's held (every later client of the process
// would wait for it for ever). Heard only while the library's messages come
// here (routeAudioServerMessages). A record lives to the end of the
// process: a client's thread may report long after the program let go of
// the client, and what it reports is that client's alone.
struct AudioClientEnd;

// Before a stream opens: the record of the stream opened next, the current
// stream's from now on; a loss heard for an earlier stream's client is no
// longer the current stream's. Main thread.
AudioClientEnd* newStreamRecord();
// The record of the stream opened last (after newStreamRecord).
AudioClientEnd* currentStreamRecord();

// When the server goes away, the audio library closes its stream's client
// from a thread it starts for that, in step with nothing the program does:
// a program stopping, closing or deleting the stream at that moment frees
// the client a second time or uses the deleted audio object, and one
// stopping it waits for ever for callbacks the server no longer runs. While
// a StreamShutdownTakeover lives, the shutdown handler that the audio
// library registers on the same thread (as it opens the stream's client) is
// replaced by one that only notes the loss in the stream's record: the
// program closes the stream itself, on its own thread. (This layer defines
// the client library's jack_on_shutdown, in front of the library's own,
// which every registration then passes through.)
class StreamShutdownTakeover {
public:
  explicit StreamShutdownTakeover(AudioClientEnd* stream);
  ~StreamShutdownTakeover();
  StreamShutdownTakeover(const StreamShutdownTakeover&) = delete;
  StreamShutdownTakeover& operator=(const StreamShutdownTakeover&) = delete;
};

// Whether the current stream's client has the replaced handler, and that
// client's server went away.
bool streamServerGone();
// Whether the server of the client of the record went away.
bool audioClientServerGone(const AudioClientEnd* client);
// Before the program closes the current stream when its server went away:
// waits (at most 2 s) until the stream's client is settled.
void awaitGoneStreamSettled();
// Runs `close`, a call that stops or closes the client of the record (on
// the thread of a bounded call): once its server went away, only after the
// client is settled (at most 2 s), and a close that finds the server gone
// on its way waits for that as well before the library cancels the
// client's thread. `graceSeconds`: first waits so long for the server to be
// found gone, for a server that answers again only to end (the clean-up
// after a call given up on a stopped server).
void closeAudioClient(AudioClientEnd* client, const std::function<void()>& close,
                      double graceSeconds = 0);

// How many times the client library deleted every client the process had:
// it does so at the first client the process opens after a server went
// away, and says so just before. A client opened before the count changed
// is gone: neither to be used nor to be closed. Heard only while the
// library's messages come here.
unsigned audioClientsDeleted();

// Whether something listens at the socket of the JACK server that the
// process's clients reach ($JACK_DEFAULT_SERVER, else "default"): the
// server runs, though it may be too busy to answer at once. A killed
// server's socket file stays behind with nothing listening at it.
bool audioServerListening();

// Calls into an audio server that may not answer (one stopped, or a socket
// that accepts and never replies) run on a thread of their own (one of a
// few kept for them), and the program waits for them only so long. A call
// given up runs on: until it ends, calls for the same audio system are not
// tried (the server still does not answer) and fail at once. Once it ended,
// `givenUp` runs after it, on its thread, to let go of what it opened: the
// system's next calls wait for that clean-up, but only so long
// (kCleanUpSeconds from the call's end); a clean-up that takes longer is
// given up in turn, its thread left to the audio system. Such threads
// never delay the end of the process. `system` tells the audio systems
// apart (kJackSystem for the JACK server). True when `call` ended in time.
// Calls go out one at a time, from the program's main thread.
// A call that lets go of something (a close, a stop) `evenWhileStuck` is
// started all the same, and given up at once while the system is stuck, so
// that it is done once the server answers again.
constexpr int kJackSystem = 1;
// How long one call is waited for: the window and Quit wait no longer.
constexpr double kAudioCallSeconds = 1.5;
// How long the clean-up after a call given up holds its system's next
// calls: a client's settling (2 s at most) and its close.
constexpr double kCleanUpSeconds = 3.0;
// How long a clean-up first waits for a server that answered again to be
// found gone (it may have gone on only to end).
constexpr double kCleanUpGraceSeconds = 0.3;
enum class AudioCall { kAnswered, kGivenUp, kNotTried };
AudioCall boundedAudioCall(int system, const std::function<void()>& call,
                           const std::function<void()>& givenUp, double seconds,
                           bool evenWhileStuck = false);
// Runs on the waiting thread between the steps of a wait for a call (null:
// nothing), so that the program's window goes on drawing meanwhile.
void setAudioCallWaitHook(void (*hook)());
// Runs it: for the program's own short waits on an audio server.
void runAudioWaitHook();
// Whether a call given up for the system has not ended yet.
bool audioSystemStuck(int system);
// For how many seconds the system has had a call given up that has not
// ended, without a break (0 while it has none).
double audioSystemStuckSeconds(int system);
// Whether a JACK call given up has not ended while another JACK server than
// the one that listened when it was given up listens now under the name:
// the server it waited for is gone, and still it does not return.
bool jackServerStartedSinceStuck();
// Whether any call given up has not ended yet.
bool anyAudioCallStuck();
// Whether the clean-up after a call given up for the system runs, within
// its bound.
bool audioSystemCleaningUp(int system);
// Whether a call given up for the system, or the clean-up after one, still
// runs, past its bound or not: it may use a client of the process's until
// it ends, and the JACK client library deletes every client of the process
// when another opens after a server went away.
bool audioSystemAtWork(int system);

}  // namespace plat

#include <chrono>
#include <string>
#include <vector>

namespace plat {

// The devices a stream on the server plays from and to: the client whose
// ports feed the stream's inputs and the one its outputs go to, each from a
// first channel (0-based). The audio library connects the stream's ports to
// those when it starts.
struct AudioStreamDevices {
  std::string input, output;
  unsigned inputFirst = 0, outputFirst = 0;
};

// The connections between the ports of this process's audio client (on the
// JACK server) and other clients' ports, kept so that a new client of the
// stream (after a restart, or a server that came back) gets them again.
// The audio client is named `clientName`, or that name with a number the
// server added ("-01") when another client had it: the stream's is the one
// that was not there before it started (prepare, then restore). Main thread
// only.
//
// It asks the server through a client of its own, held from just before a
// stream opens to the stream's end. Once a server went away, the JACK
// library deletes every client the process still has when the process
// opens its next one: so that it never deletes the stream's, this client
// is never opened again on a server that went away under the stream.
class AudioClientLinks {
public:
  AudioClientLinks() = default;
  ~AudioClientLinks() { disconnect(); }
  AudioClientLinks(const AudioClientLinks&) = delete;
  AudioClientLinks& operator=(const AudioClientLinks&) = delete;

  // Just before a stream opens: the clients of that name there now are
  // other programs'.
  void prepare(const std::string& clientName);
  // Notes the connections the client's ports have now, and the devices the
  // stream runs on. False, keeping what was noted before, when no server
  // answers, the client is not there, or the server does not show yet all
  // that the stream's start made (it shows new connections a few of its
  // periods later).
  bool note(const std::string& clientName, const AudioStreamDevices& devices);
  // Right after the stream started on `devices`: makes the noted
  // connections again where both ports exist. A side (inputs, outputs)
  // still on the devices and channels it was noted on gets exactly its noted
  // connections to them (one the user removed stays removed); a side moved
  // to other devices or channels keeps what the audio library connected,
  // and the connections to the old device are not made again. Returns the
  // number of connections made.
  int restore(const std::string& clientName, const AudioStreamDevices& devices);
  // Lets go of the server (the stream ended, or the server went away);
  // what was noted stays.
  void disconnect();
  // Lets go of the server and of what was noted.
  void forget() {
    disconnect();
    mLinks.clear();
    mNoted = false;
    mOwn.clear();
    mStartLinks.clear();
  }
  // The noted connections, "own port -> other port" in the direction
  // signals go, own ports by their short names.
  std::vector<std::string> describe() const;

  // One connection of the stream's ports.
  struct Link {
    std::string ownPort;    // short name, "outport 0"
    std::string otherPort;  // full name, "system:playback_1"
    bool ownIsOutput;
    bool operator==(const Link& o) const {
      return ownIsOutput == o.ownIsOutput && ownPort == o.ownPort && otherPort == o.otherPort;
    }
  };

private:
  bool connect();
  // Asks the server through the held client, within the bound; false, and
  // the client let go, when the server does not answer.
  bool ask(const std::function<void(::_jack_client*)>& question);
  // Whether the client library deleted the client: then let go of.
  bool deleted();
  // Every port on the server, asked on a new connection when the one held
  // answers nothing (a new server runs); empty when no server answers, and
  // when the stream's server went away.
  std::vector<std::string> ports();

  void* mQuery = nullptr;  // a JACK client of its own, never activated
  AudioClientEnd* mEnd = nullptr;  // its record
  unsigned mDeletedAtOpen = 0;  // audioClientsDeleted() when it opened
  std::vector<Link> mLinks;
  AudioStreamDevices mDevices;  // what mLinks were noted on
  bool mNoted = false;
  std::string mOwn;                  // the stream's client, as last found
  std::vector<std::string> mOthers;  // clients of the name before it started
  bool mPrepared = false;
  // When the stream last started, and the connections it had then.
  std::chrono::steady_clock::time_point mStartedAt;
  std::vector<Link> mStartLinks;
};

}  // namespace plat
