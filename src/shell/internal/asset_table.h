#pragma once
// An embedded asset table as the build generates it (tools/embed-assets).
// Keys are absolute paths ("/index.html"), sorted bytewise.
#include <cstddef>
#include <span>
#include <string_view>

#include "shell/assets.h"

namespace corvelle::shell {

enum class AssetCodec { Stored, Brotli };

struct EmbeddedAsset {
  std::string_view path;
  AssetCodec codec;
  const unsigned char* stored;
  std::size_t stored_size;
  std::size_t size;  // bytes once decompressed
};

using AssetTable = std::span<const EmbeddedAsset>;

// The page: ui's build output, or the placeholder page when the build had none.
AssetTable page_assets();

AssetAnswer answer_asset_request(AssetTable table, std::string_view request_path);

// The request path as a table key candidate: one trailing "/" removed,
// percent-decoded, read as UTF-8 with invalid sequences replaced by U+FFFD,
// "index.html" when empty, one leading "/" removed.
std::string normalize_asset_request_path(std::string_view request_path);

// The served type of a file: ".svg" by name; otherwise its leading bytes, and
// when they say nothing (or only "plain text"), its extension.
std::string_view asset_content_type(std::string_view path, std::string_view bytes);

}  // namespace corvelle::shell
