#pragma once

// The standalone host's settings (settings.ini), its audio stream and its
// MIDI ports. Everything here runs on the main thread except AudioCallback
// (the device's audio thread, app_audio_stream.h) and MIDICallback (the
// MIDI input thread).

#include <RtAudio.h>
#include <RtMidi.h>
#include <stdint.h>
#include <sys/types.h>

#include <atomic>
#include <string>
#include <vector>

#include "app_audio_stream.h"
#include "shim-types.h"

class IFxBase;

#define APP_PRODUCT_NAME "Harshbloom"

// ---- Settings ----

// The host's settings record. The device and port names are of any length
// (audio and MIDI systems give long ones); the other texts are NUL-padded to their full
// size. AppStatesAreEqual compares two records.
struct AppState {
  uint16_t mAudioDriverType;  // index into the driver list (NumAudioDrivers)
  std::string mAudioInDev;
  std::string mAudioOutDev;
  char mAudioSR[100];
  char mAudioIOVS[100];
  char mAudioSigVS[100];
  uint16_t mAudioInChanL;  // 1-based device channels
  uint16_t mAudioInChanR;
  uint16_t mAudioOutChanL;
  uint16_t mAudioOutChanR;
  uint16_t mAudioInIsMono;  // 1: the left input feeds both plug-in inputs
  std::string mMidiInDev;   // "off", "virtual input" or a port name
  std::string mMidiOutDev;  // "off", "virtual output" or a port name
  uint16_t mMidiInChan;     // 0 all, 1..16 one channel
  uint16_t mMidiOutChan;    // 0 as sent, 1..16 forced
  std::string mEditorScale;  // the editor's size: "auto" or a scale ("1.5")
};

// The record's defaults. The device names are placeholders that no device
// here carries: the stream replaces them by the driver's default devices.
extern const char kDefaultAudioInDev[];   // "Built-in Input"
extern const char kDefaultAudioOutDev[];  // "Built-in Output"
// What a missing MIDI port key reads as: no port; choosing the port writes
// "off" in its place.
extern const char kNoMidiInput[];   // "no input"
extern const char kNoMidiOutput[];  // "no output"
void SetAppStateDefaults(AppState* state);
// Stores text into a record field, cut to fit and padded with NULs (a
// device name whole); a null text is empty.
void SetAppStateText(char (&field)[100], const char* text);
void SetAppStateText(std::string& field, const char* text);

// The settings being edited, the copy Preferences restores on Cancel, and
// the settings of the running stream.
extern AppState* gState;
extern AppState* gTempState;
extern AppState* gActiveState;

// The settings file: $XDG_CONFIG_HOME/Harshbloom/settings.ini, by default
// $HOME/.config/Harshbloom/settings.ini.
const int kINIPathSize = 4096;
extern char gINIPath[kINIPathSize];
// True from a start without a settings file until the audio driver has been
// chosen for it (TryToChangeAudioDriverType).
extern bool gFirstStart;

