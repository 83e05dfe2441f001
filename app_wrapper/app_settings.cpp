// The host's settings record and settings.ini.

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "app_main.h"
#include "platform/workspace.h"
#include "shim-ini.h"

const char kDefaultAudioInDev[] = "Built-in Input";
const char kDefaultAudioOutDev[] = "Built-in Output";
const char kNoMidiInput[] = "no input";
const char kNoMidiOutput[] = "no output";

AppState* gState = nullptr;
AppState* gTempState = nullptr;
AppState* gActiveState = nullptr;
char gINIPath[kINIPathSize] = "";
bool gFirstStart = false;

namespace {

const int kTextSize = 100;

bool IsOption(const char* text, const char* const* options, int count) {
  for (int i = 0; i < count; ++i)
    if (!strcmp(text, options[i])) return true;
  return false;
}

// A positive decimal number without anything after it.
bool IsPositiveDecimal(const char* text) {
  if (!*text) return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long v = strtoul(text, &end, 10);
  return *text != '-' && *text != '+' && !*end && errno == 0 && v > 0 && v <= 10000000;
}

// The settings folder with a trailing '/', or false when the desktop names
// none or it does not fit.
bool SettingsFolder(std::string* folder) {
  const std::string base = plat::userConfigFolder();
  if (base.empty()) return false;
  *folder = base + "/" APP_PRODUCT_NAME "/";
  return folder->size() + strlen("settings.ini") < static_cast<size_t>(kINIPathSize);
}

// A number of the file when it lies in lo..hi, else the fallback: what is
// stored (and written back) is always a value the program uses, never one
// cut to 16 bits.
uint16_t ReadNumber(const char* section, const char* key, int def, int lo = 0, int hi = 0xFFFF,
                    int fallback = -1) {
  const int v = GetPrivateProfileInt(section, key, def, gINIPath);
  return static_cast<uint16_t>(v >= lo && v <= hi ? v : (fallback >= 0 ? fallback : def));
}

void ReadText(const char* section, const char* key, const char* def, char (&field)[kTextSize]) {
  char buf[kTextSize];
  GetPrivateProfileString(section, key, def, buf, kTextSize, gINIPath);
  SetAppStateText(field, buf);
}

// A text of any length: the buffer grows until the text leaves room.
void ReadText(const char* section, const char* key, const char* def, std::string& field) {
  std::string buf(kTextSize, '\0');
  for (;;) {
    const int n = GetPrivateProfileString(section, key, def, &buf[0], int(buf.size()), gINIPath);
    if (n < 0 || size_t(n) + 1 < buf.size()) {
      field.assign(buf.c_str());
      return;
    }
    buf.assign(buf.size() * 2, '\0');
  }
}

void ReadSettings(AppState* s) {
  s->mAudioDriverType = ReadNumber("audio", "driver", 0);
  ReadText("audio", "indev", kDefaultAudioInDev, s->mAudioInDev);
  ReadText("audio", "outdev", kDefaultAudioOutDev, s->mAudioOutDev);
  // Channel 0 does not exist: the first stands in for it. The stream takes
  // the left channel and the one after it, whatever the file says of the
  // right one, so the right one is that (and is written back so).
  s->mAudioInChanL = ReadNumber("audio", "in1", 1, 1, 0xFFFE, 1);
  s->mAudioInChanR = uint16_t(s->mAudioInChanL + 1);
  s->mAudioOutChanL = ReadNumber("audio", "out1", 1, 1, 0xFFFE, 1);
  s->mAudioOutChanR = uint16_t(s->mAudioOutChanL + 1);
  s->mAudioInIsMono = ReadNumber("audio", "monoinput", 0, 0, 1);
  ReadText("audio", "iovs", "512", s->mAudioIOVS);
  ReadText("audio", "sigvs", "32", s->mAudioSigVS);
  ReadText("audio", "sr", "44100", s->mAudioSR);
  ReadText("midi", "indev", kNoMidiInput, s->mMidiInDev);
  ReadText("midi", "outdev", kNoMidiOutput, s->mMidiOutDev);
  s->mMidiInChan = ReadNumber("midi", "inchan", 0, 0, 16);
  s->mMidiOutChan = ReadNumber("midi", "outchan", 0, 0, 16);
  // The editor's size (the main window reads it; what it cannot use is
  // "auto" to it).
  ReadText("editor", "scale", "auto", s->mEditorScale);

  // Values the stream and the Preferences lists cannot use go back to their
  // defaults: a signal vector size of 0 or text would divide by zero in the
  // audio callback.
  if (!IsOption(s->mAudioSigVS, kSIGVSOptions, kNumSIGVSOptions)) SetAppStateText(s->mAudioSigVS, "32");
  if (!IsOption(s->mAudioIOVS, kIOVSOptions, kNumIOVSOptions)) SetAppStateText(s->mAudioIOVS, "512");
  if (!IsPositiveDecimal(s->mAudioSR)) SetAppStateText(s->mAudioSR, "44100");
}

// Why settings cannot be saved at all in this run ("" when they can), and
// the last reason a save failed, kept for the Preferences message box.
std::string gNoSettingsReason;
std::string gSaveError;
// While held, saves wait for EndHeldSettingsWrites; pending: one waits.
bool gHoldWrites = false;
bool gWritePending = false;
// Start-up read the file while another program kept it locked: what
// start-up would write is left out, so that the file stays as that program
// has it (the next save in Preferences writes it).
bool gLeaveFileAtStart = false;
AppState gHeldState;  // what the last save while held would have written
AppState gSavedState;  // SavedSettings

// The settings file exists but could not be read whole: it is moved aside so
// that nothing of it is lost and the settings can be saved again, starting
// as on a first start. A file that cannot be moved (or is not a plain file)
// is kept and never written. True when it was moved.
bool SetAsideUnreadableFile(const std::string& why) {
  const std::string aside = SetFileAside(gINIPath);
  if (!aside.empty()) {
    fprintf(stderr,
            "Settings could not be read from %s: %s. The file was moved to %s; the settings "
            "start from their defaults and are saved anew.\n",
            gINIPath, why.c_str(), aside.c_str());
    return true;
  }
  fprintf(stderr, "Settings could not be read from %s: %s. The file is kept as it is.\n",
          gINIPath, why.c_str());
  return false;
}

}  // namespace

