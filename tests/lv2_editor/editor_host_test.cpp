// The plug-in's editor as a host sees it, in the tests' own host (see
// editor_host.h). Runs under hb_with_display (the test's own display); pointer
// input goes through the X server's XTEST extension.

#include <gtest/gtest.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/data-access/data-access.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>
#include <math.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>

#include "Harshbloom.h"
#include "HarshbloomLv2.h"

// Last: it brings Xlib, whose macros would break other headers.
#include "editor_host.h"
#include "start_pictures.h"
#include "temp_dir.h"

namespace {

using namespace lv2editor;

constexpr uint32_t kAtomPortSize = 65536;
// The last values of a state chunk are the 85 parameters'; before them the
// program's curve, name and files.
constexpr size_t kValuesSize = 8 * 85;

// URIs to numbers, as a host maps them.
class EditorInHost : public ::testing::Test {
protected:
  void SetUp() override {
    // The editor's size: neither the desktop's settings of whoever runs the
    // tests nor a choice kept in their settings folder.
    unsetenv("GDK_SCALE");
    unsetenv("QT_SCALE_FACTOR");
    mConfig.reset(new TempDir());
    setenv("XDG_CONFIG_HOME", mConfig->path("config").c_str(), 1);
    mDpy = XOpenDisplay(nullptr);
    ASSERT_NE(mDpy, nullptr) << "no X display: run under hb_with_display";
    int ev, err, major, minor;
    ASSERT_TRUE(XTestQueryExtension(mDpy, &ev, &err, &major, &minor));
  }
  void TearDown() override {
    if (mDpy) XCloseDisplay(mDpy);
    unsetenv("XDG_CONFIG_HOME");
  }
  Display* mDpy = nullptr;
  std::unique_ptr<TempDir> mConfig;
};

// The properties of the edits among the editor's messages: every patch:Set
// but its word that it is open (which it renews each second).
std::vector<std::string> SentEdits(UridMap& urids, const std::deque<std::vector<uint8_t>>& messages) {
  std::vector<std::string> out;
  for (const std::vector<uint8_t>& m : messages) {
    const auto* obj = reinterpret_cast<const LV2_Atom_Object*>(m.data());
    if (obj->body.otype != urids(LV2_PATCH__Set)) continue;
    const LV2_Atom* property = nullptr;
    lv2_atom_object_get(obj, urids(LV2_PATCH__property), &property, 0);
    if (!property) {
      out.push_back("(none)");
      continue;
    }
    const LV2_URID key = reinterpret_cast<const LV2_Atom_URID*>(property)->body;
    if (key == urids("urn:harshbloom:harshbloom#editorOpen")) continue;
    out.push_back(key && key <= urids.uris.size() ? urids.uris[key - 1] : "?");
  }
  return out;
}

// The program row's name field.
bool SameProgramRow(const plat::Bitmap& a, const plat::Bitmap& b) {
  for (int y = 585; y < 604; ++y)
    for (int x = 40; x < 260; ++x)
      if ((a.row(y)[x] & 0xFFFFFF) != (b.row(y)[x] & 0xFFFFFF)) return false;
  return true;
}

TEST_F(EditorInHost, ShowsTheStandalonesEditorInTheHostsWindowAtItsSize) {
  EditorHost host(mDpy);
  ASSERT_TRUE(host.Open());
  EXPECT_NE(host.widget(), nullptr);
  EXPECT_EQ(host.size(), std::make_pair(kW, kH));
  ShowStartPictures(host);
  plat::Bitmap editor = StandaloneEditor();
  ASSERT_EQ(editor.width(), kW);
  // Without its plug-in, this editor has heard nothing.
  MaskLevel(&editor);
  Difference d;
  plat::Bitmap shown;
  const bool same = host.TurnUntil([&] {
    shown = host.Pixels();
    MaskLevel(&shown);
    d = Compare(shown, editor);
    return d.count == 0;
  }, 10);
  if (!same) shown.savePNG(::testing::TempDir() + "/editor_in_host.png");
  ASSERT_TRUE(same) << Where(d);
}

TEST_F(EditorInHost, HostPortMovesTheKnobAndTheKnobWritesThePortWithAGesture) {
  EditorHost host(mDpy);
  ASSERT_TRUE(host.Open());
  host.Turn(0.5);
  // The host sets the input volume (in dB, the start program at the top).
  host.PortEvent(kInputVolumePort, -20.0f);
  host.Turn(0.5);
  const plat::Bitmap low = host.Pixels();
  host.writes.clear();
  host.PortEvent(kInputVolumePort, -3.0f);
  Difference d;
  ASSERT_TRUE(host.TurnUntil([&] {
    d = Compare(host.Pixels(), low);
    return d.count > 0;
  })) << "a port event from the host left the editor as it was";
  // Only the knob and its value: a small area.
  EXPECT_LT(d.right - d.left, 80);
  EXPECT_LT(d.bottom - d.top, 80);
  EXPECT_TRUE(host.writes.empty()) << "the host's own change went back to it";
  // Back to the same value, the editor shows what it showed.
  host.PortEvent(kInputVolumePort, -20.0f);
  ASSERT_TRUE(host.TurnUntil([&] { return Compare(host.Pixels(), low).count == 0; }));
  host.PortEvent(kInputVolumePort, -3.0f);
  host.Turn(0.3);
  EXPECT_TRUE(host.writes.empty());

  // The user drags the knob down: the port goes down, inside one gesture.
  host.Drag((d.left + d.right) / 2, d.top + 8, 60);
  ASSERT_FALSE(host.writes.empty()) << "dragging the knob wrote no port";
  for (const Write& w : host.writes) EXPECT_EQ(w.port, kInputVolumePort);
  EXPECT_LT(host.writes.back().value, -3.0f);
  EXPECT_GE(host.writes.back().value, -90.0f);
  ASSERT_EQ(host.touches.size(), 2u);
  EXPECT_EQ(host.touches[0].port, kInputVolumePort);
  EXPECT_TRUE(host.touches[0].grabbed);
  EXPECT_EQ(host.touches[1].port, kInputVolumePort);
  EXPECT_FALSE(host.touches[1].grabbed);
}

TEST_F(EditorInHost, TwoEditorsEachShowAndChangeTheirOwnPlugIn) {
  EditorHost a(mDpy, 0), b(mDpy, kW + 10);
  ASSERT_TRUE(a.Open());
  ASSERT_TRUE(b.Open());
  a.Turn(0.5);
  b.Turn(0.2);
  const plat::Bitmap aBefore = a.Pixels(), bBefore = b.Pixels();
  EXPECT_EQ(Compare(aBefore, bBefore).count, 0);
  a.PortEvent(kInputVolumePort, -12.0f);
  ASSERT_TRUE(a.TurnUntil([&] { return Compare(a.Pixels(), aBefore).count > 0; }));
  b.Turn(0.3);
  EXPECT_EQ(Compare(b.Pixels(), bBefore).count, 0) << "the other editor moved too";
  // Closing one leaves the other working.
  a.Close();
  b.PortEvent(kInputVolumePort, -12.0f);
  ASSERT_TRUE(b.TurnUntil([&] { return Compare(b.Pixels(), bBefore).count > 0; }));
}

TEST_F(EditorInHost, OpensAndClosesAgainAndAgain) {
  for (int i = 0; i < 100; ++i) {
    EditorHost host(mDpy, (i % 3) * 40);
    ASSERT_TRUE(host.Open()) << "round " << i;
    host.Turn(0.0);
    if (i % 2) host.PortEvent(kInputVolumePort, float(i % 10) / 20);
    host.Turn(0.0);
  }
  EditorHost last(mDpy);
  ASSERT_TRUE(last.Open());
  const plat::Bitmap before = last.Pixels();
  last.PortEvent(kInputVolumePort, 0.3f);
  EXPECT_TRUE(last.TurnUntil([&] { return Compare(last.Pixels(), before).count > 0; }));
}

TEST_F(EditorInHost, RefusesAHostWithoutAWindowOrAnotherPlugIn) {
  const Library& lib = Library::Get();
  ASSERT_NE(lib.desc, nullptr);
  EXPECT_STREQ(lib.desc->URI, "urn:harshbloom:harshbloom#ui");
  LV2UI_Widget widget = nullptr;
  const LV2_Feature* none[] = {nullptr};
  EXPECT_EQ(lib.desc->instantiate(lib.desc, "urn:harshbloom:harshbloom", HB_LV2_BUNDLE, nullptr,
                                  nullptr, &widget, none),
            nullptr);
  EditorHost host(mDpy);
  LV2_Feature parent = {LV2_UI__parent, reinterpret_cast<void*>(host.parent())};
  const LV2_Feature* features[] = {&parent, nullptr};
  EXPECT_EQ(lib.desc->instantiate(lib.desc, "urn:other:plugin", HB_LV2_BUNDLE, nullptr, nullptr,
                                  &widget, features),
            nullptr);
  // A parent that is no window: refused, and the process goes on.
  LV2_Feature bogus = {LV2_UI__parent, reinterpret_cast<void*>(uintptr_t(0x7fffff0))};
  const LV2_Feature* bad[] = {&bogus, nullptr};
  EXPECT_EQ(lib.desc->instantiate(lib.desc, "urn:harshbloom:harshbloom", HB_LV2_BUNDLE, nullptr,
                                  nullptr, &widget, bad),
            nullptr);
}


// The plug-in itself beside its editor, as a host runs both: blocks of
// silence, the editor's messages into the control input, the notify output
// back to the editor, and the worker's jobs done between blocks. It runs at
// 48 kHz, not at the rate an editor starts with.
constexpr double kPlugRate = 48000;
class PluginHost {
public:
  explicit PluginHost(UridMap* urids) : mUrids(urids) {
    mLib = dlopen(HB_LV2_BUNDLE "/harshbloom.so", RTLD_NOW | RTLD_LOCAL);
    if (!mLib) return;
    auto entry =
        reinterpret_cast<const LV2_Descriptor* (*)(uint32_t)>(dlsym(mLib, "lv2_descriptor"));
    mDesc = entry ? entry(0) : nullptr;
    if (!mDesc) return;
    mSchedule = {this, [](LV2_Worker_Schedule_Handle h, uint32_t size, const void* data) {
                   auto* self = static_cast<PluginHost*>(h);
                   const uint8_t* d = static_cast<const uint8_t*>(data);
                   self->mJobs.emplace_back(d, d + size);
                   return LV2_WORKER_SUCCESS;
                 }};
    LV2_Feature schedule = {LV2_WORKER__schedule, &mSchedule};
    const LV2_Feature* features[] = {&mUrids->feature, &schedule, nullptr};
    mHandle = mDesc->instantiate(mDesc, kPlugRate, HB_LV2_BUNDLE, features);
    if (!mHandle) return;
    mWorker = static_cast<const LV2_Worker_Interface*>(mDesc->extension_data(LV2_WORKER__interface));
    mState = static_cast<const LV2_State_Interface*>(mDesc->extension_data(LV2_STATE__interface));
    for (uint32_t p = 0; p < 4; ++p) mDesc->connect_port(mHandle, p, mAudio[p]);
    mDesc->connect_port(mHandle, kControlInPort, mIn.data());
    mDesc->connect_port(mHandle, kNotifyPort, mOut.data());
    mDesc->connect_port(mHandle, kLatencyPort, &mLatency);
    // The control ports stay unconnected: the plug-in keeps its start
    // program's values, which the editor shows (a host would set the ports
    // to those values and tell the editor).
    mDesc->activate(mHandle);
  }
  ~PluginHost() {
    if (mHandle) {
      mDesc->deactivate(mHandle);
      mDesc->cleanup(mHandle);
    }
    if (mLib) dlclose(mLib);
  }
  bool ok() const { return mHandle && mWorker && mState; }
  LV2_Handle handle() const { return mHandle; }
  const LV2_Descriptor* descriptor() const { return mDesc; }

