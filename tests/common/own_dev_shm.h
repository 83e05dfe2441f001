#pragma once

// Every JACK server, as it ends, removes the JACK client library's metadata
// store (/dev/shm/jack_db-UID), which every JACK client of the user on the
// machine maps, even one that finds no server: a client of another test
// opening the store just then, or one killed while making it anew, can
// leave a region file of no length, and the next client to touch it dies
// of SIGBUS. JACK's registry of servers lives there too. So a test, with
// the servers and programs it starts, gets a /dev/shm of its own where the
// system lets it (a mount namespace of its own); elsewhere it shares the
// machine's. Called before the process starts any thread (a thread keeps
// the namespace it had). HB_KEEP_DEV_SHM=1 keeps the one the process has:
// the machine's, or one a test around it took, which its programs, servers
// and display wrappers must share; it is set once one is taken.

#include <sched.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>

inline bool TakeOwnDevShm() {
  const char* keep = getenv("HB_KEEP_DEV_SHM");
  if (keep && *keep && strcmp(keep, "0") != 0) return false;
  if (unshare(CLONE_NEWNS) != 0) return false;
  // Nothing mounted from here on reaches the rest of the machine.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  if (mount("hbtest-shm", "/dev/shm", "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777") != 0) return false;
  setenv("HB_KEEP_DEV_SHM", "1", 1);
  return true;
}
