// libFuzzer target: hostile bytes through every message reader and the
// whole-buffer decompressor. Storage is an exact-size heap block, so any
// access past it is caught by AddressSanitizer.
#include "core/common.h"
#include "core/huffman.h"
#include "core/msg.h"
#include "support/com_engine.h"

#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  comtest::StartEngine();  // drop errors unwind through the real error path
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1 || size > MAX_MSGLEN) return 0;
  comtest::NextInput();
  const int n = static_cast<int>(size);
  const int choice = data[0];

  auto storage = std::make_unique<byte[]>(size);
  memcpy(storage.get(), data, size);
  msg_t msg;
  MSG_Init(&msg, storage.get(), n);
  msg.cursize = n - (choice & 3);  // sometimes claim less than is stored
  msg.bit = 8;

  try {
    switch (choice % 5) {
      case 0: {
        entityState_t base = {}, out;
        for (int i = 0; i < 64; i++) {
          MSG_ReadDeltaEntity(&msg, &base, &out, MSG_ReadBits(&msg, ENTNUM_BITS));
          base = out;
        }
        break;
      }
      case 1: {
        playerState_t out;
        MSG_ReadDeltaPlayerstate(&msg, nullptr, &out);
        MSG_ReadDeltaPlayerstate(&msg, &out, &out);
        break;
      }
      case 2: {
        usercmd_t from = {}, to;
        for (int i = 0; i < 32; i++) {
          MSG_ReadDeltaUsercmdKey(&msg, 0x5A5A5A5A, &from, &to);
          from = to;
        }
        break;
      }
      case 3:
        if (choice & 4) {
          // runs of bytes of every length from where the string ended, on past the end
          MSG_ReadString(&msg);
          byte run[256];
          for (int i = 0; i < 64; i++) {
            MSG_ReadData(&msg, run, static_cast<int>(data[i % size]));
          }
          break;
        }
        MSG_ReadString(&msg);
        MSG_ReadBigString(&msg);
        MSG_BeginReadingUncompressed(&msg);
        MSG_ReadStringLine(&msg);
        MSG_ReadLong(&msg);
        break;
      default:
        msg.oob = 1;
        Huff_Decompress(&msg, choice & 7);
        break;
    }
  } catch (const comError_t &) {
    // drop errors are a valid outcome for hostile input
  }
  return 0;
}
