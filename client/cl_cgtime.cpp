// The server time the client draws and sends in its user commands: set at
// the first snapshot of a map and kept near the newest snapshot after it.
#include "client/client.h"

#include "core/cmd.h"
#include "core/common.h"
#include "core/cvar.h"
#include "core/strings.h"
#include "platform/sys.h"

#include <cstdlib>

// Keeps the client's clock in step with the server's. CL_SetCGameTime runs the work for a frame:
// in CLS_PRIMED it waits for a snapshot and calls CL_FirstSnapshot, which fixes the offset between
// the two clocks and makes the client active. After that it derives cl.serverTime from the offset,
// and in live play CL_AdjustTimeDelta corrects the offset when a new snapshot has come. Demos skip
// that correction and read messages until a snapshot lies ahead of the drawn time.
void CL_FirstSnapshot(void) {
  if (cl.snap.snapFlags & SNAPF_NOT_ACTIVE) return;
  cl.serverTimeDelta = cl.snap.serverTime - cls.realtime;
  cls.state = CLS_ACTIVE;
  cl.oldServerTime = cl.snap.serverTime;
  clc.timeDemoBaseTime = cl.snap.serverTime;

  const char *action = Cvar_StringValue("activeAction");
  if (action[0]) {
    // The action is queued and then cleared, so it runs once and not again at the next first
    // snapshot.
    Cbuf_AddText(action);
    Cbuf_AddText("\n");
    Cvar_ForceSet("activeAction", "");
  }
}

// Corrects the clock offset by the size of its error: over 500 ms it jumps, over 100 ms it goes
// halfway, and below that it drifts by a millisecond or two.
static void CL_AdjustTimeDelta(void) {
  const int newDelta = cl.snap.serverTime - cls.realtime;
  const int deltaDelta = std::abs(newDelta - cl.serverTimeDelta);
  const bool show = Cvar_IntegerValue("cl_showTimeDelta") != 0;

  if (deltaDelta > 500) {
    cl.serverTimeDelta = newDelta;
    // Moving oldServerTime as well lets time step backwards here, which the check in
    // CL_SetCGameTime would otherwise prevent.
    cl.oldServerTime = cl.snap.serverTime;
    cl.serverTime = cl.snap.serverTime;
    if (show) Com_Print("<RESET> ");
  } else if (deltaDelta > 100) {
    if (show) Com_Print("<FAST> ");
    // With an offset of 1000 and a new one of 1300 the error is 300, so the offset becomes 1150.
    cl.serverTimeDelta = (cl.serverTimeDelta + newDelta) >> 1;
  } else if (com_timescale->value == 0 || com_timescale->value == 1) {
    // Time that came too close to the newest snapshot is pulled back by 2; otherwise it creeps
    // forward by 1.
    if (cl.extrapolatedSnapshot) {
      cl.extrapolatedSnapshot = 0;
      cl.serverTimeDelta -= 2;
    } else {
      cl.serverTimeDelta++;
    }
  }
  if (show) Com_Print("%i ", cl.serverTimeDelta);
}

void CL_SetCGameTime(void) {
  if (cls.state != CLS_ACTIVE) {
    if (cls.state != CLS_PRIMED) return;
    if (clc.demoplaying) {
      // The first primed frame is skipped; then each frame reads a record.
      if (!clc.firstDemoFrameSkipped) {
        clc.firstDemoFrameSkipped = 1;
        return;
      }
      CL_ReadDemoMessage();
    }
    if (cl.newSnapshots) {
      cl.newSnapshots = 0;
      CL_FirstSnapshot();
    }
    if (cls.state != CLS_ACTIVE) return;
  }

  if (!cl.snap.valid) Com_RaiseError(ERRK_DROP, "CL_SetCGameTime: !cl.snap.valid");

  if (com_sv_paused->integer && com_cl_paused->integer && com_sv_running->integer) return;

  // Server time may go back just on a local server; for a remote one it is an error.
  if (cl.snap.serverTime < cl.oldFrameServerTime) {
    if (Xs_stricmp(cls.servername, "localhost")) {
      Com_RaiseError(ERRK_DROP, "cl.snap.serverTime < cl.oldFrameServerTime");
    }
    CL_FirstSnapshot();  // a saved game was loaded
  }
  cl.oldFrameServerTime = cl.snap.serverTime;

  if (!clc.demoplaying || !Cvar_IntegerValue("cl_freezeDemo")) {
    int tn = Cvar_IntegerValue("cl_timeNudge");
    if (tn < -30) tn = -30;
    if (tn > 30) tn = 30;
    // A positive nudge draws earlier: 5000 of real time, an offset of 1200 and a nudge of 20 give
    // 6180.
    cl.serverTime = cls.realtime + cl.serverTimeDelta - tn;
    if (cl.serverTime < cl.oldServerTime) cl.serverTime = cl.oldServerTime;
    cl.oldServerTime = cl.serverTime;
    // The nudge is left out here, so it doesn't disturb the drift.
    if (cls.realtime + cl.serverTimeDelta >= cl.snap.serverTime - 5) cl.extrapolatedSnapshot = 1;
  }

  if (cl.newSnapshots) {
    cl.newSnapshots = 0;
    if (!clc.demoplaying) CL_AdjustTimeDelta();
  }
  if (!clc.demoplaying) return;

  // A timedemo advances 50 ms of game time each frame, as fast as frames come.
  if (Cvar_IntegerValue("timedemo")) {
    if (!clc.timeDemoFrames) clc.timeDemoStart = Sys_Milliseconds();
    clc.timeDemoFrames++;
    // Replaces the time computed above: with a base of 10000 the third frame is drawn at 10150.
    cl.serverTime = clc.timeDemoBaseTime + clc.timeDemoFrames * 50;
  }
  while (cl.serverTime >= cl.snap.serverTime) {
    CL_ReadDemoMessage();
    // Reading can end the demo, and then there is no later snapshot to wait for.
    if (cls.state != CLS_ACTIVE) {
      Cvar_ForceSet("timescale", "1");
      return;
    }
  }
}
