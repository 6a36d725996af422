#pragma once
// A byte cursor over JSON text that fails with the reader's own messages and
// positions. Positions follow one rule: a failure found by looking at a byte
// points just past that byte; a failure found after a value points just past
// the value. Lines count from 1; the column is the number of bytes before the
// position on its line (0 at the start of a line).
//
// Internal to the library: failures travel as JsonReadFailure exceptions and
// are turned into error texts before they leave registry_reader.cpp.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvelle::library::json {

inline constexpr const char* kEofWhileParsingList = "EOF while parsing a list";
inline constexpr const char* kEofWhileParsingObject = "EOF while parsing an object";
inline constexpr const char* kEofWhileParsingString = "EOF while parsing a string";
inline constexpr const char* kEofWhileParsingValue = "EOF while parsing a value";
inline constexpr const char* kExpectedColon = "expected `:`";
inline constexpr const char* kExpectedListCommaOrEnd = "expected `,` or `]`";
inline constexpr const char* kExpectedObjectCommaOrEnd = "expected `,` or `}`";
inline constexpr const char* kExpectedIdent = "expected ident";
inline constexpr const char* kExpectedValue = "expected value";
inline constexpr const char* kInvalidEscape = "invalid escape";
inline constexpr const char* kInvalidNumber = "invalid number";
inline constexpr const char* kNumberOutOfRange = "number out of range";
inline constexpr const char* kControlCharacterInString =
    "control character (\\u0000-\\u001F) found while parsing a string";
inline constexpr const char* kKeyMustBeAString = "key must be a string";
inline constexpr const char* kLoneLeadingSurrogate = "lone leading surrogate in hex escape";
inline constexpr const char* kTrailingComma = "trailing comma";
inline constexpr const char* kTrailingCharacters = "trailing characters";
inline constexpr const char* kUnexpectedEndOfHexEscape = "unexpected end of hex escape";

struct JsonReadFailure {
  std::string description;
  // Byte offset the message points at; empty for a failure of the data's shape
  // (missing field, duplicate field, wrong length) until the enclosing value
  // gives it the position where it was found.
  std::optional<std::size_t> index;
};

class JsonCursor {
 public:
  explicit JsonCursor(std::string_view text) : m_text(text) {}

  std::optional<char> peek() const;
  void eat() { ++m_index; }
  std::optional<char> next();
  std::size_t index() const { return m_index; }

  // Skips space, tab, line feed and carriage return; gives the next byte.
  std::optional<char> skip_whitespace();

  // Failure pointing at the current position.
  [[noreturn]] void fail_here(std::string description) const;
  // Failure pointing just past the byte under the cursor.
  [[noreturn]] void fail_after_peek(std::string description) const;
  // Gives a shape failure the current position when it has none.
  void place(JsonReadFailure& failure) const;

  // After the opening quote: the decoded string up to and past the closing one.
  std::string read_string();
  // After the opening quote: passes over a string without decoding it.
  void skip_string();
  // After the first letter of null/true/false.
  void read_ident(std::string_view rest);
  // Passes over any one value.
  void skip_value();

  // The value under the cursor is of the wrong type: reads it as far as needed
  // to name it and fails with "invalid type: <it>, expected <expected>".
  [[noreturn]] void fail_invalid_type(std::string_view expected);

  // "<description> at line L column C" (or the bare description without a position).
  std::string failure_text(const JsonReadFailure& failure) const;

 private:
  std::string read_number_description(bool negative);
  void skip_number();
  void read_escape(std::string& out);
  void skip_escape();
  std::uint16_t read_hex_escape();

  std::string_view m_text;
  std::size_t m_index = 0;
};

}  // namespace corvelle::library::json
