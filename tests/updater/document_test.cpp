/*
 * Checks the update document in the two stages the updater uses: parse_update_document validates
 * the JSON and its fields, then choose_platform_entry picks a download for an ordered list of
 * platform keys. Where a fault is reported matters. A flat document without a url or signature
 * still parses and fails only at the choice, while a platform entry without a signature already
 * fails in parsing. The date rules behind pub_date are tested directly at the end.
 */
#include <gtest/gtest.h>

#include "updater/internal/rfc3339.h"
#include "updater/update_document.h"

namespace corvelle::updater {
namespace {

const std::vector<std::string> kLinuxCandidates = {"linux-x86_64"};
// Order is priority: the key that names the installer kind comes before the general one.
const std::vector<std::string> kNsisCandidates = {"windows-x86_64-nsis", "windows-x86_64"};

// Exactly one of url and error is set in a row; the null one tells the test which outcome to
// expect.
struct EntryCase {
  const char* what;
  const char* document;
  std::vector<std::string> candidates;
  const char* url;  // expected url, or nullptr when `error` applies
  const char* error;
};

// A platforms object switches the flat form off, even when it is empty: the flat url is then not
// used as a fallback. Candidates are tried in their own order, not the document's, which is why
// the nsis key wins although windows-x86_64 is written first. The error lists the candidates in
// the order tried.
const EntryCase kEntryCases[] = {
    {"flat form", R"({"version":"2.0.1","url":"https://h/flat","signature":"c2ln"})", kLinuxCandidates,
     "https://h/flat", nullptr},
    {"platforms win over a top-level url",
     R"({"version":"2.0.1","url":"https://h/flat","signature":"c2ln",
         "platforms":{"linux-x86_64":{"url":"https://h/linux","signature":"c2ln"}}})",
     kLinuxCandidates, "https://h/linux", nullptr},
    {"longer key first",
     R"({"version":"2.0.1","platforms":{"windows-x86_64":{"url":"https://h/any","signature":"s"},
         "windows-x86_64-nsis":{"url":"https://h/nsis","signature":"s"}}})",
     kNsisCandidates, "https://h/nsis", nullptr},
    {"shorter key as fallback",
     R"({"version":"2.0.1","platforms":{"windows-x86_64":{"url":"https://h/any","signature":"s"}}})",
     kNsisCandidates, "https://h/any", nullptr},
    {"no candidate present",
     R"({"version":"2.0.1","platforms":{"darwin-aarch64":{"url":"https://h/mac","signature":"s"}}})",
     kNsisCandidates, nullptr,
     "None of the fallback platforms `[\"windows-x86_64-nsis\", \"windows-x86_64\"]` were found in the "
     "response "
     "`platforms` object"},
    {"platforms present but empty, flat url ignored",
     R"({"version":"2.0.1","url":"https://h/flat","signature":"s","platforms":{}})", kLinuxCandidates,
     nullptr,
     "None of the fallback platforms `[\"linux-x86_64\"]` were found in the response `platforms` object"},
    {"flat form without url", R"({"version":"2.0.1","signature":"s"})", kLinuxCandidates, nullptr,
     kFlatUrlMissing},
    {"flat form without signature", R"({"version":"2.0.1","url":"https://h/flat"})", kLinuxCandidates,
     nullptr, kFlatSignatureMissing},
    {"null url counts as absent", R"({"version":"2.0.1","url":null,"signature":"s"})", kLinuxCandidates,
     nullptr, kFlatUrlMissing},
};

TEST(UpdateDocumentTest, ThePlatformEntryIsChosenByTheFirstPresentCandidate) {
  for (const auto& c : kEntryCases) {
    auto document = parse_update_document(c.document);
    // Each row must parse, including those that end in an error, so a failure here is not mistaken
    // for a failed choice.
    ASSERT_TRUE(document) << c.what << ": " << document.error();
    auto entry = choose_platform_entry(*document, c.candidates);
    if (c.url) {
      ASSERT_TRUE(entry) << c.what << ": " << entry.error();
      EXPECT_EQ(entry->url, c.url) << c.what;
    } else {
      ASSERT_FALSE(entry) << c.what;
      EXPECT_EQ(entry.error(), c.error) << c.what;
    }
  }
}

struct InvalidDocument {
  const char* what;
  const char* document;
  const char* error;
};

