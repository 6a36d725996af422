/*
 * Runs release verification from end to end with signatures made by minisign, then tests the
 * base64 decoder and the version check it builds on or works beside. verify_release takes the
 * signature file and the public key file each as base64 of the whole text, so there are two
 * layers: the outer base64, and the base64 lines inside. Most failure tests decode a good
 * signature, change one thing and encode it again, so that just one rule is broken.
 */
#include <gtest/gtest.h>

#include "test_support.h"
#include "updater/internal/base64.h"
#include "updater/internal/release_version.h"
#include "updater/minisign.h"

namespace corvelle::updater {
namespace {
using namespace testing;

// Two key pairs and a release signed both ways, made by minisign at build
// time (make_updater_fixtures.py).
class MinisignTest : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite. The tests share these values and must work on
  // copies, or one test would change the input of the next.
  static void SetUpTestSuite() {
    const std::filesystem::path folder = corvelle::testing::utf8_path(CORVELLE_UPDATER_FIXTURES);
    s_key = {folder / "release.key", folder / "release.pub"};
    s_other_key = {folder / "other.key", folder / "other.pub"};
    s_release = folder / "CorvelleLauncher";
    s_prehashed = base64_of_file(folder / "CorvelleLauncher.minisig");
    s_legacy = base64_of_file(folder / "CorvelleLauncher.legacy.minisig");
  }

  static std::vector<std::byte> release_bytes() { return to_bytes(read_file(s_release)); }
  // The dereference needs valid outer base64, so this is for the fixtures and not for the
  // malformed inputs below.
  static std::string signature_text(const std::string& base64) { return *decode_base64(base64); }
  // Re-encodes a signature after `edit` changed its text.
  template <class Edit>
  static std::string edited(const std::string& base64, Edit edit) {
    std::string text = signature_text(base64);
    edit(text);
    return encode_base64(text);
  }

  static inline MinisignKey s_key;
  static inline MinisignKey s_other_key;
  static inline std::filesystem::path s_release;
  static inline std::string s_prehashed;
  static inline std::string s_legacy;
};

TEST_F(MinisignTest, PrehashedAndLegacySignaturesVerify) {
  // One key must accept both signatures of the same bytes, as a key is not tied to either
  // algorithm.
  auto bytes = release_bytes();
  EXPECT_TRUE(verify_release(bytes, s_prehashed, s_key.pubkey_base64()));
  EXPECT_TRUE(verify_release(bytes, s_legacy, s_key.pubkey_base64()));
  // They really are the two algorithms.
  EXPECT_EQ(parse_signature(signature_text(s_prehashed))->algorithm, SignatureAlgorithm::Prehashed);
  EXPECT_EQ(parse_signature(signature_text(s_legacy))->algorithm, SignatureAlgorithm::Plain);
}

TEST_F(MinisignTest, TheTrustedCommentIsReadWithoutItsPrefix) {
  auto signature = parse_signature(signature_text(s_prehashed));
  ASSERT_TRUE(signature) << signature.error();
  // The text must start at "timestamp:", directly after the "trusted comment: " prefix of the
  // line.
  EXPECT_TRUE(signature->trusted_comment.starts_with("timestamp:")) << signature->trusted_comment;
}

TEST_F(MinisignTest, ASignatureByAnotherKeyIsRefused) {
  auto status = verify_release(release_bytes(), s_prehashed, s_other_key.pubkey_base64());
  ASSERT_FALSE(status);
  // The key ids are compared before the signature itself, so a wrong key gets its own error and
  // not kVerificationFailed.
  EXPECT_EQ(status.error(), kKeyIdMismatch);
}

TEST_F(MinisignTest, ACorruptedDownloadFailsVerificationInBothAlgorithms) {
  auto bytes = release_bytes();
  // Flips one bit in the last byte. The size and the key id still match, so only the signature
  // check can notice.
  bytes.back() ^= std::byte{1};
  for (const auto& signature : {s_prehashed, s_legacy}) {
    auto status = verify_release(bytes, signature, s_key.pubkey_base64());
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error(), kVerificationFailed);
  }
  // An empty download is not the release either.
  auto status = verify_release({}, s_prehashed, s_key.pubkey_base64());
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error(), kVerificationFailed);
}

