// Asks a JACK server to take a client: opens one under the given name on
// the server of the given name, lets the server run a few of its periods
// (a client closed at once, on a server still starting, is one jackd may
// keep in its table with a dead socket), and closes it. Exit status 0 when
// the server took the client, 1 when it did not, 2 on bad arguments.
//   hb_jack_probe SERVER CLIENT
// A process of its own, so that the tests' waits for a server never go
// through a client library that a test's own process may have left stuck
// (a close that waits for a lock a cancelled thread of the library left
// taken holds every later client of that process).

#include <jack/jack.h>
#include <unistd.h>

namespace {
void Quiet(const char*) {}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  jack_set_error_function(Quiet);
  jack_set_info_function(Quiet);
  jack_status_t status;
  jack_client_t* client = jack_client_open(
      argv[2], static_cast<jack_options_t>(JackNoStartServer | JackServerName), &status, argv[1]);
  if (!client) return 1;
  const jack_nframes_t opened = jack_frame_time(client);
  const jack_nframes_t cycles = 4 * jack_get_buffer_size(client);
  for (int i = 0; i < 100 && jack_frame_time(client) - opened < cycles; ++i) usleep(50000);
  jack_client_close(client);
  return 0;
}
