// Program and bank files in the big-endian "CcnK" container, and preset
// source dumps.

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "IFxBase.h"

namespace {

// Magic, length, kind, format version, id, effect version and parameter count take 4 bytes each,
// then comes the 28-byte name: 7 × 4 + 28 = 56.
const int kProgramHeaderLen = 56;  // up to the state length or the first value
// The same first 24 bytes, then a program count and a current index, then 124 bytes of zeros: 8 ×
// 4 + 124 = 156.
const int kBankHeaderLen = 156;    // up to the state length or the first program
const int kFileNameLen = 28;       // program name field, not always terminated
// A 4-byte tag plus a native-order int32 version, as InitChunkWithIFxVer writes them.
const int kStateBlockHeadLen = 8;  // "tffp" and the framework version
const int32_t kIFxChunkVersion = 0x00010000;

bool MagicIs(const unsigned char* p, const char* magic) {
  return !memcmp(p, magic, 4);
}

// Assembles the value in an unsigned type so the top byte shifts without signed overflow, then
// reinterprets it as signed.
int32_t ReadBE32(const unsigned char* p) {
  const uint32_t v = static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
                     static_cast<uint32_t>(p[2]) << 8 | p[3];
  return static_cast<int32_t>(v);
}

float ReadBEFloat(const unsigned char* p) {
  const int32_t bits = ReadBE32(p);
  float f;
  // Copies the bits rather than converting, so the float has exactly the bit pattern found in the
  // file.
  memcpy(&f, &bits, sizeof(f));
  return f;
}

// Builds a file in memory; remembers whether every write succeeded.
class FileImage {
public:
  void Bytes(const void* data, int size) {
    // A failed write is remembered while later writes still run; WriteTo then refuses to create
    // the file.
    if (mChunk.PutBytes(data, size) < 0) mOk = false;
  }
  void Magic(const char* magic) { Bytes(magic, 4); }
  void BE32(int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    // Most significant byte first.
    const unsigned char b[4] = {static_cast<unsigned char>(u >> 24),
                                static_cast<unsigned char>(u >> 16),
                                static_cast<unsigned char>(u >> 8), static_cast<unsigned char>(u)};
    Bytes(b, 4);
  }
  void BEFloat(float f) {
    int32_t bits;
    memcpy(&bits, &f, sizeof(bits));
    BE32(bits);
  }
  // The name zero-filled to the field; a name of 28 characters or more fills
  // it without a terminator.
  void Name(const char* name) {
    char field[kFileNameLen] = {};
    // strnlen reads at most 28 characters of the name.
    const size_t len = name ? strnlen(name, kFileNameLen) : 0;
    if (len) memcpy(field, name, len);
    Bytes(field, kFileNameLen);
  }
  // The 56 bytes that open a program, up to its state length or first value.
  void ProgramHeader(int32_t length, const char* kind, int id, int version, int nParams,
                     const char* name) {
    Magic("CcnK");
    BE32(length);
    Magic(kind);
    // Format version 1, which ParamProgramIsValid and LoadProgramData require at offset 12.
    BE32(1);
    BE32(id);
    BE32(version);
    BE32(nParams);
    Name(name);
  }
  void Zeros(int n) {
    for (int i = 0; i < n; ++i) Bytes("", 1);
  }
  bool Ok() const { return mOk; }
  bool WriteTo(const char* file) const {
    // No file is created when any write failed.
    if (!mOk) return false;
    FILE* fp = fopen(file, "wbe");
    if (!fp) return false;
    const size_t n = static_cast<size_t>(mChunk.Size());
    const bool written = fwrite(mChunk.GetBytes(), 1, n, fp) == n;
    // Reports failure when the write was short or closing failed; in that case a partly written
    // file may remain.
    return fclose(fp) == 0 && written;
  }

private:
  ByteChunk mChunk;
  bool mOk = true;
};

bool ReadWholeFile(const char* file, ByteChunk* out) {
  FILE* fp = fopen(file, "rbe");
  if (!fp) return false;
  // The size comes from seeking to the end, and it must stay below INT_MAX because ByteChunk sizes
  // are int.
  bool ok = fseek(fp, 0, SEEK_END) == 0;
  const long size = ok ? ftell(fp) : -1;
  ok = ok && size >= 0 && size < INT_MAX && fseek(fp, 0, SEEK_SET) == 0;
  if (ok) {
    const int n = static_cast<int>(size);
    // Resize must return the requested size. An empty file skips fread, so a zero-length read is
    // not counted as a failure.
    ok = out->Resize(n) == n && (n == 0 || fread(out->GetBytes(), 1, static_cast<size_t>(n), fp) ==
                                               static_cast<size_t>(n));
  }
  // Once opened, the file is closed on every path, success or not.
  fclose(fp);
  return ok;
}

// The program name of a file header, terminated even when the field is full.
void ReadFileName(const unsigned char* header, char* out) {
  // The name starts at offset 28; out needs kFileNameLen + 1 bytes for the added terminator.
  memcpy(out, header + 28, kFileNameLen);
  out[kFileNameLen] = 0;
}

// True when a parameter program (header and values) at p is well formed for
// nParams parameters and holds no NaN.
bool ParamProgramIsValid(const unsigned char* p, int nParams) {
  // Offsets 0 and 8 hold the magics, 12 the format version and 24 the parameter count. The caller
  // must already have checked that the data covers the header plus 4 × nParams bytes of values.
  if (!MagicIs(p, "CcnK") || !MagicIs(p + 8, "FxCk") || ReadBE32(p + 12) != 1 ||
      ReadBE32(p + 24) != nParams)
    return false;
  for (int i = 0; i < nParams; ++i)
    if (std::isnan(ReadBEFloat(p + kProgramHeaderLen + 4 * i))) return false;
  return true;
}

// The state block of a chunk file: its length field must fit in the data.
bool ReadStateBlock(const unsigned char* data, int size, int lengthAt, ByteChunk* block) {
  if (size < lengthAt + 4) return false;
  const int32_t len = ReadBE32(data + lengthAt);
  // The length must be non-negative and fit in the bytes after the field: with size 100 and the
  // field at 56, at most 40 bytes. The block is appended to, not cleared.
  if (len < 0 || len > size - lengthAt - 4) return false;
  return block->PutBytes(data + lengthAt + 4, len) == len;
}

}  // namespace

