#pragma once
// How archive entry names and the manifest's executable path become paths
// relative to the game folder.
#include <optional>
#include <string>
#include <string_view>

namespace corvelle::archive {

// Backslashes become slashes, then every leading and trailing slash goes.
// Nothing else changes: case, "." components and doubled slashes stay.
std::string normalise_name(std::string_view name);

// The first component of a normalised name (all of it when it has no slash).
std::string_view first_component(std::string_view normalised);

// Removes the top folder from a normalised name: the top folder's own name
// becomes empty, "T/rest" becomes "rest", anything else is kept as it is.
std::string strip_top_folder(std::string_view normalised, const std::optional<std::string>& top_folder);

// A relative path that would land outside the game folder: a leading slash,
// a drive-like colon, a ".." component, or a NUL (the OS would cut the name
// there and write somewhere else than the name says).
bool escapes_game_folder(std::string_view relative);

// The name under which this platform's file system knows `relative` (a
// normalised name inside the game folder): two names with one identity are
// one file. Empty and "." components do not count; on Windows a component
// also drops its trailing dots and spaces, and letter case does not count.
std::string file_identity(std::string_view relative);

// A name that Windows does not open as written: it trims trailing dots and
// spaces from a path's last component ("x." is the folder "x", "..." the
// folder that holds it), and a reserved device name (CON, PRN, AUX, NUL,
// COM1-COM9, LPT1-LPT9 and the superscript COM¹-COM³, LPT¹-LPT³, in any
// letter case, with or without an extension) names a device. Plain code on
// every platform, so it is tested everywhere.
bool windows_alters_name(std::string_view name);

// windows_alters_name on Windows; false elsewhere, where such names are
// ordinary folder names.
bool platform_alters_name(std::string_view name);

// One plain folder name: not empty, not "." or "..", no separator, no colon;
// on Windows also not a name that Windows alters (windows_alters_name), which
// would land on another game's folder, a device, or the games root's work.
bool is_plain_folder_name(std::string_view game_id);

}  // namespace corvelle::archive
