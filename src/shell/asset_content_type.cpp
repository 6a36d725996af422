/*
 * Picks the MIME type of an asset from its path and its bytes. A path ending in .svg is settled by
 * name; otherwise binary signatures are tried, then HTML openings, then the extension table, and
 * what is left is a generic byte stream. Inside, an empty view means "no match" and sends the
 * search on to the next step. The views returned point at string literals, so they stay valid for
 * the life of the program.
 */
#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <utility>

#include "shell/internal/asset_table.h"

namespace corvelle::shell {
namespace {

struct Signature {
  std::size_t offset;
  std::string_view bytes;
  std::string_view type;
};

using namespace std::string_view_literals;

// Signatures that say what a file is regardless of its name.
constexpr std::array kSignatures = {
    Signature{0, "\x89PNG\r\n\x1A\n"sv, "image/png"},
    Signature{0, "\xFF\xD8\xFF"sv, "image/jpeg"},
    Signature{0, "GIF87a"sv, "image/gif"},
    Signature{0, "GIF89a"sv, "image/gif"},
    Signature{8, "WEBP"sv, "image/webp"},  // after "RIFF" and the size, checked below
    Signature{0, "\x00\x00\x01\x00"sv, "image/vnd.microsoft.icon"},
    Signature{0, "wOFF"sv, "font/woff"},
    Signature{0, "wOF2"sv, "font/woff2"},
    Signature{0, "OTTO"sv, "font/otf"},
    Signature{0, "\x00\x01\x00\x00\x00"sv, "font/ttf"},
    Signature{0, "%PDF-"sv, "application/pdf"},
    Signature{0,
              "\x00"
              "asm"sv,
              "application/wasm"},
    Signature{0, "\x1F\x8B\x08"sv, "application/gzip"},
    Signature{0, "PK\x03\x04"sv, "application/zip"},
};

// Markup openings that make a document HTML, compared without case after
// leading white space; each must be followed by a space or ">".
constexpr std::array kHtmlOpenings = {
    "<!doctype html"sv, "<html"sv, "<head"sv, "<body"sv, "<script"sv, "<iframe"sv, "<title"sv, "<style"sv,
    "<table"sv,         "<div"sv,  "<font"sv, "<h1"sv,   "<br"sv,     "<p"sv,      "<a"sv,     "<b"sv,
    "<!--"sv,
};

// Matched as suffixes with the dot included, so "app.mjs" does not match ".js" and the order of
// the rows does not matter.
constexpr std::array<std::pair<std::string_view, std::string_view>, 22> kExtensionTypes = {{
    {".html", "text/html"},
    {".htm", "text/html"},
    {".js", "text/javascript"},
    {".mjs", "text/javascript"},
    {".css", "text/css"},
    {".json", "application/json"},
    {".map", "application/json"},
    {".webmanifest", "application/manifest+json"},
    {".txt", "text/plain"},
    {".svg", "image/svg+xml"},
    {".png", "image/png"},
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".gif", "image/gif"},
    {".webp", "image/webp"},
    {".avif", "image/avif"},
    {".ico", "image/vnd.microsoft.icon"},
    {".woff", "font/woff"},
    {".woff2", "font/woff2"},
    {".ttf", "font/ttf"},
    {".otf", "font/otf"},
    {".wasm", "application/wasm"},
}};

constexpr std::string_view kUnknownType = "application/octet-stream";

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  // The casts matter: std::tolower is undefined for negative values, which bytes above 0x7F become
  // where char is signed.
  return std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  });
}

bool ends_with_ignoring_case(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         starts_with_ignoring_case(text.substr(text.size() - suffix.size()), suffix);
}

bool looks_like_html(std::string_view bytes) {
  // A UTF-8 byte order mark may stand before the markup and would hide the opening.
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  while (!bytes.empty() &&
         (bytes[0] == ' ' || bytes[0] == '\t' || bytes[0] == '\n' || bytes[0] == '\r' || bytes[0] == '\f'))
    bytes.remove_prefix(1);
  for (auto opening : kHtmlOpenings) {
    if (!starts_with_ignoring_case(bytes, opening)) continue;
    // A comment opening counts whatever follows it.
    if (opening == "<!--") return true;
    // The next character keeps short openings from matching longer tags: "<b" is found in "<br>",
    // but the "r" after it rejects that row, and "<br" matches on its own. Text that ends right
    // after the opening does not count.
    if (bytes.size() > opening.size() && (bytes[opening.size()] == ' ' || bytes[opening.size()] == '>'))
      return true;
  }
  return false;
}

std::string_view sniff_content_type(std::string_view bytes) {
  for (const auto& signature : kSignatures) {
    // Checked first because substr throws when the offset lies past the end, as offset 8 would in
    // a file of 5 bytes.
    if (bytes.size() < signature.offset + signature.bytes.size()) continue;
    if (bytes.substr(signature.offset, signature.bytes.size()) != signature.bytes) continue;
    // "WEBP" at offset 8 counts only inside a RIFF container; other data with those letters there
    // goes on to the remaining checks.
    if (signature.type == "image/webp" && !bytes.starts_with("RIFF")) continue;
    return signature.type;
  }
  if (looks_like_html(bytes)) return "text/html";
  return {};
}

std::string_view extension_content_type(std::string_view path) {
  for (const auto& [extension, type] : kExtensionTypes) {
    if (ends_with_ignoring_case(path, extension)) return type;
  }
  return {};
}

}  // namespace

std::string_view asset_content_type(std::string_view path, std::string_view bytes) {
  // Decided before sniffing: no signature covers SVG, and one that begins with a "<!--" comment
  // would come out as text/html.
  if (ends_with_ignoring_case(path, ".svg")) return "image/svg+xml";
  // Content outranks the name, so PNG bytes stored as "logo.jpg" are served as image/png.
  if (auto sniffed = sniff_content_type(bytes); !sniffed.empty()) return sniffed;
  if (auto by_name = extension_content_type(path); !by_name.empty()) return by_name;
  return kUnknownType;
}

}  // namespace corvelle::shell
