// The tree remover on a real Windows file system: read-only entries go,
// links and junctions go as links while what they point to stays.
#include <windows.h>
#include <winioctl.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/remove_tree.h"
#include "platform/system_error.h"
#include "support/temp_folder.h"

namespace corvelle::platform {
namespace {

namespace fs = std::filesystem;

using TempFolder = ::corvelle::testing::TempFolder;

void write(const fs::path& path, const char* text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

void make_read_only(const fs::path& path) {
  // The flag is added to the existing attributes, since SetFileAttributesW replaces the whole set.
  SetFileAttributesW(path.c_str(), GetFileAttributesW(path.c_str()) | FILE_ATTRIBUTE_READONLY);
}

// A junction made the way mklink /J makes one. False when the file system
// (or Wine) refuses it.
bool make_junction(const fs::path& link, const fs::path& target) {
  // A junction is an empty folder carrying a reparse point, so the folder has to exist before the
  // data can be attached.
  if (!CreateDirectoryW(link.c_str(), nullptr)) return false;
  const std::wstring substitute = L"\\??\\" + fs::absolute(target).wstring();
  const std::wstring print = fs::absolute(target).wstring();
  const USHORT substitute_bytes = static_cast<USHORT>(substitute.size() * sizeof(wchar_t));
  const USHORT print_bytes = static_cast<USHORT>(print.size() * sizeof(wchar_t));
  // An 8-byte header, four 16-bit fields, then both names, each with a 2-byte null. For C:\out the
  // names take 20 and 12 bytes, giving 52 in all and a data length of 44. The vector starts
  // zeroed, which supplies the nulls and the reserved field.
  std::vector<unsigned char> buffer(8 + 8 + substitute_bytes + 2 + print_bytes + 2);
  auto* header = reinterpret_cast<DWORD*>(buffer.data());
  header[0] = IO_REPARSE_TAG_MOUNT_POINT;
  *reinterpret_cast<USHORT*>(buffer.data() + 4) = static_cast<USHORT>(buffer.size() - 8);
  // Offsets count from the start of the names at byte 16, and lengths leave out the nulls. In the
  // C:\out example the fields are 0, 20, 22 and 12.
  auto* fields = reinterpret_cast<USHORT*>(buffer.data() + 8);
  fields[0] = 0;
  fields[1] = substitute_bytes;
  fields[2] = static_cast<USHORT>(substitute_bytes + 2);
  fields[3] = print_bytes;
  std::memcpy(buffer.data() + 16, substitute.data(), substitute_bytes);
  std::memcpy(buffer.data() + 16 + substitute_bytes + 2, print.data(), print_bytes);
  // Backup semantics are required to open a folder at all, and the reparse flag opens the entry
  // itself instead of what it points to.
  HANDLE handle = CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  DWORD returned = 0;
  const bool made = DeviceIoControl(handle, FSCTL_SET_REPARSE_POINT, buffer.data(),
                                    static_cast<DWORD>(buffer.size()), nullptr, 0, &returned, nullptr);
  CloseHandle(handle);
  // On refusal the plain folder is taken away again, so a failed attempt leaves no ordinary folder
  // under the link's name.
  if (!made) RemoveDirectoryW(link.c_str());
  return made;
}

TEST(RemoveTreeWindows, ReadOnlyFilesAndFoldersAreRemoved) {
  const TempFolder temp;
  const fs::path game = temp.path() / L"café-ゲーム";
  write(game / "bin" / "Game.exe", "MZ");
  write(game / "data" / "save.dat", "x");
  make_read_only(game / "bin" / "Game.exe");
  make_read_only(game / "data" / "save.dat");
  make_read_only(game / "data");
  const Status removed = remove_tree(game);
  ASSERT_TRUE(removed) << removed.error();
  EXPECT_FALSE(fs::exists(game));
}

TEST(RemoveTreeWindows, LinksAreRemovedAndTheirTargetsKept) {
  const TempFolder temp;
  const fs::path outside = temp.path() / "outside";
  write(outside / "precious.txt", "keep me");
  const fs::path game = temp.path() / "game";
  write(game / "Game.exe", "MZ");
  // Creating symbolic links may need a privilege while junctions do not, so one success of any
  // kind is enough to go on.
  bool any_link = false;
  std::error_code error;
  fs::create_directory_symlink(outside, game / "folder-link", error);
  any_link = any_link || !error;
  fs::create_symlink(outside / "precious.txt", game / "file-link.txt", error);
  any_link = any_link || !error;
  // The call stands on the left of the || so that it runs even when a link was already made; the
  // other order would skip it.
  any_link = make_junction(game / "junction", outside) || any_link;
  if (!any_link) GTEST_SKIP() << "this file system makes neither links nor junctions";

  const Status removed = remove_tree(game);
  ASSERT_TRUE(removed) << removed.error();
  EXPECT_FALSE(fs::exists(fs::symlink_status(game)));
  EXPECT_TRUE(fs::exists(outside / "precious.txt"));
  std::ifstream in(outside / "precious.txt");
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "keep me");
}

TEST(RemoveTreeWindows, AFolderDeeperThanMaxPathIsRemoved) {
  const TempFolder temp;
  // Made through the extended-length form: the plain one stops at MAX_PATH.
  fs::path level = temp.path() / "game";
  ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + level.wstring()).c_str(), nullptr));
  // Each round adds a separator and 40 letters. From a start of 60 characters, nine rounds give
  // 429, well past MAX_PATH, while each name stays short enough for the file system.
  while (level.native().size() < 400) {
    level /= std::wstring(40, L'd');
    ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + level.wstring()).c_str(), nullptr));
  }
  // The deepest file is read-only as well, so the remover must handle the attribute at a path
  // beyond MAX_PATH.
  HANDLE file = CreateFileW((L"\\\\?\\" + (level / "deep.dat").wstring()).c_str(), GENERIC_WRITE, 0, nullptr,
                            CREATE_NEW, FILE_ATTRIBUTE_READONLY, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // The handle was opened without sharing, so leaving it open would block the deletion.
  CloseHandle(file);

  // The path is passed without the extended-length prefix, so remove_tree itself has to cope with
  // the long names below it.
  const Status removed = remove_tree(temp.path() / "game");
  ASSERT_TRUE(removed) << removed.error();
  EXPECT_FALSE(fs::exists(temp.path() / "game"));
}

TEST(RemoveTreeWindows, AMissingTargetGivesTheSystemsText) {
  const TempFolder temp;
  const Status removed = remove_tree(temp.path() / "gone");
  ASSERT_FALSE(removed);
  // The parent exists and just the last name is missing, which Windows reports as file not found,
  // not path not found.
  EXPECT_EQ(removed.error(), system_error_text(ERROR_FILE_NOT_FOUND));
}

}  // namespace
}  // namespace corvelle::platform