  // A patch:Set of a path, as the host's own control for a file sends it
  // with the next block.
  void HostSetPath(const char* property, const std::string& path) {
    std::vector<uint8_t> buf(path.size() + 256);
    LV2_Atom_Forge forge;
    lv2_atom_forge_init(&forge, &mUrids->map);
    lv2_atom_forge_set_buffer(&forge, buf.data(), buf.size());
    LV2_Atom_Forge_Frame frame;
    lv2_atom_forge_object(&forge, &frame, 0, (*mUrids)(LV2_PATCH__Set));
    lv2_atom_forge_key(&forge, (*mUrids)(LV2_PATCH__property));
    lv2_atom_forge_urid(&forge, (*mUrids)(property));
    lv2_atom_forge_key(&forge, (*mUrids)(LV2_PATCH__value));
    lv2_atom_forge_path(&forge, path.c_str(), uint32_t(path.size()));
    lv2_atom_forge_pop(&forge, &frame);
    buf.resize(forge.offset);
    mHostMessages.push_back(buf);
  }

  // One block: the host's and the editor's messages in, the plug-in's out
  // to the editor, then the worker's jobs and their answers.
  void Block(EditorHost* ui) {
    auto* in = reinterpret_cast<LV2_Atom_Sequence*>(mIn.data());
    in->atom.type = (*mUrids)(LV2_ATOM__Sequence);
    in->atom.size = sizeof(LV2_Atom_Sequence_Body);
    in->body = {0, 0};
    std::deque<std::vector<uint8_t>>* queues[] = {&mHostMessages, ui ? &ui->messages : nullptr};
    for (std::deque<std::vector<uint8_t>>* queue : queues)
    while (queue && !queue->empty()) {
      const std::vector<uint8_t>& m = queue->front();
      const uint32_t room = kAtomPortSize - sizeof(LV2_Atom) - in->atom.size;
      if (sizeof(LV2_Atom_Event) + m.size() > room) break;
      auto* ev = reinterpret_cast<LV2_Atom_Event*>(reinterpret_cast<uint8_t*>(&in->body) +
                                                   in->atom.size);
      ev->time.frames = 0;
      memcpy(&ev->body, m.data(), m.size());
      // The frame time, then the atom, padded to 8 bytes.
      in->atom.size += lv2_atom_pad_size(uint32_t(sizeof ev->time + m.size()));
      queue->pop_front();
    }
    for (int i = 0; i < 64; ++i, ++mPhase)
      mAudio[0][i] = mAudio[1][i] = float(tone * sin(2 * M_PI * 441.0 * double(mPhase) / kPlugRate));
    auto* out = reinterpret_cast<LV2_Atom_Sequence*>(mOut.data());
    out->atom.type = 0;
    out->atom.size = kAtomPortSize - sizeof(LV2_Atom);
    mDesc->run(mHandle, 64);
    for (auto& job : std::deque<std::vector<uint8_t>>(std::move(mJobs))) {
      mWorker->work(mHandle, [](LV2_Worker_Respond_Handle h, uint32_t size, const void* data) {
        auto* self = static_cast<PluginHost*>(h);
        const uint8_t* d = static_cast<const uint8_t*>(data);
        self->mAnswers.emplace_back(d, d + size);
        return LV2_WORKER_SUCCESS;
      }, this, uint32_t(job.size()), job.data());
    }
    mJobs.clear();
    for (auto& a : mAnswers) mWorker->work_response(mHandle, uint32_t(a.size()), a.data());
    mAnswers.clear();
    if (out->atom.type != (*mUrids)(LV2_ATOM__Sequence)) return;
    LV2_ATOM_SEQUENCE_FOREACH(out, ev) {
      if (ev->body.type == (*mUrids)(LV2_ATOM__Object)) {
        const auto* obj = reinterpret_cast<const LV2_Atom_Object*>(&ev->body);
        notified.push_back(obj->body.otype);
        const LV2_Atom* property = nullptr;
        lv2_atom_object_get(obj, (*mUrids)(LV2_PATCH__property), &property, 0);
        if (property && property->type == (*mUrids)(LV2_ATOM__URID))
          properties.push_back(reinterpret_cast<const LV2_Atom_URID*>(property)->body);
      }
      if (ui) ui->PortEventAtom(kNotifyPort, &ev->body, (*mUrids)(LV2_ATOM__eventTransfer));
    }
  }
  // How many objects of a type the plug-in wrote to its notify output, and
  // how many patch:Sets of a property.
  int Notified(const char* type) {
    return int(std::count(notified.begin(), notified.end(), (*mUrids)(type)));
  }
  int Told(const char* property) {
    return int(std::count(properties.begin(), properties.end(), (*mUrids)(property)));
  }
  std::vector<uint32_t> notified, properties;

