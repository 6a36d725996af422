#pragma once
// Reading a command's arguments out of the JSON object the page sent. Each
// failure is the whole argument error:
// "invalid args `KEY` for command `NAME`: DETAIL".
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "commands/call_text.h"
#include "common/result.h"
#include "installer/install_game.h"

namespace corvelle::commands {

Result<std::string> decode_string_argument(const nlohmann::json& args, std::string_view command,
                                           std::string_view key);

Result<release::Manifest> decode_manifest_argument(const nlohmann::json& args, std::string_view command,
                                                   std::string_view key);
// As above, and a manifest field given twice in the text is refused with the
// registry reader's "duplicate field `NAME` at line L column C".
Result<release::Manifest> decode_manifest_argument(const CallArguments& args, std::string_view command,
                                                   std::string_view key);

// When the call's text nested a value inside the arguments deeper than the
// reader keeps, the argument error that refuses the call, naming the argument
// that holds it: "... `KEY` ...: recursion limit exceeded at line L column C".
std::optional<std::string> nested_too_deep_error(const CallArguments& args, std::string_view command);

// The manifest record from a JSON value; the error is the bare detail
// ("missing field `id`", "invalid type: ..., expected ...").
Result<release::Manifest> decode_manifest(const nlohmann::json& value);

}  // namespace corvelle::commands
