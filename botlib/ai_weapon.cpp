// The weapon configuration, weapon states, their weight files and the
// choice of the best fighting weapon.
#include "botlib/ai_weapon.h"

#include "botlib/ai_config.h"
#include "botlib/ai_weight.h"
#include "botlib/bl_libvar.h"
#include "botlib/bl_local.h"
#include "botlib/bl_memory.h"
#include "botlib/bl_struct.h"
#include "core/strings.h"

#include <cstring>

namespace {

// Loads weapon and projectile definitions into one shared configuration and picks a weapon for
// each bot from fuzzy weights. Weapons are stored at the position of their own number, and after
// parsing each defined one receives a copy of its projectile. A bot's state maps weapon numbers to
// entries of its weight file, so the configuration must be loaded before the weights.
// BotChooseBestFightWeapon then needs just the inventory and that map.
#define WFIELD(name, member, type, count) {name, offsetof(WeaponInfo, member), type, count, 0, 0, nullptr}
// Ties the keys of a weaponinfo block to members; the count is the array length, 3 for vectors and
// 0 for single values. The valid and proj members have no key because the loader fills them in.
const StructField weaponinfo_fields[] = {
    WFIELD("number", number, FIELD_INT, 0),
    WFIELD("name", name, FIELD_STRING, 0),
    WFIELD("level", level, FIELD_INT, 0),
    WFIELD("model", model, FIELD_STRING, 0),
    WFIELD("weaponindex", weaponindex, FIELD_INT, 0),
    WFIELD("flags", flags, FIELD_INT, 0),
    WFIELD("projectile", projectile, FIELD_STRING, 0),
    WFIELD("numprojectiles", numprojectiles, FIELD_INT, 0),
    WFIELD("hspread", hspread, FIELD_FLOAT, 0),
    WFIELD("vspread", vspread, FIELD_FLOAT, 0),
    WFIELD("speed", speed, FIELD_FLOAT, 0),
    WFIELD("acceleration", acceleration, FIELD_FLOAT, 0),
    WFIELD("recoil", recoil, FIELD_FLOAT | FIELD_ARRAY, 3),
    WFIELD("offset", offset, FIELD_FLOAT | FIELD_ARRAY, 3),
    WFIELD("angleoffset", angleoffset, FIELD_FLOAT | FIELD_ARRAY, 3),
    WFIELD("extrazvelocity", extrazvelocity, FIELD_FLOAT, 0),
    WFIELD("ammoamount", ammoamount, FIELD_INT, 0),
    WFIELD("ammoindex", ammoindex, FIELD_INT, 0),
    WFIELD("activate", activate, FIELD_FLOAT, 0),
    WFIELD("reload", reload, FIELD_FLOAT, 0),
    WFIELD("spinup", spinup, FIELD_FLOAT, 0),
    WFIELD("spindown", spindown, FIELD_FLOAT, 0),
    {nullptr, 0, 0, 0, 0, 0, nullptr},
};
#undef WFIELD
const StructLayout weaponinfo_struct = {sizeof(WeaponInfo), weaponinfo_fields};

#define PFIELD(name, member, type) {name, offsetof(ProjectileInfo, member), type, 0, 0, 0, nullptr}
const StructField projectileinfo_fields[] = {
    PFIELD("name", name, FIELD_STRING),
    PFIELD("model", model, FIELD_STRING),
    PFIELD("flags", flags, FIELD_INT),
    PFIELD("gravity", gravity, FIELD_FLOAT),
    PFIELD("damage", damage, FIELD_INT),
    PFIELD("radius", radius, FIELD_FLOAT),
    PFIELD("visdamage", visdamage, FIELD_INT),
    PFIELD("damagetype", damagetype, FIELD_INT),
    PFIELD("healthinc", healthinc, FIELD_INT),
    PFIELD("push", push, FIELD_FLOAT),
    PFIELD("detonation", detonation, FIELD_FLOAT),
    PFIELD("bounce", bounce, FIELD_FLOAT),
    PFIELD("bouncefric", bouncefric, FIELD_FLOAT),
    PFIELD("bouncestop", bouncestop, FIELD_FLOAT),
    {nullptr, 0, 0, 0, 0, 0, nullptr},
};
#undef PFIELD
const StructLayout projectileinfo_struct = {sizeof(ProjectileInfo), projectileinfo_fields};

// Slot i of weaponweightindex holds the position of weapon i in the weight configuration, or -1
// when the file has no weight of that name. The array is sized for the configuration loaded at
// that time.
struct BotWeaponState {
  WeightConfig *weaponweightconfig;
  int *weaponweightindex;
};

WeaponConfig *weaponconfig;
// Slot 0 stays empty, so handles run from 1 to MAX_WEAPONSTATES and 0 can report failure.
BotWeaponState *botweaponstates[MAX_WEAPONSTATES + 1];

void FreeWeaponConfig(WeaponConfig *wc) {
  if (!wc) return;
  FreeBotMemory(wc->projectileinfo);
  FreeBotMemory(wc->weaponinfo);
  FreeBotMemory(wc);
}

BotWeaponState *WeaponStateFromHandle(int handle) {
  return BotStateFromHandle(botweaponstates, MAX_WEAPONSTATES, handle, "weapon state");
}

// The pointers are cleared because the state lives on, and a later load or free would otherwise
// release them a second time. Whether the weight configuration really goes away is decided in
// FreeWeightConfig.
void FreeWeaponWeights(BotWeaponState *ws) {
  if (ws->weaponweightconfig) FreeWeightConfig(ws->weaponweightconfig);
  FreeBotMemory(ws->weaponweightindex);
  ws->weaponweightconfig = nullptr;
  ws->weaponweightindex = nullptr;
}

// After the source: every weapon gets its projectile.
int LinkProjectiles(WeaponConfig *wc, const char *filename) {
  // Runs over the whole table after parsing, so a weapon may name a projectile that is defined
  // further down in the file. The first problem returns 0, and the caller then drops the
  // configuration.
  for (int i = 0; i < wc->numweapons; i++) {
    WeaponInfo *wi = &wc->weaponinfo[i];
    // The table has a slot for each possible number; slots without a definition are no error.
    if (!wi->valid) continue;
    if (!wi->name[0]) {
      bl_import.Print(PRT_ERROR, "weapon %d has no name in %s\n", i, filename);
      return 0;
    }
    if (!wi->projectile[0]) {
      bl_import.Print(PRT_ERROR, "weapon %s has no projectile in %s\n", wi->name, filename);
      return 0;
    }
    int j;
    for (j = 0; j < wc->numprojectiles; j++) {
      if (!strcmp(wc->projectileinfo[j].name, wi->projectile)) break;
    }
    if (j >= wc->numprojectiles) {
      bl_import.Print(PRT_ERROR, "weapon %s uses undefined projectile in %s\n", wi->name, filename);
      return 0;
    }
    // A copy, not a pointer, so a WeaponInfo handed out later carries its projectile with it.
    wi->proj = wc->projectileinfo[j];
  }
  return 1;
}

}  // namespace

