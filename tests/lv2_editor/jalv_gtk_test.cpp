// The plug-in's editor inside Debian's jalv.gtk3, as a user runs it: on the
// test's own display (hb_with_display) under openbox and without a window manager,
// on a JACK dummy server of the test's own, with a home and settings folders
// of its own. One jalv.gtk3 on each desktop serves every case, in order:
// the editor's pixels in the host's window with the knobs of the ports the
// host set at start, a knob dragged with the pointer heard in the plug-in's
// output, a curve drawn with the pointer reaching the plug-in's state
// (jalv's dump of the UI's messages) and its sound, and jalv ending cleanly
// when its window is closed. A JACK client of
// the test plays a tone through jalv and records what comes back. The
// pictures to compare with come from the tests' own host of the editor
// (editor_host.h), rendered before jalv starts, and the standalone's window.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <pty.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "jack_harness.h"
#include "sanitizers.h"
#include "platform/workspace.h"
#include "temp_dir.h"
#include "test_env.h"
#include "tone.h"

// Last: it brings Xlib, whose macros would break other headers.
#include "editor_host.h"
#include "start_pictures.h"

namespace {

using namespace lv2editor;

constexpr uint32_t kOutputVolumePort = 70;  // output_volume
// Ports the host sets at start, away from the start program's values (an
// input volume of 0 dB, no distortion): the distortion's amount makes the
// curve heard.
struct HostSet {
  uint32_t port;
  const char* symbol;
  float value;
};
const HostSet kHostSets[] = {{kInputVolumePort, "input_volume", -6.0f},
                             {kFirstControl + 9, "distortion_amount", 0.2f}};
constexpr double kToneHz = 441.0, kToneLevel = 0.4;
// A period of the tone is 100 frames at 44,100 Hz: whole periods measured.
constexpr size_t kMeasureFrames = 22000;

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// A program started by the test, ended by its process id. Its output goes
// to a file and, through a terminal (so that it is written line by line,
// not when a buffer fills), to a string the test reads as it grows.
class Child {
public:
  ~Child() { Kill(); }

  bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
             const std::string& logPath) {
    std::vector<std::string> envText = EnvironmentWith(env), a = argv;
    std::vector<char*> envp = ExecList(envText), args = ExecList(a);
    int terminal = -1, side = -1;
    if (openpty(&terminal, &side, nullptr, nullptr, nullptr) != 0) return false;
    fcntl(terminal, F_SETFD, FD_CLOEXEC);
    const int nothing = open("/dev/null", O_RDONLY | O_CLOEXEC);
    mPid = fork();
    if (mPid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      setsid();
      dup2(nothing, STDIN_FILENO);
      dup2(side, STDOUT_FILENO);
      dup2(side, STDERR_FILENO);
      execve(args[0], args.data(), envp.data());
      _exit(127);
    }
    close(side);
    if (nothing >= 0) close(nothing);
    if (mPid < 0) {
      close(terminal);
      return false;
    }
    mReader = std::thread([this, terminal, logPath] {
      std::ofstream log(logPath);
      char buf[65536];
      ssize_t n;
      // Ends when the program and every copy of its terminal are gone.
      while ((n = read(terminal, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR)) {
        if (n <= 0) continue;
        std::string text;
        for (ssize_t i = 0; i < n; ++i)
          if (buf[i] != '\r') text += buf[i];
        log << text << std::flush;
        std::lock_guard<std::mutex> lock(mLock);
        mOutput += text;
      }
      close(terminal);
    });
    return true;
  }

  std::string Output() {
    std::lock_guard<std::mutex> lock(mLock);
    return mOutput;
  }
  size_t OutputSize() {
    std::lock_guard<std::mutex> lock(mLock);
    return mOutput.size();
  }

  bool Running() {
    if (mPid <= 0) return false;
    int status = 0;
    if (waitpid(mPid, &status, WNOHANG) == mPid) {
      mStatus = status;
      mPid = -1;
    }
    return mPid > 0;
  }
  // Waits for the program to end by itself; its wait status, or -1.
  int WaitForEnd(double seconds) {
    const double end = Now() + seconds;
    while (Running() && Now() < end) Pause(20);
    if (Running()) return -1;
    JoinReader();
    return mStatus;
  }
  void Kill() {
    if (Running()) {
      kill(mPid, SIGKILL);
      waitpid(mPid, nullptr, 0);
      mPid = -1;
    }
    JoinReader();
  }

private:
  void JoinReader() {
    if (mReader.joinable()) mReader.join();
  }

  pid_t mPid = -1;
  int mStatus = -1;
  std::thread mReader;
  std::mutex mLock;
  std::string mOutput;
};

// A JACK client of the test: a tone out on both outputs, the first input
// recorded into a ring the test reads behind it.
class ToneLoop {
public:
  ~ToneLoop() { CloseStereoClient(&mClient); }
  bool Open(const std::string& name) {
    mClient = OpenStereoClient(name.c_str(), mPorts);
    if (!mClient) return false;
    mRate = double(jack_get_sample_rate(mClient));
    jack_set_process_callback(mClient, &ToneLoop::Process, this);
    return jack_activate(mClient) == 0;
  }
  // Connects the tone to the host's inputs and its outputs back to us,
  // trying again until its ports are there and take connections (a host
  // has its ports a moment before it activates its client).
  bool Connect(const std::string& host, const std::vector<std::string>& ports, double seconds,
               std::string* error) {
    const double end = Now() + seconds;
    for (size_t i = 0; i < 4; ++i) {
      const std::string theirs = host + ":" + ports[i];
      const std::string ours = jack_port_name(mPorts[i]);
      const std::string from = i < 2 ? ours : theirs, to = i < 2 ? theirs : ours;
      int result;
      while ((result = jack_connect(mClient, from.c_str(), to.c_str())) != 0 && result != EEXIST) {
        if (Now() > end) {
          *error = "cannot connect " + from + " to " + to;
          return false;
        }
        Pause(50);
      }
    }
    return true;
  }
  // The next frames that come back, from now on; empty after the deadline.
  std::vector<double> Next(size_t frames, double seconds = 30) {
    const uint64_t from = mWritten.load(std::memory_order_acquire);
    const double end = Now() + seconds;
    while (mWritten.load(std::memory_order_acquire) < from + frames) {
      if (Now() > end) return {};
      Pause(10);
    }
    std::vector<double> out(frames);
    for (size_t i = 0; i < frames; ++i) out[i] = mRing[(from + i) % kRing];
    return out;
  }
  double rate() const { return mRate; }

private:
  static constexpr size_t kRing = size_t(1) << 20;
  static int Process(jack_nframes_t n, void* arg) {
    auto* self = static_cast<ToneLoop*>(arg);
    const double w = 2 * M_PI * kToneHz / self->mRate;
    for (int ch = 0; ch < 2; ++ch) {
      float* out = static_cast<float*>(jack_port_get_buffer(self->mPorts[ch], n));
      // Whole periods at the test server's rate: the phase starts over
      // seamlessly, and stays exact.
      for (jack_nframes_t i = 0; i < n; ++i)
        out[i] = float(kToneLevel * std::sin(w * double((self->mPlayed + i) % 100000)));
    }
    self->mPlayed += n;
    const float* in = static_cast<float*>(jack_port_get_buffer(self->mPorts[2], n));
    const uint64_t at = self->mWritten.load(std::memory_order_relaxed);
    for (jack_nframes_t i = 0; i < n; ++i) self->mRing[(at + i) % kRing] = in[i];
    self->mWritten.store(at + n, std::memory_order_release);
    return 0;
  }
  jack_client_t* mClient = nullptr;
  jack_port_t* mPorts[4] = {};
  double mRate = JackServer::kSampleRate;
  uint64_t mPlayed = 0;
  std::atomic<uint64_t> mWritten{0};
  std::vector<float> mRing = std::vector<float>(kRing, 0.0f);
};

// The tone's amplitude in what came back, and what else there is beside
// it (root mean square): a clean tone has nothing beside it, a bent curve
// adds its harmonics.
struct Heard {
  double tone = 0, rest = 0;
};
Heard Listen(const std::vector<double>& y, double rate) {
  Heard h;
  if (y.empty()) return h;
  h.tone = toneAmplitude(y, 2 * M_PI * kToneHz / rate);
  double power = 0;
  for (double v : y) power += v * v;
  power /= double(y.size());
  h.rest = std::sqrt(std::max(0.0, power - h.tone * h.tone / 2));
  return h;
}

// The bytes of base64 text (line breaks skipped).
std::vector<uint8_t> FromBase64(const std::string& text) {
  std::vector<uint8_t> out;
  uint32_t bits = 0;
  int have = 0;
  for (char c : text) {
    int v;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    else if (c >= '0' && c <= '9') v = c - '0' + 52;
    else if (c == '+') v = 62;
    else if (c == '/') v = 63;
    else continue;
    bits = (bits << 6) | uint32_t(v);
    have += 6;
    if (have >= 8) {
      have -= 8;
      out.push_back(uint8_t(bits >> have));
    }
  }
  return out;
}

// The messages jalv's dump shows one way ("UI => Plugin" or "Plugin =>
// UI") that name a word (a property or a type of the plug-in's), in order,
// from the given place of its output on: their text, and the bytes of the
// first base64 value in each (a state chunk), when there is one.
struct Dumped {
  std::string text;
  std::vector<uint8_t> bytes;
};
std::vector<Dumped> DumpedMessages(const std::string& out, const std::string& way,
                                   const std::string& word, size_t from = 0) {
  std::vector<Dumped> found;
  const std::string head = "## " + way + " (";
  for (size_t at = out.find(head, from); at != std::string::npos; at = out.find(head, at + 1)) {
    const size_t end = out.find("\n## ", at + 1);
    const std::string block = out.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (block.find(word) == std::string::npos) continue;
    // A message still being written is taken when it is whole.
    if (end == std::string::npos && block.find("\n\n") == std::string::npos) continue;
    Dumped d{block, {}};
    const size_t open = block.find("\"\"\""), close = block.find("\"\"\"^^xsd:base64Binary");
    if (open != std::string::npos && close != std::string::npos && close > open)
      d.bytes = FromBase64(block.substr(open + 3, close - open - 3));
    found.push_back(d);
  }
  return found;
}

// The curve's preview: a period of a sine through the distortion, whose
// smoothing of the amount goes on each time the preview is drawn, so that
// its picture depends on how often it was drawn since the amount changed.
// Pictures of the same values are compared beside it.
const Difference kPreview = {1, 57, 123, 186, 186};

// Two pictures compared outside some boxes of them.
Difference CompareBeside(plat::Bitmap a, plat::Bitmap b, const std::vector<Difference>& boxes) {
  for (const Difference& box : boxes)
    for (int y = box.top; y <= box.bottom; ++y)
      for (int x = box.left; x <= box.right; ++x) a.row(y)[x] = b.row(y)[x] = 0xFF000000u;
  return Compare(a, b);
}

// Everything the cases share: started once, in SetUpTestSuite.
struct Session {
  std::string error;  // why it could not start, or ""
  TempDir dir;
  Display* dpy = nullptr;
  // The tests' own host's pictures: the editor as it starts and with the
  // ports the host sets; where their knobs are, and the output volume's.
  plat::Bitmap start, hostSet;
  std::vector<Difference> hostSetKnobs;
  Difference outputKnob;
  JackServer server;
  Child wm, jalv;
  std::string jackName;
  ToneLoop tone;
  // Where jalv's editor shows on the screen.
  int x = 0, y = 0;