  // The state the host saves: the state chunk, and the program's name.
  std::vector<uint8_t> Saved(std::string* name = nullptr) {
    struct Out {
      PluginHost* self;
      std::vector<uint8_t> chunk;
      std::string name;
    } out{this, {}, {}};
    mState->save(mHandle, [](LV2_State_Handle h, uint32_t key, const void* value, size_t size,
                             uint32_t, uint32_t) {
      auto* out = static_cast<Out*>(h);
      const char* text = static_cast<const char*>(value);
      if (key == (*out->self->mUrids)("urn:harshbloom:harshbloom#state"))
        out->chunk.assign(text, text + size);
      if (key == (*out->self->mUrids)("urn:harshbloom:harshbloom#programName"))
        out->name.assign(text, strnlen(text, size));
      return LV2_STATE_SUCCESS;
    }, &out, LV2_STATE_IS_POD, nullptr);
    if (name) *name = out.name;
    return out.chunk;
  }
  // A state the host restores (a session opened again, a preset), with
  // the program's name when one is given.
  bool Restore(const std::vector<uint8_t>& chunk, const std::string& name = "") {
    mRestoring = &chunk;
    mRestoringName = &name;
    const LV2_State_Status st = mState->restore(mHandle, [](LV2_State_Handle h, uint32_t key,
                                                            size_t* size, uint32_t* type,
                                                            uint32_t* flags) -> const void* {
      auto* self = static_cast<PluginHost*>(h);
      *flags = LV2_STATE_IS_POD;
      if (key == (*self->mUrids)("urn:harshbloom:harshbloom#programName") &&
          !self->mRestoringName->empty()) {
        *size = self->mRestoringName->size() + 1;
        *type = (*self->mUrids)(LV2_ATOM__String);
        return self->mRestoringName->c_str();
      }
      if (key != (*self->mUrids)("urn:harshbloom:harshbloom#state")) return nullptr;
      *size = self->mRestoring->size();
      *type = (*self->mUrids)(LV2_ATOM__Chunk);
      return self->mRestoring->data();
    }, this, LV2_STATE_IS_POD, nullptr);
    return st == LV2_STATE_SUCCESS;
  }

  // The amplitude of the sine played into both inputs.
  double tone = 0;

private:
  UridMap* mUrids;
  uint64_t mPhase = 0;
  void* mLib = nullptr;
  const LV2_Descriptor* mDesc = nullptr;
  LV2_Handle mHandle = nullptr;
  const LV2_Worker_Interface* mWorker = nullptr;
  const LV2_State_Interface* mState = nullptr;
  LV2_Worker_Schedule mSchedule = {};
  std::deque<std::vector<uint8_t>> mJobs, mAnswers, mHostMessages;
  float mAudio[4][64] = {};
  float mLatency = 0;
  std::vector<uint64_t> mIn = std::vector<uint64_t>(kAtomPortSize / 8);
  std::vector<uint64_t> mOut = std::vector<uint64_t>(kAtomPortSize / 8);
  const std::vector<uint8_t>* mRestoring = nullptr;
  const std::string* mRestoringName = nullptr;
};

std::vector<uint8_t> ProgramPart(const std::vector<uint8_t>& chunk) {
  return chunk.size() > kValuesSize ? std::vector<uint8_t>(chunk.begin(), chunk.end() - kValuesSize)
                                    : chunk;
}

// The editor beside its plug-in, both turned together.
class EditorWithPlugIn : public EditorInHost {
protected:
  void SetUp() override {
    EditorInHost::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(plugin.ok());
    host.reset(new EditorHost(mDpy));
    const LV2_Feature* extra[] = {&urids.feature, nullptr};
    ASSERT_TRUE(host->Open(extra));
    turn(0.5);
  }
  void TearDown() override {
    host.reset();
    EditorInHost::TearDown();
  }
  void turn(double seconds) {
    const double end = Now() + seconds;
    do {
      plugin.Block(host.get());
      host->Turn(0.02);
    } while (Now() < end);
  }
  // Turns until the editor has sent nothing for a second and a few turns:
  // what it sent has arrived, and the plug-in's answers have gone out. On a
  // loaded machine the editor's last messages come late, and one turn may
  // take longer than the second.
  void turnUntilQuiet() {
    const double end = Now() + 60;
    double last = Now();
    for (int turns = 0; (turns < 3 || Now() < last + 1.0) && Now() < end; ++turns) {
      if (!host->messages.empty()) {
        last = Now();
        turns = 0;
      }
      plugin.Block(host.get());
      host->Turn(0.02);
    }
  }
  // The editor's next factory program (the arrow right of the program's
  // name), waited for in the plug-in: the state it then saves, and the name
  // beside it. Empty when it did not arrive.
  std::vector<uint8_t> nextProgram(std::string* name = nullptr) {
    const std::vector<uint8_t> before = plugin.Saved();
    host->Click(275, 594);
    std::vector<uint8_t> after;
    if (!host->TurnUntil([&] {
          plugin.Block(host.get());
          after = plugin.Saved(name);
          return after != before;
        }))
      after.clear();
    putAwayFocusRing();
    return after;
  }
  // A click on the editor's background: the focus ring a click on a
  // control showed goes, so that pictures compare without it.
  void putAwayFocusRing() {
    host->Click(640, 10);
    host->Turn(0.2);
  }
  // Turns until the editor shows the picture, but for the level figure
  // (which depends on the chain's noise since the last reset).
  bool turnUntilShown(const plat::Bitmap& picture, Difference* d) {
    plat::Bitmap expected = picture;
    MaskLevel(&expected);
    return host->TurnUntil([&] {
      plugin.Block(host.get());
      plat::Bitmap shown = host->Pixels();
      MaskLevel(&shown);
      *d = Compare(shown, expected);
      return d->count == 0;
    });
  }
  UridMap urids;
  PluginHost plugin{&urids};
  std::unique_ptr<EditorHost> host;
};

TEST_F(EditorWithPlugIn, ADrawnCurveReachesThePlugInsStateAndARestoredOneTheEditor) {
  EditorHost& host = *this->host;
  const std::vector<uint8_t> before = plugin.Saved();
  ASSERT_FALSE(before.empty());
  const plat::Bitmap pictureBefore = host.Pixels();
  host.messages.clear();
  host.sent.clear();

  // A line drawn across the curve's area, in the upper half.
  host.PointTo(270, 140);
  turn(0.1);
  host.Press(true);
  for (int x = 270; x <= 340; x += 5) {
    host.PointTo(x, 140);
    turn(0.03);
  }
  host.Press(false);
  // The pointer leaves the area, which it lights while over it.
  host.PointTo(640, 10);
  putAwayFocusRing();
  std::vector<uint8_t> after;
  ASSERT_TRUE(host.TurnUntil([&] {
    plugin.Block(&host);
    after = plugin.Saved();
    return ProgramPart(after) != ProgramPart(before);
  })) << "the drawn curve did not reach the plug-in";
  turnUntilQuiet();
  after = plugin.Saved();
  EXPECT_EQ(after.size(), before.size());
  // The control values stay the ports': only the program part changed.
  EXPECT_TRUE(std::equal(before.end() - kValuesSize, before.end(), after.end() - kValuesSize));
  const plat::Bitmap pictureDrawn = host.Pixels();
  EXPECT_GT(Compare(pictureDrawn, pictureBefore).count, 0);
  // The host heard that the state changed: a session holding the drawn
  // curve counts as changed and is saved.
  EXPECT_GE(plugin.Notified(LV2_STATE__StateChanged), 1);
  plugin.notified.clear();

  // The session of before restored into the plug-in: the editor shows its
  // curve again, and sends nothing back. (The restore clears the peak
  // level, whose figure of silence then depends on the chain's noise.)
  ASSERT_TRUE(plugin.Restore(before));
  host.messages.clear();
  host.sent.clear();
  Difference d;
  ASSERT_TRUE(turnUntilShown(pictureBefore, &d))
      << "the restored curve did not reach the editor: " << Where(d) << ", "
      << Compare(host.Pixels(), pictureDrawn).count << " from the drawn one";
  turn(0.3);
  EXPECT_TRUE(SentEdits(urids, host.sent).empty());
  EXPECT_EQ(ProgramPart(plugin.Saved()), ProgramPart(before));
  // The host's own restore is nothing to tell it.
  EXPECT_EQ(plugin.Notified(LV2_STATE__StateChanged), 0);
}

// The texts that depend on the rate (the info line, the converted rate, the
// filters' frequencies) show the plug-in's, not the editor's starting one.
TEST_F(EditorWithPlugIn, ShowsThePlugInsSampleRate) {
  const plat::Bitmap atStart = StandaloneEditor();
  ASSERT_EQ(atStart.width(), kW);
  const int left = 105, top = 733, right = 365, bottom = 749;  // the info line
  EXPECT_TRUE(host->TurnUntil([&] {
    plugin.Block(host.get());
    const plat::Bitmap shown = host->Pixels();
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x)
        if ((shown.row(y)[x] & 0xFFFFFF) != (atStart.row(y)[x] & 0xFFFFFF)) return true;
    return false;
  })) << "the info line still shows the editor's own rate";
}