// Fills the two tables in file order and returns a configuration that the caller owns. An unknown
// keyword, a bad block, a number out of range or a failed projectile link frees the whole
// configuration and returns null.
WeaponConfig *LoadWeaponConfig(const char *filename) {
  const int maxweapons = BotConfigLimit("max_weaponinfo", "64", 64);
  const int maxprojectiles = BotConfigLimit("max_projectileinfo", "64", 64);
  char path[64];
  PCSource *source = BotOpenConfigSource(filename, path);
  if (!source) return nullptr;
  WeaponConfig *wc = (WeaponConfig *)GetClearedBotMemory(sizeof(WeaponConfig));
  // This is the size of the table, not the number of definitions read. Code that walks it has to
  // test valid.
  wc->numweapons = maxweapons;
  wc->projectileinfo =
      (ProjectileInfo *)GetClearedBotMemory((maxprojectiles + 1) * (int)sizeof(ProjectileInfo));
  // One entry more than the limit keeps the allocation from being empty when the limit is 0.
  wc->weaponinfo = (WeaponInfo *)GetClearedBotMemory((maxweapons + 1) * (int)sizeof(WeaponInfo));
  ScriptToken token;
  int ok = 1;
  while (ok && PC_ReadToken(source, &token)) {
    if (!strcmp(token.string, "weaponinfo")) {
      // The block is read into a local first, since its slot is not known until its number has
      // been read and checked.
      WeaponInfo wi;
      memset(&wi, 0, sizeof(wi));
      ok = ReadStructure(source, &weaponinfo_struct, (char *)&wi);
      if (!ok) break;
      if (wi.number < 0 || wi.number >= maxweapons) {
        bl_import.Print(PRT_ERROR, "weapon info number %d out of range in %s\n", wi.number, path);
        ok = 0;
        break;
      }
      wi.valid = 1;
      // A second definition with the same number replaces the first one completely.
      wc->weaponinfo[wi.number] = wi;
    } else if (!strcmp(token.string, "projectileinfo")) {
      if (wc->numprojectiles >= maxprojectiles) {
        bl_import.Print(PRT_ERROR, "more than %d projectiles defined in %s\n", maxprojectiles, path);
        ok = 0;
        break;
      }
      ProjectileInfo *pi = &wc->projectileinfo[wc->numprojectiles];
      memset(pi, 0, sizeof(*pi));
      ok = ReadStructure(source, &projectileinfo_struct, (char *)pi);
      // Counted only after a complete read; a failed block is thus not seen as a projectile.
      if (ok) wc->numprojectiles++;
    } else {
      bl_import.Print(PRT_ERROR, "unknown definition %s in %s\n", token.string, path);
      ok = 0;
    }
  }
  PC_FreeSource(source);
  // Linking is tried only after a successful parse. It needs nothing from the source, which is
  // already closed.
  if (!ok || !LinkProjectiles(wc, path)) {
    FreeWeaponConfig(wc);
    return nullptr;
  }
  if (!wc->numweapons) bl_import.Print(PRT_WARNING, "no weapon info loaded\n");
  bl_import.Print(PRT_MESSAGE, "loaded %s\n", path);
  return wc;
}

