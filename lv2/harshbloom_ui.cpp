// The plug-in's editor inside a host: the editor the standalone program
// shows, in a window that is a child of the host's, turned by the host's
// idle calls. The editor shows a copy of the effect (its model) that only
// the plug-in feeds: the host's port events move its controls, and the
// plug-in's messages bring its program (curve, name, settings), its files'
// answers and its meters. What the user does travels back, and nothing
// else: a knob as a port write (with the gesture's start and end), each
// other edit as a message of its own (a drawn curve, a curve action, a
// factory program, a name, a file to read, the pages and scope settings,
// a Reset of the peaks). The editor never sends the program it shows, so
// what the host or the plug-in changed meanwhile stays.
//
// Every message read here is checked against the bytes that hold it.

#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/core/lv2.h>
#include <lv2/data-access/data-access.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/state/state.h>
#include <lv2/patch/patch.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Harshbloom.h"
#include "HarshbloomEditor.h"
#include "HarshbloomLv2.h"
#include "IFxLv2Atoms.h"
#include "IGraphicsDesktop.h"
#include "IGraphicsScale.h"
#include "pix.h"
#include "platform/app.h"
#include "platform/desktop_scale.h"
#include "platform/embed.h"
#include "platform/window.h"
#include "platform/workspace.h"
#include "shim-ini.h"
#include "shim-menu.h"

namespace {

using namespace HarshbloomLv2;

// What the host may offer beyond the editor's needs: the plug-in's own
// instance and its extensions (LV2's optional shortcut), the rate.
struct HostExtras {
  LV2_Handle instance = nullptr;
  const LV2_Extension_Data_Feature* dataAccess = nullptr;
  double rate = 0;  // 0: not given
  double scaleFactor = 0;  // the host's ui:scaleFactor; 0: not given
};

// The editor's size chosen in its menu, kept for every session of the
// plug-in's editor in the user's settings folder ("" when there is none).
std::string ChoiceFile() {
  const std::string folder = plat::userConfigFolder();
  return folder.empty() ? folder : folder + "/Harshbloom/plugin-editor.ini";
}

double ReadScaleChoice() {
  const std::string path = ChoiceFile();
  if (path.empty()) return 0.0;
  char text[64] = "";
  GetPrivateProfileString("editor", "scale", "auto", text, sizeof text, path.c_str());
  return IGraphicsScale::Parse(text);
}

void SaveScaleChoice(double choice) {
  const std::string path = ChoiceFile();
  if (path.empty()) return;
  // The folder and its parents, as the standalone program makes them.
  for (size_t pos = 1; pos < path.size(); ++pos)
    if (path[pos] == '/') mkdir(path.substr(0, pos).c_str(), 0700);
  if (!WritePrivateProfileString("editor", "scale", IGraphicsScale::Format(choice).c_str(),
                                 path.c_str()))
    fprintf(stderr, "Harshbloom: the editor's size could not be kept in %s.\n", path.c_str());
}


// Where the editor's edits go: to the plug-in, as messages.
class EditSink {
public:
  virtual ~EditSink() {}
  virtual void SendCurve() = 0;
  virtual void SendCurveAction(int action) = 0;
  virtual void SendProgram(int index) = 0;
  virtual void SendName() = 0;
  virtual void SendView() = 0;
  virtual void SendPeakReset() = 0;
  // A file to read, and the title of its answer's box.
  virtual void SendFile(int kind, const char* path, const char* title) = 0;
};

// The editor over the model: each edit happens in the model at once, as in
// the standalone program, and goes to the plug-in. Files to read go to the
// plug-in alone, which reads them and sends back what they hold; files to
// write are written from the model, which shows the plug-in's program.
class LinkedEditor : public HarshbloomEditor {
public:
  LinkedEditor(Harshbloom& fx, EditSink* sink) : HarshbloomEditor(fx), mSink(sink) {}