// The loading step: allocates the three records with their defaults, makes
// the settings folder when needed, reads settings.ini when it exists and
// writes it back. Returns 0, or 1 when the folder cannot be made or its path
// does not fit (nothing is written then). A file that cannot be read whole
// is never rewritten: it is moved aside as settings.ini.bad (or, when it
// cannot be, kept as it is); a line on standard error says which.
int LoadSettings();
// Writes every setting of gState to settings.ini. False, with a line on
// standard error giving the path and the reason, when they could not be
// saved; TakeSettingsSaveError then gives "<path>: <reason>".
bool UpdateINI();
// Saves the MIDI port names of gState into the settings as last saved
// (SavedSettings), leaving out what else gState holds for this run alone;
// held like UpdateINI.
bool SaveMidiPortChoices();
// Saves the editor's size choice of gState the same way.
bool SaveEditorScaleChoice();
// Start-up saves the settings once: from HoldSettingsWrites on, UpdateINI
// only keeps what it would write, and EndHeldSettingsWrites writes the last
// of that (returning what UpdateINI does; true when there was nothing to
// write), so the file ends as the saves one by one would have left it.
// When start-up read the file while another program kept it locked,
// nothing of start-up is written.
void HoldSettingsWrites();
bool EndHeldSettingsWrites();
// The last reason UpdateINI failed since the previous call, or "".
std::string TakeSettingsSaveError();
// Moves a regular file aside as <path>.bad (<path>.bad.1, ... when that is
// taken), or with `notFolder` anything but a folder (a link itself, not
// what it leads to; a named pipe); the name it has then, or "" when it is
// not one of those or cannot be moved.
std::string SetFileAside(const std::string& path, bool notFolder = false);
bool AudioSettingsInStateAreEqual(const AppState* a, const AppState* b);
bool MIDISettingsInStateAreEqual(const AppState* a, const AppState* b);
// Every field equal.
bool AppStatesAreEqual(const AppState* a, const AppState* b);
// The settings as last read from settings.ini or handed to it (UpdateINI):
// the user's choices, where gState may hold what was fitted to the devices
// for this run.
const AppState& SavedSettings();
// Deletes the three records.
void FreeAppStates();

// ---- Audio ----

extern const char* const kIOVSOptions[];
extern const int kNumIOVSOptions;
extern const char* const kSIGVSOptions[];
extern const int kNumSIGVSOptions;

// The stream itself, with the effect it drives (not owned), its counters and
// the watch kept on it: HostStream() (app_audio_stream.h).

// The audio object of the chosen driver (app_audio_devices.cpp).
extern RtAudio* gDAC;
extern std::vector<unsigned int> gAudioInputDevs;   // device ids with inputs
extern std::vector<unsigned int> gAudioOutputDevs;  // device ids with outputs
extern std::vector<std::string> gAudioIDDevNames;   // display name by device id
// What the audio object said of each device when they were listed, by id.
extern std::vector<RtAudio::DeviceInfo> gAudioDevInfos;
// The driver list: the audio systems this build of RtAudio offers (JACK,
// PulseAudio, ALSA), in that order; the settings' driver type indexes it.
int NumAudioDrivers();
std::string GetAudioDriverName(int index);

// Closes and deletes the audio object, then makes one for gState's driver
// type (false, leaving none, for a type outside the list). On the first
// start the driver becomes the first one offering a duplex pair of default
// devices, and settings.ini is rewritten.
bool TryToChangeAudioDriverType();
// Lists the devices of the audio object. A JACK server that is known to
// run (the stream plays on it, or it listens at its socket) but does not
// answer for some device is asked again, a few times within a second.
void ProbeAudioIO();
// Why the last probe listed no input or no output device, or missed some
// device: the probe's own words when it said any. "" when nothing is
// missing.
std::string AudioDevicesMissingReason();
std::string GetAudioDeviceName(unsigned int id);
int GetAudioDeviceID(const char* name);
// The audio object's information on a listed device, as it was listed;
// false when there is no audio object, no such device or it could not be
// probed.
bool GetAudioDeviceInfo(unsigned int id, RtAudio::DeviceInfo* info);
// At start-up: when the saved driver offers no input or no output device
// (its server is not running), the first driver whose default devices can
// play and record takes its place for this run, and its devices are listed.
// True when it changed; settings.ini keeps the saved driver until the
// settings are next written.
bool FallBackToWorkingDriver();
// At start-up: a saved device that is gone gives way to the driver's default
// one (or the first listed) for this run, channels the device lacks to the
// first two, and a sample rate the pair lacks to one they share; each change
// is said on standard error. settings.ini keeps the saved choices until the
// settings are next written.
void FitSavedDevicesToDriver();
// Opens and starts the stream with gState's settings. The placeholder
// device names are first replaced by the driver's default devices (with a
// sample rate both offer) and written back.
bool TryToChangeAudio();
bool InitialiseAudio(unsigned int inId, unsigned int outId, unsigned int sampleRate,
                     unsigned int iovs, unsigned int channels, unsigned int inFirst,
                     unsigned int outFirst);
