// The Preferences dialog: audio driver, devices, channels, vector sizes and
// sample rate, MIDI ports and channels. It edits gState; device and port
// changes take effect at once, the stream restarts on Apply, on OK with
// changed settings, and on Cancel when Apply or a driver change touched it.

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "app_main.h"
#include "platform/workspace.h"
#include "resource.h"
#include "shim.h"

namespace {

const SHIM_DlgGenEntry kPreferencesControls[] = {
    {"__SHIM_GROUP", 0, "Audio Settings", 0, 5, 10, 300, 230, 0},
    {"__SHIM_LABEL", -1, "Driver Type", 0, 20, 32, 60, 20, 0},
    {"__SHIM_COMBO", 0, nullptr, IDC_COMBO_AUDIO_DRIVER, 20, 50, 150, 100, CBS_DROPDOWNLIST},
    {"__SHIM_LABEL", -1, "Input Device", 0, 20, 75, 80, 20, 0},
    {"__SHIM_COMBO", 0, nullptr, IDC_COMBO_AUDIO_IN_DEV, 20, 90, 150, 100, CBS_DROPDOWNLIST},
    {"__SHIM_LABEL", -1, "Output Device", 0, 20, 115, 80, 20, 0},
    {"__SHIM_COMBO", 0, nullptr, IDC_COMBO_AUDIO_OUT_DEV, 20, 130, 150, 100, CBS_DROPDOWNLIST},
    {"__SHIM_LABEL", -1, "In 1 (L)", 0, 20, 155, 90, 20, 0},
    {"__SHIM_COMBO", 0, nullptr, IDC_COMBO_AUDIO_IN_L, 20, 170, 46, 100, CBS_DROPDOWNLIST},
    {"__SHIM_LABEL", -1, "In 2 (R)", 0, 75, 155, 90, 20, 0},
    {"__SHIM_COMBO", 0, nullptr, IDC_COMBO_AUDIO_IN_R, 75, 170, 46, 100, CBS_DROPDOWNLIST},
    {"__SHIM_CHECKBOX", 0, "Mono", IDC_CB_MONO_INPUT, 125, 128, 56, 100, 0},
    {"__SHIM_LABEL", -1, "Out 1 (L)", 0, 20, 195, 60, 20, 0},
    {"__SHIM_COMBO", 0, nullptr, IDC_COMBO_AUDIO_OUT_L, 20, 210, 46, 100, CBS_DROPDOWNLIST},
    {"__SHIM_LABEL", -1, "Out 2 (R)", 0, 75, 195, 60, 20, 0},
    {"__SHIM_COMBO", 0, nullptr, IDC_COMBO_AUDIO_OUT_R, 75, 210, 46, 100, CBS_DROPDOWNLIST},
    {"__SHIM_LABEL", -1, "IO Vector Size", 0, 200, 32, 80, 20, 0},
    {"__SHIM_COMBO", 0, nullptr, IDC_COMBO_AUDIO_IOVS, 200, 50, 90, 100, CBS_DROPDOWNLIST},
    {"__SHIM_LABEL", -1, "Signal Vector Size", 0, 200, 75, 100, 20, 0},
    {"__SHIM_COMBO", 0, nullptr, IDC_COMBO_AUDIO_SIGVS, 200, 90, 90, 100, CBS_DROPDOWNLIST},
    {"__SHIM_LABEL", -1, "Sampling Rate", 0, 200, 115, 80, 20, 0},
    {"__SHIM_COMBO", 0, nullptr, IDC_COMBO_AUDIO_SR, 200, 130, 90, 100, CBS_DROPDOWNLIST},
    {"__SHIM_BUTTON", 0, "Audio Midi Setup...", IDC_BUTTON_AUDIO_SETUP, 180, 170, 110, 40, 0},
    {"__SHIM_LABEL", -1, "", IDC_TEXT_AUDIO_PROBLEM, 125, 212, 178, 26, 0},
    {"__SHIM_GROUP", 0, "MIDI Settings", 0, 5, 255, 300, 120, 0},
    {"__SHIM_LABEL", -1, "Input Device", 0, 20, 275, 100, 20, 0},
    {"__SHIM_COMBO", 0, nullptr, IDC_COMBO_MIDI_IN_DEV, 20, 293, 150, 100, CBS_DROPDOWNLIST},
    {"__SHIM_LABEL", -1, "Output Device", 0, 20, 320, 100, 20, 0},
    {"__SHIM_COMBO", 0, nullptr, IDC_COMBO_MIDI_OUT_DEV, 20, 338, 150, 100, CBS_DROPDOWNLIST},
    {"__SHIM_LABEL", -1, "Input Channel", 0, 200, 275, 100, 20, 0},
    {"__SHIM_COMBO", 0, nullptr, IDC_COMBO_MIDI_IN_CHAN, 200, 293, 90, 100, CBS_DROPDOWNLIST},
    {"__SHIM_LABEL", -1, "Output Channel", 0, 200, 320, 100, 20, 0},
    {"__SHIM_COMBO", 0, nullptr, IDC_COMBO_MIDI_OUT_CHAN, 200, 338, 90, 100, CBS_DROPDOWNLIST},
    {"__SHIM_LABEL", -1, "", IDC_TEXT_MIDI_PROBLEM, 20, 358, 280, 16, 0},
    // Made in the order they read, which is the order Tab takes.
    {"__SHIM_BUTTON", 0, "Apply", IDC_BUTTON_APPLY, 132, 383, 50, 20, 0},
    {"__SHIM_BUTTON", 1, "OK", IDOK, 192, 383, 50, 20, 0},
    {"__SHIM_BUTTON", 0, "Cancel", IDCANCEL, 252, 383, 50, 20, 0},
};

void BuildPreferences(HWND view, int) {
  SHIM_MakeSetCurParms(1, 1, 0, 0, view, false, false);
  SHIM_GenerateDialogFromList(kPreferencesControls,
                              int(sizeof kPreferencesControls / sizeof kPreferencesControls[0]));
}

// The dialog stopped or restarted the stream (Apply, another driver): only
// then may Cancel have a stream to put back.
bool gStreamTouched = false;

SHIM_DialogResourceIndex gPreferencesRes = {APP_RESID(IDD_DIALOG_PREF), "Preferences",
                                            SHIM_DLGFLAG_FLIPPED, BuildPreferences, 320, 420,
                                            nullptr};

// A list is enabled only while it offers a choice: an empty one cannot
// change (the reason shows below the lists).
void EnableByChoice(HWND window, int id) {
  EnableWindow(GetDlgItem(window, id), SHIM_CB_GetNumItems(window, id) > 0);
}

void AddNumber(HWND window, int id, long value) {
  char text[32];
  snprintf(text, sizeof text, "%li", value);
  SHIM_CB_AddString(window, id, text);
}

// Selects an entry, or none when the index names no entry.
void Select(HWND window, int id, long index) {
  const int count = SHIM_CB_GetNumItems(window, id);
  SHIM_CB_SetCurSel(window, id, index >= 0 && index < count ? int(index) : -1);
}

int FindExact(HWND window, int id, const char* text) {
  return int(SendMessage(GetDlgItem(window, id), CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(text)));
}

// The selected entry's text; false when nothing is selected.
bool SelectedText(HWND window, int id, char (&text)[100]) {
  const int sel = SHIM_CB_GetCurSel(window, id);
  text[0] = 0;
  if (sel < 0) return false;
  SHIM_CB_GetItemText(window, id, sel, text, sizeof text);
  return true;
}

// The selection, or -1 when it names no entry of a list of `count`.
int SelectionIn(HWND window, int id, int count) {
  const int sel = SHIM_CB_GetCurSel(window, id);
  return sel >= 0 && sel < count ? sel : -1;
}

unsigned Number(const char* text) { return unsigned(strtoul(text, nullptr, 10)); }

// Fills a device list and selects the last entry carrying the saved name,
// else the first. Returns the selected device id, or -1 for an empty list.
int FillDeviceList(HWND window, int id, const std::vector<unsigned int>& devices, const char* saved) {
  SHIM_CB_Empty(window, id);
  int pick = devices.empty() ? -1 : 0;
  for (size_t i = 0; i < devices.size(); ++i) {
    const std::string name = GetAudioDeviceName(devices[i]);
    SHIM_CB_AddString(window, id, name.c_str());
    if (name == saved) pick = int(i);
  }
  Select(window, id, pick);
  EnableByChoice(window, id);
  return pick < 0 ? -1 : int(devices[size_t(pick)]);
}

void FillChannelLists(HWND window, int leftId, int rightId, unsigned channels, unsigned left,
                      unsigned right) {
  SHIM_CB_Empty(window, leftId);
  SHIM_CB_Empty(window, rightId);
  for (unsigned c = 1; c < channels; ++c) AddNumber(window, leftId, long(c));
  for (unsigned c = 1; c <= channels; ++c) AddNumber(window, rightId, long(c));
  Select(window, leftId, long(left) - 1);
  Select(window, rightId, long(right) - 1);
  EnableByChoice(window, leftId);
  // The right channel follows the left: its list shows it, and is no choice.
  EnableWindow(GetDlgItem(window, rightId), FALSE);
}

void FillMidiPortList(HWND window, int id, const std::vector<std::string>& names,
                      std::string& saved) {
  SHIM_CB_Empty(window, id);
  for (const std::string& n : names) SHIM_CB_AddString(window, id, n.c_str());
  int sel = FindExact(window, id, saved.c_str());
  if (sel < 0) {
    SetAppStateText(saved, "off");
    UpdateINI();
    sel = 0;
  }
  Select(window, id, sel);
}

void FillMidiChannelList(HWND window, int id, unsigned channel) {
  SHIM_CB_Empty(window, id);
  SHIM_CB_AddString(window, id, "all");
  for (int c = 1; c <= 16; ++c) AddNumber(window, id, c);
  Select(window, id, long(channel));
}

void FillOptions(HWND window, int id, const char* const* options, int count, const char* saved) {
  SHIM_CB_Empty(window, id);
  int sel = -1;
  for (int i = 0; i < count; ++i) {
    SHIM_CB_AddString(window, id, options[i]);
    if (!strcmp(options[i], saved)) sel = i;
  }
  Select(window, id, sel);
}

// The driver's setup program on this desktop: the JACK control panel or the
// PulseAudio mixer, whichever is installed (the driver's own first).
void OpenAudioSetup(HWND window) {
  const std::string driver = GetAudioDriverName(gState->mAudioDriverType);
  const bool jack = driver.find("Jack") != std::string::npos || driver.find("JACK") != std::string::npos;
  const char* order[2] = {jack ? "qjackctl" : "pavucontrol", jack ? "pavucontrol" : "qjackctl"};
  for (const char* program : order)
    if (!plat::findProgram(program).empty() && plat::launchApplication(program)) return;
  SHIM_MessageBoxOfKind(
      window,
      "No audio setup program is installed (qjackctl for JACK, pavucontrol for PulseAudio).",
      "Audio Midi Setup", MB_OK, SHIM_MESSAGE_WARNING);
}

void OnDriver(HWND window) {
  const int sel = SHIM_CB_GetCurSel(window, IDC_COMBO_AUDIO_DRIVER);
  if (sel < 0 || sel == gState->mAudioDriverType) return;
  gState->mAudioDriverType = uint16_t(sel);
  gStreamTouched = true;
  TryToChangeAudioDriverType();
  ProbeAudioIO();
  if (!gAudioInputDevs.empty())
    SetAppStateText(gState->mAudioInDev, GetAudioDeviceName(gAudioInputDevs.front()).c_str());
  if (!gAudioOutputDevs.empty())
    SetAppStateText(gState->mAudioOutDev, GetAudioDeviceName(gAudioOutputDevs.front()).c_str());
  gState->mAudioInChanL = 1;
  gState->mAudioInChanR = 2;
  gState->mAudioOutChanL = 1;
  gState->mAudioOutChanR = 2;
  PopulateAudioDialogs(window);
}

void OnDevice(HWND window, int id) {
  // The list holds the devices in order; the name is taken whole from them.
  const bool input = id == IDC_COMBO_AUDIO_IN_DEV;
  const std::vector<unsigned int>& devices = input ? gAudioInputDevs : gAudioOutputDevs;
  const int sel = SelectionIn(window, id, int(devices.size()));
  if (sel < 0) return;
  const std::string name = GetAudioDeviceName(devices[size_t(sel)]);
  if (input) {
    gState->mAudioInDev = name;
    gState->mAudioInChanL = 1;
    gState->mAudioInChanR = 2;
  } else {
    gState->mAudioOutDev = name;
    gState->mAudioOutChanL = 1;
    gState->mAudioOutChanR = 2;
  }
  PopulateDriverSpecificControls(window);
}

// A list without a selection names no size: the saved one stands for it.
void OnVectorSizes(HWND window) {
  const int io = SelectionIn(window, IDC_COMBO_AUDIO_IOVS, kNumIOVSOptions);
  const int sig = SelectionIn(window, IDC_COMBO_AUDIO_SIGVS, kNumSIGVSOptions);
  const char* ioText = io >= 0 ? kIOVSOptions[io] : gState->mAudioIOVS;
  const char* sigText = sig >= 0 ? kSIGVSOptions[sig] : gState->mAudioSigVS;
  const unsigned ioSize = Number(ioText), sigSize = Number(sigText);
  SetAppStateText(gState->mAudioIOVS, ioText);
  if (ioSize >= sigSize) {
    SetAppStateText(gState->mAudioSigVS, sigText);
  } else {
    SetAppStateText(gState->mAudioSigVS, kSIGVSOptions[0]);
    SHIM_CB_SetCurSel(window, IDC_COMBO_AUDIO_SIGVS, -1);
  }
}

// Left channel choices set the pair; the right one always follows the left.
void OnChannel(HWND window, int id) {
  const bool input = id == IDC_COMBO_AUDIO_IN_L || id == IDC_COMBO_AUDIO_IN_R;
  uint16_t& left = input ? gState->mAudioInChanL : gState->mAudioOutChanL;
  uint16_t& right = input ? gState->mAudioInChanR : gState->mAudioOutChanR;
  const int rightId = input ? IDC_COMBO_AUDIO_IN_R : IDC_COMBO_AUDIO_OUT_R;
  if (id == IDC_COMBO_AUDIO_IN_L || id == IDC_COMBO_AUDIO_OUT_L) {
    const int sel = SHIM_CB_GetCurSel(window, id);
    if (sel < 0) return;
    left = uint16_t(sel + 1);
    right = uint16_t(sel + 2);
  }
  Select(window, rightId, long(right) - 1);
}

void OnMidiPort(HWND window, int id) {
  // The name from the port list, whole (a list entry's text could be cut).
  const bool in = id == IDC_COMBO_MIDI_IN_DEV;
  const std::vector<std::string>& names = in ? gMIDIInputDevNames : gMIDIOutputDevNames;
  const int sel = SelectionIn(window, id, int(names.size()));
  if (sel < 0) return;
  const std::string name = names[size_t(sel)];
  if (in) {
    SetAppStateText(gState->mMidiInDev, name.c_str());
    ChooseMidiInput(name.c_str());
  } else {
    SetAppStateText(gState->mMidiOutDev, name.c_str());
    ChooseMidiOutput(name.c_str());
  }
}

void OnMidiChannel(HWND window, int id) {
  const int sel = SelectionIn(window, id, 17);
  if (sel < 0) return;
  // The MIDI input thread reads the channels as they change.
  __atomic_store_n(id == IDC_COMBO_MIDI_IN_CHAN ? &gState->mMidiInChan : &gState->mMidiOutChan,
                   uint16_t(sel), __ATOMIC_RELAXED);
}

// Apply looks at the audio system afresh (a server that came back lists its
// devices again, perhaps at another rate), shows what it found and restarts
// the stream on it.
void OnApply(HWND window) {
  TakeSettingsSaveError();
  gStreamTouched = true;
  RestartAudio();
  PopulateAudioDialogs(window);
  const std::string error = TakeSettingsSaveError();
  if (!error.empty()) ShowSettingsSaveError(window, error);
}

// The settings as the dialog found them, put back where nothing of them
// reached the stream; the two that the MIDI thread reads as they change are
// stored the way it reads them, and the mono input goes to the stream too.
void PutBack(const AppState& before) {
  gState->mAudioDriverType = before.mAudioDriverType;
  gState->mAudioInDev = before.mAudioInDev;
  gState->mAudioOutDev = before.mAudioOutDev;
  memcpy(gState->mAudioSR, before.mAudioSR, sizeof before.mAudioSR);
  memcpy(gState->mAudioIOVS, before.mAudioIOVS, sizeof before.mAudioIOVS);
  memcpy(gState->mAudioSigVS, before.mAudioSigVS, sizeof before.mAudioSigVS);
  gState->mAudioInChanL = before.mAudioInChanL;
  gState->mAudioInChanR = before.mAudioInChanR;
  gState->mAudioOutChanL = before.mAudioOutChanL;
  gState->mAudioOutChanR = before.mAudioOutChanR;
  gState->mMidiInDev = before.mMidiInDev;
  gState->mMidiOutDev = before.mMidiOutDev;
  gState->mAudioInIsMono = before.mAudioInIsMono;
  HostStream().monoInput.store(before.mAudioInIsMono != 0, std::memory_order_relaxed);
  __atomic_store_n(&gState->mMidiInChan, before.mMidiInChan, __ATOMIC_RELAXED);
  __atomic_store_n(&gState->mMidiOutChan, before.mMidiOutChan, __ATOMIC_RELAXED);
}

// A stream the dialog left alone keeps playing (a restart would only cut the
// sound); one that Apply or a driver change touched gets the settings back.
void OnCancel(HWND window) {
  EndDialog(window, IDCANCEL);
  const bool restart = gStreamTouched && (!AudioStreamRunning() ||
                                          !AudioSettingsInStateAreEqual(gActiveState, gTempState));
  if (restart)
    RestoreAudio(*gTempState);
  else
    PutBack(*gTempState);
}

// A library's message without the "Class::function: " it starts with, which
// says where it spoke rather than what it found.
std::string WithoutSource(std::string text) {
  const size_t source = text.find(": ");
  if (source != std::string::npos && text.find("::") < source && text.find(' ') > source)
    text.erase(0, source + 2);
  return text;
}

}  // namespace

