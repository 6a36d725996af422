/*
 * Reads a call's JSON text in one pass and keeps, beside the value, a flat list of its containers
 * and the repeated member names. CountingIterator feeds nlohmann's parser and moves a shared
 * ReadingPoint; NotingReader takes the parser's events, passes them to the library's DOM builder
 * and uses the same point to place what it notes. Later, arguments_at cuts out the part under a
 * JSON pointer and renumbers it as if it stood alone. Containers refer to each other by list
 * index, so the list's order must not change.
 */
#include "commands/call_text.h"

#include <iterator>
#include <unordered_set>

namespace corvelle::commands {
namespace {

// Turns a/b~c into a~1b~0c. Going byte by byte keeps the tilde written for a slash from being
// escaped again.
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

// Where nlohmann's reader is in the text: bytes taken, and the line they end
// on. Kept as the bytes go by, so a position costs nothing to look up.
struct ReadingPoint {
  std::size_t taken = 0;
  std::size_t line = 1;
  std::size_t line_start = 0;

  // The offset must lie on the current line: one before line_start would make the unsigned
  // subtraction wrap. With line_start 10, offset 13 gives column 3.
  TextPosition at(std::size_t offset) const { return {line, offset - line_start}; }
};

// Walks the text for nlohmann's reader and keeps the reading point.
class CountingIterator {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  // Copies share one reading point, so only one of them may walk the text; advancing a second
  // would count the same bytes twice.
  CountingIterator(const char* at, ReadingPoint* point) : m_at(at), m_point(point) {}
  reference operator*() const { return *m_at; }
  CountingIterator& operator++() {
    // Looked at before the pointer moves on. A newline still belongs to the line it ends, and the
    // next line starts at the byte after it: once "{\n[" is taken, line is 2, line_start is 2 and
    // the bracket has column 0.
    const bool newline = *m_at == '\n';
    ++m_at;
    ++m_point->taken;
    if (newline) {
      ++m_point->line;
      m_point->line_start = m_point->taken;
    }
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
  ReadingPoint* m_point;
};

// Builds the value with nlohmann's own DOM builder and notes, beside it,
// every container and repeated member name. Past kMaxCallDepth the events
// are only counted until the deep value closes.
class NotingReader {
 public:
  using Dom = nlohmann::detail::json_sax_dom_parser<nlohmann::json>;

  // The false keeps the builder from throwing, so a syntax error comes back as a false result from
  // the parse. Both references must outlive the reader.
  NotingReader(CallArguments& call, const ReadingPoint& point)
      : m_dom(call.value, false), m_call(call), m_point(point) {}

  // Inside a cut container the events answer true without reaching the builder, because false
  // would stop the parser.
  bool null() { return skipping() || scalar_done(m_dom.null()); }
  bool boolean(bool value) { return skipping() || scalar_done(m_dom.boolean(value)); }
  bool number_integer(nlohmann::json::number_integer_t value) {
    return skipping() || scalar_done(m_dom.number_integer(value));
  }
  bool number_unsigned(nlohmann::json::number_unsigned_t value) {
    return skipping() || scalar_done(m_dom.number_unsigned(value));
  }
  bool number_float(nlohmann::json::number_float_t value, const std::string& text) {
    return skipping() || scalar_done(m_dom.number_float(value, text));
  }
  bool string(std::string& value) { return skipping() || scalar_done(m_dom.string(value)); }
  bool binary(nlohmann::json::binary_t& value) { return skipping() || scalar_done(m_dom.binary(value)); }

  bool start_object(std::size_t length) {
    if (open_container(true)) return true;
    return m_dom.start_object(length);
  }
  bool key(std::string& name) {
    if (skipping()) return true;
    Frame& frame = m_frames.back();
    // Each further use of a name is noted: {"a":1,"a":2,"a":3} gives two entries. The parser
    // reports a key before it reads the colon, so the point is still just past the closing quote.
    if (!frame.names.insert(name).second) {
      m_call.repeated_members.push_back({frame.container, name, m_point.at(m_point.taken)});
    }
    // Kept in case the member's value is a container, which takes its key from here.
    frame.key = name;
    return m_dom.key(name);
  }
  bool end_object() {
    if (close_skipped()) return true;
    // The frame has to go first, so that scalar_done counts the closed container as an element of
    // its parent and not of itself.
    close_container();
    return scalar_done(m_dom.end_object());
  }
  bool start_array(std::size_t length) {
    if (open_container(false)) return true;
    return m_dom.start_array(length);
  }
  bool end_array() {
    if (close_skipped()) return true;
    close_container();
    return scalar_done(m_dom.end_array());
  }
  template <class Exception>
  bool parse_error(std::size_t position, const std::string& token, const Exception& error) {
    m_error = error.what();
    return m_dom.parse_error(position, token, error);
  }

