// The structure reader: fields by table in any order, arrays, nested
// records, characters, strings, and the range and type errors of numbers.
#include "botlib/bl_struct.h"
#include "support/bl_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

using ::testing::HasSubstr;

namespace {

// The nested record, reached both as a single member and as the element of an array.
struct inner_t {
  int a;
  float b;
};

// The record the tests read into, with a member for each kind of field the table describes. A
// member that the text doesn't name keeps the fill pattern that Read puts there.
struct record_t {
  char c;
  unsigned char uc;
  int i;
  int bounded;
  float f;
  float fb;
  char name[MAX_STRINGFIELD];
  int list[3];
  inner_t inner;
  inner_t pair[2];
};

// Each row holds the name, the offset in the record, the type with its flags, the array length,
// the lower and upper limits, and the layout of a nested record. The row with a null name ends the
// table.
const StructField innerFields[] = {
    {"a", offsetof(inner_t, a), FIELD_INT, 0, 0, 0, nullptr},
    {"b", offsetof(inner_t, b), FIELD_FLOAT, 0, 0, 0, nullptr},
    {nullptr, 0, 0, 0, 0, 0, nullptr},
};
const StructLayout innerLayout = {sizeof(inner_t), innerFields};

// The limits count only in rows flagged FIELD_BOUNDED; the other rows leave them 0. The upper
// limit 10.9 on an int field takes effect as 10, so 10 is accepted and 11 refused. FIELD_UNSIGNED
// moves the range of a character from [-128, 127] to [0, 255]. The "nolayout" row has no layout on
// purpose, to reach the reader's own error for such a table.
const StructField recordFields[] = {
    {"c", offsetof(record_t, c), FIELD_CHAR, 0, 0, 0, nullptr},
    {"uc", offsetof(record_t, uc), FIELD_CHAR | FIELD_UNSIGNED, 0, 0, 0, nullptr},
    {"i", offsetof(record_t, i), FIELD_INT, 0, 0, 0, nullptr},
    {"bounded", offsetof(record_t, bounded), FIELD_INT | FIELD_BOUNDED, 0, -5, 10.9f, nullptr},
    {"f", offsetof(record_t, f), FIELD_FLOAT, 0, 0, 0, nullptr},
    {"fb", offsetof(record_t, fb), FIELD_FLOAT | FIELD_BOUNDED, 0, 0, 1, nullptr},
    {"name", offsetof(record_t, name), FIELD_STRING, 0, 0, 0, nullptr},
    {"list", offsetof(record_t, list), FIELD_INT | FIELD_ARRAY, 3, 0, 0, nullptr},
    {"inner", offsetof(record_t, inner), FIELD_STRUCT, 0, 0, 0, &innerLayout},
    {"pair", offsetof(record_t, pair), FIELD_STRUCT | FIELD_ARRAY, 2, 0, 0, &innerLayout},
    {"nolayout", 0, FIELD_STRUCT, 0, 0, 0, nullptr},
    {nullptr, 0, 0, 0, 0, 0, nullptr},
};
const StructLayout recordLayout = {sizeof(record_t), recordFields};

class StructTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { bltest::Boot(); }

  // Reads one block from the text into a record filled with 0x55 bytes.
  int Read(const std::string &text, record_t *record, std::string *printed = nullptr) {
    bltest::WriteFile("botfiles/struct.c", text);
    // A fill other than zero lets a test tell a field the reader left alone from one it set to 0.
    memset(record, 0x55, sizeof(*record));
    int ok = 0;
    std::string out = comtest::CapturePrints([&] {
      // The base folder is changed for the load only and cleared straight after it, so that later
      // loads don't start from botfiles.
      Script_SetBaseFolder("botfiles");
      PCSource *source = PC_LoadSourceFile("struct.c");
      Script_SetBaseFolder("");
      // The record is passed as bytes because the table's offsets are added to its start. The
      // layout given here must therefore be the one that describes record_t.
      ok = ReadStructure(source, &recordLayout, (char *)record);
      PC_FreeSource(source);
    });
    if (printed) *printed = out;
    return ok;
  }
};