  ~Session() {
    jalv.Kill();
    wm.Kill();
    if (dpy) XCloseDisplay(dpy);
  }

  // What jalv's editor shows where it is now (the window manager moves it
  // once as it takes it in).
  plat::Bitmap Shown() {
    FindEditor();
    return Grab(dpy, DefaultRootWindow(dpy), x, y, kW, kH);
  }

  // The pointer to a point of jalv's editor, and the left button.
  void PointTo(int ex, int ey) {
    XTestFakeMotionEvent(dpy, -1, x + ex, y + ey, CurrentTime);
    XSync(dpy, False);
  }
  void Press(bool down) {
    XTestFakeButtonEvent(dpy, 1, down, CurrentTime);
    XSync(dpy, False);
  }
  // The pointer to a corner of the screen outside jalv's window: controls
  // light while it is over them.
  void Park() {
    XTestFakeMotionEvent(dpy, -1, 0, HeightOfScreen(DefaultScreenOfDisplay(dpy)) - 1, CurrentTime);
    XSync(dpy, False);
  }

  // What jalv.gtk3 said beside its dump of the messages (the lines of
  // which are indented, or frame them, or are parts of a long value), the
  // end of it if it is long.
  std::string Log() {
    std::string said;
    std::istringstream lines(jalv.Output());
    for (std::string line; std::getline(lines, line);) {
      const bool dump = line.empty() || line[0] == '\t' || line[0] == '\x1b' || line.compare(0, 2, "[]") == 0 ||
                        line.compare(0, 3, "## ") == 0 ||
                        line.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=\"^:.; ") ==
                            std::string::npos;
      if (!dump) said += line + "\n";
    }
    if (said.size() > 6000) said = "[...]\n" + said.substr(said.size() - 6000);
    return "jalv.gtk3 said:\n" + said;
  }