void IFxBase::InitChunkWithIFxVer(ByteChunk* chunk) {
  // Clears the chunk first, so it holds exactly 8 bytes afterwards when both puts succeed.
  if (!chunk) return;
  chunk->Clear();
  chunk->PutBytes("tffp", 4);
  const int32_t version = kIFxChunkVersion;
  chunk->Put(&version);
}

int IFxBase::GetIFxVerFromChunk(ByteChunk* chunk, int* position) {
  // Returns 0 without moving *position when the tag is missing or the chunk is too short; on
  // success the position moves past the 8 head bytes.
  if (!chunk || !position) return 0;
  char magic[4];
  int32_t version = 0;
  int pos = chunk->GetBytes(magic, 4, *position);
  if (pos < 0 || memcmp(magic, "tffp", 4)) return 0;
  pos = chunk->Get(&version, pos);
  if (pos < 0) return 0;
  *position = pos;
  return version;
}

bool IFxBase::SaveProgramAsFXP(const char* file) {
  if (!file || !file[0]) return false;
  KIT_MutexLock lock(&mMutex);
  FileImage out;
  // A missing current preset gives an empty name.
  const char* name = mPresets.Get(mCurrentPresetIdx) ? GetPresetName(mCurrentPresetIdx) : "";
  if (DoesStateChunks()) {
    ByteChunk state;
    InitChunkWithIFxVer(&state);
    // The chunk must start with exactly the 8-byte head and serialize fully, and adding 60 must
    // not overflow.
    if (state.Size() != kStateBlockHeadLen || !SerializeState(&state) ||
        state.Size() > INT_MAX - 60)
      return false;
    // The declared length is the state size plus 60, covering the 56-byte header and the 4-byte
    // state length field.
    out.ProgramHeader(state.Size() + 60, "FPCh", mUniqueID, GetEffectVersion(true), NParams(),
                      name);
    out.BE32(state.Size());
    out.Bytes(state.GetBytes(), state.Size());
  } else {
    // The parameter kind declares length 0 and stores each parameter's normalized value as a
    // float.
    out.ProgramHeader(0, "FxCk", mUniqueID, GetEffectVersion(true), NParams(), name);
    for (int i = 0; i < NParams(); ++i)
      out.BEFloat(static_cast<float>(GetParam(i)->GetNormalized()));
  }
  return out.WriteTo(file);
}

