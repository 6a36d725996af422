// Windows command-line quoting as portable code: built and tested on every
// platform.
#include "platform/command_line.h"

namespace corvelle::platform::windows_rules {

std::string quote_argument(std::string_view argument) {
  if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string_view::npos) {
    return std::string(argument);
  }
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      // 2n backslashes + \" give n backslashes and a literal quote.
      quoted.append(backslashes * 2 + 1, '\\');
    } else {
      quoted.append(backslashes, '\\');
    }
    backslashes = 0;
    quoted += c;
  }
  // Before the closing quote, 2n backslashes read back as n.
  quoted.append(backslashes * 2, '\\');
  quoted += '"';
  return quoted;
}

std::string quote_program_name(std::string_view program) {
  if (!program.empty() && program.find_first_of(" \t") == std::string_view::npos) return std::string(program);
  return "\"" + std::string(program) + "\"";
}

std::string command_line(std::string_view program, const std::vector<std::string>& arguments) {
  std::string line = quote_program_name(program);
  for (const std::string& argument : arguments) {
    line += ' ';
    line += quote_argument(argument);
  }
  return line;
}

}  // namespace corvelle::platform::windows_rules
