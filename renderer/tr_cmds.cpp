// Reserving, queueing and running render commands; the 2D operations.
#include "renderer/tr_cmds.h"

#include <cmath>
#include <cstring>

#include "core/cvar.h"
#include "renderer/tr_backend.h"
#include "renderer/tr_cvars.h"
#include "renderer/tr_decal.h"
#include "renderer/tr_flares.h"
#include "renderer/tr_exports.h"
#include "renderer/tr_glconfig.h"
#include "renderer/tr_image.h"
#include "renderer/tr_import.h"
#include "renderer/tr_model.h"
#include "renderer/tr_shader.h"
#include "renderer/tr_state.h"

// Appends records to the frame's command list and hands that list to the back end. The queueing
// functions reserve space through R_GetCommandBuffer; it returns null before registration or when
// the list is full, and the command is then dropped. R_RunCommandList ends the list, rewinds it
// and runs it, while R_FlushCommandList does the same without reporting counters.
// R_PrintFrameCounters prints the figures chosen by r_speeds and starts the next counting
// interval.
void *R_GetCommandBuffer(int bytes) {
  if (!tr.registered) return nullptr;
  commandList_t *list = &tr.frameData->commands;
  // 8 bytes stay free for the swap and end codes.
  const int64_t newUsed = static_cast<int64_t>(list->used) + (bytes >= 0 ? R_CommandSize(bytes) : bytes);
  // Sizes are rounded up before the test: with 104 bytes used, a 20-byte request takes 24 and
  // moves the mark to 128.
  if (newUsed + 8 <= MAX_RENDER_COMMANDS && bytes >= 0) {
    void *space = list->cmds + list->used;
    list->used = static_cast<int32_t>(newUsed);
    return space;
  }
  // A size that could not fit even an empty list is fatal; a list that is merely full gives a
  // plain null.
  if (bytes < 0 || bytes > MAX_RENDER_COMMANDS - 8) {
    R_Error(ERRK_FATAL, "R_GetCommandBuffer: bad size %i", bytes);
  }
  return nullptr;
}

// T must begin with its int32_t code, as the rcmd structs do. The other fields still hold old
// buffer contents, so the caller has to fill those its command uses.
template <typename T>
static T *R_ReserveCommand(int code) {
  T *cmd = static_cast<T *>(R_GetCommandBuffer(sizeof(T)));
  if (cmd) cmd->code = code;
  return cmd;
}

// Null selects opaque white. The four floats are copied into the record, so the caller's array
// need not outlive the call.
void RE_SetColor(const float *rgba) {
  rcmdColor_t *cmd = R_ReserveCommand<rcmdColor_t>(RCMD_COLOR);
  if (!cmd) return;
  static const float white[4] = {1, 1, 1, 1};
  memcpy(cmd->color, rgba ? rgba : white, sizeof(cmd->color));
}

// Fills the fields the three picture commands share. Angle and gradient are left unwritten, so
// callers queueing those codes set them on the returned record, after checking it for null.
static rcmdPic_t *R_QueuePic(int code, float x, float y, float w, float h, float s1, float t1,
                             float s2, float t2, qhandle_t shader) {
  rcmdPic_t *cmd = R_ReserveCommand<rcmdPic_t>(code);
  if (!cmd) return nullptr;
  cmd->shader = R_GetShaderByHandle(shader);
  cmd->x = x;
  cmd->y = y;
  cmd->w = w;
  cmd->h = h;
  cmd->s1 = s1;
  cmd->t1 = t1;
  cmd->s2 = s2;
  cmd->t2 = t2;
  return cmd;
}

void RE_StretchPic(float x, float y, float w, float h, float s1, float t1, float s2, float t2,
                   qhandle_t shader) {
  R_QueuePic(RCMD_PIC, x, y, w, h, s1, t1, s2, t2, shader);
}

