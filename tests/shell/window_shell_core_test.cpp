// What both window backends share, over a toolkit of plain records: which
// windows a label finds, when the event loop ends, when a close waits for
// the page, and which pages an event reaches.
#include "shell/internal/window_shell_core.h"

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "installer/install_game.h"
#include "shell/internal/local_origin.h"

namespace corvelle::shell {
namespace {

// Tests WindowShellCore through a fake toolkit whose overrides write to window records and a task
// queue, so results can be read back as plain data. A test opens windows by label, points some at
// other pages or closes them, and then compares the records. Posted work sits in the shell's queue
// until run_posted or the loop runs it, so an emitted event shows up in a window's events only
// after that. The record of a closed window stays readable, which is how the tests check what
// became of it.
struct RecordWindow : HostedWindow {
  std::string page_url;
  bool maximized = false;
  bool released = false;
  std::vector<std::string> events;
};

// A toolkit that keeps windows as records and runs posted work in order on
// the calling thread.
class RecordShell final : public WindowShellCore<RecordWindow> {
 public:
  Status create_window(const WindowConfig& config) override {
    auto window = std::make_unique<RecordWindow>();
    // Label and page are filled in before the move, because the pointer is empty once add_window
    // has taken it.
    window->label = config.label;
    window->page_url = local_page_url(config.url);
    add_window(std::move(window));
    return {};
  }

  void open(const std::string& label) {
    WindowConfig config;
    config.label = label;
    // A failed ASSERT_TRUE returns from open alone: the calling test is marked as failed but runs
    // on.
    ASSERT_TRUE(create_window(config));
  }

  // The window shows another page now, as after a navigation.
  void navigate(const std::string& label, const std::string& url) { record(label).page_url = url; }

  // The player closes the window; true when it closed, false when the page was asked instead.
  bool player_closes(const std::string& label) {
    RecordWindow& window = record(label);
    // Asking has to come first. A close that is held returns here with the window still open, so
    // the player can try again; forgetting it earlier would leave no page to ask.
    if (ask_page_before_closing(window)) return false;
    forget_window(window);
    return true;
  }

  // Any window made, closed ones included.
  RecordWindow& record(const std::string& label) {
    // The first match wins, so a label opened twice would reach only one of its windows. An
    // unknown label throws, which fails the test at once.
    for (const auto& window : windows()) {
      if (window->label == label) return *window;
    }
    throw std::out_of_range(label);
  }

  void run_posted() {
    // The queue is looked at again after each task, so work that a task posts runs in the same
    // call. Once the loop has ended, whatever is left stays queued.
    while (!m_posted.empty() && !m_ended) {
      // The task leaves the queue before it runs, so a task that calls run_posted itself is not
      // run a second time.
      auto task = std::move(m_posted.front());
      m_posted.pop_front();
      task();
    }
  }

  bool ended() const { return m_ended; }

 private:
  void post_impl(std::function<void()> task) override { m_posted.push_back(std::move(task)); }
  // A real loop would go on waiting once nothing is left to run; this one
  // returns then, with ended() still false.
  void run_loop_impl(std::function<void()> first_turn) override {
    first_turn();
    run_posted();
  }
  // The status can be dropped here because the core returns it from run by itself, as the quit
  // test's 3 shows.
  void end_loop_impl(int /*exit_status*/) override { m_ended = true; }
  void maximize_impl(RecordWindow& window) override { window.maximized = true; }
  void release_window_impl(RecordWindow& window) override { window.released = true; }
  std::string event_message_impl(std::string_view event_name, const nlohmann::json& payload) const override {
    return std::string(event_name) + " " + payload.dump();
  }
  bool shows_local_page_impl(const RecordWindow& window) const override {
    return is_local_origin_url(window.page_url);
  }
  void deliver_event_impl(RecordWindow& window, const std::string& message) override {
    window.events.push_back(message);
  }

  std::deque<std::function<void()>> m_posted;
  // Nothing resets this, so after the end run_posted does no more work on this shell.
  bool m_ended = false;
};

struct LookupCase {
  const char* name;
  std::vector<std::string> closed;
  std::string asked;
  bool found;
};

class WindowLookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(WindowLookup, FindsOpenWindowsByTheirExactLabel) {
  RecordShell shell;
  shell.open("main");
  shell.open("library");
  // No install is running in these cases, so each close goes through without a question to the
  // page.
  for (const auto& label : GetParam().closed) ASSERT_TRUE(shell.player_closes(label));