TEST_F(EditorWithPlugIn, TheEditorsNextProgramGoesOutOnceAsTheProgramAndShows) {
  EditorHost& host = *this->host;
  const std::vector<uint8_t> before = plugin.Saved();
  host.Turn(0.3);
  plat::Bitmap shownBefore = host.Pixels();
  MaskLevel(&shownBefore);
  host.writes.clear();
  host.messages.clear();
  host.sent.clear();
  // The arrow right of the program's name: the next factory program.
  host.Click(275, 594);
  ASSERT_TRUE(host.TurnUntil([&] { return !SentEdits(urids, host.sent).empty(); }))
      << "the program chosen was not sent";
  // The choice alone, not the program the editor shows, and no port: a host
  // that delivered ports before the message would play them without the
  // program's change.
  EXPECT_EQ(SentEdits(urids, host.sent),
            std::vector<std::string>{"urn:harshbloom:harshbloom#program"});
  size_t controlWrites = 0;
  for (const Write& w : host.writes)
    if (w.port >= kFirstControl && w.port < kFirstControl + 65) ++controlWrites;
  EXPECT_EQ(controlWrites, 0u);
  EXPECT_TRUE(host.touches.empty());
  // The plug-in holds the program; the editor shows it, before and after
  // the plug-in tells it the program, and sends nothing more.
  std::vector<uint8_t> after;
  std::string name;
  ASSERT_TRUE(host.TurnUntil([&] {
    plugin.Block(&host);
    after = plugin.Saved(&name);
    return after != before;
  }));
  EXPECT_EQ(name, "Soft Compressor");
  for (int i = 0; i < 20; ++i) {
    plugin.Block(&host);
    host.Turn(0.02);
  }
  EXPECT_EQ(SentEdits(urids, host.sent),
            std::vector<std::string>{"urn:harshbloom:harshbloom#program"});
  plat::Bitmap shownAfter = host.Pixels();
  MaskLevel(&shownAfter);
  EXPECT_GT(Compare(shownAfter, shownBefore).count, 0) << "the editor still shows the old program";
}

// The program's name goes both ways with the state: the editor's program
// becomes the name the host saves, and a state the host restores (its
// preset menu, a session) shows its program in the editor's program row,
// as the same program chosen in the editor shows.
TEST_F(EditorWithPlugIn, TheProgramsNameGoesBothWays) {
  EditorHost& host = *this->host;
  std::string firstName, nextName;
  const std::vector<uint8_t> first = plugin.Saved(&firstName);
  const plat::Bitmap firstPicture = host.Pixels();
  EXPECT_EQ(firstName, "Initial Preset (Single-Band)");
  // The editor's next program: the plug-in takes its name too.
  const std::vector<uint8_t> next = nextProgram(&nextName);
  ASSERT_FALSE(next.empty());
  EXPECT_EQ(nextName, "Soft Compressor");
  turn(0.3);
  const plat::Bitmap nextPicture = host.Pixels();

  // The host restores one program, then the other, as its preset menu
  // does: each time the editor shows what it showed with that program.
  struct Case {
    const std::vector<uint8_t>* state;
    const std::string* name;
    const plat::Bitmap* picture;
  } cases[] = {{&first, &firstName, &firstPicture}, {&next, &nextName, &nextPicture}};
  for (const Case& c : cases) {
    SCOPED_TRACE(*c.name);
    ASSERT_TRUE(plugin.Restore(*c.state, *c.name));
    host.messages.clear();
  host.sent.clear();
    Difference d;
    EXPECT_TRUE(turnUntilShown(*c.picture, &d)) << Where(d);
    turn(0.3);
    EXPECT_TRUE(SentEdits(urids, host.sent).empty()) << "the editor sent the restored program back";
  }

  // A name of no factory program (a session's own) names the program the
  // editor shows, and the plug-in keeps it.
  ASSERT_TRUE(plugin.Restore(first, "Live Set Intro"));
  turn(0.5);
  EXPECT_FALSE(SameProgramRow(host.Pixels(), firstPicture));
  std::string kept;
  plugin.Saved(&kept);
  EXPECT_EQ(kept, "Live Set Intro");
}


// A host that runs its plug-ins only while it plays opens the editor while
// stopped: it tells the editor every port's value, and the plug-in's state
// comes only with the next block. The port values must not make the editor
// put its own program (the start program's curve and name) in place of the
// plug-in's.
TEST_F(EditorWithPlugIn, PortValuesGivenAtOpeningLeaveThePlugInsProgramAlone) {
  const std::vector<uint8_t> start = plugin.Saved();
  // The next factory program, chosen in a first editor: the plug-in holds
  // it.
  const std::vector<uint8_t> program = nextProgram();
  ASSERT_FALSE(program.empty());
  ASSERT_NE(ProgramPart(program), ProgramPart(start));
  // The host's ports showing the plug-in's program (as after a session of
  // it was opened).
  std::vector<Write> ports;
  for (int i = 0; i < 65; ++i) {
    double v;
    memcpy(&v, program.data() + program.size() - kValuesSize + 8 * i, sizeof v);
    ports.push_back({static_cast<uint32_t>(kFirstControl + i),
                     IFxLv2::PortValue(HarshbloomLv2::controls()[i], v, 0.0)});
  }
  this->host.reset();

  // A second editor, while the host is stopped.
  EditorHost second(mDpy);
  const LV2_Feature* extra[] = {&urids.feature, nullptr};
  ASSERT_TRUE(second.Open(extra));
  for (const Write& w : ports) second.PortEvent(w.port, w.value);
  second.Turn(0.5);
  EXPECT_TRUE(SentEdits(urids, second.sent).empty()) << "the editor sent its own program";
  // The host plays again: the plug-in still holds its program.
  for (int i = 0; i < 20; ++i) {
    plugin.Block(&second);
    second.Turn(0.02);
  }
  EXPECT_EQ(ProgramPart(plugin.Saved()), ProgramPart(program));
}

