#pragma once
// How archive entry names and the manifest's executable path become paths
// relative to the game folder.
#include <optional>
#include <string>
#include <string_view>

namespace corvelle::installer {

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

// One plain folder name: not empty, not "." or "..", no separator, no colon.
bool is_plain_folder_name(std::string_view game_id);

}  // namespace corvelle::installer
