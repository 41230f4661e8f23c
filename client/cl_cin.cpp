// Cinematic handles: opening a film, reading it chunk by chunk as time
// passes, restarting, finishing and stopping.
#include "client/cl_cin_local.h"

#include "core/cmd.h"
#include "core/common.h"
#include "core/cvar.h"
#include "core/files.h"
#include "core/strings.h"
#include "interfaces/snd_api.h"
#include "interfaces/ui_api.h"

#include <cstdlib>
#include <cstring>

namespace {

// One decoder workspace serves all the handles. Its current field names the film whose data it
// holds, and CIN_RunCinematic restarts a film that finds another one there.
cinWorkspace_t workspace;

// Plain numbers for CL_SetConnectionState and CL_ConnectionState; they must agree with the values
// those functions use.
enum { CLS_DISCONNECTED_STATE = 1, CLS_CINEMATIC_STATE = 9 };

// Holds -1 when no film fills the screen. Finish resets it for a system film, but play doesn't set
// it; that is done through CIN_SetFullScreenHandle.
int fullScreenHandle = -1;

// Milliseconds scaled by com_timescale, so 4000 at a scale of 0.5 reads as 2000. The scale counts
// as 1 while the cvar doesn't exist yet.
uint32_t CIN_Clock(void) {
  const float scale = com_timescale ? com_timescale->value : 1.0f;
  return (uint32_t)(int64_t)(CL_ScaledMilliseconds() * scale);
}

int Get16(const byte *p) { return p[0] | p[1] << 8; }

// Takes the pending chunk's header; false (film ended) when it is oversized or a file header.
bool TakeHeader(cinHandle_t *c, const byte *h) {
  c->chunkType = (uint32_t)Get16(h);
  // The size is a 24-bit little-endian number in bytes 2 to 4. Bytes 6 and 7 are read twice, as
  // one 16-bit flags word and as two signed motion values: 02 FF gives motionY 2 and motionX -1.
  c->chunkSize = (uint32_t)(h[2] | h[3] << 8 | h[4] << 16);
  c->chunkFlags = Get16(h + 6);
  c->motionX = (signed char)h[7];
  c->motionY = (signed char)h[6];
  if (c->chunkSize > CIN_CHUNK_BYTES || c->chunkType == ROQ_SIGNATURE) {
    Com_DevPrint("roq_size>65536||roq_id==0x1084\n");
    c->status = FMV_EOF;
    return false;
  }
  return true;
}

// Reads the file header and the first chunk header; false for a bad signature.
bool OpenStart(cinHandle_t *c) {
  byte header[16];
  memset(header, 0, sizeof(header));
  FS_Read(header, 16, c->file);
  if (Get16(header) != ROQ_SIGNATURE) return false;
  c->startTime = c->lastTime = CIN_Clock();
  c->bytesPlayed = 16;  // what was read: the file header and the first chunk header
  c->framesDecoded = -1;
  c->packetCount = 0;
  // A refused chunk header leaves FMV_EOF set while the function still returns true, so callers
  // must check the status as well as the result.
  if (TakeHeader(c, header + 8)) c->status = FMV_PLAY;
  return true;
}

// Reopens the film from its start. FMV_LOOPED in place of FMV_PLAY ends the read loop in
// CIN_RunCinematic, which then sets FMV_PLAY again for the next call.
void Restart(cinHandle_t *c) {
  if (c->file) FS_FCloseFile(c->file);
  c->file = 0;
  FS_FOpenFileRead(c->fileName, &c->file, 1);
  if (!c->file || !OpenStart(c)) {
    c->status = FMV_EOF;
    return;
  }
  if (c->status == FMV_PLAY) c->status = FMV_LOOPED;
  c->restarts++;
}

// Takes the frame size from the first information chunk after opening, while framesDecoded is
// still -1. Later ones don't change the size.
void ReadInfo(cinHandle_t *c, const byte *p, int size) {
  if (c->framesDecoded == -1) {
    if (size < 8) {
      Com_DevPrint("trFMV: information chunk too short\n");
      c->status = FMV_EOF;
      return;
    }
    const uint32_t xsize = (uint32_t)Get16(p), ysize = (uint32_t)Get16(p + 2);
    if (!xsize || !ysize || xsize > CIN_MAX_SIZE || ysize > CIN_MAX_SIZE) {
      Com_DevPrint("trFMV: frame size %u x %u refused\n", xsize, ysize);
      c->status = FMV_EOF;
      return;
    }
    c->xsize = xsize;
    c->ysize = ysize;
    c->maxsize = (uint32_t)Get16(p + 4);
    c->minsize = (uint32_t)Get16(p + 6);
    c->width = (int)xsize;
    c->height = (int)ysize;
    c->bytesPerLine = c->width * 4;
    // Four bytes a pixel: a 512 by 256 film has lines of 2048 bytes and a frame of 524288. The two
    // offsets step one frame forward and one back.
    c->bufferDelta = c->bytesPerLine * c->height;
    c->bufferOffsets[0] = c->bufferDelta;
    c->bufferOffsets[1] = -c->bufferDelta;
    c->drawWidth = c->width;
    c->drawHeight = c->height;
    const int maxTexture = CL_MaxTextureSize();
    if (maxTexture > 0 && maxTexture <= 256) {
      if (c->drawWidth > 256) c->drawWidth = 256;
      if (c->drawHeight > 256) c->drawHeight = 256;
    }
    // The quad lists depend on the frame size, so they are rebuilt just when it differs from the
    // one they were made for.
    if (cinWork->listWidth != (int)c->xsize || cinWork->listHeight != (int)c->ysize ||
        cinWork->listYOffset != c->height) {
      CIN_BuildQuadLists(c);
    }
    // The film's clock starts anew here, so time spent before this chunk doesn't count as frames
    // due.
    c->startTime = c->lastTime = CIN_Clock();
  }
  if (c->framesDecoded != 1) c->framesDecoded = 0;
}

// Decides what happens once the file is used up. Holding wins over looping, and a held film goes
// idle but keeps its handle.
void EndOfFileTest(cinHandle_t *c, bool *stop) {
  if (c->bytesPlayed < c->fileLength) return;
  if (c->holdAtEnd) {
    c->status = FMV_IDLE;
  } else if (c->looping) {
    Restart(c);
  } else {
    c->status = FMV_EOF;
  }
  *stop = true;
}

// Reads the pending chunk's payload together with the header that follows it, so each call leaves
// the next header already taken. A packet's inner chunks are all handled within one call.
void ReadChunk(cinHandle_t *c) {
  byte *buf = cinWork->chunk;
  const int want = (int)c->chunkSize + CIN_HEADER_BYTES;
  int got = FS_Read(buf, want, c->file);
  if (got < 0) got = 0;
  memset(buf + got, 0, (size_t)(want - got));  // a cut file reads as zeros

  bool stop = false;
  // Tests the bytes counted before this read. In a file of 1000 bytes with 816 counted, a last
  // payload of 184 is still handled; the count then becomes 1000 or more and the next call ends
  // the film.
  EndOfFileTest(c, &stop);
  if (stop) return;

  int at = 0;  // payload of the pending chunk
  for (;;) {
    const int size = (int)c->chunkSize;
    const byte *payload = buf + at;
    switch (c->chunkType) {
      case ROQ_INFO: ReadInfo(c, payload, size); break;
      case ROQ_CODEBOOK: CIN_DecodeCodebook(payload, size, c->chunkFlags); break;
      case ROQ_FRAME: CIN_DecodeFrame(c, payload, size); break;
      case ROQ_IGNORED: break;
      case ROQ_HANG: c->chunkSize = 0; break;
      case ROQ_MONO:
      case ROQ_STEREO: CIN_DecodeAudio(c, (int)c->chunkType, payload, size); break;
      case ROQ_PACKET:
        // The packet's size is set to 0, so the next header is looked for at the start of its
        // payload, where the first inner chunk begins.
        c->packetCount = c->chunkFlags;
        c->chunkSize = 0;
        break;
      default: c->status = FMV_EOF; break;
    }
    EndOfFileTest(c, &stop);
    if (stop) return;

    const int next = at + (int)c->chunkSize;
    // For a plain chunk this fits exactly: its payload and the next header make up the data read.
    if (next + CIN_HEADER_BYTES > want) {
      Com_DevPrint("trFMV: chunk runs past the data read\n");
      c->status = FMV_EOF;
      return;
    }
    if (!TakeHeader(c, buf + next)) {
      if (c->looping) Restart(c);
      return;
    }
    if (c->packetCount && c->status != FMV_EOF) {
      // With a count of 2, the first inner header lowers it to 1 and the second to 0. The header
      // after the second chunk then finds 0 and is left pending for the next call.
      c->packetCount--;
      at = next + CIN_HEADER_BYTES;
      // A chunk inside a packet and the header after it lie in the data read.
      if (at + (int)c->chunkSize + CIN_HEADER_BYTES > want) {
        Com_DevPrint("trFMV: packet chunk runs past the data read\n");
        c->status = FMV_EOF;
        return;
      }
      continue;
    }
    break;
  }
  // The payload and the header after it; counting what was read keeps the end
  // test from firing before the last chunk is handled.
  c->bytesPlayed += want;
}

void FreeHandle(cinHandle_t *c, int handle) {
  if (c->file) FS_FCloseFile(c->file);
  c->file = 0;
  // An empty name is what marks a handle as free.
  c->fileName[0] = 0;
  if (cinWork->current == handle) cinWork->current = -1;
}

void Finish(cinHandle_t *c, int handle) {
  // An idle film is left alone, so callers set FMV_EOF before they call this.
  if (c->status == FMV_IDLE) return;
  if (!c->frame) {
    // A film that never showed a frame is closed quietly, so its handle is free again.
    FreeHandle(c, handle);
    return;
  }
  Com_DevPrint("finished cinematic\n");
  c->status = FMV_IDLE;
  if (c->system) {
    CL_SetConnectionState(CLS_DISCONNECTED_STATE);
    // Only a locally set value is run: a server's system info cannot set an unsafe cvar.
    cvar_t *next = Cvar_Get("nextmap", "", CVF_TEMP | CVF_UNSAFE);
    if (next->string[0]) {
      // Queued and then cleared, so the command runs once.
      Cbuf_AddText(va("%s\n", next->string));
      Cvar_ForceSet("nextmap", "");
    }
    fullScreenHandle = -1;
  }
  FreeHandle(c, handle);
}

// Returns the slot for a handle in range that has a name and has not ended, or null otherwise.
cinHandle_t *Valid(int handle) {
  if (handle < 0 || handle >= MAX_VIDEO_HANDLES) return nullptr;
  cinHandle_t *c = &cinHandles[handle];
  if (!c->fileName[0] || c->status == FMV_EOF) return nullptr;
  return c;
}

}  // namespace