bool IFxBase::SaveBankAsFXB(const char* file) {
  if (!file || !file[0]) return false;
  KIT_MutexLock lock(&mMutex);
  FileImage out;
  ByteChunk state;
  if (DoesStateChunks()) {
    InitChunkWithIFxVer(&state);
    if (state.Size() != kStateBlockHeadLen || !SerializePresets(&state) ||
        state.Size() > INT_MAX - 160)
      return false;
  }
  out.Magic("CcnK");
  // For chunks, the length is the state plus 160, covering the 156-byte header and its state
  // length field; the parameter bank declares 0.
  out.BE32(DoesStateChunks() ? state.Size() + 160 : 0);
  out.Magic(DoesStateChunks() ? "FBCh" : "FxBk");
  out.BE32(2);
  out.BE32(mUniqueID);
  out.BE32(GetEffectVersion(true));
  out.BE32(NPresets());
  out.BE32(mCurrentPresetIdx);
  // Pads the header out to 156 bytes.
  out.Zeros(124);
  if (DoesStateChunks()) {
    out.BE32(state.Size());
    out.Bytes(state.GetBytes(), state.Size());
  } else {
    for (int p = 0; p < NPresets(); ++p) {
      const IPreset* preset = mPresets.Get(p);
      out.ProgramHeader(0, "FxCk", mUniqueID, GetEffectVersion(true), NParams(), preset->mName);
      // The preset's doubles in order, 0 once its state runs out.
      int pos = 0;
      for (int i = 0; i < NParams(); ++i) {
        double v = 0.0;
        if (pos >= 0) pos = preset->mChunk.Get(&v, pos);
        if (pos < 0) v = 0.0;
        // Each stored double passes through its parameter's GetNormalized before writing, so the
        // file holds normalized values.
        out.BEFloat(static_cast<float>(GetParam(i)->GetNormalized(v)));
      }
    }
  }
  return out.WriteTo(file);
}

bool IFxBase::LoadProgramFromFXP(const char* file) {
  if (!file || !file[0]) return false;
  ByteChunk data;
  if (!ReadWholeFile(file, &data)) return false;
  // Reads the whole file, then parses it as in-memory data.
  return LoadProgramData(data.GetBytes(), data.Size());
}

bool IFxBase::LoadBankFromFXB(const char* file) {
  if (!file || !file[0]) return false;
  ByteChunk data;
  if (!ReadWholeFile(file, &data)) return false;
  return LoadBankData(data.GetBytes(), data.Size());
}

