#pragma once

// A JACK client of a test that plays a tone into the program's stream and
// hears what comes back from it.

#include <errno.h>
#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "jack_harness.h"

// A JACK client of the test that plays a tone into the program's inputs and
// keeps the loudest sample that comes back from its outputs.
class Listener {
public:
  ~Listener() { Close(); }
  // Opens on the running server and connects to the program's stream
  // (or leaves that to the program).
  bool Open(bool connect = true) {
    Close();
    mPeak = 0.0f;
    mClient = OpenStereoClient("hblisten", mPorts);
    if (!mClient) return false;
    jack_set_process_callback(mClient, &Listener::Process, this);
    return jack_activate(mClient) == 0 && (!connect || ConnectToHostStream(mClient, mPorts));
  }
  // Joins the ports of the program's stream (the first client named after
  // the program) that are not joined yet: the program may have joined some
  // itself, as it joins again what was connected to its stream before.
  bool JoinStream() {
    if (!mClient || StereoClientMayBeGone(mClient)) return false;
    const char** hostIn = jack_get_ports(mClient, "^Harshbloom[^:]*:inport ", nullptr, JackPortIsInput);
    const char** hostOut =
        jack_get_ports(mClient, "^Harshbloom[^:]*:outport ", nullptr, JackPortIsOutput);
    bool ok = hostIn && hostOut && hostIn[0] && hostIn[1] && hostOut[0] && hostOut[1];
    for (int ch = 0; ok && ch < 2; ++ch) {
      const int in = jack_connect(mClient, jack_port_name(mPorts[ch]), hostIn[ch]);
      const int out = jack_connect(mClient, hostOut[ch], jack_port_name(mPorts[2 + ch]));
      ok = (in == 0 || in == EEXIST) && (out == 0 || out == EEXIST);
    }
    if (hostIn) jack_free(hostIn);
    if (hostOut) jack_free(hostOut);
    return ok;
  }
  // The connections of its ports (to the program's), in port order.
  int Connections() const {
    int n = 0;
    for (jack_port_t* port : mPorts) n += port ? jack_port_connected(port) : 0;
    return n;
  }
  void Close() { CloseStereoClient(&mClient); }
  float TakePeak() { return mPeak.exchange(0.0f); }
  // Records what the program's left output plays from now on, for at most
  // kRecordFrames frames.
  static constexpr size_t kRecordFrames = 8 * 44100;
  void Record() {
    mRecording.assign(kRecordFrames, 0.0f);
    mRecorded.store(0);
    mRecord.store(true);
  }
  size_t Recorded() const { return mRecorded.load(); }
  // The recording, once it ended.
  std::vector<float> Take() {
    mRecord.store(false);
    std::vector<float> out(mRecording.begin(), mRecording.begin() + long(mRecorded.load()));
    return out;
  }
  // The ports any port on the server is connected to, sorted.
  std::vector<std::string> LinksOf(const std::string& port) const {
    std::vector<std::string> out;
    jack_port_t* p = mClient ? jack_port_by_name(mClient, port.c_str()) : nullptr;
    if (const char** others = p ? jack_port_get_all_connections(mClient, p) : nullptr) {
      for (const char** o = others; *o; ++o) out.push_back(*o);
      jack_free(others);
    }
    std::sort(out.begin(), out.end());
    return out;
  }

private:
  static int Process(jack_nframes_t n, void* arg) {
    Listener* self = static_cast<Listener*>(arg);
    float peak = 0.0f;
    for (int ch = 0; ch < 2; ++ch) {
      float* out = static_cast<float*>(jack_port_get_buffer(self->mPorts[ch], n));
      const float* in = static_cast<float*>(jack_port_get_buffer(self->mPorts[2 + ch], n));
      for (jack_nframes_t i = 0; i < n; ++i) {
        out[i] = 0.5f * std::sin(0.0627f * static_cast<float>(self->mFrame + i));
        peak = std::max(peak, std::fabs(in[i]));
      }
    }
    if (self->mRecord.load()) {
      const float* in = static_cast<float*>(jack_port_get_buffer(self->mPorts[2], n));
      const size_t at = self->mRecorded.load();
      const size_t take = std::min<size_t>(n, kRecordFrames - at);
      std::copy(in, in + take, self->mRecording.begin() + long(at));
      self->mRecorded.store(at + take);
    }
    self->mFrame += n;
    float old = self->mPeak.load();
    while (peak > old && !self->mPeak.compare_exchange_weak(old, peak)) {
    }
    return 0;
  }

  jack_client_t* mClient = nullptr;
  jack_port_t* mPorts[4] = {};
  std::atomic<float> mPeak{0.0f};
  uint64_t mFrame = 0;
  std::atomic<bool> mRecord{false};
  std::vector<float> mRecording;
  std::atomic<size_t> mRecorded{0};
};