  bool Fail(const std::string& why) {
    error = why;
    return false;
  }

  // With a window manager by its program's name, or none.
  bool Start(const std::string& windowManager) {
    dpy = XOpenDisplay(nullptr);
    if (!dpy) return Fail("no X display: run under hb_with_display");
    int ev, err, major, minor;
    if (!XTestQueryExtension(dpy, &ev, &err, &major, &minor)) return Fail("no XTEST");
    return RenderReferences() && StartDesktop(windowManager) && StartJalv();
  }

  // The editor in the tests' own host, alone on the display: as it starts
  // (the standalone's picture) and with the ports the host sets, and the
  // knobs found by the pixels a change of their ports moves.
  bool RenderReferences() {
    EditorHost host(dpy);
    if (!host.Open()) return Fail("the tests' own host cannot open the editor");
    ShowStartPictures(host);
    plat::Bitmap standalone = StandaloneEditor();
    if (standalone.width() != kW) return Fail("no standalone picture");
    MaskLevel(&standalone);
    Difference d;
    if (!host.TurnUntil([&] {
          start = host.Pixels();
          MaskLevel(&start);
          return (d = Compare(start, standalone)).count == 0;
        }))
      return Fail("the tests' own host does not show the standalone's editor: " + Where(d));
    // A port event, and the pixels it changed from the picture before.
    auto knob = [&](uint32_t port, float value, plat::Bitmap before, plat::Bitmap* picture) {
      host.PortEvent(port, value);
      host.TurnUntil([&] {
        *picture = host.Pixels();
        MaskLevel(picture);
        return CompareBeside(*picture, before, {kPreview}).count > 0;
      });
      host.Turn(0.3);
      *picture = host.Pixels();
      MaskLevel(picture);
      return CompareBeside(*picture, before, {kPreview});
    };
    // The output volume's whole sweep, and back.
    plat::Bitmap picture;
    outputKnob = knob(kOutputVolumePort, -90.0f, start, &picture);
    knob(kOutputVolumePort, 0.0f, picture, &picture);
    if (outputKnob.count == 0 || CompareBeside(picture, start, {kPreview}).count != 0)
      return Fail("the output volume's knob does not move in the tests' own host");
    hostSet = start;
    for (const HostSet& set : kHostSets) {
      hostSetKnobs.push_back(knob(set.port, set.value, hostSet, &picture));
      if (hostSetKnobs.back().count == 0)
        return Fail(std::string("the knob of ") + set.symbol + " does not move in the tests' own host");
      hostSet = picture;
    }
    return true;
  }

