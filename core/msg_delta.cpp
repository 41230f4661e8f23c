// Delta coding of entity states, player states and user commands, with the
// field tables and the trace and priority printouts.
#include "core/msg.h"

#include "core/common.h"
#include "core/cvar.h"
#include "core/msg_bits.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Turns a pair of records, the old state and the new one, into a short run of bits and back again.
// Each writer compares the two records and sends flags plus the values that differ; its reader
// takes the same steps in the same order and fills the gaps from the old record, so a step changed
// on one side must change on the other. Entity and player fields are driven by two tables, whose
// row positions are part of the wire format and whose use counters feed the priority printouts.
// Entity deltas also pass through a static cache indexed by entity number, which lets repeated
// deltas reuse their finished bits.
#define NETF(x) #x, static_cast<int>(offsetof(entityState_t, x))
// Both macros supply the first two members of a table row, the member's spelling for the traces
// and its byte offset; the row itself adds the width and a zero use counter.
#define PSF(x) #x, static_cast<int>(offsetof(playerState_t, x))

// Writer and reader refer to a field only by its row index, so moving, adding or removing a row
// changes the wire format. Position also affects size: nothing is sent after the last changed row,
// while each unchanged row before it costs one bit. A value is cut to its width, so 300 in an
// 8-bit row arrives as 44. The record's number has no row here and is sent separately.
netField_t entityStateFields[MAX_ENTITYSTATE_FIELDS] = {
    {NETF(eType), 8, 0},
    {NETF(eFlags), 24, 0},
    {NETF(pos.trType), 8, 0},
    {NETF(pos.trTime), 32, 0},
    {NETF(pos.trDuration), 32, 0},
    {NETF(pos.trBase[0]), 0, 0},
    {NETF(pos.trBase[1]), 0, 0},
    {NETF(pos.trBase[2]), 0, 0},
    {NETF(pos.trDelta[0]), 0, 0},
    {NETF(pos.trDelta[1]), 0, 0},
    {NETF(pos.trDelta[2]), 0, 0},
    {NETF(apos.trType), 8, 0},
    {NETF(apos.trTime), 32, 0},
    {NETF(apos.trDuration), 32, 0},
    {NETF(apos.trBase[0]), 0, 0},
    {NETF(apos.trBase[1]), 0, 0},
    {NETF(apos.trBase[2]), 0, 0},
    {NETF(apos.trDelta[0]), 0, 0},
    {NETF(apos.trDelta[1]), 0, 0},
    {NETF(apos.trDelta[2]), 0, 0},
    {NETF(time), 32, 0},
    {NETF(time2), 32, 0},
    {NETF(origin[0]), 0, 0},
    {NETF(origin[1]), 0, 0},
    {NETF(origin[2]), 0, 0},
    {NETF(origin2[0]), 0, 0},
    {NETF(origin2[1]), 0, 0},
    {NETF(origin2[2]), 0, 0},
    {NETF(angles[0]), 0, 0},
    {NETF(angles[1]), 0, 0},
    {NETF(angles[2]), 0, 0},
    {NETF(angles2[0]), 0, 0},
    {NETF(angles2[1]), 0, 0},
    {NETF(angles2[2]), 0, 0},
    {NETF(otherEntityNum), 10, 0},
    {NETF(otherEntityNum2), 10, 0},
    {NETF(groundEntityNum), 10, 0},
    {NETF(loopSound), 8, 0},
    {NETF(constantLight), 32, 0},
    {NETF(dl_intensity), 32, 0},
    {NETF(modelindex), 9, 0},
    {NETF(modelindex2), 9, 0},
    {NETF(frame), 16, 0},
    {NETF(clientNum), 8, 0},
    {NETF(solid), 24, 0},
    {NETF(event), 10, 0},
    {NETF(eventParm), 8, 0},
    {NETF(eventSequence), 8, 0},
    {NETF(events[0]), 8, 0},
    {NETF(events[1]), 8, 0},
    {NETF(events[2]), 8, 0},
    {NETF(events[3]), 8, 0},
    {NETF(eventParms[0]), 8, 0},
    {NETF(eventParms[1]), 8, 0},
    {NETF(eventParms[2]), 8, 0},
    {NETF(eventParms[3]), 8, 0},
    {NETF(powerups), 16, 0},
    {NETF(weapon), 8, 0},
    {NETF(legsAnim), 10, 0},
    {NETF(torsoAnim), 10, 0},
    {NETF(density), 10, 0},
    {NETF(dmgFlags), 32, 0},
    {NETF(onFireStart), 32, 0},
    {NETF(onFireEnd), 32, 0},
    {NETF(nextWeapon), 8, 0},
    {NETF(teamNum), 8, 0},
    {NETF(effect1Time), 32, 0},
    {NETF(effect2Time), 32, 0},
    {NETF(effect3Time), 32, 0},
    {NETF(animMovetype), 4, 0},
    {NETF(aiState), 2, 0},
};