  const std::string& error() const { return m_error; }

 private:
  // State of a container that is still open. It refers to its entry by index, since the list may
  // move its entries as it grows.
  struct Frame {
    std::size_t container;
    bool is_object;
    std::unordered_set<std::string> names;
    std::string key;
    std::size_t next_index = 0;
  };

  bool skipping() const { return m_skipped_depth > 0; }

  // Runs for each finished value, containers included, to keep array numbering right: in [7, {}]
  // the 7 moves next_index to 1, which the object then takes as its index.
  bool scalar_done(bool accepted) {
    if (!m_frames.empty() && !m_frames.back().is_object) ++m_frames.back().next_index;
    return accepted;
  }

  // True when the container is not kept (too deep, or inside one that is).
  bool open_container(bool is_object) {
    if (skipping()) {
      ++m_skipped_depth;
      return true;
    }
    TextContainer container;
    container.is_object = is_object;
    // The opening bracket is the last byte taken.
    container.start = m_point.at(m_point.taken - 1);
    if (!m_frames.empty()) {
      Frame& parent = m_frames.back();
      container.parent = parent.container;
      if (parent.is_object) {
        container.key = parent.key;
      } else {
        container.index = parent.next_index;
      }
    }
    const std::size_t index = m_call.containers.size();
    // Covers the container alone until close_container widens it. A cut container keeps this
    // value, as nothing inside it is listed.
    container.end = index + 1;
    // The frames are the containers already open, so with a limit of 32 the 33rd level is cut.
    const bool too_deep = m_frames.size() >= kMaxCallDepth;
    container.cut = too_deep;
    m_call.containers.push_back(std::move(container));
    if (too_deep) {
      // Counts the cut container itself, so its own closing bracket brings the depth back to zero.
      m_skipped_depth = 1;
      // Goes straight to the builder, since null() would now skip it. The parent's element is
      // counted here because close_skipped returns before scalar_done at the closing bracket.
      scalar_done(m_dom.null());
      return true;
    }
    m_frames.push_back(Frame{index, is_object, {}, {}, 0});
    return false;
  }

  bool close_skipped() {
    if (!skipping()) return false;
    --m_skipped_depth;
    return true;
  }

  void close_container() {
    // Everything listed since this container opened lies inside it: for [{}, {}] the array is
    // entry 0 and its end becomes 3.
    m_call.containers[m_frames.back().container].end = m_call.containers.size();
    m_frames.pop_back();
  }