void SetAppStateText(char (&field)[kTextSize], const char* text) {
  char copy[kTextSize] = {};  // text may be the field itself
  if (text) memcpy(copy, text, strnlen(text, sizeof copy - 1));
  memcpy(field, copy, sizeof copy);
}

void SetAppStateText(std::string& field, const char* text) { field = text ? text : ""; }

std::string SetFileAside(const std::string& path, bool notFolder) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || (notFolder ? S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode)))
    return std::string();
  for (int n = 0; n < 100; ++n) {
    std::string aside = path + ".bad";
    if (n) aside += "." + std::to_string(n);
    if (lstat(aside.c_str(), &st) == 0) continue;
    return rename(path.c_str(), aside.c_str()) == 0 ? aside : std::string();
  }
  return std::string();
}

void SetAppStateDefaults(AppState* s) {
  *s = AppState();  // every text NUL-padded
  s->mAudioDriverType = 0;
  SetAppStateText(s->mAudioInDev, kDefaultAudioInDev);
  SetAppStateText(s->mAudioOutDev, kDefaultAudioOutDev);
  SetAppStateText(s->mAudioSR, "44100");
  SetAppStateText(s->mAudioIOVS, "512");
  SetAppStateText(s->mAudioSigVS, "32");
  s->mAudioInChanL = 1;
  s->mAudioInChanR = 2;
  s->mAudioOutChanL = 1;
  s->mAudioOutChanR = 2;
  s->mAudioInIsMono = 0;
  SetAppStateText(s->mMidiInDev, "off");
  SetAppStateText(s->mMidiOutDev, "off");
  s->mMidiInChan = 0;
  s->mMidiOutChan = 0;
  s->mEditorScale = "auto";
}