TEST_F(EditorWithPlugIn, TheMaxLevelShowsWhatThePlugInPlayed) {
  turn(0.3);
  const plat::Bitmap quiet = host->Pixels();
  // A sine through the plug-in: its peak (about -6 dB) replaces the figure
  // of silence.
  plugin.tone = 0.5;
  EXPECT_TRUE(host->TurnUntil([&] {
    plugin.Block(host.get());
    return !SameLevel(host->Pixels(), quiet);
  })) << "the editor does not show the plug-in's peak";

  // Silence, then the Reset button beside the figure: the plug-in's peak
  // goes back to 0 too, so the tone's figure goes and never shows again
  // (the chain's fading tail leaves a much lower one).
  turn(0.3);
  const plat::Bitmap loud = host->Pixels();
  plugin.tone = 0;
  turn(0.3);
  host->Click(429, 740, [this](double s) { turn(s); });
  EXPECT_TRUE(host->TurnUntil([&] {
    plugin.Block(host.get());
    return !SameLevel(host->Pixels(), loud);
  })) << "the Reset did not clear the figure";
  bool cameBack = false;
  const double until = Now() + 1.5;
  while (Now() < until && !cameBack) {
    plugin.Block(host.get());
    host->Turn(0.02);
    cameBack = SameLevel(host->Pixels(), loud);
  }
  EXPECT_FALSE(cameBack) << "the plug-in's old peak came back after the Reset";

  // The scope page, first in silence, then with the tone: the plug-in's
  // signal draws.
  const plat::Bitmap plugPage = host->Pixels();
  host->Click(322, 795, [this](double s) { turn(s); });
  ASSERT_TRUE(host->TurnUntil([&] {
    plugin.Block(host.get());
    return Compare(host->Pixels(), plugPage).count > 100000;
  })) << "the scope page did not open";
  turn(1.0);
  const plat::Bitmap flat = host->Pixels();
  plugin.tone = 0.5;
  Difference d;
  EXPECT_TRUE(host->TurnUntil([&] {
    plugin.Block(host.get());
    d = Compare(host->Pixels(), flat);
    return d.count > 2000;
  })) << "the scope does not show the plug-in's signal: " << d.count << " pixels changed";
}