// Negative widths matter for values that may drop below zero: -1 in a -16 row travels as 0xFFFF
// and is sign-extended back to -1, whereas a row of width 16 would give 65535. The arrays stats,
// persistant, holdable, powerups, ammo and ammoclip have no rows; they follow the fields as masked
// groups.
netField_t playerStateFields[MAX_PLAYERSTATE_FIELDS] = {
    {PSF(commandTime), 32, 0},
    {PSF(pm_type), 8, 0},
    {PSF(bobCycle), 8, 0},
    {PSF(pm_flags), 16, 0},
    {PSF(pm_time), -16, 0},
    {PSF(origin[0]), 0, 0},
    {PSF(origin[1]), 0, 0},
    {PSF(origin[2]), 0, 0},
    {PSF(velocity[0]), 0, 0},
    {PSF(velocity[1]), 0, 0},
    {PSF(velocity[2]), 0, 0},
    {PSF(weaponTime), -16, 0},
    {PSF(weaponDelay), -16, 0},
    {PSF(grenadeTimeLeft), -16, 0},
    {PSF(gravity), 16, 0},
    {PSF(leanf), 0, 0},
    {PSF(speed), 16, 0},
    {PSF(delta_angles[0]), 16, 0},
    {PSF(delta_angles[1]), 16, 0},
    {PSF(delta_angles[2]), 16, 0},
    {PSF(groundEntityNum), 10, 0},
    {PSF(legsTimer), 16, 0},
    {PSF(torsoTimer), 16, 0},
    {PSF(legsAnim), 10, 0},
    {PSF(torsoAnim), 10, 0},
    {PSF(movementDir), 8, 0},
    {PSF(eFlags), 24, 0},
    {PSF(eventSequence), 8, 0},
    {PSF(events[0]), 8, 0},
    {PSF(events[1]), 8, 0},
    {PSF(events[2]), 8, 0},
    {PSF(events[3]), 8, 0},
    {PSF(eventParms[0]), 8, 0},
    {PSF(eventParms[1]), 8, 0},
    {PSF(eventParms[2]), 8, 0},
    {PSF(eventParms[3]), 8, 0},
    {PSF(clientNum), 8, 0},
    {PSF(weapons[0]), 32, 0},
    {PSF(weapons[1]), 32, 0},
    {PSF(weapon), 7, 0},
    {PSF(weaponstate), 4, 0},
    {PSF(weapAnim), 10, 0},
    {PSF(viewangles[0]), 0, 0},
    {PSF(viewangles[1]), 0, 0},
    {PSF(viewangles[2]), 0, 0},
    {PSF(viewheight), -8, 0},
    {PSF(damageEvent), 8, 0},
    {PSF(damageYaw), 8, 0},
    {PSF(damagePitch), 8, 0},
    {PSF(damageCount), 8, 0},
    {PSF(mins[0]), 0, 0},
    {PSF(mins[1]), 0, 0},
    {PSF(mins[2]), 0, 0},
    {PSF(maxs[0]), 0, 0},
    {PSF(maxs[1]), 0, 0},
    {PSF(maxs[2]), 0, 0},
    {PSF(crouchMaxZ), 0, 0},
    {PSF(crouchViewHeight), 0, 0},
    {PSF(standViewHeight), 0, 0},
    {PSF(deadViewHeight), 0, 0},
    {PSF(runSpeedScale), 0, 0},
    {PSF(sprintSpeedScale), 0, 0},
    {PSF(crouchSpeedScale), 0, 0},
    {PSF(friction), 0, 0},
    {PSF(viewlocked), 8, 0},
    {PSF(viewlocked_entNum), 16, 0},
    {PSF(nextWeapon), 8, 0},
    {PSF(teamNum), 8, 0},
    {PSF(onFireStart), 32, 0},
    {PSF(curWeapHeat), 8, 0},
    {PSF(aimSpreadScale), 8, 0},
    {PSF(serverCursorHint), 8, 0},
    {PSF(serverCursorHintVal), 8, 0},
    {PSF(classWeaponTime), 32, 0},
    {PSF(identifyClient), 8, 0},
    {PSF(identifyClientHealth), 8, 0},
    {PSF(aiState), 2, 0},
};

// Integral floats from -4096 to 4095 can travel in 13 bits. Adding the bias makes them unsigned:
// -4096 becomes 0 and 4095 becomes 8191, the largest 13-bit number.
enum {
  FLOAT_INT_BITS = 13,
  FLOAT_INT_BIAS = 1 << (FLOAT_INT_BITS - 1),
};

// ------------------------------------------------------------ helpers

static inline int32_t Delta_Word(const void *rec, int offset) {
  // Records are read as raw 32-bit words whatever the member's type, and memcpy does this without
  // breaking the aliasing rules. Comparing such words compares bit patterns, so 0.0 and -0.0 count
  // as different and a NaN equals an identical NaN.
  int32_t w;
  memcpy(&w, static_cast<const byte *>(rec) + offset, sizeof(w));
  return w;
}

static inline void Delta_SetWord(void *rec, int offset, int32_t w) {
  memcpy(static_cast<byte *>(rec) + offset, &w, sizeof(w));
}

static inline float Delta_WordToFloat(int32_t w) {
  float f;
  memcpy(&f, &w, sizeof(f));
  return f;
}

static inline int32_t Delta_FloatToWord(float f) {
  int32_t w;
  memcpy(&w, &f, sizeof(w));
  return w;
}

// True when f is integral and within the 13-bit biased range; the range test
// comes first so the truncation is always defined.
static inline bool Delta_SmallIntegral(float f, int *trunc) {
  // Written as a negated range test so that a NaN, which fails both comparisons, is turned away
  // here as well and does not reach the cast.
  if (!(f >= -static_cast<float>(FLOAT_INT_BIAS) && f < static_cast<float>(FLOAT_INT_BIAS))) {
    return false;
  }
  int t = static_cast<int>(f);
  // A fraction is lost in the cast and shows up here: 0.5 becomes 0 and is refused, 100.0 stays
  // 100 and is accepted. The output is set only when the result is true.
  if (static_cast<float>(t) != f) return false;
  *trunc = t;
  return true;
}

// Non-zero-shortcut float coding shared by both state tables.
static inline void Delta_PutFloat(msgBitWriter_t *w, int32_t word) {
  // A leading 0 announces the 13-bit form and a leading 1 the full 32-bit pattern. For example
  // 100.0 goes out as 0 and then 4196, while 0.5 goes out as 1 and then its raw word.
  // Delta_AppendEntity builds the same bits by hand, so the two must change together.
  int trunc;
  if (Delta_SmallIntegral(Delta_WordToFloat(word), &trunc)) {
    MSG_BitWriterPut(w, 0, 1);
    MSG_BitWriterPut(w, static_cast<uint32_t>(trunc + FLOAT_INT_BIAS), FLOAT_INT_BITS);
  } else {
    MSG_BitWriterPut(w, 1, 1);
    MSG_BitWriterPut(w, static_cast<uint32_t>(word), 32);
  }
}

// Wraps Delta_PutFloat in a writer of its own for the player state code, which sends its other
// values through MSG_WriteBits. End stores the bit position and size back in the message, so the
// next MSG_WriteBits continues from there.
static void Delta_WriteFloat(msg_t *msg, int32_t word) {
  msgBitWriter_t w;
  MSG_BitWriterBegin(&w, msg);
  Delta_PutFloat(&w, word);
  MSG_BitWriterEnd(&w);
}

// Undoes Delta_PutFloat and returns the float's bit pattern rather than a float, ready for
// Delta_SetWord. In the short form 4196 minus the bias gives 100, which is then converted to
// 100.0. The field serves only the trace output.
static int32_t Delta_ReadFloat(msg_t *msg, const netField_t *field, int print) {
  if (MSG_ReadBits(msg, 1) == 0) {
    int trunc = MSG_ReadBits(msg, FLOAT_INT_BITS) - FLOAT_INT_BIAS;
    if (print) Com_Print("%s:%i ", field->name, trunc);
    return Delta_FloatToWord(static_cast<float>(trunc));
  }
  int32_t word = MSG_ReadBits(msg, 32);
  if (print) Com_Print("%s:%f ", field->name, Delta_WordToFloat(word));
  return word;
}

