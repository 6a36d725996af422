#pragma once
#include <filesystem>
#include <string>

#include "archive/zip_archive.h"
#include "support/files.h"
#include "support/temp_folder.h"

namespace corvelle::archive::testing {

// The shared test support under the names the archive tests use.
using TempDir = corvelle::testing::TempFolder;
using corvelle::testing::read_file;
using corvelle::testing::write_file;

// The entry's whole decompressed data, or the reader's error text.
inline Result<std::string> read_all(ZipArchive& archive, std::size_t index) {
  std::string out;
  auto status = archive.read_entry(index, [&out](std::span<const std::byte> chunk) -> Status {
    out.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
    return {};
  });
  if (!status) return fail(status.error());
  return out;
}

// Opens `bytes` written to a file in `dir`.
inline Result<std::unique_ptr<ZipArchive>> open_bytes(const TempDir& dir, std::string_view bytes) {
  const auto file = dir.path() / "fixture.zip";
  write_file(file, bytes);
  return ZipArchive::open(file);
}

}  // namespace corvelle::archive::testing
