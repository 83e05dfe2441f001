// The accessibility bridge end to end: the services demo runs on an X
// server of the test's own with a private accessibility bus and registry,
// and the test questions its windows through libatspi, as a screen reader
// would.

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "atspi_client.h"

namespace {

const char* const kAppName = "Harshbloom services check";

// A fresh program for each case.
class AccessBus : public AccessBusTest {
protected:
  static std::vector<std::string> Env() { return BusEnv(); }

  void SetUp() override {
    ExpectBus();
    int in[2];
    ASSERT_EQ(pipe(in), 0);
    fcntl(in[1], F_SETFD, FD_CLOEXEC);
    demo = spawnProgram({HB_SERVICES_DEMO}, Env(), dir.path("demo.log"), in[0]);
    close(in[0]);
    commands = in[1];
    ASSERT_GT(demo, 0);
    ASSERT_TRUE(WaitUntil([&] { return Log().find("ready") != std::string::npos; }, 60)) << Log();
    ASSERT_NE(Log().find("ready shown accessibility on"), std::string::npos) << Log();
    // The program joins the desktop's list of applications.
    ASSERT_TRUE(WaitUntil([&] { return (app = FindApp()) != nullptr; }, 60)) << Log();
  }
  void TearDown() override {
    if (commands >= 0) close(commands);
    stopProgram(demo);
    if (app) g_object_unref(app);
  }
  std::string Log() { return readText(dir.path("demo.log")); }
  void Send(const std::string& line) {
    std::string l = line + "\n";
    ASSERT_EQ(write(commands, l.data(), l.size()), ssize_t(l.size()));
    ASSERT_TRUE(WaitUntil([&] { return Log().find("did " + line) != std::string::npos; }, 30)) << Log();
  }
  AtspiAccessible* FindApp() { return ::FindApp(kAppName); }
  AtspiAccessible* Find(AtspiAccessible* in, const std::string& name) { return FindNamed(in, name); }

