// One frame of the screen: the renderer's frame around the user interface,
// the client game or the cinematic by connection state, the console on top
// and the debug graph.
#include "client/cl_console.h"
#include "client/cl_scr.h"

#include "client/client.h"
#include "core/common.h"
#include "core/cvar.h"
#include "core/files.h"
#include "core/strings.h"
#include "core/vm.h"
#include "interfaces/snd_api.h"
#include "interfaces/ui_api.h"

// Draws a frame in layers, later ones over earlier ones: the picture for the connection state, the
// user interface when it catches keys, the console, then the debug graph. SCR_UpdateScreen wraps
// this in the guard and the closing re.EndFrame, while SCR_DrawScreenField opens each field with
// re.BeginFrame. SCR_Init has to run first, since the graph's cvar pointers are null until then.
// SCR_DebugGraph can store values at any time, as it touches only the static ring.
static int scr_initialized;
static int scr_updating;  // guard against nested updates

static cvar_t *scr_debuggraph, *scr_timegraph, *scr_graphheight, *scr_graphscale, *scr_graphshift;

struct graphsamp_t {
  float value;
  int color;
};
static graphsamp_t scr_graphValues[DEBUGGRAPH_ENTRIES];
static int scr_graphCount;

void SCR_Init(void) {
  scr_timegraph = Cvar_Get("timegraph", "0", CVF_CHEAT);
  scr_debuggraph = Cvar_Get("debuggraph", "0", CVF_CHEAT);
  scr_graphheight = Cvar_Get("graphheight", "32", CVF_CHEAT);
  scr_graphscale = Cvar_Get("graphscale", "1", CVF_CHEAT);
  scr_graphshift = Cvar_Get("graphshift", "0", CVF_CHEAT);
  // Set last, as SCR_UpdateScreen takes it to mean that the cvars above exist.
  scr_initialized = 1;
}

void SCR_DebugGraph(float value, int color) {
  // The mask works because 1024 is a power of two. The 1025th value lands in slot 0 again and
  // replaces the oldest.
  graphsamp_t &s = scr_graphValues[scr_graphCount & (DEBUGGRAPH_ENTRIES - 1)];
  s.value = value;
  s.color = color;
  scr_graphCount++;
}

// Bars of the newest values from the right edge, in real pixels.
static void SCR_DrawDebugGraph(void) {
  const int w = cls.glconfig.vidWidth, h = cls.glconfig.vidHeight;
  const int gh = scr_graphheight->integer;
  if (gh <= 0) return;  // no room for bars (and no division by zero)
  re.SetColor(scr_colorTable[0]);
  re.StretchPic(0, (float)(h - gh), (float)w, (float)gh, 0, 0, 0, 0, cls.whiteShader);
  re.SetColor(nullptr);
  for (int a = 0; a < w; a++) {
    // scr_graphCount is the next slot to write, so a = 0 is the newest value. The mask also wraps
    // negative numbers: with a count of 1, a = 1 gives -1 and so slot 1023.
    const int i = (scr_graphCount - 1 - a) & (DEBUGGRAPH_ENTRIES - 1);
    float v = scr_graphValues[i].value * scr_graphscale->integer + scr_graphshift->integer;
    // Lifts a negative value to zero or above, so that the remainder below cannot be negative:
    // with gh 32, -40 gains 2 * 32 and becomes 24.
    if (v < 0) v += gh * (1 - (int)(v / gh));
    // Values wrap instead of being cut at the top: 40 in a graph of height 32 gives a bar of 8.
    const int height = (int)v % gh;
    re.StretchPic((float)(w - 1 - a), (float)(h - height), 1, (float)height, 0, 0, 0, 0, cls.whiteShader);
  }
}

void SCR_DrawScreenField(int stereoFrame) {
  re.BeginFrame(stereoFrame);
  if (!uivm) {
    Com_DevPrint("draw screen without UI loaded\n");
    // The frame is already open here; SCR_UpdateScreen still closes it with re.EndFrame.
    return;
  }
  // A full-screen menu hides everything behind it, so the picture for the state is not drawn at
  // all.
  if (!VM_Call(uivm, UI_IS_FULLSCREEN)) {
    switch (cls.state) {
      case CLS_DISCONNECTED:
        // every frame, so that the menu comes back after a disconnect
        S_StopAllSounds();
        VM_Call(uivm, UI_SET_ACTIVE_MENU, 1);
        break;
      case CLS_CONNECTING:
      case CLS_CHALLENGING:
      case CLS_CONNECTED:
        VM_Call(uivm, UI_REFRESH, cls.realtime);
        VM_Call(uivm, UI_DRAW_CONNECT_SCREEN, 0);
        break;
      case CLS_LOADING:
      case CLS_PRIMED:
        // The client game comes first, so that the connect screen lies over it.
        CL_CGameRendering(stereoFrame);
        VM_Call(uivm, UI_REFRESH, cls.realtime);
        VM_Call(uivm, UI_DRAW_CONNECT_SCREEN, 1);
        break;
      case CLS_ACTIVE:
        CL_CGameRendering(stereoFrame);
        if (clc.demorecording && clc.demofile) {
          Cvar_ForceSet("cl_demooffset", va("%d", FS_FTell(clc.demofile)));
        }
        break;
      case CLS_CINEMATIC:
        CL_DrawFullScreenCinematic();
        break;
      default:
        Com_RaiseError(ERRK_FATAL, "SCR_DrawScreenField: bad cls.state");
    }
  }
  if ((cls.keyCatchers & KEYCATCH_UI) && uivm) VM_Call(uivm, UI_REFRESH, cls.realtime);
  Con_DrawConsole();
  // cl_debugMove is tested for null before it is read, unlike the two cvars that SCR_Init creates.
  if (scr_debuggraph->integer || scr_timegraph->integer || (cl_debugMove && cl_debugMove->integer)) {
    SCR_DrawDebugGraph();
  }
}

void SCR_UpdateScreen(void) {
  if (!scr_initialized || !CL_RendererLoaded()) return;
  if (scr_updating) {
    scr_updating = 0;
    return;
  }
  scr_updating = 1;
  try {
    if (cls.glconfig.stereo) {
      // Both stereo fields belong to one frame and share the single re.EndFrame below.
      SCR_DrawScreenField(1);
      SCR_DrawScreenField(2);
    } else {
      SCR_DrawScreenField(0);
    }
    if (com_speeds->integer) {
      re.EndFrame(&com_timeFrontEnd, &com_timeBackEnd);
    } else {
      re.EndFrame(nullptr, nullptr);
    }
  } catch (...) {
    scr_updating = 0;  // an error unwinds to the frame: the next update draws
    throw;
  }
  scr_updating = 0;
}

void BotImport_DrawPolygon(int color, int numPoints, float *points) {
  // The pointer is null while no renderer is loaded, and the polygon is then dropped.
  if (re.DebugPolygon) re.DebugPolygon(color, numPoints, points);
}