// cl_shownet level, 0 while the cvar does not exist. Cvar records never move
// and the table only grows, so the name is looked up again only after new
// cvars were created, not on every delta. cvar_restart blanks the record of a
// user-created cvar (its name becomes empty); setting it again makes a new one.
static int Delta_ShowNet(void) {
  static const cvar_t *shownet;
  static int searchedCount = -1;
  // Dropping a blanked record lets the search below run again, but only once the cvar count
  // differs from the one at the last search.
  if (shownet && !shownet->name[0]) shownet = nullptr;
  // The count starts at -1 so that the first call searches. While the cvar is missing, the count
  // remembered here spares later calls a search by name until it changes.
  if (!shownet && Cvar_IndexCount() != searchedCount) {
    searchedCount = Cvar_IndexCount();
    shownet = Cvar_FindVar("cl_shownet");
  }
  return shownet ? shownet->integer : 0;
}

// Trace position in bits, as the traces count it.
static int Delta_TracePos(int bytes, int bit) {
  return 8 * bytes + (bit ? bit - 18 : -10);
}

static const entityState_t deltaNullEntity = {};
static const playerState_t deltaNullPlayer = {};

// ------------------------------------------------------------ entities

enum { ENTITY_WORDS = static_cast<int>(sizeof(entityState_t) / 4) };
// The comparison works in steps of four bytes, so a record with a remainder would have trailing
// bytes that it does not look at.
static_assert(sizeof(entityState_t) % 4 == 0, "entity states are whole words");
// The changed masks are two 64-bit words, indexed by field >> 6 and field & 63. Field number 70,
// for instance, is bit 6 of the second word.
static_assert(MAX_ENTITYSTATE_FIELDS <= 128, "changed fields fit two masks");

// The field (index + 1) that each word of an entity state is, 0 for none.
static uint8_t entityFieldOfWord[ENTITY_WORDS];

// Fills the word-to-field map on first use. The index is stored plus one because the
// zero-initialised array uses 0 for words without a field, such as the entity number. Each row
// must therefore start on a 4-byte boundary and stand for one whole word.
static void Delta_MapEntityWords(void) {
  static bool mapped;
  if (mapped) return;
  for (int i = 0; i < MAX_ENTITYSTATE_FIELDS; i++) {
    entityFieldOfWord[entityStateFields[i].offset / 4] = static_cast<uint8_t>(i + 1);
  }
  mapped = true;
}

// The words of two entity states that differ, as bits (bit i: word i).
static inline void Delta_EntityWordDiff(const void *from, const void *to, uint64_t words[2]) {
  words[0] = words[1] = 0;
#if defined(__SSE2__)
  // The group numbers below are fixed for a record of 72 words. A change to the size of
  // entityState_t stops the build here, and the loop and the tail must then be adapted.
  static_assert(ENTITY_WORDS == 72, "four runs of 16 words and one of 8");
  const __m128i *a = static_cast<const __m128i *>(from);
  const __m128i *b = static_cast<const __m128i *>(to);
  // Four words compared per group; the compare masks of four groups narrow
  // to one byte per word, and one movemask gives a bit per word.
  auto equal = [a, b](int g) {
    // Unaligned loads, so the records need no 16-byte alignment.
    return _mm_cmpeq_epi32(_mm_loadu_si128(a + g), _mm_loadu_si128(b + g));
  };
  uint64_t same = 0;
  for (int g = 0; g < 16; g += 4) {
    const __m128i bytes = _mm_packs_epi16(_mm_packs_epi32(equal(g), equal(g + 1)),
                                          _mm_packs_epi32(equal(g + 2), equal(g + 3)));
    // g counts groups of four words, so its first word is 4 * g: the pass with g = 4 covers words
    // 16 to 31 and its 16 mask bits are shifted up by 16. The signed packs keep the compare masks
    // intact, since 0 and -1 both survive saturation.
    same |= static_cast<uint64_t>(_mm_movemask_epi8(bytes)) << (4 * g);
  }
  const __m128i tail = _mm_packs_epi16(_mm_packs_epi32(equal(16), equal(17)), _mm_setzero_si128());
  words[0] = ~same;
  // Only the low eight mask bits stand for words 64 to 71. The upper half was filled with zeros,
  // which the inversion turns into ones, so it has to be masked away.
  words[1] = static_cast<uint64_t>(~_mm_movemask_epi8(tail) & 0xFF);
#else
  for (int i = 0; i < ENTITY_WORDS; i++) {
    words[i >> 6] |= static_cast<uint64_t>(Delta_Word(from, 4 * i) != Delta_Word(to, 4 * i)) << (i & 63);
  }
#endif
}

// Marks the fields of the differing words in changed (bit i for field i),
// counts them as used, and returns the number of the last one (0: none).
static inline int Delta_EntityChanges(const uint64_t words[2], uint64_t changed[2]) {
  // The map must be in place before the lookups below; otherwise each word would look as if it had
  // no field.
  Delta_MapEntityWords();
  changed[0] = changed[1] = 0;
  int lc = 0;
  for (int k = 0; k < 2; k++) {
    // Visits the set bits from lowest to highest; m &= m - 1 clears the one just handled.
    for (uint64_t m = words[k]; m; m &= m - 1) {
      int f = entityFieldOfWord[k * 64 + __builtin_ctzll(m)];
      // Tests the stored number and turns it into a zero-based index in one step: 0 is skipped, 1
      // becomes field 0.
      if (!f--) continue;
      changed[f >> 6] |= 1ull << (f & 63);
      entityStateFields[f].used++;
      // A maximum is needed because the words are visited in memory order, which need not be the
      // order of the table rows.
      if (f + 1 > lc) lc = f + 1;
    }
  }
  return lc;
}

