/*
 * Feeds texts straight to parse_registry_file, without a file on disk, and checks what it accepts
 * and how it words a refusal. Two tables drive the parameterized tests: one pairs a text with the
 * registry it must give, the other with the full error message and position. A last test puts very
 * deep nesting into a member the reader skips. Together they fix the reader's rules, such as
 * strictness about record fields and leniency about unknown members.
 */
#include <gtest/gtest.h>

#include "library/store.h"

namespace {

using corvelle::library::InstalledGame;
using corvelle::library::Registry;

// The record that most accepted forms must produce, so differences in layout or notation show up
// as inequality.
const InstalledGame kDemo{"1", "g.exe", "/d"};

struct AcceptedCase {
  const char* name;
  friend void PrintTo(const AcceptedCase& c, std::ostream* os) { *os << c.name; }
  const char* text;
  Registry expected;
};

const AcceptedCase kAccepted[] = {
    {"Compact", R"({"a":{"version":"1","exe_relative_path":"g.exe","install_dir":"/d"}})", {{"a", kDemo}}},
    {"FreeWhitespaceAndOrder",
     "\r\n\t {  \"a\" :\t{ \"install_dir\" : \"/d\" ,\r\n \"version\":\"1\", "
     "\"exe_relative_path\"\n:\"g.exe\" } } \n\t",
     {{"a", kDemo}}},
    {"ExtraMembersIgnored",
     R"({"a":{"size":12.5e3,"version":"1","tags":["x",{"y":[null,true,false,-0.5]}],)"
     R"("exe_relative_path":"g.exe","note":"\ud800 lone","install_dir":"/d","n":null}})",
     {{"a", kDemo}}},
    {"ArrayOfThreeStrings", R"({"a":["1","g.exe","/d"]})", {{"a", kDemo}}},
    {"LaterDuplicateGameWins",
     R"({"a":{"version":"0","exe_relative_path":"old","install_dir":"/old"},"a":["1","g.exe","/d"]})",
     {{"a", kDemo}}},
    {"Empty", " {} \n", {}},
    {"Escapes",
     R"({"\u00e9\ud83c\udfae":{"version":"\"\\\/\b\f\n\r\t","exe_relative_path":"a\u0000b","install_dir":"é"}})",
     {{"\xC3\xA9\xF0\x9F\x8E\xAE", InstalledGame{"\"\\/\b\f\n\r\t", std::string("a\0b", 3), "\xC3\xA9"}}}},
    {"IdentifiersCompareExactly",
     R"({"Demo":["1","g.exe","/d"],"demo":["2","h.exe","/e"]})",
     {{"Demo", kDemo}, {"demo", InstalledGame{"2", "h.exe", "/e"}}}},
};

class RegistryAccepts : public ::testing::TestWithParam<AcceptedCase> {};

TEST_P(RegistryAccepts, Form) {
  auto parsed = corvelle::library::parse_registry_file(GetParam().text);
  ASSERT_TRUE(parsed) << parsed.error();
  // Compares whole registries, so an extra or missing game fails as well as a wrong field.
  EXPECT_EQ(*parsed, GetParam().expected);
}

// The lambda names each test after its case, so a failure shows which form broke instead of an
// index.
INSTANTIATE_TEST_SUITE_P(Inputs, RegistryAccepts, ::testing::ValuesIn(kAccepted),
                         [](const auto& test) { return std::string(test.param.name); });

// A wrong scalar is reported after it was read: {"a":1} gives column 6, the digit itself. A wrong
// object or array is reported before its opening bracket, so "[]" gives column 0. A missing field
// is noticed at the closing brace, which is column 7 for {"a":{}}.
struct RejectedCase {
  const char* name;
  friend void PrintTo(const RejectedCase& c, std::ostream* os) { *os << c.name; }
  // A view with its own length is needed because one case has a NUL byte after the document, which
  // a C string would cut off. That byte must count as trailing text.
  std::string_view text;
  const char* message;
};

