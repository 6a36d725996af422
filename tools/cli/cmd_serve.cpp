// corvelle-cli serve: the command handler in one long process, for tests,
// scripts and automation. One JSON request a line on standard input,
//   {"id": 1, "cmd": "install_game", "args": {...}}
// one JSON line per answer on standard output,
//   {"id": 1, "ok": <answer>}  or  {"id": 1, "error": "<text>"}
// and one per event, {"event": "<name>", "payload": {...}}. Commands run side
// by side as in the window; at the end of input the running ones finish and
// the process exits 0.
#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <streambuf>
#include <string>

#include "cli/subcommand.h"
#include "commands/command_handler.h"
#include "commands/worker_pool.h"

namespace {

constexpr int kExitDone = 0;
constexpr int kExitUsage = 2;
// Enough for installs of several games, a deletion and the reader at once.
constexpr std::size_t kWorkerThreads = 4;

// Whole lines only, whichever thread writes: answers come from workers.
class LineWriter {
 public:
  void write(const nlohmann::ordered_json& line) {
    const std::string text =
        line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
    std::lock_guard lock(m_mutex);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  }

 private:
  std::mutex m_mutex;
};

class LineEventSink final : public corvelle::EventSink {
 public:
  explicit LineEventSink(LineWriter& writer) : m_writer(writer) {}
  void emit(std::string_view event_name, const nlohmann::json& payload) override {
    nlohmann::ordered_json line;
    line["event"] = event_name;
    line["payload"] = payload;
    m_writer.write(line);
  }

 private:
  LineWriter& m_writer;
};

// Calls accepted but not yet answered.
class Outstanding {
 public:
  void add() {
    std::lock_guard lock(m_mutex);
    ++m_count;
  }
  void done() {
    {
      std::lock_guard lock(m_mutex);
      --m_count;
    }
    m_changed.notify_all();
  }
  void wait_for_none() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_count == 0; });
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  int m_count = 0;
};

nlohmann::ordered_json error_line(const nlohmann::json& id, const std::string& text) {
  nlohmann::ordered_json line;
  line["id"] = id;
  line["error"] = text;
  return line;
}

void handle_line(const std::string& text, corvelle::commands::CommandHandler& handler, LineWriter& writer,
                 Outstanding& outstanding) {
  auto call = corvelle::commands::read_call_text(text);
  if (!call) return writer.write(error_line(nullptr, "invalid request: " + call.error()));
  const nlohmann::json& request = call->value;
  if (!request.is_object()) return writer.write(error_line(nullptr, "invalid request: not a JSON object"));
  const nlohmann::json id = request.contains("id") ? request["id"] : nlohmann::json(nullptr);
  const corvelle::commands::CallArguments args = corvelle::commands::arguments_at(*call, "/args");
  // A value cut inside the arguments is the command's argument error; one
  // anywhere else leaves the request itself unread.
  if (const auto cut = corvelle::commands::first_cut(*call); cut && !corvelle::commands::first_cut(args)) {
    return writer.write(error_line(
        id, "invalid request: " + corvelle::commands::nesting_limit_detail(call->containers[*cut])));
  }
  if (!request.contains("cmd") || !request["cmd"].is_string())
    return writer.write(error_line(id, "invalid request: `cmd` is not a command name"));
  const std::string name = request["cmd"];

  outstanding.add();
  const auto dispatched = handler.dispatch(name, args, [id, &writer, &outstanding](auto answer) {
    nlohmann::ordered_json line;
    line["id"] = id;
    if (answer) {
      line["ok"] = std::move(*answer);
    } else {
      line["error"] = answer.error();
    }
    writer.write(line);
    outstanding.done();
  });
  if (dispatched == corvelle::commands::Dispatch::NotFound) {
    writer.write(error_line(id, corvelle::commands::command_not_found_text(name)));
    outstanding.done();
  }
}

enum class LineRead { Line, TooLong, End };

// One line of standard input, without its end. A line longer than a call's
// text may be is read through to its end and not kept: whoever writes to
// this process cannot make it hold more than one call's worth.
LineRead read_line(std::string& line) {
  line.clear();
  std::streambuf* input = std::cin.rdbuf();
  bool too_long = false;
  bool any = false;
  for (int c = input->sbumpc(); c != std::char_traits<char>::eof(); c = input->sbumpc()) {
    any = true;
    if (c == '\n') break;
    // One byte over the limit is kept, for a '\r' before the line's end.
    if (line.size() <= corvelle::commands::kMaxCallTextBytes) {
      line.push_back(static_cast<char>(c));
    } else {
      too_long = true;
    }
  }
  if (!any) return LineRead::End;
  if (!too_long && !line.empty() && line.back() == '\r') line.pop_back();
  if (too_long || line.size() > corvelle::commands::kMaxCallTextBytes) return LineRead::TooLong;
  return LineRead::Line;
}

int run_serve(const std::vector<std::string>& args) {
  if (!args.empty()) {
    std::fputs("usage: corvelle-cli serve\n", stderr);
    return kExitUsage;
  }
  LineWriter writer;
  LineEventSink events(writer);
  Outstanding outstanding;
  {
    corvelle::commands::WorkerPool pool(kWorkerThreads);
    corvelle::commands::CommandHandler handler(pool, events);
    std::string line;
    for (auto read = read_line(line); read != LineRead::End; read = read_line(line)) {
      if (read == LineRead::TooLong) {
        writer.write(error_line(nullptr, "invalid request: " + corvelle::commands::length_limit_detail()));
        continue;
      }
      handle_line(line, handler, writer, outstanding);
    }
    outstanding.wait_for_none();
  }
  return kExitDone;
}

const corvelle::cli::RegisterSubcommand kRegisterServe("serve", "serve", run_serve);

}  // namespace