TEST_F(MinisignTest, AnEditedTrustedCommentBreaksTheGlobalSignature) {
  // The signature over the release stays intact here. The trusted comment is covered by the
  // second, global signature, so that is the one that must fail.
  std::string signature = edited(s_prehashed, [](std::string& text) {
    // Not the "untrusted comment: " line, which contains the same words.
    auto at = text.find("\ntrusted comment: ") + std::string("\ntrusted comment: ").size();
    // Inserted after the prefix, so the line still parses and the comment now begins with
    // "file:evil ".
    text.insert(at, "file:evil ");
  });
  auto status = verify_release(release_bytes(), signature, s_key.pubkey_base64());
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error(), kVerificationFailed);
}

// Replaces the two algorithm bytes of the signature line.
std::string with_algorithm(const std::string& signature_base64, std::string_view tag) {
  std::string text = *decode_base64(signature_base64);
  // The signature is on the second line, after the untrusted comment.
  std::size_t line_start = text.find('\n') + 1;
  std::size_t line_end = text.find('\n', line_start);
  std::string bytes = *decode_base64(text.substr(line_start, line_end - line_start));
  // The tag is the first two decoded bytes. Replacing two with two keeps the length, so the key id
  // and signature behind it stay in place.
  bytes.replace(0, 2, tag);
  text.replace(line_start, line_end - line_start, encode_base64(bytes));
  return encode_base64(text);
}

TEST_F(MinisignTest, UnknownAlgorithmTagsAreRefused) {
  // The last tag needs its explicit length: built from a plain literal, the view would stop at the
  // first zero byte and be empty. "ed" shows that case counts.
  for (std::string_view tag : {std::string_view("Ex"), std::string_view("ed"), std::string_view("\0\0", 2)}) {
    auto status = verify_release(release_bytes(), with_algorithm(s_prehashed, tag), s_key.pubkey_base64());
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error(), kUnsupportedAlgorithm);
  }
  // Claiming the other algorithm does not pass either.
  auto status = verify_release(release_bytes(), with_algorithm(s_prehashed, "Ed"), s_key.pubkey_base64());
  ASSERT_FALSE(status);
  // "Ed" is a known tag, so parsing succeeds, but the signature is then checked against the
  // release itself instead of its hash.
  EXPECT_EQ(status.error(), kVerificationFailed);

  std::string key_text = read_file(s_key.public_key);
  std::size_t line_start = key_text.find('\n') + 1;
  // The key line has 56 base64 characters, which decode to 42 bytes: a tag of 2, a key id of 8 and
  // a key of 32.
  std::string key_bytes = *decode_base64(key_text.substr(line_start, 56));
  // "ED" is valid in a signature but not in a key, where both algorithms use "Ed".
  key_bytes.replace(0, 2, "ED");
  key_text.replace(line_start, 56, encode_base64(key_bytes));
  status = verify_release(release_bytes(), s_prehashed, encode_base64(key_text));
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error(), kUnsupportedAlgorithm);
}

