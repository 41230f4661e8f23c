// The structure reader.
#include "botlib/bl_struct.h"

#include "core/strings.h"

#include <cstring>

// Fills a binary record from braced "field value" text, using a table that gives each field's
// name, offset and type. ReadStructure looks a name up with FindField, then moves a pointer
// through the record while ReadChar, ReadNumber or ReadString store the values, and it calls
// itself for nested structures. The lookup is case-sensitive, takes the first match and needs a
// table that ends in a null name. A 0 from any reader travels straight up and ends the whole read,
// with earlier fields already stored.
static const StructField *FindField(const StructField *fields, const char *name) {
  for (; fields->name; fields++) {
    if (!strcmp(fields->name, name)) return fields;
  }
  return nullptr;
}

// Saturates a float bound to the int range, because casting an out-of-range float is undefined:
// 3e9 gives INT32_MAX. The tests are negated so that NaN, which fails every comparison, enters the
// first branch and becomes 0.
static int BoundToInt(float bound) {
  if (!(bound > -2147483648.0f)) return bound != bound ? 0 : INT32_MIN;
  if (!(bound < 2147483648.0f)) return INT32_MAX;
  return (int)bound;
}

// Takes an optional "-" and one number token. The field's type decides both the accepted range and
// the bytes written: one for a char, four otherwise. The destination is written only after every
// check has passed.
int ReadNumber(PCSource *source, const StructField *field, void *destination) {
  ScriptToken token;
  int negative = 0;
  if (!PC_ExpectAnyToken(source, &token)) return 0;
  if (token.type == TOKEN_PUNCTUATION) {
    // An unsigned field refuses all punctuation, so even "-0" is an error there.
    if (field->type & FIELD_UNSIGNED) {
      SourceError(source, "expected unsigned value, found %s", token.string);
      return 0;
    }
    if (strcmp(token.string, "-")) {
      SourceError(source, "unexpected punctuation %s", token.string);
      return 0;
    }
    negative = 1;
    if (!PC_ExpectAnyToken(source, &token)) return 0;
  }
  if (token.type != TOKEN_NUMBER) {
    SourceError(source, "expected number, found %s", token.string);
    return 0;
  }
  const unsigned type = field->type & FIELD_TYPE;
  const bool bounded = (field->type & FIELD_BOUNDED) != 0;
  if (token.subtype & NUM_FLOAT) {
    if (type != FIELD_FLOAT) {
      SourceError(source, "unexpected float");
      return 0;
    }
    double value = negative ? -token.floatvalue : token.floatvalue;
    if (bounded && (value < field->floatmin || value > field->floatmax)) {
      SourceError(source, "float out of range [%f, %f]", field->floatmin, field->floatmax);
      return 0;
    }
    float f = (float)value;
    // Copied bytewise because the destination is an offset into a char record, which promises no
    // alignment.
    memcpy(destination, &f, sizeof(f));
    return 1;
  }

  // Widened before negating, since the negative of INT32_MIN does not fit in 32 bits.
  int64_t value = negative ? -(int64_t)token.intvalue : (int64_t)token.intvalue;
  if (type == FIELD_FLOAT) {
    if (bounded && (value < field->floatmin || value > field->floatmax)) {
      SourceError(source, "value %d out of range [%f, %f]", (int)value, field->floatmin,
                  field->floatmax);
      return 0;
    }
    float f = (float)value;
    memcpy(destination, &f, sizeof(f));
    return 1;
  }
  int intmin, intmax;
  const bool isUnsigned = (field->type & FIELD_UNSIGNED) != 0;
  if (type == FIELD_CHAR) {
    intmin = isUnsigned ? 0 : -128;
    intmax = isUnsigned ? 255 : 127;
  } else {
    // An int field takes 32 bits in the record but accepts only the 16-bit range, so 40000 fails
    // unless the field is unsigned.
    intmin = isUnsigned ? 0 : -32768;
    intmax = isUnsigned ? 65535 : 32767;
  }
  if (bounded) {
    int lo = BoundToInt(field->floatmin), hi = BoundToInt(field->floatmax);
    // Bounds can narrow the type's range but never widen it: a char bounded to [0, 500] accepts 0
    // to 127.
    if (lo > intmin) intmin = lo;
    if (hi < intmax) intmax = hi;
  }
  if (value < intmin || value > intmax) {
    SourceError(source, "value %d out of range [%d, %d]", (int)value, intmin, intmax);
    return 0;
  }
  if (type == FIELD_CHAR) {
    *(char *)destination = (char)value;
  } else {
    int32_t i = (int32_t)value;
    memcpy(destination, &i, sizeof(i));
  }
  return 1;
}