// A host that gives the editor the plug-in's instance (and its rate): the
// editor shows the plug-in's program, its name and its rate at once, before
// the plug-in has run a block (hosts that run a plug-in only while playing
// or monitoring), and sends no program of its own over it; the pictures
// only the plug-in draws come with its first block.
TEST_F(EditorWithPlugIn, GivenTheInstanceItShowsTheProgramBeforeAnyBlock) {
  std::string name;
  const std::vector<uint8_t> next = nextProgram(&name);
  ASSERT_FALSE(next.empty());
  turn(0.3);
  const plat::Bitmap shown = host->Pixels();
  host.reset();

  PluginHost stopped(&urids);
  ASSERT_TRUE(stopped.ok());
  ASSERT_TRUE(stopped.Restore(next, name));
  LV2_Extension_Data_Feature data = {stopped.descriptor()->extension_data};
  LV2_Feature instance = {LV2_INSTANCE_ACCESS_URI, stopped.handle()};
  LV2_Feature access = {LV2_DATA_ACCESS_URI, &data};
  float rate = float(kPlugRate);
  LV2_Options_Option opts[] = {{LV2_OPTIONS_INSTANCE, 0, urids(LV2_PARAMETERS__sampleRate),
                                sizeof rate, urids(LV2_ATOM__Float), &rate},
                               {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
  LV2_Feature options = {LV2_OPTIONS__options, opts};
  const LV2_Feature* extra[] = {&urids.feature, &instance, &access, &options, nullptr};
  host.reset(new EditorHost(mDpy));
  ASSERT_TRUE(host->Open(extra));
  plat::Bitmap expected = shown;
  MaskLevel(&expected);
  MaskPictures(&expected);
  Difference d;
  plat::Bitmap before;
  EXPECT_TRUE(host->TurnUntil([&] {
    before = host->Pixels();
    plat::Bitmap now = before;
    MaskLevel(&now);
    MaskPictures(&now);
    d = Compare(now, expected);
    return d.count == 0;
  })) << Where(d);
  EXPECT_TRUE(SentEdits(urids, host->sent).empty()) << "the editor sent a program of its own";
  // A block: the pictures, and nothing else of the program changes.
  EXPECT_TRUE(host->TurnUntil([&] {
    stopped.Block(host.get());
    d = Compare(host->Pixels(), before);
    return d.count > 0;
  })) << "no pictures after a block";
  plat::Bitmap now = host->Pixels();
  MaskLevel(&now);
  MaskPictures(&now);
  EXPECT_EQ(Compare(now, expected).count, 0);
}

// A popped-up menu of ours shown over the screen, as its position and size
// in screen pixels; false when none shows.
// The server is held meanwhile: a window closed between the listing and
// the question would otherwise be an X error, which ends the process.
bool FindMenu(Display* d, XWindowAttributes* menu) {
  ::Window root, parent, *children = nullptr;
  unsigned n = 0;
  XGrabServer(d);
  if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) {
    XUngrabServer(d);
    XSync(d, False);
    return false;
  }
  bool found = false;
  for (unsigned i = 0; i < n && !found; ++i) {
    XWindowAttributes a;
    found = XGetWindowAttributes(d, children[i], &a) && a.override_redirect &&
            a.map_state == IsViewable && a.height > 100;
    if (found) *menu = a;
  }
  XUngrabServer(d);
  XSync(d, False);
  if (children) XFree(children);
  return found;
}

// While a menu shows, the host's thread turns inside it: the user's clicks
// come from another connection, on a thread of their own.
TEST_F(EditorInHost, AMenuShowsOverTheScreenAndItsChoiceWritesThePort) {
  struct Case {
    const char* what;
    bool choose;  // the second item, else a press outside every window
    std::vector<std::pair<uint32_t, float>> writes;
  };
  // The first filter's type: port 34, RBJ LowPass at the start.
  const Case cases[] = {{"an item", true, {{34, 1.0f}}}, {"outside", false, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EditorHost host(mDpy);
    ASSERT_TRUE(host.Open());
    host.Turn(0.3);
    int ox = 0, oy = 0;
    ::Window child;
    XTranslateCoordinates(mDpy, host.parent(), DefaultRootWindow(mDpy), 0, 0, &ox, &oy, &child);
    std::atomic<bool> shown{false}, gone{false};
    std::thread user([&] {
      Display* d = XOpenDisplay(nullptr);
      XTestFakeMotionEvent(d, -1, ox + 64, oy + 422, CurrentTime);
      XTestFakeButtonEvent(d, 1, True, CurrentTime);
      XTestFakeButtonEvent(d, 1, False, CurrentTime);
      XSync(d, False);
      XWindowAttributes menu = {};
      const double end = Now() + 20;
      while (!(shown = FindMenu(d, &menu)) && Now() < end) {
        const timespec pause = {0, 20 * 1000 * 1000};
        nanosleep(&pause, nullptr);
      }
      if (c.choose)
        XTestFakeMotionEvent(d, -1, menu.x + 30, menu.y + menu.height * 3 / 24, CurrentTime);
      else
        XTestFakeMotionEvent(d, -1, 1500, 1100, CurrentTime);
      XSync(d, False);
      const timespec settle = {0, 200 * 1000 * 1000};
      nanosleep(&settle, nullptr);
      XTestFakeButtonEvent(d, 1, True, CurrentTime);
      XTestFakeButtonEvent(d, 1, False, CurrentTime);
      XSync(d, False);
      const double end2 = Now() + 20;
      while (!(gone = !FindMenu(d, &menu)) && Now() < end2) {
        const timespec pause = {0, 20 * 1000 * 1000};
        nanosleep(&pause, nullptr);
      }
      XCloseDisplay(d);
    });
    host.TurnUntil([&] { return gone.load(); }, 45);
    user.join();
    EXPECT_TRUE(shown.load()) << "no menu showed";
    EXPECT_TRUE(gone.load()) << "the menu stayed";
    std::vector<std::pair<uint32_t, float>> writes;
    for (const Write& w : host.writes) writes.push_back({w.port, w.value});
    EXPECT_EQ(writes, c.writes);
  }
}

// A folder of the test's own, removed with what it holds.
struct Scratch {
  std::string dir;
  Scratch() {
    char name[] = "/tmp/hb_editor_XXXXXX";
    dir = mkdtemp(name) ? name : "";
  }
  ~Scratch() {
    if (!dir.empty() && system(("rm -rf '" + dir + "'").c_str()) != 0) perror(dir.c_str());
  }
  std::string path(const std::string& n) const { return dir + "/" + n; }
};

// A program file of factory program 12 with two values moved, and what a
// plug-in holds once it has read it over its first program: its values,
// curve and name.
struct ProgramFile {
  std::string path;
  std::vector<uint8_t> chunk;
  std::string name;
  explicit ProgramFile(const std::string& where) : path(where) {
    namespace Tags = Rawnfield::Harshbloom;
    std::unique_ptr<Harshbloom> made(MakePlug());
    made->RestorePreset(12);
    made->SetParameterFromGUI(Tags::kVolume, 0.7);
    made->SetParameterFromGUI(Tags::kFilterCutoff, 0.42);
    made->ModifyCurrentPreset("From A File");
    if (!made->saveProgramFile(path).done) return;
    std::unique_ptr<Harshbloom> read(MakePlug());
    read->RestorePreset(0);
    if (!read->loadProgramFile(path).done) return;
    ByteChunk c;
    read->SerializeState(&c);
    chunk.assign(c.GetBytes(), c.GetBytes() + c.Size());
    name = read->GetPresetName(read->GetCurrentPresetIdx());
  }
};

// The values and the curve of a state chunk: what the program sounds like.
std::vector<uint8_t> Sound(const std::vector<uint8_t>& chunk) {
  const size_t curve = 8 * 512;
  return chunk.size() > kValuesSize + curve
             ? std::vector<uint8_t>(chunk.end() - kValuesSize - curve, chunk.end())
             : chunk;
}

// A program file set through the host's own control for it (Ardour's
// "Program File") while the editor is open: the editor shows it, and
// clicking through the pages leaves it in the plug-in, only the page kept.
TEST_F(EditorWithPlugIn, AProgramFileFromTheHostStaysWhenThePagesAreClicked) {
  Scratch dir;
  const ProgramFile file(dir.path("heavy.rn"));
  ASSERT_FALSE(file.chunk.empty());
  plugin.HostSetPath("urn:harshbloom:harshbloom#programFile", file.path);
  std::vector<uint8_t> saved;
  std::string name;
  ASSERT_TRUE(host->TurnUntil([&] {
    plugin.Block(host.get());
    saved = plugin.Saved(&name);
    return name == file.name;
  })) << "the plug-in did not read the file";
  EXPECT_EQ(Sound(saved), Sound(file.chunk));
  turn(0.5);
  host->messages.clear();
  host->sent.clear();
  // The scope page, then the plug-in page again.
  host->Click(322, 795, [this](double s) { turn(s); });
  turn(0.5);
  host->Click(242, 795, [this](double s) { turn(s); });
  turn(0.5);
  saved = plugin.Saved(&name);
  EXPECT_EQ(name, file.name);
  EXPECT_EQ(Sound(saved), Sound(file.chunk)) << "the editor put its own program back";
  // Only the pages travelled.
  EXPECT_EQ(SentEdits(urids, host->sent),
            (std::vector<std::string>{"urn:harshbloom:harshbloom#view",
                                      "urn:harshbloom:harshbloom#view"}));
}

// A zenity of the test's own: it writes its arguments to a log and answers
// a file panel with a path.
struct FakeZenity {
  Scratch dir;
  std::string log = dir.path("zenity.log");
  std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
  explicit FakeZenity(const std::string& answer) {
    const std::string script = dir.path("zenity");
    FILE* f = fopen(script.c_str(), "w");
    fprintf(f,
            "#!/bin/sh\n"
            "printf '%%s\\n' \"$*\" >> '%s'\n"
            "case \"$1\" in --help-*) echo '  --confirm-overwrite  --icon-name'; exit 0;; esac\n"
            "case \"$*\" in *--file-selection*) echo '%s'; exit 0;; esac\n"
            "exit 0\n",
            log.c_str(), answer.c_str());
    fclose(f);
    chmod(script.c_str(), 0755);
    setenv("PATH", (dir.dir + ":" + oldPath).c_str(), 1);
  }
  ~FakeZenity() { setenv("PATH", oldPath.c_str(), 1); }
  std::string Said() const {
    std::string s;
    if (FILE* f = fopen(log.c_str(), "r")) {
      char buf[4096];
      for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) s.append(buf, n);
      fclose(f);
    }
    return s;
  }
};

// The program row's Load: the file chosen goes to the plug-in, which reads
// it and sends the program back; the panel is the host window's (it stays
// above it). A file that cannot be read shows why, in a box above the
// host's window too, and changes nothing.
TEST_F(EditorWithPlugIn, AFileOpenedInTheEditorGoesToThePlugIn) {
  Scratch dir;
  const ProgramFile file(dir.path("heavy.rn"));
  ASSERT_FALSE(file.chunk.empty());
  const std::string attach = "--attach=" + std::to_string(host->parent());
  {
    FakeZenity zenity(file.path);
    host->messages.clear();
  host->sent.clear();
    host->Click(317, 592, [this](double s) { turn(s); });
    std::string name;
    std::vector<uint8_t> saved;
    ASSERT_TRUE(host->TurnUntil([&] {
      plugin.Block(host.get());
      saved = plugin.Saved(&name);
      return name == file.name;
    })) << zenity.Said();
    EXPECT_EQ(Sound(saved), Sound(file.chunk));
    EXPECT_EQ(SentEdits(urids, host->sent),
              std::vector<std::string>{"urn:harshbloom:harshbloom#programFile"});
    EXPECT_NE(zenity.Said().find("--file-selection"), std::string::npos) << zenity.Said();
    EXPECT_NE(zenity.Said().find(attach), std::string::npos) << zenity.Said();
  }
  {
    FakeZenity zenity(dir.path("nowhere.rn"));
    const std::vector<uint8_t> before = plugin.Saved();
    turn(0.5);
    host->PointTo(10, 10);
    turn(0.2);
    host->Click(317, 592, [this](double s) { turn(s); });
    ASSERT_TRUE(host->TurnUntil([&] {
      plugin.Block(host.get());
      return zenity.Said().find("--error") != std::string::npos;
    })) << "no message showed: " << zenity.Said();
    const std::string said = zenity.Said();
    EXPECT_NE(said.find("nowhere.rn"), std::string::npos) << said;
    EXPECT_NE(said.substr(said.find("--error")).find(attach), std::string::npos) << said;
    EXPECT_EQ(Sound(plugin.Saved()), Sound(before));
  }
}

// The plug-in sends its meters while the editor is open, and stops when it
// closes.
TEST_F(EditorWithPlugIn, MetersStopWhenTheEditorCloses) {
  const char* meters = "urn:harshbloom:harshbloom#Meters";
  turn(0.5);
  plugin.notified.clear();
  turn(0.5);
  EXPECT_GT(plugin.Notified(meters), 10);
  // What the editor says as it closes reaches the plug-in with the next
  // block, as a host passes it on.
  host->Close();
  plugin.Block(host.get());
  host.reset();
  plugin.notified.clear();
  for (int i = 0; i < 50; ++i) plugin.Block(nullptr);
  EXPECT_EQ(plugin.Notified(meters), 0);
}

// Messages that lie about their sizes, handed to the editor as a host
// might: it reads none past its buffer (each buffer is exactly as long as
// the host says) and shows what it showed.
TEST_F(EditorWithPlugIn, HostileMessagesLeaveTheEditorAsItWas) {
  turn(0.5);
  const plat::Bitmap before = host->Pixels();
  auto u32 = [](std::vector<uint8_t>& b, uint32_t v) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&v);
    b.insert(b.end(), p, p + 4);
  };
  // An object of a type (a patch:Set of a property, or one of the plug-in's
  // notifications) whose value claims `claimed` bytes and holds `held`.
  auto object = [&](const char* type, const char* key, const char* valueType, uint32_t claimed,
                    uint32_t held) {
    std::vector<uint8_t> body;
    u32(body, 0);
    u32(body, urids(type));
    const bool set = !strcmp(type, LV2_PATCH__Set);
    if (set) {
      u32(body, urids(LV2_PATCH__property));
      u32(body, 0);
      u32(body, 4);
      u32(body, urids(LV2_ATOM__URID));
      u32(body, urids(key));
      u32(body, 0);
    }
    u32(body, urids(set ? LV2_PATCH__value : key));
    u32(body, 0);
    u32(body, claimed);
    u32(body, urids(valueType));
    body.resize(body.size() + held, 0x41);
    std::vector<uint8_t> atom;
    u32(atom, uint32_t(body.size()));
    u32(atom, urids(LV2_ATOM__Object));
    atom.insert(atom.end(), body.begin(), body.end());
    return atom;
  };
  const char* program = "urn:harshbloom:harshbloom#Program";
  const char* metersEvent = "urn:harshbloom:harshbloom#Meters";
  struct Case {
    const char* what;
    std::vector<uint8_t> atom;
    uint32_t size;  // as the host says; 0: the atom's own
  };
  std::vector<Case> cases = {
      {"a state claiming more than it holds",
       object(program, "urn:harshbloom:harshbloom#state", LV2_ATOM__Chunk, 100000, 64), 0},
      {"meters claiming more than they hold",
       object(metersEvent, "urn:harshbloom:harshbloom#meters", LV2_ATOM__Vector, 40000, 24), 0},
      {"a message without its end",
       object(LV2_PATCH__Set, "urn:harshbloom:harshbloom#message", LV2_ATOM__String, 16, 16), 0},
      {"a property claiming 0xFFFFFFF0 bytes",
       object(program, "urn:harshbloom:harshbloom#state", LV2_ATOM__Chunk, 0xFFFFFFF0u, 8), 0},
      {"an atom longer than the host's buffer",
       object(program, "urn:harshbloom:harshbloom#state", LV2_ATOM__Chunk, 64, 64), 40},
      {"less than an atom's header", {1, 2, 3}, 3},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint32_t size = c.size ? c.size : uint32_t(c.atom.size());
    // Exactly the bytes the host says it hands over.
    std::vector<uint8_t> exact(c.atom.begin(), c.atom.begin() + std::min<size_t>(size, c.atom.size()));
    host->PortEventRaw(kNotifyPort, size, urids(LV2_ATOM__eventTransfer), exact.data());
    host->Turn(0.1);
  }
  host->Turn(0.3);
  plat::Bitmap after = host->Pixels(), want = before;
  MaskLevel(&after);
  MaskLevel(&want);
  EXPECT_EQ(Compare(after, want).count, 0);
}

