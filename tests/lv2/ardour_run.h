#pragma once

// Debian's Ardour 7.3 as the tests run it. Its AVX-512 mixing and copying
// routines write past the end of the buffers they fill (an export then
// aborts in the C library's heap checks, with or without the plug-in):
// every Ardour command gets ARDOUR_FPU_FLAGS, the flags Ardour finds in the
// processor without the AVX-512 one. Ardour processes that share a
// configuration folder rewrite its files under each other: each command
// gets a HOME of its own. An export that hangs (Ardour's butler now and
// then waits for ever on a busy machine) is stopped and run again.

#include <string>

namespace ardour {

// The flags Ardour's own detection finds in this processor (flush to zero
// 0x1, denormals are zero 0x2, SSE 0x4, SSE2 0x8, AVX 0x10, FMA 0x40),
// without AVX-512F (0x80), as a decimal number; "" on a processor of
// another family, where Ardour has no such routines.
std::string fpuFlagsWithoutAvx512();

// "ARDOUR_FPU_FLAGS='<flags>' HOME='<home>' ", to put before a shell command
// line that runs Ardour's tools (a script's every Ardour command gets them).
std::string commandPrefix(const std::string& home);

// Runs a shell command line that runs Ardour's tools, with commandPrefix and
// a new HOME of its own each try, stopping it after `hangSeconds` (a hang)
// and running it again, up to `tries` times in all. Its exit status (124
// after a hang every time); what it said in *log, every try's.
int run(const std::string& command, std::string* log, int hangSeconds = 120, int tries = 3);

}  // namespace ardour
