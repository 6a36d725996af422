#include "shell/windows/app_icon_handle.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "shell/internal/app_icon.h"

namespace corvelle::shell {

HICON create_app_icon_handle() {
  const std::vector<std::uint8_t> rgba = render_app_icon_rgba();

  BITMAPV5HEADER header{};
  header.bV5Size = sizeof(header);
  header.bV5Width = kAppIconSize;
  header.bV5Height = -kAppIconSize;  // rows top to bottom, as the pixels come
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00ff0000;
  header.bV5GreenMask = 0x0000ff00;
  header.bV5BlueMask = 0x000000ff;
  header.bV5AlphaMask = 0xff000000;

  void* bits = nullptr;
  // No device context: with RGB colours none is needed, and the screen's may
  // not be there yet while the desktop itself is starting.
  HBITMAP colour =
      CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0);
  if (colour == nullptr || bits == nullptr) return nullptr;

  // Icons keep colour unpremultiplied, in BGRA order.
  auto* out = static_cast<std::uint8_t*>(bits);
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    out[i + 0] = rgba[i + 2];
    out[i + 1] = rgba[i + 1];
    out[i + 2] = rgba[i + 0];
    out[i + 3] = rgba[i + 3];
  }
  // With an alpha channel the mask is ignored, but an icon must have one.
  HBITMAP mask = CreateBitmap(kAppIconSize, kAppIconSize, 1, 1, nullptr);

  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmColor = colour;
  info.hbmMask = mask;
  HICON icon = CreateIconIndirect(&info);
  DeleteObject(colour);
  if (mask != nullptr) DeleteObject(mask);
  return icon;
}

}  // namespace corvelle::shell