void ShowSettingsSaveError(HWND window, const std::string& error) {
  const std::string text = "The settings could not be saved.\n\n" + error +
                           "\n\nThe changes apply until " APP_PRODUCT_NAME " quits.";
  SHIM_MessageBoxOfKind(window, text.c_str(), APP_PRODUCT_NAME, MB_OK, SHIM_MESSAGE_ERROR);
}

void RegisterPreferencesResource() {
  gPreferencesRes.next = SHIM_curmodule_dialogresource_head;
  SHIM_curmodule_dialogresource_head = &gPreferencesRes;
}

void PopulateAudioInputList(HWND window, const RtAudio::DeviceInfo* info) {
  FillChannelLists(window, IDC_COMBO_AUDIO_IN_L, IDC_COMBO_AUDIO_IN_R, info ? info->inputChannels : 0,
                   gState->mAudioInChanL, gState->mAudioInChanR);
}

void PopulateAudioOutputList(HWND window, const RtAudio::DeviceInfo* info) {
  FillChannelLists(window, IDC_COMBO_AUDIO_OUT_L, IDC_COMBO_AUDIO_OUT_R,
                   info ? info->outputChannels : 0, gState->mAudioOutChanL, gState->mAudioOutChanR);
}

void PopulateSampleRateList(HWND window, const RtAudio::DeviceInfo* in, const RtAudio::DeviceInfo* out) {
  SHIM_CB_Empty(window, IDC_COMBO_AUDIO_SR);
  if (in && out && in->probed && out->probed)
    for (unsigned rate : in->sampleRates)
      for (unsigned other : out->sampleRates)
        if (rate == other) {
          AddNumber(window, IDC_COMBO_AUDIO_SR, long(rate));
          break;
        }
  Select(window, IDC_COMBO_AUDIO_SR, FindExact(window, IDC_COMBO_AUDIO_SR, gState->mAudioSR));
  EnableByChoice(window, IDC_COMBO_AUDIO_SR);
}