  void onPlugTab() override {
    HarshbloomEditor::onPlugTab();
    mSink->SendView();
  }
  void onScopeTab() override {
    HarshbloomEditor::onScopeTab();
    mSink->SendView();
  }
  void onAboutTab() override {
    HarshbloomEditor::onAboutTab();
    mSink->SendView();
  }
  void zoomScope(bool zoomIn, double steps) override {
    HarshbloomEditor::zoomScope(zoomIn, steps);
    mSink->SendView();
  }
  void setDrawMode(Rawnfield::eRnScopeDrawMode mode) override {
    HarshbloomEditor::setDrawMode(mode);
    mSink->SendView();
  }
  void setDrawInputSignal(double v) override {
    HarshbloomEditor::setDrawInputSignal(v);
    mSink->SendView();
  }
  void setDrawOutputSignal(double v) override {
    HarshbloomEditor::setDrawOutputSignal(v);
    mSink->SendView();
  }
  void distoCurveAction(Rawnfield::Types::eDistoCurveAction action) override {
    HarshbloomEditor::distoCurveAction(action);
    mSink->SendCurveAction(action);
  }
  void updateDistoCurveValuesFromGUI() override {
    HarshbloomEditor::updateDistoCurveValuesFromGUI();
    mSink->SendCurve();
  }
  void resetMaxLevels() override {
    HarshbloomEditor::resetMaxLevels();
    mSink->SendPeakReset();
  }
  void choosePreset(IFxBase* plug, int idx) override {
    HarshbloomEditor::choosePreset(plug, idx);
    if (plug && plug->GetCurrentPresetIdx() == idx) mSink->SendProgram(idx);
  }
  void renameProgram(IFxBase* plug, const char* name) override {
    HarshbloomEditor::renameProgram(plug, name);
    mSink->SendName();
  }
  void ImportDistoCurve(const KIT_String& path) override {
    mSink->SendFile(kCurveFile, path.Get(), "Import Curve");
  }
  void ImportDistoCurveFromWAVE(const KIT_String& path) override {
    mSink->SendFile(kCurveFile, path.Get(), "Import Curve");
  }
  void LoadProgFromRN(const KIT_String& path) override {
    mSink->SendFile(kProgramFile, path.Get(), "Load Program");
  }
  // A file's answer from the plug-in, in a box as the standalone program
  // shows it.
  void tellFile(const char* title, bool done, const char* message) {
    Harshbloom::FileOutcome outcome;
    outcome.done = done;
    outcome.message = message;
    tellFileOutcome(title, outcome);
  }

private:
  EditSink* mSink;
};

class EditorUi : public IFxHost, public EditSink {
public:
  ~EditorUi() override { Close(); }

