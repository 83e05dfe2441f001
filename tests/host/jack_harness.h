#pragma once

// Audio tests on a JACK server with the dummy driver, which needs no sound
// card: the server itself, and the round trip of a plug-in through the
// host's stream. Point RunJackRoundTrip at any plug-in by its factory.

#include <jack/jack.h>
#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "IFxStandalone.h"

// jackd -d dummy at 44100 Hz (or another rate) with 512-frame periods and
// two channels each way, under a server name of its own so that parallel
// tests, of this test run or another one on the machine, do not meet: the
// name is the object's own from its first start until it is destroyed.
// While it runs, the JACK clients of this process (RtAudio's included) use it.
class JackServer {
public:
  static constexpr int kSampleRate = 44100;
  static constexpr int kPeriod = 512;

  JackServer() = default;
  ~JackServer();
  JackServer(const JackServer&) = delete;
  JackServer& operator=(const JackServer&) = delete;

  // False with the reason (jackd's own words when it ends, and the servers
  // that hold JACK's registry) when jackd is missing, cannot start or does
  // not answer in time. A name given brings a server back under the name it
  // had (clients that know it find it again); otherwise the server gets a
  // new name. A loaded machine, every name in use by other tests, or a
  // registry full of other test runs' servers can make it take a while; a
  // registry full of other servers that run, or a name a server outside the
  // tests holds, fails at once.
  bool Start(std::string* error, const std::string& name = std::string(),
             int sampleRate = kSampleRate);
  // Ends the server as a user stopping it does; Kill ends it at once, as a
  // crash would.
  void Stop();
  void Kill();
  // Ends a paused server as a user does who sends it the end signal while
  // it is stopped: it takes the signal as it goes on, `ms` later.
  void StopPaused(int ms = 0);
  // Stops the server as SIGSTOP does: it still accepts its clients'
  // connections and answers nothing until it is resumed (Stop and Kill
  // resume it first).
  void Pause();
  void Resume();
  bool Running() const { return mPid > 0; }
  // How long Start waits for a new server to take a client. A server that
  // does not in that time, or takes one and then refuses every other (a
  // loaded machine sometimes leaves jackd so), is ended and started again
  // under its name up to kRestarts times, each said in the test's output
  // with jackd's words; Start fails only after that.
  void SetAnswerWait(double seconds) { mAnswerWait = seconds; }
  static constexpr int kRestarts = 3;
  // For a running server that a client of the program cannot reach: when
  // it refuses a client of the test as well (asked for some seconds), it
  // is ended and started again under its name, as Start does, and true
  // comes back once it runs again. False when it takes clients (`error`
  // empty) or cannot be brought back (`error` says why).
  bool RestartIfJammed(std::string* error);
  const std::string& Name() const { return mName; }

private:
  // Gives the name up for other tests.
  void ReleaseName();
  // Ends the server, the end signal sent `ms` before it goes on (or none
  // before: only after).
  void End(bool signalFirst, int ms = 0);

  pid_t mPid = -1;
  std::string mName, mLog;
  int mLockFd = -1;      // holds the name
  bool mKilled = false;  // the registry still holds the name's killed server
  double mAnswerWait = 30.0;
  int mRate = kSampleRate;
};

// Waits for a program's first use of a new server of the test with `ready`
// (which asks until it comes true or its own bound passes). When it does not
// come and the server refuses a client of the test as well, the server is
// started again under its name (said in the test's output) and `ready` is
// asked once more: the program finds it there as it finds a server that
// came back.
bool AwaitFirstUse(JackServer& server, const std::function<bool()>& ready);

// Takes back the registry entries that servers whose process is gone left
// behind, whatever their names (of the test servers' names, those no test
// on the machine holds now), so that they do not keep new servers out, and
// removes what else the test servers of such names left in JACK's folder;
// returns the names taken back. Test runs do so when they start and end,
// and a server refused for a full registry does so before it is tried
// again.
std::vector<std::string> TakeBackStaleServers();
// The name of a server a test starts under no test server's name (to fill
// JACK's registry): "hbother<process id>_<suffix>". Test servers wait for
// the registry entries of other test runs' such servers, which go with
// their tests, as for those of the test servers of other runs.
std::string OtherServerName(const std::string& suffix);
// Starts jackd with the test servers' settings under the name, outside their
// names' locks, writing to the log: a server of another program. Its process
// id, or -1.
pid_t StartOtherServer(const std::string& name, const std::string& log);
// The servers JACK's registry holds now, each as "<name> (process <pid>)",
// with ", gone" after the process id of one that no longer runs.
std::vector<std::string> RegisteredServers();

// A JACK client of the test with two output ports (out_1, out_2) and two
// input ports (in_1, in_2), in that order in ports; null when the server
// refuses it (asked again for some seconds while it runs: a loaded machine
// can keep it from taking a client at once). Close it with
// CloseStereoClient.
jack_client_t* OpenStereoClient(const char* name, jack_port_t* ports[4]);
// Whether the client's server went away, or the JACK library deleted the
// process's clients since the client opened (it does so at the first
// client opened after a server went away): such a client is not to be
// used any more.
bool StereoClientMayBeGone(jack_client_t* client);
// Deactivates and closes the client (or only lets go of it when it may be
// gone), and clears the pointer.
void CloseStereoClient(jack_client_t** client);
// Connects the client's outputs to the inputs of the host's stream (the
// first client named "Harshbloom") and the stream's outputs to the client's
// inputs. False when the client may be gone.
bool ConnectToHostStream(jack_client_t* client, jack_port_t* const ports[4]);

// The index of the JACK driver in the host's driver list, or -1.
int JackDriverIndex();

// Opens the host's stream on the running server ("system" devices, 44100 Hz,
// IO vector size 512 and the given signal vector size) with a plug-in from
// makePlug, while a JACK client of the test sends a known signal into the
// host's inputs and records its outputs. Expects the first 51 callbacks to
// be silent, the next to fade in, and every later one to equal 0.25 times
// the result of a second plug-in from makePlug processing the same input
// offline, aligned by the latency the graph adds. Returns the plug-in that
// ran in the host, with the stream stopped.
std::unique_ptr<IFxBase> RunJackRoundTrip(
    const std::function<std::unique_ptr<IFxBase>()>& makePlug, const char* sigvs);