  Dom m_dom;
  CallArguments& m_call;
  const ReadingPoint& m_point;
  std::vector<Frame> m_frames;
  std::size_t m_skipped_depth = 0;
  std::string m_error;
};

TextPosition relative_to(const TextPosition& position, const TextPosition& start) {
  if (position.line == start.line) return {1, position.column - start.column};
  return {position.line - start.line + 1, position.column};
}

// A single pass, so ~01 becomes ~1 and not a slash. A tilde without 0 or 1 after it stays as it
// is.
std::string unescaped_pointer_token(std::string_view token) {
  std::string out;
  for (std::size_t i = 0; i < token.size(); ++i) {
    if (token[i] == '~' && i + 1 < token.size() && (token[i + 1] == '0' || token[i + 1] == '1')) {
      out += token[i + 1] == '0' ? '~' : '/';
      ++i;
    } else {
      out += token[i];
    }
  }
  return out;
}

bool is_named_by(const CallArguments& call, const TextContainer& container, std::string_view token) {
  if (container.parent == kNoContainer) return false;
  if (call.containers[container.parent].is_object) return container.key == token;
  // Compared as text, so "01" does not name element 1.
  return std::to_string(container.index) == token;
}

// The container that holds the value at `pointer`: of the parent's children
// named by each token, the last, as the value keeps the last member.
std::optional<std::size_t> container_at(const CallArguments& call, std::string_view pointer) {
  if (call.containers.empty()) return std::nullopt;
  std::size_t current = 0;
  while (!pointer.empty()) {
    // For "/call/args" this finds 5, the token is "call" and "/args" remains. On the last token it
    // is npos, and substr clamps the huge count to the end.
    const std::size_t next_slash = pointer.find('/', 1);
    const std::string token = unescaped_pointer_token(pointer.substr(1, next_slash - 1));
    pointer = next_slash == std::string_view::npos ? std::string_view() : pointer.substr(next_slash);
    std::optional<std::size_t> found;
    const TextContainer& parent = call.containers[current];
    // Jumping to each child's end skips its descendants, so only direct children are compared.
    for (std::size_t child = current + 1; child < parent.end; child = call.containers[child].end) {
      if (is_named_by(call, call.containers[child], token)) found = child;
    }
    if (!found) return std::nullopt;
    current = *found;
  }
  return current;
}

}  // namespace

Result<CallArguments> read_call_text(std::string_view text) {
  if (text.size() > kMaxCallTextBytes) return fail(length_limit_detail());
  CallArguments call;
  ReadingPoint point;
  NotingReader reader(call, point);
  const CountingIterator first(text.data(), &point);
  const CountingIterator last(text.data() + text.size(), &point);
  // Only first advances; last just marks the end. The parse is strict by default, so text after
  // the value fails too.
  if (!nlohmann::json::sax_parse(first, last, &reader) || call.value.is_discarded()) {
    return fail(reader.error().empty() ? std::string("invalid JSON") : reader.error());
  }
  return call;
}

CallArguments arguments_at(const CallArguments& call, const std::string& pointer) {
  CallArguments found;
  // The constructor throws unless the pointer is empty or starts with a slash, which container_at
  // also relies on when it drops the first byte.
  const nlohmann::json::json_pointer location(pointer);
  if (!call.value.contains(location)) return found;
  found.value = call.value.at(location);
  const std::optional<std::size_t> top = container_at(call, pointer);
  // A scalar that replaced an earlier container under the same name.
  if (!top || !(found.value.is_structured() || call.containers[*top].cut)) return found;
  const TextContainer& start = call.containers[*top];
  for (std::size_t i = *top; i < start.end; ++i) {
    TextContainer container = call.containers[i];
    // Indexes now count from the new top: with top 2, a child whose parent was 2 gets parent 0.
    // Descendants have parents at or after the top, so this cannot wrap.
    container.parent = i == *top ? kNoContainer : container.parent - *top;
    if (i == *top) container.key.clear();
    container.start = relative_to(container.start, start.start);
    container.end -= *top;
    found.containers.push_back(std::move(container));
  }
  for (const auto& repeated : call.repeated_members) {
    // Drops repetitions in the envelope and in an earlier value that a later member of the same
    // name replaced.
    if (repeated.object < *top || repeated.object >= start.end) continue;
    found.repeated_members.push_back(
        {repeated.object - *top, repeated.name, relative_to(repeated.position, start.start)});
  }
  return found;
}

std::string pointer_of(const CallArguments& call, std::size_t container) {
  std::vector<std::string> tokens;
  for (std::size_t at = container; call.containers[at].parent != kNoContainer;
       at = call.containers[at].parent) {
    const TextContainer& here = call.containers[at];
    tokens.push_back(call.containers[here.parent].is_object ? escaped_pointer_token(here.key)
                                                            : std::to_string(here.index));
  }
  std::string pointer;
  // The tokens were gathered from the inside out, so they are joined in reverse: element 2 of a
  // top-level "list" gives /list/2.
  for (auto token = tokens.rbegin(); token != tokens.rend(); ++token) pointer += "/" + *token;
  return pointer;
}

std::optional<std::size_t> first_cut(const CallArguments& call) {
  for (std::size_t i = 0; i < call.containers.size(); ++i) {
    if (call.containers[i].cut) return i;
  }
  return std::nullopt;
}

std::string nesting_limit_detail(const TextContainer& cut) {
  return "recursion limit exceeded at line " + std::to_string(cut.start.line) + " column " +
         std::to_string(cut.start.column + 1);
}

std::string length_limit_detail() {
  return "call text longer than " + std::to_string(kMaxCallTextBytes) + " bytes";
}

}  // namespace corvelle::commands