  bool Open(const char* bundlePath, void* parent, LV2UI_Write_Function write,
            LV2UI_Controller controller, const LV2UI_Resize* resize, const LV2UI_Touch* touch,
            LV2_URID_Map* map, const HostExtras& extras) {
    mWrite = write;
    mController = controller;
    mTouch = touch;
    if (map && map->map) {
      auto id = [map](const char* uri) { return map->map(map->handle, uri); };
      mUrids.eventTransfer = id(LV2_ATOM__eventTransfer);
      mUrids.object = id(LV2_ATOM__Object);
      mUrids.chunk = id(LV2_ATOM__Chunk);
      mUrids.urid = id(LV2_ATOM__URID);
      mUrids.string = id(LV2_ATOM__String);
      mUrids.path = id(LV2_ATOM__Path);
      mUrids.vector = id(LV2_ATOM__Vector);
      mUrids.floatType = id(LV2_ATOM__Float);
      mUrids.doubleType = id(LV2_ATOM__Double);
      mUrids.intType = id(LV2_ATOM__Int);
      mUrids.boolType = id(LV2_ATOM__Bool);
      mUrids.patchSet = id(LV2_PATCH__Set);
      mUrids.patchGet = id(LV2_PATCH__Get);
      mUrids.property = id(LV2_PATCH__property);
      mUrids.value = id(LV2_PATCH__value);
      mUrids.sequence = id(LV2_PATCH__sequenceNumber);
      mUrids.sampleRate = id(LV2_PARAMETERS__sampleRate);
      mUrids.state = id(kStateUri);
      mUrids.name = id(kNameUri);
      mUrids.meters = id(kMetersUri);
      mUrids.message = id(kMessageUri);
      mUrids.files[kCurveFile] = id(kCurveFileUri);
      mUrids.files[kProgramFile] = id(kProgramFileUri);
      mUrids.curve = id(kCurveUri);
      mUrids.curveAction = id(kCurveActionUri);
      mUrids.program = id(kProgramUri);
      mUrids.view = id(kViewUri);
      mUrids.editorOpen = id(kEditorOpenUri);
      mUrids.peakReset = id(kPeakResetUri);
      mUrids.programEvent = id(kProgramEventUri);
      mUrids.metersEvent = id(kMetersEventUri);
      lv2_atom_forge_init(&mForge, map);
      mMapped = true;
    }
    std::string error;
    if (!plat::embedBegin(&error)) {
      fprintf(stderr, "Harshbloom: the editor cannot show (%s).\n", error.c_str());
      return false;
    }
    mEmbedded = true;
    // The images travel in the bundle, beside the editor's library.
    std::string resources = bundlePath ? bundlePath : "";
    if (!resources.empty() && resources.back() != '/') resources += '/';
    resources += "resources/";
    PIX_SetResourceDir(resources.c_str());
    if (!plat::app().menuTracker()) plat::app().setMenuTracker(SHIM_Internal_DefaultMenuTracker());

    mPlug.reset(MakePlug());
    if (!mPlug) return false;
    mEditor.reset(new LinkedEditor(*mPlug, this));
    // As the plug-in starts; the host's port events follow at once.
    mPlug->RestorePreset(0);
    mGui = static_cast<IGraphicsDesktop*>(mEditor->GetGUI());
    if (!mGui) return false;
    // Inside a host: Tab past the last control goes back to the host.
    mGui->SetFocusWraps(false);
    mResize = resize;
    mHostScale = extras.scaleFactor;
    const double choice = ReadScaleChoice();
    mGui->SetScaleChoice(choice);
    mGui->SetScaleChoiceHandler([this](double c) { ChooseScale(c); });
    mGui->SetScale(FittingScale(choice));
    const int w = mGui->DeviceWidth(), h = mGui->DeviceHeight();
    mWindow = new plat::Window({0, 0, double(w), double(h)}, plat::kStyleBorderless);
    mWindow->retain();
    mGui->OpenWindow(mWindow->contentView());
    mPlug->OnGUIOpen();
    mPlug->SetHostCallbacks(this);
    mXWindow = plat::embedShow(mWindow, reinterpret_cast<uintptr_t>(parent));
    if (!mXWindow) {
      fprintf(stderr, "Harshbloom: the host's window for the editor is not on this display.\n");
      return false;
    }
    if (resize && resize->ui_resize) resize->ui_resize(resize->handle, w, h);
    ReadView(mViewSent);
    ReadInstanceState(extras);
    // What the plug-in holds now, which may be a restored session's, and
    // the meters from now on.
    SendGetState();
    SendOpen(true);
    plat::embedIdle();
    return true;
  }

  void Close() {
    if (mPlug) {
      SendOpen(false);
      mPlug->SetHostCallbacks(nullptr);
      if (mGui && mGui->WindowIsOpen()) {
        mPlug->OnGUIClose();
        mGui->CloseWindow();
      }
    }
    if (mWindow) {
      mWindow->close();
      mWindow->release();
      mWindow = nullptr;
    }
    mEditor.reset();
    mPlug.reset();
    mGui = nullptr;
    if (mEmbedded) plat::embedEnd();
    mEmbedded = false;
  }

  LV2UI_Widget Widget() const { return reinterpret_cast<LV2UI_Widget>(uintptr_t(mXWindow)); }

  // A control port's value from the host: the model takes it as the
  // plug-in does, and the editor shows it, without telling the host back.
  // A message from the plug-in: read whole, or not at all.
  void PortEvent(uint32_t port, uint32_t size, uint32_t format, const void* buffer) {
    if (!buffer || !mPlug) return;
    if (mMapped && format == mUrids.eventTransfer && port == IFxLv2::kNotifyOut) {
      const LV2_Atom_Object* obj =
          IFxLv2Atoms::AsObject(IFxLv2Atoms::AtomIn(buffer, size), mUrids.object);
      if (obj) TakeMessage(obj);
      return;
    }
    if (format != 0 || size != sizeof(float)) return;
    if (port < IFxLv2::kFirstControl) return;
    const uint32_t i = port - IFxLv2::kFirstControl;
    if (i >= uint32_t(kNumControls)) return;
    const IFxLv2Control& c = controls()[i];
    IParam* param = mPlug->GetParam(c.param);
    if (!param) return;
    float value;
    memcpy(&value, buffer, sizeof value);
    if (value != value) return;
    const double v = IFxLv2::ParamValue(c, value, param->GetMin(), param->GetMax());
    mFromHost = true;
    {
      KIT_MutexLock lock(mPlug->GetMutex());
      param->Set(v);
      // The editor's controls follow from the plug-in's reaction.
      mPlug->OnParamChange(c.param);
    }
    mFromHost = false;
  }