  std::vector<std::string> Environment() {
    const std::string home = dir.path("home");
    mkdir(home.c_str(), 0700);
    const std::string run = dir.path("run");
    mkdir(run.c_str(), 0700);
    return {"HOME=" + home,
            "XDG_CONFIG_HOME=" + home + "/.config",
            "XDG_DATA_HOME=" + home + "/.local/share",
            "XDG_CACHE_HOME=" + home + "/.cache",
            "XDG_STATE_HOME=" + home + "/.local/state",
            "XDG_RUNTIME_DIR=" + run,
            // No session bus, accessibility bus or settings daemon of the
            // user's: nothing outside the test to wait for.
            "DBUS_SESSION_BUS_ADDRESS=unix:path=" + run + "/no-bus",
            "NO_AT_BRIDGE=1",
            "GSETTINGS_BACKEND=memory"};
  }

  bool StartDesktop(const std::string& windowManager) {
    Park();
    std::string why;
    if (!server.Start(&why)) return Fail(why);
    if (!tone.Open("hbtone" + std::to_string(getpid()))) return Fail("no JACK client for the tone");
    if (windowManager.empty()) return true;
    const std::string path = plat::findProgram(windowManager);
    if (path.empty()) return Fail(windowManager + " is not installed (scripts/deps.sh installs it)");
    if (!wm.Start({path}, Environment(), dir.path(windowManager + ".log")))
      return Fail("cannot start " + windowManager);
    // A window manager says it runs by a window named on the root.
    const Atom check = XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", False);
    const double end = Now() + 60;
    for (;;) {
      Atom type;
      int format;
      unsigned long n = 0, after = 0;
      unsigned char* data = nullptr;
      const bool up = XGetWindowProperty(dpy, DefaultRootWindow(dpy), check, 0, 1, False, AnyPropertyType,
                                         &type, &format, &n, &after, &data) == Success && n > 0;
      if (data) XFree(data);
      if (up) break;
      if (!wm.Running() || Now() > end) return Fail(windowManager + " does not run:\n" + wm.Output());
      Pause(50);
    }
    return true;
  }

  bool StartJalv() {
    const std::string jalvPath = plat::findProgram("jalv.gtk3");
    if (jalvPath.empty()) return Fail("jalv.gtk3 is not installed (scripts/deps.sh installs jalv)");
    jackName = "hbjalvgtk" + std::to_string(getpid());
    std::vector<std::string> env = Environment();
    env.push_back("LV2_PATH=" HB_LV2_DIR);
#if defined(HB_UNDER_ASAN)
    // jalv.gtk3 is not built with the sanitizers, the plug-in and its
    // editor are. Their runtimes preloaded hang it as it starts (a
    // library's start-up takes the C library's translation lock, and the
    // runtime starting inside it takes the lock again): they come with the
    // plug-in's library instead. They then check the plug-in's and the
    // editor's stack and globals and undefined behaviour in jalv.gtk3;
    // the editor's heap is checked in the tests' own host (editor_host.h).
    env.push_back("ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0");
#endif
    std::vector<std::string> args = {jalvPath, "-d", "--jack-name", jackName, "-x"};
    for (const HostSet& set : kHostSets) {
      char value[64];
      snprintf(value, sizeof value, "%s=%g", set.symbol, double(set.value));
      args.insert(args.end(), {"-c", value});
    }
    args.push_back("urn:harshbloom:harshbloom");
    if (!jalv.Start(args, env, dir.path("jalv.log")))
      return Fail("cannot start jalv.gtk3");
    // Its window holds the editor's: a window of the editor's size, which
    // stays in place once the window manager has placed it.
    const double end = Now() + 60;
    int lastX = -1, lastY = -1;
    for (double still = Now(); !FindEditor() || x != lastX || y != lastY || Now() < still + 0.5;) {
      if (!jalv.Running()) return Fail("jalv.gtk3 ended\n" + Log());
      if (Now() > end) return Fail("no editor's window in jalv.gtk3's\n" + Log());
      if (x != lastX || y != lastY) still = Now();
      lastX = x;
      lastY = y;
      Pause(50);
    }
    std::string why;
    if (!tone.Connect(jackName, {"in_left", "in_right", "out_left", "out_right"}, 60, &why))
      return Fail(why + "\n" + Log());
    return true;
  }