// The delta after the entity number check, one room-checked put per value.
static void Delta_PutEntity(msgBitWriter_t *w, const entityState_t *to, int lc, const uint64_t changed[2]) {
  // Layout: the entity number, a 0 for not removed, a flag for whether fields follow, then the
  // 8-bit count up to the last changed field. This version serves messages that could not reserve
  // room in advance; each put checks its own room and sets the overflow flag when it fails.
  MSG_BitWriterPut(w, static_cast<uint32_t>(to->number), ENTNUM_BITS);
  MSG_BitWriterPut(w, 0, 1);
  if (lc == 0) {
    MSG_BitWriterPut(w, 0, 1);
    return;
  }
  MSG_BitWriterPut(w, 1, 1);
  MSG_BitWriterPut(w, static_cast<uint32_t>(lc), 8);

  // The changed fields in order, each after the zero bits of the unchanged
  // ones before it.
  int next = 0;
  for (int k = 0; k < 2; k++) {
    for (uint64_t m = changed[k]; m; m &= m - 1) {
      const int i = k * 64 + __builtin_ctzll(m);
      const netField_t *field = &entityStateFields[i];
      // With fields 0 and 3 changed, lc is 4 and next is 1 when field 3 comes up, so two zero bits
      // stand for fields 1 and 2.
      MSG_BitWriterZeros(w, i - next);
      next = i + 1;
      int32_t toW = Delta_Word(to, field->offset);
      MSG_BitWriterPut(w, 1, 1);
      if (field->bits == 0) {
        // The float comparison also accepts -0.0, which is therefore sent as plain zero and read
        // back as 0.0.
        if (Delta_WordToFloat(toW) == 0.0f) {
          MSG_BitWriterPut(w, 0, 1);
        } else {
          MSG_BitWriterPut(w, 1, 1);
          Delta_PutFloat(w, toW);
        }
      } else if (toW == 0) {
        MSG_BitWriterPut(w, 0, 1);
      } else {
        MSG_BitWriterPut(w, 1, 1);
        MSG_BitWriterPut(w, static_cast<uint32_t>(toW), field->bits);
      }
    }
  }
}

// Most bits an entity delta with lc fields can take: the number, two flags
// and the field count, and per field three flags and a value of four codes.
static int Delta_EntityMaxBits(int lc) {
  // The number is 10 bits, that is 2 raw bits and one code, and the count is one code. If the
  // longest code had 12 bits, a delta with lc = 2 would be bounded by 28 + 2 * 51 = 130 bits. The
  // bound must not fall below the real size, because the append calls that rely on it do not check
  // for room.
  const int code = msgHuffTables.maxLength;
  return 2 + code + 2 + code + lc * (3 + 4 * code);
}

// The same bits as Delta_PutEntity once the room for all of them is known:
// the flags ahead of a value go out with it.
static void Delta_AppendEntity(msgBitWriter_t *w, const entityState_t *to, int lc, const uint64_t changed[2]) {
  // Precondition: the caller has reserved Delta_EntityMaxBits(lc) bits or supplies a buffer large
  // enough.
  MSG_BitWriterAppend(w, static_cast<uint32_t>(to->number), ENTNUM_BITS);
  if (lc == 0) {
    MSG_BitWriterAppendRaw(w, 0, 2);  // not removed, no fields
    return;
  }
  // Raw bits leave lowest first, so 2 in two bits is a 0 followed by a 1. The other flag constants
  // read the same way: 1 in two bits is changed and then zero, and 3 in three bits is 1, 1, 0, the
  // last being the short float form.
  MSG_BitWriterAppendRaw(w, 2, 2);  // not removed, fields follow
  MSG_BitWriterAppend(w, static_cast<uint32_t>(lc), 8);
  int next = 0;
  for (int k = 0; k < 2; k++) {
    for (uint64_t m = changed[k]; m; m &= m - 1) {
      const int i = k * 64 + __builtin_ctzll(m);
      const netField_t *field = &entityStateFields[i];
      // the unchanged fields before it, one zero bit each
      for (int zeros = i - next; zeros > 0; zeros -= 56) {
        // MSG_BitWriterAppendRaw takes at most 57 bits in one call, and a gap can be longer: 70
        // unchanged fields go out as 56 and then 14.
        MSG_BitWriterAppendRaw(w, 0, zeros < 56 ? zeros : 56);
      }
      next = i + 1;
      const int32_t toW = Delta_Word(to, field->offset);
      int trunc;
      if (field->bits == 0) {
        if (Delta_WordToFloat(toW) == 0.0f) {
          MSG_BitWriterAppendRaw(w, 1, 2);  // changed, zero
        } else if (Delta_SmallIntegral(Delta_WordToFloat(toW), &trunc)) {
          // changed, non-zero, small integral
          MSG_BitWriterAppendFlagged(w, 3, 3, static_cast<uint32_t>(trunc + FLOAT_INT_BIAS), FLOAT_INT_BITS);
        } else {
          MSG_BitWriterAppendFlagged(w, 7, 3, static_cast<uint32_t>(toW), 32);  // changed, non-zero, full float
        }
      } else if (toW == 0) {
        MSG_BitWriterAppendRaw(w, 1, 2);  // changed, zero
      } else {
        MSG_BitWriterAppendFlagged(w, 3, 2, static_cast<uint32_t>(toW), field->bits);  // changed, non-zero
      }
    }
  }
}

// The bits of an entity delta depend only on the entity's number, the fields
// that changed and their new values, and a frame's snapshots repeat the same
// delta for every client that sees the entity: the last delta of each entity
// number is kept (when it is short) and its bits are reused.
enum {
  // Larger deltas bypass the cache. Seven chunks give 392 bits, and a chunk of 56 bits is exactly
  // 7 bytes and still fits one raw append.
  DELTA_CACHE_FIELDS = 6,
  DELTA_CACHE_CHUNKS = 7,  // of 56 bits
  DELTA_CACHE_BITS = DELTA_CACHE_CHUNKS * 56,
};
// An entry holds everything that decides the bits apart from the entity number, which is its
// index. lc is not kept because it follows from the changed masks. The chunks contain finished
// Huffman codes, so they are valid only as long as the code tables stay the same.
struct deltaEntityCache_t {
  uint64_t changed[2];
  int32_t values[DELTA_CACHE_FIELDS];  // of the changed fields, in order
  uint64_t chunks[DELTA_CACHE_CHUNKS];
  int nbits;  // 0: empty
};
// One entry per possible entity number, 1024 in all. It starts zeroed, hence empty, and a new
// delta for a number overwrites the previous one.
static deltaEntityCache_t deltaEntityCache[1 << ENTNUM_BITS];

// The new values of the changed fields, or -1 when there are too many.
static int Delta_ChangedValues(const entityState_t *to, const uint64_t changed[2], int32_t *values) {
  int count = 0;
  for (int k = 0; k < 2; k++) {
    for (uint64_t m = changed[k]; m; m &= m - 1) {
      // Reached when a seventh changed field turns up. The values stored so far are then
      // meaningless to the caller, which writes the delta without the cache.
      if (count == DELTA_CACHE_FIELDS) return -1;
      values[count++] = Delta_Word(to, entityStateFields[k * 64 + __builtin_ctzll(m)].offset);
    }
  }
  return count;
}

