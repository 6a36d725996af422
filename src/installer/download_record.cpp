/*
 * Remembers which file a download came from, as a small JSON object with the URL, a validator and,
 * when known, the length. A record that can't be read back counts as none at all.
 */
#include "installer/download_record.h"

#include <nlohmann/json.hpp>

#include "platform/file_io.h"

namespace corvelle::installer {

DownloadRecord record_of_response(const std::string& url, const platform::HttpResponseHead& head) {
  DownloadRecord record{url, {}, head.content_length};
  const auto etag = head.header("ETag");
  // A weak ETag ("W/" prefix) does not promise identical bytes, so Last-Modified is used instead.
  // With neither header the validator stays empty.
  if (etag && !etag->empty() && !etag->starts_with("W/")) {
    record.validator = *etag;
  } else if (const auto modified = head.header("Last-Modified")) {
    record.validator = *modified;
  }
  return record;
}

std::optional<DownloadRecord> read_download_record(const std::filesystem::path& file) {
  auto text = platform::read_file_bytes(file);
  if (!text) return std::nullopt;
  // With exceptions off, malformed text gives a discarded value, which fails the is_object test
  // below.
  const auto json = nlohmann::json::parse(*text, nullptr, false);
  if (!json.is_object() || !json.contains("url") || !json["url"].is_string() || !json.contains("validator") ||
      !json["validator"].is_string())
    return std::nullopt;
  DownloadRecord record{json["url"], json["validator"], std::nullopt};
  if (json.contains("length") && json["length"].is_number_unsigned())
    record.length = json["length"].get<std::uint64_t>();
  return record;
}

Status write_download_record(const std::filesystem::path& file, const DownloadRecord& record) {
  nlohmann::json json = {{"url", record.url}, {"validator", record.validator}};
  // Left out when unknown; reading then gives a record without a length.
  if (record.length) json["length"] = *record.length;
  return platform::replace_file_durably(file, json.dump());
}

}  // namespace corvelle::installer
