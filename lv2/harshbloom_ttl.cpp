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

#include "Harshbloom.h"
#include "HarshbloomLv2.h"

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

std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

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

std::unique_ptr<Harshbloom> makePlug() {
  return std::unique_ptr<Harshbloom>(new Harshbloom(false));
}

void setParam(Harshbloom* plug, int idx, double v) {
  KIT_MutexLock lock(plug->GetMutex());
  plug->GetParam(idx)->Set(v);
  plug->OnParamChange(idx);
}

const char* const kDistortionModeWords[] = {"SCALE", "DRIVE", "SINE"};
const char* const kPolarityWords[] = {"BOTH", "NEG", "POS"};
const char* const kSlopeWords[] = {"6 dB", "12 dB", "24 dB", "48 dB"};

// What the editor calls step s of a stepped parameter.
std::string stepName(Harshbloom* plug, int param, int s, int steps) {
  if (steps == 2) return s ? "on" : "off";
  setParam(plug, param, static_cast<double>(s) / (steps - 1));
  const Rawnfield::DistortionFx& master = plug->getDistoFx().chains[0];
  switch (param) {
    case Tags::kInputMode:
    case Tags::kSubBandChannelMode:
      return Rawnfield::kChannelModeNames[s];
    case Tags::kDistortionType: {
      const int t = static_cast<int>(plug->getDistortionType());
      return Rawnfield::Types::kDistortionTypeNames[t < Rawnfield::Types::kNumDistortionTypes
                                                        ? t
                                                        : Rawnfield::Types::kHardOverload];
    }
    case Tags::kDistortionInterpMode:
      return master.distortion.getInterpolationName();
    case Tags::kDynShaperType:
      return master.dynShaper.getShaperText();
    case Tags::kDynShaperMode:
      return master.dynShaper.getModeText();
    case Tags::kFilterMode1:
      return plug->getFilterTypeText(Rawnfield::kFxFilter1);
    case Tags::kFilterMode2:
      return plug->getFilterTypeText(Rawnfield::kFxFilter2);
    case Tags::kFilterTransition:
      return plug->getFilterUnit().getFilterTransitionText();
    // The words on the editor's switches.
    case Tags::kDistortionLoudness:
      return kDistortionModeWords[s];
    case Tags::kDistortionPosNegBoth:
    case Tags::kDynShaperPosNegBoth:
      return kPolarityWords[s];
    case Tags::kSubBandFilterSlope:
    case Tags::kDistoBandFilterSlope:
      return kSlopeWords[s];
    default:
      return std::string();
  }
}

// Frames from an impulse in to the largest sample out, after the chain has
// run long enough on silence for every smoother to have settled. The tone
// filters are off: their phase is part of the sound, not a delay.
int measureLatency(double rate, bool oversampled) {
  std::unique_ptr<Harshbloom> plug = makePlug();
  const int block = 4096;
  plug->SetSampleRate(rate);
  plug->SetBlockSize(block);
  plug->Reset();
  setParam(plug.get(), Tags::kOversampling, oversampled ? 1.0 : 0.0);
  setParam(plug.get(), Tags::kFilterOnOff, 0.0);
  setParam(plug.get(), Tags::kEqOnOff, 0.0);
  std::vector<double> in[2], out[2];
  for (int c = 0; c < 2; ++c) in[c].assign(block, 0.0), out[c].assign(block, 0.0);
  double* ins[2] = {in[0].data(), in[1].data()};
  double* outs[2] = {out[0].data(), out[1].data()};
  for (int b = 0; b < static_cast<int>(rate) / block + 1; ++b)
    plug->ProcessDoubleReplacing(ins, outs, block);
  in[0][0] = in[1][0] = 0.25;
  plug->ProcessDoubleReplacing(ins, outs, block);
  int best = 0;
  for (int i = 1; i < block; ++i)
    if (std::fabs(out[0][i]) > std::fabs(out[0][best])) best = i;
  return best;
}