// Delta_AppendEntity through the cache of entity deltas.
static void Delta_AppendEntityCached(msgBitWriter_t *w, const entityState_t *to, int lc, const uint64_t changed[2]) {
  int32_t values[DELTA_CACHE_FIELDS];
  const int count = Delta_ChangedValues(to, changed, values);
  if (count < 0) {
    Delta_AppendEntity(w, to, lc, changed);
    return;
  }
  // The index is not checked here; MSG_WriteDeltaEntity has already refused numbers outside 0 to
  // 1023.
  deltaEntityCache_t *c = &deltaEntityCache[to->number];
  // The stored bits are reused only when the same fields changed to the same raw words. The old
  // values do not matter, as they are not part of the delta. A forced delta without changes has a
  // count of 0, so its empty value list matches and the masks decide.
  if (c->nbits && c->changed[0] == changed[0] && c->changed[1] == changed[1] &&
      memcmp(c->values, values, sizeof(values[0]) * count) == 0) {
    int left = c->nbits;
    // An entry of 130 bits is appended as 56, 56 and 18.
    for (int i = 0; left > 0; i++, left -= 56) MSG_BitWriterAppendRaw(w, c->chunks[i], left < 56 ? left : 56);
    return;
  }
  // Too long to keep at its longest: written straight away.
  const int code = msgHuffTables.maxLength;
  // The same bound as Delta_EntityMaxBits, but tighter: unchanged fields count as one bit each.
  // With 12-bit codes, lc = 10 and 4 changed fields it gives 28 + 6 + 4 * 51 = 238, which fits
  // into 392.
  if (2 + code + 2 + code + (lc - count) + count * (3 + 4 * code) > DELTA_CACHE_BITS) {
    Delta_AppendEntity(w, to, lc, changed);
    return;
  }
  // Written aside first and kept, then copied.
  byte aside[DELTA_CACHE_BITS / 8 + 8] = {};
  // A writer without a message behind it. Only the append and flush calls may be used on it,
  // because a failed put or MSG_BitWriterEnd would write through the null msg pointer.
  msgBitWriter_t a = {};
  a.data = aside;
  a.size = sizeof(aside);
  a.limit = sizeof(aside) * 8;
  a.wrote = true;
  Delta_AppendEntity(&a, to, lc, changed);
  // Moves the last pending bits into the buffer; until then both a.pos and the bytes would fall
  // short of the full delta.
  MSG_BitWriterFlush(&a);
  c->changed[0] = changed[0];
  c->changed[1] = changed[1];
  memcpy(c->values, values, sizeof(values[0]) * count);
  c->nbits = a.pos;
  for (int i = 0; i < DELTA_CACHE_CHUNKS; i++) {
    uint64_t word;
    memcpy(&word, aside + 7 * i, sizeof(word));
    // Chunk i begins at byte 7 * i, and the mask removes the extra byte that the 8-byte load
    // brings along. Unused bits of the last chunk are 0 because the buffer starts zeroed. Both
    // matter, since MSG_BitWriterAppendRaw ORs its argument in without masking it to the given
    // length.
    c->chunks[i] = word & ((1ull << 56) - 1u);
  }
  int left = c->nbits;
  for (int i = 0; left > 0; i++, left -= 56) MSG_BitWriterAppendRaw(w, c->chunks[i], left < 56 ? left : 56);
}

// Kept out of line: the common case, no change, returns without its set-up.
static __attribute__((noinline)) void Delta_WriteEntity(msg_t *msg, const entityState_t *to,
                                                        const uint64_t words[2], int force);

// Without force an unchanged entity writes nothing at all, not even its number; with force it
// writes the number and two 0 bits. A null `to` writes the old number and a 1 for removal, and two
// null records write nothing.
void MSG_WriteDeltaEntity(msg_t *msg, const entityState_t *from, const entityState_t *to,
                          int force) {
  if (!to) {
    if (!from) return;
    int shownet = Delta_ShowNet();
    // Level -1 traces entities alone and -2 player states alone; levels of 2 and above trace both.
    if (shownet >= 2 || shownet == -1) {
      Com_Print("W|%3i: #%-3i remove\n", msg->cursize, from->number);
    }
    MSG_WriteBits(msg, from->number, ENTNUM_BITS);
    MSG_WriteBits(msg, 1, 1);
    return;
  }
  // The number has to fit its 10 wire bits and also indexes the delta cache, so it is checked
  // before either use.
  if (to->number < 0 || to->number >= (1 << ENTNUM_BITS)) {
    Com_RaiseError(ERRK_FATAL, "MSG_WriteDeltaEntity: Bad entity number: %i", to->number);
  }
  if (!from) from = &deltaNullEntity;

  // Most entities of a snapshot did not change since the frame it is based on.
  uint64_t words[2];
  Delta_EntityWordDiff(from, to, words);
  if (!(words[0] | words[1]) && !force) return;
  Delta_WriteEntity(msg, to, words, force);
}

// A delta of differing words, or a forced one.
static void Delta_WriteEntity(msg_t *msg, const entityState_t *to, const uint64_t words[2], int force) {
  uint64_t changed[2];
  int lc = Delta_EntityChanges(words, changed);
  // Differing words need not mean changed fields: if only the entity number differs, lc stays 0
  // and an unforced call writes nothing.
  if (lc == 0 && !force) return;

  msgBitWriter_t w;
  MSG_BitWriterBegin(&w, msg);
  // The reservation uses the worst case, so it can fail near the end of a buffer although the
  // delta would fit; the checked version then writes the same bits one put at a time. It also
  // fails in byte mode. A successful reservation must be followed by at least one value, and the
  // entity number is that value.
  if (MSG_BitWriterReserve(&w, Delta_EntityMaxBits(lc))) {
    Delta_AppendEntityCached(&w, to, lc, changed);
  } else {
    Delta_PutEntity(&w, to, lc, changed);
  }
  MSG_BitWriterEnd(&w);
}

