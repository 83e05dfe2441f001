// The real program's editor as a screen reader finds it: the program on an
// X server of the test's own with a private accessibility bus and registry,
// questioned through libatspi. The editor's controls are there in reading
// order with their names, roles, values as the editor shows them and their
// actions; an action carried out changes the value, and the focus ring's
// control is the focused one. No audio server: nothing here needs sound.

#include <math.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "atspi_client.h"

namespace {

std::string ValueText(AtspiAccessible* a) {
  atspi_accessible_clear_cache(a);
  AtspiValue* v = atspi_accessible_get_value_iface(a);
  if (!v) return "(none)";
  gchar* t = atspi_value_get_text(v, nullptr);
  std::string s = t ? t : "";
  g_free(t);
  g_object_unref(v);
  return s;
}

std::vector<std::string> Actions(AtspiAccessible* a) {
  std::vector<std::string> out;
  AtspiAction* act = atspi_accessible_get_action_iface(a);
  if (!act) return out;
  const int n = atspi_action_get_n_actions(act, nullptr);
  for (int i = 0; i < n; ++i) {
    gchar* name = atspi_action_get_action_name(act, i, nullptr);
    out.push_back(name ? name : "");
    g_free(name);
  }
  g_object_unref(act);
  return out;
}

class EditorAccess : public AccessBusTest {
protected:
  void SetUp() override {
    ExpectBus();
    int in[2];
    ASSERT_EQ(pipe(in), 0);
    fcntl(in[1], F_SETFD, FD_CLOEXEC);
    std::vector<std::string> env = BusEnv();
    env.insert(env.end(), {
        "HOME=" + dir.path("home"), "XDG_CONFIG_HOME=", "HB_TEST_CONTROL=1", "HB_HEADLESS=",
        "GDK_SCALE=", "QT_SCALE_FACTOR=", "LC_ALL=C",
        "JACK_DEFAULT_SERVER=hb_absent_" + std::to_string(getpid()), "JACK_NO_START_SERVER=1",
        "PULSE_SERVER=unix:/nonexistent/hb-pulse"});
    program = spawnProgram({HB_PROGRAM}, env, dir.path("program.log"), in[0]);
    close(in[0]);
    commands = in[1];
    ASSERT_GT(program, 0);
    Send("ping");
    ASSERT_TRUE(WaitUntil([&] { return Log().find("hbtest: pong") != std::string::npos; }, 60))
        << Log();
    WaitUntil([&] { return (editor = FindEditor()) != nullptr; }, 60);
    ASSERT_NE(editor, nullptr) << Log();
    // The editor has shown its first page: its tabs lead the reading order.
    ASSERT_TRUE(WaitUntil([&] {
      std::vector<AtspiAccessible*> kids = Children(editor);
      const bool settled = !kids.empty() && Name(kids[0]) == "Plug-In Page";
      for (AtspiAccessible* c : kids) g_object_unref(c);
      return settled;
    }, 60)) << Log();
  }
  void TearDown() override {
    if (editor) g_object_unref(editor);
    if (commands >= 0) close(commands);
    stopProgram(program);
  }
  std::string Log() { return readText(dir.path("program.log")); }
  void Send(const std::string& line) {
    const std::string l = line + "\n";
    ASSERT_EQ(write(commands, l.data(), l.size()), ssize_t(l.size()));
  }
  // The editor's panel in the program's window.
  AtspiAccessible* FindEditor() {
    AtspiAccessible* app = FindApp("harshbloom");
    AtspiAccessible* found = app ? FindNamed(app, "Editor") : nullptr;
    if (app) g_object_unref(app);
    return found;
  }

