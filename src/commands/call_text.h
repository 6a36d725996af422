#pragma once
// A call's JSON text, read once into a value. A value keeps only the last of
// two members with the same name, so the reader notes every repetition with
// its position: argument decoding refuses a repeated manifest field the way
// the registry reader refuses a repeated record field.
//
// The text comes from any frame or remote page before the permission check,
// so reading it is bounded: a text longer than kMaxCallTextBytes is not read,
// and a value nested deeper than kMaxCallDepth is read through without being
// kept (null stands in its place, and the cut is noted). Time and memory grow
// with the text's length only; no JSON pointer is spelled out while reading.
#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace corvelle::commands {

// A command's arguments are a few levels deep; the envelopes around them
// add two or three.
inline constexpr std::size_t kMaxCallDepth = 32;
inline constexpr std::size_t kMaxCallTextBytes = std::size_t{1} << 20;

// Lines count from 1; the column is the number of bytes before the position
// on its line, as in the registry reader's messages.
struct TextPosition {
  std::size_t line = 1;
  std::size_t column = 0;
};

inline constexpr std::size_t kNoContainer = static_cast<std::size_t>(-1);

// One object or array of the text. Containers are listed in document order,
// so a container's descendants are the ones right after it, up to `end`.
struct TextContainer {
  std::size_t parent = kNoContainer;
  std::string key;        // the member name, when the parent is an object
  std::size_t index = 0;  // the element number, when the parent is an array
  bool is_object = false;
  // Nested past kMaxCallDepth: its contents were skipped and the value holds
  // null in its place.
  bool cut = false;
  TextPosition start;  // its opening bracket
  std::size_t end = 0;
};

struct RepeatedMember {
  std::size_t object = 0;  // the container that holds it
  std::string name;
  TextPosition position;  // just past the second name's closing quote
};

struct CallArguments {
  nlohmann::json value = nlohmann::json::object();
  std::vector<RepeatedMember> repeated_members;  // in document order
  std::vector<TextContainer> containers;
};

// The JSON reader's own message when `text` is not one JSON value, or the
// length limit's when it is too long to be read.
Result<CallArguments> read_call_text(std::string_view text);

// The value at JSON pointer `pointer` ("/args" in the GTK bridge's envelope
// {"name": ..., "args": {...}}, "/call/args" in WebView2's), with containers
// and positions counted from that value, as if it had been read alone.
// Nothing there gives an empty object.
CallArguments arguments_at(const CallArguments& call, const std::string& pointer);

// The JSON pointer of a container ("" for the outermost), spelled out on
// demand: only for the few that a message names.
std::string pointer_of(const CallArguments& call, std::size_t container);

// The first container that was cut for its depth, in document order.
std::optional<std::size_t> first_cut(const CallArguments& call);

// "recursion limit exceeded at line L column C", C just past the bracket
// that went one level too deep.
std::string nesting_limit_detail(const TextContainer& cut);

// "call text longer than N bytes"
std::string length_limit_detail();

}  // namespace corvelle::commands
