// The bot library as the server binds it: the import table, the bot cvars,
// setup, shutdown and the bot frame, and the forwarding of the server game's
// bot-library calls to the export slots.
#include "server/server.h"

#include "core/common.h"
#include "core/cvar.h"
#include "core/vm.h"

botlib_export_t *botlib_export;

// bot_enable as it was when the bot cvars were created or the current map
// started; the cvar is latched, so a change waits for the next map
static int sv_botsEnabled;

int SV_BotsEnabled(void) { return sv_botsEnabled; }

void SV_BotLatchEnable(void) { sv_botsEnabled = Cvar_Get("bot_enable", "0", CVF_LATCH)->integer; }

void SV_BotRegisterCvars(void) {
  static const char *const cvars[][2] = {
      {"bot_enable", "0"},      {"bot_developer", "0"},        {"bot_debug", "0"},
      {"bot_groundonly", "1"},  {"bot_reachability", "0"},     {"bot_thinktime", "50"},
      {"bot_reloadcharacters", "0"}, {"bot_testichat", "0"},   {"bot_testrchat", "0"},
      {"bot_fastchat", "0"},    {"bot_nochat", "1"},           {"bot_grapple", "0"},
      {"bot_rocketjump", "0"},  {"bot_norcd", "0"},
  };
  for (const auto &cvar : cvars) Cvar_Get(cvar[0], cvar[1], 0);
  SV_BotLatchEnable();
}

void SV_BotInitBotLib(void) {
  botlib_import_t import;
  SV_BotFillImport(&import);
  botlib_export = GetBotLibAPI(BOTLIB_API_VERSION, &import);
}

// Calls an export slot with the words given.
static intptr_t SV_BotLibSlot(int slot, intptr_t a0 = 0, intptr_t a1 = 0, intptr_t a2 = 0) {
  intptr_t args[VM_SYSCALL_WORDS - 1] = {a0, a1, a2};
  return botlib_export->slot[slot](args);
}

void SV_BotLibVarSet(const char *name, const char *value) {
  if (botlib_export) SV_BotLibSlot(BOTLIB_SLOT_VAR_SET, (intptr_t)name, (intptr_t)value);
}

int SV_BotLibSetup(void) {
  if (!sv_botsEnabled) return 0;
  if (!botlib_export) {
    Com_Print("^1Error: SV_BotLibSetup without SV_BotInitBotLib\n");
    return -1;
  }
  SV_BotLibVarSet("bot_norcd", Cvar_Get("bot_norcd", "0", 0)->string);
  const int singlePlayer = SV_GameIsSinglePlayer();
  cvar_t *routing = Cvar_Get("bot_frameroutingupdates", singlePlayer ? "9999999" : "1000", 0);
  SV_BotLibVarSet("bot_frameroutingupdates", routing->string);
  return (int)SV_BotLibSlot(BOTLIB_SLOT_SETUP, singlePlayer || SV_GameIsCoop());
}

int SV_BotLibShutdown(void) {
  if (!botlib_export) return -1;
  return (int)SV_BotLibSlot(BOTLIB_SLOT_SHUTDOWN);
}

void SV_BotFrame(int time) {
  if (!sv_botsEnabled || !gvm) return;
  VM_Call(gvm, GAME_BOT_FRAME, time);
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