// Each message carries the position the reader stopped at: lines from 1,
// columns in bytes consumed on the line.
const RejectedCase kRejected[] = {
    {"EmptyFile", "", "EOF while parsing a value at line 1 column 0"},
    {"OnlyWhitespace", " \n ", "EOF while parsing a value at line 2 column 1"},
    {"ByteOrderMark", "\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
    {"MissingField", "{\n  \"a\": {\n    \"version\": \"1\",\n    \"install_dir\": \"/d\"\n  }\n}",
     "missing field `exe_relative_path` at line 5 column 3"},
    {"EmptyRecord", R"({"a":{}})", "missing field `version` at line 1 column 7"},
    {"IntegerField", R"({"a":{"version":5,"exe_relative_path":"g","install_dir":"d"}})",
     "invalid type: integer `5`, expected a string at line 1 column 17"},
    {"NegativeField", R"({"a":{"version":-12})",
     "invalid type: integer `-12`, expected a string at line 1 column 19"},
    {"FloatField", R"({"a":{"version":1.5})",
     "invalid type: floating point `1.5`, expected a string at line 1 column 19"},
    {"ExponentField", R"({"a":{"version":1E2})",
     "invalid type: floating point `100.0`, expected a string at line 1 column 19"},
    {"NullField", R"({"a":{"version":null})", "invalid type: null, expected a string at line 1 column 20"},
    {"BooleanField", R"({"a":{"version":true})",
     "invalid type: boolean `true`, expected a string at line 1 column 20"},
    {"ObjectField", R"({"a":{"version":{}})", "invalid type: map, expected a string at line 1 column 16"},
    {"ArrayField", R"({"a":{"version":[]})", "invalid type: sequence, expected a string at line 1 column 16"},
    {"DuplicateField", R"({"a":{"version":"1","version":"2"}})",
     "duplicate field `version` at line 1 column 29"},
    {"RecordIsNumber", R"({"a":1})",
     "invalid type: integer `1`, expected struct InstalledGame at line 1 column 6"},
    {"RecordIsString", R"({"a":"x\"y"})",
     "invalid type: string \"x\\\"y\", expected struct InstalledGame at line 1 column 11"},
    {"ColumnsCountBytes", "{\"\xC3\xA9\":1}",
     "invalid type: integer `1`, expected struct InstalledGame at line 1 column 7"},
    {"TopLevelArray", "[]", "invalid type: sequence, expected a map at line 1 column 0"},
    {"TopLevelNull", "null", "invalid type: null, expected a map at line 1 column 4"},
    {"TopLevelString", R"("\u00e9")", "invalid type: string \"\xC3\xA9\", expected a map at line 1 column 8"},
    {"ShortArray", R"({"a":["1","g"]})",
     "invalid length 2, expected struct InstalledGame with 3 elements at line 1 column 14"},
    {"LongArray", R"({"a":["1","g","d","e"]})", "trailing characters at line 1 column 19"},
    {"TrailingCharacters", "{} x", "trailing characters at line 1 column 4"},
    {"SecondDocument", "{}\n{}", "trailing characters at line 2 column 1"},
    {"MissingColon", R"({"a" 1})", "expected `:` at line 1 column 6"},
    {"MissingComma", R"({"a":{"version":"1" "x"}})", "expected `,` or `}` at line 1 column 21"},
    {"TrailingCommaInRecord", R"({"a":{"version":"1",}})", "trailing comma at line 1 column 21"},
    {"TrailingCommaAtTop", R"({"a":["1","g","d"],})", "trailing comma at line 1 column 20"},
    {"KeyNotString", "{1:2}", "key must be a string at line 1 column 2"},
    {"UnclosedObject", R"({"a":{)", "EOF while parsing an object at line 1 column 6"},
    {"UnclosedTop", R"({"a":["1","g","d"])", "EOF while parsing an object at line 1 column 18"},
    {"UnclosedString", R"({"a":{"version":"1)", "EOF while parsing a string at line 1 column 18"},
    {"BadIdentInIgnored", R"({"a":{"x":tru}})", "expected ident at line 1 column 14"},
    {"TrailingCommaInIgnoredArray", R"({"a":{"x":[1,]}})", "expected value at line 1 column 14"},
    {"LeadingZero", R"({"a":{"x":01}})", "invalid number at line 1 column 12"},
    {"BareMinus", R"({"a":{"version":-}})", "invalid number at line 1 column 18"},
    {"NumberOutOfRange", R"({"a":{"version":1e999}})", "number out of range at line 1 column 21"},
    {"InvalidEscape", R"({"a":{"version":"\q"}})", "invalid escape at line 1 column 19"},
    {"LoneSurrogate", R"({"a":{"version":"\ud800"}})", "unexpected end of hex escape at line 1 column 24"},
    {"LoneTrailingSurrogate", R"({"a":{"version":"\udc00"}})",
     "lone leading surrogate in hex escape at line 1 column 23"},
    {"RawLineBreakInString", "{\"a\":{\"version\":\"1\n\"}}",
     "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
    {"NulByteAfterDocument", std::string_view("{}\0", 3), "trailing characters at line 1 column 3"},
};

class RegistryRejects : public ::testing::TestWithParam<RejectedCase> {};

// The cases also fix which error comes first. Several texts lack their closing braces, yet the
// wrong type is reported because reading stops there.
TEST_P(RegistryRejects, WithMessageAndPosition) {
  auto parsed = corvelle::library::parse_registry_file(GetParam().text);
  ASSERT_FALSE(parsed);
  // The whole message is compared, so a change of wording or a shift by one column fails.
  EXPECT_EQ(parsed.error(), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Inputs, RegistryRejects, ::testing::ValuesIn(kRejected),
                         [](const auto& test) { return std::string(test.param.name); });

// A reader that called itself once per level could run out of stack on 100000 open brackets, so
// skipping an ignored value must not depend on the call depth.
TEST(RegistryReader, DeepNestingInAnIgnoredMemberNeitherCrashesNorFails) {
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  // The deep member comes before the required fields, so the reader must find its exact end to
  // read the rest of the record.
  auto parsed = corvelle::library::parse_registry_file(
      R"({"a":{"x":)" + deep + R"(,"version":"1","exe_relative_path":"g.exe","install_dir":"/d"}})");
  ASSERT_TRUE(parsed) << parsed.error();
  // Proves that the fields after the skipped value were read, and not merely that parsing ended
  // without an error.
  EXPECT_EQ(parsed->at("a"), kDemo);
}

}  // namespace