// Bytes this process has written (to the X server, for the most part)
// since it started.
long long BytesWritten() {
  FILE* f = fopen("/proc/self/io", "r");
  if (!f) return -1;
  char line[128];
  long long n = -1;
  while (fgets(line, sizeof line, f))
    if (sscanf(line, "wchar: %lld", &n) == 1) break;
  fclose(f);
  return n;
}

// At rest (the plug-in playing silence, nothing moving) the editor sends
// the X server next to nothing: no picture goes out again unchanged.
TEST_F(EditorWithPlugIn, AtRestItSendsTheServerNextToNothing) {
  turn(2.0);
  const long long before = BytesWritten();
  ASSERT_GE(before, 0);
  const double start = Now();
  turn(3.0);
  const double seconds = Now() - start;
  const long long sent = BytesWritten() - before;
  // One picture of the editor is 2 MB; the host's own idle calls and the
  // editor's word that it is open are a few kilobytes a second.
  EXPECT_LT(double(sent) / seconds, 20000.0) << sent << " bytes in " << seconds << " s";
}

// A connection to the display lost under an open editor (the server ends
// the editor's client): the editor says it has closed, the host closes it
// and goes on, and opens a new one.
TEST_F(EditorInHost, ALostConnectionEndsTheEditorNotTheHost) {
  EditorHost host(mDpy);
  ASSERT_TRUE(host.Open());
  host.Turn(0.3);
  ASSERT_FALSE(host.closedItself);
  XKillClient(mDpy, reinterpret_cast<XID>(host.widget()));
  XSync(mDpy, False);
  EXPECT_TRUE(host.TurnUntil([&] { return host.closedItself; }, 10));
  host.Close();
  EditorHost again(mDpy);
  ASSERT_TRUE(again.Open());
  ShowStartPictures(again);
  again.Turn(0.5);
  EXPECT_FALSE(again.closedItself);
  plat::Bitmap shown = again.Pixels(), editor = StandaloneEditor();
  MaskLevel(&shown);
  MaskLevel(&editor);
  EXPECT_EQ(Compare(shown, editor).count, 0);
}

}  // namespace

namespace {

// The size of the editor's window on the X server.
std::pair<int, int> WidgetSize(Display* dpy, LV2UI_Widget widget) {
  ::Window root;
  int x, y;
  unsigned w = 0, h = 0, border, depth;
  XGetGeometry(dpy, ::Window(reinterpret_cast<uintptr_t>(widget)), &root, &x, &y, &w, &h, &border,
               &depth);
  return {int(w), int(h)};
}

}  // namespace

