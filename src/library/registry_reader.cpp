// Reading installed.json. The accepted input and the wording and position of
// every failure follow the JSON reader the registry file has always been read
// with, so a player's hand-edited file fails with the same message it always did.
#include <array>
#include <optional>
#include <string>

#include "library/internal/json_cursor.h"
#include "library/store.h"

namespace corvelle::library {

namespace {

using json::JsonCursor;
using json::JsonReadFailure;

constexpr const char* kExpectedMap = "a map";
constexpr const char* kExpectedString = "a string";
constexpr const char* kExpectedGame = "struct InstalledGame";
// A name's place here is also its index in `fields`, and both ways of reading a game fill
// InstalledGame in this order.
constexpr std::array<const char*, 3> kFieldNames = {"version", "exe_relative_path", "install_dir"};

std::string read_string_value(JsonCursor& cursor) {
  auto c = cursor.skip_whitespace();
  if (!c) cursor.fail_after_peek(json::kEofWhileParsingValue);
  // Does not return: the call throws, so the lines below can count on a quote under the cursor.
  if (*c != '"') cursor.fail_invalid_type(kExpectedString);
  cursor.eat();
  return cursor.read_string();
}

// The next member name of an object whose '{' is behind the cursor, or
// nothing at its closing brace, which is left for end_object.
std::optional<std::string> next_key(JsonCursor& cursor, bool& first) {
  auto c = cursor.skip_whitespace();
  if (c == '}') return std::nullopt;
  if (!c) cursor.fail_after_peek(json::kEofWhileParsingObject);
  // A comma counts as a separator just after a first member. In `{,` it falls to the next branch
  // and fails below as a key that is not a string.
  if (*c == ',' && !first) {
    cursor.eat();
    c = cursor.skip_whitespace();
  } else if (first) {
    first = false;
  } else {
    cursor.fail_after_peek(json::kExpectedObjectCommaOrEnd);
  }
  if (c == '"') {
    cursor.eat();
    return cursor.read_string();
  }
  // Reached only past a comma, since a brace met at the start has already returned: `{"a":"b",}`
  // fails just past the brace.
  if (c == '}') cursor.fail_after_peek(json::kTrailingComma);
  cursor.fail_after_peek(c ? json::kKeyMustBeAString : json::kEofWhileParsingValue);
}

void read_colon(JsonCursor& cursor) {
  auto c = cursor.skip_whitespace();
  if (c == ':') return cursor.eat();
  cursor.fail_after_peek(c ? json::kExpectedColon : json::kEofWhileParsingObject);
}

void end_object(JsonCursor& cursor) {
  auto c = cursor.skip_whitespace();
  if (c == '}') return cursor.eat();
  if (c == ',') cursor.fail_after_peek(json::kTrailingComma);
  cursor.fail_after_peek(c ? json::kTrailingCharacters : json::kEofWhileParsingObject);
}

// True when another element follows in an array whose '[' is behind the cursor.
bool next_element(JsonCursor& cursor, bool& first) {
  auto c = cursor.skip_whitespace();
  // The bracket stays unread, for place_shape_failure to step over when the array turns out too
  // short.
  if (c == ']') return false;
  if (!c) cursor.fail_after_peek(json::kEofWhileParsingList);
  if (*c == ',' && !first) {
    cursor.eat();
    c = cursor.skip_whitespace();
  } else if (first) {
    first = false;
  } else {
    cursor.fail_after_peek(json::kExpectedListCommaOrEnd);
  }
  if (c == ']') cursor.fail_after_peek(json::kTrailingComma);
  if (!c) cursor.fail_after_peek(json::kEofWhileParsingValue);
  return true;
}

void end_array(JsonCursor& cursor) {
  auto c = cursor.skip_whitespace();
  if (c == ']') return cursor.eat();
  // Called after the third element, so anything behind this comma is too much: a bracket makes it
  // a trailing comma, a fourth element trailing characters.
  if (c == ',') {
    cursor.eat();
    c = cursor.skip_whitespace();
    cursor.fail_after_peek(c == ']' ? json::kTrailingComma : json::kTrailingCharacters);
  }
  cursor.fail_after_peek(c ? json::kTrailingCharacters : json::kEofWhileParsingList);
}

// Leaves the position empty; read_game catches the failure and has place_shape_failure fill it in.
JsonReadFailure shape_failure(std::string description) {
  return JsonReadFailure{std::move(description), std::nullopt};
}

InstalledGame read_game_members(JsonCursor& cursor) {
  // Optionals tell an absent field from one given as an empty string, which is accepted.
  std::array<std::optional<std::string>, 3> fields;
  bool first = true;
  while (auto key = next_key(cursor, first)) {
    std::size_t which = 0;
    while (which < kFieldNames.size() && *key != kFieldNames[which]) ++which;
    // An unknown member must still be well-formed JSON, but may hold any type and may appear
    // twice.
    if (which == kFieldNames.size()) {
      read_colon(cursor);
      cursor.skip_value();
      continue;
    }
    // Thrown before the colon is read, so the message for a repeated field points at the spot just
    // before that colon.
    if (fields[which]) throw shape_failure(std::string("duplicate field `") + kFieldNames[which] + "`");
    read_colon(cursor);
    fields[which] = read_string_value(cursor);
  }
  // With several fields absent, the first in kFieldNames order is the one named.
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (!fields[i]) throw shape_failure(std::string("missing field `") + kFieldNames[i] + "`");
  }
  return InstalledGame{std::move(*fields[0]), std::move(*fields[1]), std::move(*fields[2])};
}

InstalledGame read_game_elements(JsonCursor& cursor) {
  std::array<std::string, 3> values;
  bool first = true;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (!next_element(cursor, first)) {
      // The index equals the number of elements read so far: `["1.0"]` fails with "invalid length
      // 1".
      throw shape_failure("invalid length " + std::to_string(i) + ", expected " + kExpectedGame +
                          " with 3 elements");
    }
    values[i] = read_string_value(cursor);
  }
  return InstalledGame{std::move(values[0]), std::move(values[1]), std::move(values[2])};
}