void RE_RotatedPic(float x, float y, float w, float h, float s1, float t1, float s2, float t2,
                   qhandle_t shader, float angle) {
  // A rotated picture is stored as centre and half diagonal instead of corner and size. A 30 by 40
  // picture at (100, 100) has half sizes 15 and 20, so it is queued at (115, 120) with w and h
  // both 25.
  const float hw = w * 0.5f, hh = h * 0.5f;
  const float diagonal = static_cast<float>(sqrt(static_cast<double>(hw) * hw +
                                                 static_cast<double>(hh) * hh));
  rcmdPic_t *cmd =
      R_QueuePic(RCMD_PIC_ROTATED, x + hw, y + hh, diagonal, diagonal, s1, t1, s2, t2, shader);
  if (cmd) cmd->angle = angle;
}

void RE_StretchPicGradient(float x, float y, float w, float h, float s1, float t1, float s2,
                           float t2, qhandle_t shader, const float *gradientColor,
                           int gradientType) {
  rcmdPic_t *cmd = R_QueuePic(RCMD_PIC_GRADIENT, x, y, w, h, s1, t1, s2, t2, shader);
  if (!cmd) return;
  static const float white[4] = {1, 1, 1, 1};
  const float *color = gradientColor ? gradientColor : white;
  // The conversion truncates: 0.5 becomes 127 and 1 becomes 255.
  for (int i = 0; i < 4; i++) cmd->gradientColor[i] = static_cast<byte>(static_cast<int>(color[i] * 255));
  cmd->gradientType = gradientType;
}

void RE_Add2DPolys(const polyVert_t *verts, int numVerts, qhandle_t shader) {
  frameData_t *frame = tr.frameData;
  // Scene polygons draw on the same vertex pool. A batch that does not fit is dropped whole,
  // before any command space is taken.
  if (!tr.registered || numVerts < 0 || frame->numPolyVerts + numVerts > tr.maxPolyVerts) return;
  rcmdPolys2D_t *cmd = R_ReserveCommand<rcmdPolys2D_t>(RCMD_POLYS_2D);
  if (!cmd) return;
  cmd->numVerts = numVerts;
  // The record points into the pool, so these vertices must stay untouched until the list has run.
  cmd->verts = frame->polyVerts + frame->numPolyVerts;
  if (numVerts > 0) memcpy(cmd->verts, verts, sizeof(polyVert_t) * numVerts);
  cmd->shader = R_GetShaderByHandle(shader);
  // The pool mark moves only once the command is reserved, so a full command list uses up no
  // vertices.
  frame->numPolyVerts += numVerts;
}

void R_AddDrawSurfCmd(drawSurface_t *surfaces, int numSurfaces) {
  rcmdViewSurfaces_t *cmd = R_ReserveCommand<rcmdViewSurfaces_t>(RCMD_VIEW_SURFACES);
  if (!cmd) return;
  // Scene and view are stored by value, so tr can go on to another view before the list runs. The
  // surfaces are only pointed to and must last until then.
  cmd->scene = tr.scene;
  cmd->viewParams = tr.viewParams;
  cmd->surfaces = surfaces;
  cmd->numSurfaces = numSurfaces;
}

void RE_RenderToTexture(int textureId, int x, int y, int w, int h) {
  if (textureId < 0 || textureId >= R_ImageCount()) {
    ri.Printf(PRINT_ALL, "Warning: trap_R_RenderToTexture textureid %d out of range.\n", textureId);
    return;
  }
  rcmdToTexture_t *cmd = R_ReserveCommand<rcmdToTexture_t>(RCMD_TO_TEXTURE);
  if (!cmd) return;
  // The index is resolved to an image now, at queueing time, so the record carries a pointer and
  // no id.
  cmd->image = R_ImageByIndex(textureId);
  cmd->x = x;
  cmd->y = y;
  cmd->w = w;
  cmd->h = h;
}

void RE_Finish(void) {
  ri.Printf(PRINT_ALL, "RE_Finish\n");
  int32_t *cmd = static_cast<int32_t *>(R_GetCommandBuffer(sizeof(int32_t)));
  if (cmd) *cmd = RCMD_FINISH;
}