  EXPECT_EQ(shell.has_window(GetParam().asked), GetParam().found);
  // maximize has to agree with has_window: it either reaches the window or fails with
  // kNoSuchWindow.
  const Status maximized = shell.maximize(GetParam().asked);
  if (GetParam().found) {
    ASSERT_TRUE(maximized) << maximized.error();
    EXPECT_TRUE(shell.record(GetParam().asked).maximized);
  } else {
    ASSERT_FALSE(maximized);
    EXPECT_EQ(maximized.error(), kNoSuchWindow);
  }
}

const LookupCase kLookups[] = {
    {"OpenWindow", {}, "library", true},
    {"UnknownLabel", {}, "settings", false},
    {"LabelDiffersInCase", {}, "Main", false},
    {"ClosedWindow", {"main"}, "main", false},
    {"OtherWindowClosed", {"library"}, "main", true},
};
INSTANTIATE_TEST_SUITE_P(Labels, WindowLookup, ::testing::ValuesIn(kLookups),
                         [](const auto& test) { return std::string(test.param.name); });

// Both closes happen in the first turn, while run is active. After "main" one window is left and
// the loop must go on; after "library" none is left and it must end.
TEST(WindowShellLoop, EndsWithTheLastWindowAndReturnsZero) {
  RecordShell shell;
  const int status = shell.run([&] {
    shell.open("main");
    shell.open("library");
    ASSERT_TRUE(shell.player_closes("main"));
    EXPECT_FALSE(shell.ended()) << "a window is still open";
    EXPECT_TRUE(shell.record("main").released);
    ASSERT_TRUE(shell.player_closes("library"));
  });
  EXPECT_TRUE(shell.ended());
  EXPECT_EQ(status, 0);
}

TEST(WindowShellLoop, QuitEndsItWithTheStatusAskedFor) {
  RecordShell shell;
  const int status = shell.run([&] {
    shell.open("main");
    shell.quit(3);
  });
  EXPECT_TRUE(shell.ended());
  EXPECT_EQ(status, 3);
  EXPECT_TRUE(shell.has_window("main")) << "quitting closes no window itself";
}

// Here the last window closes as well, but run was never called, so there is no loop to end.
TEST(WindowShellLoop, ClosingBeforeTheLoopRunsEndsNothing) {
  RecordShell shell;
  shell.open("main");
  ASSERT_TRUE(shell.player_closes("main"));
  EXPECT_FALSE(shell.ended());
}

struct CloseCase {
  const char* name;
  bool installing;
  // {false, true} means that the first close is held and the second one goes through.
  std::vector<bool> closes;  // for each close in a row: whether the window closes
};

class WindowCloseDuringInstall : public ::testing::TestWithParam<CloseCase> {};

TEST_P(WindowCloseDuringInstall, AsksEveryLocalPageOnceThenLetsTheNextCloseThrough) {
  // Declared before the shell, so the guard outlives it. Left empty, it stands for the case with
  // no install.
  std::optional<installer::RunningInstallGuard> install;
  if (GetParam().installing) install.emplace();
  RecordShell shell;
  shell.open("main");
  shell.open("library");
  shell.navigate("library", "https://example.com/");

  std::size_t asked = 0;
  for (const bool closes : GetParam().closes) {
    ASSERT_TRUE(shell.has_window("main"));
    EXPECT_EQ(shell.player_closes("main"), closes);
    if (!closes) ++asked;
    shell.run_posted();
  }
  const std::string question = std::string(kCloseRequestedEvent) + " {}";
  // One question is expected for each close that was held: {false, true} gives a list of one,
  // {true} an empty list.
  EXPECT_EQ(shell.record("main").events, std::vector<std::string>(asked, question));
  EXPECT_TRUE(shell.record("library").events.empty()) << "a remote page is never asked";
}

const CloseCase kCloses[] = {
    {"NoInstallClosesAtOnce", false, {true}},
    {"InstallAsksThePageFirst", true, {false, true}},
};
INSTANTIATE_TEST_SUITE_P(Closes, WindowCloseDuringInstall, ::testing::ValuesIn(kCloses),
                         [](const auto& test) { return std::string(test.param.name); });

// Of the four windows one shows a remote page and one is closed, which leaves two that must
// receive the event.
TEST(WindowShellEvents, ReachOpenWindowsShowingTheLaunchersPageOnly) {
  RecordShell shell;
  for (const char* label : {"main", "library", "elsewhere", "closed"}) shell.open(label);
  shell.navigate("elsewhere", "https://example.com/index.html");
  ASSERT_TRUE(shell.player_closes("closed"));

  shell.emit("install-progress", {{"percent", 40}});
  EXPECT_TRUE(shell.record("main").events.empty()) << "delivered on the loop's turn, not the caller's";
  shell.run_posted();

  const std::vector<std::string> delivered{R"(install-progress {"percent":40})"};
  EXPECT_EQ(shell.record("main").events, delivered);
  EXPECT_EQ(shell.record("library").events, delivered);
  EXPECT_TRUE(shell.record("elsewhere").events.empty());
  EXPECT_TRUE(shell.record("closed").events.empty());
}

}  // namespace
}  // namespace corvelle::shell