int BotSetupWeaponAI(void) {
  weaponconfig = BotLoadFromBotFiles(LoadWeaponConfig, LibVarString("weaponconfig", "weapons.c"));
  if (!weaponconfig) {
    bl_import.Print(PRT_FATAL, "couldn't load the weapon config\n");
    return BLERR_CANNOTLOADWEAPONCONFIG;
  }
  return BLERR_NOERROR;
}

void BotShutdownWeaponAI(void) {
  FreeWeaponConfig(weaponconfig);
  weaponconfig = nullptr;
  // Frees the states that are still allocated. This works after the configuration is gone, because
  // freeing a state does not look at it.
  for (int h = 1; h <= MAX_WEAPONSTATES; h++) {
    if (botweaponstates[h]) BotFreeWeaponState(h);
  }
}

// Takes the lowest free handle. The new state is cleared, so it has no weights, and
// BotChooseBestFightWeapon returns 0 for it until some are loaded.
int BotAllocWeaponState(void) {
  for (int h = 1; h <= MAX_WEAPONSTATES; h++) {
    if (botweaponstates[h]) continue;
    botweaponstates[h] = (BotWeaponState *)GetClearedBotMemory(sizeof(BotWeaponState));
    return h;
  }
  return 0;
}

void BotFreeWeaponState(int handle) {
  BotWeaponState *ws = WeaponStateFromHandle(handle);
  if (!ws) return;
  FreeWeaponWeights(ws);
  FreeBotMemory(ws);
  // Makes the handle available to BotAllocWeaponState again.
  botweaponstates[handle] = nullptr;
}

// Just looks the handle up; the weights loaded for the state remain in place.
void BotResetWeaponState(int handle) { WeaponStateFromHandle(handle); }

int BotLoadWeaponWeights(int handle, const char *filename) {
  BotWeaponState *ws = WeaponStateFromHandle(handle);
  if (!ws) return BLERR_CANNOTLOADWEAPONWEIGHTS;
  // The old weights go first, so after a failed load the bot has none rather than the previous
  // ones.
  FreeWeaponWeights(ws);
  ws->weaponweightconfig = ReadBotFilesWeightConfig(filename);
  if (!ws->weaponweightconfig) {
    bl_import.Print(PRT_FATAL, "couldn't load weapon config %s\n", filename);
    return BLERR_CANNOTLOADWEAPONWEIGHTS;
  }
  // The weights stay attached to the state here, but without an index map the chooser still
  // returns 0.
  if (!weaponconfig) return BLERR_CANNOTLOADWEAPONCONFIG;
  // Matching names once here saves a string search per weapon at each choice. The map fits this
  // configuration alone, so the weights must be loaded again after the configuration changes.
  ws->weaponweightindex = (int *)GetClearedBotMemory((weaponconfig->numweapons + 1) * (int)sizeof(int));
  for (int i = 0; i < weaponconfig->numweapons; i++)
    ws->weaponweightindex[i] = FindFuzzyWeight(ws->weaponweightconfig, weaponconfig->weaponinfo[i].name);
  return BLERR_NOERROR;
}

// The highest weight above zero wins, and a tie keeps the lower weapon number: weights of 30, 55
// and 55 for weapons 1, 2 and 3 give 2. The result is 0 when no weapon scores above zero or
// something is not loaded.
int BotChooseBestFightWeapon(int handle, const int *inventory) {
  BotWeaponState *ws = WeaponStateFromHandle(handle);
  if (!ws || !weaponconfig || !ws->weaponweightconfig || !ws->weaponweightindex) return 0;
  int best = 0;
  float bestweight = 0;
  for (int i = 0; i < weaponconfig->numweapons; i++) {
    if (!weaponconfig->weaponinfo[i].valid) continue;
    const int index = ws->weaponweightindex[i];
    // FuzzyWeight does not check its index, so weapons without a weight have to be skipped here.
    if (index < 0) continue;
    const float weight = FuzzyWeight(inventory, ws->weaponweightconfig, index);
    if (weight > bestweight) {
      bestweight = weight;
      best = i;
    }
  }
  return best;
}

// On a bad weapon number or handle, out is left unwritten. A number in range without a definition
// copies a cleared slot, which the receiver can tell by valid being 0.
void BotGetWeaponInfo(int handle, int weapon, WeaponInfo *out) {
  if (!weaponconfig || weapon < 0 || weapon >= weaponconfig->numweapons) {
    bl_import.Print(PRT_ERROR, "weapon number out of range\n");
    return;
  }
  if (!WeaponStateFromHandle(handle)) return;
  memcpy(out, &weaponconfig->weaponinfo[weapon], sizeof(WeaponInfo));
}