// Each row breaks one rule that parsing enforces. The pub_date rows have no url or signature, yet
// the date is what gets reported, because a missing flat url is not a parsing fault. "2026-12-15"
// stops where the time should start, and the row without an offset stops after its seconds, so
// both give the same text; 31 February has the right form but no such day exists.
const InvalidDocument kInvalidDocuments[] = {
    {"version 1.4", R"({"version":"1.4","url":"https://h/u","signature":"s"})",
     "invalid semantic version: unexpected end of input while parsing patch version number"},
    {"no version", R"({"url":"https://h/u","signature":"s"})",
     "the `version` field was not set on the updater response"},
    {"version not text", R"({"version":2,"url":"https://h/u","signature":"s"})",
     "invalid type for `version`: expected a string"},
    {"pub_date without time", R"({"version":"2.0.1","pub_date":"2026-12-15"})",
     "invalid value for `pub_date`: premature end of input"},
    {"pub_date of 31 February", R"({"version":"2.0.1","pub_date":"2026-02-31T10:00:00Z"})",
     "invalid value for `pub_date`: input is out of range"},
    {"pub_date without offset", R"({"version":"2.0.1","pub_date":"2026-12-15T10:00:00"})",
     "invalid value for `pub_date`: premature end of input"},
    {"relative platform url",
     R"({"version":"2.0.1","platforms":{"linux-x86_64":{"url":"/rel","signature":"s"}}})",
     "invalid value for `url`: relative URL without a base"},
    {"platform entry without signature",
     R"({"version":"2.0.1","platforms":{"linux-x86_64":{"url":"https://h/u"}}})",
     "missing field `signature` for platform `linux-x86_64`"},
    {"platforms not an object", R"({"version":"2.0.1","platforms":[]})",
     "invalid type for `platforms`: expected an object"},
    {"not an object", R"(["2.0.1"])", "invalid type for the updater response: expected a JSON object"},
};

TEST(UpdateDocumentTest, DocumentsThatBreakTheRulesAreRefused) {
  for (const auto& c : kInvalidDocuments) {
    auto document = parse_update_document(c.document);
    ASSERT_FALSE(document) << c.what;
    EXPECT_EQ(document.error(), c.error) << c.what;
  }
}

TEST(UpdateDocumentTest, NameStandsInForVersionAndUnknownFieldsAreIgnored) {
  // The leading v is dropped when the version is parsed, so "v2.1.0" becomes 2.1.0. The date is
  // kept as written, with its fraction and offset, and not converted to UTC.
  auto document = parse_update_document(
      R"({"name":"v2.1.0","notes":"Fixes","pub_date":"2026-12-15T13:29:10.123+01:00","extra":{"x":1},
          "url":"https://h/u","signature":"s"})");
  ASSERT_TRUE(document) << document.error();
  EXPECT_EQ(document->version.to_string(), "2.1.0");
  EXPECT_EQ(document->notes, "Fixes");
  EXPECT_EQ(document->pub_date, "2026-12-15T13:29:10.123+01:00");
}

TEST(UpdateDocumentTest, BodyThatIsNotJsonCarriesTheReadersText) {
  auto document = parse_update_document("<html>");
  ASSERT_FALSE(document);
  // Only a fragment is compared, as the rest of the text belongs to the JSON library.
  EXPECT_NE(document.error().find("parse error"), std::string::npos) << document.error();
}

// A server may send any body: nesting deeper than a document needs is
// refused before the value is built (a million levels overflowed the stack).
TEST(UpdateDocumentTest, NestingDeeperThanADocumentNeedsIsRefused) {
  // Puts depth arrays inside the outer object, so the whole document is depth + 1 levels deep. All
  // brackets are balanced, which leaves the nesting as the only reason to refuse it.
  const auto nested = [](int depth) {
    return R"({"version":"2.0.1","url":"https://h/u","signature":"s","extra":)" + std::string(depth, '[') +
           std::string(depth, ']') + "}";
  };
  // With the object counted, this is exactly kMaxDocumentDepth levels, the deepest document
  // accepted; one array more is refused below.
  EXPECT_TRUE(parse_update_document(nested(kMaxDocumentDepth - 1)));
  // The first depth pins the boundary, the second shows that a huge body gets the same plain
  // error.
  for (const int depth : {kMaxDocumentDepth, 1000000}) {
    auto document = parse_update_document(nested(depth));
    ASSERT_FALSE(document) << depth;
    EXPECT_EQ(document.error(), kRecursionLimitExceeded) << depth;
  }
}

TEST(Rfc3339Test, AcceptsTheFormsTheStandardAllows) {
  // Accepted are lower-case t and z, a space between date and time, 29 February in a leap year, a
  // leap second written as :60, and a fraction of nine digits.
  for (const char* text :
       {"2026-12-15T13:29:10Z", "2026-12-15t13:29:10z", "2026-12-15 13:29:10Z", "2024-02-29T00:00:00-05:30",
        "2016-12-31T23:59:60Z", "2026-12-15T13:29:10.000000001Z"})
    EXPECT_TRUE(check_rfc3339(text)) << text;
  // Each of these has one fault: 29 February in 2023, month 13, hour 24, an offset of 24 hours, a
  // space at the end, a point without digits, and a two-digit year.
  for (const char* text :
       {"2023-02-29T00:00:00Z", "2026-13-01T00:00:00Z", "2026-12-15T24:00:00Z", "2026-12-15T13:29:10+24:00",
        "2026-12-15T13:29:10Z ", "2026-12-15T13:29:10.Z", "26-12-15T13:29:10Z"})
    EXPECT_FALSE(check_rfc3339(text)) << text;
}

}  // namespace
}  // namespace corvelle::updater
