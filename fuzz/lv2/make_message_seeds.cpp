// Writes the seed corpora of the message fuzz targets: every message the
// plug-in takes (lv2_atom_input_fuzz) and every message the editor takes
// (lv2_editor_messages_fuzz), whole, and in the shapes a hostile host
// gives them (sizes that claim more than there is, sums that wrap, values
// of other types).
//   build/fuzz/lv2/lv2_make_message_seeds fuzz/lv2/corpus_atom_input fuzz/lv2/corpus_editor
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "Harshbloom.h"
#include "message_uris.h"

namespace {

using messageUris::id;

// Builds atoms byte by byte: each call appends to b and returns the same builder, so calls chain
// into one buffer.
struct Bytes {
  std::string b;
  // Appends the four bytes of v in the host's own byte order, which is the order the atom fields
  // are read back in.
  Bytes& u32(uint32_t v) {
    b.append(reinterpret_cast<const char*>(&v), 4);
    return *this;
  }
  Bytes& raw(const void* p, size_t n) {
    b.append(static_cast<const char*>(p), n);
    return *this;
  }
  Bytes& raw(const std::string& s) { return raw(s.data(), s.size()); }
  // Appends zero bytes until the length is a multiple of 8, so an event or property that follows
  // starts on an 8-byte boundary.
  Bytes& pad() {
    while (b.size() % 8) b += '\0';
    return *this;
  }
};

// An atom of a type, its size as claimed (0: true).
std::string atom(const char* type, const std::string& body, uint32_t claimed = 0) {
  // The header is the size, then the type's mapped id, then the body, with no padding. A claim of
  // 0 can't be forged and gives the true size; for example, a 4-byte body with claimed 4000 makes
  // a header promising 3996 bytes that aren't there.
  return Bytes().u32(claimed ? claimed : uint32_t(body.size())).u32(id(type)).raw(body).b;
}

std::string property(const char* key, const std::string& value) {
  // The key's id, a context of 0, then the value atom, padded so the next property is aligned.
  return Bytes().u32(id(key)).u32(0).raw(value).pad().b;
}

// An object of a type with its properties.
std::string object(const char* otype, const std::string& props) {
  // An object body starts with an id of 0 and the object type, then the properties.
  return atom(LV2_ATOM__Object, Bytes().u32(0).u32(id(otype)).raw(props).b);
}

// patch:Set (or Get) of a property; value "" for none; more properties
// after it.
std::string patch(const char* otype, const char* prop, const std::string& value,
                  const std::string& more = "") {
  Bytes body;
  body.u32(0).u32(id(otype));
  // A null prop leaves out patch:property, which makes the get_all seed a patch:Get of everything.
  if (prop) body.raw(property(LV2_PATCH__property, atom(LV2_ATOM__URID, Bytes().u32(id(prop)).b)));
  if (!value.empty()) body.raw(property(LV2_PATCH__value, value));
  body.raw(more);
  return atom(LV2_ATOM__Object, body.b);
}

// Appends the terminating NUL that String and Path bodies need; seeds meant to be unterminated
// pass a bare string to atom instead.
std::string text(const std::string& s) {
  return s + '\0';
}

// The child size is written as given and never checked against the items, so a seed can label
// 4-byte items as 8-byte ones.
std::string vectorOf(const char* child, uint32_t childSize, const std::string& items) {
  return Bytes().u32(childSize).u32(id(child)).raw(items).b;
}

std::string doubles(const std::vector<double>& v) {
  return vectorOf(LV2_ATOM__Double, 8, std::string(reinterpret_cast<const char*>(v.data()), 8 * v.size()));
}

// A sequence of events, its size as claimed (0: true).
std::string sequence(const std::vector<std::string>& events, uint32_t claimed = 0) {
  Bytes evs;
  // Each event is a frame time of 0 (two zero words), then its atom, padded to 8.
  for (const std::string& e : events) evs.u32(0).u32(0).raw(e).pad();
  // The true size counts the 8 bytes of unit and pad words ahead of the events.
  return Bytes().u32(claimed ? claimed : uint32_t(8 + evs.b.size())).u32(id(LV2_ATOM__Sequence))
      .u32(0).u32(0).raw(evs.b).b;
}

void write(const std::string& dir, const std::string& name, uint8_t mode, const std::string& bytes) {
  // The mode byte goes first, because the fuzz targets read byte 0 as their choice of alignment,
  // listening or port.
  std::ofstream(dir + "/" + name, std::ios::binary) << static_cast<char>(mode) << bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: lv2_make_message_seeds <plug-in corpus> <editor corpus>\n");
    return 2;
  }
  const std::string in = argv[1], ed = argv[2];
  using namespace HarshbloomLv2;
  std::vector<double> curve(Harshbloom::kCurveSize);
  // A tanh shape across the curve: i = 0 gives tanh(-2), about -0.964, and the middle index gives
  // 0.
  for (size_t i = 0; i < curve.size(); ++i) curve[i] = std::tanh(4.0 * (double(i) / curve.size() - 0.5));
  const std::string setI = LV2_PATCH__Set;
  // The value's bits are kept as they are, so negative ints round-trip through u32.
  auto intValue = [](int32_t v) { return atom(LV2_ATOM__Int, Bytes().u32(uint32_t(v)).b); };

