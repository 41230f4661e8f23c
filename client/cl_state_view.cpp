// What the sound system and the cinematic player read of the client: its
// connection state, frame counter and renderer.
#include "client/cl_cin.h"
#include "client/client.h"
#include "interfaces/snd_api.h"

static_assert(SND_CLS_DISCONNECTED == CLS_DISCONNECTED && SND_CLS_ACTIVE == CLS_ACTIVE,
              "sound's view of the connection states");

int CL_ConnectionState(void) { return cls.state; }
void CL_SetConnectionState(int state) { cls.state = static_cast<connState_t>(state); }
int CL_FrameCount(void) { return cls.framecount; }
const refexport_t *CL_RefExports(void) { return CL_RendererLoaded() ? &re : nullptr; }
int CL_MaxTextureSize(void) { return cls.glconfig.maxTextureSize; }
