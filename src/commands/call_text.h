#pragma once
// A call's JSON text, read once into a value. A value keeps only the last of
// two members with the same name, so the reader notes every repetition with
// its position: argument decoding refuses a repeated manifest field the way
// the registry reader refuses a repeated record field.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"

namespace corvelle::commands {

// Lines count from 1; the column is the number of bytes before the position
// on its line, as in the registry reader's messages.
struct TextPosition {
  std::size_t line = 1;
  std::size_t column = 0;
};

struct RepeatedMember {
  std::string object_pointer;  // JSON pointer of the object that holds it ("" for the top)
  std::string name;
  TextPosition position;  // just past the second name's closing quote
};

struct CallArguments {
  nlohmann::json value = nlohmann::json::object();
  std::vector<RepeatedMember> repeated_members;  // in document order
  // Where each member of a top-level object starts, for arguments_member().
  std::vector<std::pair<std::string, TextPosition>> member_starts;
};

// The JSON reader's own message when `text` is not one JSON value.
Result<CallArguments> read_call_text(std::string_view text);

// The member `key` of a call read by read_call_text (the bridge's envelope
// {"name": ..., "args": {...}}), with pointers and positions counted from
// that member's value, as if it had been read alone. An object without the
// member gives an empty object.
CallArguments arguments_member(const CallArguments& call, std::string_view key);

}  // namespace corvelle::commands