cinHandle_t cinHandles[MAX_VIDEO_HANDLES];
cinWorkspace_t *cinWork = &workspace;

int CL_FullScreenCinematic(void) { return fullScreenHandle; }
void CIN_SetFullScreenHandle(int handle) { fullScreenHandle = handle; }

int trFMV::play(const char *name, int x, int y, int w, int h, int flags) {
  char path[MAX_OSPATH];
  if (strchr(name, '/') || strchr(name, '\\')) {
    Com_sprintf(path, sizeof(path), "%s", name);
  } else {
    Com_sprintf(path, sizeof(path), "video/%s", name);
  }
  // Asking again for an open film returns its handle, unless the film is a system one.
  if (!(flags & CIN_system)) {
    for (int i = 0; i < MAX_VIDEO_HANDLES; i++) {
      if (!strcmp(cinHandles[i].fileName, path)) return i;
    }
  }
  // Marked unsafe before any film ends, so no server's system info may set it.
  Cvar_Get("nextmap", "", CVF_TEMP | CVF_UNSAFE);

  Com_DevPrint("SCR_PlayCinematic( %s )\n", path);
  // Wipes the shared workspace, so a film already playing starts over the next time it is run.
  memset(cinWork, 0, sizeof(*cinWork));
  cinWork->current = -1;
  int handle = -1;
  for (int i = 0; i < MAX_VIDEO_HANDLES; i++) {
    if (!cinHandles[i].fileName[0]) {
      handle = i;
      break;
    }
  }
  if (handle < 0) Com_RaiseError(ERRK_DROP, "CIN_HandleForVideo: none free");
  cinHandle_t *c = &cinHandles[handle];
  memset(c, 0, sizeof(*c));
  cinWork->current = handle;
  Xs_strncpyz(c->fileName, path, sizeof(c->fileName));

  c->fileLength = FS_FOpenFileRead(c->fileName, &c->file, 1);
  if (c->fileLength <= 0 || !c->file) {
    Com_DevPrint("play(%s), ROQSize<=0\n", path);
    FreeHandle(c, handle);
    return -1;
  }

  // Needs the file name set above, because Valid rejects a slot without one.
  CIN_SetExtents(handle, x, y, w, h);
  c->looping = (flags & CIN_loop) != 0;
  c->holdAtEnd = (flags & CIN_hold) != 0;
  c->system = (flags & CIN_system) != 0;
  c->silent = (flags & CIN_silent) != 0;
  c->shader = (flags & CIN_shader) != 0;
  // Stands in until the information chunk brings the real size.
  c->width = c->height = CIN_MAX_SIZE;
  c->wallState = 1;
  if (c->system) {
    if (CL_UILoaded()) CL_UISetActiveMenu(0);  // no menu
  } else {
    c->wallState = Cvar_IntegerValue("r_inGameVideo");
  }
  c->bytesPerPixel = 4;
  CIN_BuildTables();

  if (!OpenStart(c)) {
    Com_DevPrint("trFMV::play(), invalid RoQ ID\n");
    FreeHandle(c, handle);
    return -1;
  }
  Com_DevPrint("trFMV::play(), playing %s\n", path);
  if (c->system) CL_SetConnectionState(CLS_CINEMATIC_STATE);
  Con_Close();
  S_SetRawEnd(0, S_SoundTime());  // the film's audio starts at the mixer's present
  return handle;
}

