// The lookup runs on a small fixture folder embedded by the same generator as
// the page, so the cases do not depend on the real page's hashed file names.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>

#include "shell/internal/asset_table.h"
#include "support/files.h"

namespace corvelle::shell {
AssetTable fixture_assets();
}

namespace corvelle::shell {
namespace {

struct LookupCase {
  const char* request;
  const char* answered_by;
  const char* content_type;
};

const LookupCase kLookupCases[] = {
    {"/", "/index.html", "text/html"},
    {"", "/index.html", "text/html"},
    {"/index.html", "/index.html", "text/html"},
    {"/assets/app-Fx7Q2b.js", "/assets/app-Fx7Q2b.js", "text/javascript"},
    {"/assets/app-Fx7Q2b.js/", "/assets/app-Fx7Q2b.js", "text/javascript"},
    {"/assets/app-Fx7Q2b%2Ejs", "/assets/app-Fx7Q2b.js", "text/javascript"},
    {"/assets/%61pp-Fx7Q2b.js", "/assets/app-Fx7Q2b.js", "text/javascript"},
    {"/assets/style-Fx7Q2b.css", "/assets/style-Fx7Q2b.css", "text/css"},
    {"/assets/logo-Fx7Q2b.png", "/assets/logo-Fx7Q2b.png", "image/png"},
    {"assets/logo-Fx7Q2b.png", "/assets/logo-Fx7Q2b.png", "image/png"},
    // Names that match no file fall back to the page itself.
    {"/games", "/index.html", "text/html"},
    {"/games/some-game/", "/index.html", "text/html"},
    {"/assets/app-Fx7Q2b.js//", "/index.html", "text/html"},
    {"//", "/index.html", "text/html"},
    {"/assets/missing.js", "/index.html", "text/html"},
    // Then ".html" and "/index.html" are tried.
    {"/about", "/about.html", "text/html"},
    {"/docs", "/docs/index.html", "text/html"},
    {"/docs/", "/docs/index.html", "text/html"},
    // Percent escapes are UTF-8; invalid sequences become U+FFFD.
    {"/assets/caf%C3%A9.txt", "/assets/caf\xC3\xA9.txt", "text/plain"},
    {"/assets/bad-%FF.txt", "/assets/bad-\xEF\xBF\xBD.txt", "text/plain"},
    {"/assets/bad-%C3.txt", "/assets/bad-\xEF\xBF\xBD.txt", "text/plain"},
    {"/assets/bad-%ED%A0%80.txt", "/index.html", "text/html"},  // a surrogate: three replacements
    {"/assets/caf%E9.txt", "/index.html", "text/html"},
    // A "%" without two hex digits is kept as it is.
    {"/assets/app-Fx7Q2b.js%", "/index.html", "text/html"},
    {"/%zz", "/index.html", "text/html"},
};

class AssetLookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(AssetLookup, AnswersTheExpectedFileAndType) {
  const auto& c = GetParam();
  AssetAnswer answer = answer_asset_request(fixture_assets(), c.request);
  EXPECT_EQ(answer.path, c.answered_by);
  EXPECT_EQ(answer.content_type, c.content_type);
}

INSTANTIATE_TEST_SUITE_P(Fixture, AssetLookup, ::testing::ValuesIn(kLookupCases));

std::string read_fixture(const std::string& relative) {
  return corvelle::testing::read_file(
      corvelle::testing::utf8_path(std::string(CORVELLE_FIXTURE_DIST) + relative));
}

TEST(AssetLookupBody, EveryFixtureFileIsServedByteForByte) {
  ASSERT_FALSE(fixture_assets().empty());
  bool some_compressed = false, some_stored = false;
  for (const auto& asset : fixture_assets()) {
    SCOPED_TRACE(std::string(asset.path));
    some_compressed |= asset.codec == AssetCodec::Brotli;
    some_stored |= asset.codec == AssetCodec::Stored;
    EXPECT_EQ(answer_asset_request(fixture_assets(), asset.path).body, read_fixture(std::string(asset.path)));
  }
  // Both ways of storing a file are exercised by the fixture.
  EXPECT_TRUE(some_compressed);
  EXPECT_TRUE(some_stored);
}

struct TypeCase {
  const char* path;
  std::string_view bytes;
  const char* content_type;
};

using namespace std::string_view_literals;

// Leading bytes win over the name, except for ".svg"; the name decides when
// the bytes say nothing.
const TypeCase kTypeCases[] = {
    {"/logo.png", "\x89PNG\r\n\x1A\n...."sv, "image/png"},
    {"/logo.bin", "\x89PNG\r\n\x1A\n...."sv, "image/png"},
    {"/photo.png", "\xFF\xD8\xFF\xE0...."sv, "image/jpeg"},
    {"/anim.gif", "GIF89a...."sv, "image/gif"},
    {"/pic.webp", "RIFF\x10\x00\x00\x00WEBPVP8 "sv, "image/webp"},
    {"/favicon.ico", "\x00\x00\x01\x00\x01\x00"sv, "image/vnd.microsoft.icon"},
    {"/font.woff2", "wOF2\x00\x01"sv, "font/woff2"},
    {"/font.woff", "wOFF\x00\x01"sv, "font/woff"},
    {"/doc.pdf", "%PDF-1.7"sv, "application/pdf"},
    {"/page.js", "<!DOCTYPE html><html>"sv, "text/html"},
    {"/page", "  <html lang=\"fr\">"sv, "text/html"},
    {"/icon.svg", "<?xml version=\"1.0\"?><svg/>"sv, "image/svg+xml"},
    {"/icon.svg", "<html><svg/></html>"sv, "image/svg+xml"},
    {"/app.js", "import { h } from 'preact';"sv, "text/javascript"},
    {"/app.js", "<main></main>"sv, "text/javascript"},
    {"/style.css", ":root { color: red; }"sv, "text/css"},
    {"/data.json", "{\"a\":1}"sv, "application/json"},
    {"/empty.js", ""sv, "text/javascript"},
    {"/unknown.xyz", "plain words"sv, "application/octet-stream"},
};

class AssetContentType : public ::testing::TestWithParam<TypeCase> {};

TEST_P(AssetContentType, FollowsBytesThenExtension) {
  const auto& c = GetParam();
  EXPECT_EQ(asset_content_type(c.path, c.bytes), c.content_type);
}

INSTANTIATE_TEST_SUITE_P(Table, AssetContentType, ::testing::ValuesIn(kTypeCases));

// The real page: index.html and every file it names ("/assets/..." or
// "./assets/...", as loaded from the root) answer with their own type,
// whatever names the front-end build gave them.
TEST(PageAssets, IndexAndTheFilesItNamesAnswerWithTheirTypes) {
  AssetAnswer index = answer_asset_request("/");
  ASSERT_EQ(index.path, "/index.html");
  EXPECT_EQ(index.content_type, "text/html");
  std::regex reference(R"re((?:src|href)="\.?(/[^"]+\.(js|css|png))")re");
  int referenced = 0;
  for (std::sregex_iterator it(index.body.begin(), index.body.end(), reference), end; it != end; ++it) {
    std::string path = (*it)[1], extension = (*it)[2];
    SCOPED_TRACE(path);
    AssetAnswer answer = answer_asset_request(path);
    EXPECT_EQ(answer.path, path);
    EXPECT_EQ(answer.content_type, extension == "js"    ? "text/javascript"
                                   : extension == "css" ? "text/css"
                                                        : "image/png");
    ++referenced;
  }
  for (const auto& asset : page_assets()) {
    if (!std::string_view(asset.path).ends_with(".png")) continue;
    EXPECT_EQ(answer_asset_request(asset.path).content_type, "image/png");
  }
  // The front-end's page names its script and its style sheet at least.
  if (!CORVELLE_TEST_PAGE_IS_PLACEHOLDER) {
    EXPECT_GE(referenced, 2);
  }
}

}  // namespace
}  // namespace corvelle::shell
