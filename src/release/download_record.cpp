/*
 * Keeps a JSON note of a download, with its url, validator, length and arrived spans, so that a
 * later attempt can tell whether the bytes on disk may be continued. A note without a readable url
 * and validator counts as no note. What is written here must stay readable by the reader below.
 */
#include "release/internal/download_record.h"

#include "release/release.h"

#include <nlohmann/json.hpp>

#include "platform/file_io.h"
#include "ranges/parallel_ranges.h"

namespace corvelle::release {

DownloadRecord record_of_response(const std::string& url, const platform::HttpResponseHead& head) {
  return DownloadRecord{url, ranges::validator_of(head), head.content_length, std::nullopt};
}

std::optional<DownloadRecord> read_download_record(const std::filesystem::path& file) {
  auto text = platform::read_file_bytes(file);
  if (!text) return std::nullopt;
  // Broken text gives a discarded value instead of an exception, and that is not an object.
  const auto json = nlohmann::json::parse(*text, nullptr, false);
  if (!json.is_object() || !json.contains("url") || !json["url"].is_string() || !json.contains("validator") ||
      !json["validator"].is_string())
    return std::nullopt;
  DownloadRecord record{json["url"], json["validator"], std::nullopt, std::nullopt};
  if (json.contains("length") && json["length"].is_number_unsigned())
    record.length = json["length"].get<std::uint64_t>();
  if (json.contains("spans")) {
    // A record whose spans cannot be read vouches for nothing.
    const auto& spans = json["spans"];
    if (!spans.is_array()) return std::nullopt;
    // An empty list differs from none: it says that no span has arrived.
    record.spans.emplace();
    for (const auto& span : spans) {
      if (!span.is_array() || span.size() != 2 || !span[0].is_number_unsigned() ||
          !span[1].is_number_unsigned())
        return std::nullopt;
      // The end is exclusive: [[0,100],[250,300]] stands for bytes 0 to 99 and 250 to 299.
      record.spans->push_back({span[0].get<std::uint64_t>(), span[1].get<std::uint64_t>()});
    }
  }
  return record;
}

Status write_download_record(const std::filesystem::path& file, const DownloadRecord& record) {
  nlohmann::json json = {{"url", record.url}, {"validator", record.validator}};
  if (record.length) json["length"] = *record.length;
  if (record.spans) {
    json["spans"] = nlohmann::json::array();
    for (const ByteSpan& span : *record.spans) json["spans"].push_back({span.begin, span.end});
  }
  return platform::replace_file_durably(file, json.dump());
}

std::optional<KeptDownload> kept_download(const WorkFolder& work) {
  const auto record = read_download_record(work.download_record());
  // Without a validator nothing could tell whether the server still offers the same file.
  if (!record || record->validator.empty()) return std::nullopt;
  std::error_code error;
  const auto size = std::filesystem::file_size(work.download(), error);
  if (error || size == 0) return std::nullopt;
  return KeptDownload{size, record->length};
}

}  // namespace corvelle::release
