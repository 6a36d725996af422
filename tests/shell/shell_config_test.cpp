/*
 * Checks the launcher's settings from the compiled-in JSON text to the record built from it. The
 * record is built once, turned back into JSON and compared with the text, and its version and
 * updater key are then taken apart and checked for form. Further tests feed short texts to the
 * parser to fix its default values and its failures, and a last table covers the version parser on
 * its own.
 */
#include "shell/shell_config.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "shell/internal/embedded_config.h"

namespace corvelle::shell {
namespace {

// Decodes by collecting six bits a character and emitting a byte whenever eight are ready. For
// "TQ==", T is 19 and Q is 16, so the buffer holds 19 * 64 + 16 = 1232 in 12 bits; shifted right
// by 4 that is 77, the letter M, and the 4 bits left over are dropped.
std::string base64_decode(std::string_view text) {
  static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  unsigned buffer = 0;
  int bits = 0;
  for (char c : text) {
    if (c == '=') break;
    auto index = alphabet.find(c);
    // A line break also ends up here, so callers must cut it off first. The marker text then fails
    // the caller's checks on length or prefix.
    if (index == std::string::npos) return "<not base64>";
    // Older bits move out at the top. At most 12 bits are waiting at a time, so none that are
    // still needed get lost.
    buffer = (buffer << 6) | static_cast<unsigned>(index);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((buffer >> bits) & 0xFF));
    }
  }
  return out;
}

// Builds the record on first use and shares it between tests. If the build fails, the failure is
// reported once, in the test that asked first, and later callers get a default record.
const ShellConfig& compiled() {
  static const ShellConfig config = [] {
    auto built = build_shell_config();
    if (!built) ADD_FAILURE() << built.error();
    return built ? *built : ShellConfig{};
  }();
  return config;
}

// The record the launcher runs with says what the compiled-in text says:
// every setting the text gives is read back under its own name, with the
// build's settings filled in (no placeholder survives).
TEST(CompiledShellConfig, EverySettingTheTextGivesIsReadBack) {
  // Not const: a name missing from the record reads as null, and fails below.
  nlohmann::json text = nlohmann::json::parse(embedded_shell_config_json());
  // Parentheses matter here: with braces the JSON library may wrap the value in a one-element
  // array.
  nlohmann::json read(shell_config_to_json(compiled()));
  // The text has these names at its top level while the record groups them under "identity", so
  // they are listed by hand.
  for (const char* key : {"productName", "executableName", "version", "identifier", "authors", "description"})
    EXPECT_EQ(read["identity"][key], text[key]) << key;
  EXPECT_EQ(read["catalogueBaseUrl"], text["catalogueBaseUrl"]);
  EXPECT_EQ(read["icon"], text["icon"]);
  // The sizes must agree before the loop indexes both lists.
  ASSERT_EQ(read["windows"].size(), text["windows"].size());
  for (std::size_t i = 0; i < text["windows"].size(); ++i) {
    // Goes through the text's names, so the record may hold further settings that the text leaves
    // out.
    for (const auto& [key, value] : text["windows"][i].items()) {
      ASSERT_TRUE(read["windows"][i].contains(key)) << key;
      EXPECT_EQ(read["windows"][i][key], value) << key;
    }
  }
  for (const auto& [key, value] : text["updater"].items()) EXPECT_EQ(read["updater"][key], value) << key;
  for (const char* key : {"contentSecurityPolicy", "freezePrototype", "localFileAccess"})
    EXPECT_EQ(read["security"][key], text["security"][key]) << key;

  EXPECT_EQ(compiled().catalogue_base_url, CORVELLE_TEST_CATALOGUE_BASE_URL);
  ASSERT_EQ(compiled().updater.endpoints.size(), 1u);
  EXPECT_EQ(compiled().updater.endpoints[0], CORVELLE_TEST_UPDATE_ENDPOINT);
  EXPECT_EQ(std::string(embedded_shell_config_json()).find("@CORVELLE_"), std::string::npos)
      << "a build setting was left unfilled";
}

// The version is read as a semantic version as well; the updater compares it.
TEST(CompiledShellConfig, TheVersionIsASemanticVersion) {
  const auto& c = compiled();
  const auto parsed = parse_semantic_version(c.version);
  ASSERT_TRUE(parsed.has_value()) << c.version;
  EXPECT_EQ(c.semantic_version.major, parsed->major);
  EXPECT_EQ(c.semantic_version.minor, parsed->minor);
  EXPECT_EQ(c.semantic_version.patch, parsed->patch);
}

