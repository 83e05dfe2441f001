#pragma once

// What the program's process does with signals and what its children get
// of it.

#include <spawn.h>

#include <functional>

namespace plat {

// Writes to a pipe or socket whose other end is closed fail with EPIPE
// instead of ending the process (the audio server's client library writes
// to the server's socket as it closes a client, also after the server
// died). Call first thing in main, before any thread starts; children get
// the default back (childStartsClean).
void ignoreBrokenPipes();

// A crash (SIGSEGV, SIGBUS, SIGILL, SIGFPE) or an abort says so on
// standard error before the process ends as it would have: the signal, the
// thread, and that thread's stack, so that a crash inside a library (the
// audio server's client library, say) is not a silent end. Not under the
// sanitizers, which report these themselves. Call first thing in main.
void reportFatalSignals();

// SIGTERM, SIGINT, SIGHUP, SIGUSR1 and SIGUSR2 (whose default ends a
// program too) no longer end the process at once: from the
// call on, the first of them becomes a task of the run loop that calls
// `quit` with the signal's number on the main thread, where the program
// ends as its Quit does. The handler itself only writes a byte to a pipe
// (a thread of this layer turns it into the task), so the signal may come
// at any moment, on any thread. Later ones change nothing: the quit is
// under way. Call early in main.
void quitOnEndSignals(std::function<void(int signal)> quit);

// What every child the program starts gets of it: only standard input,
// output and error (as the actions already added leave them; call after
// adding them), not one other descriptor of the process, whoever opened it
// and whether it is close-on-exec or not; no blocked signal, and every
// classic signal's default action (those the program ignores or catches
// included). Adds to the actions and to the attributes' flags.
void childStartsClean(posix_spawn_file_actions_t* actions, posix_spawnattr_t* attr);

}  // namespace plat
