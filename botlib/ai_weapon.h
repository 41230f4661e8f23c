// Weapon AI: the weapon configuration ("weapons.c") with its projectiles,
// and per-bot weapon states that choose the best fighting weapon by fuzzy
// weight.
#pragma once

#include <cstddef>
#include <cstdint>

// Defines the weapon and projectile records, the configuration holding them, and the calls for
// loading it and for choosing per bot. BotSetupWeaponAI comes first, then a state is allocated,
// given weights and queried through its handle. The records have fixed layouts that the assertions
// pin down.
enum {
  BLERR_CANNOTLOADWEAPONWEIGHTS = 30,
  BLERR_CANNOTLOADWEAPONCONFIG = 31,
  MAX_WEAPONSTATES = 64,
};

// 208 bytes.
struct ProjectileInfo {
  char name[80];
  char model[80];
  int32_t flags;
  float gravity;
  int32_t damage;
  float radius;
  int32_t visdamage;
  int32_t damagetype;
  int32_t healthinc;
  float push;
  float detonation;
  float bounce;
  float bouncefric;
  float bouncestop;
};
// Two names of 80 bytes and twelve 4-byte fields: 160 + 48 = 208. WeaponInfo embeds this record,
// so a change here shifts its size too.
static_assert(sizeof(ProjectileInfo) == 208, "ProjectileInfo layout");

// Copied whole to the game module (export slot 129); 552 bytes.
struct WeaponInfo {
  // Set by the loader, not by the file; 0 marks a slot of the table that no definition filled.
  int32_t valid;
  int32_t number;
  char name[80];
  char model[80];
  int32_t level;
  int32_t weaponindex;
  int32_t flags;
  // The projectile's name as written in the file, used to find the record that is copied into
  // proj.
  char projectile[80];
  int32_t numprojectiles;
  float hspread;
  float vspread;
  float speed;
  float acceleration;
  float recoil[3];
  float offset[3];
  float angleoffset[3];
  float extrazvelocity;
  int32_t ammoamount;
  int32_t ammoindex;
  float activate;
  float reload;
  float spinup;
  float spindown;
  ProjectileInfo proj;
};
// proj starts at byte 344 and takes 208, which gives 552 without padding.
static_assert(sizeof(WeaponInfo) == 552, "WeaponInfo layout");
static_assert(offsetof(WeaponInfo, level) == 168 && offsetof(WeaponInfo, projectile) == 180,
              "WeaponInfo layout");
static_assert(offsetof(WeaponInfo, spindown) == 340 && offsetof(WeaponInfo, proj) == 344,
              "WeaponInfo layout");

// The weaponinfo array is indexed by weapon number and may have gaps, while projectileinfo is
// filled without gaps in file order.
struct WeaponConfig {
  int numweapons;
  int numprojectiles;
  ProjectileInfo *projectileinfo;
  WeaponInfo *weaponinfo;
};

int BotSetupWeaponAI(void);
void BotShutdownWeaponAI(void);
WeaponConfig *LoadWeaponConfig(const char *filename);
int BotAllocWeaponState(void);
void BotFreeWeaponState(int handle);
void BotResetWeaponState(int handle);
int BotLoadWeaponWeights(int handle, const char *filename);
int BotChooseBestFightWeapon(int handle, const int *inventory);
void BotGetWeaponInfo(int handle, int weapon, WeaponInfo *out);

// Genetic selection (ai_gen.cpp).
int GeneticParentsAndChildSelection(int numranks, const float *ranks, int *parent1, int *parent2,
                                    int *child);
