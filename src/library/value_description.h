#pragma once
// How the JSON reader names a value that has the wrong type, in the wording of
// its "invalid type: <found>, expected <wanted>" messages: `null`,
// "boolean `true`", "integer `5`", "floating point `1.5`", `string "x"`,
// "sequence", "map".
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace corvelle::library {

std::string describe_unsigned(std::uint64_t value);
std::string describe_signed(std::int64_t value);
std::string describe_float(double value);
std::string describe_string(std::string_view value);
std::string describe_json_value(const nlohmann::json& value);

// "invalid type: " + found + ", expected " + expected
std::string invalid_type_text(std::string_view found, std::string_view expected);

}  // namespace corvelle::library