// Stops and closes the stream when one is open and tells the plug-in that
// no block runs any more.
void StopAudio();
// Stops the running stream and leaves it open (the first step of
// shut-down). A stream on JACK is stopped without waiting for the server to
// play it out: a server that goes away meanwhile would leave that wait
// without end.
void StopAudioStream();
bool AudioStreamRunning();
// Makes the audio object anew, lists its devices, fits the saved devices,
// channels and sample rate to what it offers (the server's rate when the
// saved one is refused) and starts the stream. True when it runs.
bool RestartAudio();
// Cancel's restart: the stream stopped, `settings` put back into gState, the
// audio object made for their driver, its devices listed and the stream
// started on them. True when it runs.
bool RestoreAudio(const AppState& settings);
// Main thread, from a timer (now in seconds). A stream that stopped by
// itself (its server or device went away) is said once on standard error,
// and from then on, while mayRetry, RestartAudio runs every 2 seconds until
// the stream plays again; the same for a stream found unavailable
// (WaitForAudio). A stream the program ends itself is no loss. While the
// stream plays on JACK the connections of its ports to other programs' are
// noted, to be made again whenever it starts anew. A JACK call that has not
// returned for 10 s, though its server is gone and a new one listens, is
// said once as the JACK client library stuck in the program (the reason in the title from then
// on). True when the stream was found lost or came back.
bool WatchAudio(double now, bool mayRetry);
// After start-up, or Preferences, left no stream running: says on standard
// error that audio is unavailable and why, and has WatchAudio try the saved
// devices every 2 seconds. Nothing when a stream runs or is lost already.
void WaitForAudio(double now);
// Why the stream does not run while it is lost or unavailable, else "".
std::string AudioStoppedReason();
// What the main window's title says of audio: "audio stopped: <reason>
// (retrying)", "audio unavailable: <reason> (retrying)", or "".
std::string AudioStateForTitle();
// The connections of the stream's ports noted last, "own port -> other
// port" (tests).
std::vector<std::string> NotedAudioLinks();
// Back to a stream that was never started, with no connections noted
// (tests, shut-down).
void ForgetAudioWatch();
// Main thread, from a timer: prints "Stream underflow detected!" on standard
// output when callbacks reported underflows, with their number when there
// were several, at most once a second (now in seconds). True when it printed.
bool ReportUnderflows(double now);

// What RtAudio and RtMidi write on std::cerr is held in memory from then on
// (their audio-server threads write there while being cancelled, which no
// lock of stdio survives) and written to standard error by
// WriteLibraryReports, on the main thread.
void HoldLibraryReports();
void WriteLibraryReports();
// RtAudio silences the JACK client library's errors whenever it makes an
// audio object for JACK, and with them the platform's guard of that
// library's threads (plat::routeAudioServerMessages): called after making
// one, it puts the guard back.
void KeepAudioServerGuard();

// ---- MIDI ----

extern RtMidiIn* gMidiIn;
extern RtMidiOut* gMidiOut;
extern std::vector<std::string> gMIDIInputDevNames;
extern std::vector<std::string> gMIDIOutputDevNames;

// Makes the MIDI objects on the ALSA sequencer; false, leaving a missing
// object null, when that is not available, with the reason in why. Prints
// nothing.
bool InitialiseMidi(std::string* why = nullptr);
// Why the last InitialiseMidi had no MIDI, in the words of whoever said so
// ("" when MIDI is there).
const std::string& MidiUnavailableReason();
void ProbeMidiIO();
int GetMIDIInPortNumber(const char* name);
int GetMIDIOutPortNumber(const char* name);
// Opens the saved or chosen port. With MIDI unavailable they return false
// and keep the saved name; a port that is gone switches the side "off" and
// rewrites settings.ini.
bool ChooseMidiInput(const char* name);
bool ChooseMidiOutput(const char* name);
void MIDICallback(double deltaTime, std::vector<unsigned char>* message, void* userData);
// Cancels the input callback and closes both ports.
void ShutDownMidi();