void PopulateDriverSpecificControls(HWND window) {
  const int inId = FillDeviceList(window, IDC_COMBO_AUDIO_IN_DEV, gAudioInputDevs, gState->mAudioInDev.c_str());
  const int outId =
      FillDeviceList(window, IDC_COMBO_AUDIO_OUT_DEV, gAudioOutputDevs, gState->mAudioOutDev.c_str());
  RtAudio::DeviceInfo in, out;
  const bool haveIn = inId >= 0 && GetAudioDeviceInfo(unsigned(inId), &in);
  const bool haveOut = outId >= 0 && GetAudioDeviceInfo(unsigned(outId), &out);
  PopulateAudioInputList(window, haveIn ? &in : nullptr);
  PopulateAudioOutputList(window, haveOut ? &out : nullptr);
  PopulateSampleRateList(window, haveIn ? &in : nullptr, haveOut ? &out : nullptr);
  // Why devices are missing.
  SetDlgItemText(window, IDC_TEXT_AUDIO_PROBLEM,
                 WithoutSource(AudioDevicesMissingReason()).c_str());
}

// The IO vector size the list shows: the running stream's own where the
// server chose it (a JACK server runs at its own buffer size, whatever the
// program asks), unless the dialog chose another size since the stream
// started.
std::string ShownIOVS() {
  if (gActiveState && !strcmp(gActiveState->mAudioIOVS, gState->mAudioIOVS) && AudioStreamRunning()) {
    const std::string running = std::to_string(HostStream().iovs);
    for (int i = 0; i < kNumIOVSOptions; ++i)
      if (running == kIOVSOptions[i]) return running;
  }
  return gState->mAudioIOVS;
}

