/*
 * Copies the optional install mode and installer arguments from a JSON object into the settings;
 * absent or null values leave the current ones in place.
 */
#include "updater/internal/windows_settings.h"

namespace corvelle::updater {

Status read_windows_settings(const nlohmann::json& windows, UpdaterSettings& settings) {
  if (windows.is_null()) return {};
  if (!windows.is_object()) return fail("invalid type for `windows`: expected an object");

  if (auto mode = windows.find("installMode"); mode != windows.end() && !mode->is_null()) {
    // A value that is not a string is turned into its JSON text, so 3 is reported as unknown
    // variant `3`.
    const std::string text = mode->is_string() ? mode->get<std::string>() : mode->dump();
    if (text == "basicUi")
      settings.install_mode = InstallMode::BasicUi;
    else if (text == "quiet")
      settings.install_mode = InstallMode::Quiet;
    else if (text == "passive")
      settings.install_mode = InstallMode::Passive;
    else
      return fail("unknown variant `" + text +
                  "` for `installMode`, expected one of `basicUi`, `quiet`, `passive`");
  }

  if (auto args = windows.find("installerArgs"); args != windows.end() && !args->is_null()) {
    if (!args->is_array()) return fail("invalid type for `installerArgs`: expected a list of strings");
    // Gathered aside, so one bad element leaves installer_args as it was; a valid list, even an
    // empty one, replaces it whole.
    std::vector<std::string> values;
    for (const auto& arg : *args) {
      if (!arg.is_string()) return fail("invalid type for `installerArgs`: expected a list of strings");
      values.push_back(arg.get<std::string>());
    }
    settings.installer_args = std::move(values);
  }
  return {};
}

}  // namespace corvelle::updater
