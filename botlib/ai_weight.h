// Fuzzy weight configurations: named decision trees over a bot's inventory,
// read from weight files and cached by file name.
#pragma once

enum {
  MAX_WEIGHTS = 128,
  WEIGHT_FILE_NAME_CHARS = 64,
  // Entries of the inventory arrays the game module passes; switch indexes
  // outside 0..BOT_MAX_INVENTORY - 1 fail the load.
  BOT_MAX_INVENTORY = 256,
  WT_BALANCE = 1,
  FUZZY_DEFAULT_VALUE = 999999,
};

struct FuzzySeparator {
  int index;  // inventory entry the switch tests
  int value;  // applies while inventory[index] < value
  int type;   // 0 plain, WT_BALANCE
  float weight, minweight, maxweight;
  FuzzySeparator *child;
  FuzzySeparator *next;
};

struct FuzzyWeightEntry {
  char *name;
  FuzzySeparator *firstseparator;
};

struct WeightConfig {
  int numweights;
  FuzzyWeightEntry weights[MAX_WEIGHTS];
  char filename[WEIGHT_FILE_NAME_CHARS];
};

// The caller sets the script base folder.
WeightConfig *ReadWeightConfig(const char *filename);
// ReadWeightConfig with the base folder "botfiles".
WeightConfig *ReadBotFilesWeightConfig(const char *filename);
int FindFuzzyWeight(const WeightConfig *config, const char *name);
float FuzzyWeight(const int *inventory, const WeightConfig *config, int weightnum);
float FuzzyWeightUndecided(const int *inventory, const WeightConfig *config, int weightnum);
void MutateWeightConfig(WeightConfig *config);
void InterbreedWeightConfigs(const WeightConfig *config1, const WeightConfig *config2,
                             WeightConfig *configout);
// Frees only while "bot_reloadcharacters" is set (otherwise it is cached).
void FreeWeightConfig(WeightConfig *config);
void ReleaseWeightConfig(WeightConfig *config);
void BotShutdownWeights(void);