  TempDir dir;
  pid_t program = -1;
  int commands = -1;
  AtspiAccessible* editor = nullptr;
};


TEST_F(EditorAccess, TheControlsTellTheirNamesRolesValuesAndActions) {
  EXPECT_EQ(atspi_accessible_get_role(editor, nullptr), ATSPI_ROLE_PANEL);
  std::vector<AtspiAccessible*> controls = Children(editor);
  ASSERT_GT(controls.size(), 60u);
  // The page tabs first, in reading order.
  EXPECT_EQ(Name(controls[0]), "Plug-In Page");
  EXPECT_EQ(atspi_accessible_get_role(controls[0], nullptr), ATSPI_ROLE_PAGE_TAB);
  EXPECT_TRUE(HasState(controls[0], ATSPI_STATE_SELECTED));
  EXPECT_FALSE(HasState(controls[1], ATSPI_STATE_SELECTED));
  EXPECT_EQ(Name(controls[1]), "Scope Page");
  EXPECT_EQ(Name(controls[2]), "About Page");
  struct Want {
    const char* name;
    AtspiRole role;
    const char* value;
    std::vector<std::string> actions;
  };
  const Want wants[] = {
      {"Input Volume", ATSPI_ROLE_SLIDER, "0.00 dB", {"increase", "decrease", "set default"}},
      {"Filter Cutoff Frequency", ATSPI_ROLE_SLIDER, "21000.0 Hz", {"increase", "decrease", "set default"}},
      // A switch of three positions steps as a slider does.
      {"Distortion Mode", ATSPI_ROLE_SLIDER, "Drive", {"toggle", "increase", "decrease"}},
      // A list's choice is its selected item, not a value.
      {"Drop-Down Factory Preset Selection", ATSPI_ROLE_COMBO_BOX, "(none)", {"open menu"}},
      {"Program Load Button", ATSPI_ROLE_PUSH_BUTTON, "(none)", {"press"}},
      // The drawing area's point at hand.
      {"Distortion Curve Draw Area", ATSPI_ROLE_CANVAS, "point 67 of 133, input -0.01, output -0.01",
       {"open menu"}},
  };
  for (const Want& w : wants) {
    SCOPED_TRACE(w.name);
    AtspiAccessible* found = nullptr;
    for (AtspiAccessible* c : controls)
      if (Name(c) == w.name) found = c;
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(atspi_accessible_get_role(found, nullptr), w.role);
    EXPECT_EQ(ValueText(found), w.value);
    EXPECT_EQ(Actions(found), w.actions);
    EXPECT_TRUE(HasState(found, ATSPI_STATE_FOCUSABLE));
  }
  // Every control has a name of its own.
  for (AtspiAccessible* c : controls) EXPECT_FALSE(Name(c).empty());
  for (AtspiAccessible* c : controls) g_object_unref(c);
}

TEST_F(EditorAccess, AnActionChangesTheValueAReaderHears) {
  std::vector<AtspiAccessible*> controls = Children(editor);
  AtspiAccessible* volume = nullptr;
  for (AtspiAccessible* c : controls)
    if (Name(c) == "Input Volume") volume = c;
  ASSERT_NE(volume, nullptr);
  AtspiValue* value = atspi_accessible_get_value_iface(volume);
  ASSERT_NE(value, nullptr);
  // The control's number (each control's told apart from the others' by
  // less than 1e-9, for readers that skip a number they heard last).
  EXPECT_NEAR(atspi_value_get_current_value(value, nullptr), 1.0, 1e-9);
  EXPECT_DOUBLE_EQ(atspi_value_get_maximum_value(value, nullptr), 1.0);
  EXPECT_DOUBLE_EQ(atspi_value_get_minimum_increment(value, nullptr), 0.01);
  // "decrease": a step down, said as the editor shows it.
  AtspiAction* act = atspi_accessible_get_action_iface(volume);
  ASSERT_NE(act, nullptr);
  EXPECT_TRUE(atspi_action_do_action(act, 1, nullptr));
  EXPECT_TRUE(WaitUntil([&] { return ValueText(volume) != "0.00 dB"; }, 10)) << ValueText(volume);
  EXPECT_NEAR(atspi_value_get_current_value(value, nullptr), 0.99, 1e-9);
  // A value set by the reader (a slider's own way), held to the knob's range.
  EXPECT_TRUE(atspi_value_set_current_value(value, 0.5, nullptr));
  EXPECT_TRUE(WaitUntil([&] {
    atspi_accessible_clear_cache(volume);
    return fabs(atspi_value_get_current_value(value, nullptr) - 0.5) < 1e-9;
  }, 10));
  // The page tabs' action shows the page: the scope's controls come.
  EXPECT_TRUE(atspi_action_do_action(atspi_accessible_get_action_iface(controls[1]), 0, nullptr));
  EXPECT_TRUE(WaitUntil([&] {
    std::vector<AtspiAccessible*> now = Children(editor);
    bool scope = false;
    for (AtspiAccessible* c : now) {
      scope = scope || Name(c) == "Freeze Scope";
      g_object_unref(c);
    }
    return scope;
  }, 10));
  g_object_unref(act);
  g_object_unref(value);
  for (AtspiAccessible* c : controls) g_object_unref(c);
}

}  // namespace