  // The plug-in's messages.
  struct Seed {
    const char* name;
    std::string seq;
  };
  const std::vector<Seed> plug = {
      {"get_state", sequence({patch(LV2_PATCH__Get, kStateUri, "")})},
      {"get_all", sequence({patch(LV2_PATCH__Get, nullptr, "")})},
      {"editor_open", sequence({patch(LV2_PATCH__Set, kEditorOpenUri, atom(LV2_ATOM__Bool, Bytes().u32(1).b))})},
      {"editor_closed", sequence({patch(LV2_PATCH__Set, kEditorOpenUri, atom(LV2_ATOM__Bool, Bytes().u32(0).b))})},
      {"peak_reset", sequence({patch(LV2_PATCH__Set, kPeakResetUri, intValue(3))})},
      {"curve", sequence({patch(LV2_PATCH__Set, kCurveUri, atom(LV2_ATOM__Vector, doubles(curve)))})},
      {"curve_action_smooth", sequence({patch(LV2_PATCH__Set, kCurveActionUri, intValue(2))})},
      {"curve_action_noise", sequence({patch(LV2_PATCH__Set, kCurveActionUri, intValue(4))})},
      {"curve_action_none", sequence({patch(LV2_PATCH__Set, kCurveActionUri, intValue(6))})},
      {"program", sequence({patch(LV2_PATCH__Set, kProgramUri, intValue(37))})},
      {"program_beyond", sequence({patch(LV2_PATCH__Set, kProgramUri, intValue(1 << 30))})},
      {"name", sequence({patch(LV2_PATCH__Set, kNameUri, atom(LV2_ATOM__String, text("Live Set")))})},
      {"view", sequence({patch(LV2_PATCH__Set, kViewUri, atom(LV2_ATOM__Vector, doubles({1, 2, 1, 0, 150})))})},
      {"view_nan", sequence({patch(LV2_PATCH__Set, kViewUri, atom(LV2_ATOM__Vector, doubles({NAN, 2, 1, 0, 150})))})},
      {"curve_file_missing", sequence({patch(LV2_PATCH__Set, kCurveFileUri, atom(LV2_ATOM__Path, text("/nonexistent/c.csv")))})},
      {"program_file_missing", sequence({patch(LV2_PATCH__Set, kProgramFileUri, atom(LV2_ATOM__Path, text("/nonexistent/p.rn")))})},
      {"everything", sequence({patch(LV2_PATCH__Get, kStateUri, ""),
                               patch(LV2_PATCH__Set, kEditorOpenUri, atom(LV2_ATOM__Bool, Bytes().u32(1).b)),
                               patch(LV2_PATCH__Set, kProgramUri, intValue(5)),
                               patch(LV2_PATCH__Set, kNameUri, atom(LV2_ATOM__String, text("N")))})},
      // Hostile shapes.
      {"path_claims_more", sequence({patch(LV2_PATCH__Set, kCurveFileUri, atom(LV2_ATOM__Path, text("/tmp/x.csv"), 4000))})},
      {"path_unended", sequence({patch(LV2_PATCH__Set, kProgramFileUri, atom(LV2_ATOM__Path, "/tmp/abc"))})},
      {"name_claims_more", sequence({patch(LV2_PATCH__Set, kNameUri, atom(LV2_ATOM__String, text("N"), 60000))})},
      {"curve_claims_more", sequence({patch(LV2_PATCH__Set, kCurveUri, atom(LV2_ATOM__Vector, doubles(curve), 9000))})},
      {"curve_of_floats", sequence({patch(LV2_PATCH__Set, kCurveUri, atom(LV2_ATOM__Vector, vectorOf(LV2_ATOM__Float, 4, std::string(2048, '\0'))))})},
      {"property_wraps", sequence({Bytes().u32(49).u32(id(LV2_ATOM__Object)).u32(0).u32(id(LV2_PATCH__Set))
                                       .u32(id(LV2_PATCH__property)).u32(0).u32(0xFFFFFFF0u)
                                       .u32(id(LV2_ATOM__URID)).raw(std::string(25, '\x01')).b})},
      {"object_too_small", sequence({Bytes().u32(4).u32(id(LV2_ATOM__Object)).u32(0).b})},
      {"event_larger_than_sequence", [] {
         std::string s = sequence({patch(LV2_PATCH__Get, kStateUri, "")});
         const uint32_t big = 0x7FFFFFF0u;
         // Offset 16 skips the sequence header and its unit and pad words; the next 8 bytes skip
         // the first event's time, so this overwrites that event's atom size with about 2 GB.
         memcpy(&s[16 + 8], &big, 4);
         return s;
       }()},
      {"sequence_claims_more", sequence({patch(LV2_PATCH__Get, kStateUri, "")}, 0xFFFFFFF0u)},
  };
  // Each seed is written twice, so the plug-in corpus gets 2 × plug.size() files.
  for (const Seed& s : plug) {
    // Mode 0 means an aligned buffer with no editor listening.
    write(in, std::string(s.name) + "_aligned", 0, s.seq);
    // Mode 3 sets bit 0 (buffer 4 bytes off) and bit 1 (an editor-open message is sent first).
    write(in, std::string(s.name) + "_misaligned_listening", 3, s.seq);
  }

