#include "commands/call_text.h"

#include <iterator>
#include <unordered_set>

namespace corvelle::commands {
namespace {

std::string escaped_pointer_token(std::string_view token) {
  std::string out;
  for (const char c : token) {
    if (c == '~') {
      out += "~0";
    } else if (c == '/') {
      out += "~1";
    } else {
      out += c;
    }
  }
  return out;
}

// Walks the text for nlohmann's reader and counts the bytes it has taken, so
// that the SAX events below know where they are.
class CountingIterator {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  CountingIterator(const char* at, std::size_t* taken) : m_at(at), m_taken(taken) {}
  reference operator*() const { return *m_at; }
  CountingIterator& operator++() {
    ++m_at;
    ++*m_taken;
    return *this;
  }
  CountingIterator operator++(int) {
    CountingIterator before = *this;
    ++*this;
    return before;
  }
  bool operator==(const CountingIterator& other) const { return m_at == other.m_at; }
  bool operator!=(const CountingIterator& other) const { return m_at != other.m_at; }

 private:
  const char* m_at;
  std::size_t* m_taken;
};

// Builds the value with nlohmann's own DOM builder and notes, beside it,
// repeated member names and where the top object's members start.
class NotingReader {
 public:
  using Dom = nlohmann::detail::json_sax_dom_parser<nlohmann::json>;

  NotingReader(nlohmann::json& result, const std::size_t& taken) : m_dom(result, false), m_taken(taken) {}

  bool null() { return scalar_done(m_dom.null()); }
  bool boolean(bool value) { return scalar_done(m_dom.boolean(value)); }
  bool number_integer(nlohmann::json::number_integer_t value) { return scalar_done(m_dom.number_integer(value)); }
  bool number_unsigned(nlohmann::json::number_unsigned_t value) {
    return scalar_done(m_dom.number_unsigned(value));
  }
  bool number_float(nlohmann::json::number_float_t value, const std::string& text) {
    return scalar_done(m_dom.number_float(value, text));
  }
  bool string(std::string& value) { return scalar_done(m_dom.string(value)); }
  bool binary(nlohmann::json::binary_t& value) { return scalar_done(m_dom.binary(value)); }

  bool start_object(std::size_t length) {
    open_container(true);
    return m_dom.start_object(length);
  }
  bool key(std::string& name) {
    Frame& frame = m_frames.back();
    if (!frame.names.insert(name).second) m_offsets.push_back({frame.pointer, name, m_taken});
    frame.key = name;
    return m_dom.key(name);
  }
  bool end_object() {
    m_frames.pop_back();
    return scalar_done(m_dom.end_object());
  }
  bool start_array(std::size_t length) {
    open_container(false);
    return m_dom.start_array(length);
  }
  bool end_array() {
    m_frames.pop_back();
    return scalar_done(m_dom.end_array());
  }
  template <class Exception>
  bool parse_error(std::size_t position, const std::string& token, const Exception& error) {
    m_error = error.what();
    return m_dom.parse_error(position, token, error);
  }

  struct NotedOffset {
    std::string pointer;
    std::string name;
    std::size_t offset;
  };
  const std::vector<NotedOffset>& repeated_offsets() const { return m_offsets; }
  const std::vector<std::pair<std::string, std::size_t>>& member_start_offsets() const { return m_member_starts; }
  const std::string& error() const { return m_error; }

 private:
  struct Frame {
    bool is_object;
    std::string pointer;
    std::unordered_set<std::string> names;
    std::string key;
    std::size_t next_index = 0;
  };

  bool scalar_done(bool accepted) {
    if (!m_frames.empty() && !m_frames.back().is_object) ++m_frames.back().next_index;
    return accepted;
  }

  void open_container(bool is_object) {
    // The opening bracket is the last byte taken.
    const std::size_t start = m_taken - 1;
    std::string pointer;
    if (!m_frames.empty()) {
      const Frame& parent = m_frames.back();
      pointer = parent.pointer + "/" +
                (parent.is_object ? escaped_pointer_token(parent.key) : std::to_string(parent.next_index));
      if (m_frames.size() == 1 && parent.is_object) m_member_starts.emplace_back(parent.key, start);
    }
    m_frames.push_back(Frame{is_object, std::move(pointer), {}, {}, 0});
  }

  Dom m_dom;
  const std::size_t& m_taken;
  std::vector<Frame> m_frames;
  std::vector<NotedOffset> m_offsets;
  std::vector<std::pair<std::string, std::size_t>> m_member_starts;
  std::string m_error;
};

TextPosition position_of(std::string_view text, std::size_t offset) {
  const std::string_view before = text.substr(0, offset);
  TextPosition position;
  const auto last_newline = before.rfind('\n');
  for (const char c : before) position.line += c == '\n' ? 1 : 0;
  position.column = last_newline == std::string_view::npos ? offset : offset - last_newline - 1;
  return position;
}

TextPosition relative_to(const TextPosition& position, const TextPosition& start) {
  if (position.line == start.line) return {1, position.column - start.column};
  return {position.line - start.line + 1, position.column};
}

}  // namespace

Result<CallArguments> read_call_text(std::string_view text) {
  CallArguments call;
  std::size_t taken = 0;
  NotingReader reader(call.value, taken);
  const CountingIterator first(text.data(), &taken);
  const CountingIterator last(text.data() + text.size(), &taken);
  if (!nlohmann::json::sax_parse(first, last, &reader) || call.value.is_discarded()) {
    return fail(reader.error().empty() ? std::string("invalid JSON") : reader.error());
  }
  for (const auto& noted : reader.repeated_offsets()) {
    call.repeated_members.push_back({noted.pointer, noted.name, position_of(text, noted.offset)});
  }
  for (const auto& [name, offset] : reader.member_start_offsets()) {
    call.member_starts.emplace_back(name, position_of(text, offset));
  }
  return call;
}

CallArguments arguments_member(const CallArguments& call, std::string_view key) {
  CallArguments member;
  if (!call.value.is_object()) return member;
  const auto found = call.value.find(key);
  if (found == call.value.end()) return member;
  member.value = *found;
  // A repeated key keeps the last value, so its last start is the one read.
  std::optional<TextPosition> start;
  for (const auto& [name, position] : call.member_starts) {
    if (name == key) start = position;
  }
  if (!start) return member;
  const std::string prefix = "/" + escaped_pointer_token(key);
  for (const auto& repeated : call.repeated_members) {
    const std::string& pointer = repeated.object_pointer;
    if (!pointer.starts_with(prefix) || (pointer.size() > prefix.size() && pointer[prefix.size()] != '/')) continue;
    // Repetitions inside an earlier, overwritten value of the same key are gone with it.
    if (repeated.position.line < start->line ||
        (repeated.position.line == start->line && repeated.position.column < start->column)) {
      continue;
    }
    member.repeated_members.push_back(
        {pointer.substr(prefix.size()), repeated.name, relative_to(repeated.position, *start)});
  }
  return member;
}

}  // namespace corvelle::commands