  // The scale to open at or change to: the user's choice, else the host's
  // scale factor, else the desktop's; the largest that fits the screen.
  double FittingScale(double choice) const {
    const double wanted =
        IGraphicsScale::Choose(choice, mHostScale, plat::desktopScale().scale);
    const std::vector<plat::Screen> screens = plat::app().screens();
    if (screens.empty()) return wanted;
    const plat::Rect area = screens[0].visibleFrame;
    return IGraphicsScale::Fit(wanted, HarshbloomEditor::kWidth, HarshbloomEditor::kHeight, 0, 0,
                               int(area.w), int(area.h));
  }

  // A choice of the editor's size menu: kept, the editor at its scale, and
  // the host asked for the new size.
  void ChooseScale(double choice) {
    SaveScaleChoice(choice);
    if (!mGui || !mWindow) return;
    mGui->SetScaleChoice(choice);
    mGui->SetScale(FittingScale(choice));
    const double w = mGui->DeviceWidth(), h = mGui->DeviceHeight();
    const plat::Rect f = mWindow->frame();
    mWindow->setFrame({f.x, f.y + f.h - h, w, h}, true);
    FitView();
    if (mResize && mResize->ui_resize) mResize->ui_resize(mResize->handle, int(w), int(h));
  }

  // The editor's view fills the window, which follows a larger host window.
  void FitView() {
    IFxEditorView* view = mGui ? mGui->GetView() : nullptr;
    if (!view || !mWindow || !mWindow->contentView()) return;
    const plat::Rect b = mWindow->contentView()->bounds();
    if (view->frame().w != b.w || view->frame().h != b.h) view->setFrame({0, 0, b.w, b.h});
  }

  // False once the editor can show no more (its display connection lost):
  // the host then closes it.
  bool Idle() {
    if (plat::embedLost()) return false;
    plat::embedIdle();
    FitView();
    if (!mPlug) return true;
    // The plug-in sends its meters while the editor says, now and then,
    // that it is open.
    if (plat::app().now() - mOpenSaidAt >= kOpenRenewal) SendOpen(true);
    // A file read without a message to go with it has been answered whole.
    if (mFileDone) mFileTitle = nullptr;
    mFileDone = false;
    return !plat::embedLost();
  }

  void Show(bool on) {
    if (!mWindow) return;
    if (on)
      mWindow->makeKeyAndOrderFront();
    else
      mWindow->orderOut();
  }

  // IFxHost: the editor's gestures and values go to the host's ports.
  void BeginInformHostOfParamChange(int idx) override { Touch(idx, true); }
  void EndInformHostOfParamChange(int idx) override { Touch(idx, false); }
  void InformHostOfParamChange(int idx, double) override { WritePort(idx); }
  // A factory program chosen or a name typed goes as its own message
  // (LinkedEditor); its values through InformHostOfParamChange.
  void InformHostOfProgramChange() override {}

  // EditSink.
  void SendCurve() override {
    // The curve the model's drawing made, value for value.
    const Rawnfield::Distortion& master = mPlug->getDistoFx().chains[0].distortion;
    for (int i = 0; i < Harshbloom::kCurveSize; ++i)
      mCurve[i] = master.getLutValue(static_cast<unsigned short>(i));
    if (!BeginSet(mUrids.curve)) return;
    lv2_atom_forge_vector(&mForge, sizeof(double), mUrids.doubleType, Harshbloom::kCurveSize, mCurve);
    EndAndWrite();
  }
  void SendCurveAction(int action) override { SendInt(mUrids.curveAction, action); }
  void SendProgram(int index) override { SendInt(mUrids.program, index); }
  void SendName() override {
    if (!BeginSet(mUrids.name)) return;
    const char* name = mPlug->GetPresetName(mPlug->GetCurrentPresetIdx());
    lv2_atom_forge_string(&mForge, name, uint32_t(strlen(name)));
    EndAndWrite();
  }
  void SendView() override {
    double view[kViewSize];
    ReadView(view);
    if (!memcmp(view, mViewSent, sizeof view)) return;
    memcpy(mViewSent, view, sizeof view);
    if (!BeginSet(mUrids.view)) return;
    lv2_atom_forge_vector(&mForge, sizeof(double), mUrids.doubleType, kViewSize, view);
    EndAndWrite();
  }
  void SendPeakReset() override {
    SendInt(mUrids.peakReset, ++mResetNumber);
    mResetWaiting = true;
    mResetAt = plat::app().now();
  }
  void SendFile(int kind, const char* path, const char* title) override {
    if (!BeginSet(mUrids.files[kind])) return;
    lv2_atom_forge_path(&mForge, path, uint32_t(strlen(path)));
    if (!EndAndWrite()) return;
    mFileTitle = title;
    mFileKind = kind;
    mFileDone = false;
  }

private:
  static constexpr int kViewSize = 5;
  // Seconds between the editor's words that it is open (the plug-in stops
  // its meters a few seconds after the last).
  static constexpr double kOpenRenewal = 1.0;

