// Bot characters: 80 numbered characteristics per skill level, read from
// character files, filled from the default character and interpolated
// between skills 1 and 4.
#pragma once

enum {
  MAX_CHARACTERISTICS = 80,
  MAX_CLIENTS_HANDLES = 64,
  CT_INTEGER = 1,
  CT_FLOAT = 2,
  CT_STRING = 3,
};

#define DEFAULT_CHARACTER "bots/default_c.c"

struct BotCharacteristic {
  char type;  // 0 unset, CT_INTEGER, CT_FLOAT, CT_STRING
  union {
    int integer;
    float _float;
    char *string;
  } value;
};

struct BotCharacter {
  char filename[64];
  int skill;
  BotCharacteristic c[MAX_CHARACTERISTICS];
};

int BotLoadCharacter(const char *charfile, int skill);
void BotFreeCharacter(int character);
float Characteristic_Float(int character, int index);
float Characteristic_BoundedFloat(int character, int index, float min, float max);
int Characteristic_Integer(int character, int index);
int Characteristic_BoundedInteger(int character, int index, int min, int max);
void Characteristic_String(int character, int index, char *buf, int size);
void BotShutdownCharacters(void);

// Inner steps, visible to the tests.
BotCharacter *BotCharacterFromHandle(int handle);
int BotInterpolateCharacters(int handle1, int handle2, int desiredskill);