// Advances a film to the present and returns its status. It reads chunks until the decoded frames
// match the time passed, then restarts or finishes a film that has ended.
int CIN_RunCinematic(int handle) {
  if (handle < 0 || handle >= MAX_VIDEO_HANDLES || cinHandles[handle].status == FMV_EOF) return FMV_EOF;
  cinHandle_t *c = &cinHandles[handle];
  if (!c->fileName[0]) return FMV_EOF;
  if (cinWork->current != handle) {
    cinWork->current = handle;
    c->status = FMV_EOF;
    // The workspace held another film's data, so this one can't go on from where it was and begins
    // again.
    Restart(c);
  }
  if (c->wallState < -1) return c->status;
  if (c->system && CL_ConnectionState() != CLS_CINEMATIC_STATE) return c->status;
  if (c->status == FMV_IDLE) return FMV_IDLE;

  const uint32_t now = CIN_Clock();
  // A shader film left unrun for over 100 ms has its start moved by the gap, so it resumes where
  // it stopped. With a last run at 5000 and now at 8000, the start moves by 3000.
  if (c->shader && abs((int)(now - c->lastTime)) > 100) c->startTime += now - c->lastTime;
  uint32_t start = c->startTime;
  // Thirty frames a second: 1000 ms make 30 frames due and 100 ms make 3.
  c->frameDue = (int)((now - start) * 3 / 100);
  while (c->frameDue != c->framesDecoded && c->status == FMV_PLAY) {
    ReadChunk(c);
    // An information chunk or a restart moves the start time; without recomputing, the loop would
    // chase a frame number from the old clock.
    if (c->startTime != start) {
      start = c->startTime;
      c->frameDue = (int)((CIN_Clock() - start) * 3 / 100);
    }
  }
  c->lastTime = now;
  if (c->status == FMV_LOOPED) {
    c->status = FMV_PLAY;
  } else if (c->status == FMV_EOF) {
    if (c->looping) {
      Restart(c);
    } else {
      Finish(c, handle);
    }
  }
  return c->status;
}

