// The structure reader: braced blocks of "field value" pairs read into a
// record described by a field table.
#pragma once

#include "botlib/bl_precomp.h"

enum {
  FIELD_CHAR = 1,
  FIELD_INT = 2,
  FIELD_FLOAT = 3,
  FIELD_STRING = 4,
  FIELD_STRUCT = 6,
  FIELD_TYPE = 0xFF,  // the type part of a field's type word
  FIELD_ARRAY = 0x100,
  FIELD_BOUNDED = 0x200,
  FIELD_UNSIGNED = 0x400,
  MAX_STRINGFIELD = 80,  // bytes of a string field, NUL included
};

struct StructLayout;

struct StructField {
  const char *name;  // null ends a table
  int offset;
  unsigned type;
  int maxarray;
  float floatmin, floatmax;
  const StructLayout *substruct;
};

struct StructLayout {
  int size;
  const StructField *fields;
};

// Reads the braced block at the source's position into the record; 0 after
// a reported error (fields read before it stay).
int ReadStructure(PCSource *source, const StructLayout *layout, char *record);
int ReadNumber(PCSource *source, const StructField *field, void *destination);