void R_RunCommandList(bool runCounters) {
  commandList_t *list = &tr.frameData->commands;
  *reinterpret_cast<int32_t *>(list->cmds + list->used) = RCMD_END;
  // Only the mark is rewound; the records stay in place for RB_RunCommands below, and the next
  // reservation writes over them from the start.
  list->used = 0;
  // Printing comes before running, so the back-end figures shown belong to lists run earlier, not
  // to this one.
  if (runCounters) R_PrintFrameCounters();
  if (!r_skipBackEnd->integer) RB_RunCommands(list->cmds);
}

void R_FlushCommandList(void) {
  if (tr.registered) R_RunCommandList(false);
}

void R_PrintFrameCounters(void) {
  const int speeds = r_speeds->integer;
  if (speeds) {
    // Overdraw is reported per screen pixel; a screen of zero size prints 0 instead of dividing by
    // it.
    const float pixels = static_cast<float>(glConfig.vidWidth) * glConfig.vidHeight;
    ri.Printf(PRINT_ALL, "%i/%i shaders/surfs %i leafs %i verts %i/%i tris %.2f mtex %.2f dc\n",
              backEnd.numShaders, backEnd.numSurfaces, tr.leafCount, backEnd.numVertexes,
              backEnd.numIndexes / 3, backEnd.totalIndexes / 3, R_CountUsedTexels() / 1000000.0,
              pixels > 0 ? backEnd.overdrawSum / pixels : 0.0);
    if (speeds == 2) {
      // Patches and the generic sphere and point tests count nothing of their own.
      ri.Printf(PRINT_ALL, "(patch) %i sin %i sclip  %i sout %i bin %i bclip %i bout\n", 0, 0, 0, 0, 0, 0);
      ri.Printf(PRINT_ALL, "(md3) %i sin %i sclip  %i sout %i bin %i bclip %i bout\n", modelCull.sphereIn,
                modelCull.sphereClip, modelCull.sphereOut, modelCull.boxIn, modelCull.boxClip, modelCull.boxOut);
      ri.Printf(PRINT_ALL, "(gen) %i sin %i sout %i pin %i pout\n", 0, 0, 0, 0);
    } else if (speeds == 3) {
      ri.Printf(PRINT_ALL, "viewcluster: %i\n", tr.lastCluster);
    } else if (speeds == 4) {
      ri.Printf(PRINT_ALL, "dlight srf:%i  culled:%i  verts:%i  tris:%i\n", tr.dlightSurfaces,
                tr.dlightSurfacesCulled, backEnd.numDlightVertexes, backEnd.numDlightIndexes / 3);
    } else if (speeds == 6) {
      ri.Printf(PRINT_ALL, "flare adds:%i tests:%i renders:%i\n", flares.adds, flares.tests, flares.renders);
    } else if (speeds == 7) {
      ri.Printf(PRINT_ALL, "decal projectors: %d test surfs: %d clip surfs: %d decal surfs: %d created: %d\n",
                decalStats.projectors, decalStats.testSurfaces, decalStats.clipSurfaces,
                decalStats.decalSurfaces, decalStats.created);
    }
  }
  // front end
  tr.leafCount = 0;
  // Clearing happens even while r_speeds is 0, so switching it on later shows one interval and not
  // a total since start-up.
  tr.dlightSurfaces = tr.dlightSurfacesCulled = 0;
  flares.adds = flares.tests = flares.renders = 0;
  memset(&decalStats, 0, sizeof(decalStats));
  memset(&modelCull, 0, sizeof(modelCull));
  // back end
  backEnd.numShaders = backEnd.numSurfaces = backEnd.numVertexes = 0;
  backEnd.numIndexes = backEnd.totalIndexes = 0;
  backEnd.numDlightVertexes = backEnd.numDlightIndexes = 0;
  backEnd.stripBegins = backEnd.stripVertexes = 0;
  backEnd.overdrawSum = 0;
}