// The key is base64 of a whole minisign public key file: a comment line
// ending in the key id, then "Ed" + key id + Ed25519 key in base64.
TEST(CompiledShellConfig, PubkeyIsAMinisignPublicKeyFile) {
  const std::string& pubkey = compiled().updater.pubkey;
  std::string file = base64_decode(pubkey);
  auto newline = file.find('\n');
  ASSERT_NE(newline, std::string::npos);
  EXPECT_TRUE(file.starts_with("untrusted comment: "));
  std::string key_line = file.substr(newline + 1);
  // 56 base64 characters and the line break. The 56 characters decode to 56 * 6 / 8 = 42 bytes: 2
  // for "Ed", 8 for the key id and 32 for the key.
  ASSERT_EQ(key_line.size(), 57u);
  EXPECT_EQ(key_line.back(), '\n');
  std::string key = base64_decode(key_line.substr(0, 56));
  ASSERT_EQ(key.size(), 42u);
  EXPECT_EQ(key.substr(0, 2), "Ed");
  // The comment ends in the key id in hexadecimal, big-endian. Debian's
  // minisign 0.11 writes it without leading zeros, so compare the number.
  std::uint64_t key_id = 0;
  // The id is stored with its lowest byte first, so reading starts from the last one: bytes 01 02
  // followed by zeros give 0x0201. The cast stops a byte of 0x80 or more from being sign-extended
  // over the bits already collected.
  for (int i = 9; i >= 2; --i) key_id = (key_id << 8) | static_cast<unsigned char>(key[i]);
  const std::string comment = file.substr(0, newline);
  const std::string id_hex = comment.substr(comment.rfind(' ') + 1);
  ASSERT_FALSE(id_hex.empty());
  // 16 hexadecimal digits are 64 bits, so the conversion below cannot overflow.
  ASSERT_LE(id_hex.size(), 16u);
  // std::stoull would also take a sign, leading spaces or "0x", so the digits are checked first.
  ASSERT_EQ(id_hex.find_first_not_of("0123456789ABCDEF"), std::string::npos) << id_hex;
  EXPECT_EQ(std::stoull(id_hex, nullptr, 16), key_id) << id_hex;
  // Compared with the key file on disk just when the build gives a path; binary mode keeps its
  // line breaks as they are.
  if (std::string demo_pub = CORVELLE_TEST_DEMO_PUB; !demo_pub.empty()) {
    std::ifstream in(demo_pub, std::ios::binary);
    EXPECT_EQ(file, std::string(std::istreambuf_iterator<char>(in), {}));
  }
}

TEST(CompiledShellConfig, ConfigThreadGivesTheSameRecord) {
  auto on_thread = build_shell_config_on_config_thread();
  ASSERT_TRUE(on_thread.has_value()) << on_thread.error();
  // Comparing the JSON forms covers the fields written there in a single check.
  EXPECT_EQ(shell_config_to_json(*on_thread), shell_config_to_json(compiled()));
}

// The record names just a version and one window label, so the values checked below come from the
// defaults. An unset devtools stays empty, which is distinct from false.
TEST(ParseShellConfig, UnsetSettingsTakeTheNeutralValue) {
  auto config = parse_shell_config(R"({"version": "1.2.3", "windows": [{"label": "main"}]})",
                                   std::string(embedded_capability_json()));
  ASSERT_TRUE(config.has_value()) << config.error();
  const auto& w = config->windows.at(0);
  EXPECT_FALSE(w.maximized);
  EXPECT_TRUE(w.resizable);
  EXPECT_FALSE(w.devtools.has_value());
  EXPECT_TRUE(config->updater.endpoints.empty());
  EXPECT_FALSE(config->updater.dangerous_insecure_transport_protocol);
}

TEST(ParseShellConfig, FailsOnAnUnreadableRecord) {
  std::string capability(embedded_capability_json());
  // These are broken JSON, a version with two parts, a width that is text and a version that is a
  // number.
  for (const char* text : {"{", R"({"version": "2.0"})",
                           R"({"version": "2.0.0", "windows": [{"width": "wide"}]})", R"({"version": 2})"}) {
    EXPECT_FALSE(parse_shell_config(text, capability).has_value()) << text;
  }
  // The record itself is readable here; the empty capability text is what makes it fail.
  EXPECT_FALSE(parse_shell_config(R"({"version": "2.0.0"})", "{}").has_value());
}

struct VersionCase {
  const char* text;
  bool valid;
  std::uint64_t major, minor, patch;
  const char* pre;
  const char* build;
};

// Leading zeros are refused in the three numbers and in a numeric pre-release part, but allowed in
// build metadata, as "+007" shows. The first hyphen alone starts the pre-release, so "alpha-b"
// stays whole. The 20-digit number is larger than 64 bits can hold, which ends at
// 18446744073709551615.
const VersionCase kVersionCases[] = {
    {"2.0.0", true, 2, 0, 0, "", ""},
    {"10.20.30", true, 10, 20, 30, "", ""},
    {"1.0.0-rc.1+build.5", true, 1, 0, 0, "rc.1", "build.5"},
    {"1.0.0-alpha-b", true, 1, 0, 0, "alpha-b", ""},
    {"1.0.0+007", true, 1, 0, 0, "", "007"},
    {"2.0", false, 0, 0, 0, "", ""},
    {"2.0.0.0", false, 0, 0, 0, "", ""},
    {"02.0.0", false, 0, 0, 0, "", ""},
    {"v2.0.0", false, 0, 0, 0, "", ""},
    {"2.0.0-", false, 0, 0, 0, "", ""},
    {"2.0.0-01", false, 0, 0, 0, "", ""},
    {"2.0.0-a..b", false, 0, 0, 0, "", ""},
    {"2.0.0+", false, 0, 0, 0, "", ""},
    {"99999999999999999999.0.0", false, 0, 0, 0, "", ""},
    {"", false, 0, 0, 0, "", ""},
};

TEST(SemanticVersion, ParsesOrRefuses) {
  for (const auto& c : kVersionCases) {
    SCOPED_TRACE(c.text);
    auto v = parse_semantic_version(c.text);
    // Fatal, so the fields below are never read from an empty result.
    ASSERT_EQ(v.has_value(), c.valid);
    if (!c.valid) continue;
    EXPECT_EQ(v->major, c.major);
    EXPECT_EQ(v->minor, c.minor);
    EXPECT_EQ(v->patch, c.patch);
    EXPECT_EQ(v->pre_release, c.pre);
    EXPECT_EQ(v->build_metadata, c.build);
  }
}

}  // namespace
}  // namespace corvelle::shell
