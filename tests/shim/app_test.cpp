// The application delegate: messages to the host, keys, quitting, the
// function table.

#include <unistd.h>

#include "platform/keys.h"
#include "shim-gdi-draw.h"
#include "shim_fixture.h"

namespace {

using Msgs = std::vector<int>;

TEST_F(ShimTest, StartUpSendsAwakeThenLaunchedThenActive) {
  // No files named at launch: the host is asked about an untitled document.
  EXPECT_EQ(g_host.msgs, (Msgs{SHIMAPPMSG_AWAKE_FROM_NIB, SHIMAPPMSG_DID_FINISH_LAUNCHING,
                               SHIMAPPMSG_ACTIVE_CHANGED, SHIMAPPMSG_SHOULD_OPEN_UNTITLED_FILE}));
  // Lookup is by exact, case-sensitive name: the lower-case spelling finds nothing.
  EXPECT_EQ(SHIMAPI_GetFunc("GetDlgItem"), (void*)&GetDlgItem);
  EXPECT_EQ(SHIMAPI_GetFunc("getdlgitem"), nullptr);
  EXPECT_EQ(SHIMAPI_GetFunc(nullptr), (void*)0x100);
  EXPECT_EQ(SHIMAPI_GetFunc("SetTimer"), (void*)&SetTimer);
  // Drawing functions named apart from their Win32 names keep those names here.
  EXPECT_EQ(SHIMAPI_GetFunc("LineTo"), (void*)&SHIM_LineTo);
  EXPECT_EQ(SHIMAPI_GetFunc("SetPixel"), (void*)&SHIM_SetPixel);
  EXPECT_EQ(SHIMAPI_GetFunc("CenterWindow"), (void*)&CenterWindow);
  // The controller hands out the lookup function itself as its API entry point.
  EXPECT_EQ(SHIM_GetAppController()->shimGetAPPAPIFunc(), (void*)&SHIMAPI_GetFunc);
}

TEST_F(ShimTest, ActivationIsBroadcastUnlessTheHostTakesIt) {
  HWND d = SHIM_CreateDialog(nullptr, SHIM_RESID_NORESOURCE(1), nullptr, (DLGPROC)RecordingProc, 0);
  plat::app().deactivate();
  plat::app().activate();
  std::vector<WPARAM> seen;
  for (const Seen& s : g_seen)
    if (s.hwnd == d && s.msg == WM_ACTIVATEAPP) seen.push_back(s.wp);
  // Deactivating then activating reaches the dialog as WM_ACTIVATEAPP with wParam 0, then 1.
  EXPECT_EQ(seen, (std::vector<WPARAM>{0, 1}));
  // A nonzero answer from the host means it takes the activation change itself.
  g_host.answerActive = 1;
  plat::app().deactivate();
  EXPECT_EQ(seen.size(), 2u);
}

TEST_F(ShimTest, QuitAsksTheHostAndDefersOnAPositiveAnswer) {
  g_host.msgs.clear();
  // With answer4 at 1, quitting stops after SHOULD_TERMINATE: the layer is terminating but not
  // terminated until the reply below sends WILL_TERMINATE.
  g_host.answer4 = 1;
  SHIM_PostQuitMessage(nullptr);
  EXPECT_TRUE(SHIM_IsTerminating());
  EXPECT_FALSE(plat::app().isTerminated());
  EXPECT_EQ(g_host.msgs, (Msgs{SHIMAPPMSG_SHOULD_TERMINATE}));
  plat::app().replyToApplicationShouldTerminate(true);
  EXPECT_EQ(g_host.msgs, (Msgs{SHIMAPPMSG_SHOULD_TERMINATE, SHIMAPPMSG_WILL_TERMINATE}));
  EXPECT_TRUE(plat::app().isTerminated());
}

TEST_F(ShimTest, QuitIsImmediateOnAZeroAnswer) {
  g_host.msgs.clear();
  SHIM_PostQuitMessage(nullptr);
  // With the default zero answer, both messages go out at once and termination is not deferred.
  EXPECT_EQ(g_host.msgs, (Msgs{SHIMAPPMSG_SHOULD_TERMINATE, SHIMAPPMSG_WILL_TERMINATE}));
  // Terminating windows no longer take the key state.
  HWND d = SHIM_CreateDialog(nullptr, SHIM_RESID_NORESOURCE(1), nullptr, (DLGPROC)RecordingProc, 0);
  ShowWindow(d, SW_SHOW);
  // A window created after termination began never becomes key, even when shown.
  EXPECT_FALSE(SHIM_View(d)->window()->isKeyWindow());
}

// Restarts the layer as the program starts with the given command line.
void Relaunch(std::vector<const char*> args) {
  // Shuts the layer down and clears the host log so each relaunch starts from an empty record.
  SHIM_ShutdownForTests();
  g_host = HostLog();
  plat::app().useVirtualClock(true);
  // SHIM_SetLaunchFiles takes argc/argv with the program name first, so one is put in front of the
  // files.
  args.insert(args.begin(), "harshbloom");
  SHIM_SetLaunchFiles(int(args.size()), const_cast<char**>(args.data()));
  SHIM_StartApplication();
}

TEST_F(ShimTest, FilesOnTheCommandLineGoToTheHostOneByOne) {
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  testing::internal::CaptureStderr();
  Relaunch({"/data/take one.fxp", "rel/b.fxp"});
  std::string err = testing::internal::GetCapturedStderr();
  // An absolute path is passed as given, spaces included; a relative one is made absolute against
  // the working directory.
  EXPECT_EQ(g_host.openedFiles, (std::vector<std::string>{"/data/take one.fxp", std::string(cwd) + "/rel/b.fxp"}));
  // After launching, and no untitled question when files came.
  EXPECT_EQ(g_host.msgs, (Msgs{SHIMAPPMSG_AWAKE_FROM_NIB, SHIMAPPMSG_DID_FINISH_LAUNCHING,
                               SHIMAPPMSG_ACTIVE_CHANGED, SHIMAPPMSG_OPEN_FILE, SHIMAPPMSG_OPEN_FILE}));
  // A host that accepts every file makes the layer print nothing.
  EXPECT_EQ(err, "");
}

TEST_F(ShimTest, DeclinedFilesAreReportedAndUntitledFollowsAYes) {
  // A host that declines: each file is named on standard error.
  SHIM_ShutdownForTests();
  g_host = HostLog();
  g_host.answerOpen = 0;
  plat::app().useVirtualClock(true);
  const char* args[] = {"harshbloom", "/x/a.fxp", ""};
  // The empty third argument is counted in argc yet, as the checks below show, produces neither an
  // open request nor a message.
  SHIM_SetLaunchFiles(3, const_cast<char**>(args));
  testing::internal::CaptureStderr();
  SHIM_StartApplication();
  // One line per declined file, with the path in double quotes.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "The document \"/x/a.fxp\" could not be opened.\n");
  EXPECT_EQ(g_host.openedFiles, (std::vector<std::string>{"/x/a.fxp"}));
  // No files and a host that wants an untitled document: 82, then 81.
  SHIM_ShutdownForTests();
  g_host = HostLog();
  g_host.answerShouldUntitled = 1;
  plat::app().useVirtualClock(true);
  SHIM_StartApplication();
  EXPECT_EQ(g_host.msgs, (Msgs{SHIMAPPMSG_AWAKE_FROM_NIB, SHIMAPPMSG_DID_FINISH_LAUNCHING,
                               SHIMAPPMSG_ACTIVE_CHANGED, SHIMAPPMSG_SHOULD_OPEN_UNTITLED_FILE,
                               SHIMAPPMSG_OPEN_UNTITLED_FILE}));
}

TEST_F(ShimTest, OpenFileAndMenuCommandsReachTheHost) {
  // An empty path is refused without reaching the host.
  EXPECT_FALSE(SHIM_GetAppController()->applicationOpenFile(""));
  EXPECT_EQ(g_host.openedFile, "");
  EXPECT_TRUE(SHIM_GetAppController()->applicationOpenFile("/tmp/a.fxp"));
  EXPECT_EQ(g_host.openedFile, "/tmp/a.fxp");
  plat::MenuItem* none = new plat::MenuItem("About", 0);
  plat::MenuItem* prefs = new plat::MenuItem("Preferences", 40001);
  SHIM_GetAppController()->onSysMenuCommand(none);
  SHIM_GetAppController()->onSysMenuCommand(prefs);
  // Only the item with a nonzero tag is forwarded: tag 0 sends no command.
  EXPECT_EQ(g_host.menuCommands, (std::vector<INT_PTR>{40001}));
  // Drops the references taken by new above.
  none->release();
  prefs->release();
}

class Keys : public ShimTest {
protected:
  void SetUp() override {
    ShimTest::SetUp();
    dlg = SHIM_CreateDialog(nullptr, SHIM_RESID_NORESOURCE(1), nullptr, (DLGPROC)RecordingProc, 0);
    ShowWindow(dlg, SW_SHOW);
    // Kept so key() can address events to the dialog's window.
    win = SHIM_View(dlg)->window();
  }
  void key(uint16_t code, const char* chars, uint32_t mods = 0) {
    plat::Event e;
    e.type = plat::EventType::KeyDown;
    e.window = win;
    e.keyCode = code;
    e.characters = e.charactersIgnoringModifiers = chars;
    e.modifierFlags = mods;
    // Stamped with the current clock, so the event is never seen as older than anything queued.
    e.timestamp = plat::app().now();
    // Dispatched at once rather than queued, so results are visible on the next line.
    plat::app().sendEvent(e);
  }
  // The wParams of WM_COMMAND sent to the dialog, in the order sent.
  std::vector<WPARAM> commands() {
    std::vector<WPARAM> out;
    for (const Seen& s : g_seen)
      if (s.hwnd == dlg && s.msg == WM_COMMAND) out.push_back(s.wp);
    return out;
  }
  HWND dlg = nullptr;
  plat::Window* win = nullptr;
};

TEST_F(Keys, HostSeesKeysFirstAndMayConsumeThem) {
  SetFocus(dlg);
  // A nonzero answer marks the key as consumed by the host.
  g_host.answerKey = 1;
  key(plat::key::Escape, "\x1b");
  ASSERT_EQ(g_host.keys.size(), 1u);
  EXPECT_EQ(g_host.keys[0].hwnd, dlg);
  EXPECT_EQ(g_host.keys[0].message, (UINT)WM_KEYDOWN);
  // Escape reaches the host as a WM_KEYDOWN with virtual key 0x1B.
  EXPECT_EQ(g_host.keys[0].wParam, 0x1Bu);
  EXPECT_TRUE(commands().empty());  // consumed: no dialog keys
  EXPECT_FALSE(SawMessage(dlg, WM_KEYDOWN));
  g_host.answerKey = 0;
  key(plat::key::Escape, "\x1b");
  // Once the host declines, the same Escape becomes IDCANCEL for the dialog.
  EXPECT_EQ(commands(), (std::vector<WPARAM>{IDCANCEL}));
}

TEST_F(Keys, EscapeCancelsAOneLineFieldAndLeavesAMultiLineEdit) {
  plat::TextField* field = new plat::TextField({0, 0, 100, 20});
  plat::TextView* text = new plat::TextView({0, 30, 100, 60});
  SHIM_View(dlg)->addSubview(field);
  SHIM_View(dlg)->addSubview(text);
  field->release();
  text->release();
  SetFocus(SHIM_H(field));
  key(plat::key::Escape, "\x1b");
  // In a one-line field Escape cancels the dialog.
  EXPECT_EQ(commands(), (std::vector<WPARAM>{IDCANCEL}));
  SetFocus(SHIM_H(text));
  key(plat::key::Escape, "\x1b");
  EXPECT_EQ(commands().size(), 1u);
  // In the multi-line view Escape adds no command; it moves focus to the dialog instead.
  EXPECT_EQ(GetFocus(), dlg);  // focus moved to the dialog instead
}

// A field that says it takes every key (the editor's text entry does) gets
// Escape, Return and Tab itself: no command reaches the dialog and the focus
// stays.
class AllKeysField : public plat::TextField, public SHIM_MessageTarget {
public:
  using plat::TextField::TextField;
  LRESULT onShimMessage(UINT msg, WPARAM, LPARAM) override {
    // Asking for every key makes the dialog leave Escape, Return and Tab to the field.
    return msg == WM_GETDLGCODE ? DLGC_WANTALLKEYS : 0;
  }
  void keyDown(const plat::Event& e) override { typed += e.characters; }
  std::string typed;
};

TEST_F(Keys, AFieldThatTakesAllKeysKeepsEscapeReturnAndTab) {
  AllKeysField* field = new AllKeysField({0, 0, 100, 20});
  SHIM_View(dlg)->addSubview(field);
  field->release();
  SetFocus(SHIM_H(field));
  key(plat::key::Escape, "\x1b");
  key(plat::key::Return, "\r");
  key(plat::key::Tab, "\t");
  EXPECT_TRUE(commands().empty());
  // Each key arrives in order through keyDown, none as a dialog command.
  EXPECT_EQ(field->typed, "\x1b\r\t");
  EXPECT_EQ(GetFocus(), SHIM_H(field));
}

TEST_F(Keys, ReturnPressesTheDefaultButtonAndCommandWCancels) {
  plat::Button* ok = new plat::Button({0, 0, 80, 20});
  ok->setTag(IDOK);
  SHIM_View(dlg)->addSubview(ok);
  ok->release();
  win->setDefaultButton(ok);
  SetFocus(dlg);
  // The enabled default button turns Return into its tag, IDOK.
  key(plat::key::Return, "\r");
  ok->setEnabled(false);
  key(plat::key::Return, "\r");  // disabled: the dialog takes the focus instead
  // Command-W cancels, giving the second command.
  key(plat::key::W, "w", plat::kModCommand);
  EXPECT_EQ(commands(), (std::vector<WPARAM>{IDOK, IDCANCEL}));
}

TEST_F(Keys, KeyMessagesReachTheFocusedView) {
  SetFocus(dlg);
  key(plat::key::A, "a", plat::kModShift);
  bool found = false;
  for (const Seen& s : g_seen)
    if (s.hwnd == dlg && s.msg == WM_KEYDOWN) {
      found = true;
      // The virtual key is the upper-case letter even though the character typed is "a".
      EXPECT_EQ(s.wp, (WPARAM)'A');
      EXPECT_EQ(s.lp, 1 | 4);
    }
  EXPECT_TRUE(found);
}

TEST_F(Keys, PiledUpRepeatsAreDropped) {
  SetFocus(dlg);
  plat::Event later;
  later.type = plat::EventType::KeyDown;
  later.window = win;
  later.keyCode = plat::key::A;
  later.characters = later.charactersIgnoringModifiers = "a";
  // One millisecond later than the key below, so it counts as a newer press of the same key.
  later.timestamp = plat::app().now() + 0.001;
  plat::app().queueEvent(later);
  key(plat::key::A, "a");  // a newer one of the same key waits: this one goes
  // The sent key is dropped because a newer one of the same key waits in the queue.
  EXPECT_TRUE(g_host.keys.empty());
  plat::app().runOnce(0);
  // Running the queue once delivers the waiting key, so exactly one reaches the host.
  EXPECT_EQ(g_host.keys.size(), 1u);
}

}  // namespace
