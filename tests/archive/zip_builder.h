#pragma once
// Writes ZIP archives byte by byte for the cases no tool here produces:
// Zstandard and XZ entries, CP437 names, Unicode Path fields, ZIP64 records,
// encryption flags, and deliberately broken records.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvelle::archive::testing {

struct BuilderEntry {
  std::string name{};     // stored name bytes, as they go into the headers
  std::string content{};  // uncompressed bytes: the default CRC-32 and size
  std::string stored{};   // the entry's data as written (compressed); empty: `content`
  std::uint16_t method = 0;
  std::uint16_t flags = 0;
  std::uint16_t made_by = (3u << 8) | 20;  // Unix, version 2.0
  std::uint32_t external_attributes = 0100644u << 16;
  std::optional<std::uint32_t> crc{};
  std::optional<std::uint64_t> uncompressed_size{};
  std::string central_extra{};
  std::string local_extra{};
  std::optional<std::uint16_t> local_extra_size{};  // as the local header states it
  bool zip64 = false;  // saturate sizes and offset, give them in a ZIP64 extra field
  std::uint32_t local_signature = 0x04034b50;
  std::optional<std::uint64_t> header_offset{};  // in the central directory; default: where it was written
};

struct ArchiveOptions {
  bool zip64_end = false;  // ZIP64 end record and locator before the classic one
  std::uint16_t disk_number = 0;
  std::optional<std::uint64_t> entry_count{};
  std::string prefix{};  // bytes before the first local header
};

std::string build_zip(const std::vector<BuilderEntry>& entries, const ArchiveOptions& options = {});

std::string extra_field(std::uint16_t id, std::string_view body);
// Info-ZIP Unicode Path field; `crc` defaults to the CRC-32 of `stored_name`.
std::string unicode_path_extra(std::string_view stored_name, std::string_view unicode_name,
                               std::optional<std::uint32_t> crc = std::nullopt);

std::uint32_t crc32_of(std::string_view data);
std::string raw_deflate(std::string_view data);
std::string zstd_compress(std::string_view data);
std::string xz_compress(std::string_view data);

// Writes bits least significant first and Huffman codes most significant
// first, as Deflate packs them, for hand-made streams.
class BitWriter {
 public:
  void bits(std::uint32_t value, int count);
  void code(std::uint32_t code, int length);
  // A symbol of the fixed literal/length code.
  void fixed_symbol(int symbol);
  void align();
  std::string finish();

 private:
  std::string m_out;
  std::uint32_t m_buffer = 0;
  int m_count = 0;
};

std::string little_endian(std::uint64_t value, int bytes);

}  // namespace corvelle::archive::testing
