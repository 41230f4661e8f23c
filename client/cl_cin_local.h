// The cinematic player's handle records and its shared decoding workspace.
#pragma once

#include "client/cl_cin.h"

#include <cstdint>

enum {
  CIN_MAX_SIZE = 512,              // frames are at most 512 x 512
  CIN_FRAME_BYTES = CIN_MAX_SIZE * CIN_MAX_SIZE * 4,
  CIN_CHUNK_BYTES = 65536,         // largest payload
  CIN_HEADER_BYTES = 8,
  CIN_QUAD_ENTRIES = 32768,
  CIN_AUDIO_VALUES = 32768,        // 16-bit values per S_RawSamples call
  ROQ_SIGNATURE = 0x1084,
  ROQ_INFO = 0x1001,
  ROQ_CODEBOOK = 0x1002,
  ROQ_FRAME = 0x1011,
  ROQ_IGNORED = 0x1012,
  ROQ_HANG = 0x1013,
  ROQ_MONO = 0x1020,
  ROQ_STEREO = 0x1021,
  ROQ_PACKET = 0x1030,
};

struct cinHandle_t {
  char fileName[MAX_OSPATH];
  int width, height;
  int x, y, w, h;
  int looping, holdAtEnd, dirty, system, silent, shader;
  fileHandle_t file;
  int status;
  uint32_t startTime, lastTime;
  int frameDue;
  int bytesPlayed;
  int fileLength;
  uint32_t chunkSize;
  int framesDecoded;
  int bytesPerLine, bytesPerPixel;
  uint32_t chunkType;
  int bufferDelta;
  uint32_t xsize, ysize, maxsize, minsize;
  int motionReference;
  int chunkFlags;
  int motionX, motionY;
  int bufferOffsets[2];
  int packetCount;
  int wallState;
  byte *frame;
  int drawWidth, drawHeight;
  int restarts;  // times the file was reopened
};

// One for all handles; cleared whenever a film starts.
struct cinWorkspace_t {
  byte frameBuffers[2 * CIN_FRAME_BYTES];  // buffer 1 starts buffer delta after buffer 0
  byte chunk[CIN_CHUNK_BYTES + CIN_HEADER_BYTES];  // a payload and the next header
  int audioTable[256];
  int motionTable[256];  // byte offsets
  // Block positions as frame-buffer offset + 1; 0 ends the list.
  int32_t quadList[2][CIN_QUAD_ENTRIES];
  int listWidth, listHeight, listYOffset;
  int current;  // handle being decoded, -1 none
};

extern cinHandle_t cinHandles[MAX_VIDEO_HANDLES];
extern cinWorkspace_t *cinWork;

// ---- decoding (cl_cin_decode.cpp)
void CIN_BuildTables(void);  // YUV and audio tables
void CIN_BuildQuadLists(cinHandle_t *c);
void CIN_DecodeCodebook(const byte *data, int size, int argument);
// Decodes one frame payload into the buffer of the handle's parity.
void CIN_DecodeFrame(cinHandle_t *c, const byte *data, int size);
// Decodes an audio payload and feeds the raw-sample stream.
void CIN_DecodeAudio(cinHandle_t *c, int type, const byte *data, int size);
