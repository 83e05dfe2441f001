// Writes the plug-in bundle's description from the effect itself: the
// parameter table gives the control ports, the units name the steps as the
// editor shows them, the factory programs give the presets (their values
// and their curves, as state chunks). Also checks the delay the plug-in
// reports against the chain's, measured with an impulse.
//   harshbloom_ttl <bundle folder> <shared object file name>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "FilterTypes.h"
#include "Harshbloom.h"
#include "HarshbloomLv2.h"
#include "HarshbloomParams.h"

namespace {

namespace Tags = Rawnfield::Harshbloom;
using HarshbloomLv2::kNumControls;

std::string number(double v) {
  char text[64];
  snprintf(text, sizeof text, "%.9g", static_cast<double>(static_cast<float>(v)));
  std::string s = text;
  if (s.find_first_of(".en") == std::string::npos) s += ".0";
  return s;
}

// Wraps the text in double quotes and backslash-escapes only '"' and '\\', so a"b becomes "a\"b";
// no other character is changed.
std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// Each group of three bytes makes a 24-bit value read as four 6-bit alphabet indices. A group cut
// short by the end pads with '=': 4 bytes give 8 characters, the last two "==". Size 0 gives an
// empty string.
std::string base64(const unsigned char* data, int size) {
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (int i = 0; i < size; i += 3) {
    const unsigned v = (unsigned(data[i]) << 16) | (i + 1 < size ? unsigned(data[i + 1]) << 8 : 0) |
                       (i + 2 < size ? unsigned(data[i + 2]) : 0);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += i + 1 < size ? kAlphabet[(v >> 6) & 63] : '=';
    out += i + 2 < size ? kAlphabet[v & 63] : '=';
  }
  return out;
}

// Each caller gets its own fresh instance, so settings made for one measurement or description
// never carry into another.
std::unique_ptr<Harshbloom> makePlug() {
  return std::unique_ptr<Harshbloom>(new Harshbloom());
}

// Sets the value and calls OnParamChange while holding the plug's mutex, so the effect reacts to
// each change as it would to a host's edit.
void setParam(Harshbloom* plug, int idx, double v) {
  KIT_MutexLock lock(plug->GetMutex());
  plug->GetParam(idx)->Set(v);
  plug->OnParamChange(idx);
}

// Frames from an impulse in to the largest sample out, after the chain has
// run long enough on silence for every smoother to have settled, and the
// latency the effect reports for the same settings. The tone filters are
// off: their phase is part of the sound, not a delay.
struct Latency {
  int peak, reported;
};
// A fresh instance per call, so no earlier rate or setting is carried over. The block is 4096
// frames, so the peak must fall within the block after the impulse to be found.
Latency measureLatency(double rate, bool oversampled, bool limiter) {
  std::unique_ptr<Harshbloom> plug = makePlug();
  const int block = 4096;
  plug->SetSampleRate(rate);
  plug->SetBlockSize(block);
  plug->Reset();
  setParam(plug.get(), Tags::kOversampling, oversampled ? 1.0 : 0.0);
  setParam(plug.get(), Tags::kLimiterMode, limiter ? 0.5 : 0.0);
  setParam(plug.get(), Tags::kFilterOnOff, 0.0);
  setParam(plug.get(), Tags::kEqOnOff, 0.0);
  std::vector<double> in[2], out[2];
  for (int c = 0; c < 2; ++c) in[c].assign(block, 0.0), out[c].assign(block, 0.0);
  double* ins[2] = {in[0].data(), in[1].data()};
  double* outs[2] = {out[0].data(), out[1].data()};
  // At least one second of silence before the impulse: at 48000 Hz that is 48000/4096 + 1 = 12
  // blocks, 49152 frames.
  for (int b = 0; b < static_cast<int>(rate) / block + 1; ++b)
    plug->ProcessDoubleReplacing(ins, outs, block);
  // One sample of 0.25 on both channels at the block's first frame, the rest silent; only the left
  // output is searched.
  in[0][0] = in[1][0] = 0.25;
  plug->ProcessDoubleReplacing(ins, outs, block);
  // The first frame wins ties, since only a strictly larger magnitude moves the index.
  int best = 0;
  for (int i = 1; i < block; ++i)
    if (std::fabs(out[0][i]) > std::fabs(out[0][best])) best = i;
  return {best, plug->engine().latencyFrames()};
}

// One control port as the description writes it. def is in the port's own values; lo and hi are
// 0..steps-1 for a stepped port and the plain range otherwise.
struct Port {
  int param;
  std::string symbol, name;
  double def, lo, hi;
  int steps;
  bool enabled = false;  // the host's bypass
  HarshbloomParams::Unit unit = HarshbloomParams::kNoUnit;
  bool logarithmic = false;
  std::vector<std::string> stepNames;
};

// Ports come out in the order of HarshbloomLv2::controls(), which the preset writer and the port
// indices rely on. The second instance goes to stepName, so whatever that call does to its plug
// leaves the instance read for defaults untouched.
std::vector<Port> describePorts() {
  std::unique_ptr<Harshbloom> plug = makePlug();
  std::unique_ptr<Harshbloom> names = makePlug();
  std::vector<Port> ports;
  // The audio ports' groups share the ports' names.
  std::set<std::string> used = {"in_left", "in_right", "out_left", "out_right", "control",
                                "notify",  "latency",  "in",       "out",     "quality"};
  for (int i = 0; i < kNumControls; ++i) {
    const IFxLv2Control& c = HarshbloomLv2::controls()[i];
    const IParam* p = plug->GetParam(c.param);
    Port port;
    port.param = c.param;
    port.name = p->GetNameForHost();
    std::string symbol = c.inverted ? "enabled" : HarshbloomLv2::symbolOf(port.name);
    // A symbol already in use gets "_2", then "_3", and so on, with the suffix added to the name's
    // symbol until one is free.
    for (int n = 2; used.count(symbol); ++n)
      symbol = HarshbloomLv2::symbolOf(port.name) + "_" + std::to_string(n);
    used.insert(symbol);
    port.symbol = symbol;
    port.steps = c.steps;
    // The default is the parameter's current value on a fresh instance, turned into the port's
    // value by PortValue.
    port.def = IFxLv2::PortValue(c, p->Value(), p->GetMin());
    port.lo = 0.0;
    // For a stepped port this gives 0..steps-1, so a toggle gets 0..1. For steps below 2 the range
    // is replaced with the plain range just below.
    port.hi = c.steps - 1;
    if (c.inverted) {
      // LV2's bypass: on (1) while the effect works.
      port.enabled = true;
      port.name = "Enabled";
    }
    // Only continuous ports carry a unit, and frequency-shaped ones are marked logarithmic so
    // hosts draw them on a log scale.
    if (c.steps < 2) {
      const HarshbloomParams::Row* r = HarshbloomParams::row(c.param);
      HarshbloomParams::plainRange(c.param, &port.lo, &port.hi);
      port.unit = r->unit;
      port.logarithmic = r->shape == HarshbloomParams::kFrequency;
    }
    // Toggles get no step names; every step of a port with more than 2 steps must have one, or the
    // tool stops with exit code 1 and writes nothing.
    for (int s = 0; c.steps > 2 && s < c.steps; ++s) {
      port.stepNames.push_back(HarshbloomLv2::stepName(names.get(), c.param, s, c.steps));
      if (port.stepNames.back().empty()) {
        fprintf(stderr, "harshbloom_ttl: step %d of \"%s\" has no name\n", s, port.name.c_str());
        exit(1);
      }
    }
    ports.push_back(port);
  }
  return ports;
}

// The same prefixes head all three files, so each one can be read on its own.
const char kPrefixes[] =
    "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
    "@prefix bufsz: <http://lv2plug.in/ns/ext/buf-size#> .\n"
    "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
    "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
    "@prefix log: <http://lv2plug.in/ns/ext/log#> .\n"
    "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix opts: <http://lv2plug.in/ns/ext/options#> .\n"
    "@prefix patch: <http://lv2plug.in/ns/ext/patch#> .\n"
    "@prefix pg: <http://lv2plug.in/ns/ext/port-groups#> .\n"
    "@prefix pprops: <http://lv2plug.in/ns/ext/port-props#> .\n"
    "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
    "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix rsz: <http://lv2plug.in/ns/ext/resize-port#> .\n"
    "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
    "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n"
    "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
    "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n"
    "@prefix work: <http://lv2plug.in/ns/ext/worker#> .\n"
    "@prefix xsd: <http://www.w3.org/2001/XMLSchema#> .\n\n";

// i is the preset's index among all presets, category entries included, so preset numbers skip the
// category slots; 7 gives "...preset:07".
std::string presetUri(int i) {
  char text[64];
  snprintf(text, sizeof text, "urn:harshbloom:harshbloom:preset:%02d", i);
  return text;
}

// The bank's URI is built from its label's symbol, so two categories with the same label share a
// bank.
std::string bankUri(const std::string& name) {
  return std::string("urn:harshbloom:harshbloom:bank:") +
         HarshbloomLv2::symbolOf(HarshbloomLv2::categoryLabel(name));
}

std::string maintainer() {
  return std::string("[\n    a foaf:Organization ;\n    foaf:name ") +
         quoted(HarshbloomLv2::kProjectName) + "\n  ]";
}

// A property of the plug-in's: its label, range and what it is for.
void property(std::ostringstream& t, const char* uri, const char* label, const char* range,
              const char* comment) {
  t << "<" << uri << ">\n  a lv2:Parameter ;\n  rdfs:label " << quoted(label)
    << " ;\n  rdfs:range " << range << " ;\n  rdfs:comment " << quoted(comment) << " .\n\n";
}

// nullptr means the port gets no units:unit line at all. Bits get an inline unit of their own that
// renders one decimal, as in "8.0 bit".
const char* unitResource(HarshbloomParams::Unit unit) {
  switch (unit) {
    case HarshbloomParams::kHz: return "units:hz";
    case HarshbloomParams::kDb: return "units:db";
    case HarshbloomParams::kPercent: return "units:pc";
    case HarshbloomParams::kBits:
      // No unit of LV2's own counts bits.
      return "[\n      a units:Unit ;\n      rdfs:label \"bits\" ;\n      units:symbol \"bit\" ;\n"
             "      units:render \"%.1f bit\"\n    ]";
    default: return nullptr;
  }
}

// Port indices follow the IFxLv2 constants for the atom and latency ports. The parameters' ports
// start at kFirstControl in describePorts' order, and quality comes after them. The audio ports
// are written with indices 0 to 3.
std::string pluginTtl(const std::vector<Port>& ports) {
  using namespace HarshbloomLv2;
  std::ostringstream t;
  t << kPrefixes;
  // The project's doap:homepage is the maintainer's to give.
  t << "<" << kProjectUri << ">\n  a doap:Project ;\n  doap:name " << quoted(kProjectName)
    << " ;\n  doap:maintainer " << maintainer() << " .\n\n";
  property(t, kCurveFileUri, "Curve File", "atom:Path", "A distortion curve, as CSV or WAV.");
  property(t, kProgramFileUri, "Program File", "atom:Path", "A Harshbloom program.");
  property(t, kMessageUri, "Message", "atom:String",
           "Why a file was refused, or what a file it read lacked.");
  property(t, kStateUri, "Program State", "atom:Chunk",
           "The whole program: settings, curve and values, as the plug-in saves it.");
  property(t, kNameUri, "Program Name", "atom:String", "The program's name.");
  property(t, kPortsUri, "Port Values", "atom:Chunk",
           "The control ports' values the host held when the state was saved, one "
           "little-endian float per control port in the order of their indices.");
  property(t, kStateVersionUri, "State Version", "atom:Int",
           "The release whose state this is: 1 for 0.2.0, whose control ports went from 0 to 1, "
           "2 for 0.4.0, 3 from this release on.");
  property(t, kMetersUri, "Meters", "atom:Vector",
           "The peaks, levels and scope entries the plug-in sends its open editor: the two "
           "peaks, the two levels, then four values per scope entry.");
  t << "<" << kProgramEventUri << ">\n  a rdfs:Class ;\n  rdfs:label \"Program\" ;\n"
    << "  rdfs:comment \"What the plug-in tells its editor of the program it holds: its state "
       "chunk, its name and the rate the plug-in runs at.\" .\n\n";
  t << "<" << kMetersEventUri << ">\n  a rdfs:Class ;\n  rdfs:label \"Meters\" ;\n"
    << "  rdfs:comment \"What the plug-in tells its editor after each block while it is open: "
       "the meters, and the number of the last Reset it took.\" .\n\n";
  property(t, kCurveUri, "Drawn Curve", "atom:Vector",
           "The distortion curve drawn in the editor: 512 doubles from -1 to 1.");
  property(t, kCurveActionUri, "Curve Action", "atom:Int",
           "A curve action chosen in the editor (smooth, invert, restore and the others).");
  property(t, kProgramUri, "Factory Program", "atom:Int",
           "The factory program chosen in the editor, by its number from 0.");
  property(t, kViewUri, "Editor View", "atom:Vector",
           "The editor's page and scope settings as its state keeps them: page, draw mode, "
           "input, output and zoom, as doubles.");
  property(t, kEditorOpenUri, "Editor Open", "atom:Bool",
           "Set while the editor is open and shows the plug-in's meters (renewed each second); "
           "cleared when it closes.");
  property(t, kPeakResetUri, "Peak Reset", "atom:Int",
           "The editor's Reset of the peak level, by its number; the meters after it carry it "
           "as their patch:sequenceNumber.");
  t << "<" << kPluginUri << ">\n  a lv2:Plugin, lv2:DistortionPlugin ;\n"
    << "  doap:name \"Harshbloom\" ;\n"
    << "  rdfs:comment \"A stereo distortion effect for live audio: input stage, dual filter, bit "
       "crusher, rate reducer, gate, distortion by a curve that can be drawn, dynamic shaper, "
       "four-band equaliser, sub-band processor, and an output stage with 8x oversampling, "
       "limiter and safety clamp.\" ;\n"
    << "  lv2:project <" << kProjectUri << "> ;\n"
    << "  lv2:minorVersion " << kMinorVersion << " ;\n  lv2:microVersion " << kMicroVersion
    << " ;\n"
    << "  lv2:requiredFeature urid:map ;\n"
    << "  lv2:optionalFeature lv2:hardRTCapable, work:schedule, opts:options, "
       "bufsz:boundedBlockLength, state:mapPath, state:freePath, log:log ;\n"
    << "  opts:supportedOption bufsz:maxBlockLength ;\n"
    << "  lv2:extensionData state:interface, work:interface ;\n"
    << "  patch:writable <" << kCurveFileUri << ">, <" << kProgramFileUri << "> ;\n"
    << "  patch:readable <" << kMessageUri << "> ;\n";
  // The audio ports form a stereo input and a stereo output (hosts that
  // take a plug-in as one stream's filter look for them).
  const std::string inGroup = std::string(kPluginUri) + "#in",
                    outGroup = std::string(kPluginUri) + "#out";
  t << "  pg:mainInput <" << inGroup << "> ;\n  pg:mainOutput <" << outGroup << "> ;\n";
  const char* audio[4][4] = {{"InputPort", "in_left", "Input Left", "left"},
                             {"InputPort", "in_right", "Input Right", "right"},
                             {"OutputPort", "out_left", "Output Left", "left"},
                             {"OutputPort", "out_right", "Output Right", "right"}};
  t << "  lv2:port";
  // The first node follows "lv2:port" after a space, and every later one after ", ", so the whole
  // port list is one Turtle object list.
  for (int i = 0; i < 4; ++i)
    t << (i ? ", " : " ") << "[\n    a lv2:" << audio[i][0] << ", lv2:AudioPort ;\n"
      << "    lv2:index " << i << " ;\n    lv2:symbol \"" << audio[i][1] << "\" ;\n"
      << "    lv2:name \"" << audio[i][2] << "\" ;\n"
      << "    pg:group <" << (i < 2 ? inGroup : outGroup) << "> ;\n"
      << "    lv2:designation pg:" << audio[i][3] << "\n  ]";
  t << ", [\n    a lv2:InputPort, atom:AtomPort ;\n    atom:bufferType atom:Sequence ;\n"
    << "    atom:supports patch:Message ;\n    lv2:designation lv2:control ;\n"
    << "    lv2:portProperty lv2:connectionOptional ;\n"
    << "    rsz:minimumSize " << IFxLv2::kAtomPortSize << " ;\n"
    << "    lv2:index " << IFxLv2::kControlIn << " ;\n    lv2:symbol \"control\" ;\n"
    << "    lv2:name \"Control\"\n  ]";
  t << ", [\n    a lv2:OutputPort, atom:AtomPort ;\n    atom:bufferType atom:Sequence ;\n"
    << "    atom:supports patch:Message ;\n    lv2:designation lv2:control ;\n"
    << "    lv2:portProperty lv2:connectionOptional ;\n"
    << "    rsz:minimumSize " << IFxLv2::kAtomPortSize << " ;\n"
    << "    lv2:index " << IFxLv2::kNotifyOut << " ;\n    lv2:symbol \"notify\" ;\n"
    << "    lv2:name \"Notify\"\n  ]";
  // The latency output is an integer count of frames, from 0 to 8192.
  t << ", [\n    a lv2:OutputPort, lv2:ControlPort ;\n    lv2:designation lv2:latency ;\n"
    << "    lv2:portProperty lv2:reportsLatency, lv2:integer ;\n"
    << "    lv2:index " << IFxLv2::kLatencyOut << " ;\n    lv2:symbol \"latency\" ;\n"
    << "    lv2:name \"Latency\" ;\n    lv2:minimum 0 ;\n    lv2:maximum 8192 ;\n"
    << "    units:unit units:frame\n  ]";
  for (size_t i = 0; i < ports.size(); ++i) {
    const Port& p = ports[i];
    t << ", [\n    a lv2:InputPort, lv2:ControlPort ;\n"
      << "    lv2:index " << IFxLv2::kFirstControl + i << " ;\n"
      << "    lv2:symbol " << quoted(p.symbol) << " ;\n    lv2:name " << quoted(p.name) << " ;\n";
    if (p.enabled) t << "    lv2:designation lv2:enabled ;\n";
    // A two-step port is a toggle; more than two steps makes an enumeration whose scale points are
    // the step names written below, valued from 0.
    if (p.steps == 2) t << "    lv2:portProperty lv2:toggled, lv2:integer ;\n";
    if (p.steps > 2) t << "    lv2:portProperty lv2:integer, lv2:enumeration ;\n";
    if (p.logarithmic) t << "    lv2:portProperty pprops:logarithmic ;\n";
    if (const char* unit = unitResource(p.unit)) t << "    units:unit " << unit << " ;\n";
    for (size_t s = 0; s < p.stepNames.size(); ++s)
      t << "    lv2:scalePoint [ rdfs:label " << quoted(p.stepNames[s]) << " ; rdf:value " << s
        << " ] ;\n";
    // A stepped default is written as an integer, so a step default such as 2.0 becomes 2.
    // Continuous values go through number(), which rounds them as a float port would.
    if (p.steps >= 2)
      t << "    lv2:default " << static_cast<int>(p.def) << " ;\n    lv2:minimum 0 ;\n"
        << "    lv2:maximum " << p.steps - 1 << "\n  ]";
    else
      t << "    lv2:default " << number(p.def) << " ;\n    lv2:minimum " << number(p.lo)
        << " ;\n    lv2:maximum " << number(p.hi) << "\n  ]";
  }
  // The instance's quality, after the parameters' ports.
  t << ", [\n    a lv2:InputPort, lv2:ControlPort ;\n"
    << "    lv2:index " << IFxLv2::kFirstControl + ports.size() + HarshbloomLv2::kQualitySetting
    << " ;\n    lv2:symbol " << quoted(HarshbloomLv2::kQualitySymbol) << " ;\n"
    << "    lv2:name " << quoted(HarshbloomLv2::kQualityName) << " ;\n"
    << "    lv2:portProperty lv2:integer, lv2:enumeration ;\n";
  // The quality port has two scale points, 0 and 1, with default 0, matching the 0/1 the model
  // keeps for quality.
  for (int s = 0; s < 2; ++s)
    t << "    lv2:scalePoint [ rdfs:label " << quoted(HarshbloomLv2::kQualityNames[s])
      << " ; rdf:value " << s << " ] ;\n";
  t << "    lv2:default 0 ;\n    lv2:minimum 0 ;\n    lv2:maximum 1\n  ]";
  // Ends the plug-in's description; the two groups are separate subjects, and the output group
  // names the input as its source.
  t << " .\n\n";
  t << "<" << inGroup << ">\n  a pg:InputGroup, pg:StereoGroup ;\n  lv2:symbol \"in\" ;\n"
    << "  lv2:name \"Input\" .\n\n";
  t << "<" << outGroup << ">\n  a pg:OutputGroup, pg:StereoGroup ;\n  lv2:symbol \"out\" ;\n"
    << "  lv2:name \"Output\" ;\n  pg:source <" << inGroup << "> .\n";
  return t.str();
}

// A factory program as a preset: the ports' values (in their units) and
// the state that holds the rest.
struct Preset {
  // program is the index among all presets, category entries included, so it matches presetUri and
  // the plug-in's own numbering.
  int program;
  std::string name, bank, bankLabel;  // no bank: ""
};

std::string bankTtl(const std::string& uri, const std::string& label) {
  return "<" + uri + ">\n  a pset:Bank ;\n  rdfs:label " + quoted(label) + " .\n\n";
}

// Presets are walked in order. A category entry opens a bank that holds every preset after it
// until the next category, and presets before the first category have none. A preset that does not
// restore is skipped, and leaves no Preset behind, so the manifest omits it too.
std::string presetsTtl(const std::vector<Port>& ports, std::vector<Preset>* presets) {
  using namespace HarshbloomLv2;
  std::unique_ptr<Harshbloom> plug = makePlug();
  std::ostringstream t;
  t << kPrefixes;
  std::string bank, bankLabel;
  for (int i = 0; i < plug->NPresets(); ++i) {
    const std::string name = plug->GetPresetName(i);
    if (HarshbloomLv2::isCategory(name)) {
      bank = bankUri(name);
      bankLabel = HarshbloomLv2::categoryLabel(name);
      t << bankTtl(bank, bankLabel);
      continue;
    }
    if (!plug->RestorePreset(i)) continue;
    ByteChunk chunk;
    // The chunk is taken right after RestorePreset, so it holds that preset's values and curve.
    plug->SerializeState(&chunk);
    presets->push_back({i, name, bank, bankLabel});
    t << "<" << presetUri(i) << ">\n  a pset:Preset ;\n  lv2:appliesTo <" << kPluginUri
      << "> ;\n  rdfs:label " << quoted(name) << " ;\n";
    if (!bank.empty()) t << "  pset:bank <" << bank << "> ;\n";
    t << "  lv2:port";
    // The ports' values go into the state as well (little-endian floats),
    // as the plug-in saves them: a port the host moves after the preset is
    // then told from one it leaves as the preset set it.
    std::string portBytes;
    // ports[k] and controls()[k] are the same port, since describePorts built ports in controls()
    // order.
    for (size_t k = 0; k < ports.size(); ++k) {
      const IFxLv2Control& c = HarshbloomLv2::controls()[k];
      const IParam* p = plug->GetParam(c.param);
      const float v = IFxLv2::PortValue(c, p->Value(), p->GetMin());
      t << (k ? ", " : " ") << "[ lv2:symbol " << quoted(ports[k].symbol) << " ; pset:value "
        << number(v) << " ]";
      uint32_t bits;
      memcpy(&bits, &v, sizeof bits);
      // Bytes go out lowest first whatever the machine's byte order, so 1.0f (bits 0x3F800000)
      // becomes 00 00 80 3F.
      for (int b = 0; b < 4; ++b) portBytes += static_cast<char>(bits >> (8 * b));
    }
    t << " ;\n  state:state [\n    <" << kStateUri << "> \""
      << base64(chunk.GetBytes(), chunk.Size()) << "\"^^xsd:base64Binary ;\n    <" << kPortsUri
      << "> \""
      << base64(reinterpret_cast<const unsigned char*>(portBytes.data()),
                static_cast<int>(portBytes.size()))
      << "\"^^xsd:base64Binary ;\n    <" << kNameUri
      << "> " << quoted(name) << " ;\n    <" << kStateVersionUri << "> " << kStateVersion
      << "\n  ] .\n\n";
  }
  return t.str();
}

// Lists the plug-in, the editor when there is one, and each preset with a seeAlso to presets.ttl,
// so a host can list presets without reading their values.
std::string manifestTtl(const char* binary, bool editor, const std::vector<Preset>& presets) {
  using namespace HarshbloomLv2;
  std::ostringstream m;
  m << kPrefixes;
  m << "<" << kPluginUri << ">\n  a lv2:Plugin ;\n  lv2:binary <" << binary
    << "> ;\n  rdfs:seeAlso <harshbloom.ttl> .\n\n";
  if (editor) {
    // The editor: an X11 window inside the host's, turned by its idle calls.
    // It hears the plug-in's messages on the notify port; the plug-in's
    // instance and its extensions, when the host gives them, let it read the
    // program before the plug-in runs.
    m << "<" << kPluginUri << ">\n  ui:ui <" << kUiUri << "> .\n\n<" << kUiUri
      << ">\n  a ui:X11UI ;\n  ui:binary <" << kUiBinary << "> ;\n"
      << "  doap:name \"Harshbloom Editor\" ;\n"
      << "  rdfs:comment \"The effect's own editor in the host's window: every control, the "
         "distortion curve to draw, the scope, the level meters and the factory programs.\" ;\n"
      << "  lv2:project <" << kProjectUri << "> ;\n"
      << "  lv2:requiredFeature ui:idleInterface, ui:parent ;\n"
      << "  lv2:optionalFeature ui:resize, ui:touch, urid:map, opts:options, "
         "<http://lv2plug.in/ns/ext/instance-access>, <http://lv2plug.in/ns/ext/data-access> ;\n"
      << "  opts:supportedOption ui:scaleFactor ;\n"
      << "  lv2:extensionData ui:idleInterface, ui:showInterface ;\n"
      << "  ui:portNotification [\n    ui:plugin <" << kPluginUri << "> ;\n"
      << "    lv2:symbol \"notify\" ;\n    ui:notifyType atom:Object ;\n"
      << "    ui:protocol atom:eventTransfer\n  ] .\n\n";
  }
  std::string bank;
  for (const Preset& p : presets) {
    // Presets come in bank order, so a bank's label is written once at the start of each run of
    // presets in that bank.
    if (!p.bank.empty() && p.bank != bank) {
      // The bank's label where a host looks for it without the presets.
      bank = p.bank;
      m << bankTtl(bank, p.bankLabel);
    }
    m << "<" << presetUri(p.program) << ">\n  a pset:Preset ;\n  lv2:appliesTo <" << kPluginUri
      << "> ;\n  rdfs:label " << quoted(p.name) << " ;\n  rdfs:seeAlso <presets.ttl> .\n\n";
  }
  return m.str();
}

bool write(const std::string& path, const std::string& text) {
  // Binary mode writes "\n" unchanged on every platform.
  std::ofstream f(path, std::ios::binary);
  f << text;
  // Closing before the check counts a failed final flush as a failed write.
  f.close();
  if (!f) fprintf(stderr, "harshbloom_ttl: could not write %s\n", path.c_str());
  return static_cast<bool>(f);
}

}  // namespace

