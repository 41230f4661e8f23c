// SipHash-2-4: a keyed 64-bit hash, for values that must not be predictable
// to anyone without the key.
#pragma once

#include <cstddef>
#include <cstdint>

uint64_t Com_SipHash24(const uint8_t key[16], const void *data, size_t length);