bool IFxBase::LoadProgramData(const unsigned char* data, int size) {
  if (!data || size < kProgramHeaderLen) return false;
  if (!MagicIs(data, "CcnK") || ReadBE32(data + 12) != 1 || ReadBE32(data + 16) != mUniqueID)
    return false;
  // A chunk program is accepted only when this plug-in stores state chunks; otherwise only the
  // parameter kind is accepted.
  const bool chunkKind = MagicIs(data + 8, "FPCh") && DoesStateChunks();
  const bool paramKind = MagicIs(data + 8, "FxCk");
  if (!chunkKind && !paramKind) return false;
  char name[kFileNameLen + 1];
  ReadFileName(data, name);

  // Every structural check comes before the first change.
  ByteChunk block;
  if (chunkKind && !ReadStateBlock(data, size, kProgramHeaderLen, &block)) return false;
  // 4LL keeps the product in 64 bits, so a large parameter count cannot overflow the size check.
  if (paramKind &&
      (size - kProgramHeaderLen < 4LL * NParams() || !ParamProgramIsValid(data, NParams())))
    return false;

  KIT_MutexLock lock(&mMutex);
  Backup backup;
  // The whole state is saved before the first change, so any later failure can be undone.
  if (!TakeBackup(&backup)) return false;
  bool ok = true;
  if (chunkKind) {
    int pos = 0;
    // Skips the tag and version when they are present; without them pos stays 0 and the block is
    // read from its start.
    GetIFxVerFromChunk(&block, &pos);
    ok = UnserializeState(&block, pos) >= 0;
  } else {
    for (int i = 0; i < NParams(); ++i)
      GetParam(i)->SetNormalized(ReadBEFloat(data + kProgramHeaderLen + 4 * i));
  }
  if (ok) {
    // With a current preset, the loaded state is stored into it under the file's name and then
    // restored from it, which dispatches the values.
    if (mPresets.Get(mCurrentPresetIdx))
      ok = ModifyCurrentPreset(name) && RestorePreset(mCurrentPresetIdx);
    else if (paramKind)
      OnParamReset();  // no preset to restore through: dispatch the values here
  }
  // A failure in any step puts the backup back, leaving the plug-in as it was.
  if (!ok) {
    RestoreBackup(&backup);
    return false;
  }
  // The host is informed only after success.
  InformHostOfProgramChange();
  return true;
}

bool IFxBase::LoadBankData(const unsigned char* data, int size) {
  if (!data || size < kBankHeaderLen) return false;
  // Unlike the program loader, this does not check the format version at offset 12.
  if (!MagicIs(data, "CcnK") || ReadBE32(data + 16) != mUniqueID) return false;
  const int32_t nPrograms = ReadBE32(data + 24);
  const int32_t currentIdx = ReadBE32(data + 28);

  if (MagicIs(data + 8, "FBCh") && DoesStateChunks()) {
    // The preset bank covers every slot of this plug-in.
    if (nPrograms != NPresets()) return false;
    ByteChunk block;
    if (!ReadStateBlock(data, size, kBankHeaderLen, &block)) return false;
    int pos = 0;
    GetIFxVerFromChunk(&block, &pos);
    // Puts everything back itself when it fails.
    if (UnserializePresets(&block, pos) < 0) return false;
    InformHostOfProgramChange();
    return true;
  }
  if (!MagicIs(data + 8, "FxBk")) return false;

  // Each parameter program takes the 56-byte header plus 4 bytes per value, so 10 parameters give
  // 96 bytes. long long keeps nPrograms × programLen from overflowing.
  const long long programLen = kProgramHeaderLen + 4LL * NParams();
  // A bank may hold fewer programs than there are presets, but the current index must name an
  // existing preset.
  if (nPrograms < 0 || nPrograms > NPresets() || currentIdx < 0 || currentIdx >= NPresets() ||
      size - kBankHeaderLen < nPrograms * programLen)
    return false;
  // Every program is validated before anything is changed.
  for (int p = 0; p < nPrograms; ++p)
    if (!ParamProgramIsValid(data + kBankHeaderLen + p * programLen, NParams())) return false;

  KIT_MutexLock lock(&mMutex);
  Backup backup;
  if (!TakeBackup(&backup)) return false;
  if (!ApplyParamBank(data + kBankHeaderLen, nPrograms, currentIdx)) {
    RestoreBackup(&backup);
    return false;
  }
  InformHostOfProgramChange();
  return true;
}