  // The model's page and scope settings, as the state keeps them.
  void ReadView(double* view) const {
    const Rawnfield::PlugConfig& c = mPlug->getConfig();
    const double values[kViewSize] = {c.visibleTab, c.scopeDrawMode, c.scopeDrawInput,
                                      c.scopeDrawOutput, c.scopeZoom};
    memcpy(view, values, sizeof values);
  }

  // A message of one property for the plug-in: begun, then written whole.
  bool BeginSet(LV2_URID property) {
    if (!mMapped || !mWrite || !property) return false;
    lv2_atom_forge_set_buffer(&mForge, mForgeBuf, sizeof mForgeBuf);
    if (!lv2_atom_forge_object(&mForge, &mFrame, 0, mUrids.patchSet)) return false;
    lv2_atom_forge_key(&mForge, mUrids.property);
    lv2_atom_forge_urid(&mForge, property);
    lv2_atom_forge_key(&mForge, mUrids.value);
    return true;
  }
  bool EndAndWrite() {
    lv2_atom_forge_pop(&mForge, &mFrame);
    const LV2_Atom* msg = IFxLv2Atoms::AtomIn(mForgeBuf, mForge.offset);
    if (!msg) return false;
    mWrite(mController, IFxLv2::kControlIn, lv2_atom_total_size(msg), mUrids.eventTransfer, msg);
    return true;
  }
  void SendInt(LV2_URID property, int32_t v) {
    if (!BeginSet(property)) return;
    lv2_atom_forge_int(&mForge, v);
    EndAndWrite();
  }
  void SendOpen(bool open) {
    mOpenSaidAt = plat::app().now();
    if (!BeginSet(mUrids.editorOpen)) return;
    lv2_atom_forge_bool(&mForge, open);
    EndAndWrite();
  }
  void SendGetState() {
    if (!mMapped || !mWrite) return;
    lv2_atom_forge_set_buffer(&mForge, mForgeBuf, sizeof mForgeBuf);
    if (!lv2_atom_forge_object(&mForge, &mFrame, 0, mUrids.patchGet)) return;
    lv2_atom_forge_key(&mForge, mUrids.property);
    lv2_atom_forge_urid(&mForge, mUrids.state);
    EndAndWrite();
  }

  // A message from the plug-in: its program, its meters, or a file's
  // answer.
  void TakeMessage(const LV2_Atom_Object* obj) {
    using namespace IFxLv2Atoms;
    if (obj->body.otype == mUrids.metersEvent) {
      TakeMeters(obj);
      return;
    }
    if (obj->body.otype == mUrids.programEvent) {
      TakeState(obj);
      return;
    }
    if (obj->body.otype != mUrids.patchSet) return;
    LV2_URID key = 0;
    if (!Read(Get(obj, mUrids.property), mUrids.urid, &key)) return;
    const LV2_Atom* value = Get(obj, mUrids.value);
    if (key == mUrids.message) {
      uint32_t len = 0;
      const char* text = Text(value, mUrids.string, &len);
      // Only the answer to a file the editor asked for shows.
      if (text && mFileTitle && mEditor) mEditor->tellFile(mFileTitle, mFileDone, text);
      mFileTitle = nullptr;
      mFileDone = false;
    } else if (mFileTitle && key == mUrids.files[mFileKind]) {
      // Read: a message may follow in the same answer, saying what the file
      // lacked.
      mFileDone = true;
    }
  }

  // The plug-in's program as its state chunk, with its name and rate: the
  // model and the editor take it as a session's; the editor keeps its own
  // page and scope settings once it has them.
  void TakeState(const LV2_Atom_Object* obj) {
    using namespace IFxLv2Atoms;
    const LV2_Atom* value = Get(obj, mUrids.state);
    if (!value || value->type != mUrids.chunk || value->size == 0) return;
    ByteChunk chunk;
    if (chunk.PutBytes(value + 1, int(value->size)) != int(value->size)) return;
    float rate = 0;
    Read(Get(obj, mUrids.sampleRate), mUrids.floatType, &rate);
    const char* name = Text(Get(obj, mUrids.name), mUrids.string, nullptr);
    TakeProgram(&chunk, name, rate);
  }

