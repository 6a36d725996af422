/*
 * Turns the bytes of a release into an installer file in a newly created folder and tells which
 * kind it is, so that the caller can build the matching command line. A bare installer is written
 * out as it is; a zip is written, unpacked beside itself, removed, and the folder is then searched
 * for the installer. The folder is not removed here, neither after success nor after an error.
 */
#include "updater/internal/windows_installer.h"

#include <cerrno>
#include <fstream>
#include <random>
#include <system_error>

#include "archive/zip_archive.h"
#include "platform/output_file.h"
#include "platform/system_error.h"
#include "platform/utf8_path.h"
#include "updater/internal/release_format.h"

namespace corvelle::updater {
namespace fs = std::filesystem;
namespace {

// Six draws from 62 characters give about 56.8 billion suffixes, so a clash is rare but still
// handled by the caller's loop.
std::string random_suffix() {
  static constexpr std::string_view kChars = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device device;
  std::uniform_int_distribution<std::size_t> pick(0, kChars.size() - 1);
  std::string out;
  for (int i = 0; i < 6; ++i) out += kChars[pick(device)];
  return out;
}

// Changes A to Z only and leaves the other bytes of UTF-8 text alone, whatever the locale: ".EXE"
// becomes ".exe".
std::string lower_ascii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// Entry names become paths under the folder only when they cannot leave it.
Result<fs::path> safe_entry_path(const fs::path& folder, std::string name) {
  // Must come before the checks: "a\..\b.exe" becomes "a/../b.exe", whose ".." part is then
  // refused. Trailing slashes go too, because "data/" would otherwise end in an empty part and be
  // refused.
  for (char& c : name)
    if (c == '\\') c = '/';
  while (!name.empty() && name.back() == '/') name.pop_back();
  // A leading slash or a drive such as "C:" could make the join below drop `folder`.
  if (name.empty() || name.front() == '/' || name.find(':') != std::string::npos)
    return fail("unsafe entry name in the update archive: " + name);
  const fs::path relative = platform::path_from_utf8(name);
  for (const auto& part : relative)
    if (part == ".." || part == "." || part.empty())
      return fail("unsafe entry name in the update archive: " + name);
  return folder / relative;
}

Status unpack_zip(const fs::path& zip_file, const fs::path& folder) {
  auto opened = TRY(archive::ZipArchive::open(zip_file));
  auto& zip = *opened;
  for (std::size_t i = 0; i < zip.entry_count(); ++i) {
    const auto& entry = zip.entry(i);
    // Checked before anything is created for this entry, directories included.
    auto path = TRY(safe_entry_path(folder, entry.name));
    std::error_code ec;
    if (entry.is_directory_name()) {
      fs::create_directories(path, ec);
      if (ec) return fail(platform::system_error_text(ec));
      continue;
    }
    // An archive may hold "data/a.bin" without an entry for "data/".
    fs::create_directories(path.parent_path(), ec);
    if (ec) return fail(platform::system_error_text(ec));
    auto out = TRY(platform::OutputFile::create_new(path));
    if (auto read = zip.read_entry(i, [&](std::span<const std::byte> chunk) { return out.write(chunk); });
        !read)
      return read;
    TRY(out.close());
  }
  return {};
}

// Takes the first .exe or .msi directly in the folder, in the order the directory lists them;
// subfolders are not searched.
Result<PreparedInstaller> find_installer_in(const fs::path& folder) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    std::string extension = lower_ascii(platform::utf8_from_path(it->path().extension()));
    if (extension == ".exe") return PreparedInstaller{InstallerKind::Nsis, folder, it->path()};
    if (extension == ".msi") return PreparedInstaller{InstallerKind::Msi, folder, it->path()};
  }
  // Tells a listing that failed from a folder without an installer.
  if (ec) return fail(platform::system_error_text(ec));
  return fail(kBinaryNotInArchive);
}

// "<product>-<version>-updater-XXXXXX" inside `temp_root`, created anew.
Result<fs::path> create_update_temp_folder(const fs::path& temp_root, std::string_view product_name,
                                           std::string_view version) {
  std::string prefix = std::string(product_name) + "-" + std::string(version) + "-updater-";
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path folder = temp_root / (prefix + random_suffix());
    std::error_code ec;
    // create_directory reports false when the name is taken: draw again.
    if (fs::create_directory(folder, ec)) return folder;
    // An error other than a taken name would likely recur with each new suffix, so it ends the
    // loop at once.
    if (ec) return fail(platform::system_error_text(ec));
  }
  return fail(platform::system_error_text(std::make_error_code(std::errc::file_exists)));
}
}  // namespace

Result<PreparedInstaller> prepare_windows_installer(std::span<const std::byte> release,
                                                    const fs::path& temp_root, std::string_view product_name,
                                                    std::string_view version) {
  // Decided before the folder is created, so an unsupported format leaves nothing on disk.
  ReleaseFormat format = detect_release_format(release);
  if (format != ReleaseFormat::Zip && format != ReleaseFormat::Nsis && format != ReleaseFormat::Msi)
    return fail(kInvalidBinaryFormat);

  auto folder = TRY(create_update_temp_folder(temp_root, product_name, version));
  // Product "Demo" and version "2.1.0" give "Demo-2.1.0-update.zip" or "Demo-2.1.0-installer.exe".
  std::string base = std::string(product_name) + "-" + std::string(version);

  if (format == ReleaseFormat::Zip) {
    fs::path zip_file = folder / (base + "-update.zip");
    TRY(platform::write_new_file(zip_file, release));
    // Kept in a variable instead of returning at once, so the zip is also removed when unpacking
    // fails. A failed removal is ignored; the search skips .zip files anyway.
    Status unpacked = unpack_zip(zip_file, folder);
    std::error_code ec;
    fs::remove(zip_file, ec);
    if (!unpacked) return fail(unpacked.error());
    return find_installer_in(folder);
  }

  InstallerKind kind = format == ReleaseFormat::Nsis ? InstallerKind::Nsis : InstallerKind::Msi;
  fs::path file = folder / (base + "-installer" + (kind == InstallerKind::Nsis ? ".exe" : ".msi"));
  TRY(platform::write_new_file(file, release));
  return PreparedInstaller{kind, folder, file};
}

}  // namespace corvelle::updater