struct Port {
  int param;
  std::string symbol, name;
  double def, lo, hi;
  int steps;
  std::vector<std::string> stepNames;
};

std::vector<Port> describePorts() {
  std::unique_ptr<Harshbloom> plug = makePlug();
  std::unique_ptr<Harshbloom> names = makePlug();
  std::vector<Port> ports;
  std::set<std::string> used = {"in_left", "in_right", "out_left", "out_right",
                                "control", "notify",   "latency"};
  for (int i = 0; i < kNumControls; ++i) {
    const IFxLv2Control& c = HarshbloomLv2::controls()[i];
    const IParam* p = plug->GetParam(c.param);
    Port port;
    port.param = c.param;
    port.name = p->GetNameForHost();
    std::string symbol = HarshbloomLv2::symbolOf(port.name);
    for (int n = 2; used.count(symbol); ++n)
      symbol = HarshbloomLv2::symbolOf(port.name) + "_" + std::to_string(n);
    used.insert(symbol);
    port.symbol = symbol;
    port.steps = c.steps;
    port.def = IFxLv2::PortValue(c, p->Value(), p->GetMin());
    port.lo = c.steps >= 2 ? 0.0 : p->GetMin();
    port.hi = c.steps >= 2 ? c.steps - 1 : p->GetMax();
    for (int s = 0; c.steps > 2 && s < c.steps; ++s) {
      port.stepNames.push_back(stepName(names.get(), c.param, s, c.steps));
      if (port.stepNames.back().empty()) {
        fprintf(stderr, "harshbloom_ttl: step %d of \"%s\" has no name\n", s, port.name.c_str());
        exit(1);
      }
    }
    ports.push_back(port);
  }
  return ports;
}

const char kPrefixes[] =
    "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
    "@prefix bufsz: <http://lv2plug.in/ns/ext/buf-size#> .\n"
    "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
    "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix opts: <http://lv2plug.in/ns/ext/options#> .\n"
    "@prefix patch: <http://lv2plug.in/ns/ext/patch#> .\n"
    "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
    "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix rsz: <http://lv2plug.in/ns/ext/resize-port#> .\n"
    "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
    "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n"
    "@prefix work: <http://lv2plug.in/ns/ext/worker#> .\n"
    "@prefix xsd: <http://www.w3.org/2001/XMLSchema#> .\n\n";

std::string presetUri(int i) {
  char text[64];
  snprintf(text, sizeof text, "urn:harshbloom:harshbloom:preset:%02d", i);
  return text;
}

