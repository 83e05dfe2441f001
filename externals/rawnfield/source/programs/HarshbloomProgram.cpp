/*
 * Maps each parameter tag to a stored value in an RNFxProgram, converts those values to and from
 * text, and saves and loads program text files. The kTags table, indexed by tag, gives each value
 * its file key, its place in the record and a code name; slotOf resolves that place, and every
 * write through setParameterValue is clamped to 0..1. Saving writes a section header, a name line,
 * one "key = value;" line per parameter and a curve line. Loading reads the same lines back: the
 * first counted line is the name, and the others are matched by key through the parameter list
 * that initParamMap builds.
 */
#include "programs/HarshbloomProgram.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "DistoTypes.h"
#include "Distortion.h"
#include "FileBytes.h"
#include "FileSections.h"
#include "FilterTypes.h"

namespace Rawnfield {

using namespace Harshbloom;

namespace {

// Where a tag's value lives: a position 0..59 of the record, or one of the
// five named records.
enum : int {
  // The named slots start at 100, above the record positions used in the table, so slotOf can tell
  // both kinds apart in one switch.
  kNamedLimiterLevel = 100,
  kNamedLimiterMode,
  kNamedAutoMakeUp,
  kNamedOversampling,
  kNamedVolume,
};

// key is the program-file key and the parameter name, slot says where the value lives, and
// codeName is what getParameterCodeName reports.
struct TagInfo {
  const char* key;
  int slot;
  const char* codeName;
};

// Indexed by tag, so entries must follow the order of eParameterTags rather than slot order;
// InputSaturationMode (slot 4) comes before InputMode (slot 3).
const TagInfo kTags[kNumProgramValues] = {
    {"InputVolume", 0, "inputVolume"},
    {"InputDCOffset", 1, "inputDCOffset"},
    {"InputSaturation", 2, "inputSaturation"},
    {"InputSaturationMode", 4, "inputSatMode"},
    {"InputMode", 3, "inputMode"},
    {"Quantization", 5, "quantization"},
    {"SampleRate", 6, "sampleRate"},
    {"Gate", 7, "gate"},
    {"DistortionOnOff", 16, "distortion.onOff"},
    {"Distortion", 17, "distortion.amount"},
    {"DistortionType", 18, "distortion.type"},
    {"DistortionLoudness", 19, "distortion.mode"},
    {"DistortionInterpMode", 20, "distortion.interpMode"},
    {"DistortionPosNegBoth", 21, "Unknown"},
    {"DistortionPreProcess", 22, "Unknown"},
    {"DistortionPostProcess", 23, "Unknown"},
    {"DynShaper", 24, "dynShaper.amount"},
    {"DynShaperWidth", 29, "dynShaper.width"},
    {"DynShaperInvert", 25, "dynShaper.invert"},
    {"DynShaperType", 26, "dynShaper.type"},
    {"DynShaperMode", 27, "dynShaper.mode"},
    {"DynShaperPosNegBoth", 28, "dynShaper.posNegBoth"},
    {"FilterOnOff", 8, "filterOnOff"},
    {"FilterInputDrive", 9, "filterInputDrive"},
    {"FilterType", 10, "filterType"},
    {"FilterCutoff", 11, "filterCutoff"},
    {"FilterResonance", 12, "filterRezo"},
    {"FilterMode1", 13, "filterMode1"},
    {"FilterMode2", 14, "filterMode2"},
    {"FilterTransition", 15, "filterTransition"},
    {"EqOnOff", 30, "eqOnOff"},
    {"BassAmount", 31, "eq.bassAmount"},
    {"LowMidAmount", 32, "eq.midAmount"},
    {"HighMidAmount", 33, "Unknown"},
    {"HighAmount", 34, "eq.highAmount"},
    {"SubBandProcOnOff", 37, "subBandProcOnOff"},
    {"SubBandChannelMode", 38, "subBandChannelMode"},
    {"SubBandGain", 39, "subBandGain"},
    {"SubBandSaturation", 40, "subBandSaturation"},
    {"SubBandSaturationMode", 41, "subBandSatMode"},
    {"SubBandDistortion", 42, "subBandDistortion"},
    {"SubBandEqOnOff", 43, "subBandEqOnOff"},
    {"SubBandBassAmount", 44, "subBandBassAmount"},
    {"SubBandLowMidAmount", 45, "subBandLowMidAmount"},
    {"SubBandHighMidAmount", 46, "subBandHighMidAmount"},
    {"SubBandHighAmount", 47, "subBandHighAmount"},
    {"FilterLink", 52, "filterLink"},
    {"SubBandCutoff", 48, "subBandCutoff"},
    {"SubBandFilterSlope", 49, "subBandFilterSlope"},
    {"DistoBandCutoff", 50, "distoBandCutoff"},
    {"DistoBandFilterSlope", 51, "distoBandFilterSlope"},
    {"DistoBandGain", 53, "distoBandGain"},
    {"BypassFX", 54, "bypassFX"},
    {"Pan", 55, "outPan"},
    {"Saturation", 56, "outSaturation"},
    {"SaturationMode", 57, "outSatMode"},
    {"HqFilter", 59, "hqFilter"},
    {"DumpExpand", 35, "dumpExpand"},
    {"DumpExpandSlope", 36, "dumpExpandSlope"},
    {"LimiterLevel", kNamedLimiterLevel, "limiterLevel"},
    {"LimiterMode", kNamedLimiterMode, "limiterMode"},
    {"Oversampling", kNamedOversampling, "oversampling"},
    {"DryWet", 58, "dryWet"},
    {"Volume", kNamedVolume, "outVolume"},
    {"AutoMakeUp", kNamedAutoMakeUp, "autoMakeUp"},
};

// Tags from kNumProgramValues up, such as the reserved ones, have no stored value.
bool hasValue(eParameterTags tag) {
  return tag >= 0 && tag < kNumProgramValues;
}

// Returns null for tags without a value. Callers treat null as "read 0, ignore writes".
double* slotOf(RNFxProgram& p, eParameterTags tag) {
  if (!hasValue(tag)) return nullptr;
  switch (const int slot = kTags[tag].slot) {
    case kNamedLimiterLevel: return &p.limiterLevel.value;
    case kNamedLimiterMode: return &p.limiterMode.value;
    case kNamedAutoMakeUp: return &p.autoMakeUp.value;
    case kNamedOversampling: return &p.oversampling.value;
    case kNamedVolume: return &p.volume.value;
    default: return p.valueAt(slot);
  }
}

// The type position 0..42 a stored selection selects: floor(42 v + 0.5)
// of v limited to 1; negative selections and NaN select type 0. Position 42,
// the top of the type control, selects a curve of its own but has no word.
int distortionPosition(double v) {
  // The negated comparison catches NaN as well as negatives, because any comparison with NaN is
  // false.
  if (!(v >= 0.0)) return 0;
  // For example, with 42 types, v = 0.51 gives floor(21.42 + 0.5) = 21. A v of 1.3 is first
  // limited to 1 and gives 42.
  return static_cast<int>(std::floor(Types::kNumDistortionTypes * std::min(1.0, v) + 0.5));
}

std::string formatValue(const char* format, double v) {
  char text[64];
  // snprintf cuts at 63 characters, which is room for the widest %.17g number.
  snprintf(text, sizeof text, format, v);
  return text;
}

// A whole text that is one number (the distortion type line carries one
// when no type word names the setting).
bool parseWholeNumber(const std::string& text, double& v) {
  // Empty text is no number, although strtod would return 0 for it without consuming anything.
  if (text.empty()) return false;
  char* end = nullptr;
  v = strtod(text.c_str(), &end);
  // The text counts only if strtod consumed at least one character and stopped exactly at the end.
  // "1.5x" fails, and so does "2 " with a trailing space.
  return end != text.c_str() && end == text.c_str() + text.size();
}

// The next line of text from pos: up to and with its line end, but at most
// limit - 1 characters (a longer line comes back in pieces). False at the
// end of the text.
bool nextLine(const std::string& text, size_t& pos, std::string& line, size_t limit, char end) {
  if (pos >= text.size()) return false;
  // For example, with limit 5 and the text "abcdefg\n", the first call returns "abcd" and the next
  // returns "efg\n".
  const size_t most = std::min(text.size() - pos, limit - 1);
  const void* feed = memchr(text.data() + pos, end, most);
  const size_t len =
      feed ? static_cast<size_t>(static_cast<const char*>(feed) - (text.data() + pos)) + 1 : most;
  line.assign(text, pos, len);
  pos += len;
  return true;
}

// The length of text cut to at most n bytes without splitting a UTF-8
// character. Bytes that start no such character (text in another encoding)
// are cut like single characters.
size_t utf8Cut(const std::string& text, size_t n) {
  if (n >= text.size()) return text.size();
  const auto byte = [&text](size_t i) { return static_cast<unsigned char>(text[i]); };
  // A byte whose top bits are not 10 starts a character (or is ASCII), so cutting before it splits
  // nothing.
  if ((byte(n) & 0xC0) != 0x80) return n;  // nothing continues across the cut
  for (size_t back = 1; back <= 3 && back <= n; ++back) {
    const unsigned char lead = byte(n - back);
    if ((lead & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    // This is the sequence length its lead byte announces. If that length is greater than the
    // bytes before the cut, the character would be split, so the cut moves back to before the
    // lead. For example, with "a" followed by a three-byte character and n = 2, the lead is at 1
    // with length 3 > 1, so the function returns 1.
    const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return length > back ? n - back : n;
  }
  // No lead byte within three bytes back: the cut stays at n.
  return n;
}

}  // namespace

HarshbloomProgram::HarshbloomProgram() {
  // Builds the parameter list and the named records' keys, then sets the values.
  initParamMap();
  writeConstructorDefaults();
  programName = kDefaultName;
}

// These overrides apply only to programs built by the constructor. initCommonParams calls
// program.init() again without them, so factory programs start from init's values.
void HarshbloomProgram::writeConstructorDefaults() {
  program.init();
  program.quantization = 0.0;
  program.filterBalance = 1.0;
  program.filterCutoff = 0.0;
  program.distortion.mode = 0.0;
  program.distortion.interpolation = 0.0;
  program.volume.value = 0.5;
}

// Labels the five named records with a display name, tag and file key. It then lists one Parameter
// for every tag below kNumParameters. The list is cleared first, so calling it again does not
// duplicate entries.
void HarshbloomProgram::initParamMap() {
  struct Named {
    NamedParameter& record;
    const char* displayName;
    eParameterTags tag;
  };
  const Named named[] = {
      {program.limiterLevel, "Output Limiter Level", kLimiterLevel},
      {program.limiterMode, "Output Limiter Mode", kLimiterMode},
      {program.autoMakeUp, "Auto Make-Up", kAutoMakeUp},
      {program.oversampling, "Oversampling Mode", kOversampling},
      {program.volume, "Output Volume", kVolume},
  };
  for (const Named& n : named) {
    n.record.displayName = n.displayName;
    n.record.tag = n.tag;
    // The key comes from kTags by tag, so the named records and the file lines use the same text.
    n.record.key = kTags[n.tag].key;
  }

  parameters.clear();
  parameters.reserve(kNumParameters);
  for (int t = 0; t < kNumParameters; ++t) {
    Parameter p;
    p.tag = static_cast<eParameterTags>(t);
    if (t < kNumProgramValues) {
      p.name = kTags[t].key;
    } else {
      char key[16];
      // Reserved tags are numbered from kReserved01: that tag becomes "Reserved_01", the next
      // "Reserved_02".
      snprintf(key, sizeof key, "Reserved_%02d", t - kReserved01 + 1);
      p.name = key;
    }
    parameters.push_back(p);
  }
}

void HarshbloomProgram::setProgramName(const char* name) {
  // A null name keeps the current one.
  if (name) programName = name;
}

// Linear search; returns null for a tag not in the list. programText relies on every tag below
// kNumParameters being present.
const char* HarshbloomProgram::getParameterNameText(eParameterTags tag) const {
  for (const Parameter& p : parameters)
    if (p.tag == tag) return p.name.c_str();
  return nullptr;
}

// Exact, case-sensitive match on the file key; an unknown key gives kNoParameter.
eParameterTags HarshbloomProgram::getParameterTag(const std::string& key) const {
  for (const Parameter& p : parameters)
    if (p.name == key) return p.tag;
  return kNoParameter;
}

double HarshbloomProgram::getParameterValue(eParameterTags tag) const {
  // The const_cast only lets the read share slotOf; nothing is written. Tags without a slot read
  // as 0, so reserved parameters are saved as 0.
  const double* v = slotOf(const_cast<RNFxProgram&>(program), tag);
  return v ? *v : 0.0;
}

// Values are clamped: 1.7 is stored as 1, -0.2 as 0, and infinities go to the nearer bound. Tags
// without a slot are ignored.
void HarshbloomProgram::setParameterValue(eParameterTags tag, double v) {
  double* slot = slotOf(program, tag);
  if (!slot) return;
  if (std::isnan(v)) {
    // Only the output filter's value means something as NaN; for the
    // others it would reach integer conversions in the units.
    if (tag == kHqFilter) *slot = v;
    return;
  }
  *slot = std::max(0.0, std::min(1.0, v));
}

const char* HarshbloomProgram::getParameterCodeName(eParameterTags tag) const {
  return hasValue(tag) ? kTags[tag].codeName : "Unknown";
}

// Builds the curve for the stored distortion type, padded or cut to kCurveSize entries. Every
// parameter value follows in tag order, with reserved tags as 0.
std::vector<double> HarshbloomProgram::getDataVector(Distortion& distortion) const {
  const int type = distortionPosition(program.distortion.type);
  std::vector<double> data = distortion.getDataVector(static_cast<Types::eDistortionType>(type));
  data.resize(kCurveSize, 0.0);
  data.reserve(kDataVectorSize);
  for (int tag = 0; tag < kNumParameters; ++tag)
    data.push_back(getParameterValue(static_cast<eParameterTags>(tag)));
  return data;
}

std::string HarshbloomProgram::valueText(eParameterTags tag) const {
  const double v = getParameterValue(tag);
  switch (tag) {
    case kDistortionType: {
      const int t = distortionPosition(v);
      if (t < Types::kNumDistortionTypes) return Types::kDistortionTypeNames[t];
      // No word names this setting: the number in full, so that loading
      // restores it instead of falling back to type 0.
      return formatValue("%.17g", v);
    }
    case kFilterMode1:
    case kFilterMode2:
      return FilterUti::getFilterModeText(v);
    default:
      return formatValue("%g", v);
  }
}

// The line form is what loadProgramText expects. The value starts two characters after '=', hence
// the single space on each side. The name line comes first because the loader takes the first
// counted line as the name whatever its key.
std::string HarshbloomProgram::programText(const std::string& curveText) const {
  std::string s = std::string(File::kProgramSection) + "\n";
  s += "Name = ";
  // .c_str() stops at a NUL, so a name holding one is written only up to it, as the loader would
  // read it.
  s += programName.c_str();
  s += ";\n";
  for (int t = 0; t < kNumParameters; ++t) {
    const auto tag = static_cast<eParameterTags>(t);
    s += std::string(getParameterNameText(tag)) + " = " + valueText(tag) + ";\n";
  }
  s += std::string(kLutDataString) + " = " + curveText + ";\n";
  return s;
}

bool HarshbloomProgram::saveProgram(const std::string& path, const std::string& curveText,
                                    std::string* why) const {
  // The result and the reason text come from FileBytes::replaceWhole.
  return FileBytes::replaceWhole(path, programText(curveText), why);
}

// Filter mode words go through their selection values. Any other tag is parsed with atof, so text
// that is no number stores 0.
void HarshbloomProgram::applyFileValue(eParameterTags tag, const std::string& value) {
  switch (tag) {
    case kFilterMode1:
    case kFilterMode2: {
      const double sel = FilterUti::getFilterModeSel(FilterUti::getFilterMode(value));
      (tag == kFilterMode1 ? program.filterMode1 : program.filterMode2) = sel;
      break;
    }
    case kDistortionType: {
      const uint32_t t = Distortion::getDistortionType(value);
      double number = 0.0;
      // A result of 0 for text that is not the type-0 word may be the number valueText writes for
      // a setting no word names. That number is stored as it is, clamped. Otherwise type t is
      // stored as t divided by the type count.
      if (t == 0 && value != Types::kDistortionTypeNames[0] && parseWholeNumber(value, number))
        setParameterValue(tag, number);
      else
        program.distortion.type = t / static_cast<double>(Types::kNumDistortionTypes);
      break;
    }
    default:
      setParameterValue(tag, atof(value.c_str()));
      break;
  }
}

bool HarshbloomProgram::loadProgram(const std::string& path, std::string& curveText,
                                    int* valueLines, std::string* why) {
  // Reset before reading, so a failed read reports 0 value lines.
  if (valueLines) *valueLines = 0;
  std::string text;
  // On a failed read the program is left unchanged, and the result is false.
  if (!FileBytes::readRegular(path, File::kMaxProgramFileBytes, text, why)) return false;
  loadProgramText(text, curveText, valueLines);
  return true;
}

void HarshbloomProgram::loadProgramText(const std::string& text, std::string& curveText,
                                        int* valueLines, std::string* curveUnread) {
  if (valueLines) *valueLines = 0;
  if (curveUnread) curveUnread->clear();
  // The line end character the text uses, as File::lineEndOf reports it.
  const char end = File::lineEndOf(text);
  std::string line;
  size_t pos = 0;
  // Stays at -1 until the first counted line after the header, which is the name's.
  int counter = -1;
  while (nextLine(text, pos, line, kReadBufferSize, end)) {
    // Header lines take no slot and are skipped.
    if (line.find(File::kProgramSection) != std::string::npos) continue;
    // The configuration section ends the program's lines; nothing after it is read.
    if (line.find(File::kConfigSection) != std::string::npos) break;

    const size_t p = line.find('=');
    const size_t q = line.find(';');
    // The value needs at least one character between "= " and ';'. In "k = ;", q is p + 2, so the
    // line is not delimited and is skipped.
    const bool delimited = p != std::string::npos && q != std::string::npos && q > p + 2;
    // The curve line is recognised only after the name slot has been taken. A later well-formed
    // curve line replaces an earlier one, and each one counts as a value line.
    if (counter >= 0 && line.find(kLutDataString) != std::string::npos) {
      if (delimited) {
        curveText = line.substr(p + 2, q - (p + 2));
        if (curveUnread) curveUnread->clear();
        if (valueLines) ++*valueLines;
        continue;
      }
      // Said only while no curve line has been taken.
      const bool ended = line.back() == end;
      // A reason is given only while no curve has been taken. Either the line ended but is
      // malformed, or it was cut by the length limit while more text follows. A last line without
      // a line end gets no reason.
      if (curveUnread && curveText.empty() && (ended || pos < text.size()))
        *curveUnread = ended ? "its line is not of the form \"" + std::string(kLutDataString) +
                                   " = <values>;\""
                             : "its line is longer than the " +
                                   std::to_string(kReadBufferSize - 1) +
                                   " characters a line may have";
    }

    // Every line from here on takes a slot, well formed or not: the first
    // one is the name's.
    const bool nameSlot = counter == -1;
    ++counter;
    // A malformed line still used up its slot above, so a malformed first line takes the name's
    // place. p < 3 would leave a key shorter than two characters.
    if (!delimited || p < 3) continue;
    const std::string key = line.substr(0, p - 1);
    std::string value = line.substr(p + 2, q - (p + 2));
    if (nameSlot) {
      // The name ends at a NUL; one that comes out empty is no name.
      value.resize(utf8Cut(value, std::min(value.find('\0'), kMaxLoadedNameLength)));
      if (!value.empty()) setProgramName(value.c_str());
    } else {
      const eParameterTags tag = getParameterTag(key);
      // Unknown keys are not counted but still go to applyFileValue.
      if (valueLines && tag != kNoParameter) ++*valueLines;
      applyFileValue(tag, value);
    }
  }
}

}  // namespace Rawnfield