bool IFxBase::ApplyParamBank(const unsigned char* programs, int nPrograms, int currentIdx) {
  const long long programLen = kProgramHeaderLen + 4LL * NParams();
  for (int p = 0; p < nPrograms; ++p) {
    // p × programLen is computed in 64 bits.
    const unsigned char* program = programs + p * programLen;
    // Only once preset p is current may ModifyCurrentPreset write into it.
    if (!RestorePreset(p)) return false;
    for (int i = 0; i < NParams(); ++i)
      GetParam(i)->SetNormalized(ReadBEFloat(program + kProgramHeaderLen + 4 * i));
    char name[kFileNameLen + 1];
    ReadFileName(program, name);
    if (!ModifyCurrentPreset(name)) return false;
  }
  // Ends on the bank's current program; presets past nPrograms keep their contents.
  return RestorePreset(currentIdx);
}

bool IFxBase::DumpPresetSrcCode(const char* file, const char* paramEnumNames[]) {
  if (!file || !file[0]) return false;
  FILE* fp = fopen(file, "we");
  if (!fp) return false;
  KIT_MutexLock lock(&mMutex);
  // Writes one call with the parameter count, followed by a name and value pair for each
  // parameter.
  fprintf(fp, "  MakePresetFromNamedParams(\"name\", %d", NParams());
  for (int i = 0; i < NParams(); ++i) {
    const IParam* param = GetParam(i);
    // A null name table or a null entry leaves the name empty, so only ", " precedes the value.
    const char* enumName = paramEnumNames && paramEnumNames[i] ? paramEnumNames[i] : "";
    fprintf(fp, ",\n    %s, ", enumName);
    switch (param->Type()) {
      case IParam::kTypeBool:
        // Booleans are written as true or false using a 0.5 threshold.
        fprintf(fp, "%s", param->Value() >= 0.5 ? "true" : "false");
        break;
      case IParam::kTypeDouble:
        fprintf(fp, "%.6f", param->Value());
        break;
      // Read back as int by the preset makers.
      default:
        fprintf(fp, "%d", param->Int());
        break;
    }
  }
  fprintf(fp, ");\n");
  const bool written = !ferror(fp);
  // Fails on any stream error or on a failed close.
  return fclose(fp) == 0 && written;
}

namespace {

void WriteBlobLine(FILE* fp, const char* name, const ByteChunk& state) {
  KIT_String text;
  // The state is written as Base64 text together with its byte count.
  Base64Encode(state.GetBytes(), state.Size(), &text);
  fprintf(fp, "MakePresetFromBlob(\"%s\", \"%s\", %d);\n", name, text.Get(), state.Size());
}

}  // namespace

bool IFxBase::DumpPresetBlob(const char* file) {
  if (!file || !file[0]) return false;
  const IPreset* preset = mPresets.Get(mCurrentPresetIdx);
  // Without a current preset, no file is created.
  if (!preset) return false;
  FILE* fp = fopen(file, "we");
  if (!fp) return false;
  // The name is written as the literal name, as in DumpPresetSrcCode.
  WriteBlobLine(fp, "name", preset->mChunk);
  const bool written = !ferror(fp);
  return fclose(fp) == 0 && written;
}

bool IFxBase::DumpBankBlob(const char* file) {
  if (!file || !file[0]) return false;
  FILE* fp = fopen(file, "we");
  if (!fp) return false;
  // Writes one line per preset, each under its own name.
  for (int i = 0; i < NPresets(); ++i) {
    const IPreset* preset = mPresets.Get(i);
    WriteBlobLine(fp, preset->mName, preset->mChunk);
  }
  const bool written = !ferror(fp);
  return fclose(fp) == 0 && written;
}