// The editor's size: the user's choice, else the host's ui:scaleFactor, else
// the desktop's settings; the largest that fits the screen (1600 x 1200
// here, where 1.25 is the largest step). The host is asked for that size.
TEST_F(EditorInHost, TheChoiceTheHostsScaleOrTheDesktopsSizeTheEditor) {
  struct Case {
    const char* name;
    float scaleFactor;  // 0: not given
    const char* env;    // NAME=value, or null
    const char* choice;  // kept in the settings folder, or null
    double scale;
  };
  const Case cases[] = {
      {"nothing said", 0, nullptr, nullptr, 1.0},
      {"the host's", 1.25f, nullptr, nullptr, 1.25},
      {"the host's, held to the screen", 3.0f, nullptr, nullptr, 1.25},
      {"the host's before the desktop's", 0.75f, "QT_SCALE_FACTOR=1.25", nullptr, 0.75},
      {"the desktop's", 0, "QT_SCALE_FACTOR=1.25", nullptr, 1.25},
      {"the desktop's GDK_SCALE, held to the screen", 0, "GDK_SCALE=2", nullptr, 1.25},
      {"the choice before the host's", 1.25f, nullptr, "0.75", 0.75},
      {"a choice of no use", 1.25f, nullptr, "huge", 1.25},
  };
  UridMap urids;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    unsetenv("GDK_SCALE");
    unsetenv("QT_SCALE_FACTOR");
    if (c.env) putenv(const_cast<char*>(c.env));
    const std::string folder = mConfig->path("config") + "/Harshbloom";
    std::filesystem::remove_all(folder);
    if (c.choice) {
      std::filesystem::create_directories(folder);
      writeText(folder + "/plugin-editor.ini", std::string("[editor]\nscale=") + c.choice + "\n");
    }
    float factor = c.scaleFactor;
    LV2_Options_Option opts[] = {{LV2_OPTIONS_INSTANCE, 0, urids(LV2_UI__scaleFactor),
                                  sizeof factor, urids(LV2_ATOM__Float), &factor},
                                 {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
    if (!c.scaleFactor) opts[0] = opts[1];
    LV2_Feature options = {LV2_OPTIONS__options, opts};
    const LV2_Feature* extra[] = {&urids.feature, &options, nullptr};
    EditorHost host(mDpy);
    ASSERT_TRUE(host.Open(extra));
    host.Turn(0.2);
    const std::pair<int, int> size(int(floor(kW * c.scale + 0.5)), int(floor(kH * c.scale + 0.5)));
    EXPECT_EQ(host.size(), size);
    // The window fills the host's (650 x 830) where the editor is smaller.
    EXPECT_EQ(WidgetSize(mDpy, host.widget()),
              std::make_pair(std::max(size.first, kW), std::max(size.second, kH)));
  }
  unsetenv("GDK_SCALE");
  unsetenv("QT_SCALE_FACTOR");
}

// A host's window made larger than the editor: the editor in its middle,
// the rest in the editor's background colour; made smaller again, the
// editor keeps its size.
TEST_F(EditorInHost, AHostWindowLargerThanTheEditorShowsItCentred) {
  EditorHost host(mDpy);
  ASSERT_TRUE(host.Open());
  ShowStartPictures(host);
  host.Turn(0.3);
  XResizeWindow(mDpy, host.parent(), 900, 1000);
  XSync(mDpy, False);
  plat::Bitmap editor = StandaloneEditor();
  MaskLevel(&editor);
  Difference d;
  const bool centred = host.TurnUntil([&] {
    if (WidgetSize(mDpy, host.widget()) != std::make_pair(900, 1000)) return false;
    plat::Bitmap shown = Grab(mDpy, host.parent(), 125, 85, kW, kH);
    MaskLevel(&shown);
    d = Compare(shown, editor);
    return d.count == 0;
  }, 10);
  EXPECT_TRUE(centred) << Where(d);
  const plat::Bitmap corners = Grab(mDpy, host.parent(), 0, 0, 900, 1000);
  for (const auto& p : {std::make_pair(3, 3), std::make_pair(896, 996), std::make_pair(124, 500),
                        std::make_pair(450, 84), std::make_pair(776, 500), std::make_pair(450, 916)})
    EXPECT_EQ(corners.row(p.second)[p.first] & 0xFFFFFF, 0x0C0D10u) << p.first << "," << p.second;
  XResizeWindow(mDpy, host.parent(), 500, 500);
  XSync(mDpy, False);
  host.Turn(0.3);
  EXPECT_EQ(WidgetSize(mDpy, host.widget()), std::make_pair(kW, kH));
}

namespace {

// A key pressed and released on the keyboard, with Control held for ctrl.
void TypeKey(Display* dpy, KeySym sym, bool ctrl = false) {
  const KeyCode control = XKeysymToKeycode(dpy, XK_Control_L), key = XKeysymToKeycode(dpy, sym);
  if (ctrl) XTestFakeKeyEvent(dpy, control, True, CurrentTime);
  XTestFakeKeyEvent(dpy, key, True, CurrentTime);
  XTestFakeKeyEvent(dpy, key, False, CurrentTime);
  if (ctrl) XTestFakeKeyEvent(dpy, control, False, CurrentTime);
  XSync(dpy, False);
}

struct HostKey {
  KeyCode code;
  bool control;
  bool forwarded;  // sent on by a client, not typed at this window
};

// The key presses the host's window got since last asked.
std::vector<HostKey> KeysAtHost(Display* dpy, ::Window w) {
  std::vector<HostKey> keys;
  XEvent e;
  while (XCheckWindowEvent(dpy, w, KeyPressMask | KeyReleaseMask, &e))
    if (e.type == KeyPress)
      keys.push_back({KeyCode(e.xkey.keycode), (e.xkey.state & ControlMask) != 0,
                      e.xkey.send_event != 0});
  return keys;
}

}  // namespace

// The editor takes the keyboard only once one of its controls has the
// focus; the keys it then does not use (Space on a knob, the host's
// shortcuts) go on to the host's window, the ones it uses stay, and Escape
// gives the keyboard back to the host.
TEST_F(EditorInHost, KeysTheEditorDoesNotUseReachTheHost) {
  EditorHost host(mDpy);
  XSelectInput(mDpy, host.parent(), KeyPressMask | KeyReleaseMask);
  XSetInputFocus(mDpy, host.parent(), RevertToParent, CurrentTime);
  XSync(mDpy, False);
  ASSERT_TRUE(host.Open());
  const ::Window editor = ::Window(reinterpret_cast<uintptr_t>(host.widget()));
  host.Turn(0.3);
  // The input volume's knob, found by what a port event moves.
  host.PortEvent(kInputVolumePort, -20.0f);
  host.Turn(0.3);
  const plat::Bitmap low = host.Pixels();
  host.PortEvent(kInputVolumePort, -3.0f);
  Difference knob;
  ASSERT_TRUE(host.TurnUntil([&] {
    knob = Compare(host.Pixels(), low);
    return knob.count > 0;
  }));
  const KeyCode space = XKeysymToKeycode(mDpy, XK_space), s = XKeysymToKeycode(mDpy, XK_s);

  // Before the editor has the focus, keys are the host's alone.
  TypeKey(mDpy, XK_space);
  host.Turn(0.3);
  std::vector<HostKey> keys = KeysAtHost(mDpy, host.parent());
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].code, space);
  EXPECT_FALSE(keys[0].forwarded);

  host.Click((knob.left + knob.right) / 2, knob.top + 8);
  ::Window focus = 0;
  int revert = 0;
  ASSERT_TRUE(host.TurnUntil([&] {
    XGetInputFocus(mDpy, &focus, &revert);
    return focus == editor;
  }, 10)) << "a click on a knob did not give the editor the keyboard";
  KeysAtHost(mDpy, host.parent());
  host.writes.clear();

  // The arrow steps the knob: the editor's key, not the host's.
  TypeKey(mDpy, XK_Right);
  ASSERT_TRUE(host.TurnUntil([&] { return !host.writes.empty(); }, 10))
      << "the arrow did not step the focused knob";
  EXPECT_EQ(host.writes.back().port, kInputVolumePort);
  // Space and the host's Ctrl+S: the editor has no use for them.
  TypeKey(mDpy, XK_space);
  TypeKey(mDpy, XK_s, true);
  ASSERT_TRUE(host.TurnUntil([&] {
    for (const HostKey& k : KeysAtHost(mDpy, host.parent())) keys.push_back(k);
    return keys.size() >= 3;
  }, 10)) << "the keys the editor does not use did not reach the host";
  host.Turn(0.3);
  for (const HostKey& k : KeysAtHost(mDpy, host.parent())) keys.push_back(k);
  ASSERT_EQ(keys.size(), 3u) << "the host got a key the editor used";
  EXPECT_EQ(keys[1].code, space);
  EXPECT_FALSE(keys[1].control);
  EXPECT_TRUE(keys[1].forwarded);
  EXPECT_EQ(keys[2].code, s);
  EXPECT_TRUE(keys[2].control);
  EXPECT_TRUE(keys[2].forwarded);

  // Escape: the keyboard goes back to the host. (A key typed with the
  // pointer over the editor still comes to it first, as X gives it, and
  // goes on.)
  TypeKey(mDpy, XK_Escape);
  ASSERT_TRUE(host.TurnUntil([&] {
    XGetInputFocus(mDpy, &focus, &revert);
    return focus == host.parent();
  }, 10)) << "Escape did not give the keyboard back";
  KeysAtHost(mDpy, host.parent());
  const size_t written = host.writes.size();
  TypeKey(mDpy, XK_Right);
  host.Turn(0.3);
  keys = KeysAtHost(mDpy, host.parent());
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].code, XKeysymToKeycode(mDpy, XK_Right));
  EXPECT_EQ(host.writes.size(), written) << "the knob stepped without the focus";
}
