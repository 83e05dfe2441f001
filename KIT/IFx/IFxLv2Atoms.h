#pragma once

// Reading atoms that came from elsewhere (a host, a plug-in, an editor):
// every size an atom claims is checked against the bytes that hold it
// before anything behind it is read, and sums of sizes are made in 64
// bits, so that no claim can lead a reader past its buffer or round a walk
// back to its start. Nothing here allocates: the plug-in's audio thread
// reads its messages with it.

#include <lv2/atom/atom.h>
#include <lv2/urid/urid.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace IFxLv2Atoms {

// An atom's bytes rounded up to the next 8, as events and properties are
// laid out.
inline uint64_t Padded(uint64_t size) {
  return (size + 7u) & ~uint64_t(7u);
}

// The atom at p when its header and its whole body lie within the room
// bytes there; null otherwise.
inline const LV2_Atom* AtomIn(const void* p, uint64_t room) {
  if (!p || room < sizeof(LV2_Atom)) return nullptr;
  const LV2_Atom* a = static_cast<const LV2_Atom*>(p);
  return a->size <= room - sizeof(LV2_Atom) ? a : nullptr;
}

// The object an atom is, with a body of at least its header; null
// otherwise. The atom must have been checked (AtomIn, or a property
// value).
inline const LV2_Atom_Object* AsObject(const LV2_Atom* a, LV2_URID objectType) {
  return a && a->type == objectType && a->size >= sizeof(LV2_Atom_Object_Body)
             ? reinterpret_cast<const LV2_Atom_Object*>(a)
             : nullptr;
}

// Walks an object's properties, each checked against what is left of the
// body; the walk ends at the first that does not fit.
class Properties {
public:
  explicit Properties(const LV2_Atom_Object* obj)
      : mBody(reinterpret_cast<const uint8_t*>(&obj->body)), mSize(obj->atom.size),
        mAt(sizeof(LV2_Atom_Object_Body)) {}
  // The next property, or null at the end.
  const LV2_Atom_Property_Body* Next() {
    if (mAt >= mSize || mSize - mAt < sizeof(LV2_Atom_Property_Body)) return nullptr;
    const auto* p = reinterpret_cast<const LV2_Atom_Property_Body*>(mBody + mAt);
    if (p->value.size > mSize - mAt - sizeof(LV2_Atom_Property_Body)) {
      mAt = mSize;
      return nullptr;
    }
    mAt += Padded(sizeof(LV2_Atom_Property_Body) + uint64_t(p->value.size));
    return p;
  }

private:
  const uint8_t* mBody;
  uint64_t mSize;
  uint64_t mAt;
};

// The value of a key in an object (checked as AsObject gives it), null when
// it has none that fits.
inline const LV2_Atom* Get(const LV2_Atom_Object* obj, LV2_URID key) {
  Properties props(obj);
  while (const LV2_Atom_Property_Body* p = props.Next())
    if (p->key == key) return &p->value;
  return nullptr;
}

// Fixed-size values: true, with the value, when the atom has the type and
// holds the bytes.
template <class T>
inline bool Read(const LV2_Atom* a, LV2_URID type, T* out) {
  if (!a || a->type != type || a->size < sizeof(T)) return false;
  memcpy(out, a + 1, sizeof(T));
  return true;
}

// A text (a string or a path) that ends inside its atom; null otherwise.
// *len: its length without the terminator.
inline const char* Text(const LV2_Atom* a, LV2_URID type, uint32_t* len) {
  if (!a || a->type != type || a->size == 0) return nullptr;
  const char* s = reinterpret_cast<const char*>(a + 1);
  for (uint32_t i = 0; i < a->size; ++i)
    if (!s[i]) {
      if (len) *len = i;
      return s;
    }
  return nullptr;
}

// The items of a vector of the given child type and size; null when the
// atom is another one or its header does not fit. *count: the whole items
// its body holds. The items may lie at any address: copy them out.
inline const void* Items(const LV2_Atom* a, LV2_URID vectorType, LV2_URID childType,
                         uint32_t childSize, uint32_t* count) {
  if (!a || a->type != vectorType || a->size < sizeof(LV2_Atom_Vector_Body)) return nullptr;
  const auto* v = reinterpret_cast<const LV2_Atom_Vector*>(a);
  if (v->body.child_type != childType || v->body.child_size != childSize || childSize == 0)
    return nullptr;
  *count = (a->size - uint32_t(sizeof(LV2_Atom_Vector_Body))) / childSize;
  return &v->body + 1;
}

}  // namespace IFxLv2Atoms