void PopulateAudioDialogs(HWND window) {
  PopulateDriverSpecificControls(window);
  CheckDlgButton(window, IDC_CB_MONO_INPUT, gState->mAudioInIsMono ? 1 : 0);
  FillOptions(window, IDC_COMBO_AUDIO_IOVS, kIOVSOptions, kNumIOVSOptions, ShownIOVS().c_str());
  FillOptions(window, IDC_COMBO_AUDIO_SIGVS, kSIGVSOptions, kNumSIGVSOptions, gState->mAudioSigVS);
}

void PopulateMidiDialogs(HWND window) {
  // Without MIDI its lists are empty: they are shown disabled, with the
  // reason below them.
  const bool midi =
      gMidiIn && gMidiOut && !gMIDIInputDevNames.empty() && !gMIDIOutputDevNames.empty();
  for (int id : {IDC_COMBO_MIDI_IN_DEV, IDC_COMBO_MIDI_OUT_DEV, IDC_COMBO_MIDI_IN_CHAN,
                 IDC_COMBO_MIDI_OUT_CHAN})
    EnableWindow(GetDlgItem(window, id), midi);
  SetDlgItemText(window, IDC_TEXT_MIDI_PROBLEM,
                 midi ? "" : WithoutSource(MidiUnavailableReason()).c_str());
  if (!midi) return;
  FillMidiPortList(window, IDC_COMBO_MIDI_IN_DEV, gMIDIInputDevNames, gState->mMidiInDev);
  FillMidiPortList(window, IDC_COMBO_MIDI_OUT_DEV, gMIDIOutputDevNames, gState->mMidiOutDev);
  FillMidiChannelList(window, IDC_COMBO_MIDI_IN_CHAN, gState->mMidiInChan);
  FillMidiChannelList(window, IDC_COMBO_MIDI_OUT_CHAN, gState->mMidiOutChan);
}