std::string pluginTtl(const std::vector<Port>& ports) {
  using namespace HarshbloomLv2;
  std::ostringstream t;
  t << kPrefixes;
  t << "<" << kCurveFileUri << ">\n  a lv2:Parameter ;\n  rdfs:label \"Curve File\" ;\n"
    << "  rdfs:comment \"A distortion curve, as CSV or WAV.\" ;\n  rdfs:range atom:Path .\n\n";
  t << "<" << kProgramFileUri << ">\n  a lv2:Parameter ;\n  rdfs:label \"Program File\" ;\n"
    << "  rdfs:comment \"A Harshbloom program.\" ;\n  rdfs:range atom:Path .\n\n";
  t << "<" << kMessageUri << ">\n  a lv2:Parameter ;\n  rdfs:label \"Message\" ;\n"
    << "  rdfs:comment \"Why a file was refused.\" ;\n  rdfs:range atom:String .\n\n";
  t << "<" << kStateUri << ">\n  a rdf:Property ;\n  rdfs:label \"Program State\" ;\n"
    << "  rdfs:comment \"The whole program: settings, curve and values.\" ;\n"
    << "  rdfs:range xsd:base64Binary .\n\n";
  t << "<" << kNameUri << ">\n  a rdf:Property ;\n  rdfs:label \"Program Name\" ;\n"
    << "  rdfs:range xsd:string .\n\n";
  t << "<" << kPluginUri << ">\n  a lv2:Plugin, lv2:DistortionPlugin ;\n"
    << "  doap:name \"Harshbloom\" ;\n"
    << "  lv2:minorVersion " << kMinorVersion << " ;\n  lv2:microVersion " << kMicroVersion
    << " ;\n"
    << "  lv2:requiredFeature urid:map ;\n"
    << "  lv2:optionalFeature lv2:hardRTCapable, work:schedule, opts:options, "
       "bufsz:boundedBlockLength ;\n"
    << "  opts:supportedOption bufsz:maxBlockLength ;\n"
    << "  lv2:extensionData state:interface, work:interface ;\n"
    << "  patch:writable <" << kCurveFileUri << ">, <" << kProgramFileUri << "> ;\n"
    << "  patch:readable <" << kMessageUri << "> ;\n";
  const char* audio[4][3] = {{"InputPort", "in_left", "Input Left"},
                             {"InputPort", "in_right", "Input Right"},
                             {"OutputPort", "out_left", "Output Left"},
                             {"OutputPort", "out_right", "Output Right"}};
  t << "  lv2:port";
  for (int i = 0; i < 4; ++i)
    t << (i ? ", " : " ") << "[\n    a lv2:" << audio[i][0] << ", lv2:AudioPort ;\n"
      << "    lv2:index " << i << " ;\n    lv2:symbol \"" << audio[i][1] << "\" ;\n"
      << "    lv2:name \"" << audio[i][2] << "\"\n  ]";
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
  t << ", [\n    a lv2:OutputPort, lv2:ControlPort ;\n    lv2:designation lv2:latency ;\n"
    << "    lv2:portProperty lv2:reportsLatency, lv2:integer ;\n"
    << "    lv2:index " << IFxLv2::kLatencyOut << " ;\n    lv2:symbol \"latency\" ;\n"
    << "    lv2:name \"Latency\" ;\n    lv2:minimum 0 ;\n    lv2:maximum 8192\n  ]";
  for (size_t i = 0; i < ports.size(); ++i) {
    const Port& p = ports[i];
    t << ", [\n    a lv2:InputPort, lv2:ControlPort ;\n"
      << "    lv2:index " << IFxLv2::kFirstControl + i << " ;\n"
      << "    lv2:symbol " << quoted(p.symbol) << " ;\n    lv2:name " << quoted(p.name) << " ;\n";
    if (p.steps == 2) t << "    lv2:portProperty lv2:toggled, lv2:integer ;\n";
    if (p.steps > 2) t << "    lv2:portProperty lv2:integer, lv2:enumeration ;\n";
    for (size_t s = 0; s < p.stepNames.size(); ++s)
      t << "    lv2:scalePoint [ rdfs:label " << quoted(p.stepNames[s]) << " ; rdf:value " << s
        << " ] ;\n";
    if (p.steps >= 2)
      t << "    lv2:default " << static_cast<int>(p.def) << " ;\n    lv2:minimum 0 ;\n"
        << "    lv2:maximum " << p.steps - 1 << "\n  ]";
    else
      t << "    lv2:default " << number(p.def) << " ;\n    lv2:minimum " << number(p.lo)
        << " ;\n    lv2:maximum " << number(p.hi) << "\n  ]";
  }
  t << " .\n";
  return t.str();
}

std::string presetsTtl(const std::vector<Port>& ports, std::vector<std::string>* names) {
  using namespace HarshbloomLv2;
  std::unique_ptr<Harshbloom> plug = makePlug();
  std::ostringstream t;
  t << kPrefixes;
  for (int i = 0; i < plug->NPresets(); ++i) {
    if (!plug->RestorePreset(i)) continue;
    ByteChunk chunk;
    plug->SerializeState(&chunk);
    const std::string name = plug->GetPresetName(i);
    names->push_back(name);
    t << "<" << presetUri(i) << ">\n  a pset:Preset ;\n  lv2:appliesTo <" << kPluginUri
      << "> ;\n  rdfs:label " << quoted(name) << " ;\n  lv2:port";
    for (size_t k = 0; k < ports.size(); ++k) {
      const IFxLv2Control& c = HarshbloomLv2::controls()[k];
      const IParam* p = plug->GetParam(c.param);
      const float v = IFxLv2::PortValue(c, p->Value(), p->GetMin());
      t << (k ? ", " : " ") << "[ lv2:symbol " << quoted(ports[k].symbol) << " ; pset:value "
        << number(v) << " ]";
    }
    t << " ;\n  state:state [\n    <" << kStateUri << "> \""
      << base64(chunk.GetBytes(), chunk.Size()) << "\"^^xsd:base64Binary ;\n    <" << kNameUri
      << "> " << quoted(name) << "\n  ] .\n\n";
  }
  return t.str();
}

