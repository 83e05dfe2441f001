// The editor's module as a guest of a host's process, each case on an X
// server of its own that the test starts (and may kill): loaded, opened,
// closed and unloaded again and again without the host growing; the server
// killed under an open editor, the host going on.

#include <dirent.h>
#include <dlfcn.h>
#include <malloc.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <lv2/core/lv2.h>
#include <lv2/ui/ui.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>

// Last: Xlib's macros would break other headers.
#include <X11/Xlib.h>

namespace {

void Pause(double seconds) {
  const timespec t = {time_t(seconds), long((seconds - time_t(seconds)) * 1e9)};
  nanosleep(&t, nullptr);
}

// An X server of the test's own, and the test's (the host's) connection to
// it. The host survives the server: its connection's I/O errors return,
// as a host that handles them does.
class OwnServer {
public:
  OwnServer() {
    int fds[2];
    if (pipe(fds) != 0) return;
    mPid = fork();
    if (mPid == 0) {
      close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x900x24",
             "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    char number[32] = {};
    ssize_t n = 0;
    for (ssize_t got; n < 31 && (got = read(fds[0], number + n, size_t(31 - n))) > 0;) {
      n += got;
      if (memchr(number, '\n', size_t(n))) break;
    }
    close(fds[0]);
    if (n <= 0) return;
    mName = ":" + std::string(number, strcspn(number, "\n"));
    setenv("DISPLAY", mName.c_str(), 1);
    mDpy = XOpenDisplay(mName.c_str());
    if (!mDpy) return;
    XSetIOErrorHandler([](Display*) { return 0; });
    XSetIOErrorExitHandler(mDpy, [](Display*, void*) {}, nullptr);
  }
  ~OwnServer() {
    Kill();
    if (mDpy) XCloseDisplay(mDpy);
  }
  void Kill() {
    if (mPid > 0) {
      kill(mPid, SIGKILL);
      waitpid(mPid, nullptr, 0);
    }
    mPid = -1;
  }
  Display* display() const { return mDpy; }

private:
  pid_t mPid = -1;
  std::string mName;
  Display* mDpy = nullptr;
};

// The editor's module loaded as a host loads it, and one editor of it in a
// window of the host's.
class Guest {
public:
  explicit Guest(Display* dpy) : mDpy(dpy) {
    mLib = dlopen(HB_LV2_BUNDLE "/harshbloom_ui.so", RTLD_NOW | RTLD_LOCAL);
    if (!mLib) return;
    auto entry = reinterpret_cast<const LV2UI_Descriptor* (*)(uint32_t)>(
        dlsym(mLib, "lv2ui_descriptor"));
    mDesc = entry ? entry(0) : nullptr;
    if (!mDesc) return;
    mParent = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 650, 830, 0, 0, 0);
    XMapWindow(dpy, mParent);
    XSync(dpy, False);
    LV2_Feature parent = {LV2_UI__parent, reinterpret_cast<void*>(mParent)};
    LV2_Feature idle = {LV2_UI__idleInterface, nullptr};
    const LV2_Feature* features[] = {&parent, &idle, nullptr};
    LV2UI_Widget widget = nullptr;
    mUi = mDesc->instantiate(mDesc, "urn:harshbloom:harshbloom", HB_LV2_BUNDLE,
                             [](LV2UI_Controller, uint32_t, uint32_t, uint32_t, const void*) {},
                             this, &widget, features);
    mIdle = static_cast<const LV2UI_Idle_Interface*>(mDesc->extension_data(LV2_UI__idleInterface));
  }
  ~Guest() {
    Close();
    if (mParent) {
      XDestroyWindow(mDpy, mParent);
      XSync(mDpy, False);
    }
    if (mLib) dlclose(mLib);
  }
  bool ok() const { return mUi && mIdle; }
  // Idle calls for a while; true once the editor has said it closed.
  bool Turn(double seconds) {
    bool closed = false;
    for (double t = 0; t < seconds; t += 0.02) {
      if (mUi && mIdle->idle(mUi)) closed = true;
      Pause(0.02);
    }
    return closed;
  }
  // Idle calls as a host makes them, a pause between.
  void Idle(int calls, double pause) {
    for (int i = 0; i < calls && mUi; ++i) {
      mIdle->idle(mUi);
      Pause(pause);
    }
  }
  void Close() {
    if (mUi) mDesc->cleanup(mUi);
    mUi = nullptr;
  }

private:
  Display* mDpy;
  void* mLib = nullptr;
  const LV2UI_Descriptor* mDesc = nullptr;
  LV2UI_Handle mUi = nullptr;
  const LV2UI_Idle_Interface* mIdle = nullptr;
  Window mParent = 0;
};

long ResidentBytes() {
  FILE* f = fopen("/proc/self/statm", "r");
  long size = 0, resident = 0;
  if (f) {
    if (fscanf(f, "%ld %ld", &size, &resident) != 2) resident = 0;
    fclose(f);
  }
  return resident * sysconf(_SC_PAGESIZE);
}

// How many entries a folder of /proc/self has (descriptors, threads).
int CountEntries(const char* folder) {
  int n = 0;
  if (DIR* d = opendir(folder)) {
    while (const dirent* e = readdir(d))
      if (e->d_name[0] != '.') ++n;
    closedir(d);
  }
  return n;
}

}  // namespace

