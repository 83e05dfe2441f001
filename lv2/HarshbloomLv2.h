#pragma once

// The effect as an LV2 plug-in: its URIs, which parameter shows as which
// control port and how, and what the framework's LV2 API asks of the
// effect. Shared by the plug-in and by the program that writes the bundle's
// description, so both always agree.

#include <string>

#include "IFxLv2.h"

namespace HarshbloomLv2 {

constexpr const char* kPluginUri = "urn:harshbloom:harshbloom";
// The editor, an X11 UI in its own library in the same bundle.
constexpr const char* kUiUri = "urn:harshbloom:harshbloom#ui";
constexpr const char* kUiBinary = "harshbloom_ui.so";
// The project the plug-in and its editor belong to.
constexpr const char* kProjectUri = "urn:harshbloom:project";
constexpr const char* kProjectName = "Harshbloom";

// The plug-in's properties. The host sets the files (patch:writable) and
// reads the message and the state (patch:readable); the plug-in answers a
// file it took with its path, one it refused with a message.
constexpr const char* kCurveFileUri = "urn:harshbloom:harshbloom#curveFile";
constexpr const char* kProgramFileUri = "urn:harshbloom:harshbloom#programFile";
constexpr const char* kMessageUri = "urn:harshbloom:harshbloom#message";
// The whole program as the plug-in's state chunk, with its name beside it
// (also the state's keys).
constexpr const char* kStateUri = "urn:harshbloom:harshbloom#state";
constexpr const char* kNameUri = "urn:harshbloom:harshbloom#programName";
// The control ports' values the host held when the state was saved, in the
// ports' units; the older key held them as the ports of 0.2.0 showed them.
constexpr const char* kPortsUri = "urn:harshbloom:harshbloom#portValues";
constexpr const char* kOldPortsUri = "urn:harshbloom:harshbloom#controlPorts";
// The peaks, levels and scope entries the plug-in sends its editor (the
// key of the meters' vector).
constexpr const char* kMetersUri = "urn:harshbloom:harshbloom#meters";
// What the plug-in sends its editor alone: the program (state, name, rate)
// and the meters, each an object of its own type.
constexpr const char* kProgramEventUri = "urn:harshbloom:harshbloom#Program";
constexpr const char* kMetersEventUri = "urn:harshbloom:harshbloom#Meters";
// What the editor sends the plug-in: the user's own edits (a drawn curve,
// a curve action, a factory program chosen, the program's name, the pages
// and scope settings), that it is open and listens, and a Reset of the
// peaks.
constexpr const char* kCurveUri = "urn:harshbloom:harshbloom#curve";
constexpr const char* kCurveActionUri = "urn:harshbloom:harshbloom#curveAction";
constexpr const char* kProgramUri = "urn:harshbloom:harshbloom#program";
constexpr const char* kViewUri = "urn:harshbloom:harshbloom#view";
constexpr const char* kEditorOpenUri = "urn:harshbloom:harshbloom#editorOpen";
constexpr const char* kPeakResetUri = "urn:harshbloom:harshbloom#peakReset";
// LV2's rule: even minor and micro numbers for a release.
constexpr int kMinorVersion = 4;
constexpr int kMicroVersion = 0;

enum FileKind { kCurveFile = 0, kProgramFile = 1, kNumFileKinds };

// Parameters 0..64 as control ports; the reserved ones are not shown.
constexpr int kNumControls = 65;
// The effect's bypass, the port the host's bypass drives (lv2:enabled).
constexpr int kEnabledParam = 52;
const IFxLv2Control* controls();

// Delay of the chain in frames with oversampling off and on, measured with
// an impulse (the description's generator checks it at several rates):
// the oversampler's filters delay by one frame.
constexpr int kLatencyPlain = 0;
constexpr int kLatencyOversampled = 1;

// Everything the framework's LV2 API needs of the effect.
const IFxLv2Plug& plug();

// A port symbol made from a parameter name: lower case, every run of other
// characters than letters and digits one "_", none at either end.
std::string symbolOf(const std::string& name);

}  // namespace HarshbloomLv2
