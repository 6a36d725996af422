/*
 * Turns a request path into an embedded file: the path is normalized, a few table keys are tried
 * in order, and the first hit is unpacked and given its content type. The sniffing works on the
 * unpacked bytes, so decompression has to come first.
 */
#include <brotli/decode.h>

#include <algorithm>

#include "shell/internal/asset_table.h"

namespace corvelle::shell {
namespace {

const EmbeddedAsset* find_asset(AssetTable table, std::string_view key) {
  // The binary search needs the table sorted by path in plain byte order; a row out of place may
  // never be found.
  auto it = std::lower_bound(table.begin(), table.end(), key,
                             [](const EmbeddedAsset& asset, std::string_view k) { return asset.path < k; });
  if (it == table.end() || it->path != key) return nullptr;
  return &*it;
}

std::string asset_bytes(const EmbeddedAsset& asset) {
  if (asset.codec == AssetCodec::Stored)
    return std::string(reinterpret_cast<const char*>(asset.stored), asset.stored_size);
  std::string body(asset.size, '\0');
  // Capacity going in, bytes written coming out, hence the comparison with asset.size afterwards.
  std::size_t decoded_size = body.size();
  auto status = BrotliDecoderDecompress(asset.stored_size, asset.stored, &decoded_size,
                                        reinterpret_cast<std::uint8_t*>(body.data()));
  // The stream was made by the build from these very bytes; a mismatch means
  // a damaged executable, and serving nothing beats serving garbage.
  if (status != BROTLI_DECODER_RESULT_SUCCESS || decoded_size != asset.size) return {};
  return body;
}

}  // namespace

AssetAnswer answer_asset_request(AssetTable table, std::string_view request_path) {
  std::string path = normalize_asset_request_path(request_path);
  // For "docs" the keys are "/docs", "/docs.html", "/docs/index.html" and, as the fallback,
  // "/index.html".
  const std::string candidates[] = {"/" + path, "/" + path + ".html", "/" + path + "/index.html",
                                    "/index.html"};
  for (const auto& key : candidates) {
    const EmbeddedAsset* asset = find_asset(table, key);
    if (!asset) continue;
    AssetAnswer answer;
    answer.path = std::string(asset->path);
    answer.body = asset_bytes(*asset);
    answer.content_type = std::string(asset_content_type(answer.path, answer.body));
    return answer;
  }
  // Reached only when the table lacks "/index.html" too; all fields are then empty.
  return {};
}

AssetAnswer answer_asset_request(std::string_view request_path) {
  return answer_asset_request(page_assets(), request_path);
}

}  // namespace corvelle::shell
