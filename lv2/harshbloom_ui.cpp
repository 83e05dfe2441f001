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

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "HarshbloomEditor.h"
#include "HarshbloomLv2.h"
#include "HarshbloomRemoteModel.h"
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
  plat::makeFolders(path.substr(0, path.rfind('/')), 0700);
  if (!WritePrivateProfileString("editor", "scale", IGraphicsScale::Format(choice).c_str(),
                                 path.c_str()))
    fprintf(stderr, "Harshbloom: the editor's size could not be kept in %s.\n", path.c_str());
}


class EditorUi : public IFxHost, public HarshbloomRemoteModel::Sink {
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
      mUrids.picturesEvent = id(kPicturesEventUri);
      mUrids.pictures[0] = id(kDistortionCurveUri);
      mUrids.pictures[1] = id(kDistortionPreviewUri);
      mUrids.pictures[2] = id(kShaperCurveUri);
      mUrids.pictures[3] = id(kShaperPreviewUri);
      mUrids.bandCurves = id(kBandCurvesUri);
      mUrids.curveView = id(kCurveViewUri);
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

    // As the plug-in starts; the host's port events follow at once.
    mModel.reset(new HarshbloomRemoteModel(this));
    mEditor.reset(new HarshbloomEditor(*mModel));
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
    mModel->plug().SetHostCallbacks(this);
    mXWindow = plat::embedShow(mWindow, reinterpret_cast<uintptr_t>(parent));
    if (!mXWindow) {
      fprintf(stderr, "Harshbloom: the host's window for the editor is not on this display.\n");
      return false;
    }
    AskHostForSize();
    // The desktop's scale followed while the editor shows, unless the user
    // or the host chose one.
    mScaleWatch = plat::watchDesktopScale([this](const plat::DesktopScale&) {
      if (mGui && mGui->GetScaleChoice() == 0 && mHostScale == 0) ChooseScale(0, false);
    });
    ReadInstanceState(extras);
    // What the plug-in holds now, which may be a restored session's, and
    // the meters from now on.
    SendGetState();
    SendOpen(true);
    plat::embedIdle();
    return true;
  }

  void Close() {
    if (mScaleWatch) plat::unwatchDesktopScale(mScaleWatch);
    mScaleWatch = 0;
    if (mModel) {
      SendOpen(false);
      mModel->plug().SetHostCallbacks(nullptr);
      if (mGui && mGui->WindowIsOpen()) mGui->CloseWindow();
    }
    if (mWindow) {
      mWindow->close();
      mWindow->release();
      mWindow = nullptr;
    }
    mEditor.reset();
    mModel.reset();
    mGui = nullptr;
    if (mEmbedded) plat::embedEnd();
    mEmbedded = false;
  }

  LV2UI_Widget Widget() const { return reinterpret_cast<LV2UI_Widget>(uintptr_t(mXWindow)); }

  // A control port's value from the host: the model takes it, and the
  // editor shows it, without telling the host back. A message from the
  // plug-in: read whole, or not at all.
  void PortEvent(uint32_t port, uint32_t size, uint32_t format, const void* buffer) {
    if (!buffer || !mModel) return;
    if (mMapped && format == mUrids.eventTransfer && port == IFxLv2::kNotifyOut) {
      const LV2_Atom_Object* obj =
          IFxLv2Atoms::AsObject(IFxLv2Atoms::AtomIn(buffer, size), mUrids.object);
      if (obj) TakeMessage(obj);
      return;
    }
    if (format != 0 || size != sizeof(float)) return;
    if (port < IFxLv2::kFirstControl) return;
    const uint32_t i = port - IFxLv2::kFirstControl;
    if (i == uint32_t(kNumControls + HarshbloomLv2::kQualitySetting)) {
      float value;
      memcpy(&value, buffer, sizeof value);
      if (value == value) mModel->takeQuality(value >= 0.5f ? 1 : 0);
      return;
    }
    if (i >= uint32_t(kNumControls)) return;
    const IFxLv2Control& c = controls()[i];
    IParam* param = mModel->plug().GetParam(c.param);
    if (!param) return;
    float value;
    memcpy(&value, buffer, sizeof value);
    if (value != value) return;
    const double v = IFxLv2::ParamValue(c, value, param->GetMin(), param->GetMax());
    mFromHost = true;
    mModel->takeValue(c.param, v);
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
    int extraW = 0, extraH = 0;
    HostChrome(&extraW, &extraH);
    return IGraphicsScale::Fit(wanted, HarshbloomEditor::kWidth, HarshbloomEditor::kHeight, extraW,
                               extraH, int(area.w), int(area.h));
  }

  // What the host's window and its title bar add to the editor: as measured
  // once the host's window shows, else a host's bar at the toolkit's scale
  // and a title bar. The whole window is to fit the screen's work area.
  void HostChrome(int* extraW, int* extraH) const {
    if (mChromeKnown) {
      *extraW = mChromeW;
      *extraH = mChromeH;
      return;
    }
    *extraW = 0;
    *extraH = int(std::ceil(kHostBarGuess * std::max(1.0, plat::hostToolkitScale()))) + kTitleBarGuess;
  }

  // Measures the host's frame around the editor until it is known, now and
  // then while the host settles; the editor then takes the largest scale
  // whose whole window fits, if that is another.
  void LookAtHostChrome() {
    if (mChromeKnown || mChromeLooks >= kChromeLooks || !mWindow || !mGui) return;
    const double now = plat::app().now();
    if (now < mChromeNextLook) return;
    mChromeNextLook = now + kChromeLookEvery;
    ++mChromeLooks;
    int w = 0, h = 0;
    if (!plat::embedHostChrome(mWindow, &w, &h)) return;
    // A host's window far larger than the editor says nothing of its bars.
    if (h > kChromeMost) return;
    mChromeKnown = true;
    mChromeW = std::min(w, kChromeMost);
    mChromeH = h;
    if (FittingScale(mGui->GetScaleChoice()) != mGui->Scale()) ChooseScale(mGui->GetScaleChoice(), false);
  }

  // A choice of the editor's size menu: kept, the editor at its scale, and
  // the host asked for the new size.
  void ChooseScale(double choice, bool keep = true) {
    if (keep) SaveScaleChoice(choice);
    if (!mGui || !mWindow) return;
    mGui->SetScaleChoice(choice);
    mGui->SetScale(FittingScale(choice));
    const double w = mGui->DeviceWidth(), h = mGui->DeviceHeight();
    const plat::Rect f = mWindow->frame();
    mWindow->setFrame({f.x, f.y + f.h - h, w, h}, true);
    FitView();
    AskHostForSize();
  }

  // The host is asked for the editor's size in its own units: a toolkit
  // that scales (GTK 3 at GDK_SCALE 2, Qt with QT_SCALE_FACTOR) multiplies
  // what it is asked for by its factor, and the editor, which draws at its
  // scale already, would be scaled twice. Rounded up: a window a pixel
  // larger shows the editor centred.
  void AskHostForSize() {
    if (!mGui || !mResize || !mResize->ui_resize) return;
    const double factor = std::max(1.0, plat::hostToolkitScale());
    const int w = int(std::ceil(mGui->DeviceWidth() / factor - 1e-9));
    const int h = int(std::ceil(mGui->DeviceHeight() / factor - 1e-9));
    mResize->ui_resize(mResize->handle, w, h);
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
    LookAtHostChrome();
    if (!mModel) return true;
    // The plug-in sends its meters while the editor says, now and then,
    // that it is open.
    if (plat::app().now() - mOpenSaidAt >= kOpenRenewal) SendOpen(true);
    // A file read without a message to go with it has been answered whole.
    if (mFileDone) mFileAsked = false;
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
  // A factory program chosen or a name typed goes as its own message (the
  // model's) and nothing else: the plug-in takes the program's values from it.
  void InformHostOfProgramChange() override {}

  // HarshbloomRemoteModel::Sink: the edits as messages to the plug-in.
  void sendCurve(const double* values, int count) override {
    if (!BeginSet(mUrids.curve)) return;
    lv2_atom_forge_vector(&mForge, sizeof(double), mUrids.doubleType, uint32_t(count), values);
    EndAndWrite();
  }
  void sendCurveAction(int action) override { SendInt(mUrids.curveAction, action); }
  void sendProgram(int index) override { SendInt(mUrids.program, index); }
  void sendName(const char* name) override {
    if (!BeginSet(mUrids.name)) return;
    lv2_atom_forge_string(&mForge, name, uint32_t(strlen(name)));
    EndAndWrite();
  }
  void sendView(const double* view, int count) override {
    if (!BeginSet(mUrids.view)) return;
    lv2_atom_forge_vector(&mForge, sizeof(double), mUrids.doubleType, uint32_t(count), view);
    EndAndWrite();
  }
  void sendPeakReset(int number) override { SendInt(mUrids.peakReset, number); }
  void sendQuality(int quality) override {
    if (!mWrite) return;
    const float value = quality ? 1.0f : 0.0f;
    mWrite(mController, IFxLv2::kFirstControl + uint32_t(kNumControls + HarshbloomLv2::kQualitySetting),
           sizeof value, 0, &value);
  }
  void sendFile(bool program, const std::string& path) override {
    const int kind = program ? kProgramFile : kCurveFile;
    if (!BeginSet(mUrids.files[kind])) return;
    lv2_atom_forge_path(&mForge, path.c_str(), uint32_t(path.size()));
    if (!EndAndWrite()) return;
    mFileAsked = true;
    mFileKind = kind;
    mFileAction = program ? HarshbloomModel::kLoadProgram : HarshbloomModel::kImportCurve;
    mFileDone = false;
  }
  void askProgram() override { SendGetState(); }

private:
  // Seconds between the editor's words that it is open (the plug-in stops
  // its meters a few seconds after the last).
  static constexpr double kOpenRenewal = 1.0;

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
    if (obj->body.otype == mUrids.picturesEvent) {
      TakePictures(obj);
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
      if (text && mFileAsked && mModel) mModel->tellFile(mFileAction, mFileDone, text);
      mFileAsked = false;
      mFileDone = false;
    } else if (mFileAsked && key == mUrids.files[mFileKind]) {
      // Read: a message may follow in the same answer, saying what the file
      // lacked.
      mFileDone = true;
    }
  }

  // The plug-in's program as its state chunk, with its name and rate: the
  // model takes it (the editor keeps its own page and scope settings once
  // it has them).
  void TakeState(const LV2_Atom_Object* obj) {
    using namespace IFxLv2Atoms;
    const LV2_Atom* value = Get(obj, mUrids.state);
    if (!value || value->type != mUrids.chunk || value->size == 0) return;
    float rate = 0;
    Read(Get(obj, mUrids.sampleRate), mUrids.floatType, &rate);
    const char* name = Text(Get(obj, mUrids.name), mUrids.string, nullptr);
    mModel->takeProgram(reinterpret_cast<const unsigned char*>(value + 1), value->size, name, rate);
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
    mModel->takeProgram(saved.chunk.GetBytes(), size_t(saved.chunk.Size()),
                        saved.name.empty() ? nullptr : saved.name.c_str(), extras.rate);
  }

  // The pictures only the plug-in can draw: each one taken when whole, the
  // bands' two curves of one length.
  void TakePictures(const LV2_Atom_Object* obj) {
    using namespace IFxLv2Atoms;
    const uint32_t sizes[4] = {HarshbloomModel::kCurvePicturePoints,
                               HarshbloomModel::kPreviewPicturePoints,
                               HarshbloomModel::kCurvePicturePoints,
                               HarshbloomModel::kPreviewPicturePoints};
    const double* pictures[4] = {};
    for (int k = 0; k < 4; ++k) {
      uint32_t n = 0;
      const void* items =
          Items(Get(obj, mUrids.pictures[k]), mUrids.vector, mUrids.doubleType, sizeof(double), &n);
      if (items && n == sizes[k]) pictures[k] = CopyOf(k, items, n);
    }
    uint32_t n = 0;
    const void* bands =
        Items(Get(obj, mUrids.bandCurves), mUrids.vector, mUrids.doubleType, sizeof(double), &n);
    const int points = bands && n >= 2 && n % 2 == 0 ? int(n / 2) : 0;
    int32_t view = -1;
    Read(Get(obj, mUrids.curveView), mUrids.intType, &view);
    mModel->takePictures(pictures[0], pictures[1], pictures[2], pictures[3],
                         points ? CopyOf(4, bands, n) : nullptr, points, view);
  }
  // A vector's doubles, aligned: the host's buffer need not be.
  const double* CopyOf(int slot, const void* items, uint32_t n) {
    if (n > mPictureRoom[slot]) {
      mPictureValues[slot].reset(new double[n]);
      mPictureRoom[slot] = n;
    }
    memcpy(mPictureValues[slot].get(), items, n * sizeof(double));
    return mPictureValues[slot].get();
  }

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
    int32_t resetTaken = 0;
    Read(Get(obj, mUrids.sequence), mUrids.intType, &resetTaken);
    mModel->takeMeters(mMeterValues.data(), int(n), resetTaken, plat::app().now());
  }

  // The port showing a parameter, -1 for one the host does not see.
  static int PortOf(int param) {
    for (int i = 0; i < kNumControls; ++i)
      if (controls()[i].param == param) return i;
    return -1;
  }

  void WritePort(int param) {
    const int i = PortOf(param);
    if (i < 0 || mFromHost || !mWrite || !mModel) return;
    const IParam* p = mModel->plug().GetParam(param);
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
  std::unique_ptr<HarshbloomRemoteModel> mModel;
  std::unique_ptr<HarshbloomEditor> mEditor;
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
    LV2_URID picturesEvent, pictures[4], bandCurves, curveView;
  } mUrids = {};
  double mOpenSaidAt = 0;
  // The file whose answer is awaited (none unless asked), for which action,
  // and whether it has been read.
  bool mFileAsked = false;
  HarshbloomModel::eFileAction mFileAction = HarshbloomModel::kLoadProgram;
  int mFileKind = 0;
  bool mFileDone = false;
  std::vector<float> mMeterValues;
  std::unique_ptr<double[]> mPictureValues[5];
  uint32_t mPictureRoom[5] = {};
  const LV2UI_Resize* mResize = nullptr;
  double mHostScale = 0;
  int mScaleWatch = 0;
  // The host's frame around the editor, in pixels, once measured.
  bool mChromeKnown = false;
  int mChromeW = 0, mChromeH = 0;
  int mChromeLooks = 0;
  double mChromeNextLook = 0;
  static constexpr double kHostBarGuess = 34;  // pixels at the toolkit's 1x
  static constexpr int kTitleBarGuess = 30;
  static constexpr int kChromeLooks = 40;
  static constexpr double kChromeLookEvery = 0.25;
  static constexpr int kChromeMost = 240;
  LV2_Atom_Forge mForge = {};
  LV2_Atom_Forge_Frame mFrame = {};
  // The largest message: the curve's values, or a file's path.
  alignas(8) uint8_t mForgeBuf[8 * HarshbloomRemoteModel::kCurveSize + 4096 + 256];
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
