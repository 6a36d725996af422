/*
 * Builds the command line that starts an NSIS or MSI installer, with the launcher's own arguments
 * carried along. Each builder collects its parts in order, quotes the launcher arguments by its
 * installer's rule and joins everything with single spaces. Installer arguments go in unquoted, so
 * they must arrive ready for the command line.
 */
#include "updater/installer_command_line.h"

namespace corvelle::updater {
namespace {

std::string join(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& part : parts) {
    if (part.empty()) continue;
    if (!out.empty()) out += ' ';
    out += part;
  }
  return out;
}

std::vector<std::string> nsis_switches(InstallMode mode) {
  switch (mode) {
    case InstallMode::BasicUi:
      return {};
    case InstallMode::Quiet:
      return {"/S", "/R"};
    case InstallMode::Passive:
      return {"/P", "/R"};
  }
  return {};
}

std::string msi_switch(InstallMode mode) {
  switch (mode) {
    case InstallMode::BasicUi:
      return "/qb+";
    case InstallMode::Quiet:
      return "/quiet";
    case InstallMode::Passive:
      return "/passive";
  }
  // Reached only by a value outside the enumerators, which is treated as Passive.
  return "/passive";
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  std::size_t pos = 0;
  while ((pos = text.find(from, pos)) != std::string::npos) {
    text.replace(pos, from.size(), to);
    pos += to.size();
  }
}

}  // namespace

std::string quote_nsis_argument(std::string_view argument) {
  // An empty argument needs quotes too, or it would vanish from the line.
  bool quote = argument.empty() || argument.find_first_of(" \t/") != std::string_view::npos;
  std::string out;
  if (quote) out += '"';
  std::size_t backslashes = 0;
  for (char c : argument) {
    // Backslashes are held back until the next character shows whether they must be doubled. They
    // matter only before a quote: a\"b comes out as a\\\"b, while a\b stays as it is.
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      // Backslashes before a quote are doubled, then the quote is escaped.
      out.append(backslashes * 2 + 1, '\\');
    } else {
      out.append(backslashes, '\\');
    }
    backslashes = 0;
    out += c;
  }
  if (quote) {
    // Doubled so they do not escape the closing quote.
    out.append(backslashes * 2, '\\');
    out += '"';
  } else {
    out.append(backslashes, '\\');
  }
  return out;
}

std::string quote_msi_argument(std::string_view argument) {
  // Four quotes: inside the quoted property msiexec reads each pair as one, which leaves "" for an
  // empty argument.
  if (argument.empty()) return "\"\"\"\"";
  if (argument.find_first_of(" \"") == std::string_view::npos) return std::string(argument);
  std::string escaped(argument);
  replace_all(escaped, "\"", "\"\"\"\"");
  std::size_t equals = escaped.find('=');
  // For a dash option with a value only the value is wrapped: -name=a b becomes -name=""a b"",
  // while a b becomes ""a b"".
  if (argument.front() == '-' && equals != std::string::npos)
    return escaped.substr(0, equals + 1) + "\"\"" + escaped.substr(equals + 1) + "\"\"";
  return "\"\"" + escaped + "\"\"";
}

InstallerCommand nsis_command(const std::string& installer_path, InstallMode mode,
                              const std::vector<std::string>& launcher_arguments,
                              const std::vector<std::string>& installer_arguments) {
  std::vector<std::string> parts = nsis_switches(mode);
  parts.push_back("/UPDATE");
  parts.push_back("/ARGS");
  for (const auto& argument : launcher_arguments) parts.push_back(quote_nsis_argument(argument));
  for (const auto& argument : installer_arguments) parts.push_back(argument);
  // An empty launcher argument quotes to "\"\"", never to nothing, so join's
  // skipping of empty parts only drops absent pieces.
  return {installer_path, join(parts)};
}

InstallerCommand msi_command(const std::string& package_path, InstallMode mode,
                             const std::vector<std::string>& launcher_arguments,
                             const std::vector<std::string>& installer_arguments,
                             const std::optional<std::string>& system_root) {
  std::string program = system_root ? *system_root + "\\System32\\msiexec.exe" : "msiexec.exe";
  std::vector<std::string> parts = {"/i", "\"" + package_path + "\"", msi_switch(mode), "/promptrestart"};
  for (const auto& argument : installer_arguments) parts.push_back(argument);
  parts.push_back("AUTOLAUNCHAPP=True");
  std::string launch_args;
  for (const auto& argument : launcher_arguments) {
    // Quoting turns even an empty argument into text, so an empty launch_args here means the first
    // one.
    if (!launch_args.empty()) launch_args += ' ';
    launch_args += quote_msi_argument(argument);
  }
  // Present even without launcher arguments, as LAUNCHAPPARGS="", so the part is not empty and
  // join keeps it.
  parts.push_back("LAUNCHAPPARGS=\"" + launch_args + "\"");
  return {program, join(parts)};
}

}  // namespace corvelle::updater
