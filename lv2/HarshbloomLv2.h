#pragma once

// The effect as an LV2 plug-in: its URIs, which parameter shows as which
// control port and how, and the messages between the plug-in and its
// editor. Shared by the plug-in and by the program that writes the bundle's
// description, so both always agree.

#include <string>

#include "HarshbloomVersion.h"
#include "IFxLv2.h"

class Harshbloom;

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
// The state's version, beside its chunk: 1 for 0.2.0 (control ports in
// 0..1), 2 for 0.4.0, 3 for this release; the ports carry their units from
// 2 on. A state without it is 0.4.0's when its chunk's count carries 0.4.0's
// version, else 0.2.0's.
constexpr const char* kStateVersionUri = "urn:harshbloom:harshbloom#stateVersion";
constexpr int kStateVersion = 3;
constexpr int kPortUnitsVersion = 2;
// The peaks, levels and scope entries the plug-in sends its editor (the
// key of the meters' vector).
constexpr const char* kMetersUri = "urn:harshbloom:harshbloom#meters";
// What the plug-in sends its editor alone, each an object of its own type:
// - the program: the state chunk (kStateUri), the name (kNameUri) and the
//   rate the plug-in runs at (parameters:sampleRate);
// - the meters: the vector of kMetersUri (the two peaks, the two levels,
//   then four values per scope entry: dry left, dry right, out left, out
//   right) and the number of the last Reset taken (patch:sequenceNumber);
// - the pictures the editor's displays show, which the editor cannot draw
//   without the effect's units (the plug-in's worker draws them), each an
//   atom:Vector of atom:Double, sent
//   while the editor listens whenever one changed: the distortion's curve
//   (133 points) and preview (120), the dynamic shaper's curve (133) and
//   preview (120), the two bands' frequency curves (178 points each, the
//   sub band's first), and the curve editor's view (atom:Int, 0 the
//   distortion's, 1 the shaper's).
constexpr const char* kProgramEventUri = "urn:harshbloom:harshbloom#Program";
constexpr const char* kMetersEventUri = "urn:harshbloom:harshbloom#Meters";
constexpr const char* kPicturesEventUri = "urn:harshbloom:harshbloom#Pictures";
constexpr const char* kDistortionCurveUri = "urn:harshbloom:harshbloom#distortionCurve";
constexpr const char* kDistortionPreviewUri = "urn:harshbloom:harshbloom#distortionPreview";
constexpr const char* kShaperCurveUri = "urn:harshbloom:harshbloom#shaperCurve";
constexpr const char* kShaperPreviewUri = "urn:harshbloom:harshbloom#shaperPreview";
constexpr const char* kBandCurvesUri = "urn:harshbloom:harshbloom#bandCurves";
constexpr const char* kCurveViewUri = "urn:harshbloom:harshbloom#curveView";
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
// The package's version (hosts show minor.micro, and pick the newer of two
// bundles by them).
constexpr int kMinorVersion = HB_PACKAGE_VERSION_MINOR;
constexpr int kMicroVersion = HB_PACKAGE_VERSION_PATCH;

enum FileKind { kCurveFile = 0, kProgramFile = 1, kNumFileKinds };

// Parameters 0..64 as control ports; the reserved ones are not shown.
constexpr int kNumControls = 65;
// After them, the instance's settings, which no program or state holds:
// the quality (0 "Classic", 1 "Alias-free"), at index kFirstControl +
// kNumControls. A host that stores its ports keeps it in its session; an
// older session has no such port and opens in Classic.
constexpr int kNumSettings = 1;
constexpr int kQualitySetting = 0;
constexpr const char* kQualitySymbol = "quality";
constexpr const char* kQualityName = "Quality";
constexpr const char* kQualityNames[2] = {"Classic", "Alias-free"};
// The effect's bypass, the port the host's bypass drives (lv2:enabled).
constexpr int kEnabledParam = 52;
const IFxLv2Control* controls();

// A port symbol made from a parameter name: lower case, every run of other
// characters than letters and digits one "_", none at either end.
std::string symbolOf(const std::string& name);

// What the editor calls step s of a stepped control of `steps` steps ("off"
// and "on" for a switch), as the units name it: the step is set on plug to
// ask them, so plug is one kept for naming alone. "" for a step without a
// name.
std::string stepName(Harshbloom* plug, int param, int s, int steps);

// The factory programs' categories: a program whose name holds '#' heads
// the programs after it (as in the editor's program menu, where it opens a
// section) and is no program of its own. Its label is the name without the
// marks around it.
bool isCategory(const std::string& name);
std::string categoryLabel(const std::string& name);

}  // namespace HarshbloomLv2
