// Writes the launcher's icon (the same pixels as the window icon) as a PNG,
// for the Linux package's hicolor theme entry, or as an .ico holding that PNG
// (Windows reads PNG icon entries since Vista), for the Windows installers:
//   write_icon_png OUTPUT.png
//   write_icon_png --ico OUTPUT.ico
#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "shell/internal/app_icon.h"

namespace {

void put_u32(std::vector<unsigned char>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(value >> shift));
}

void put_chunk(std::vector<unsigned char>& out, const char* type, const std::vector<unsigned char>& data) {
  put_u32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  put_u32(out, static_cast<std::uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
}

void put_u16_le(std::vector<unsigned char>& out, std::uint32_t value) {
  out.push_back(static_cast<unsigned char>(value));
  out.push_back(static_cast<unsigned char>(value >> 8));
}

void put_u32_le(std::vector<unsigned char>& out, std::uint32_t value) {
  put_u16_le(out, value & 0xffff);
  put_u16_le(out, value >> 16);
}

// One directory entry pointing at the PNG right after the 22-byte header.
std::vector<unsigned char> ico_holding(const std::vector<unsigned char>& png, int size) {
  std::vector<unsigned char> ico;
  put_u16_le(ico, 0);  // reserved
  put_u16_le(ico, 1);  // icon
  put_u16_le(ico, 1);  // one image
  ico.push_back(static_cast<unsigned char>(size));
  ico.push_back(static_cast<unsigned char>(size));
  ico.push_back(0);     // no palette
  ico.push_back(0);     // reserved
  put_u16_le(ico, 1);   // planes
  put_u16_le(ico, 32);  // bits per pixel
  put_u32_le(ico, static_cast<std::uint32_t>(png.size()));
  put_u32_le(ico, 22);
  ico.insert(ico.end(), png.begin(), png.end());
  return ico;
}

}  // namespace

int main(int argc, char** argv) {
  const bool as_ico = argc == 3 && std::string(argv[1]) == "--ico";
  if (argc != 2 && !as_ico) {
    std::fprintf(stderr, "usage: write_icon_png [--ico] OUTPUT\n");
    return 2;
  }
  const char* output = argv[argc - 1];
  const int size = corvelle::shell::kAppIconSize;
  const std::vector<std::uint8_t> pixels = corvelle::shell::render_app_icon_rgba();
  // Each row starts with filter type 0 (none).
  std::vector<unsigned char> raw;
  for (int y = 0; y < size; ++y) {
    raw.push_back(0);
    raw.insert(raw.end(), pixels.begin() + y * size * 4, pixels.begin() + (y + 1) * size * 4);
  }
  uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<unsigned char> packed(packed_size);
  if (compress2(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK) return 1;
  packed.resize(packed_size);

  std::vector<unsigned char> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  std::vector<unsigned char> header;
  put_u32(header, size);
  put_u32(header, size);
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, no interlace
  put_chunk(png, "IHDR", header);
  put_chunk(png, "IDAT", packed);
  put_chunk(png, "IEND", {});

  const std::vector<unsigned char> bytes = as_ico ? ico_holding(png, size) : png;
  std::FILE* file = std::fopen(output, "wb");
  if (file == nullptr) return 1;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written ? 0 : 1;
}
