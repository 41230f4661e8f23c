// Elementary actions over the per-client input records. Client numbers come
// from the game module: one outside 0..maxclients-1 changes nothing.
#include "botlib/bl_ea.h"

#include "botlib/bl_libvar.h"
#include "botlib/bl_local.h"
#include "botlib/bl_memory.h"
#include "core/strings.h"

#include <cstring>

namespace {

// Keeps one BotInput per client in a single array, which the action calls fill between resets.
// EA_Setup sizes the array, and EA_Input is the bounds check that every access by client number
// goes through. Actions set flag bits, while movement, view and weapon calls overwrite their
// fields. EA_GetInput copies the record out without clearing it, so EA_ResetInput has to run
// before the next think gathers fresh actions. Text commands skip the record and go straight to
// the game module.
BotInput *botinputs;
int numinputs;

void ClientCommand(int client, const char *fmt, const char *text) {
  if (!EA_Input(client)) return;
  bl_import.BotClientCommand(client, va(fmt, text));
}

void SetFlags(int client, int bits) {
  if (BotInput *in = EA_Input(client)) in->actionflags |= bits;
}

// Jump and delayed jump press only when the last think did not jump.
void ToggleJump(int client, int bit) {
  BotInput *in = EA_Input(client);
  if (!in) return;
  // BOTACT_LEFT here is the marker EA_ResetInput leaves after a jump. With a jump asked for in
  // every think and resets without an init record, the flags go 0x8, reset to 0x80, jump kept
  // clear, reset to 0, then 0x8 again.
  if (in->actionflags & BOTACT_LEFT)
    in->actionflags &= ~bit;
  else
    in->actionflags |= bit;
}

}  // namespace

BotInput *EA_Input(int client) {
  if (!botinputs || client < 0 || client >= numinputs) return nullptr;
  return &botinputs[client];
}

int EA_Setup(void) {
  numinputs = (int)LibVarValue("maxclients", "128");
  if (numinputs < 0) numinputs = 0;
  // a zone block: setup may come after the map's hunk mark
  FreeBotMemory(botinputs);
  botinputs = numinputs ? (BotInput *)GetClearedBotMemory(numinputs * (int)sizeof(BotInput)) : nullptr;
  return BLERR_NOERROR;
}

void EA_Shutdown(void) {
  FreeBotMemory(botinputs);
  botinputs = nullptr;
  numinputs = 0;
}

void EA_Say(int client, const char *str) { ClientCommand(client, "say %s", str); }
void EA_SayTeam(int client, const char *str) { ClientCommand(client, "say_team %s", str); }
void EA_UseItem(int client, const char *it) { ClientCommand(client, "use %s", it); }
void EA_DropItem(int client, const char *it) { ClientCommand(client, "drop %s", it); }
void EA_UseInv(int client, const char *inv) { ClientCommand(client, "invuse %s", inv); }
void EA_DropInv(int client, const char *inv) { ClientCommand(client, "invdrop %s", inv); }
void EA_Command(int client, const char *command) {
  if (EA_Input(client)) bl_import.BotClientCommand(client, command);
}

void EA_SelectWeapon(int client, int weapon) {
  if (BotInput *in = EA_Input(client)) in->weapon = weapon;
}
void EA_Attack(int client) { SetFlags(client, BOTACT_ATTACK); }
void EA_ActionBit1(int client) { SetFlags(client, BOTACT_BIT1); }
void EA_ActionBit2(int client) { SetFlags(client, BOTACT_BIT2); }
void EA_ActionBit10(int client) { SetFlags(client, BOTACT_BIT10); }
void EA_ActionBit11(int client) { SetFlags(client, BOTACT_BIT11); }
void EA_ActionBit13(int client) { SetFlags(client, BOTACT_BIT13); }
void EA_ActionBit14(int client) { SetFlags(client, BOTACT_BIT14); }
void EA_Jump(int client) { ToggleJump(client, BOTACT_JUMP); }
// A delayed jump on its own leaves no marker for the next think, since EA_ResetInput tests only
// BOTACT_JUMP.
void EA_DelayedJump(int client) { ToggleJump(client, BOTACT_DELAYED_JUMP); }
void EA_Crouch(int client) { SetFlags(client, BOTACT_CROUCH); }
void EA_Walk(int client) { SetFlags(client, BOTACT_WALK); }
// Sets the jump bit outright, without the marker test EA_Jump makes.
void EA_MoveUp(int client) { SetFlags(client, BOTACT_JUMP); }
void EA_MoveForward(int client) { SetFlags(client, BOTACT_FORWARD); }
void EA_MoveBack(int client) { SetFlags(client, BOTACT_BACK); }
void EA_MoveLeft(int client) { SetFlags(client, BOTACT_LEFT); }
void EA_MoveRight(int client) { SetFlags(client, BOTACT_RIGHT); }

void EA_Move(int client, const float *dir, float speed) {
  BotInput *in = EA_Input(client);
  if (!in) return;
  memcpy(in->dir, dir, sizeof(in->dir));
  // Speeds are clamped to -400..400, so 650 is stored as 400; the direction is stored as given.
  in->speed = speed > 400 ? 400 : speed < -400 ? -400 : speed;
}

void EA_View(int client, const float *viewangles) {
  if (BotInput *in = EA_Input(client)) memcpy(in->viewangles, viewangles, sizeof(in->viewangles));
}

void EA_GetInput(int client, float thinktime, BotInput *input) {
  BotInput *in = EA_Input(client);
  if (!in) return;
  in->thinktime = thinktime;
  memcpy(input, in, sizeof(*input));
}

void EA_ResetInput(int client, const BotInput *init) {
  BotInput *in = EA_Input(client);
  if (!in) return;
  in->thinktime = 0;
  memset(in->dir, 0, sizeof(in->dir));
  in->speed = 0;
  // The old flags decide the new ones: 0x28 (jump and forward) becomes 0x80, and flags without the
  // jump bit become 0. View angles and weapon carry over unless init replaces the whole record,
  // marker included.
  in->actionflags = (in->actionflags & BOTACT_JUMP) ? BOTACT_LEFT : 0;
  if (init) memcpy(in, init, sizeof(*in));
}
