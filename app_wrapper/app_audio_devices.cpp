// The host's audio drivers and devices: the driver list, the audio object
// of the chosen driver, the devices it lists and the saved choices fitted
// to them.

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <iostream>
#include <memory>

#include "app_audio_parts.h"

const char* const kIOVSOptions[] = {"32", "64", "128", "256", "512", "1024", "2048", "4096", "8192"};
const int kNumIOVSOptions = sizeof kIOVSOptions / sizeof kIOVSOptions[0];
const char* const kSIGVSOptions[] = {"16", "32", "64", "128", "256", "512", "1024"};
const int kNumSIGVSOptions = sizeof kSIGVSOptions / sizeof kSIGVSOptions[0];

RtAudio* gDAC = nullptr;
std::vector<unsigned int> gAudioInputDevs;
std::vector<unsigned int> gAudioOutputDevs;
std::vector<std::string> gAudioIDDevNames;
std::vector<RtAudio::DeviceInfo> gAudioDevInfos;

namespace app_audio {

namespace {

std::vector<RtAudio::Api> DriverApis() {
  std::vector<RtAudio::Api> compiled, apis;
  RtAudio::getCompiledApi(compiled);
  for (RtAudio::Api api : compiled)
    if (api != RtAudio::RTAUDIO_DUMMY) apis.push_back(api);
  return apis;
}

}  // namespace

// A decimal number, or 0 when the text is not one.
unsigned int ParseUnsigned(const char* text) {
  if (!text || *text < '0' || *text > '9') return 0;
  char* end = nullptr;
  const unsigned long v = strtoul(text, &end, 10);
  return *end || v > 0xFFFFFFFFul ? 0 : static_cast<unsigned int>(v);
}

bool IsSigVSOption(unsigned int v) {
  for (int i = 0; i < kNumSIGVSOptions; ++i)
    if (v == ParseUnsigned(kSIGVSOptions[i])) return true;
  return false;
}

namespace {

// The library's own answer about a device (a round trip to the server);
// called inside a bounded call.
bool LibraryInfo(RtAudio* dac, unsigned int id, RtAudio::DeviceInfo* info) {
  try {
    if (id >= dac->getDeviceCount()) return false;
    *info = dac->getDeviceInfo(id);
    return info->probed;
  } catch (const RtAudioError&) {
    return false;
  }
}

}  // namespace

bool Info(RtAudio* dac, unsigned int id, RtAudio::DeviceInfo* info) {
  // The audio object's devices as last listed: asking again costs a round
  // trip to the server (a new JACK client) each time.
  if (dac == gDAC && id < gAudioDevInfos.size()) {
    *info = gAudioDevInfos[id];
    return info->probed;
  }
  auto answer = std::make_shared<std::pair<bool, RtAudio::DeviceInfo>>();
  const plat::AudioCall asked =
      Ask(dac, [dac, id, answer] { answer->first = LibraryInfo(dac, id, &answer->second); });
  if (asked == plat::AudioCall::kGivenUp && dac == gDAC) ReplaceGivenUpAudioObject();
  if (asked != plat::AudioCall::kAnswered) return false;
  *info = answer->second;
  return answer->first;
}

namespace {

// The driver's default input and output when both can carry two channels.
// False when the server did not answer: the object is then given up.
bool DefaultDuplexPair(RtAudio* dac, bool* pair) {
  *pair = false;
  bool lost = false;
  AskWithRetries(dac, [&](bool) {
    if (lost) return true;
    // Answered; a pair.
    auto result = std::make_shared<std::pair<bool, bool>>(false, false);
    const plat::AudioCall asked = Ask(dac, [dac, result] {
      unsigned int in, out;
      try {
        if (!dac->getDeviceCount()) return;
        in = dac->getDefaultInputDevice();
        out = dac->getDefaultOutputDevice();
      } catch (const RtAudioError&) {
        return;
      }
      RtAudio::DeviceInfo inInfo, outInfo;
      result->first = LibraryInfo(dac, in, &inInfo) && LibraryInfo(dac, out, &outInfo);
      result->second = result->first && inInfo.inputChannels >= 2 && outInfo.outputChannels >= 2;
    });
    lost = asked == plat::AudioCall::kGivenUp;
    // A call not answered may still write its result.
    if (asked != plat::AudioCall::kAnswered) return false;
    *pair = result->second;
    return result->first;
  });
  return !lost;
}

}  // namespace

// The first driver whose default devices can play and record two channels,
// or -1.
int FirstDriverWithDuplexPair() {
  const std::vector<RtAudio::Api> apis = DriverApis();
  for (size_t i = 0; i < apis.size(); ++i) {
    RtAudio* dac = nullptr;
    try {
      dac = new RtAudio(apis[i]);
      KeepAudioServerGuard();
      dac->showWarnings(false);
    } catch (const RtAudioError&) {
      continue;
    }
    bool pair = false;
    // One given up belongs to its call.
    if (DefaultDuplexPair(dac, &pair)) delete dac;
    if (pair) return static_cast<int>(i);
  }
  return -1;
}

namespace {

// On the first start: the first driver with a usable duplex pair, so that a
// desktop without a JACK server still plays. The saved type stays when none
// has one.
void ChooseFirstStartDriver() {
  const int driver = FirstDriverWithDuplexPair();
  if (driver >= 0) gState->mAudioDriverType = static_cast<uint16_t>(driver);
}

// The audio object's default input or output device (0 when it cannot say).
// Each question is a round trip to the server: asked only when needed.
unsigned int DefaultDevice(bool input) {
  RtAudio* const dac = gDAC;
  auto id = std::make_shared<unsigned int>(0);
  const plat::AudioCall asked = Ask(dac, [dac, input, id] {
    try {
      *id = input ? dac->getDefaultInputDevice() : dac->getDefaultOutputDevice();
    } catch (const RtAudioError&) {
    }
  });
  if (asked == plat::AudioCall::kGivenUp) ReplaceGivenUpAudioObject();
  return asked == plat::AudioCall::kAnswered ? *id : 0;
}

bool Listed(const std::vector<unsigned int>& ids, unsigned int id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The default device for a placeholder name, else the first listed one.
bool ResolvePlaceholder(std::string& field, const char* placeholder,
                        const std::vector<unsigned int>& listed, bool input) {
  if (field != placeholder || listed.empty()) return false;
  const unsigned int defaultId = DefaultDevice(input);
  const unsigned int id = Listed(listed, defaultId) ? defaultId : listed.front();
  SetAppStateText(field, GetAudioDeviceName(id).c_str());
  return true;
}

// A sample rate both devices offer: the saved one, else the output's
// preferred one, else the first they share.
void FitSampleRate() {
  RtAudio::DeviceInfo in, out;
  const int inId = GetAudioDeviceID(gState->mAudioInDev.c_str()),
            outId = GetAudioDeviceID(gState->mAudioOutDev.c_str());
  if (inId < 0 || outId < 0 || !Info(gDAC, static_cast<unsigned>(inId), &in) ||
      !Info(gDAC, static_cast<unsigned>(outId), &out))
    return;
  auto both = [&](unsigned int rate) {
    return Listed(in.sampleRates, rate) && Listed(out.sampleRates, rate);
  };
  unsigned int rate = ParseUnsigned(gState->mAudioSR);
  if (!both(rate)) {
    rate = 0;
    if (both(out.preferredSampleRate)) {
      rate = out.preferredSampleRate;
    } else {
      for (unsigned int r : in.sampleRates)
        if (both(r)) {
          rate = r;
          break;
        }
    }
  }
  if (!rate) return;
  char text[16];
  snprintf(text, sizeof text, "%u", rate);
  SetAppStateText(gState->mAudioSR, text);
}

}  // namespace

void ResolvePlaceholderDevices() {
  bool changed = ResolvePlaceholder(gState->mAudioInDev, kDefaultAudioInDev, gAudioInputDevs, true);
  changed |= ResolvePlaceholder(gState->mAudioOutDev, kDefaultAudioOutDev, gAudioOutputDevs, false);
  if (!changed) return;
  FitSampleRate();
  UpdateINI();
}

}  // namespace app_audio

using namespace app_audio;

int NumAudioDrivers() { return static_cast<int>(DriverApis().size()); }

std::string GetAudioDriverName(int index) {
  const std::vector<RtAudio::Api> apis = DriverApis();
  if (index < 0 || index >= static_cast<int>(apis.size())) return std::string();
  return RtAudio::getApiDisplayName(apis[static_cast<size_t>(index)]);
}

bool TryToChangeAudioDriverType() {
  if (gDAC) {
    EndStream(true);
    delete gDAC;
    gDAC = nullptr;
  }
  gAudioDevInfos.clear();
  if (!gState) return false;
  if (gFirstStart) {
    gFirstStart = false;
    ChooseFirstStartDriver();
    UpdateINI();
  }
  const std::vector<RtAudio::Api> apis = DriverApis();
  if (gState->mAudioDriverType >= apis.size()) return false;
  try {
    gDAC = new RtAudio(apis[gState->mAudioDriverType]);
    KeepAudioServerGuard();
  } catch (const RtAudioError& e) {
    e.printMessage();
    return false;
  }
  return true;
}

namespace {

// Why the last probe missed devices, in its own words ("" when it missed
// none, or said nothing).
std::string gProbeWords;
// What the ALSA library said during the last look, if anything.
std::string gAlsaWords;

// The text of the audio library's last warning, which it keeps to itself
// (the one of a device it could not probe).
struct LastAudioWarning : RtAudio {
  struct Api : RtApi {
    static std::string RtApi::*Text() { return &Api::errorText_; }
  };
  static std::string Of(RtAudio* dac) { return (dac->*&LastAudioWarning::rtapi_)->*Api::Text(); }
};

void ForgetDevices() {
  gAudioInputDevs.clear();
  gAudioOutputDevs.clear();
  gAudioIDDevNames.clear();
  gAudioDevInfos.clear();
  gProbeWords.clear();
}

// What the audio library answered about every device, asked on the
// thread of a bounded call.
struct DeviceAnswers {
  std::vector<RtAudio::DeviceInfo> infos;
  std::vector<std::string> words;  // the library's warning for each
  std::string errors;              // as its errors print themselves
};

void AskDevices(RtAudio* dac, DeviceAnswers* answers) {
  unsigned int count = 0;
  try {
    count = dac->getDeviceCount();
  } catch (const RtAudioError& e) {
    answers->errors += std::string("\n") + e.what() + "\n\n";
  }
  for (unsigned int i = 0; i < count; ++i) {
    RtAudio::DeviceInfo info;
    info.probed = false;
    try {
      info = dac->getDeviceInfo(i);
    } catch (const RtAudioError& e) {
      answers->errors += std::string("\n") + e.what() + "\n\n";
    }
    answers->infos.push_back(info);
    answers->words.push_back(info.probed ? std::string() : LastAudioWarning::Of(dac));
  }
}

// One pass over the devices; true when every one of them (at least one)
// was probed. Devices that were not are said on standard output when
// `sayUnprobed`.
bool ProbeOnce(bool sayUnprobed) {
  ForgetDevices();
  RtAudio* const dac = gDAC;
  auto answers = std::make_shared<DeviceAnswers>();
  const plat::AudioCall asked = Ask(dac, [dac, answers] { AskDevices(dac, answers.get()); });
  if (asked != plat::AudioCall::kAnswered) {
    if (asked == plat::AudioCall::kGivenUp) ReplaceGivenUpAudioObject();
    gProbeWords = NoAnswerReason(dac);
    return false;
  }
  std::cerr << answers->errors;
  const unsigned int count = static_cast<unsigned int>(answers->infos.size());
  bool complete = count > 0;
  for (unsigned int i = 0; i < count; ++i) {
    const RtAudio::DeviceInfo& info = answers->infos[i];
    if (!info.probed) {
      complete = false;
      gProbeWords = answers->words[i];
    }
    std::string name = info.name;
    const size_t colon = name.rfind(": ");
    if (colon != std::string::npos && name.size() >= 2) name = name.substr(colon + 2);
    gAudioIDDevNames.push_back(name);
    gAudioDevInfos.push_back(info);
    if (info.probed && name != "Generic Low Latency ASIO Driver") {
      if (info.inputChannels) gAudioInputDevs.push_back(i);
      if (info.outputChannels) gAudioOutputDevs.push_back(i);
    } else if (sayUnprobed) {
      printf("%s: Probe Status = Unsuccessful\n", name.c_str());
    }
  }
  return complete;
}

}  // namespace

void ProbeAudioIO() {
  ForgetDevices();
  gUnanswered.clear();
  if (!gDAC) return;
  plat::takeAlsaWords();  // older words are not about this look
  AskWithRetries(gDAC, ProbeOnce);
  // ALSA has no server: what it found is said in its own words.
  gAlsaWords = gDAC && gDAC->getCurrentApi() == RtAudio::LINUX_ALSA ? plat::takeAlsaWords()
                                                                    : std::string();
}

std::string AudioDevicesMissingReason() {
  if (!gDAC) return "no audio system could be opened";
  if (!gProbeWords.empty()) return gProbeWords;
  if (!gAudioInputDevs.empty() && !gAudioOutputDevs.empty()) return std::string();
  const std::string driver = gState ? GetAudioDriverName(gState->mAudioDriverType) : std::string();
  const std::string missing =
      driver + " offers no " + (gAudioOutputDevs.empty() ? "output" : "input") + " device";
  if (gDAC->getCurrentApi() == RtAudio::LINUX_ALSA)
    return gAlsaWords.empty() ? missing : missing + " (" + gAlsaWords + ")";
  return missing + " (is its server running?)";
}

std::string GetAudioDeviceName(unsigned int id) {
  return id < gAudioIDDevNames.size() ? gAudioIDDevNames[id] : std::string();
}

int GetAudioDeviceID(const char* name) {
  if (!name) return -1;
  for (size_t i = 0; i < gAudioIDDevNames.size(); ++i)
    if (gAudioIDDevNames[i] == name) return static_cast<int>(i);
  return -1;
}

bool GetAudioDeviceInfo(unsigned int id, RtAudio::DeviceInfo* info) {
  return gDAC && info && Info(gDAC, id, info);
}

void FitSavedDevicesToDriver() {
  if (!gDAC || !gState) return;
  // Placeholder names are resolved, and written back, when the stream starts.
  auto fitDevice = [&](std::string& field, const char* placeholder,
                       const std::vector<unsigned int>& listed, bool input, const char* side) {
    if (field == placeholder || listed.empty()) return;
    const int id = GetAudioDeviceID(field.c_str());
    if (id >= 0 && Listed(listed, static_cast<unsigned>(id))) return;
    const unsigned int defId = DefaultDevice(input);
    const std::string name = GetAudioDeviceName(Listed(listed, defId) ? defId : listed.front());
    fprintf(stderr, "The audio %s device \"%s\" is not available; using \"%s\".\n", side,
            field.c_str(), name.c_str());
    field = name;
  };
  fitDevice(gState->mAudioInDev, kDefaultAudioInDev, gAudioInputDevs, true, "input");
  fitDevice(gState->mAudioOutDev, kDefaultAudioOutDev, gAudioOutputDevs, false, "output");

  auto fitChannels = [&](const std::string& device, bool input, uint16_t* left, uint16_t* right) {
    const char* name = device.c_str();
    const int id = GetAudioDeviceID(name);
    RtAudio::DeviceInfo info;
    if (id < 0 || !Info(gDAC, static_cast<unsigned>(id), &info)) return;
    const unsigned int count = input ? info.inputChannels : info.outputChannels;
    if (*left >= 1 && *left + 1u <= count) return;
    fprintf(stderr, "The audio %s device \"%s\" has no channels %u and %u; using 1 and 2.\n",
            input ? "input" : "output", name, static_cast<unsigned>(*left),
            static_cast<unsigned>(*left) + 1u);
    *left = 1;
    *right = 2;
  };
  fitChannels(gState->mAudioInDev, true, &gState->mAudioInChanL, &gState->mAudioInChanR);
  fitChannels(gState->mAudioOutDev, false, &gState->mAudioOutChanL, &gState->mAudioOutChanR);

  // A change is said with the saved rate, the user's choice: the one that
  // ran before may have been fitted to the devices already. A return to the
  // saved rate needs no word.
  char rate[100];
  memcpy(rate, gState->mAudioSR, sizeof rate);
  FitSampleRate();
  const char* saved = SavedSettings().mAudioSR;
  if (strcmp(rate, gState->mAudioSR) && strcmp(saved, gState->mAudioSR))
    fprintf(stderr, "The devices do not offer %s Hz; using %s Hz.\n", saved, gState->mAudioSR);
}