  // The plug-in's program as a session holds it, with its name (null for
  // none), at the rate the plug-in runs at (0 for unknown): the model and
  // the editor take it, and the texts that depend on the rate follow.
  void TakeProgram(ByteChunk* chunk, const char* name, double rate) {
    if (std::isfinite(rate) && rate > 0 && rate != mPlug->GetSampleRate()) {
      mPlug->SetSampleRate(rate);
      mPlug->Reset();
    }
    double view[kViewSize];
    ReadView(view);
    mFromHost = true;
    const bool ok = mPlug->loadState(chunk, false) >= 0;
    if (ok && name) TakeProgramName(name, chunk);
    if (ok && mViewTaken) {
      // Where the editor stands is the editor's: a program from the plug-in
      // does not move it back.
      mPlug->setVisibleTab(static_cast<Harshbloom::ePage>(static_cast<int>(view[0])));
      mPlug->setDrawMode(static_cast<Rawnfield::eRnScopeDrawMode>(static_cast<int>(view[1])));
      mPlug->setDrawInputSignal(view[2]);
      mPlug->setDrawOutputSignal(view[3]);
      const double zoom = mPlug->getScopeZoom();
      if (view[4] != zoom) mPlug->zoomScope(view[4] > zoom, std::fabs(view[4] - zoom) / 10.0);
    } else if (ok) {
      ReadView(mViewSent);
    }
    mViewTaken = mViewTaken || ok;
    mFromHost = false;
  }

  // A host that gives the editor the plug-in's instance (optional) lets it
  // read the program at once, through the plug-in's state interface, before
  // the plug-in has run a block: some hosts run a plug-in only while they
  // play or monitor its track.
  void ReadInstanceState(const HostExtras& extras) {
    if (!extras.instance || !extras.dataAccess || !extras.dataAccess->data_access || !mMapped)
      return;
    const auto* state = static_cast<const LV2_State_Interface*>(
        extras.dataAccess->data_access(LV2_STATE__interface));
    if (!state || !state->save) return;
    struct Saved {
      LV2_URID stateKey, nameKey, chunkType, stringType;
      ByteChunk chunk;
      std::string name;
    } saved{mUrids.state, mUrids.name, mUrids.chunk, mUrids.string, {}, {}};
    auto store = [](LV2_State_Handle h, uint32_t key, const void* value, size_t size,
                    uint32_t type, uint32_t) {
      auto* s = static_cast<Saved*>(h);
      const char* text = static_cast<const char*>(value);
      if (!value) return LV2_STATE_SUCCESS;
      if (key == s->stateKey && type == s->chunkType && size < (1u << 20))
        s->chunk.PutBytes(value, int(size));
      else if (key == s->nameKey && type == s->stringType)
        s->name.assign(text, strnlen(text, size));
      return LV2_STATE_SUCCESS;
    };
    if (state->save(extras.instance, store, &saved, LV2_STATE_IS_POD, nullptr) !=
            LV2_STATE_SUCCESS ||
        saved.chunk.Size() == 0)
      return;
    TakeProgram(&saved.chunk, saved.name.empty() ? nullptr : saved.name.c_str(), extras.rate);
  }

  // The program row shows the plug-in's program: a factory program of that
  // name (a preset the host chose) as choosing it in the editor shows it,
  // else the current one named anew, as a program file is.
  bool TakeProgramName(const char* name, ByteChunk* chunk) {
    if (!strcmp(name, ProgramName())) return true;
    for (int i = 0; i < mPlug->NPresets(); ++i) {
      if (strcmp(mPlug->GetPresetName(i), name)) continue;
      // The program's place, then the plug-in's values again.
      return mPlug->RestorePreset(i) && mPlug->loadState(chunk, false) >= 0;
    }
    return mPlug->ModifyCurrentPreset(name);
  }

  const char* ProgramName() const { return mPlug->GetPresetName(mPlug->GetCurrentPresetIdx()); }

