/*
 * Implements the chunk's typed appends and reads and the preset slot's constructor. A chunk either
 * reads bytes lent by ShareBytes or holds its own in mBytes. Every change goes through Own, which
 * first copies the lent bytes in, so they are never written. Appends return the new size and reads
 * the position after the value, which lets callers chain reads from one position to the next. Both
 * return -1 on failure.
 */
#include "ByteChunk.h"

#include <cstdint>
#include <cstring>

#include "IFxUtil.h"

// On a failed copy the own buffer is emptied and the lent bytes stay in use, so the chunk still
// reads as before.
bool ByteChunk::Own() {
  if (!mShared) return true;
  mBytes.Resize(mSharedSize, false);
  if (mBytes.GetSize() != mSharedSize) {
    mBytes.Resize(0, false);
    return false;
  }
  if (mSharedSize) memcpy(mBytes.Get(), mShared, static_cast<size_t>(mSharedSize));
  mShared = nullptr;
  mSharedSize = 0;
  return true;
}

void ByteChunk::ShareBytes(const unsigned char* bytes, int size) {
  mBytes.Resize(0, false);
  mShared = bytes && size > 0 ? bytes : nullptr;
  mSharedSize = mShared ? size : 0;
}

int ByteChunk::PutBytes(const void* data, int size) {
  if (!Own()) return -1;
  const int n = Size();
  // The sum is taken in 64 bits, so that appending 16 bytes to a chunk of 0x7ffffff8 bytes is
  // refused instead of wrapping.
  if (size < 0 || static_cast<long long>(n) + size > 0x7fffffffLL) return -1;
  if (size == 0) return n;
  if (!data) return -1;
  mBytes.Resize(n + size, false);
  if (Size() != n + size) return -1;
  memcpy(GetBytes() + n, data, static_cast<size_t>(size));
  return Size();
}

int ByteChunk::GetBytes(void* dest, int size, int startPos) const {
  if (startPos < 0 || size < 0) return -1;
  const long long end = static_cast<long long>(startPos) + size;
  if (end > Size()) return -1;
  if (size) memcpy(dest, GetBytes() + startPos, static_cast<size_t>(size));
  return static_cast<int>(end);
}

int ByteChunk::PutStr(const char* str) {
  const size_t len = str ? strlen(str) : 0;
  if (len > 0x7ffffff0u) return -1;
  const int32_t n = static_cast<int32_t>(len);
  const int start = Size();
  if (Put(&n) < 0) return -1;
  // A failed payload cuts off the length prefix just appended, leaving the chunk as it was.
  if (PutBytes(str, n) < 0) {
    Resize(start);
    return -1;
  }
  return Size();
}

int ByteChunk::GetStr(KIT_String* str, int startPos) const {
  int32_t len = 0;
  const int pos = Get(&len, startPos);
  // Example: at startPos 0 a length of 5 leaves pos at 4, so a 9-byte chunk returns 9 and an
  // 8-byte one fails.
  if (pos < 0 || len < 0 || static_cast<long long>(pos) + len > Size()) return -1;
  if (str) str->Set(reinterpret_cast<const char*>(GetBytes() + pos), len);
  return pos + len;
}

int ByteChunk::PutBool(bool b) {
  const uint8_t byte = b ? 1 : 0;
  return Put(&byte);
}

int ByteChunk::GetBool(bool* b, int startPos) const {
  uint8_t byte = 0;
  const int pos = Get(&byte, startPos);
  if (pos >= 0 && b) *b = byte != 0;
  return pos;
}

int ByteChunk::PutChunk(const ByteChunk* other) {
  if (!other) return Size();
  return PutBytes(other->GetBytes(), other->Size());
}

int ByteChunk::Resize(int newSize) {
  if (!Own()) return Size();
  if (newSize < 0) newSize = 0;
  const int n = Size();
  mBytes.Resize(newSize, false);
  // New bytes start as zero; after a failed growth the size is unchanged.
  if (Size() > n) memset(GetBytes() + n, 0, static_cast<size_t>(Size() - n));
  return Size();
}

bool ByteChunk::IsEqual(const ByteChunk& other) const {
  return Size() == other.Size() && (!Size() || !memcmp(GetBytes(), other.GetBytes(), Size()));
}

IPreset::IPreset() : mInitialized(false) {
  SetName("empty");
}

void IPreset::SetName(const char* name) {
  IFxCopyText(mName, name, kNameLen);
}
