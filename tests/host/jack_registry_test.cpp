// JACK's registry of servers (eight entries) filled by servers outside the
// tests: entries of servers whose process is gone are taken back whatever
// their names, and a test server that cannot start for servers that run
// says why at once, in jackd's words, with the servers that hold the
// registry.

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "jack_harness.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Whether the registry holds the name with the process id.
bool Registered(const std::string& name, pid_t pid) {
  const std::string entry = ":" + name + ": (process " + std::to_string(pid) + ")";
  for (const std::string& s : RegisteredServers())
    if (s.find(entry) != std::string::npos) return true;
  return false;
}

// A JACK server of another program: a name of its own, outside the tests'
// names and their locks.
class OtherServer {
public:
  explicit OtherServer(std::string name)
      : mName(std::move(name)), mLog(::testing::TempDir() + mName + ".log") {}
  ~OtherServer() {
    Stop();
    unlink(mLog.c_str());
  }

  // True once the registry holds it and it listens; false, with jackd's
  // words, when it ended.
  bool Start(std::string* words) {
    mPid = StartOtherServer(mName, mLog);
    if (mPid < 0) {
      *words = "jackd cannot be started";
      return false;
    }
    const auto start = std::chrono::steady_clock::now();
    while (Seconds(start) < 30) {
      int st;
      if (waitpid(mPid, &st, WNOHANG) == mPid) {
        mPid = -1;
        std::ifstream log(mLog);
        std::stringstream text;
        text << log.rdbuf();
        *words = text.str();
        return false;
      }
      if (Registered(mName, mPid) && access(Socket().c_str(), F_OK) == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    *words = "not registered within 30 s";
    Stop();
    return false;
  }
  // Kills it outright: its entry stays in the registry.
  void Kill() {
    if (mPid <= 0) return;
    kill(mPid, SIGKILL);
    int st;
    waitpid(mPid, &st, 0);
    mPid = -1;
  }
  void Stop() {
    if (mPid <= 0) return;
    kill(mPid, SIGTERM);
    int st;
    for (int i = 0; i < 500 && waitpid(mPid, &st, WNOHANG) != mPid; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Kill();
  }
  const std::string& Name() const { return mName; }
  // Where it listens for clients.
  std::string Socket() const {
    return "/dev/shm/jack_" + mName + "_" + std::to_string(getuid()) + "_0";
  }

private:
  std::string mName, mLog;
  pid_t mPid = -1;
};

class FullRegistry : public ::testing::Test {
protected:
  // Other servers take every free entry of the registry; false when none
  // could be started for another reason.
  ::testing::AssertionResult Fill() {
    std::string words;
    for (int i = 0; i < 8; ++i) {
      others.emplace_back(new OtherServer(OtherServerName(std::to_string(i))));
      if (others.back()->Start(&words)) continue;
      others.pop_back();
      if (words.find("oo many servers") != std::string::npos) break;
      return ::testing::AssertionFailure() << "another server did not start: " << words;
    }
    return ::testing::AssertionSuccess();
  }
  // Whether every entry of the registry is this test's: then none comes
  // free by itself (another test run's would, and a test server waits for
  // it).
  static bool HoldsOnlyOurs() {
    for (const std::string& s : RegisteredServers())
      if (s.find(":" + OtherServerName("")) == std::string::npos) return false;
    return true;
  }
  static bool Holds(const std::string& name) {
    for (const std::string& s : RegisteredServers())
      if (s.find(":" + name + ":") != std::string::npos) return true;
    return false;
  }
  void TearDown() override {
    for (auto& o : others) o->Stop();
    // What the others left is given back, whatever happened.
    TakeBackStaleServers();
    for (auto& o : others) EXPECT_FALSE(Holds(o->Name())) << o->Name() << " keeps an entry";
    others.clear();
    const std::string mine = OtherServerName("");
    if (DIR* dir = opendir("/dev/shm")) {
      while (dirent* d = readdir(dir))
        if (std::string(d->d_name).find(mine) != std::string::npos)
          unlink((std::string("/dev/shm/") + d->d_name).c_str());
      closedir(dir);
    }
  }

  std::vector<std::unique_ptr<OtherServer>> others;
};

TEST_F(FullRegistry, EntriesOfServersThatAreGoneAreTakenBackWhateverTheirNames) {
  ASSERT_TRUE(Fill());
  ASSERT_FALSE(others.empty()) << "the registry is full of servers of other runs";
  for (auto& o : others) o->Kill();
  JackServer server;
  std::string error;
  ASSERT_TRUE(server.Start(&error)) << error;
  for (auto& o : others) EXPECT_FALSE(Holds(o->Name())) << o->Name() << " keeps its entry";
}

TEST_F(FullRegistry, OfServersThatRunSaysSoAtOnce) {
  ASSERT_TRUE(Fill());
  if (!HoldsOnlyOurs()) GTEST_SKIP() << "other servers share the registry; a test server may wait";
  JackServer server;
  std::string error;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(server.Start(&error));
  printf("the failure says: %s\n", error.c_str());
  EXPECT_LT(Seconds(start), 20.0) << "it waited";
  EXPECT_NE(error.find("Too many servers already active"), std::string::npos) << error;
  for (auto& o : others) EXPECT_NE(error.find(":" + o->Name() + ":"), std::string::npos) << error;
}

TEST_F(FullRegistry, ANameAServerOutsideTheTestsHoldsFailsAtOnce) {
  OtherServer other(OtherServerName("named"));
  std::string words;
  ASSERT_TRUE(other.Start(&words)) << words;
  JackServer server;
  std::string error;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(server.Start(&error, other.Name()));
  EXPECT_LT(Seconds(start), 20.0) << "it waited";
  EXPECT_NE(error.find("`" + other.Name() + "' server already active"), std::string::npos) << error;
  EXPECT_NE(error.find(":" + other.Name() + ": (process "), std::string::npos) << error;
  // The other server is left as it was: its socket is its own.
  EXPECT_EQ(access(other.Socket().c_str(), F_OK), 0) << other.Socket();
}

}  // namespace