  TempDir dir;
  pid_t demo = -1;
  int commands = -1;
  AtspiAccessible* app = nullptr;
};


TEST_F(AccessBus, WindowsControlsAndProcedureObjectsAreOnTheBus) {
  std::vector<AtspiAccessible*> windows = Children(app);
  ASSERT_EQ(windows.size(), 1u);
  AtspiAccessible* frame = windows[0];
  EXPECT_EQ(Name(frame), "Services check");
  EXPECT_EQ(Role(frame), ATSPI_ROLE_FRAME);

  // The content view stands for nothing of its own; the meter view gives
  // way to the object its procedure provides. The field is named by the
  // label beside it.
  struct Want {
    AtspiRole role;
    const char* name;
  } want[] = {{ATSPI_ROLE_LABEL, "Gain"},        {ATSPI_ROLE_ENTRY, "Gain"},
              {ATSPI_ROLE_CHECK_BOX, "Loud"},    {ATSPI_ROLE_PUSH_BUTTON, "OK"},
              {ATSPI_ROLE_PANEL, ""},            {ATSPI_ROLE_CANVAS, "Level meter"}};
  std::vector<AtspiAccessible*> kids = Children(frame);
  ASSERT_EQ(kids.size(), sizeof want / sizeof want[0]);
  for (size_t i = 0; i < kids.size(); ++i) {
    EXPECT_EQ(Role(kids[i]), want[i].role) << i;
    EXPECT_EQ(Name(kids[i]), want[i].name) << i;
  }
  EXPECT_TRUE(HasState(kids[3], ATSPI_STATE_ENABLED));
  EXPECT_TRUE(HasState(kids[1], ATSPI_STATE_EDITABLE));
  // What it holds is its text; label and field point at each other.
  AtspiText* text = atspi_accessible_get_text_iface(kids[1]);
  ASSERT_NE(text, nullptr);
  gchar* held = atspi_text_get_text(text, 0, -1, nullptr);
  EXPECT_STREQ(held, "0 dB");
  g_free(held);
  g_object_unref(text);
  auto relationTo = [](AtspiAccessible* from, AtspiRelationType type) {
    std::string name;
    GArray* set = atspi_accessible_get_relation_set(from, nullptr);
    for (guint i = 0; set && i < set->len; ++i) {
      AtspiRelation* r = g_array_index(set, AtspiRelation*, i);
      if (atspi_relation_get_relation_type(r) == type && atspi_relation_get_n_targets(r) == 1) {
        AtspiAccessible* t = atspi_relation_get_target(r, 0);
        name = Name(t) + "/" + std::to_string(Role(t));
        g_object_unref(t);
      }
      g_object_unref(r);
    }
    if (set) g_array_free(set, TRUE);
    return name;
  };
  EXPECT_EQ(relationTo(kids[1], ATSPI_RELATION_LABELLED_BY), "Gain/" + std::to_string(ATSPI_ROLE_LABEL));
  EXPECT_EQ(relationTo(kids[0], ATSPI_RELATION_LABEL_FOR), "Gain/" + std::to_string(ATSPI_ROLE_ENTRY));
  std::vector<AtspiAccessible*> channels = Children(kids[5]);
  ASSERT_EQ(channels.size(), 2u);
  EXPECT_EQ(Name(channels[0]), "Left channel");
  EXPECT_EQ(Name(channels[1]), "Right channel");
  EXPECT_EQ(Role(channels[1]), ATSPI_ROLE_LEVEL_BAR);
  AtspiAccessible* parent = atspi_accessible_get_parent(channels[1], nullptr);
  ASSERT_NE(parent, nullptr);
  EXPECT_EQ(Name(parent), "Level meter");
  g_object_unref(parent);

  // Where the right channel is, and what lies there: the meter view sits
  // at (20, 150), 180 x 60, the right channel in its lower half.
  AtspiComponent* comp = atspi_accessible_get_component_iface(channels[1]);
  ASSERT_NE(comp, nullptr);
  AtspiRect* r = atspi_component_get_extents(comp, ATSPI_COORD_TYPE_WINDOW, nullptr);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->x, 20);
  EXPECT_EQ(r->y, 180);
  EXPECT_EQ(r->width, 180);
  EXPECT_EQ(r->height, 30);
  g_free(r);
  g_object_unref(comp);
  AtspiComponent* fc = atspi_accessible_get_component_iface(frame);
  ASSERT_NE(fc, nullptr);
  AtspiAccessible* hit = atspi_component_get_accessible_at_point(fc, 100, 195, ATSPI_COORD_TYPE_WINDOW, nullptr);
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(Name(hit), "Right channel");
  g_object_unref(hit);
  hit = atspi_component_get_accessible_at_point(fc, 60, 100, ATSPI_COORD_TYPE_WINDOW, nullptr);
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(Name(hit), "OK");
  g_object_unref(hit);
  g_object_unref(fc);

  for (AtspiAccessible* a : channels) g_object_unref(a);
  for (AtspiAccessible* a : kids) g_object_unref(a);
  for (AtspiAccessible* a : windows) g_object_unref(a);
}

TEST_F(AccessBus, TheFocusFollowsTheFirstResponderAndTheObjectsAnswer) {
  AtspiAccessible* entry = FindRole(app, ATSPI_ROLE_ENTRY);
  AtspiAccessible* right = Find(app, "Right channel");
  ASSERT_NE(entry, nullptr);
  ASSERT_NE(right, nullptr);
  Send("focus edit");
  EXPECT_TRUE(WaitUntil([&] { return HasState(entry, ATSPI_STATE_FOCUSED); }, 10));
  EXPECT_FALSE(HasState(right, ATSPI_STATE_FOCUSED));
  // The meter view takes the focus; its object says the right channel has it.
  Send("focus meter");
  EXPECT_TRUE(WaitUntil([&] { return HasState(right, ATSPI_STATE_FOCUSED); }, 10));
  EXPECT_FALSE(HasState(entry, ATSPI_STATE_FOCUSED));
  g_object_unref(entry);
  g_object_unref(right);

  // Quitting takes the program off the bus.
  Send("quit");
  int status = -1;
  EXPECT_TRUE(WaitUntil([&] { return waitpid(demo, &status, WNOHANG) == demo; }, 30)) << Log();
  demo = -1;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << "\n" << Log();
}

}  // namespace
