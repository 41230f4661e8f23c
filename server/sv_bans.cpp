// Temporary bans: 64 addresses refused until their end time.
#include "core/mathlib.h"
#include "core/net.h"
#include "server/server.h"

// A ban holds the address without its port: a banned client must not come
// back simply by connecting from another port.
int SV_TempBanCheck(netadr_t address) {
  for (int i = 0; i < MAX_TEMPBAN_ADDRESSES; i++) {
    const tempBan_t &ban = svs.tempBans[i];
    if (ban.endTime && ban.endTime > svs.time && NET_CompareBaseAdr(ban.adr, address)) return 1;
  }
  return 0;
}

void SV_TempBanAdd(netadr_t address, int seconds) {
  int oldest = -1;
  int slot = -1;
  for (int i = 0; i < MAX_TEMPBAN_ADDRESSES; i++) {
    const tempBan_t &ban = svs.tempBans[i];
    if (!ban.endTime || ban.endTime < svs.time) {
      slot = i;
      break;
    }
    if (oldest < 0 || ban.endTime < svs.tempBans[oldest].endTime) oldest = i;
  }
  if (slot < 0) slot = oldest;

  // The length comes from the server game; keep the end time in range.
  svs.tempBans[slot].adr = address;
  svs.tempBans[slot].endTime = Math_ClampToInt((int64_t)svs.time + (int64_t)seconds * 1000);
}
