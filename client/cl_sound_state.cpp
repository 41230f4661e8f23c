// What the sound system reads of the client: its connection state and frame
// counter.
#include "client/client.h"
#include "interfaces/snd_api.h"

static_assert(SND_CLS_DISCONNECTED == CLS_DISCONNECTED && SND_CLS_ACTIVE == CLS_ACTIVE,
              "sound's view of the connection states");

int CL_ConnectionState(void) { return cls.state; }
int CL_FrameCount(void) { return cls.framecount; }