  // The deepest window of the editor's size that shows, and where it is on
  // the screen. The server is held meanwhile: a window closed between the
  // listing and the question would otherwise be an X error.
  bool FindEditor() {
    XGrabServer(dpy);
    ::Window found = 0;
    std::vector<::Window> todo = {DefaultRootWindow(dpy)};
    while (!todo.empty()) {
      const ::Window w = todo.back();
      todo.pop_back();
      ::Window root, parent, *children = nullptr;
      unsigned n = 0;
      if (!XQueryTree(dpy, w, &root, &parent, &children, &n)) continue;
      for (unsigned i = 0; i < n; ++i) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(dpy, children[i], &a) || a.map_state != IsViewable) continue;
        if (a.width == kW && a.height == kH) found = children[i];
        todo.push_back(children[i]);
      }
      if (children) XFree(children);
    }
    ::Window child;
    const bool ok = found && XTranslateCoordinates(dpy, found, DefaultRootWindow(dpy), 0, 0, &x, &y, &child);
    XUngrabServer(dpy);
    XSync(dpy, False);
    return ok;
  }
};

Session* session = nullptr;

// What jalv's editor shows, once it equals the picture (level figure
// masked, and the curve's preview) or after a long deadline.
bool ShowsAfterAWhile(const plat::Bitmap& want, plat::Bitmap* shown, Difference* d,
                      double seconds = 30) {
  const double end = Now() + seconds;
  for (;;) {
    *shown = session->Shown();
    MaskLevel(shown);
    *d = CompareBeside(*shown, want, {kPreview});
    if (d->count == 0) return true;
    if (Now() > end) return false;
    Pause(50);
  }
}
// What comes back once the editor's last change has reached the sound.
Heard ListenNow() {
  session->tone.Next(kMeasureFrames / 2);
  return Listen(session->tone.Next(kMeasureFrames), session->tone.rate());
}

// The desktops jalv.gtk3 runs on.
struct UnderOpenbox {
  static constexpr const char* kWindowManager = "openbox";
};
struct WithoutWindowManager {
  static constexpr const char* kWindowManager = "";
};
struct DesktopName {
  template <class T>
  static std::string GetName(int) {
    return std::is_same<T, UnderOpenbox>::value ? "UnderOpenbox" : "WithoutWindowManager";
  }
};

template <class Desktop>
class JalvGtk : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    session = new Session;
#if !defined(HB_UNDER_TSAN)
    session->Start(Desktop::kWindowManager);
#endif
  }
  static void TearDownTestSuite() {
    delete session;
    session = nullptr;
  }
  void SetUp() override {
#if defined(HB_UNDER_TSAN)
    // jalv.gtk3, built without the sanitizer, cannot load the plug-in and
    // editor built with it: ThreadSanitizer's runtime cannot be loaded
    // after a program has started (its thread storage is fixed at start),
    // and preloaded it hangs jalv.gtk3 as it starts. The threads are
    // checked in the tests' own hosts (lv2_thread_tests).
    GTEST_SKIP() << "jalv.gtk3 cannot run the ThreadSanitizer build";
#endif
    ASSERT_EQ(session->error, "") << "the session did not start";
  }
};
using Desktops = ::testing::Types<UnderOpenbox, WithoutWindowManager>;
TYPED_TEST_SUITE(JalvGtk, Desktops, DesktopName);