static int ReadChar(PCSource *source, const StructField *field, void *destination) {
  ScriptToken token;
  if (!PC_ExpectAnyToken(source, &token)) return 0;
  if (token.type == TOKEN_LITERAL) {
    // The lexer leaves the quotes on a literal, so without this the stored character would be the
    // quote.
    StripSingleQuotes(token.string);
    *(char *)destination = token.string[0];
    return 1;
  }
  // Put back so that ReadNumber sees the value from its start, including a leading minus.
  PC_UnreadSourceToken(source, &token);
  return ReadNumber(source, field, destination);
}

static int ReadString(PCSource *source, void *destination) {
  ScriptToken token;
  if (!PC_ExpectTokenType(source, TOKEN_STRING, 0, &token)) return 0;
  StripDoubleQuotes(token.string);
  Xs_strncpyz((char *)destination, token.string, MAX_STRINGFIELD);
  return 1;
}

int ReadStructure(PCSource *source, const StructLayout *layout, char *record) {
  if (!PC_ExpectTokenString(source, "{")) return 0;
  for (;;) {
    ScriptToken token;
    if (!PC_ExpectAnyToken(source, &token)) return 0;
    if (!strcmp(token.string, "}")) return 1;
    const StructField *field = FindField(layout->fields, token.string);
    if (!field) {
      SourceError(source, "unknown structure field %s", token.string);
      return 0;
    }
    const bool array = (field->type & FIELD_ARRAY) != 0;
    int count = 1;
    if (array) {
      if (!PC_ExpectTokenString(source, "{")) return 0;
      count = field->maxarray;
    }
    char *p = record + field->offset;
    // Array elements are stored back to back. With maxarray 3, "{1, 2}" writes an int array at
    // offsets 0 and 4, then the brace ends the loop and the third element keeps what the record
    // held.
    while (count-- > 0) {
      // Checked before each element, which allows an empty array "{}" and a comma before the
      // closing brace.
      if (array && PC_CheckTokenString(source, "}")) break;
      switch (field->type & FIELD_TYPE) {
        case FIELD_CHAR:
          if (!ReadChar(source, field, p)) return 0;
          p += 1;
          break;
        case FIELD_INT:
        case FIELD_FLOAT:
          if (!ReadNumber(source, field, p)) return 0;
          p += 4;
          break;
        case FIELD_STRING:
          if (!ReadString(source, p)) return 0;
          p += MAX_STRINGFIELD;
          break;
        case FIELD_STRUCT:
          if (!field->substruct) {
            SourceError(source, "BUG: no sub structure defined");
            return 0;
          }
          // The nested call consumes its own pair of braces, so the token after it is this level's
          // comma, brace or next field.
          if (!ReadStructure(source, field->substruct, p)) return 0;
          p += field->substruct->size;
          break;
      }
      if (array) {
        if (!PC_ExpectAnyToken(source, &token)) return 0;
        if (!strcmp(token.string, "}")) break;
        if (strcmp(token.string, ",")) {
          SourceError(source, "expected a comma, found %s", token.string);
          return 0;
        }
      }
    }
  }
}
