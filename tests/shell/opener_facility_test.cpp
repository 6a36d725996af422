// The link opener hands the URL to a real program found on PATH. The test
// puts its own "xdg-open" first on PATH; it reports its arguments through a
// FIFO, so reading the FIFO waits exactly as long as the program takes.
#include "shell/opener_facility.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "support/scoped_env.h"
#include "support/temp_folder.h"

namespace corvelle::shell {
namespace {

namespace fs = std::filesystem;

// Each test gets its own folder, FIFO, PATH override and registry, so nothing a program wrote in
// one test can be read in another.
class OpenUrl : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = m_temp.path();
    m_fifo = m_dir / "opened";
    ASSERT_EQ(mkfifo(m_fifo.c_str(), 0600), 0);
    fs::path script = m_dir / "xdg-open";
    // printf repeats its format for each argument, so one argument u is reported as "1|u|". The
    // temporary stream closes at the end of this statement, which leaves the script complete on
    // disk before it can be run.
    std::ofstream(script) << "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > \"" << m_fifo.string() << "\"\n";
    // The owner's execute bit is needed for the script to be started as a program.
    fs::permissions(script, fs::perms::owner_all);
    m_path.emplace("PATH", m_dir.string() + ":/usr/bin:/bin");
    add_opener_facility(m_registry);
  }
  // Drops the PATH override while the folder it points to still exists.
  void TearDown() override { m_path.reset(); }

  // Runs the registered handler as the page's call would and returns its reply. The handler must
  // reply before it returns, because the callback writes to a local variable of this method.
  Result<nlohmann::json> call(const nlohmann::json& args) {
    const auto* handler = m_registry.find("opener:open_url");
    EXPECT_NE(handler, nullptr);
    std::optional<Result<nlohmann::json>> answer;
    (*handler)(args, [&](Result<nlohmann::json> result) { answer = std::move(result); });
    EXPECT_TRUE(answer.has_value()) << "open_url did not answer before returning";
    // With no reply, this gives the caller an error to compare instead of an empty optional.
    return answer.value_or(fail("no answer"));
  }

  // What the stand-in program received: "<argc>|<arg>|...".
  std::string arguments_received() {
    // Opening blocks until the script opens its end for writing, and reading ends when the script
    // closes it.
    std::ifstream in(m_fifo);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  corvelle::testing::TempFolder m_temp;
  fs::path m_dir, m_fifo;
  std::optional<corvelle::testing::ScopedEnv> m_path;
  commands::FacilityRegistry m_registry;
};

TEST_F(OpenUrl, RefusesAUrlOutsideTheScopeAndOpensOneInside) {
  auto refused = call({{"url", "file:///etc/passwd"}});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "Not allowed to open url file:///etc/passwd");

  // Opened as one argument, never through a shell.
  const std::string url = "https://store.corvelle.example/a b?x=1&y=$(id);'\"";
  auto opened = call({{"url", url}});
  ASSERT_TRUE(opened.has_value()) << opened.error();
  EXPECT_TRUE(opened->is_null());
  // The leading 1 is the argument count. Had the address been split at its space, the count would
  // be 2.
  EXPECT_EQ(arguments_received(), "1|" + url + "|");
}

TEST_F(OpenUrl, MailtoAndTelReachTheHandler) {
  for (const std::string url : {"mailto:support@corvelle.example", "tel:+33123456789"}) {
    auto opened = call({{"url", url}});
    ASSERT_TRUE(opened.has_value()) << opened.error();
    // Reading to the end here also empties the FIFO before the next address is opened.
    EXPECT_EQ(arguments_received(), "1|" + url + "|");
  }
}

TEST_F(OpenUrl, ArgumentErrors) {
  auto missing = call(nlohmann::json::object());
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(),
            "invalid args `url` for command `open_url`: command open_url missing required key url");
  auto number = call({{"url", 5}});
  ASSERT_FALSE(number.has_value());
  // For a wrong type just the start of the message is pinned; the missing key above is compared in
  // full.
  EXPECT_TRUE(number.error().starts_with("invalid args `url` for command `open_url`: ")) << number.error();
}

TEST_F(OpenUrl, NoHandlerProgramIsAnErrorNotASuccess) {
  // Replaces the override with a folder that is never created, so no xdg-open can be found.
  // emplace destroys the earlier override before it builds this one.
  m_path.emplace("PATH", (m_dir / "empty").string());
  auto opened = call({{"url", "https://corvelle.example/"}});
  ASSERT_FALSE(opened.has_value());
  EXPECT_FALSE(opened.error().empty());
}

// What the window hands over when it will not show an address itself.
TEST(LinkOpenerRules, TakeTheClickHandlersProtocolsWithinTheScope) {
  const std::pair<const char*, bool> kCases[] = {
      {"https://store.corvelle.example/a", true},
      {"http://127.0.0.1:9/page.html", true},
      {"mailto:support@corvelle.example", true},
      {"tel:+33123456789", true},
      {"corvelle://localhost/index.html", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"data:text/html,<p>x", false},
      {"about:blank", false},
      {"ftp://corvelle.example/", false},
      {"no scheme at all", false},
  };
  for (const auto& [url, taken] : kCases) EXPECT_EQ(link_opener_takes(url), taken) << url;
}

// hand_to_link_opener gives no result to check, so the FIFO is the evidence. The exact match with
// one record also shows that the file address added nothing to it.
TEST_F(OpenUrl, AnAddressTheWindowWillNotShowGoesToTheHandlerWhenTaken) {
  hand_to_link_opener("file:///etc/passwd");  // dropped: nothing is started
  hand_to_link_opener("https://corvelle.example/elsewhere");
  EXPECT_EQ(arguments_received(), "1|https://corvelle.example/elsewhere|");
}

TEST(LinkClickHandlerScript, IsTheEmbeddedHandler) {
  std::string_view script = link_click_handler_script();
  // The script is not run; two strings it has to contain stand for the whole.
  EXPECT_NE(script.find("opener:open_url"), std::string_view::npos);
  EXPECT_NE(script.find("composedPath"), std::string_view::npos);
}

}  // namespace
}  // namespace corvelle::shell