// Expects the message to stand just after the entity number. `to` may be the same record as
// `from`, and otherwise needs no set-up, because fields without a new value are copied over one by
// one.
void MSG_ReadDeltaEntity(msg_t *msg, const entityState_t *from, entityState_t *to, int number) {
  if (number < 0 || number >= (1 << ENTNUM_BITS)) {
    Com_RaiseError(ERRK_DROP, "Bad delta entity number: %i", number);
  }
  if (!from) from = &deltaNullEntity;

  int shownet = Delta_ShowNet();
  int print = shownet >= 2 || shownet == -1;
  int startBit = Delta_TracePos(msg->readcount, msg->bit);

  if (MSG_ReadBits(msg, 1) == 1) {
    // A removed entity is recognised by its number, ENTNUM_NONE (1023), in an otherwise zeroed
    // record.
    memset(to, 0, sizeof(*to));
    to->number = ENTNUM_NONE;
    if (print) Com_Print("%3i: #%-3i remove\n", msg->readcount, number);
    return;
  }
  if (MSG_ReadBits(msg, 1) == 0) {
    if (to != from) *to = *from;
    to->number = number;
    return;
  }

  int lc = MSG_ReadByte(msg);
  // MSG_ReadByte gives -1 past the end of the message, which is treated as no fields. A count
  // above the table size is cut to it, so the loop stays within the table.
  if (lc < 0) lc = 0;
  if (lc > MAX_ENTITYSTATE_FIELDS) lc = MAX_ENTITYSTATE_FIELDS;

  if (print) Com_Print("%3i: #%-3i ", msg->readcount, number);
  // The number is not among the table rows, so the field loops would leave it unset.
  to->number = number;

  int i = 0;
  for (; i < lc; i++) {
    const netField_t *field = &entityStateFields[i];
    if (!MSG_ReadBits(msg, 1)) {
      Delta_SetWord(to, field->offset, Delta_Word(from, field->offset));
      continue;
    }
    int32_t word;
    if (field->bits == 0) {
      // Entity floats carry a zero flag ahead of the form flag that Delta_ReadFloat expects.
      // Player state floats have no such flag.
      if (MSG_ReadBits(msg, 1) == 0) {
        word = 0;
      } else {
        word = Delta_ReadFloat(msg, field, print);
      }
    } else if (MSG_ReadBits(msg, 1) == 0) {
      word = 0;
    } else {
      word = MSG_ReadBits(msg, field->bits);
      if (print) Com_Print("%s:%i ", field->name, word);
    }
    Delta_SetWord(to, field->offset, word);
  }
  // Rows from lc on were not mentioned in the message and keep their old values.
  for (; i < MAX_ENTITYSTATE_FIELDS; i++) {
    const netField_t *field = &entityStateFields[i];
    Delta_SetWord(to, field->offset, Delta_Word(from, field->offset));
  }

  if (print) {
    int endBit = Delta_TracePos(msg->readcount, msg->bit);
    Com_Print(" (%i bits)\n", endBit - startBit);
  }
}

// ------------------------------------------------------------ player states

// Array groups of 16 entries, each sent as a mask and its changed entries.
static int Delta_ArrayMask(const int32_t *from, const int32_t *to) {
  int mask = 0;
  for (int i = 0; i < 16; i++) {
    // If entries 0 and 5 differ, the mask is 1 + 32 = 33.
    if (from[i] != to[i]) mask |= 1 << i;
  }
  return mask;
}

// Sends a single 0 for an unchanged group, otherwise a 1, the 16-bit mask and the changed entries
// in ascending order. With mask 33 that means to[0] and then to[5]. Entries of 16 bits lose their
// upper half here.
static void Delta_WriteGroup(msg_t *msg, int mask, const int32_t *to, int entryBits) {
  if (!mask) {
    MSG_WriteBits(msg, 0, 1);
    return;
  }
  MSG_WriteBits(msg, 1, 1);
  MSG_WriteShort(msg, mask);
  for (int i = 0; i < 16; i++) {
    if (mask & (1 << i)) MSG_WriteBits(msg, to[i], entryBits);
  }
}

// Entries without a mask bit are left alone, so `to` must already hold the old values;
// MSG_ReadDeltaPlayerstate copies them first.
static void Delta_ReadGroup(msg_t *msg, int32_t *to, int entryBits, const char *name,
                            int print) {
  if (!MSG_ReadBits(msg, 1)) return;
  if (print) Com_Print("%s ", name);
  // The mask arrives sign-extended, which does no harm as only bits 0 to 15 are tested. Past the
  // end of the message it is -1, so all 16 entries are read and each becomes -1.
  int mask = MSG_ReadShort(msg);
  for (int i = 0; i < 16; i++) {
    if (mask & (1 << i)) {
      // 16-bit entries are sign-extended: -1 survives the trip, but 40000 comes back as -25536.
      to[i] = entryBits == 32 ? MSG_ReadLong(msg) : MSG_ReadShort(msg);
    }
  }
}

// Unlike an entity, a player state is written even when nothing changed: a zero field count
// followed by six 0 flags, one for the first four arrays, one for ammo and four for ammoclip. Each
// write checks its own room, so a full message shows only in its overflowed flag.
void MSG_WriteDeltaPlayerstate(msg_t *msg, const playerState_t *from, const playerState_t *to) {
  if (!from) from = &deltaNullPlayer;

  int shownet = Delta_ShowNet();
  int print = shownet >= 2 || shownet == -2;
  int startBit = Delta_TracePos(msg->cursize, msg->bit);
  if (print) Com_Print("W|%3i: playerstate ", msg->cursize);

  int lc = 0;
  for (int i = 0; i < MAX_PLAYERSTATE_FIELDS; i++) {
    netField_t *field = &playerStateFields[i];
    if (Delta_Word(from, field->offset) != Delta_Word(to, field->offset)) {
      // The loop runs upwards, so the last assignment leaves the number of the highest changed
      // field.
      lc = i + 1;
      field->used++;
    }
  }

  MSG_WriteByte(msg, lc);
  for (int i = 0; i < lc; i++) {
    const netField_t *field = &playerStateFields[i];
    int32_t toW = Delta_Word(to, field->offset);
    if (Delta_Word(from, field->offset) == toW) {
      MSG_WriteBits(msg, 0, 1);
      continue;
    }
    MSG_WriteBits(msg, 1, 1);
    if (field->bits == 0) {
      // No zero shortcut here: 0.0 goes out as a 0 flag and the biased value 4096.
      Delta_WriteFloat(msg, toW);
    } else {
      MSG_WriteBits(msg, toW, field->bits);
    }
  }

  int statsbits = Delta_ArrayMask(from->stats, to->stats);
  int persistantbits = Delta_ArrayMask(from->persistant, to->persistant);
  int holdablebits = Delta_ArrayMask(from->holdable, to->holdable);
  int powerupbits = Delta_ArrayMask(from->powerups, to->powerups);
  // One flag covers all four arrays, so in the usual layout their individual flags appear only
  // when at least one of them changed.
  if (statsbits || persistantbits || holdablebits || powerupbits) {
    MSG_WriteBits(msg, 1, 1);
    Delta_WriteGroup(msg, statsbits, to->stats, 16);
    Delta_WriteGroup(msg, persistantbits, to->persistant, 16);
    Delta_WriteGroup(msg, holdablebits, to->holdable, 16);
    Delta_WriteGroup(msg, powerupbits, to->powerups, 32);
  } else {
    MSG_WriteBits(msg, 0, 1);
  }

  int ammobits[4];
  int anyAmmo = 0;
  for (int j = 0; j < 4; j++) {
    // The 64 ammo entries are handled as four groups of 16, because a mask holds 16 entries. All
    // four masks are computed first, as the shared flag has to precede them.
    ammobits[j] = Delta_ArrayMask(from->ammo + 16 * j, to->ammo + 16 * j);
    anyAmmo |= ammobits[j];
  }
  if (anyAmmo) {
    MSG_WriteBits(msg, 1, 1);
    for (int j = 0; j < 4; j++) Delta_WriteGroup(msg, ammobits[j], to->ammo + 16 * j, 16);
  } else {
    MSG_WriteBits(msg, 0, 1);
  }

  for (int j = 0; j < 4; j++) {
    int clipbits = Delta_ArrayMask(from->ammoclip + 16 * j, to->ammoclip + 16 * j);
    // The clip groups have no shared flag, so their four group flags are present in each player
    // state.
    Delta_WriteGroup(msg, clipbits, to->ammoclip + 16 * j, 16);
  }

  if (print) {
    int endBit = Delta_TracePos(msg->cursize, msg->bit);
    Com_Print(" (%i bits)\n", endBit - startBit);
  }
}

