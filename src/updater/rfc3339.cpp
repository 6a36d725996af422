/*
 * Checks that a text is one complete RFC 3339 date and time, without returning the parsed values.
 * check_rfc3339 moves a Reader from left to right, and the first step that fails ends the check
 * with its message. The date and time ranges are tested only after the whole text has the right
 * shape, so a shape error is reported first.
 */
#include "updater/internal/rfc3339.h"

#include <string>

namespace corvelle::updater {
namespace {

constexpr const char* kPremature = "premature end of input";
constexpr const char* kInvalid = "input contains invalid characters";
constexpr const char* kOutOfRange = "input is out of range";
constexpr const char* kTrailing = "trailing input";

// A cursor over text that it does not own. number and expect test for the end themselves; skip
// does not, so it is called only after a peek has matched.
class Reader {
 public:
  explicit Reader(std::string_view text) : m_text(text) {}

  // Reads exactly `digits` decimal digits.
  Result<int> number(int digits) {
    int value = 0;
    for (int i = 0; i < digits; ++i) {
      if (m_pos >= m_text.size()) return fail(kPremature);
      char c = m_text[m_pos];
      if (c < '0' || c > '9') return fail(kInvalid);
      // "2024" builds up as 2, 20, 202, 2024. The callers ask for four digits at most, so an int
      // cannot overflow.
      value = value * 10 + (c - '0');
      ++m_pos;
    }
    return value;
  }

  Status expect(std::string_view choices) {
    if (m_pos >= m_text.size()) return fail(kPremature);
    if (choices.find(m_text[m_pos]) == std::string_view::npos) return fail(kInvalid);
    ++m_pos;
    return {};
  }

  bool peek_is(char c) const { return m_pos < m_text.size() && m_text[m_pos] == c; }
  bool peek_digit() const { return m_pos < m_text.size() && m_text[m_pos] >= '0' && m_text[m_pos] <= '9'; }
  bool at_end() const { return m_pos == m_text.size(); }
  char peek() const { return m_pos < m_text.size() ? m_text[m_pos] : '\0'; }
  void skip() { ++m_pos; }

 private:
  std::string_view m_text;
  std::size_t m_pos = 0;
};

// The month must be 1 to 12, because it indexes the table. 2000 is a leap year, 1900 is not.
int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

Status check_rfc3339(std::string_view text) {
  Reader in(text);
  auto year = TRY(in.number(4));
  TRY(in.expect("-"));
  auto month = TRY(in.number(2));
  TRY(in.expect("-"));
  auto day = TRY(in.number(2));
  // RFC 3339 allows a space in place of "T" for readability (section 5.6 note).
  TRY(in.expect("Tt "));
  auto hour = TRY(in.number(2));
  TRY(in.expect(":"));
  auto minute = TRY(in.number(2));
  TRY(in.expect(":"));
  auto second = TRY(in.number(2));
  if (in.peek_is('.')) {
    in.skip();
    // A dot needs at least one digit: text ending in "00." is premature, while "00.Z" is invalid.
    if (!in.peek_digit()) return fail(in.at_end() ? kPremature : kInvalid);
    while (in.peek_digit()) in.skip();
  }
  // The zone is required, so "2024-05-01T10:00:00" ends here.
  if (in.at_end()) return fail(kPremature);
  if (in.peek_is('Z') || in.peek_is('z')) {
    in.skip();
  } else {
    TRY(in.expect("+-"));
    auto offset_hour = TRY(in.number(2));
    TRY(in.expect(":"));
    auto offset_minute = TRY(in.number(2));
    if (offset_hour > 23 || offset_minute > 59) return fail(kOutOfRange);
  }
  if (!in.at_end()) return fail(kTrailing);

  if (month < 1 || month > 12) return fail(kOutOfRange);
  // Relies on the month test above. 2023-02-29 is refused, as February has 28 days that year.
  if (day < 1 || day > days_in_month(year, month)) return fail(kOutOfRange);
  // 60 is a leap second.
  if (hour > 23 || minute > 59 || second > 60) return fail(kOutOfRange);
  return {};
}

}  // namespace corvelle::updater