// ---- The program (library app_program) ----

// The editor's size, which the main window is made for.
const int kEditorWidth = 650;
const int kEditorHeight = 830;

// The main window (dialog 40001); null before it is made and after it is
// destroyed.
extern HWND gHWND;

// main's whole work: hands control to the platform's application, which
// calls SHIMAppMain with the application messages.
int HostMain(int argc, char** argv);
// Registers the dialogs and the menu with the windowing layer (once).
void RegisterHostResources();
// Start-up up to the running stream: audio object and devices, MIDI, the
// plug-in with its first preset, MIDI ports and the stream. True when the
// stream runs; otherwise a line on standard error says audio is unavailable.
bool Init();
// Stops and closes audio and MIDI, deletes the plug-in, the settings records
// and the device objects. Safe to call twice and with any object missing.
void Cleanup();
INT_PTR MainDlgProc(HWND window, UINT msg, WPARAM wp, LPARAM lp);
// Opens the plug-in's editor in the main window.
bool AttachGUI();

// Preferences (dialog 40002).
void RegisterPreferencesResource();
INT_PTR PreferencesDlgProc(HWND window, UINT msg, WPARAM wp, LPARAM lp);
void PopulatePreferencesDialog(HWND window);
void PopulateAudioDialogs(HWND window);
void PopulateDriverSpecificControls(HWND window);
// Channel lists of a device (null: the lists stay empty).
void PopulateAudioInputList(HWND window, const RtAudio::DeviceInfo* info);
void PopulateAudioOutputList(HWND window, const RtAudio::DeviceInfo* info);
// The rates both devices offer, in the input's order (empty unless both
// were probed).
void PopulateSampleRateList(HWND window, const RtAudio::DeviceInfo* in,
                            const RtAudio::DeviceInfo* out);
void PopulateMidiDialogs(HWND window);
// The message box that says settings could not be saved ("<path>: <reason>").
void ShowSettingsSaveError(HWND window, const std::string& error);

// ---- The program kept between runs (app_state.cpp) ----

// The file: $XDG_STATE_HOME/Harshbloom/program.state, by default
// $HOME/.local/state/Harshbloom/program.state ("" without HOME).
std::string KeptProgramPath();
// At start-up, once the plug-in is on its first factory program: the
// program the last run kept (its preset, that preset's name and the
// effect's whole state). A file that cannot be read or used is moved aside
// as program.state.bad, with a line on standard error, and the program
// stays on the first factory program.
void RestoreKeptProgram();
// Main thread, from a timer (now in seconds): the program, when it changed,
// is written at most every few seconds, by a thread of its own.
void KeepProgramWhenChanged(double now);
// At quit, before the plug-in goes: writes the program when it changed
// since it was last written, and waits until it is written.
void KeepProgramAtQuit();
// The file's text: the preset's index and name and the state chunk's
// bytes. And back: false, with *why saying why, for a text that is not
// one whole (the same check also finds any change of a byte).
std::string ProgramStateText(int preset, const std::string& name, const std::string& state);
bool ParseProgramState(const std::string& text, int* preset, std::string* name, std::string* state,
                       std::string* why);

// The main window at the editor's scale (app_window.cpp). Placing it sets
// the scale (the choice in the settings, else the desktop's, the largest
// that fits the screen) and puts the window wholly on its screen.
void PlaceMainWindow(HWND window);
// WM_SIZE: the editor fills the window; a drag by the frame's corner goes
// by the editor's steps, and the window takes the step's size when it rests.
void MainWindowResized(HWND window);
// WM_GETMINMAXINFO: the editor at the smallest and largest scale.
void MainWindowLimits(struct tagMINMAXINFO* mmi);
// A choice of the editor's size menu (0: automatic): kept in the settings,
// the window at the scale that fits.
void ChooseEditorScale(double choice);
void ForgetMainWindowPlace();

// Test control: with HB_TEST_CONTROL=1 the program reads commands from its
// standard input and answers on standard output (app_testhook.cpp).
void StartTestControl();