void MSG_ReadDeltaPlayerstate(msg_t *msg, const playerState_t *from, playerState_t *to) {
  if (!from) from = &deltaNullPlayer;
  // The whole old record is copied first, so fields and array entries that the message does not
  // mention already hold the right values. The copy is skipped when both pointers name the same
  // record.
  if (to != from) *to = *from;

  int shownet = Delta_ShowNet();
  int print = shownet >= 2 || shownet == -2;
  int printArrays = shownet == 4;
  int startBit = Delta_TracePos(msg->readcount, msg->bit);
  if (print) Com_Print("%3i: playerstate ", msg->readcount);

  int lc = MSG_ReadByte(msg);
  if (lc < 0) lc = 0;
  // A count beyond the table ends in an error here, whereas the entity reader cuts it down.
  if (lc > MAX_PLAYERSTATE_FIELDS) {
    Com_RaiseError(ERRK_DROP, "MSG_ReadDeltaPlayerstate: bad field count %i", lc);
  }

  for (int i = 0; i < lc; i++) {
    const netField_t *field = &playerStateFields[i];
    if (!MSG_ReadBits(msg, 1)) continue;
    int32_t word;
    if (field->bits == 0) {
      word = Delta_ReadFloat(msg, field, print);
    } else {
      word = MSG_ReadBits(msg, field->bits);
      if (print) Com_Print("%s:%i ", field->name, word);
    }
    Delta_SetWord(to, field->offset, word);
  }

  if (MSG_ReadBits(msg, 1)) {
    Delta_ReadGroup(msg, to->stats, 16, "PS_STATS", printArrays);
    Delta_ReadGroup(msg, to->persistant, 16, "PS_PERSISTANT", printArrays);
    Delta_ReadGroup(msg, to->holdable, 16, "PS_HOLDABLE", printArrays);
    Delta_ReadGroup(msg, to->powerups, 32, "PS_POWERUPS", printArrays);
  }
  if (MSG_ReadBits(msg, 1)) {
    for (int j = 0; j < 4; j++) Delta_ReadGroup(msg, to->ammo + 16 * j, 16, "PS_AMMO", printArrays);
  }
  for (int j = 0; j < 4; j++) {
    Delta_ReadGroup(msg, to->ammoclip + 16 * j, 16, "PS_AMMOCLIP", printArrays);
  }

  if (print) {
    int endBit = Delta_TracePos(msg->readcount, msg->bit);
    Com_Print(" (%i bits)\n", endBit - startBit);
  }
}

// ------------------------------------------------------------ user commands

// mask[n] = (2 << n) - 1: a field of n bits takes the key's low n + 1 bits.
static const uint32_t kbitmask[32] = {
    0x00000001, 0x00000003, 0x00000007, 0x0000000F, 0x0000001F, 0x0000003F, 0x0000007F,
    0x000000FF, 0x000001FF, 0x000003FF, 0x000007FF, 0x00000FFF, 0x00001FFF, 0x00003FFF,
    0x00007FFF, 0x0000FFFF, 0x0001FFFF, 0x0003FFFF, 0x0007FFFF, 0x000FFFFF, 0x001FFFFF,
    0x003FFFFF, 0x007FFFFF, 0x00FFFFFF, 0x01FFFFFF, 0x03FFFFFF, 0x07FFFFFF, 0x0FFFFFFF,
    0x1FFFFFFF, 0x3FFFFFFF, 0x7FFFFFFF, 0xFFFFFFFF,
};

// The flag that tells whether a value follows is sent plain; only the value is combined with the
// key. MSG_WriteBits keeps just the low `bits` bits of the result.
static void Delta_WriteKeyed(msg_t *msg, uint32_t key, int32_t oldV, int32_t newV, int bits) {
  if (oldV == newV) {
    MSG_WriteBits(msg, 0, 1);
    return;
  }
  MSG_WriteBits(msg, 1, 1);
  MSG_WriteBits(msg, static_cast<int>(key ^ static_cast<uint32_t>(newV)), bits);
}

static int32_t Delta_ReadKeyed(msg_t *msg, uint32_t key, int32_t oldV, int bits) {
  if (!MSG_ReadBits(msg, 1)) return oldV;
  uint32_t v = static_cast<uint32_t>(MSG_ReadBits(msg, bits));
  // The mask is one bit wider than the field, so one extra key bit can remain above the value.
  // With key 15, the 3-bit value 5 is sent as 2, and 2 ^ 15 gives 13; the caller's & 7 brings back
  // 5. The casts to 8-bit types do the same for the 8-bit fields.
  return static_cast<int32_t>(v ^ (key & kbitmask[bits]));
}

static bool Delta_UsercmdRestEqual(const usercmd_t *a, const usercmd_t *b) {
  // Has to cover each member that is sent with the key. A member left out here would not be
  // transmitted when it is the only one that changed.
  return a->angles[0] == b->angles[0] && a->angles[1] == b->angles[1] &&
         a->angles[2] == b->angles[2] && a->forwardMove == b->forwardMove &&
         a->rightMove == b->rightMove && a->upMove == b->upMove &&
         a->buttons == b->buttons && a->buttons2 == b->buttons2 &&
         a->cgameValue == b->cgameValue && a->cgameValue2 == b->cgameValue2 &&
         a->doubleTap == b->doubleTap && a->cgameValue3 == b->cgameValue3;
}