TEST_F(MinisignTest, MalformedInputsAreRefusedWithTheirTexts) {
  struct Case {
    const char* what;
    std::string signature;
    std::string pubkey;
    std::string error;
  };
  std::string key = s_key.pubkey_base64();
  std::string sig_text = signature_text(s_prehashed);
  // The first three rows fail in the outer base64 and keep the decoder's text; byte 42 is the
  // asterisk. The next two decode to bytes that are not valid UTF-8. The rest are readable text
  // with a wrong layout and share one error. Erasing four symbols leaves valid base64 that is
  // three bytes short, and the empty signature decodes well but has no lines. For the missing
  // global signature, rfind starts before the final break and so finds the end of the line above
  // it.
  const Case cases[] = {
      {"signature not base64", "not base64!", key, "invalid base64: the length is not a multiple of four"},
      {"signature with a bad symbol", "QUJD*A==", key, "invalid base64: unexpected byte 42 at offset 4"},
      {"pubkey not base64", s_prehashed, key.substr(1),
       "invalid base64: the length is not a multiple of four"},
      {"decoded signature not text", encode_base64("\xff\xfe binary"), key, kSignatureNotText},
      {"decoded key not text", s_prehashed, encode_base64("untrusted comment: \xc3\x28\n"),
       kSignatureNotText},
      {"signature line not base64",
       edited(s_prehashed, [](std::string& t) { t.insert(t.find('\n') + 1, "!"); }), key,
       kInvalidMinisignEncoding},
      {"signature line too short", edited(s_prehashed, [](std::string& t) { t.erase(t.find('\n') + 1, 4); }),
       key, kInvalidMinisignEncoding},
      {"global signature missing",
       encode_base64(sig_text.substr(0, sig_text.rfind('\n', sig_text.size() - 2) + 1)), key,
       kInvalidMinisignEncoding},
      {"no trusted comment prefix",
       edited(s_prehashed,
              [](std::string& t) { t.replace(t.find("\ntrusted comment: ") + 1, 7, "TRUSTED"); }),
       key, kInvalidMinisignEncoding},
      {"key file of one line", s_prehashed, encode_base64("untrusted comment: minisign public key\n"),
       kInvalidMinisignEncoding},
      {"empty signature", "", key, kInvalidMinisignEncoding},
  };
  for (const auto& c : cases) {
    auto status = verify_release(release_bytes(), c.signature, c.pubkey);
    ASSERT_FALSE(status) << c.what;
    EXPECT_EQ(status.error(), c.error) << c.what;
  }
}

TEST_F(MinisignTest, WindowsLineEndingsAndAMissingFinalBreakAreAccepted) {
  // After the insert the line feed is at at + 1, so the search resumes at at + 2; from any earlier
  // place it would find the same one again without end.
  std::string crlf = edited(s_prehashed, [](std::string& t) {
    for (std::size_t at = t.find('\n'); at != std::string::npos; at = t.find('\n', at + 2))
      t.insert(at, "\r");
  });
  // Drops the line break after the global signature, the last line of the file.
  std::string unterminated = edited(s_prehashed, [](std::string& t) { t.pop_back(); });
  EXPECT_TRUE(verify_release(release_bytes(), crlf, s_key.pubkey_base64()));
  EXPECT_TRUE(verify_release(release_bytes(), unterminated, s_key.pubkey_base64()));
}

TEST(Base64Test, RoundTripsAndRefusesNonCanonicalPadding) {
  // Lengths 0 to 6 cover each remainder by three twice or more, and so both kinds of padding and
  // none.
  for (std::string_view text : {"", "f", "fo", "foo", "foob", "fooba", "foobar"})
    EXPECT_EQ(*decode_base64(encode_base64(text)), text);
  // A fixed value, because a round trip alone would also pass with a wrong alphabet shared by both
  // directions.
  EXPECT_EQ(encode_base64("foobar"), "Zm9vYmFy");
}

