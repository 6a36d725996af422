/*
 * Moves one index over JSON text to decode strings, name a value of the wrong type, or pass over a
 * value unread. Failures are thrown as JsonReadFailure with a byte offset, which failure_text
 * later turns into line and column. The offset comes from m_index at the moment of the throw, so
 * eating a byte before or after a test decides the reported column. Callers eat the opening quote,
 * the minus sign or a word's first letter before calling the method that reads the rest.
 */
#include "library/internal/json_cursor.h"

#include <charconv>
#include <limits>
#include <system_error>

#include "library/value_description.h"

namespace corvelle::library::json {

namespace {

// The end of the text arrives as an empty optional and is no digit, so digit loops stop there by
// themselves.
bool is_digit(std::optional<char> c) { return c && *c >= '0' && *c <= '9'; }

// Writes one to four bytes by size: 0x20AC takes the three-byte branch and becomes E2 82 AC.
// read_escape keeps lone surrogates away from here, since this would encode them as ill-formed
// UTF-8.
void append_utf8(std::string& out, std::uint32_t code_point) {
  if (code_point < 0x80) {
    out.push_back(static_cast<char>(code_point));
  } else if (code_point < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else if (code_point < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  }
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<char> JsonCursor::peek() const {
  if (m_index >= m_text.size()) return std::nullopt;
  return m_text[m_index];
}

std::optional<char> JsonCursor::next() {
  auto c = peek();
  if (c) ++m_index;
  return c;
}

std::optional<char> JsonCursor::skip_whitespace() {
  for (;;) {
    auto c = peek();
    // An empty optional differs from all four characters, so the end of the text leaves the loop
    // too.
    if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return c;
    eat();
  }
}

void JsonCursor::fail_here(std::string description) const {
  throw JsonReadFailure{std::move(description), m_index};
}

void JsonCursor::fail_after_peek(std::string description) const {
  // Clamped because at the end of the text there is no byte to step past: in a text of 5 bytes, a
  // cursor at 5 reports 5.
  throw JsonReadFailure{std::move(description), std::min(m_index + 1, m_text.size())};
}

void JsonCursor::place(JsonReadFailure& failure) const {
  // A position already set is kept, so an outer value cannot move a failure that an inner one has
  // placed.
  if (!failure.index) failure.index = m_index;
}

std::string JsonCursor::failure_text(const JsonReadFailure& failure) const {
  if (!failure.index) return failure.description;
  const std::string_view before = m_text.substr(0, *failure.index);
  std::size_t line = 1;
  for (char c : before)
    if (c == '\n') ++line;
  const auto last_break = before.rfind('\n');
  const std::size_t column =
      last_break == std::string_view::npos ? before.size() : before.size() - last_break - 1;
  return failure.description + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

std::uint16_t JsonCursor::read_hex_escape() {
  // A cut-off escape counts as an unfinished string, and the cursor goes to the end so that the
  // message points there.
  if (m_text.size() - m_index < 4) {
    m_index = m_text.size();
    fail_here(kEofWhileParsingString);
  }
  const std::string_view hex = m_text.substr(m_index, 4);
  // All four bytes are passed before they are checked, so a bad digit is reported past the whole
  // group, not at the digit itself.
  m_index += 4;
  int value = 0;
  for (char c : hex) {
    const int digit = hex_value(c);
    if (digit < 0) fail_here(kInvalidEscape);
    value = value * 16 + digit;
  }
  return static_cast<std::uint16_t>(value);
}

void JsonCursor::read_escape(std::string& out) {
  auto c = next();
  if (!c) fail_here(kEofWhileParsingString);
  switch (*c) {
    case '"':
      out.push_back('"');
      return;
    case '\\':
      out.push_back('\\');
      return;
    case '/':
      out.push_back('/');
      return;
    case 'b':
      out.push_back('\b');
      return;
    case 'f':
      out.push_back('\f');
      return;
    case 'n':
      out.push_back('\n');
      return;
    case 'r':
      out.push_back('\r');
      return;
    case 't':
      out.push_back('\t');
      return;
    case 'u':
      break;
    default:
      fail_here(kInvalidEscape);
  }
  const std::uint16_t first = read_hex_escape();
  // A trailing surrogate with no leading one before it gets the same message as a leading one left
  // alone.
  if (first >= 0xDC00 && first <= 0xDFFF) fail_here(kLoneLeadingSurrogate);
  if (first < 0xD800 || first > 0xDBFF) {
    append_utf8(out, first);
    return;
  }
  // A leading surrogate must be followed at once by an escaped trailing one.
  for (char expected : {'\\', 'u'}) {
    auto d = peek();
    if (!d) fail_here(kEofWhileParsingString);
    // Eaten before the comparison, so that a mismatch points just past the wrong byte.
    eat();
    if (*d != expected) fail_here(kUnexpectedEndOfHexEscape);
  }
  const std::uint16_t second = read_hex_escape();
  if (second < 0xDC00 || second > 0xDFFF) fail_here(kLoneLeadingSurrogate);
  // Each half carries ten bits: D83D and DE00 give 0x3D << 10 | 0x200 = 0xF600, and adding 0x10000
  // makes U+1F600.
  append_utf8(out, ((static_cast<std::uint32_t>(first - 0xD800) << 10) | (second - 0xDC00)) + 0x10000);
}

std::string JsonCursor::read_string() {
  std::string out;
  for (;;) {
    auto c = peek();
    if (!c) fail_here(kEofWhileParsingString);
    eat();
    if (*c == '"') return out;
    if (*c == '\\') {
      read_escape(out);
    } else if (static_cast<unsigned char>(*c) < 0x20) {
      fail_here(kControlCharacterInString);
    } else {
      // Bytes from 0x80 up arrive here thanks to the unsigned cast above; as negative chars they
      // would count as control characters. They are copied without a check of their UTF-8.
      out.push_back(*c);
    }
  }
}

void JsonCursor::skip_escape() {
  auto c = next();
  if (!c) fail_here(kEofWhileParsingString);
  switch (*c) {
    case '"':
    case '\\':
    case '/':
    case 'b':
    case 'f':
    case 'n':
    case 'r':
    case 't':
      return;
    // A skipped string is never used, so a lone surrogate in it does no harm.
    case 'u':
      // The four digits must still be hexadecimal; just the surrogate pairing goes unchecked.
      read_hex_escape();
      return;
    default:
      fail_here(kInvalidEscape);
  }
}

void JsonCursor::skip_string() {
  for (;;) {
    auto c = peek();
    if (!c) fail_here(kEofWhileParsingString);
    eat();
    if (*c == '"') return;
    if (*c == '\\') {
      skip_escape();
    } else if (static_cast<unsigned char>(*c) < 0x20) {
      fail_here(kControlCharacterInString);
    }
  }
}

// Compares exactly the given letters and does not look at what follows: in `nullx` the x is left
// for the next read to refuse.
void JsonCursor::read_ident(std::string_view rest) {
  for (char expected : rest) {
    auto c = next();
    if (!c) fail_here(kEofWhileParsingValue);
    if (*c != expected) fail_here(kExpectedIdent);
  }
}

// Checks the grammar alone and computes no value, so a number too large for any type passes here,
// unlike in read_number_description.
void JsonCursor::skip_number() {
  auto c = peek();
  if (c) eat();
  if (c == '0') {
    // A leading zero must stand alone: 0 and 0.5 pass, while 01 fails just past the 1.
    if (is_digit(peek())) fail_after_peek(kInvalidNumber);
  } else if (is_digit(c)) {
    while (is_digit(peek())) eat();
  } else {
    fail_here(kInvalidNumber);
  }
  if (peek() == '.') {
    eat();
    if (!is_digit(peek())) fail_after_peek(kInvalidNumber);
    while (is_digit(peek())) eat();
  }
  if (peek() == 'e' || peek() == 'E') {
    eat();
    if (peek() == '+' || peek() == '-') eat();
    auto d = peek();
    if (d) eat();
    if (!is_digit(d)) fail_here(kInvalidNumber);
    while (is_digit(peek())) eat();
  }
}

std::string JsonCursor::read_number_description(bool negative) {
  // The caller has already eaten the minus, so the start steps back to take it into the text given
  // to from_chars.
  const std::size_t start = negative ? m_index - 1 : m_index;
  bool is_float = false;
  bool negative_exponent = false;
  auto c = next();
  if (!c) fail_here(kEofWhileParsingValue);
  if (*c == '0') {
    if (is_digit(peek())) fail_after_peek(kInvalidNumber);
  } else if (is_digit(c)) {
    while (is_digit(peek())) eat();
  } else {
    fail_here(kInvalidNumber);
  }
  if (peek() == '.') {
    eat();
    // A text that ends after the point is reported as cut off, where skip_number calls it an
    // invalid number.
    if (!is_digit(peek())) fail_after_peek(peek() ? kInvalidNumber : kEofWhileParsingValue);
    while (is_digit(peek())) eat();
    is_float = true;
  }
  if (peek() == 'e' || peek() == 'E') {
    eat();
    if (peek() == '+' || peek() == '-') {
      // Remembered for the range check at the end, where from_chars gives one error for both too
      // large and too small.
      negative_exponent = peek() == '-';
      eat();
    }
    auto d = next();
    if (!d) fail_here(kEofWhileParsingValue);
    if (!is_digit(d)) fail_here(kInvalidNumber);
    while (is_digit(peek())) eat();
    is_float = true;
  }
  const std::string_view text = m_text.substr(start, m_index - start);

  if (!is_float) {
    // from_chars takes no minus for an unsigned type, so the sign is cut off and put back below.
    // Digits beyond 64 bits fail here and fall through to the floating-point reading.
    const std::string_view digits = negative ? text.substr(1) : text;
    std::uint64_t magnitude = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    if (ec == std::errc()) {
      if (!negative) return describe_unsigned(magnitude);
      // Minus zero and magnitudes beyond the signed range are read as floats.
      constexpr auto kMinMagnitude = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1;
      // The bound is 2^63: -9223372036854775808 is still described as an integer,
      // -9223372036854775809 as a float.
      if (magnitude == 0 || magnitude > kMinMagnitude) return describe_float(-static_cast<double>(magnitude));
      // Subtracting in unsigned arithmetic wraps instead of overflowing: 5 becomes 2^64 - 5, which
      // the cast turns into -5. This also works for 2^63, which has no positive signed
      // counterpart.
      return describe_signed(static_cast<std::int64_t>(0 - magnitude));
    }
  }
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec == std::errc::result_out_of_range) {
    // The exponent's sign decides: 1e999 is an error, while 1e-999 becomes zero and keeps its
    // minus if it had one.
    if (!negative_exponent) fail_here(kNumberOutOfRange);
    value = negative ? -0.0 : 0.0;
  }
  return describe_float(value);
}

// The value is read before it is named, so a malformed one fails with its own error first: `nul1`
// gives "expected ident", not "invalid type".
void JsonCursor::fail_invalid_type(std::string_view expected) {
  std::string found;
  auto c = peek().value_or('\0');
  switch (c) {
    case 'n':
      eat();
      read_ident("ull");
      found = "null";
      break;
    case 't':
      eat();
      read_ident("rue");
      found = "boolean `true`";
      break;
    case 'f':
      eat();
      read_ident("alse");
      found = "boolean `false`";
      break;
    case '-':
      eat();
      found = read_number_description(true);
      break;
    case '"':
      eat();
      found = describe_string(read_string());
      break;
    // Containers are named without being eaten, so the message points just before their bracket;
    // other values are passed first and it points behind them.
    case '[':
      found = "sequence";
      break;
    case '{':
      found = "map";
      break;
    default:
      if (c >= '0' && c <= '9') {
        found = read_number_description(false);
      } else {
        fail_after_peek(kExpectedValue);
      }
  }
  fail_here(invalid_type_text(found, expected));
}

// Each outer round takes one scalar or opening bracket; the inner loop then closes finished
// containers and finds the next element. In `[1,{"a":2}]` the 1 is passed, the comma eaten, the
// brace pushed, the key and colon passed, and after the 2 both brackets pop, which empties `open`
// and ends the call.
void JsonCursor::skip_value() {
  // Containers still open, innermost last; kept on the heap so that deep
  // nesting in a hostile file cannot exhaust the stack.
  std::string open;
  for (;;) {
    auto c = skip_whitespace();
    if (!c) fail_after_peek(kEofWhileParsingValue);
    bool opened = false;
    switch (*c) {
      case 'n':
        eat();
        read_ident("ull");
        break;
      case 't':
        eat();
        read_ident("rue");
        break;
      case 'f':
        eat();
        read_ident("alse");
        break;
      case '-':
        eat();
        skip_number();
        break;
      case '"':
        eat();
        skip_string();
        break;
      case '[':
      case '{':
        eat();
        open.push_back(*c);
        opened = true;
        break;
      default:
        if (!is_digit(c)) fail_after_peek(kExpectedValue);
        skip_number();
    }
    if (open.empty()) return;

    // Right after an opening bracket a comma is wrong but a closing bracket is fine; after a
    // finished value one of the two must follow.
    bool accept_comma = !opened;
    char frame = open.back();
    for (;;) {
      auto d = skip_whitespace();
      if (d == ',' && accept_comma) {
        eat();
        break;
      }
      if ((d == ']' && frame == '[') || (d == '}' && frame == '{')) {
        eat();
        open.pop_back();
        if (open.empty()) return;
        frame = open.back();
        // The container just closed is itself a finished value of its parent, so a comma may
        // follow it.
        accept_comma = true;
        continue;
      }
      if (!d) fail_after_peek(frame == '[' ? kEofWhileParsingList : kEofWhileParsingObject);
      if (accept_comma) fail_after_peek(frame == '[' ? kExpectedListCommaOrEnd : kExpectedObjectCommaOrEnd);
      break;
    }
    // An object needs a key and colon before its next value. A closing brace after a comma also
    // lands here and fails as a key that is not a string.
    if (frame == '{') {
      auto d = skip_whitespace();
      if (!d) fail_after_peek(kEofWhileParsingObject);
      if (*d != '"') fail_after_peek(kKeyMustBeAString);
      eat();
      skip_string();
      d = skip_whitespace();
      if (!d) fail_after_peek(kEofWhileParsingObject);
      if (*d != ':') fail_after_peek(kExpectedColon);
      eat();
    }
  }
}

}  // namespace corvelle::library::json