// jalv.gtk3 shows the editor as the standalone does, except the knobs of the
// ports it set at start, which show the host's values as the editor draws
// them.
TYPED_TEST(JalvGtk, ShowsTheStandalonesEditorWithTheKnobsTheHostSet) {
  plat::Bitmap shown;
  Difference d;
  const bool same = ShowsAfterAWhile(session->hostSet, &shown, &d);
  if (!same) shown.savePNG(::testing::TempDir() + "/jalv_gtk_editor.png");
  ASSERT_TRUE(same) << Where(d) << " from the editor with the host's values\n" << session->Log();
  // The knobs the host set are the only places it differs from the
  // standalone, each a small place.
  EXPECT_GT(CompareBeside(shown, session->start, {kPreview}).count, 0);
  std::vector<Difference> knobs = session->hostSetKnobs;
  knobs.push_back(kPreview);
  const Difference beside = CompareBeside(shown, session->start, knobs);
  EXPECT_EQ(beside.count, 0) << Where(beside);
  for (const Difference& knob : session->hostSetKnobs) {
    EXPECT_LT(knob.right - knob.left, 80);
    EXPECT_LT(knob.bottom - knob.top, 80);
  }
}

// The output volume dragged down with the pointer: the plug-in's output
// drops, and only that knob moves. (jalv.gtk3's dump shows no port writes,
// and it offers no ui:touch: the sound is what shows the port changed.)
TYPED_TEST(JalvGtk, AKnobDraggedChangesThePlugInsOutput) {
  const plat::Bitmap before = session->Shown();
  const Heard loud = ListenNow();
  ASSERT_GT(loud.tone, 0.01) << "no tone through jalv.gtk3\n" << session->Log();
  const Difference& knob = session->outputKnob;
  const int kx = (knob.left + knob.right) / 2, ky = knob.top + 8;
  session->PointTo(kx, ky);
  Pause(300);
  session->Press(true);
  Pause(100);
  for (int i = 1; i <= 10; ++i) {
    session->PointTo(kx, ky + 15 * i);
    Pause(50);
  }
  session->Press(false);
  session->Park();
  Heard quiet = loud;
  const double end = Now() + 30;
  while (quiet.tone > loud.tone / 2 && Now() < end) quiet = ListenNow();
  EXPECT_LT(quiet.tone, loud.tone / 2) << "the drag did not reach the plug-in: " << loud.tone << " then "
                                       << quiet.tone << "\n" << session->Log();
  EXPECT_GT(quiet.tone, 0.0);
  plat::Bitmap after = session->Shown();
  EXPECT_GT(Compare(after, before).count, 0) << "the knob did not move on the screen";
  // Nothing else moved but the figure of the level heard, and the focus
  // ring the click put around the knob.
  plat::Bitmap was = before;
  MaskLevel(&after);
  MaskLevel(&was);
  Difference ringed = knob;
  ringed.left -= 4;
  ringed.top -= 4;
  ringed.right += 4;
  ringed.bottom += 4;
  const Difference beside = CompareBeside(after, was, {ringed});
  EXPECT_EQ(beside.count, 0) << Where(beside) << " beside the knob's " << Where(knob);
}