  // The editor's messages: the plug-in's state, meters, answers.
  Harshbloom fx;
  // A real saved state after restoring preset 37 becomes the chunk inside the program events
  // below.
  fx.RestorePreset(37);
  ByteChunk chunk;
  fx.SerializeState(&chunk);
  const std::string state(reinterpret_cast<const char*>(chunk.GetBytes()), size_t(chunk.Size()));
  const std::string rate = property(LV2_PARAMETERS__sampleRate, atom(LV2_ATOM__Float, [] {
                                      float r = 48000.0f;
                                      return std::string(reinterpret_cast<const char*>(&r), 4);
                                    }()));
  const std::string named = property(kNameUri, atom(LV2_ATOM__String, text("Tiger's Blood")));
  std::vector<float> meters = {0.5f, 0.4f, 0.3f, 0.2f};
  // Four leading values, then 64 samples of sin(0.3 i), for 68 floats in all.
  for (int i = 0; i < 64; ++i) meters.push_back(std::sin(i * 0.3f));
  const std::string meterItems(reinterpret_cast<const char*>(meters.data()), meters.size() * 4);
  const std::string sequenceNumber = property(LV2_PATCH__sequenceNumber, intValue(1));
  const std::string chunkAt = property(kStateUri, atom(LV2_ATOM__Chunk, state));
  const std::string meterVector =
      property(kMetersUri, atom(LV2_ATOM__Vector, vectorOf(LV2_ATOM__Float, 4, meterItems)));
  // Editor seeds are bare atoms, not sequences, because the editor target hands the bytes straight
  // to port_event as one transferred atom.
  const std::vector<Seed> editor = {
      {"program", object(kProgramEventUri, chunkAt + named + rate)},
      {"program_without_name", object(kProgramEventUri, chunkAt)},
      {"program_cut", object(kProgramEventUri, property(kStateUri, atom(LV2_ATOM__Chunk, state.substr(0, 3000))) + named)},
      {"program_claims_more", object(kProgramEventUri, property(kStateUri, atom(LV2_ATOM__Chunk, state.substr(0, 64), 100000)))},
      {"meters", object(kMetersEventUri, sequenceNumber + meterVector)},
      {"meters_claim_more", object(kMetersEventUri, property(kMetersUri, atom(LV2_ATOM__Vector, vectorOf(LV2_ATOM__Float, 4, meterItems), 40000)))},
      {"meters_of_doubles", object(kMetersEventUri, property(kMetersUri, atom(LV2_ATOM__Vector, vectorOf(LV2_ATOM__Double, 8, meterItems))))},
      {"message", patch(LV2_PATCH__Set, kMessageUri, atom(LV2_ATOM__String, text("Why the file was refused.")))},
      {"message_unended", patch(LV2_PATCH__Set, kMessageUri, atom(LV2_ATOM__String, "unended"))},
      {"file_read", patch(LV2_PATCH__Set, kProgramFileUri, atom(LV2_ATOM__Path, text("/tmp/p.rn")))},
      {"property_wraps", Bytes().u32(49).u32(id(LV2_ATOM__Object)).u32(0).u32(id(kProgramEventUri))
                             .u32(id(kStateUri)).u32(0).u32(0xFFFFFFF0u)
                             .u32(id(LV2_ATOM__Chunk)).raw(std::string(25, '\x01')).b},
      {"short", "\x01\x02\x03"},
  };
  // Mode 0 is even, so the editor target treats the rest as an atom on the notify output.
  for (const Seed& s : editor) write(ed, s.name, 0, s.seq);
  // Ordinary values, values far outside any range, and non-finite ones for the control ports.
  const float values[] = {0.0f, -6.0f, 440.0f, 1e30f, -1e30f, NAN, INFINITY};
  // The mode 1 + 34·port is odd, so it selects a control port; for example, port 2 gives mode 69,
  // and 69 / 2 % 70 = 34 picks the control port at offset 34 from the first. The four ports give
  // offsets 0, 17, 34 and 51.
  for (int port = 0; port < 4; ++port)
    for (size_t k = 0; k < sizeof values / sizeof values[0]; ++k)
      write(ed, "port_" + std::to_string(port) + "_" + std::to_string(k), uint8_t(1 + 2 * port * 17),
            std::string(reinterpret_cast<const char*>(&values[k]), 4));
  // The 28 is the 4 ports times the 7 values written by the loop above.
  printf("wrote %zu plug-in seeds and %zu editor seeds\n", 2 * plug.size(), editor.size() + 28);
  return 0;
}