int LoadSettings() {
  for (AppState** s : {&gState, &gTempState, &gActiveState}) {
    if (!*s) *s = new AppState;
    SetAppStateDefaults(*s);
  }
  gSavedState = *gState;
  gINIPath[0] = 0;
  gLeaveFileAtStart = false;
  gNoSettingsReason.clear();
  gSaveError.clear();
  std::string folder;
  if (!SettingsFolder(&folder)) {
    gNoSettingsReason = "there is no settings folder (HOME is not set, or the path is too long)";
    fprintf(stderr, "Settings cannot be saved: %s.\n", gNoSettingsReason.c_str());
    return 1;
  }
  struct stat st;
  if (stat(folder.c_str(), &st) != 0) {
    if (!plat::makeFolders(folder, 0777)) {
      gNoSettingsReason = "the settings folder " + folder + " cannot be made: " + strerror(errno);
      fprintf(stderr, "Settings cannot be saved: %s.\n", gNoSettingsReason.c_str());
      return 1;
    }
  }
  snprintf(gINIPath, sizeof gINIPath, "%ssettings.ini", folder.c_str());
  // Runs killed while they saved left their half-written copies beside the file.
  SHIM_RemoveStaleIniTemporary(gINIPath);
  // No file yet, also behind a link to one that is not there (it is made there).
  gFirstStart = stat(gINIPath, &st) != 0 && errno == ENOENT;
  if (!gFirstStart) {
    ReadSettings(gState);
    char why[512];
    if (SHIM_GetIniFileError(gINIPath, why, sizeof why)) {
      // Nothing of a file not read whole is used.
      SetAppStateDefaults(gState);
      if (SetAsideUnreadableFile(why)) gFirstStart = true;
    } else if (SHIM_IniFileReadUnlocked(gINIPath)) {
      gLeaveFileAtStart = true;
      fprintf(stderr,
              "Settings were read from %s while another program holds the file locked; it is "
              "left as it is until the settings are saved again.\n",
              gINIPath);
    }
  }
  if (gLeaveFileAtStart) {
    gSavedState = *gState;
    return 0;
  }
  UpdateINI();
  return 0;
}

namespace {

// Writes every setting of s to settings.ini.
bool WriteSettings(const AppState* s) {
  if (!gINIPath[0]) {
    gSaveError = gNoSettingsReason.empty() ? "there is no settings file" : gNoSettingsReason;
    fprintf(stderr, "Settings could not be saved: %s.\n", gSaveError.c_str());
    return false;
  }
  char numbers[8][16];
  auto number = [&numbers](int i, unsigned value) {
    snprintf(numbers[i], sizeof numbers[i], "%u", value);
    return numbers[i];
  };
  // All in one rewrite of the file.
  const SHIM_IniEntry entries[] = {
      {"audio", "driver", number(0, s->mAudioDriverType)},
      {"audio", "indev", s->mAudioInDev.c_str()},
      {"audio", "outdev", s->mAudioOutDev.c_str()},
      {"audio", "in1", number(1, s->mAudioInChanL)},
      {"audio", "in2", number(2, s->mAudioInChanR)},
      {"audio", "out1", number(3, s->mAudioOutChanL)},
      {"audio", "out2", number(4, s->mAudioOutChanR)},
      {"audio", "monoinput", number(5, s->mAudioInIsMono)},
      {"audio", "iovs", s->mAudioIOVS},
      {"audio", "sigvs", s->mAudioSigVS},
      {"audio", "sr", s->mAudioSR},
      {"midi", "indev", s->mMidiInDev.c_str()},
      {"midi", "outdev", s->mMidiOutDev.c_str()},
      {"midi", "inchan", number(6, s->mMidiInChan)},
      {"midi", "outchan", number(7, s->mMidiOutChan)},
      {"editor", "scale", s->mEditorScale.c_str()},
  };
  if (SHIM_WritePrivateProfileEntries(entries, int(sizeof entries / sizeof entries[0]), gINIPath))
    return true;
  char why[512] = "";
  if (!SHIM_GetIniFileError(gINIPath, why, sizeof why)) snprintf(why, sizeof why, "unknown reason");
  gSaveError = std::string(gINIPath) + ": " + why;
  fprintf(stderr, "Settings could not be saved to %s.\n", gSaveError.c_str());
  return false;
}

}  // namespace