// Hosts built on suil load the editor's module when an editor opens and
// unload it when it closes: two hundred times over, the host grows by less
// than a megabyte after the first cycles.
TEST(EditorModule, LoadedAndUnloadedTwoHundredTimesTheHostDoesNotGrow) {
  OwnServer server;
  ASSERT_NE(server.display(), nullptr);
#ifdef HB_SANITIZER_BUILD
  // Slow there, and the size is not measured (below).
  const int kCycles = 40, kSettled = 5;
#else
  const int kCycles = 200, kSettled = 5;
#endif
  long settled = 0, peak = 0;
  int descriptors = 0, threads = 0;
  for (int i = 1; i <= kCycles; ++i) {
    {
      Guest guest(server.display());
      ASSERT_TRUE(guest.ok()) << "cycle " << i;
      guest.Idle(20, 0.004);
    }
    const long now = ResidentBytes();
    if (i == kSettled) {
      settled = now;
      descriptors = CountEntries("/proc/self/fd");
      threads = CountEntries("/proc/self/task");
    }
    if (i > kSettled) peak = std::max(peak, now);
    // HB_RELOAD_TRACE=1: each cycle's size and the heap's bytes in use,
    // which tell a leak from the heap's keeping freed memory.
    if (getenv("HB_RELOAD_TRACE")) {
      const struct mallinfo2 m = mallinfo2();
      printf("cycle %d: %ld KB, heap in use %zu KB, heap %zu KB\n", i, now / 1024, m.uordblks / 1024,
             m.arena / 1024);
    }
  }
  // Each editor's connections to the X server and the buses, and its
  // threads, go with it (a thread that ends is given a while to be gone).
  for (int wait = 0; wait < 100 && CountEntries("/proc/self/task") > threads; ++wait) Pause(0.05);
  EXPECT_EQ(CountEntries("/proc/self/fd"), descriptors);
  EXPECT_EQ(CountEntries("/proc/self/task"), threads);
#ifdef HB_SANITIZER_BUILD
  // A sanitizer keeps freed memory for itself: the process's size says
  // nothing here; the cycles still show no fault and, at exit, no leak.
  return;
#endif
  printf("the host grew by %ld KB from cycle %d to %d (%.1f KB a cycle)\n", (peak - settled) / 1024,
         kSettled, kCycles, double(peak - settled) / 1024 / (kCycles - kSettled));
  // Before, the editor's pixels came from the heap: after the first editor
  // had gone, the next ones' stayed at its top, 4 MB now and then.
  EXPECT_LT(peak - settled, 1024 * 1024) << (peak - settled) / 1024 << " KB more";
}

// The X server killed under an open editor: the editor says it has closed,
// the host closes it and lives on.
TEST(EditorModule, TheServerKilledEndsTheEditorNotTheHost) {
  OwnServer server;
  ASSERT_NE(server.display(), nullptr);
  Guest guest(server.display());
  ASSERT_TRUE(guest.ok());
  EXPECT_FALSE(guest.Turn(0.3));
  server.Kill();
  EXPECT_TRUE(guest.Turn(0.5)) << "the editor did not say it closed";
  guest.Close();
  // The host goes on.
  SUCCEED();
}

// Once its window is gone a host may clean the editor up and then call it
// again with no handle, as jalv.gtk3's timer does with a port event before
// it quits: each call does nothing, and the idle call says it has closed.
TEST(EditorModule, CallsWithoutAHandleAfterTheEditorWentAreIgnored) {
  OwnServer server;
  ASSERT_NE(server.display(), nullptr);
  void* lib = dlopen(HB_LV2_BUNDLE "/harshbloom_ui.so", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  {
    Guest guest(server.display());
    ASSERT_TRUE(guest.ok());
    EXPECT_FALSE(guest.Turn(0.2));
    guest.Close();
  }
  auto entry = reinterpret_cast<const LV2UI_Descriptor* (*)(uint32_t)>(dlsym(lib, "lv2ui_descriptor"));
  ASSERT_NE(entry, nullptr);
  const LV2UI_Descriptor* desc = entry(0);
  ASSERT_NE(desc, nullptr);
  const float value = 0.5f;
  desc->port_event(nullptr, 5, sizeof value, 0, &value);
  const auto* idle = static_cast<const LV2UI_Idle_Interface*>(desc->extension_data(LV2_UI__idleInterface));
  ASSERT_NE(idle, nullptr);
  EXPECT_NE(idle->idle(nullptr), 0);
  const auto* show = static_cast<const LV2UI_Show_Interface*>(desc->extension_data(LV2_UI__showInterface));
  ASSERT_NE(show, nullptr);
  EXPECT_NE(show->show(nullptr), 0);
  EXPECT_EQ(show->hide(nullptr), 0);
  desc->cleanup(nullptr);
  dlclose(lib);
}