int trFMV::stop(int handle) {
  if (handle < 0 || handle >= MAX_VIDEO_HANDLES) return FMV_EOF;
  cinHandle_t *c = &cinHandles[handle];
  if (!c->fileName[0] || c->status == FMV_EOF) return FMV_EOF;
  Com_DevPrint("trFMV::stop(), closing %s\n", c->fileName);
  // With no frame shown there is nothing to finish, so the handle is just released.
  if (!c->frame) {
    FreeHandle(c, handle);
    return FMV_EOF;
  }
  if (c->system && CL_ConnectionState() != CLS_CINEMATIC_STATE) return c->status;
  c->status = FMV_EOF;
  Finish(c, handle);
  return FMV_EOF;
}

void CIN_StopAllCinematics(void) {
  for (int i = 0; i < MAX_VIDEO_HANDLES; i++) {
    cinHandle_t *c = &cinHandles[i];
    if (!c->fileName[0] || c->status == FMV_EOF) continue;
    Com_DevPrint("trFMV::stop(), closing %s\n", c->fileName);
    if (c->frame && (!c->system || CL_ConnectionState() == CLS_CINEMATIC_STATE)) {
      // Finish leaves idle films untouched, so the status is set first to get a held film closed
      // too.
      c->status = FMV_EOF;
      Finish(c, i);
    }
  }
}

void CIN_SetExtents(int handle, int x, int y, int w, int h) {
  cinHandle_t *c = Valid(handle);
  if (!c) return;
  c->x = x;
  c->y = y;
  c->w = w;
  c->h = h;
  // Marks the film as changed along with its new rectangle.
  c->dirty = 1;
}

// Copies the slot's fields without checking that it is in use, so callers should look at the
// status. A handle out of range yields a zeroed view.
cinFrameView_t CIN_FrameView(int handle) {
  cinFrameView_t v{};
  if (handle < 0 || handle >= MAX_VIDEO_HANDLES) return v;
  const cinHandle_t &c = cinHandles[handle];
  v.frame = c.frame;
  v.width = c.width;
  v.height = c.height;
  v.drawWidth = c.drawWidth;
  v.drawHeight = c.drawHeight;
  v.status = c.status;
  v.framesDecoded = c.framesDecoded;
  v.dirty = c.dirty;
  return v;
}