void PopulatePreferencesDialog(HWND window) {
  SHIM_CB_Empty(window, IDC_COMBO_AUDIO_DRIVER);
  for (int i = 0; i < NumAudioDrivers(); ++i)
    SHIM_CB_AddString(window, IDC_COMBO_AUDIO_DRIVER, GetAudioDriverName(i).c_str());
  Select(window, IDC_COMBO_AUDIO_DRIVER, gState->mAudioDriverType);
  EnableByChoice(window, IDC_COMBO_AUDIO_DRIVER);
  PopulateAudioDialogs(window);
  PopulateMidiDialogs(window);
}

INT_PTR PreferencesDlgProc(HWND window, UINT msg, WPARAM wp, LPARAM) {
  if (!gState || !gTempState || !gActiveState) return 0;
  if (msg == WM_INITDIALOG) {
    PopulatePreferencesDialog(window);
    *gTempState = *gState;
    gStreamTouched = false;
    return 1;
  }
  if (msg != WM_COMMAND) return 0;
  const int id = LOWORD(wp);
  const bool selChange = HIWORD(wp) == CBN_SELCHANGE;
  switch (id) {
    case IDC_COMBO_AUDIO_DRIVER:
      if (selChange) OnDriver(window);
      break;
    case IDC_COMBO_AUDIO_IN_DEV:
    case IDC_COMBO_AUDIO_OUT_DEV:
      if (selChange) OnDevice(window, id);
      break;
    case IDC_COMBO_AUDIO_IOVS:
    case IDC_COMBO_AUDIO_SIGVS:
      if (selChange) OnVectorSizes(window);
      break;
    case IDC_COMBO_AUDIO_SR: {
      char text[100];
      if (selChange && SelectedText(window, id, text)) SetAppStateText(gState->mAudioSR, text);
      break;
    }
    case IDC_COMBO_AUDIO_IN_L:
    case IDC_COMBO_AUDIO_IN_R:
    case IDC_COMBO_AUDIO_OUT_L:
    case IDC_COMBO_AUDIO_OUT_R:
      if (selChange) OnChannel(window, id);
      break;
    case IDC_COMBO_MIDI_IN_DEV:
    case IDC_COMBO_MIDI_OUT_DEV:
      if (selChange) OnMidiPort(window, id);
      break;
    case IDC_COMBO_MIDI_IN_CHAN:
    case IDC_COMBO_MIDI_OUT_CHAN:
      if (selChange) OnMidiChannel(window, id);
      break;
    case IDC_BUTTON_AUDIO_SETUP:
      if (HIWORD(wp) == BN_CLICKED) OpenAudioSetup(window);
      break;
    case IDC_CB_MONO_INPUT:
      // The audio thread reads the flag as it changes.
      gState->mAudioInIsMono = IsDlgButtonChecked(window, IDC_CB_MONO_INPUT) ? 1 : 0;
      HostStream().monoInput.store(gState->mAudioInIsMono != 0, std::memory_order_relaxed);
      break;
    case IDC_BUTTON_APPLY:
      OnApply(window);
      break;
    case IDOK:
      // A stream that is not running (its server went away and came back)
      // starts again on what the audio system offers now.
      if (!AudioStreamRunning())
        RestartAudio();
      else if (!AppStatesAreEqual(gActiveState, gState))
        TryToChangeAudio();
      EndDialog(window, IDOK);
      break;
    case IDCANCEL:
      OnCancel(window);
      break;
    default:
      break;
  }
  return 0;
}
