// The tests' own JACK servers: each under a name no other server has while
// it runs, nothing left in JACK's registry or folder by one that was killed,
// and a server that cannot start saying why in jackd's own words.

#include <dirent.h>
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "jack_harness.h"
#include "temp_dir.h"
#include "test_env.h"

namespace {

// A client on the named server, or null.
jack_client_t* OpenOn(const std::string& server, const char* name) {
  jack_status_t status;
  return jack_client_open(name, static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                          &status, server.c_str());
}

// What JACK's registry and folder hold of the server name.
std::vector<std::string> TracesOf(const std::string& name) {
  std::vector<std::string> traces;
  for (const std::string& s : RegisteredServers())
    if (s.find(":" + name + ":") != std::string::npos) traces.push_back(s);
  if (DIR* dir = opendir("/dev/shm")) {
    while (dirent* d = readdir(dir)) {
      const std::string entry = d->d_name;
      if (entry.compare(0, 4, "jack") == 0 && entry.find("_" + name + "_") != std::string::npos)
        traces.push_back(entry);
    }
    closedir(dir);
  }
  return traces;
}

// The ports of the named server as another program lists them (the client
// library serves one server per process).
std::string PortsOn(const std::string& server) {
  std::string out;
  if (FILE* p = popen(("jack_lsp -s '" + server + "' 2>&1").c_str(), "r")) {
    char buf[256];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  return out;
}

TEST(TestJackServer, TwoAtOnceAreTwoServersUnderNamesOfTheirOwn) {
  JackServer a, b;
  std::string error;
  ASSERT_TRUE(a.Start(&error)) << error;
  ASSERT_TRUE(b.Start(&error)) << error;
  EXPECT_NE(a.Name(), b.Name());
  // The names are this process's: no other test run ever takes them.
  for (const std::string& name : {a.Name(), b.Name()})
    EXPECT_NE(name.find("_" + std::to_string(getpid()) + "_"), std::string::npos) << name;
  // A port made on one server is not seen on the other.
  jack_client_t* onA = OpenOn(a.Name(), "hbmark");
  ASSERT_NE(onA, nullptr);
  ASSERT_NE(jack_port_register(onA, "mark", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0), nullptr);
  const std::string portsA = PortsOn(a.Name()), portsB = PortsOn(b.Name());
  jack_client_close(onA);
  EXPECT_NE(portsA.find("hbmark:mark"), std::string::npos) << portsA;
  EXPECT_EQ(portsB.find("hbmark:mark"), std::string::npos) << portsB;
  EXPECT_NE(portsB.find("system:playback_1"), std::string::npos) << portsB;
}

// Stopped at once or after it was killed: the registry keeps no entry of
// the name and JACK's folder nothing of its servers, though a client was
// open when the server went (and is closed before the server is stopped, as
// a program closes its clients of a server that went away).
class ServerGone : public ::testing::TestWithParam<bool> {};

TEST_P(ServerGone, LeavesNoTraceOnceStopped) {
  JackServer server;
  std::string error;
  ASSERT_TRUE(server.Start(&error)) << error;
  const std::string name = server.Name();
  jack_client_t* client = OpenOn(name, "hblinger");
  ASSERT_NE(client, nullptr);
  ASSERT_EQ(jack_activate(client), 0);
  EXPECT_FALSE(TracesOf(name).empty());
  if (GetParam()) server.Kill();
  jack_client_close(client);
  server.Stop();
  EXPECT_EQ(TracesOf(name), std::vector<std::string>());
  // The name can serve again at once.
  ASSERT_TRUE(server.Start(&error, name)) << error;
  EXPECT_EQ(server.Name(), name);
}

INSTANTIATE_TEST_SUITE_P(Ends, ServerGone, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) {
                           return i.param ? std::string("Killed") : "Stopped";
                         });

TEST(TestJackServer, AGoneProcesssKilledServerIsTakenBack) {
  // A test process that ends while its server lies killed, as a test run
  // that crashed leaves it: no clean-up, the entry and the name's files
  // stay behind.
  int words[2];
  ASSERT_EQ(pipe(words), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(words[0]);
    JackServer server;
    std::string error;
    if (!server.Start(&error)) _exit(2);
    server.Kill();
    const std::string line = server.Name() + "\n";
    if (write(words[1], line.data(), line.size()) != ssize_t(line.size())) _exit(3);
    _exit(0);
  }
  close(words[1]);
  std::string name;
  char c;
  while (read(words[0], &c, 1) == 1 && c != '\n') name += c;
  close(words[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ASSERT_FALSE(name.empty());
  EXPECT_NE(name.find("_" + std::to_string(child) + "_"), std::string::npos) << name;
  const std::string lock = "/dev/shm/hbtest-jack-" + name + ".lock";
  EXPECT_FALSE(TracesOf(name).empty()) << "the killed server left nothing to take back";
  const std::vector<std::string> taken = TakeBackStaleServers();
  EXPECT_NE(std::find(taken.begin(), taken.end(), name), taken.end()) << name;
  EXPECT_EQ(TracesOf(name), std::vector<std::string>());
  EXPECT_NE(access(lock.c_str(), F_OK), 0) << lock << " stays";
}

TEST(TestJackServer, AServerThatCannotStartSaysWhyInJackdsWords) {
  TempDir dir;
  const std::string fake = dir.path("jackd");
  writeText(fake,
            "#!/bin/sh\n"
            "echo 'jackdmp 1.9.21'\n"
            "echo 'Cannot create the shared memory registry: the disk is full' >&2\n"
            "exit 1\n");
  ASSERT_EQ(chmod(fake.c_str(), 0755), 0);
  const std::string path = FolderOf(dir) + ":" + (getenv("PATH") ? getenv("PATH") : "");
  EnvGuard guard("PATH", path.c_str());
  JackServer server;
  std::string error;
  EXPECT_FALSE(server.Start(&error));
  EXPECT_FALSE(server.Running());
  EXPECT_NE(error.find("Cannot create the shared memory registry: the disk is full"),
            std::string::npos)
      << error;
  EXPECT_EQ(error.find("jackdmp 1.9.21"), std::string::npos) << "the banner is not the reason";
}

// A running server that refuses every client (here: its socket gone from
// JACK's folder, so that no client reaches it) is started again under its
// name; one that takes clients is left as it is.
TEST(TestJackServer, ARunningServerThatRefusesClientsIsRestartedUnderItsName) {
  JackServer server;
  std::string error;
  ASSERT_TRUE(server.Start(&error)) << error;
  const std::string name = server.Name();
  jack_client_t* marker = OpenOn(name, "hbmarker");
  ASSERT_NE(marker, nullptr);
  EXPECT_FALSE(server.RestartIfJammed(&error));
  EXPECT_EQ(error, "");
  EXPECT_TRUE(server.Running());
  EXPECT_NE(PortsOn(name).find("system:playback_1"), std::string::npos);
  jack_client_close(marker);

  const std::string socket = "/dev/shm/jack_" + name + "_" + std::to_string(getuid()) + "_0";
  ASSERT_EQ(unlink(socket.c_str()), 0) << socket;
  EXPECT_EQ(PortsOn(name).find("system:playback_1"), std::string::npos) << "still reached";
  ::testing::internal::CaptureStdout();
  const bool restarted = server.RestartIfJammed(&error);
  const std::string said = ::testing::internal::GetCapturedStdout();
  printf("%s", said.c_str());
  EXPECT_TRUE(restarted) << error;
  EXPECT_TRUE(server.Running());
  EXPECT_EQ(server.Name(), name);
  EXPECT_NE(said.find("the test server " + name + " refuses every new client; restarting it "
                      "under its name. jackd's words:\n"),
            std::string::npos)
      << said;
  EXPECT_NE(PortsOn(name).find("system:playback_1"), std::string::npos);
  server.Stop();
  EXPECT_EQ(TracesOf(name), std::vector<std::string>());
}

}  // namespace

namespace {

// A server whose first starts take no client, by a stand-in jackd on the
// search path: "silent" ones say so and wait, "jammed" ones listen at the
// name's socket, drop every client and say what jackd says when it keeps a
// dead client in its table. After those, the real jackd runs.
struct BadStarts {
  const char* what;
  std::vector<std::string> starts;  // the stand-in's, in order
  double answerWait;
  bool starts_in_the_end;
};

void PrintTo(const BadStarts& c, std::ostream* os) { *os << c.what; }

class ABadServer : public ::testing::TestWithParam<BadStarts> {};

const char kJammedServer[] =
    "import os, socket, sys\n"
    "name = sys.argv[sys.argv.index('-n') + 1]\n"
    "path = '/dev/shm/jack_%s_%d_0' % (name, os.getuid())\n"
    "s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)\n"
    "s.bind(path)\n"
    "s.listen(8)\n"
    "while True:\n"
    "    c, _ = s.accept()\n"
    "    c.close()\n"
    "    sys.stderr.write('NotifyAddClient old_client fails name = hbwait\\n')\n"
    "    sys.stderr.flush()\n";

// The number the stand-in counted, as it wrote it.
std::string Count(const TempDir& dir) {
  std::string n = readText(dir.path("starts"));
  while (!n.empty() && (n.back() == '\n' || n.back() == ' ')) n.pop_back();
  return n.empty() ? "0" : n;
}

TEST_P(ABadServer, IsStartedAgainUnderItsNameAFewTimes) {
  const BadStarts& c = GetParam();
  TempDir dir;
  const std::string realPath = getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin";
  std::string kinds;
  for (const std::string& k : c.starts) kinds += k + " ";
  writeText(dir.path("jammed.py"), kJammedServer);
  writeText(dir.path("jackd"),
            "#!/bin/sh\n"
            "n=$(cat '" + dir.path("starts") + "' 2>/dev/null || echo 0)\n"
            "echo $((n + 1)) > '" + dir.path("starts") + "'\n"
            "kind=$(echo '" + kinds + "' | cut -d ' ' -f $((n + 1)))\n"
            "case \"$kind\" in\n"
            "silent)\n"
            "  echo \"stand-in jackd: start $((n + 1)) takes no client\" >&2\n"
            "  exec sleep 600;;\n"
            "jammed)\n"
            "  exec python3 '" + dir.path("jammed.py") + "' \"$@\";;\n"
            "esac\n"
            "PATH='" + realPath + "' exec jackd \"$@\"\n");
  ASSERT_EQ(chmod(dir.path("jackd").c_str(), 0755), 0);
  const std::string path = FolderOf(dir) + ":" + realPath;
  std::string error, said;
  bool started = false;
  JackServer server;
  {
    EnvGuard guard("PATH", path.c_str());
    server.SetAnswerWait(c.answerWait);
    ::testing::internal::CaptureStdout();
    started = server.Start(&error);
    said = ::testing::internal::GetCapturedStdout();
  }
  printf("%s", said.c_str());
  const int restarts = std::min(static_cast<int>(c.starts.size()), JackServer::kRestarts);
  EXPECT_EQ(Count(dir), std::to_string(restarts + 1));
  // Each restart is told, with the server's name, why and jackd's words.
  size_t from = 0;
  for (int i = 1; i <= restarts; ++i) {
    const std::string& kind = c.starts[static_cast<size_t>(i - 1)];
    const std::string why = kind == "silent" ? "did not answer a client within" : "refuses every new client";
    const std::string words = kind == "silent"
                                  ? "stand-in jackd: start " + std::to_string(i) + " takes no client"
                                  : "NotifyAddClient old_client fails name = hbwait";
    const size_t at = said.find("the test server " + server.Name() + " " + why, from);
    ASSERT_NE(at, std::string::npos) << "restart " << i << ":\n" << said;
    const size_t count = said.find("(" + std::to_string(i) + " of 3). jackd's words:\n" + words, at);
    ASSERT_NE(count, std::string::npos) << "restart " << i << ":\n" << said;
    from = count + 1;
  }
  EXPECT_EQ(said.find("restarting", from), std::string::npos) << said;
  EXPECT_EQ(started, c.starts_in_the_end) << error;
  EXPECT_EQ(server.Running(), c.starts_in_the_end);
  const std::string name = server.Name();
  if (c.starts_in_the_end) {
    // The real server under the same name, taking clients.
    jack_client_t* client = OpenOn(name, "hbafter");
    ASSERT_NE(client, nullptr);
    jack_client_close(client);
  } else {
    const std::string why = c.starts.back() == "silent" ? "did not answer a client within 2 s"
                                                        : "refuses every new client";
    EXPECT_NE(error.find("jackd did not answer within 2 s as " + name + " (started 4 times; it " +
                         why + "): "),
              std::string::npos)
        << error;
  }
  server.Stop();
  EXPECT_EQ(TracesOf(name), std::vector<std::string>());
}

INSTANTIATE_TEST_SUITE_P(
    TestJackServer, ABadServer,
    ::testing::Values(BadStarts{"SilentOnce", {"silent"}, 10.0, true},
                      BadStarts{"JammedOnce", {"jammed"}, 10.0, true},
                      BadStarts{"SilentThenJammed", {"silent", "jammed"}, 10.0, true},
                      BadStarts{"AlwaysSilent", {"silent", "silent", "silent", "silent"}, 2.0, false},
                      BadStarts{"AlwaysJammed", {"jammed", "jammed", "jammed", "jammed"}, 2.0, false}),
    [](const ::testing::TestParamInfo<BadStarts>& i) { return std::string(i.param.what); });

}  // namespace
