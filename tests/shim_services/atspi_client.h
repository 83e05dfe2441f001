#pragma once

// What tests of the accessibility bridge ask as a screen reader would,
// through libatspi: names, roles, children, states; and a fixture with one
// private accessibility bus and its registry for all cases of a test
// program (libatspi keeps its connection for the process).

#include <atspi/atspi.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "private_bus.h"
#include "temp_dir.h"

inline bool WaitUntil(const std::function<bool()>& pred, double seconds) {
  const auto start = std::chrono::steady_clock::now();
  while (!pred()) {
    if (std::chrono::steady_clock::now() - start > std::chrono::duration<double>(seconds))
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

inline std::string Name(AtspiAccessible* a) {
  atspi_accessible_clear_cache(a);
  gchar* n = atspi_accessible_get_name(a, nullptr);
  std::string s = n ? n : "";
  g_free(n);
  return s;
}

inline AtspiRole Role(AtspiAccessible* a) { return atspi_accessible_get_role(a, nullptr); }

// Referenced: the caller unrefs them.
inline std::vector<AtspiAccessible*> Children(AtspiAccessible* a) {
  std::vector<AtspiAccessible*> out;
  atspi_accessible_clear_cache(a);
  const int n = atspi_accessible_get_child_count(a, nullptr);
  for (int i = 0; i < n; ++i)
    if (AtspiAccessible* c = atspi_accessible_get_child_at_index(a, i, nullptr)) out.push_back(c);
  return out;
}

inline bool HasState(AtspiAccessible* a, AtspiStateType s) {
  atspi_accessible_clear_cache(a);
  AtspiStateSet* set = atspi_accessible_get_state_set(a);
  const bool yes = set && atspi_state_set_contains(set, s);
  if (set) g_object_unref(set);
  return yes;
}

// The first object below `in` with that name (referenced), or null.
inline AtspiAccessible* FindNamed(AtspiAccessible* in, const std::string& name) {
  for (AtspiAccessible* c : Children(in)) {
    if (Name(c) == name) return c;
    AtspiAccessible* deeper = FindNamed(c, name);
    g_object_unref(c);
    if (deeper) return deeper;
  }
  return nullptr;
}

// The first object below `in` with that role (referenced), or null.
inline AtspiAccessible* FindRole(AtspiAccessible* in, AtspiRole role) {
  for (AtspiAccessible* c : Children(in)) {
    if (Role(c) == role) return c;
    AtspiAccessible* deeper = FindRole(c, role);
    g_object_unref(c);
    if (deeper) return deeper;
  }
  return nullptr;
}

// The application of that name on the desktop (referenced), or null.
inline AtspiAccessible* FindApp(const std::string& name) {
  AtspiAccessible* desktop = atspi_get_desktop(0);
  AtspiAccessible* found = nullptr;
  for (AtspiAccessible* a : Children(desktop)) {
    if (!found && Name(a) == name)
      found = a;
    else
      g_object_unref(a);
  }
  g_object_unref(desktop);
  return found;
}

class AccessBusTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    busDir = new TempDir();
    bus = new PrivateBus();
    std::string folder = busDir->path("x");
    folder.resize(folder.size() - 2);
    std::string error;
    if (!bus->start(folder, "accessibility", &error)) {
      busError = error;
      return;
    }
    registry = spawnProgram({HB_REGISTRYD}, BusEnv(), busDir->path("registry.log"));
    setenv("AT_SPI_BUS_ADDRESS", bus->address().c_str(), 1);
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    atspiUp = atspi_init() >= 0;
  }
  static void TearDownTestSuite() {
    stopProgram(registry);
    delete bus;
    delete busDir;
  }
  // What a program started on the bus is given.
  static std::vector<std::string> BusEnv() {
    return {"AT_SPI_BUS_ADDRESS=" + bus->address(), "DBUS_SESSION_BUS_ADDRESS=", "NO_AT_BRIDGE="};
  }
  // The bus and the registry run, and the display is the test's own.
  void ExpectBus() {
    ASSERT_NE(getenv("DISPLAY"), nullptr) << "runs under hb_with_display";
    ASSERT_TRUE(busError.empty()) << busError;
    ASSERT_GT(registry, 0);
    ASSERT_TRUE(atspiUp);
  }

  static inline TempDir* busDir = nullptr;
  static inline PrivateBus* bus = nullptr;
  static inline std::string busError;
  static inline pid_t registry = -1;
  static inline bool atspiUp = false;
};
