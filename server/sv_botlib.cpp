// The bot library's export table as the server binds it, and the forwarding
// of the server game's bot-library calls to its slots.
#include "server/server.h"

#include "core/common.h"

botlib_export_t *botlib_export;

// Bound while the bot library is not part of the program: no slot provided.
static botlib_export_t sv_absentBotLib;

void SV_BotInitBotLib(void) {
  botlib_export = &sv_absentBotLib;
  Com_Print("Bot library not present: bot calls are unavailable.\n");
}

int SV_BotLibProvides(int slot) {
  return botlib_export && slot >= 0 && slot < BOTLIB_EXPORT_SLOTS && botlib_export->slot[slot];
}

intptr_t SV_BotLibCall(int slot, int callNumber, const intptr_t *args) {
  if (!SV_BotLibProvides(slot)) {
    Com_RaiseError(ERRK_DROP, "Bot library is not present (game system call %i)", callNumber);
  }
  return botlib_export->slot[slot](args);
}

// The server game's calls that forward to export slots: runs of consecutive
// calls and the slot of each run's first call.
struct botCallRun_t {
  int firstCall, lastCall, firstSlot;
};

static const botCallRun_t sv_botCallRuns[] = {
    {G_BOTLIB_VAR_SET, G_BOTLIB_DEFINE, 137},  {G_BOTLIB_START_FRAME, G_BOTLIB_TEST, 146},
    {303, 306, 0},   {307, 307, 30},  {308, 324, 4},   {325, 325, 28},  {326, 330, 23},
    {331, 331, 29},  {400, 429, 31},  {500, 513, 61},  {514, 514, 76},  {515, 516, 77},
    {517, 526, 80},  {527, 539, 91},  {540, 544, 106}, {545, 545, 112}, {546, 554, 114},
    {555, 565, 124}, {566, 566, 111}, {567, 567, 113}, {568, 569, 104}, {570, 570, 75},
    {571, 571, 79},  {572, 572, 90},  {573, 573, 123}, {579, 583, 141},
};

int SV_BotLibSlotForCall(int callNumber) {
  for (const botCallRun_t &run : sv_botCallRuns) {
    if (callNumber >= run.firstCall && callNumber <= run.lastCall) {
      return run.firstSlot + callNumber - run.firstCall;
    }
  }
  return -1;
}