// A line drawn across the curve: the editor sends the plug-in the curve it
// drew (the plug-in had sent it its program), and the tone comes back bent.
TYPED_TEST(JalvGtk, ACurveDrawnReachesThePlugInsStateAndItsSound) {
  const std::string started = session->jalv.Output();
  const std::vector<Dumped> fromPlugIn =
      DumpedMessages(started, "Plugin => UI", "harshbloom#Program");
  ASSERT_FALSE(fromPlugIn.empty()) << "the plug-in did not send its program to the editor\n"
                                   << session->Log();
  EXPECT_EQ(fromPlugIn.front().bytes.size(), 9976u);
  const size_t mark = started.size();
  ASSERT_TRUE(session->FindEditor());
  // The clean tone, once the last change has settled (and a loaded machine
  // has let a whole measure through without a gap).
  Heard clean = ListenNow();
  for (double end = Now() + 30; clean.rest > 0.003 * clean.tone && Now() < end;) clean = ListenNow();
  ASSERT_GT(clean.tone, 0.0);
  ASSERT_LT(clean.rest, 0.003 * clean.tone) << "the tone is not clean before the curve is drawn";
  // A flat line high in the curve's right half: the tone's upper half
  // comes out flat, its lower half as it was (the host set an amount of
  // distortion, without which the curve is not heard).
  session->PointTo(330, 140);
  Pause(300);
  session->Press(true);
  for (int x = 330; x <= 390; x += 5) {
    session->PointTo(x, 140);
    Pause(40);
  }
  session->Press(false);
  session->Park();

  std::vector<Dumped> sent;
  double end = Now() + 30;
  while ((sent = DumpedMessages(session->jalv.Output(), "UI => Plugin", "harshbloom#curve>", mark))
             .empty() &&
         Now() < end)
    Pause(50);
  ASSERT_FALSE(sent.empty()) << "the editor sent no curve after the curve was drawn\n"
                             << session->Log();
  // The curve alone, not the program the editor shows.
  for (const Dumped& d : DumpedMessages(session->jalv.Output(), "UI => Plugin", "patch:Set", mark))
    EXPECT_EQ(d.text.find("harshbloom#state"), std::string::npos) << d.text;

  Heard bent = clean;
  end = Now() + 30;
  while (bent.rest < 0.03 * bent.tone && Now() < end) bent = ListenNow();
  EXPECT_GT(bent.rest, 0.03 * bent.tone) << "the drawn curve did not reach the sound: tone " << bent.tone
                                         << ", beside it " << bent.rest;
  // And it stays so.
  bent = ListenNow();
  EXPECT_GT(bent.rest, 0.03 * bent.tone) << "the drawn curve went: tone " << bent.tone << ", beside it "
                                         << bent.rest;
}

// Closed as a user closes its window, jalv.gtk3 ends cleanly with the
// editor in it.
TYPED_TEST(JalvGtk, EndsCleanlyWhenItsWindowCloses) {
  // The top-level window at the editor (the window manager's frame, or
  // jalv's own).
  ::Window w = 0;
  int x, y;
  XTranslateCoordinates(session->dpy, DefaultRootWindow(session->dpy), DefaultRootWindow(session->dpy),
                        session->x + 5, session->y + 5, &x, &y, &w);
  ASSERT_NE(w, 0u);
  // The message goes to jalv's window, the one with WM_PROTOCOLS.
  const Atom protocols = XInternAtom(session->dpy, "WM_PROTOCOLS", False);
  const Atom deleteWindow = XInternAtom(session->dpy, "WM_DELETE_WINDOW", False);
  ::Window client = 0;
  std::vector<::Window> todo = {w};
  XGrabServer(session->dpy);
  while (!todo.empty() && !client) {
    const ::Window at = todo.back();
    todo.pop_back();
    Atom* list = nullptr;
    int count = 0;
    if (XGetWMProtocols(session->dpy, at, &list, &count)) {
      for (int i = 0; i < count; ++i)
        if (list[i] == deleteWindow) client = at;
      XFree(list);
    }
    ::Window r, p, *kids = nullptr;
    unsigned k = 0;
    if (XQueryTree(session->dpy, at, &r, &p, &kids, &k))
      for (unsigned i = 0; i < k; ++i) todo.push_back(kids[i]);
    if (kids) XFree(kids);
  }
  XUngrabServer(session->dpy);
  XSync(session->dpy, False);
  ASSERT_NE(client, 0u) << "no window of jalv.gtk3 to close";
  XEvent e = {};
  e.xclient.type = ClientMessage;
  e.xclient.window = client;
  e.xclient.message_type = protocols;
  e.xclient.format = 32;
  e.xclient.data.l[0] = long(deleteWindow);
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(session->dpy, client, False, NoEventMask, &e);
  XSync(session->dpy, False);
  const int status = session->jalv.WaitForEnd(60);
  ASSERT_NE(status, -1) << "jalv.gtk3 did not end when its window closed\n" << session->Log();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "jalv.gtk3 ended with status " << status << "\n" << session->Log();
}

}  // namespace