  // The plug-in's peaks, levels and scope entries: the editor's displays
  // show the real signal.
  void TakeMeters(const LV2_Atom_Object* obj) {
    using namespace IFxLv2Atoms;
    uint32_t n = 0;
    const void* items =
        Items(Get(obj, mUrids.meters), mUrids.vector, mUrids.floatType, sizeof(float), &n);
    if (!items || n < 4) return;
    mMeterValues.resize(n);
    memcpy(mMeterValues.data(), items, n * sizeof(float));
    if (mResetWaiting) {
      // Peaks measured before the plug-in took the Reset would bring the
      // old figure back: they are left out until its answer comes (or it
      // is taken as lost).
      int32_t number = 0;
      const bool answered =
          Read(Get(obj, mUrids.sequence), mUrids.intType, &number) && number == mResetNumber;
      if (answered || plat::app().now() - mResetAt > kResetAnswerWait)
        mResetWaiting = false;
      else
        mMeterValues[0] = mMeterValues[1] = std::nanf("");
    }
    mPlug->takeMeters(mMeterValues.data(), int(n));
  }

  // The port showing a parameter, -1 for one the host does not see.
  static int PortOf(int param) {
    for (int i = 0; i < kNumControls; ++i)
      if (controls()[i].param == param) return i;
    return -1;
  }

  void WritePort(int param) {
    const int i = PortOf(param);
    if (i < 0 || mFromHost || !mWrite || !mPlug) return;
    const IParam* p = mPlug->GetParam(param);
    const float value = IFxLv2::PortValue(controls()[i], p->Value(), p->GetMin());
    mWrite(mController, IFxLv2::kFirstControl + uint32_t(i), sizeof value, 0, &value);
  }

  void Touch(int param, bool grabbed) {
    const int i = PortOf(param);
    if (i < 0 || mFromHost || !mTouch || !mTouch->touch) return;
    mTouch->touch(mTouch->handle, IFxLv2::kFirstControl + uint32_t(i), grabbed);
  }