// Covers the conversions between token and field too: the integer 2 fills a float, a quoted
// character fills a char, and a minus sign is taken before integers and floats alike. The nested
// block gives b before a.
TEST_F(StructTest, FieldsInAnyOrderFillOnlyWhatIsGiven) {
  record_t r;
  ASSERT_TRUE(Read("{ f 2 name \"bob\" c 'x' i -40 uc 200 fb 0.5 inner { b -2 a 7 } }", &r));
  EXPECT_EQ(r.c, 'x');
  EXPECT_EQ(r.uc, 200);
  EXPECT_EQ(r.i, -40);
  EXPECT_FLOAT_EQ(r.f, 2.0f);
  EXPECT_FLOAT_EQ(r.fb, 0.5f);
  EXPECT_STREQ(r.name, "bob");
  EXPECT_EQ(r.inner.a, 7);
  EXPECT_FLOAT_EQ(r.inner.b, -2.0f);
  // The fill pattern seen as an int, to compare with fields that the text didn't mention.
  int untouched;
  memset(&untouched, 0x55, sizeof(untouched));
  EXPECT_EQ(r.bounded, untouched);
  EXPECT_EQ(r.list[0], untouched);

  // A character field also takes a number, which is stored as the character code: 65 becomes 'A'.
  ASSERT_TRUE(Read("{ c 65 }", &r));
  EXPECT_EQ(r.c, 'A');
}

TEST_F(StructTest, Arrays) {
  record_t r;
  ASSERT_TRUE(Read("{ list { 1, 2, 3 } i 4 }", &r));
  EXPECT_EQ(r.list[0], 1);
  EXPECT_EQ(r.list[2], 3);
  EXPECT_EQ(r.i, 4);

  // An array may hold fewer elements than its row allows, even none. Reading "i 4" afterwards
  // shows that the reader stopped exactly behind the array's closing brace.
  ASSERT_TRUE(Read("{ list { } i 4 }", &r));
  EXPECT_EQ(r.i, 4);

  ASSERT_TRUE(Read("{ list { 9 } }", &r));
  EXPECT_EQ(r.list[0], 9);

  // Each element of an array of records has its own braces and may leave out fields, as the first
  // one does with b.
  ASSERT_TRUE(Read("{ pair { { a 1 }, { a 2 b 0.5 } } }", &r));
  EXPECT_EQ(r.pair[0].a, 1);
  EXPECT_EQ(r.pair[1].a, 2);
  EXPECT_FLOAT_EQ(r.pair[1].b, 0.5f);

  std::string printed;
  // After an element only a comma or the closing brace will do, so the semicolon fails the whole
  // read.
  EXPECT_FALSE(Read("{ list { 1 ; 2 } }", &r, &printed));
  EXPECT_THAT(printed, HasSubstr("expected a comma, found ;"));
}

// The field holds 79 characters and the terminator. Longer text is cut without an error, so the
// read still succeeds.
TEST_F(StructTest, StringsAreCutTo79Characters) {
  record_t r;
  ASSERT_TRUE(Read("{ name \"" + std::string(100, 's') + "\" }", &r));
  EXPECT_EQ(std::string(r.name), std::string(79, 's'));
}

// Each text must make the read fail and also print the reason. An int field without limits of its
// own takes only the 16-bit range, although the member is wider, so 40000 is refused. In a bounded
// float field the token decides the wording: 1.5 is reported as a float out of range, 2 as an
// integer value out of range.
TEST_F(StructTest, Errors) {
  struct {
    const char *text;
    const char *error;
  } cases[] = {
      {"{ i 40000 }", "value 40000 out of range [-32768, 32767]"},
      {"{ i -40000 }", "value -40000 out of range [-32768, 32767]"},
      {"{ uc 256 }", "value 256 out of range [0, 255]"},
      {"{ uc - 1 }", "expected unsigned value, found -"},
      {"{ c 128 }", "value 128 out of range [-128, 127]"},
      {"{ bounded 11 }", "value 11 out of range [-5, 10]"},
      {"{ bounded -6 }", "value -6 out of range [-5, 10]"},
      {"{ i 1.5 }", "unexpected float"},
      {"{ fb 1.5 }", "float out of range [0.000000, 1.000000]"},
      {"{ fb 2 }", "value 2 out of range [0.000000, 1.000000]"},
      {"{ i + 1 }", "unexpected punctuation +"},
      {"{ i x }", "expected number, found x"},
      {"{ name bob }", "expected a string, found bob"},
      {"{ colour 1 }", "unknown structure field colour"},
      {"{ nolayout { } }", "BUG: no sub structure defined"},
      {"i 1 }", "expected {, found i"},
      {"{ i 1", "couldn't read expected token"},
      {"{ inner { a x } }", "expected number, found x"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    record_t r;
    std::string printed;
    EXPECT_FALSE(Read(c.text, &r, &printed));
    EXPECT_THAT(printed, HasSubstr(c.error));
  }
  // The other side of the errors above: limits are inclusive, so 10 passes where 11 failed, and a
  // float field without limits takes a negative number.
  record_t r;
  ASSERT_TRUE(Read("{ f -2 bounded 10 }", &r));
  EXPECT_FLOAT_EQ(r.f, -2.0f);
  EXPECT_EQ(r.bounded, 10);
}

}  // namespace
