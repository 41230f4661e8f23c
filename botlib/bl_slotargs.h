// Unpacking of export slot argument words: pointers unchanged, integers as
// words, floats as their 32-bit pattern in the low half.
#pragma once

#include <cstdint>
#include <cstring>

namespace blslot {

template <typename T>
inline T *Ptr(intptr_t word) {
  return reinterpret_cast<T *>(word);
}
inline const char *Text(intptr_t word) { return reinterpret_cast<const char *>(word); }
inline int Int(intptr_t word) { return (int)word; }
inline float Float(intptr_t word) {
  uint32_t bits = (uint32_t)word;
  float f;
  memcpy(&f, &bits, sizeof(f));
  return f;
}
inline intptr_t FloatWord(float f) {
  uint32_t bits;
  memcpy(&bits, &f, sizeof(bits));
  return (intptr_t)bits;
}

}  // namespace blslot
