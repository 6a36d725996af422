#pragma once
// Windows passes a program one command-line string, which the program's C
// runtime (or CommandLineToArgvW) splits into arguments again. These build
// that string so each argument comes back unchanged. Plain code, built and
// tested on every platform.
#include <string>
#include <string_view>
#include <vector>

namespace corvelle::platform::windows_rules {

// One argument, quoted only when it must be: empty, or holding a space, a
// tab, a line feed, a vertical tab or a double quote. Inside quotes a double
// quote gets a backslash, and backslashes before a double quote or before
// the closing quote are doubled; other backslashes stay single.
std::string quote_argument(std::string_view argument);

// The program name as the first item: the runtime reads it up to the next
// space, or between double quotes without any escapes, so it is quoted when
// it holds a space or a tab (a file name cannot hold a double quote).
std::string quote_program_name(std::string_view program);

// The whole command line: program, then each argument, joined by one space.
std::string command_line(std::string_view program, const std::vector<std::string>& arguments);

}  // namespace corvelle::platform::windows_rules