  LV2UI_Write_Function mWrite = nullptr;
  LV2UI_Controller mController = nullptr;
  const LV2UI_Touch* mTouch = nullptr;
  std::unique_ptr<Harshbloom> mPlug;
  std::unique_ptr<LinkedEditor> mEditor;
  IGraphicsDesktop* mGui = nullptr;
  plat::Window* mWindow = nullptr;
  unsigned long mXWindow = 0;
  bool mEmbedded = false;
  bool mFromHost = false;
  bool mMapped = false;
  struct {
    LV2_URID eventTransfer, object, chunk, urid, string, path, vector, floatType, doubleType;
    LV2_URID intType, boolType, patchSet, patchGet, property, value, sequence, sampleRate;
    LV2_URID state, name, meters, message, files[kNumFileKinds], curve, curveAction, program;
    LV2_URID view, editorOpen, peakReset, programEvent, metersEvent;
  } mUrids = {};
  // The page and scope settings last sent (or first taken from the
  // plug-in), and whether the plug-in's have been taken.
  double mViewSent[kViewSize] = {};
  bool mViewTaken = false;
  double mOpenSaidAt = 0;
  // The file whose answer is awaited (title null: none), and whether it
  // has been read.
  const char* mFileTitle = nullptr;
  int mFileKind = 0;
  bool mFileDone = false;
  // The editor's Resets: the number of the last one sent, and whether its
  // answer is awaited since mResetAt.
  static constexpr double kResetAnswerWait = 1.0;
  int32_t mResetNumber = 0;
  bool mResetWaiting = false;
  double mResetAt = 0;
  std::vector<float> mMeterValues;
  double mCurve[Harshbloom::kCurveSize] = {};
  const LV2UI_Resize* mResize = nullptr;
  double mHostScale = 0;
  LV2_Atom_Forge mForge = {};
  LV2_Atom_Forge_Frame mFrame = {};
  // The largest message: the curve's values, or a file's path.
  alignas(8) uint8_t mForgeBuf[8 * Harshbloom::kCurveSize + 4096 + 256];
};

EditorUi* self(LV2UI_Handle h) {
  return static_cast<EditorUi*>(h);
}

LV2UI_Handle instantiate(const LV2UI_Descriptor*, const char* pluginUri, const char* bundlePath,
                         LV2UI_Write_Function write, LV2UI_Controller controller,
                         LV2UI_Widget* widget, const LV2_Feature* const* features) {
  if (!pluginUri || strcmp(pluginUri, HarshbloomLv2::kPluginUri) != 0) return nullptr;
  void* parent = nullptr;
  const LV2UI_Resize* resize = nullptr;
  const LV2UI_Touch* touch = nullptr;
  LV2_URID_Map* map = nullptr;
  const LV2_Options_Option* options = nullptr;
  HostExtras extras;
  for (int i = 0; features && features[i]; ++i) {
    const LV2_Feature* f = features[i];
    if (!f->URI) continue;
    if (!strcmp(f->URI, LV2_INSTANCE_ACCESS_URI)) extras.instance = f->data;
    if (!strcmp(f->URI, LV2_DATA_ACCESS_URI))
      extras.dataAccess = static_cast<const LV2_Extension_Data_Feature*>(f->data);
    if (!strcmp(f->URI, LV2_OPTIONS__options))
      options = static_cast<const LV2_Options_Option*>(f->data);
    if (!strcmp(f->URI, LV2_UI__parent)) parent = f->data;
    if (!strcmp(f->URI, LV2_UI__resize)) resize = static_cast<const LV2UI_Resize*>(f->data);
    if (!strcmp(f->URI, LV2_UI__touch)) touch = static_cast<const LV2UI_Touch*>(f->data);
    if (!strcmp(f->URI, LV2_URID__map)) map = static_cast<LV2_URID_Map*>(f->data);
  }
  // The host's scale for its plug-ins' editors, when it says.
  if (map && map->map) {
    const LV2_URID scaleKey = map->map(map->handle, LV2_UI__scaleFactor);
    const LV2_URID floatType = map->map(map->handle, LV2_ATOM__Float);
    for (const LV2_Options_Option* o = options; o && o->key; ++o)
      if (o->key == scaleKey && o->value && o->type == floatType && o->size == sizeof(float)) {
        const float s = *static_cast<const float*>(o->value);
        if (s > 0 && std::isfinite(s)) extras.scaleFactor = s;
      }
  }
  // An X11 editor lives in the host's window: without one it has no place.
  if (!parent) {
    fprintf(stderr, "Harshbloom: the host gave the editor no window.\n");
    return nullptr;
  }
  // The rate the host runs the plug-in at, when it says.
  if (map && map->map) {
    const LV2_URID rateKey = map->map(map->handle, LV2_PARAMETERS__sampleRate);
    const LV2_URID floatType = map->map(map->handle, LV2_ATOM__Float);
    const LV2_URID doubleType = map->map(map->handle, LV2_ATOM__Double);
    for (const LV2_Options_Option* o = options; o && o->key; ++o) {
      if (o->key != rateKey || !o->value) continue;
      if (o->type == floatType && o->size == sizeof(float))
        extras.rate = *static_cast<const float*>(o->value);
      else if (o->type == doubleType && o->size == sizeof(double))
        extras.rate = *static_cast<const double*>(o->value);
    }
  }
  EditorUi* ui = new EditorUi();
  if (!ui->Open(bundlePath, parent, write, controller, resize, touch, map, extras)) {
    delete ui;
    return nullptr;
  }
  if (widget) *widget = ui->Widget();
  return ui;
}

// A host may go on calling after the editor's window went away and the
// editor was cleaned up, with no handle (jalv.gtk3's timer does, between
// its window's end and its own): there is no editor left to tell.
void cleanup(LV2UI_Handle h) {
  delete self(h);
}

void portEvent(LV2UI_Handle h, uint32_t port, uint32_t size, uint32_t format, const void* buffer) {
  if (h) self(h)->PortEvent(port, size, format, buffer);
}

// Non-zero: the editor has closed (LV2's idle interface).
int idle(LV2UI_Handle h) {
  return h && self(h)->Idle() ? 0 : 1;
}

int show(LV2UI_Handle h) {
  if (!h) return 1;
  self(h)->Show(true);
  return 0;
}

int hide(LV2UI_Handle h) {
  if (h) self(h)->Show(false);
  return 0;
}

const LV2UI_Idle_Interface kIdle = {idle};
const LV2UI_Show_Interface kShow = {show, hide};

const void* extensionData(const char* uri) {
  if (!uri) return nullptr;
  if (!strcmp(uri, LV2_UI__idleInterface)) return &kIdle;
  if (!strcmp(uri, LV2_UI__showInterface)) return &kShow;
  return nullptr;
}

const LV2UI_Descriptor kDescriptor = {HarshbloomLv2::kUiUri, instantiate, cleanup, portEvent, extensionData};

}  // namespace

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index) {
  return index == 0 ? &kDescriptor : nullptr;
}
