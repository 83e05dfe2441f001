// The plug-in's editor inside a host: the editor the standalone program
// shows, in a window that is a child of the host's, turned by the host's
// idle calls. The editor works on a plug-in object of its own that mirrors
// the running plug-in: what the user changes goes to the host as port
// writes (with the gesture's start and end), what the host changes comes
// back as port events and moves the controls. The rest of the program (the
// curve, the name, the files last read) travels whole, as the plug-in's
// state chunk in patch messages through the atom ports: the editor sends it
// when its curve or program changes, the plug-in when it gets a new one
// from elsewhere (a restored session, a file, the editor asking).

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

class EditorUi : public IFxHost {
public:
  ~EditorUi() override { Close(); }

  bool Open(const char* bundlePath, void* parent, LV2UI_Write_Function write,
            LV2UI_Controller controller, const LV2UI_Resize* resize, const LV2UI_Touch* touch,
            LV2_URID_Map* map, const HostExtras& extras) {
    mWrite = write;
    mController = controller;
    mTouch = touch;
    if (map && map->map) {
      mUrids.eventTransfer = map->map(map->handle, LV2_ATOM__eventTransfer);
      mUrids.object = map->map(map->handle, LV2_ATOM__Object);
      mUrids.chunk = map->map(map->handle, LV2_ATOM__Chunk);
      mUrids.urid = map->map(map->handle, LV2_ATOM__URID);
      mUrids.patchSet = map->map(map->handle, LV2_PATCH__Set);
      mUrids.patchGet = map->map(map->handle, LV2_PATCH__Get);
      mUrids.property = map->map(map->handle, LV2_PATCH__property);
      mUrids.value = map->map(map->handle, LV2_PATCH__value);
      mUrids.state = map->map(map->handle, HarshbloomLv2::kStateUri);
      mUrids.name = map->map(map->handle, HarshbloomLv2::kNameUri);
      mUrids.string = map->map(map->handle, LV2_ATOM__String);
      mUrids.meters = map->map(map->handle, HarshbloomLv2::kMetersUri);
      mUrids.vector = map->map(map->handle, LV2_ATOM__Vector);
      mUrids.floatType = map->map(map->handle, LV2_ATOM__Float);
      mUrids.intType = map->map(map->handle, LV2_ATOM__Int);
      mUrids.sequence = map->map(map->handle, LV2_PATCH__sequenceNumber);
      mUrids.sampleRate = map->map(map->handle, LV2_PARAMETERS__sampleRate);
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
    mEditor.reset(new HarshbloomEditor(*mPlug));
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
    mSent = ProgramPrint();
    ReadInstanceState(extras);
    // What the plug-in holds now, which may be a restored session's.
    SendState(false);
    plat::embedIdle();
    return true;
  }

  void Close() {
    if (mPlug) {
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

  // A control port's value from the host: the mirror takes it as the
  // plug-in does, and the editor shows it, without telling the host back.
  void PortEvent(uint32_t port, uint32_t size, uint32_t format, const void* buffer) {
    if (!buffer || !mPlug) return;
    if (mMapped && format == mUrids.eventTransfer && port == IFxLv2::kNotifyOut) {
      TakeState(static_cast<const LV2_Atom*>(buffer), size);
      return;
    }
    if (format != 0 || size != sizeof(float)) return;
    if (port < IFxLv2::kFirstControl) return;
    const uint32_t i = port - IFxLv2::kFirstControl;
    if (i >= uint32_t(HarshbloomLv2::kNumControls)) return;
    const IFxLv2Control& c = HarshbloomLv2::controls()[i];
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
    // What the value changed in the program (a curve type chosen, say) the
    // plug-in changes the same way from the same port: not the editor's to
    // send, which would put the mirror's program (its curve, its name) in
    // place of the plug-in's before the plug-in's state has come. The
    // editor's own changes went out with the idle call that made them.
    mSent = ProgramPrint();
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

  void Idle() {
    plat::embedIdle();
    FitView();
    // A drawn curve, a curve action, a program or a file chosen in the
    // editor: the plug-in gets the whole program.
    if (!mPlug) return;
    const unsigned resets = mPlug->editorResets();
    if (resets != mResetsSeen) {
      mResetsSeen = resets;
      SendReset();
    }
    std::vector<unsigned char> print = ProgramPrint();
    if (print != mSent) {
      mSent.swap(print);
      SendState(true);
    }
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
  // Each of the program's values comes through InformHostOfParamChange,
  // its curve and name with the next idle's state.
  void InformHostOfProgramChange() override {}

private:
  // The mirror's state without the control values, which the ports carry,
  // and its program's name.
  std::vector<unsigned char> ProgramPrint() {
    ByteChunk chunk;
    if (!mPlug->SerializeState(&chunk)) return {};
    const int values = 8 * mPlug->NParams();
    const int n = chunk.Size() > values ? chunk.Size() - values : 0;
    std::vector<unsigned char> print(chunk.GetBytes(), chunk.GetBytes() + n);
    const char* name = ProgramName();
    print.insert(print.end(), name, name + strlen(name) + 1);
    return print;
  }

  const char* ProgramName() const { return mPlug->GetPresetName(mPlug->GetCurrentPresetIdx()); }

  // patch:Set of the state with the mirror's state, or patch:Get of it.
  void SendState(bool set) {
    if (!mMapped || !mWrite) return;
    ByteChunk chunk;
    if (set && !mPlug->SerializeState(&chunk)) return;
    mForgeBuf.assign(size_t(chunk.Size()) + 256 + IPreset::kNameLen, 0);
    lv2_atom_forge_set_buffer(&mForge, mForgeBuf.data(), mForgeBuf.size());
    LV2_Atom_Forge_Frame frame;
    LV2_Atom* msg = reinterpret_cast<LV2_Atom*>(
        lv2_atom_forge_object(&mForge, &frame, 0, set ? mUrids.patchSet : mUrids.patchGet));
    lv2_atom_forge_key(&mForge, mUrids.property);
    lv2_atom_forge_urid(&mForge, mUrids.state);
    if (set) {
      lv2_atom_forge_key(&mForge, mUrids.value);
      lv2_atom_forge_atom(&mForge, uint32_t(chunk.Size()), mUrids.chunk);
      lv2_atom_forge_write(&mForge, chunk.GetBytes(), uint32_t(chunk.Size()));
      const char* name = ProgramName();
      lv2_atom_forge_key(&mForge, mUrids.name);
      lv2_atom_forge_string(&mForge, name, uint32_t(strlen(name)));
    }
    lv2_atom_forge_pop(&mForge, &frame);
    if (!msg) return;
    mWrite(mController, IFxLv2::kControlIn, lv2_atom_total_size(msg), mUrids.eventTransfer, msg);
  }

  // The plug-in's state: the mirror and the editor take it as a session's.
  void TakeState(const LV2_Atom* atom, uint32_t size) {
    if (size < sizeof(LV2_Atom) || lv2_atom_total_size(atom) > size) return;
    if (atom->type != mUrids.object) return;
    const LV2_Atom_Object* obj = reinterpret_cast<const LV2_Atom_Object*>(atom);
    if (obj->body.otype != mUrids.patchSet) return;
    const LV2_Atom* property = nullptr;
    const LV2_Atom* value = nullptr;
    lv2_atom_object_get(obj, mUrids.property, &property, mUrids.value, &value, 0);
    if (!property || property->type != mUrids.urid) return;
    const LV2_URID key = reinterpret_cast<const LV2_Atom_URID*>(property)->body;
    if (key == mUrids.meters) {
      TakeMeters(obj, value);
      return;
    }
    if (key != mUrids.state) return;
    if (!value || value->type != mUrids.chunk || value->size == 0) return;
    const LV2_Atom* rate = nullptr;
    const LV2_Atom* name = nullptr;
    lv2_atom_object_get(obj, mUrids.sampleRate, &rate, mUrids.name, &name, 0);
    ByteChunk chunk;
    if (chunk.PutBytes(LV2_ATOM_BODY_CONST(value), int(value->size)) != int(value->size)) return;
    const char* text = nullptr;
    if (name && name->type == mUrids.string && name->size > 0 &&
        memchr(LV2_ATOM_BODY_CONST(name), 0, name->size))
      text = static_cast<const char*>(LV2_ATOM_BODY_CONST(name));
    const bool rated = rate && rate->type == mUrids.floatType && rate->size >= sizeof(float);
    TakeProgram(&chunk, text, rated ? reinterpret_cast<const LV2_Atom_Float*>(rate)->body : 0.0);
  }

  // The plug-in's program as a session holds it, with its name (null for
  // none), at the rate the plug-in runs at (0 for unknown): the mirror and
  // the editor take it, and the texts that depend on the rate follow.
  void TakeProgram(ByteChunk* chunk, const char* name, double rate) {
    if (std::isfinite(rate) && rate > 0 && rate != mPlug->GetSampleRate()) {
      mPlug->SetSampleRate(rate);
      mPlug->Reset();
    }
    mFromHost = true;
    bool ok = mPlug->loadState(chunk, false) >= 0;
    if (ok && name) ok = TakeProgramName(name, chunk);
    mFromHost = false;
    if (ok) mSent = ProgramPrint();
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

  // The plug-in's peaks, levels and scope entries: the editor's displays
  // show the real signal.
  void TakeMeters(const LV2_Atom_Object* obj, const LV2_Atom* value) {
    if (!value || value->type != mUrids.vector || value->size < sizeof(LV2_Atom_Vector_Body)) return;
    const LV2_Atom_Vector* v = reinterpret_cast<const LV2_Atom_Vector*>(value);
    if (v->body.child_type != mUrids.floatType || v->body.child_size != sizeof(float)) return;
    const int n = int((value->size - sizeof(LV2_Atom_Vector_Body)) / sizeof(float));
    const uint8_t* body = static_cast<const uint8_t*>(LV2_ATOM_BODY_CONST(value));
    const float* values = reinterpret_cast<const float*>(body + sizeof(LV2_Atom_Vector_Body));
    if (mResetWaiting && n >= 2) {
      // Peaks measured before the plug-in took the Reset would bring the
      // old figure back: they are left out until its answer comes (or it
      // is taken as lost).
      const LV2_Atom* number = nullptr;
      lv2_atom_object_get(obj, mUrids.sequence, &number, 0);
      const bool answered = number && number->type == mUrids.intType &&
                            number->size >= sizeof(int32_t) &&
                            reinterpret_cast<const LV2_Atom_Int*>(number)->body == mResetNumber;
      if (answered || plat::app().now() - mResetAt > kResetAnswerWait) {
        mResetWaiting = false;
      } else {
        mMeterValues.assign(values, values + n);
        mMeterValues[0] = mMeterValues[1] = std::nanf("");
        values = mMeterValues.data();
      }
    }
    mPlug->takeMeters(values, n);
  }

  // The Reset button pressed in the editor: the plug-in's peaks go back to 0.
  void SendReset() {
    if (!mMapped || !mWrite) return;
    uint8_t buf[256];
    lv2_atom_forge_set_buffer(&mForge, buf, sizeof buf);
    LV2_Atom_Forge_Frame frame;
    LV2_Atom* msg =
        reinterpret_cast<LV2_Atom*>(lv2_atom_forge_object(&mForge, &frame, 0, mUrids.patchSet));
    lv2_atom_forge_key(&mForge, mUrids.property);
    lv2_atom_forge_urid(&mForge, mUrids.meters);
    lv2_atom_forge_key(&mForge, mUrids.sequence);
    lv2_atom_forge_int(&mForge, ++mResetNumber);
    lv2_atom_forge_key(&mForge, mUrids.value);
    lv2_atom_forge_float(&mForge, 0.0f);
    lv2_atom_forge_pop(&mForge, &frame);
    if (!msg) return;
    mWrite(mController, IFxLv2::kControlIn, lv2_atom_total_size(msg), mUrids.eventTransfer, msg);
    mResetWaiting = true;
    mResetAt = plat::app().now();
  }

  // The port showing a parameter, -1 for one the host does not see.
  static int PortOf(int param) {
    for (int i = 0; i < HarshbloomLv2::kNumControls; ++i)
      if (HarshbloomLv2::controls()[i].param == param) return i;
    return -1;
  }

  void WritePort(int param) {
    const int i = PortOf(param);
    if (i < 0 || mFromHost || !mWrite || !mPlug) return;
    const IParam* p = mPlug->GetParam(param);
    const float value = IFxLv2::PortValue(HarshbloomLv2::controls()[i], p->Value(), p->GetMin());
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
  std::unique_ptr<HarshbloomEditor> mEditor;
  IGraphicsDesktop* mGui = nullptr;
  plat::Window* mWindow = nullptr;
  unsigned long mXWindow = 0;
  bool mEmbedded = false;
  bool mFromHost = false;
  // The program part of the state the plug-in has, as far as we know.
  std::vector<unsigned char> mSent;
  bool mMapped = false;
  struct {
    LV2_URID eventTransfer, object, chunk, urid, patchSet, patchGet, property, value, state;
    LV2_URID meters, vector, floatType, intType, sequence, sampleRate, name, string;
  } mUrids = {};
  // The editor's Resets: how many the mirror has had, the number of the
  // last one sent, and whether its answer is awaited since mResetAt.
  static constexpr double kResetAnswerWait = 1.0;
  unsigned mResetsSeen = 0;
  int32_t mResetNumber = 0;
  bool mResetWaiting = false;
  double mResetAt = 0;
  std::vector<float> mMeterValues;
  const LV2UI_Resize* mResize = nullptr;
  double mHostScale = 0;
  LV2_Atom_Forge mForge = {};
  std::vector<uint8_t> mForgeBuf;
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

void cleanup(LV2UI_Handle h) {
  delete self(h);
}

void portEvent(LV2UI_Handle h, uint32_t port, uint32_t size, uint32_t format, const void* buffer) {
  self(h)->PortEvent(port, size, format, buffer);
}

int idle(LV2UI_Handle h) {
  self(h)->Idle();
  return 0;
}

int show(LV2UI_Handle h) {
  self(h)->Show(true);
  return 0;
}

int hide(LV2UI_Handle h) {
  self(h)->Show(false);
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