// A shape failure points where the record ends: past its closing bracket when
// that comes next (past a comma after an array's last wanted element).
void place_shape_failure(JsonCursor& cursor, JsonReadFailure& failure, char closing) {
  // Syntax errors and wrong types carry the place where they were found, and keep it.
  if (failure.index) return;
  auto c = cursor.skip_whitespace();
  if (c == closing) {
    cursor.eat();
  } else if (closing == ']' && c == ',') {
    cursor.eat();
    cursor.skip_whitespace();
  }
  cursor.place(failure);
}

// Takes a game either as an object with named fields or as an array of three strings. Both readers
// stop before the closing bracket, which end_object or end_array then checks and passes.
InstalledGame read_game(JsonCursor& cursor) {
  auto c = cursor.skip_whitespace();
  if (!c) cursor.fail_after_peek(json::kEofWhileParsingValue);
  if (*c != '{' && *c != '[') cursor.fail_invalid_type(kExpectedGame);
  cursor.eat();
  const char closing = *c == '{' ? '}' : ']';
  InstalledGame game;
  try {
    game = closing == '}' ? read_game_members(cursor) : read_game_elements(cursor);
  } catch (JsonReadFailure& failure) {
    // The failure is changed through the reference, so the bare `throw` below sends on the same
    // object with its position filled in.
    place_shape_failure(cursor, failure, closing);
    throw;
  }
  if (closing == '}') {
    end_object(cursor);
  } else {
    end_array(cursor);
  }
  return game;
}

Registry read_registry(JsonCursor& cursor) {
  auto c = cursor.skip_whitespace();
  if (!c) cursor.fail_after_peek(json::kEofWhileParsingValue);
  if (*c != '{') cursor.fail_invalid_type(kExpectedMap);
  cursor.eat();
  Registry registry;
  bool first = true;
  while (auto key = next_key(cursor, first)) {
    read_colon(cursor);
    // A later member with the same name replaces the earlier one.
    registry.insert_or_assign(std::move(*key), read_game(cursor));
  }
  end_object(cursor);
  // Whitespace alone may follow the registry's closing brace.
  if (cursor.skip_whitespace()) cursor.fail_after_peek(json::kTrailingCharacters);
  return registry;
}

}  // namespace

Result<Registry> parse_registry_file(std::string_view text) {
  // Declared outside the try block because the handler needs the cursor's text to work out line
  // and column.
  JsonCursor cursor(text);
  try {
    return read_registry(cursor);
  } catch (const JsonReadFailure& failure) {
    return fail(cursor.failure_text(failure));
  }
}

}  // namespace corvelle::library
