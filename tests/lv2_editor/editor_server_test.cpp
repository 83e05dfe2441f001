// The editor's module as a guest of a host's process, each case on an X
// server of its own that the test starts (and may kill): loaded, opened,
// closed and unloaded again and again without the host growing; the server
// killed under an open editor, the host going on.

#include <dlfcn.h>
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

}  // namespace

// Hosts built on suil load the editor's module when an editor opens and
// unload it when it closes: forty times over, the host does not grow.
TEST(EditorModule, LoadedAndUnloadedFortyTimesTheHostDoesNotGrow) {
  OwnServer server;
  ASSERT_NE(server.display(), nullptr);
  // The size after cycles 5, 20 and 40. A block of a few MB now and then
  // comes or goes at once (a buffer of the X library's or of the heap kept
  // or handed back): what a cycle keeps shows in both halves alike.
  long at[3] = {0, 0, 0};
  for (int i = 1; i <= 40; ++i) {
    {
      Guest guest(server.display());
      ASSERT_TRUE(guest.ok()) << "cycle " << i;
      guest.Turn(0.1);
    }
    if (i == 5) at[0] = ResidentBytes();
    if (i == 20) at[1] = ResidentBytes();
    if (i == 40) at[2] = ResidentBytes();
  }
#ifdef HB_SANITIZER_BUILD
  // A sanitizer keeps freed memory for itself: the process's size says
  // nothing here; the cycles still show no fault and, at exit, no leak.
  return;
#endif
  const long first = (at[1] - at[0]) / 15, second = (at[2] - at[1]) / 20;
  printf("the host grew by %ld KB a cycle over cycles 6 to 20, %ld KB over 21 to 40\n",
         first / 1024, second / 1024);
  // Before, each cycle kept about half a megabyte.
  EXPECT_LT(std::min(first, second), 64 * 1024)
      << first / 1024 << " and " << second / 1024 << " KB more a cycle";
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