void MSG_WriteDeltaUsercmdKey(msg_t *msg, int key, const usercmd_t *from, const usercmd_t *to) {
  // Subtracting as unsigned keeps a wrap of the time defined. Going from 1000 to 1050 sends a 1
  // and the difference 50 in 8 bits; going from 1000 to 1300 sends a 0 and the full time.
  int32_t delta = static_cast<int32_t>(static_cast<uint32_t>(to->serverTime) -
                                       static_cast<uint32_t>(from->serverTime));
  if (delta < 256) {
    MSG_WriteBits(msg, 1, 1);
    MSG_WriteBits(msg, delta, 8);
  } else {
    MSG_WriteBits(msg, 0, 1);
    MSG_WriteBits(msg, to->serverTime, 32);
  }

  // When only the time changed, one 0 bit ends the command, and the reader keeps its copy of the
  // old values.
  if (Delta_UsercmdRestEqual(from, to)) {
    MSG_WriteBits(msg, 0, 1);
    return;
  }
  MSG_WriteBits(msg, 1, 1);

  // The new server time is mixed into the key, so the time must come before the keyed values: the
  // reader needs it to form the same key.
  uint32_t k = static_cast<uint32_t>(key) ^ static_cast<uint32_t>(to->serverTime);
  Delta_WriteKeyed(msg, k, from->angles[0], to->angles[0], 16);
  Delta_WriteKeyed(msg, k, from->angles[1], to->angles[1], 16);
  Delta_WriteKeyed(msg, k, from->angles[2], to->angles[2], 16);
  Delta_WriteKeyed(msg, k, from->forwardMove, to->forwardMove, 8);
  Delta_WriteKeyed(msg, k, from->rightMove, to->rightMove, 8);
  Delta_WriteKeyed(msg, k, from->upMove, to->upMove, 8);
  Delta_WriteKeyed(msg, k, from->buttons, to->buttons, 8);
  Delta_WriteKeyed(msg, k, from->buttons2, to->buttons2, 8);
  Delta_WriteKeyed(msg, k, from->cgameValue, to->cgameValue, 8);
  Delta_WriteKeyed(msg, k, from->cgameValue2, to->cgameValue2, 8);
  Delta_WriteKeyed(msg, k, from->doubleTap, to->doubleTap, 3);
  Delta_WriteKeyed(msg, k, from->cgameValue3, to->cgameValue3, 8);
}

void MSG_ReadDeltaUsercmdKey(msg_t *msg, int key, const usercmd_t *from, usercmd_t *to) {
  if (to != from) *to = *from;
  if (MSG_ReadBits(msg, 1)) {
    // The old time is read before the new one is stored, so this also works when both pointers
    // name the same record.
    to->serverTime = static_cast<int32_t>(static_cast<uint32_t>(from->serverTime) +
                                          static_cast<uint32_t>(MSG_ReadBits(msg, 8)));
  } else {
    to->serverTime = MSG_ReadBits(msg, 32);
  }
  if (!MSG_ReadBits(msg, 1)) return;

  uint32_t k = static_cast<uint32_t>(key) ^ static_cast<uint32_t>(to->serverTime);
  to->angles[0] = Delta_ReadKeyed(msg, k, from->angles[0], 16);
  to->angles[1] = Delta_ReadKeyed(msg, k, from->angles[1], 16);
  to->angles[2] = Delta_ReadKeyed(msg, k, from->angles[2], 16);
  to->forwardMove = static_cast<int8_t>(Delta_ReadKeyed(msg, k, from->forwardMove, 8));
  to->rightMove = static_cast<int8_t>(Delta_ReadKeyed(msg, k, from->rightMove, 8));
  to->upMove = static_cast<int8_t>(Delta_ReadKeyed(msg, k, from->upMove, 8));
  to->buttons = static_cast<uint8_t>(Delta_ReadKeyed(msg, k, from->buttons, 8));
  to->buttons2 = static_cast<uint8_t>(Delta_ReadKeyed(msg, k, from->buttons2, 8));
  to->cgameValue = static_cast<uint8_t>(Delta_ReadKeyed(msg, k, from->cgameValue, 8));
  to->cgameValue2 = static_cast<uint8_t>(Delta_ReadKeyed(msg, k, from->cgameValue2, 8));
  // The mask removes the extra key bit that Delta_ReadKeyed may leave above the three bits of the
  // value.
  to->doubleTap = static_cast<uint8_t>(Delta_ReadKeyed(msg, k, from->doubleTap, 3) & 7);
  to->cgameValue3 = static_cast<uint8_t>(Delta_ReadKeyed(msg, k, from->cgameValue3, 8));
}

// ------------------------------------------------------------ priorities

static void Delta_PrintByPriority(const netField_t *fields, int count, const char *title,
                                  const char *header, bool playerState) {
  // Sized for the larger of the two tables; count must not exceed it.
  int order[MAX_PLAYERSTATE_FIELDS];
  for (int i = 0; i < count; i++) order[i] = i;
  // Sorts row indices rather than the table, whose order the wire format depends on. The sort is
  // stable, so rows with equal counters, including unused ones, keep their table order.
  std::stable_sort(order, order + count,
                   [fields](int a, int b) { return fields[a].used > fields[b].used; });
  Com_Print("%s", title);
  Com_Print("%s", header);
  for (int i = 0; i < count; i++) {
    if (playerState) {
      Com_Print("{ PSF(%s), %i },\n", fields[order[i]].name, fields[order[i]].bits);
    } else {
      Com_Print("{ NETF (%s), %i },\n", fields[order[i]].name, fields[order[i]].bits);
    }
  }
  Com_Print("};\n");
}

// The counters grow while deltas are written, so a process that has written no entity deltas
// prints the rows in table order. The printout does not change the table.
void MSG_PrioritiseEntitystateFields(void) {
  Delta_PrintByPriority(entityStateFields, MAX_ENTITYSTATE_FIELDS,
                        "Entitystate fields in order of priority\n",
                        "netField_t entityStateFields[] = {\n", false);
}

void MSG_PrioritisePlayerStateFields(void) {
  Delta_PrintByPriority(playerStateFields, MAX_PLAYERSTATE_FIELDS,
                        "Playerstate fields in order of priority\n",
                        "netField_t playerStateFields[] = {\n", true);
}