bool UpdateINI() {
  if (!gState) return false;
  gSavedState = *gState;
  if (gHoldWrites) {
    // What this save would write: changes made to gState for the run alone
    // after it (devices fitted to the driver) stay out of the file, as they
    // would if it were written now.
    gHeldState = *gState;
    gWritePending = true;
    return true;
  }
  return WriteSettings(gState);
}

namespace {

// Writes the settings as last saved, held like UpdateINI.
bool WriteSavedState() {
  if (gHoldWrites) {
    gHeldState = gSavedState;
    gWritePending = true;
    return true;
  }
  return WriteSettings(&gSavedState);
}

}  // namespace

bool SaveMidiPortChoices() {
  if (!gState) return false;
  // The saved record with the ports of gState: what the run fitted for
  // itself alone (an audio system used in place of the saved one) stays out.
  gSavedState.mMidiInDev = gState->mMidiInDev;
  gSavedState.mMidiOutDev = gState->mMidiOutDev;
  return WriteSavedState();
}

bool SaveEditorScaleChoice() {
  if (!gState) return false;
  gSavedState.mEditorScale = gState->mEditorScale;
  return WriteSavedState();
}

void HoldSettingsWrites() {
  gHoldWrites = true;
  gWritePending = false;
}

bool EndHeldSettingsWrites() {
  const bool pending = gWritePending && !gLeaveFileAtStart;
  gHoldWrites = gWritePending = gLeaveFileAtStart = false;
  return !pending || WriteSettings(&gHeldState);
}

std::string TakeSettingsSaveError() {
  std::string error;
  error.swap(gSaveError);
  return error;
}

bool AudioSettingsInStateAreEqual(const AppState* a, const AppState* b) {
  return a->mAudioDriverType == b->mAudioDriverType && a->mAudioInDev == b->mAudioInDev &&
         a->mAudioOutDev == b->mAudioOutDev && !strcmp(a->mAudioSR, b->mAudioSR) &&
         !strcmp(a->mAudioIOVS, b->mAudioIOVS) && !strcmp(a->mAudioSigVS, b->mAudioSigVS) &&
         a->mAudioInChanL == b->mAudioInChanL && a->mAudioInChanR == b->mAudioInChanR &&
         a->mAudioOutChanL == b->mAudioOutChanL && a->mAudioOutChanR == b->mAudioOutChanR &&
         a->mAudioInIsMono == b->mAudioInIsMono;
}

bool MIDISettingsInStateAreEqual(const AppState* a, const AppState* b) {
  return a->mMidiInDev == b->mMidiInDev && a->mMidiOutDev == b->mMidiOutDev &&
         a->mMidiInChan == b->mMidiInChan && a->mMidiOutChan == b->mMidiOutChan;
}

bool AppStatesAreEqual(const AppState* a, const AppState* b) {
  return AudioSettingsInStateAreEqual(a, b) && MIDISettingsInStateAreEqual(a, b);
}

const AppState& SavedSettings() { return gSavedState; }

void FreeAppStates() {
  delete gState;
  delete gTempState;
  delete gActiveState;
  gState = gTempState = gActiveState = nullptr;
  gHoldWrites = gWritePending = false;
}
