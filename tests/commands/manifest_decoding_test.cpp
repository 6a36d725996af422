/*
 * Checks decode_manifest on parsed JSON, apart from any command. A manifest may be an object with
 * named members or an array of four values in field order; either gives the same struct, with
 * optional fields left empty for null. Anything else gives an error text that names what was
 * found.
 */
#include <gtest/gtest.h>

#include "commands/arguments.h"

namespace {

using corvelle::commands::decode_manifest;
using nlohmann::json;

// Here version is null and exe is absent, and both end up as nullopt. name and size are not
// manifest fields and cause no error, whatever their type.
TEST(ManifestDecoding, ObjectFormTakesAbsentAndNullAsNothingAndIgnoresUnknownMembers) {
  auto manifest = decode_manifest(json::parse(
      R"({"id":"space-race","version":null,"zip":"http://127.0.0.1/s.zip","sha256":"ab12","name":"Space","size":5})"));
  ASSERT_TRUE(manifest) << manifest.error();
  EXPECT_EQ(manifest->id, "space-race");
  EXPECT_EQ(manifest->version, std::nullopt);
  EXPECT_EQ(manifest->exe, std::nullopt);
  EXPECT_EQ(manifest->zip, "http://127.0.0.1/s.zip");
  EXPECT_EQ(manifest->sha256, "ab12");
}

// An empty optional never equals "", so these checks tell an empty text from an absent one.
TEST(ManifestDecoding, EmptyStringsAreValues) {
  auto manifest = decode_manifest(json::parse(R"({"id":"","version":"","exe":"","zip":""})"));
  ASSERT_TRUE(manifest) << manifest.error();
  EXPECT_EQ(manifest->id, "");
  EXPECT_EQ(manifest->version, "");
  EXPECT_EQ(manifest->exe, "");
  EXPECT_EQ(manifest->zip, "");
}

// The array has no place for sha256, so that field stays empty in this form.
TEST(ManifestDecoding, ArrayFormOfFourValuesInFieldOrder) {
  auto manifest = decode_manifest(json::parse(R"(["demo","1.0",null,"http://h/d.zip"])"));
  ASSERT_TRUE(manifest) << manifest.error();
  EXPECT_EQ(manifest->id, "demo");
  EXPECT_EQ(manifest->version, "1.0");
  EXPECT_EQ(manifest->exe, std::nullopt);
  EXPECT_EQ(manifest->zip, "http://h/d.zip");
  EXPECT_EQ(manifest->sha256, std::nullopt);
}

struct RejectedManifest {
  const char* value;
  const char* detail;
};

// Too few and too many array values are worded differently: 3 values are an invalid length against
// the 4 needed, while 5 are reported as more than expected. The id may not be null in either form,
// unlike the other fields.
constexpr RejectedManifest kRejected[] = {
    {R"({"version":"1"})", "missing field `id`"},
    {R"({"ID":"demo"})", "missing field `id`"},
    {R"({"id":7})", "invalid type: integer `7`, expected a string"},
    {R"({"id":"demo","exe":["a"]})", "invalid type: sequence, expected a string"},
    {R"({"id":"demo","zip":{}})", "invalid type: map, expected a string"},
    {R"({"id":"demo","sha256":false})", "invalid type: boolean `false`, expected a string"},
    {R"({"id":"demo","version":1e21})", "invalid type: floating point `1e21`, expected a string"},
    {R"(["demo","1",null])", "invalid length 3, expected struct Manifest with 4 elements"},
    {R"([])", "invalid length 0, expected struct Manifest with 4 elements"},
    {R"(["demo","1",null,null,"extra"])", "invalid length 5, expected fewer elements in array"},
    {R"([null,"1",null,null])", "invalid type: null, expected a string"},
    {R"(["demo",1,null,null])", "invalid type: integer `1`, expected a string"},
    {R"(12)", "invalid type: integer `12`, expected struct Manifest"},
    {R"(-0.25)", "invalid type: floating point `-0.25`, expected struct Manifest"},
    {R"(true)", "invalid type: boolean `true`, expected struct Manifest"},
};

TEST(ManifestDecoding, RejectionsNameWhatWasFound) {
  for (const auto& c : kRejected) {
    auto manifest = decode_manifest(json::parse(c.value));
    ASSERT_FALSE(manifest) << c.value;
    EXPECT_EQ(manifest.error(), c.detail) << c.value;
  }
}

}  // namespace