bool write(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary);
  f << text;
  f.close();
  if (!f) fprintf(stderr, "harshbloom_ttl: could not write %s\n", path.c_str());
  return static_cast<bool>(f);
}

}  // namespace

int main(int argc, char** argv) {
  setlocale(LC_ALL, "C");
  if (argc == 2 && !strcmp(argv[1], "--latency")) {
    for (double rate : {22050.0, 44100.0, 48000.0, 96000.0, 192000.0})
      printf("%.0f Hz: %d frames plain, %d frames oversampled\n", rate, measureLatency(rate, false),
             measureLatency(rate, true));
    return 0;
  }
  if (argc != 3) {
    fprintf(stderr, "usage: harshbloom_ttl <bundle folder> <shared object file name>\n");
    return 2;
  }
  // The delay the plug-in reports must be the chain's: what oversampling
  // adds, at every rate, on top of the plain chain's.
  const int plain48 = measureLatency(48000.0, false);
  for (double rate : {22050.0, 48000.0, 96000.0, 192000.0}) {
    const int plain = measureLatency(rate, false), over = measureLatency(rate, true);
    if (plain48 != HarshbloomLv2::kLatencyPlain ||
        over - plain != HarshbloomLv2::kLatencyOversampled - HarshbloomLv2::kLatencyPlain) {
      fprintf(stderr,
              "harshbloom_ttl: the chain delays by %d frames (%d oversampled) at %.0f Hz; the "
              "plug-in says %d (%d)\n",
              plain, over, rate, HarshbloomLv2::kLatencyPlain, HarshbloomLv2::kLatencyOversampled);
      return 1;
    }
  }
  const std::string dir = argv[1];
  const std::vector<Port> ports = describePorts();
  std::vector<std::string> names;
  const std::string presets = presetsTtl(ports, &names);
  std::ostringstream m;
  m << kPrefixes;
  m << "<" << HarshbloomLv2::kPluginUri << ">\n  a lv2:Plugin ;\n  lv2:binary <" << argv[2]
    << "> ;\n  rdfs:seeAlso <harshbloom.ttl> .\n\n";
  // The editor: an X11 window inside the host's, turned by its idle calls.
  m << "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n\n<" << HarshbloomLv2::kPluginUri
    << ">\n  ui:ui <" << HarshbloomLv2::kUiUri << "> .\n\n<" << HarshbloomLv2::kUiUri
    << ">\n  a ui:X11UI ;\n  ui:binary <" << HarshbloomLv2::kUiBinary
    << "> ;\n  lv2:requiredFeature ui:idleInterface, ui:parent ;\n"
       "  lv2:optionalFeature ui:resize, ui:touch, opts:options ;\n"
       "  opts:supportedOption ui:scaleFactor ;\n"
       "  lv2:extensionData ui:idleInterface, ui:showInterface .\n\n";
  for (size_t i = 0; i < names.size(); ++i)
    m << "<" << presetUri(static_cast<int>(i)) << ">\n  a pset:Preset ;\n  lv2:appliesTo <"
      << HarshbloomLv2::kPluginUri << "> ;\n  rdfs:seeAlso <presets.ttl> .\n\n";
  const bool ok = write(dir + "/harshbloom.ttl", pluginTtl(ports)) &&
                  write(dir + "/presets.ttl", presets) && write(dir + "/manifest.ttl", m.str());
  return ok ? 0 : 1;
}