int main(int argc, char** argv) {
  // With the "C" locale, snprintf in number() and printf's %.0f always write '.' as the decimal
  // point, whatever the environment's locale.
  setlocale(LC_ALL, "C");
  // The latency table, with 44100 Hz as well, only prints and writes no file.
  if (argc == 2 && !strcmp(argv[1], "--latency")) {
    for (double rate : {22050.0, 44100.0, 48000.0, 96000.0, 192000.0})
      for (bool limiter : {false, true}) {
        const Latency plain = measureLatency(rate, false, limiter);
        const Latency over = measureLatency(rate, true, limiter);
        printf("%.0f Hz, limiter %s: %d frames plain, %d frames oversampled (reported %d, %d)\n",
               rate, limiter ? "on" : "off", plain.peak, over.peak, plain.reported, over.reported);
      }
    return 0;
  }
  // A bundle without the editor's module (a build of the core alone) names none.
  const bool editor = !(argc == 4 && !strcmp(argv[3], "--no-editor"));
  if (argc != 3 && editor) {
    fprintf(stderr,
            "usage: harshbloom_ttl <bundle folder> <shared object file name> [--no-editor]\n");
    return 2;
  }
  // The delay the plug-in reports must be what oversampling adds to the
  // plain chain's, at every rate, with the limiter's pass and without.
  for (double rate : {22050.0, 48000.0, 96000.0, 192000.0})
    for (bool limiter : {false, true}) {
      const Latency plain = measureLatency(rate, false, limiter);
      const Latency over = measureLatency(rate, true, limiter);
      // The plain chain must report 0 frames, and the oversampled one must report exactly the
      // extra delay measured. For example, peaks at 3 and 40 frames need a report of 37. A
      // mismatch stops with exit code 1 before any file is written.
      if (plain.reported != 0 || over.peak - plain.peak != over.reported) {
        fprintf(stderr,
                "harshbloom_ttl: oversampling delays the chain by %d frames at %.0f Hz (limiter "
                "%s); the plug-in says %d\n",
                over.peak - plain.peak, rate, limiter ? "on" : "off", over.reported);
        return 1;
      }
    }
  const std::string dir = argv[1];
  const std::vector<Port> ports = describePorts();
  std::vector<Preset> presets;
  // Presets are described first because this also fills the list the manifest needs.
  const std::string presetText = presetsTtl(ports, &presets);
  // The && chain stops at the first failed write, so later files are not written after a failure.
  const bool ok = write(dir + "/harshbloom.ttl", pluginTtl(ports)) &&
                  write(dir + "/presets.ttl", presetText) &&
                  write(dir + "/manifest.ttl", manifestTtl(argv[2], editor, presets));
  return ok ? 0 : 1;
}