// The edges where decoders differ; "ok: " marks the decoded bytes.
TEST(Base64Test, EdgeCasesDecodeOrNameTheirFault) {
  constexpr const char* kBits = "invalid base64: the last symbol carries bits beyond the data";
  constexpr const char* kLength = "invalid base64: the length is not a multiple of four";
  // In "Zm9=" the 9 stands for 61, binary 111101, and its two lowest bits lie beyond the second
  // byte, so they must be zero as in "Zm8=". Padding is allowed only at the end of the last group,
  // so "Zg==Zg==" fails at offset 2. The length is checked first: "Zm9v\n" has five characters and
  // gets the length error, while "Zm9 " has four and names its space, byte 32.
  const std::pair<std::string_view, std::string_view> kCases[] = {
      {"", "ok: "},
      {"Zg==", "ok: f"},
      {"Zm8=", "ok: fo"},
      {"Zm9v", "ok: foo"},
      // "Zh==" hides a set bit under the padding; only "Zg==" means "f".
      {"Zh==", kBits},
      {"Zm9=", kBits},
      {"Zg=a", "invalid base64: unexpected byte 97 at offset 3"},
      {"Z===", "invalid base64: unexpected byte 61 at offset 1"},
      {"====", "invalid base64: unexpected byte 61 at offset 0"},
      {"Zg==Zg==", "invalid base64: unexpected byte 61 at offset 2"},
      {"Zm9 ", "invalid base64: unexpected byte 32 at offset 3"},
      {"Zm-_", "invalid base64: unexpected byte 45 at offset 2"},
      {"\xFFm9v", "invalid base64: unexpected byte 255 at offset 0"},
      {"Zm9vYg", kLength},
      {"Zm9v\n", kLength},
  };
  for (const auto& [text, expected] : kCases) {
    auto decoded = decode_base64(text);
    EXPECT_EQ(decoded ? "ok: " + *decoded : decoded.error(), expected) << text;
  }
}

// Which trusted comments name a version, and what they name; "-" for none.
TEST(SignedVersionTest, TheTrustedCommentNamesTheVersionOrNone) {
  // Two forms name a version: a "version:" field anywhere in the comment, or the word after
  // "Corvelle Launcher " when the comment starts with it. An empty field still counts as naming
  // one, so its result is "" and not "-".
  const std::pair<std::string_view, std::string_view> kCases[] = {
      {"timestamp:1765000000\tfile:CorvelleLauncher-2.1.0-x86_64.msi\tversion:2.1.0", "2.1.0"},
      {"version:2.1.0-beta.1+7 file:x", "2.1.0-beta.1+7"},  // spaces separate too
      {"timestamp:1765000000\tversion:", ""},               // named, but empty
      {"Corvelle Launcher 2.0.1 CorvelleLauncher-2.0.1-x86_64-setup.exe", "2.0.1"},
      {"Corvelle Launcher 2.0.1", "2.0.1"},
      {"timestamp:1765000000\tfile:CorvelleLauncher\thashed", "-"},  // minisign's own
      {"", "-"},
      {"Corvelle Launcher ", "-"},
      {"myversion:3.0.0", "-"},  // a field is matched by its whole name
      {"Release of Corvelle Launcher 2.0.1", "-"},
  };
  for (const auto& [comment, expected] : kCases) {
    EXPECT_EQ(signed_version(comment).value_or("-"), expected) << comment;
  }
}

TEST(SignedVersionTest, OnlyTheOfferedVersionPassesWhenOneIsNamed) {
  const auto offered = *parse_semver("2.1.0");
  EXPECT_TRUE(check_signed_version("timestamp:1\tversion:2.1.0", offered));
  EXPECT_TRUE(check_signed_version("timestamp:1\tversion:v2.1.0", offered));  // the same version
  EXPECT_TRUE(check_signed_version("timestamp:1\tfile:x", offered));          // names none
  // Build metadata counts here, although it does not affect the order of versions: 2.1.0+1 is
  // refused for 2.1.0. An incomplete or empty version is refused too, and not treated like a
  // comment that names none.
  for (std::string_view comment : {"version:2.0.9", "version:2.1.0+1", "version:2.1", "version:"}) {
    const Status checked = check_signed_version(comment, offered);
    ASSERT_FALSE(checked) << comment;
    // Skips the eight characters of "version:", so "version:2.0.9" is quoted as 2.0.9.
    EXPECT_EQ(checked.error(), "The release is signed as version " + std::string(comment.substr(8)) +
                                   ", not as the offered version 2.1.0");
  }
}

}  // namespace
}  // namespace corvelle::updater
