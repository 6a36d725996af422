/*
 * Turns values into the short phrases used in type-mismatch messages. describe_json_value chooses
 * by the JSON type tag and hands numbers and strings to the matching describe function; its result
 * fits the `found` half of invalid_type_text. Floats take their shortest digits from to_chars,
 * then are laid out here as plain decimal or with an exponent, depending on magnitude.
 */
#include "library/value_description.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace corvelle::library {

namespace {
// Shortest decimal text that reads back as `value`, always with a decimal point
// or an exponent: 1.0, 1.5, 1e20, 1.5e-7.
std::string shortest_float_text(double value) {
  // -0.0 compares equal to 0, so only the sign bit tells the two apart.
  if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string_view scientific(buffer, static_cast<std::size_t>(end - buffer));

  std::string sign;
  if (scientific.front() == '-') {
    sign = "-";
    scientific.remove_prefix(1);
  }
  const auto e_at = scientific.find('e');
  std::string digits;
  for (char c : scientific.substr(0, e_at))
    if (c != '.') digits.push_back(c);
  const int exponent = std::stoi(std::string(scientific.substr(e_at + 1)));
  const int length = static_cast<int>(digits.size());
  const int point = exponent + 1;  // digits before the decimal point
  // Not negative means a whole number. 1500 arrives as 1.5e+03: digits "15", exponent 3, point 4,
  // so this is 2, the count of zeros to append, giving "1500.0".
  const int last_digit_exponent = point - length;

  std::string out = sign;
  // At most 16 digits before the point are written out: 1e15 has point 16 and is spelled in full,
  // 1e16 has point 17 and stays "1e16".
  if (last_digit_exponent >= 0 && point <= 16) {
    out += digits + std::string(static_cast<std::size_t>(point - length), '0') + ".0";
  } else if (point > 0 && point <= 16) {
    // The point falls within the digits: 12.5 has digits "125" and point 2.
    out += digits.substr(0, point) + "." + digits.substr(point);
  } else if (point > -5 && point <= 0) {
    // Up to four zeros may follow the point: 1.5e-5 has point -4 and becomes "0.000015", while
    // 1.5e-6 has point -5 and keeps its exponent.
    out += "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
  } else if (length == 1) {
    // A single digit has no fraction, so no point is written: "1e20", not "1.e20".
    out += digits + "e" + std::to_string(point - 1);
  } else {
    out += digits.substr(0, 1) + "." + digits.substr(1) + "e" + std::to_string(point - 1);
  }
  return out;
}
}  // namespace

std::string describe_unsigned(std::uint64_t value) { return "integer `" + std::to_string(value) + "`"; }

std::string describe_signed(std::int64_t value) { return "integer `" + std::to_string(value) + "`"; }

std::string describe_float(double value) { return "floating point `" + shortest_float_text(value) + "`"; }

std::string describe_string(std::string_view value) {
  std::string out = "string \"";
  // Read as unsigned so that bytes of multi-byte UTF-8 characters are not below 0x20 and pass
  // through unchanged.
  for (unsigned char c : value) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char escaped[16];
          std::snprintf(escaped, sizeof escaped, "\\u{%x}", c);
          out += escaped;
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  out += "\"";
  return out;
}

std::string describe_json_value(const nlohmann::json& value) {
  using Type = nlohmann::json::value_t;
  switch (value.type()) {
    case Type::null:
      return "null";
    case Type::boolean:
      return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case Type::number_unsigned:
      return describe_unsigned(value.get<std::uint64_t>());
    case Type::number_integer:
      return describe_signed(value.get<std::int64_t>());
    case Type::number_float:
      return describe_float(value.get<double>());
    case Type::string:
      return describe_string(value.get_ref<const std::string&>());
    case Type::array:
      return "sequence";
    case Type::object:
      return "map";
    case Type::binary:
      return "byte array";
    case Type::discarded:
      break;
  }
  return "unit value";
}

std::string invalid_type_text(std::string_view found, std::string_view expected) {
  return "invalid type: " + std::string(found) + ", expected " + std::string(expected);
}

}  // namespace corvelle::library
