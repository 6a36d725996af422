// The Windows window shell, exercised through the real CorvelleLauncher.exe
// under Wine with the stand-in WebView2 loader beside it (standin_loader/):
// what the launcher asks of WebView2, how it serves its page, how it answers
// the page's calls, its window, one launcher per session, and what the
// player sees when WebView2 is missing.
// winsock2.h (the test server) must come before windows.h.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "launcher_run.h"
#include "one_file_server.h"
#include "shell/assets.h"
#include "shell/internal/app_icon.h"
#include "shell/internal/asset_table.h"

namespace corvelle::testing {
namespace {

using nlohmann::json;

// The tests compare this address as a whole string, and its scheme, host and default port are what
// make a page local. The near misses used further down (https, port 8080, a longer host name) each
// change one of those parts.
constexpr const char* kLocalPage = "http://corvelle.localhost/index.html";
// Kept as a long long so that it goes into the scenario as the positive number 2147942402. The
// same bits in a signed 32-bit HRESULT would be negative.
constexpr long long kRuntimeMissing = 0x80070002LL;  // HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)

// Two lower-case digits per byte, high half first, so the byte 0xC3 becomes "c3". The log holds
// bodies and icon pixels in this form because JSON text cannot carry arbitrary bytes. The loop
// variable must stay unsigned char: with a signed char, bytes from 0x80 up would index before the
// table.
std::string hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char byte : bytes) {
    out += digits[byte >> 4];
    out += digits[byte & 15];
  }
  return out;
}

// Returns the value of the first line that starts with the name, compared with case, or an empty
// string when there is none. In "A: 1\r\nB: 2" the first line ends at 4 and the next starts at 6.
// The last line has no line break, so its end becomes the size, 10, and the following start of 12
// ends the loop.
std::string header_value(const std::string& headers, const std::string& name) {
  const std::string prefix = name + ": ";
  std::size_t start = 0;
  while (start < headers.size()) {
    std::size_t end = headers.find("\r\n", start);
    if (end == std::string::npos) end = headers.size();
    const std::string line = headers.substr(start, end - start);
    // Searching backwards from position 0 can match only at the very start, so a header name that
    // appears inside another header's value is not taken.
    if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
    start = end + 2;
  }
  return {};
}

// A page file other than index.html, from the table the launcher embeds.
std::string some_asset_path() {
  // The name comes from the table itself, so the test needs no change when the page's files are
  // renamed. With nothing but index.html in the table, the caller still gets a path that can be
  // served.
  for (const auto& asset : shell::page_assets()) {
    if (asset.path != "/index.html") return std::string(asset.path);
  }
  return "/index.html";
}

// ------------------------------------------------------------ the set-up

class LauncherSetUp : public ::testing::Test {
 protected:
  // One launcher run serves the whole suite, and its tests then only look at the log. A wait that
  // runs out of time is not reported here: the log then holds the last state read, and the tests
  // fail on what is not in it.
  static void SetUpTestSuite() {
    asset = some_asset_path();
    // The order matters: AnswersTheLocalOriginFromTheEmbeddedPageAndLeavesOtherAddressesAlone
    // pairs its cases with these by index. The asset path has to be chosen first because the third
    // address is built from it.
    requests = {kLocalPage,
                "http://corvelle.localhost/",
                "http://corvelle.localhost" + asset + "?v=3#top",
                "http://corvelle.localhost/games/anything",
                "http://127.0.0.1:8741/games.json",
                "http://corvelle.localhost:8080/index.html"};
    run = new LauncherRun(json{{"requests", requests}});
    log = run->wait_for_log([](const json& l) { return l["responses"].size() == requests.size(); });
  }
  static void TearDownTestSuite() {
    delete run;
    run = nullptr;
  }

  // Static because gtest makes a new fixture object for each test, while the run and its log have
  // to outlive them all. It also lets the captureless lambda in the set-up read the request list.
  static inline LauncherRun* run = nullptr;
  static inline json log;
  static inline std::string asset;
  static inline std::vector<std::string> requests;
};

TEST_F(LauncherSetUp, KeepsTheProfileInTheLocalAppDataFolderNamedByTheIdentifier) {
  EXPECT_EQ(log["environment"]["user_data_folder"],
            narrow((run->data_folder() / L"com.corvelle.launcher").wstring()));
  EXPECT_EQ(log["environment"]["browser_executable_folder"], nullptr) << "the installed runtime is used";
}

TEST_F(LauncherSetUp, HostsTheWebViewInItsWindowAndOpensTheLocalPage) {
  EXPECT_EQ(log["controller"]["parent_class"], "CorvelleLauncher.Window");
  // Comparing the whole array also shows that the launcher navigated exactly once.
  EXPECT_EQ(log["navigations"], json::array({kLocalPage}));
  EXPECT_EQ(log["visible"], true);
  // Alpha comes first, then red, green and blue: 5, 12 and 24 in decimal.
  EXPECT_EQ(log["background"], json::array({255, 0x05, 0x0c, 0x18})) << "the page's own dark blue, opaque";
  ASSERT_FALSE(log["bounds"].empty());
  EXPECT_EQ(log["settings"]["zoom_control"], false) << "page zoom by keyboard shortcuts stays off";
  EXPECT_EQ(log["faults"], json::array()) << log["faults"].dump(1);
}

TEST_F(LauncherSetUp, InjectsTheBridgeAndTheLinkHandlerIntoTopLevelLocalDocumentsOnly) {
  // The count is asserted before the scripts are picked by position below: index 0 is the bridge
  // and index 2 the language watcher.
  ASSERT_EQ(log["scripts"].size(), 3u) << "the bridge, the link handler and the language watcher";
  // The condition has to be the very first text of a script, so that nothing runs ahead of it. Its
  // first half keeps the script out of frames, its second half out of top-level pages of another
  // origin.
  for (const json& script : log["scripts"]) {
    EXPECT_EQ(
        script.get<std::string>().rfind(
            R"(if (window === window.top && window.location.origin === "http://corvelle.localhost"))", 0),
        0u);
  }
  const std::string bridge = log["scripts"][0];
  EXPECT_NE(bridge.find("chrome.webview"), std::string::npos);
  EXPECT_NE(bridge.find("__CORVELLE__"), std::string::npos);
  EXPECT_NE(log["scripts"][2].get<std::string>().find("documentElement.lang"), std::string::npos);
}

TEST_F(LauncherSetUp, AnswersTheLocalOriginFromTheEmbeddedPageAndLeavesOtherAddressesAlone) {
  // A single filter covers the local host on its default port. The address with port 8080 does not
  // match the pattern, which is why it is expected to come back unfiltered below.
  ASSERT_EQ(log["filters"].size(), 1u);
  EXPECT_EQ(log["filters"][0]["uri"], "http://corvelle.localhost/*");
  ASSERT_EQ(log["responses"].size(), requests.size()) << log.dump(1);

  struct Case {
    std::string uri;
    std::string served_path;  // the request path the page table is asked for; empty: not answered
  };
  // Same order as the suite's request list. The query and fragment are dropped before the lookup,
  // so an asset "/a.js" requested as "/a.js?v=3#top" is looked up as "/a.js". The path
  // "/games/anything" must be answered with status 200 as well.
  const std::vector<Case> cases = {
      {kLocalPage, "/index.html"},
      {"http://corvelle.localhost/", "/"},
      {"http://corvelle.localhost" + asset + "?v=3#top", asset},
      {"http://corvelle.localhost/games/anything", "/games/anything"},
      {"http://127.0.0.1:8741/games.json", ""},
      {"http://corvelle.localhost:8080/index.html", ""},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].uri);
    const json& entry = log["responses"][i];
    EXPECT_EQ(entry["uri"], cases[i].uri);
    if (cases[i].served_path.empty()) {
      EXPECT_EQ(entry["filtered"], false) << "only the local origin is intercepted";
      continue;
    }
    ASSERT_EQ(entry["filtered"], true);
    ASSERT_TRUE(entry["response"].is_object()) << "no response was given";
    // The expected answer comes from the same page table function, linked into the test. What is
    // compared is therefore how the shell carries type, length and bytes over to WebView2, not
    // what the page contains.
    const shell::AssetAnswer expected = shell::answer_asset_request(cases[i].served_path);
    EXPECT_EQ(entry["response"]["status"], 200);
    EXPECT_EQ(header_value(entry["response"]["headers"], "Content-Type"), expected.content_type);
    EXPECT_EQ(header_value(entry["response"]["headers"], "Content-Length"),
              std::to_string(expected.body.size()));
    // A plain boolean check instead of EXPECT_EQ, which would print both bodies in full
    // hexadecimal on a mismatch.
    EXPECT_TRUE(entry["response"]["body_hex"] == hex(expected.body))
        << "the bytes differ from the page table's";
  }
}

// ------------------------------------------------------------ the bridge

struct BridgeCase {
  const char* title;
  std::string top;     // the top-level document when the message comes
  std::string source;  // the document that sent it
  json text;           // the message as the transport sends it
  // The envelope posted back; null when nothing may be posted back.
  json envelope;
};

// The result is text, because a bridge message travels as a string inside the scenario. The id
// returns as the "reply" member of the posted message. Passing json::object() sends empty
// arguments as {}, while passing {} sends null.
std::string call_text(long long id, const std::string& name, const json& args) {
  return json{{"id", id}, {"call", {{"name", name}, {"args", args}}}}.dump();
}

// All cases go through one launcher run, one message each, followed by a message that ends the
// launcher with code 7. Each posted answer is then matched to its case by id. A case with a null
// envelope passes only if nothing was posted for its id.
TEST(WindowShellBridge, AnswersTheLocalPageAndRefusesEveryOtherCaller) {
  const std::string local = kLocalPage;
  const std::string frame = "http://127.0.0.1:8741/frame.html";
  // The id in each message must be the case's position plus one, since the check at the end looks
  // answers up that way. A case added in the middle means renumbering those after it. The sixth
  // case shows that a message whose call is a string instead of an object still gets an answer
  // under its id.
  const std::vector<BridgeCase> cases = {
      {"a launcher command answers on the event loop",
       local,
       local,
       call_text(1, "launch_game", json::object()),
       {{"error",
         "invalid args `gameId` for command `launch_game`: command launch_game missing required key "
         "gameId"}}},
      {"a name outside the command table",
       local,
       local,
       call_text(2, "Launch_game", json::object()),
       {{"error", "Command Launch_game not found"}}},
      {"a granted facility command runs",
       local,
       local,
       call_text(3, "opener:open_url", {{"url", "file:///C:/x"}}),
       {{"error", "Not allowed to open url file:///C:/x"}}},
      {"a facility command without a grant",
       local,
       local,
       call_text(4, "window:set_title", {{"title", "x"}}),
       {{"error", "Command window:set_title not allowed by ACL"}}},
      {"an answer from a worker thread",
       local,
       local,
       call_text(5, "install_game", json::object()),
       {{"error",
         "invalid args `manifest` for command `install_game`: command install_game missing required key "
         "manifest"}}},
      {"a message that is not a call",
       local,
       local,
       json{{"id", 6}, {"call", "get_installed_games"}}.dump(),
       {{"error", "malformed bridge message"}}},
      {"a remote page",
       "https://example.com/",
       "https://example.com/",
       call_text(7, "get_installed_games", {}),
       {{"error", "Command get_installed_games not allowed by ACL"}}},
      {"a host that only starts like the local one",
       "http://corvelle.localhost.example.com/",
       "http://corvelle.localhost.example.com/",
       call_text(8, "get_installed_games", {}),
       {{"error", "Command get_installed_games not allowed by ACL"}}},
      {"the local host on another port",
       "http://corvelle.localhost:8080/",
       "http://corvelle.localhost:8080/",
       call_text(9, "get_installed_games", {}),
       {{"error", "Command get_installed_games not allowed by ACL"}}},
      {"the local host over https",
       "https://corvelle.localhost/",
       "https://corvelle.localhost/",
       call_text(10, "get_installed_games", {}),
       {{"error", "Command get_installed_games not allowed by ACL"}}},
      // Refused, and its answer is not given to the launcher's page: it
      // would settle a call of the page's own with the same number.
      {"a remote frame inside the launcher's page", local, frame,
       call_text(11, "process:exit", {{"code", 9}}), nullptr},
      {"a remote frame asking for the registry", local, frame, call_text(12, "get_installed_games", {}),
       nullptr},
  };

  json messages = json::array();
  // Counts the answers due before a message may go out, so the calls run one after another. The
  // first ten cases are answered and get 0 to 9. The two frame cases expect no answer, so both get
  // 10, and so does the closing exit call.
  std::size_t replies_before = 0;
  for (const BridgeCase& c : cases) {
    messages.push_back(
        {{"top", c.top}, {"source", c.source}, {"text", c.text}, {"after_replies", replies_before}});
    if (!c.envelope.is_null()) ++replies_before;
  }
  // The page's own call to end the launcher, once every answer is in.
  messages.push_back({{"top", local},
                      {"source", local},
                      {"text", call_text(99, "process:exit", {{"code", 7}})},
                      {"after_replies", replies_before}});

  LauncherRun run(json{{"messages", messages}});
  const std::optional<DWORD> status = run.wait_for_exit(std::chrono::seconds(60));
  // Read before the assertion below, so that a launcher that did not end still shows how far it
  // came.
  const json log = run.read_log();
  ASSERT_TRUE(status.has_value()) << "the launcher did not end; log: " << log.dump(1);
  // The two exit calls carry different codes so they can be told apart: 9 from the frame, which is
  // sent first, and 7 from the page. A frame call that got through would show up as 9.
  EXPECT_EQ(*status, 7u)
      << "process:exit from the page ends the launcher with its code, and the frame's did not run";

  // Keyed by call id, so the checks do not depend on the order in which answers were posted. An
  // entry without a "reply" member fails at once, because no event is expected in this run, and an
  // id seen before is reported ahead of being overwritten.
  std::map<long long, json> posted;
  for (const json& entry : log["posted"]) {
    EXPECT_TRUE(entry["on_ui_thread"].get<bool>()) << entry.dump();
    const json& message = entry["message"];
    ASSERT_TRUE(message.contains("reply")) << message.dump();
    EXPECT_FALSE(posted.count(message["reply"].get<long long>())) << "answered twice: " << message.dump();
    posted[message["reply"].get<long long>()] = entry;
  }
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].title);
    const auto found = posted.find(static_cast<long long>(i + 1));
    if (cases[i].envelope.is_null()) {
      // The text after << is evaluated only when the check fails. The iterator then points to an
      // unexpected answer, so reading through it is valid; when the check passes it is the end
      // iterator and is not touched.
      EXPECT_EQ(found, posted.end()) << found->second.dump();
      continue;
    }
    ASSERT_NE(found, posted.end());
    // The envelope is itself JSON inside a string. Parsing it first makes the comparison
    // independent of spacing and key order.
    EXPECT_EQ(json::parse(found->second["message"]["envelope"].get<std::string>()), cases[i].envelope);
    EXPECT_EQ(found->second["top"], cases[i].top) << "answered to another document";
  }
  EXPECT_EQ(log["faults"], json::array()) << log["faults"].dump(1);
}

// The page's alert and confirm are drawn by the launcher: its name as title,
// buttons in the language the page last reported, Escape cancels. A remote frame cannot change the language.
TEST(WindowShellDialogs, DrawsThePagesDialogsInItsLanguage) {
  const std::string local = kLocalPage;
  // Both messages have the launcher's page on top, and only the sending document differs. The page
  // sets German first, then the remote frame asks for Spanish. German buttons in the dialogs
  // therefore prove that the second message was ignored.
  const json messages = json::array(
      {{{"top", local}, {"source", local}, {"text", R"({"language":"de"})"}},
       {{"top", local}, {"source", "https://example.com/frame.html"}, {"text", R"({"language":"es"})"}}});
  const json dialogs = json::array({{{"kind", 1}, {"message", "Spiel löschen?"}, {"key", "enter"}},
                                    {{"kind", 1}, {"message", "Spiel löschen?"}, {"key", "escape"}},
                                    {{"kind", 0}, {"message", "Fehler"}, {"key", "enter"}}});
  LauncherRun run(json{{"messages", messages}, {"dialogs", dialogs}});
  // The wait also returns when its time is up, so the number of dialogs is asserted before they
  // are read by index.
  const json log = run.wait_for_log([&](const json& l) { return l["dialogs"].size() == dialogs.size(); });
  ASSERT_EQ(log["dialogs"].size(), dialogs.size()) << log.dump(1);
  EXPECT_EQ(log["settings"]["default_script_dialogs"], false) << "the engine's own dialogs are off";

  struct Expected {
    bool accepted;
    json seen;
  };
  // One entry per dialog, in the same order. Both questions end unaccepted, one by Enter and one
  // by Escape. The alert has no second button, hence its empty cancel label, and Enter accepts it.
  const Expected expected[] = {
      // Enter on a question takes its default button, Cancel.
      {false, {{"title", "Corvelle Launcher"}, {"accept", "OK"}, {"cancel", "Abbrechen"}}},
      {false, {{"title", "Corvelle Launcher"}, {"accept", "OK"}, {"cancel", "Abbrechen"}}},
      {true, {{"title", "Corvelle Launcher"}, {"accept", "OK"}, {"cancel", ""}}},
  };
  for (std::size_t i = 0; i < dialogs.size(); ++i) {
    SCOPED_TRACE(dialogs[i].dump());
    EXPECT_EQ(log["dialogs"][i]["accepted"], expected[i].accepted);
    EXPECT_EQ(log["dialogs"][i]["seen"], expected[i].seen);
  }
  EXPECT_EQ(log["faults"], json::array()) << log["faults"].dump(1);
}

// Arguments the command has no use for must not make the call fail. The exit call waits for one
// reply, so the registry's answer is in the log before the launcher ends, and an exit without a
// code gives status 0.
TEST(WindowShellBridge, AnswersTheRegistryToTheLocalPage) {
  const std::string local = kLocalPage;
  LauncherRun run(json{
      {"messages",
       {{{"source", local}, {"text", call_text(1, "get_installed_games", {{"ignored", true}})}},
        {{"source", local}, {"text", call_text(2, "process:exit", json::object())}, {"after_replies", 1}}}}});
  const std::optional<DWORD> status = run.wait_for_exit(std::chrono::seconds(60));
  const json log = run.read_log();
  ASSERT_TRUE(status.has_value()) << log.dump(1);
  EXPECT_EQ(*status, 0u);
  ASSERT_GE(log["posted"].size(), 1u) << log.dump(1);
  const json envelope = json::parse(log["posted"][0]["message"]["envelope"].get<std::string>());
  // The value only has to be an object. Its content is left open, since nothing is installed in
  // this run.
  EXPECT_TRUE(envelope.contains("value") && envelope["value"].is_object()) << envelope.dump();
}

// Three calls in a row, each held back until the one before is answered: install, read the
// registry, exit. The registry read therefore sees the finished install, and the progress events
// have been posted by the time the log is read.
TEST(WindowShellBridge, BringsInstallProgressAndTheAnswerFromTheWorkerToTheLocalPage) {
  std::ifstream archive(build_path(CORVELLE_TEST_GAME_ZIP), std::ios::binary);
  std::stringstream bytes;
  bytes << archive.rdbuf();
  // A stream on a file that cannot be opened gives no error of its own, only empty content.
  // Checked here, a wrong path is reported as such and not as a failed install.
  ASSERT_FALSE(bytes.str().empty()) << "no test archive at " << CORVELLE_TEST_GAME_ZIP;
  // Declared before the run so that it is destroyed after it: the launcher must not lose its
  // download source while it is alive.
  OneFileServer server(bytes.str());

  const std::string local = kLocalPage;
  const json manifest = {{"id", "wv2-progress"},
                         {"version", "1.0.0"},
                         {"exe", "game.exe"},
                         {"zip", server.base_url() + "/game.zip"}};
  LauncherRun run(
      json{{"messages",
            {{{"source", local}, {"text", call_text(1, "install_game", {{"manifest", manifest}})}},
             {{"source", local}, {"text", call_text(2, "get_installed_games", {})}, {"after_replies", 1}},
             {{"source", local}, {"text", call_text(3, "process:exit", {})}, {"after_replies", 2}}}}});
  const std::optional<DWORD> status = run.wait_for_exit(std::chrono::seconds(90));
  const json log = run.read_log();
  ASSERT_TRUE(status.has_value()) << log.dump(1);
  EXPECT_EQ(*status, 0u);

  // Answers carry a "reply" member and events do not, and both come through the same log. They are
  // split here so that the number of progress events, which depends on the download, does not
  // disturb the checks on the answers.
  std::map<long long, json> replies;
  std::vector<json> events;
  for (const json& entry : log["posted"]) {
    EXPECT_TRUE(entry["on_ui_thread"].get<bool>()) << entry.dump();
    EXPECT_EQ(entry["top"], local);
    if (entry["message"].contains("reply")) {
      replies[entry["message"]["reply"].get<long long>()] =
          json::parse(entry["message"]["envelope"].get<std::string>());
    } else {
      events.push_back(entry["message"]);
    }
  }
  // Reading an id that was never answered inserts a null, so a lost answer shows up as a failed
  // comparison and not as an exception.
  EXPECT_EQ(replies[1], json({{"value", nullptr}})) << "the install failed";
  EXPECT_TRUE(replies[2]["value"].contains("wv2-progress")) << replies[2].dump();
  ASSERT_FALSE(events.empty()) << "no progress event reached the page";
  for (const json& event : events) {
    EXPECT_EQ(event["event"], "install-progress");
    EXPECT_EQ(event["payload"]["gameId"], "wv2-progress");
  }
  EXPECT_GE(server.requests_served(), 1);
  EXPECT_EQ(log["faults"], json::array()) << log["faults"].dump(1);
}

// ------------------------------------------------------------ the window

TEST(WindowShellWindow, OpensMaximisedWithTitleIconAndA1400By900RestoredContentArea) {
  LauncherRun run(json::object());
  HWND window = run.wait_for_window();
  ASSERT_NE(window, nullptr) << "no launcher window appeared";
  // The web view is attached once its controller exists.
  run.wait_for_log([](const json& l) { return !l["bounds"].empty(); });

  wchar_t title[256] = L"";
  GetWindowTextW(window, title, 256);
  EXPECT_EQ(narrow(title), "Corvelle Launcher");
  EXPECT_TRUE(IsZoomed(window)) << "the window opens maximised";

  const json icon = run.read_log()["controller"]["parent_icon"];
  ASSERT_TRUE(icon.is_object()) << "the window has no icon: " << icon.dump();
  EXPECT_EQ(icon["width"], shell::kAppIconSize);
  EXPECT_EQ(icon["height"], shell::kAppIconSize);
  const std::vector<std::uint8_t> pixels = shell::render_app_icon_rgba();
  EXPECT_TRUE(icon["rgba_hex"] == hex(std::string(pixels.begin(), pixels.end())))
      << "the icon is not the launcher's pixels";

  ShowWindow(window, SW_RESTORE);
  RECT client{};
  GetClientRect(window, &client);
  // The size is given for 96 DPI and grows with the window's own. At 144 DPI the expected content
  // area is 2100 by 1350. The client rectangle is used because title bar and borders do not count.
  const UINT dpi = GetDpiForWindow(window);
  EXPECT_FALSE(IsZoomed(window));
  EXPECT_EQ(client.right - client.left, MulDiv(1400, static_cast<int>(dpi), 96));
  EXPECT_EQ(client.bottom - client.top, MulDiv(900, static_cast<int>(dpi), 96));
  // The list grows with each new size, and its first entries belong to the maximised window. The
  // wait is for the last entry to match. The empty check comes first because back() on an empty
  // array is not allowed.
  const json log = run.wait_for_log([&](const json& l) {
    return !l["bounds"].empty() && l["bounds"].back() == json::array({0, 0, client.right, client.bottom});
  });
  EXPECT_EQ(log["bounds"].back(), json::array({0, 0, client.right, client.bottom}))
      << "the web view follows the window's content area";

  // Posted, not sent, so the test does not block inside the launcher's close handling and can
  // apply its own time limit.
  PostMessageW(window, WM_CLOSE, 0, 0);
  const std::optional<DWORD> status = run.wait_for_exit();
  ASSERT_TRUE(status.has_value()) << "closing the window does not end the launcher";
  EXPECT_EQ(*status, 0u);
  EXPECT_EQ(run.read_log()["closed"], true) << "the web view is closed with its window";
}

TEST(WindowShellWindow, ASecondStartBringsTheRunningLauncherForwardAndEnds) {
  LauncherRun first(json::object());
  HWND window = first.wait_for_window();
  ASSERT_NE(window, nullptr);
  // Minimised first, so that coming forward is a change the test can see.
  ShowWindow(window, SW_MINIMIZE);
  ASSERT_TRUE(IsIconic(window));

  const auto second_log = first.folder() / L"second-log.json";
  PROCESS_INFORMATION second = first.start_another(second_log);
  const DWORD waited = WaitForSingleObject(second.hProcess, 30000);
  // Starts as 1 so that a failed query is not taken for a successful exit.
  DWORD status = 1;
  GetExitCodeProcess(second.hProcess, &status);
  // The clean-up comes before the assertion, because a failing ASSERT leaves the test at once and
  // would leave a hanging process and two open handles behind.
  if (waited != WAIT_OBJECT_0) TerminateProcess(second.hProcess, 1);
  CloseHandle(second.hThread);
  CloseHandle(second.hProcess);
  ASSERT_EQ(waited, WAIT_OBJECT_0) << "the second start did not end";
  EXPECT_EQ(status, 0u);
  EXPECT_FALSE(std::filesystem::exists(second_log)) << "the second start loaded WebView2";

  // The window belongs to another process and may be restored a little after the second one has
  // ended, so this polls for up to 5 seconds (100 times 50 ms).
  for (int i = 0; i < 100 && IsIconic(window); ++i) Sleep(50);
  EXPECT_FALSE(IsIconic(window)) << "the running launcher did not come forward";
  EXPECT_TRUE(IsWindowVisible(window));
  // A wait of zero only asks whether the process has ended.
  EXPECT_FALSE(first.wait_for_exit(std::chrono::milliseconds(0)).has_value()) << "the running launcher ended";
}

// The page asks, in the player's language, before an install is cut off; a
// page that cannot answer (the stand-in here answers nothing) must not trap
// the player, so a second close goes through.
TEST(WindowShellWindow, ClosingDuringAnInstallAsksThePageAndASecondCloseGoesThrough) {
  std::ifstream archive(build_path(CORVELLE_TEST_GAME_ZIP), std::ios::binary);
  std::stringstream bytes;
  bytes << archive.rdbuf();
  OneFileServer server(bytes.str(), Delivery::HoldHalfway);
  const json manifest = {{"id", "wv2-close"},
                         {"version", "1.0.0"},
                         {"exe", "game.exe"},
                         {"zip", server.base_url() + "/game.zip"}};
  LauncherRun run(
      json{{"messages",
            {{{"source", kLocalPage}, {"text", call_text(1, "install_game", {{"manifest", manifest}})}}}}});
  HWND window = run.wait_for_window();
  ASSERT_NE(window, nullptr);
  // Waits up to 30 seconds for the download to begin. Started requests are counted here, not
  // served ones, because the held answer cannot complete until release() is called.
  for (int i = 0; i < 600 && server.requests_started() == 0; ++i) Sleep(50);
  ASSERT_GE(server.requests_started(), 1) << "the install never started its download";

  PostMessageW(window, WM_CLOSE, 0, 0);
  // Used twice: as the condition to wait for, and again on the log that comes back, since the wait
  // also returns a log when the time is up. Posted answers have no "event" member and count as an
  // empty name.
  const auto asked = [](const json& log) {
    for (const json& entry : log["posted"])
      if (entry["message"].value("event", "") == "close-requested") return true;
    return false;
  };
  EXPECT_TRUE(asked(run.wait_for_log(asked))) << "the page was not asked";
  EXPECT_TRUE(IsWindow(window)) << "the window closed under a running install";
  EXPECT_FALSE(run.wait_for_exit(std::chrono::milliseconds(500)).has_value());

  // The second close is posted while the download is still held, so it meets a running install.
  // The answer is released afterwards, so that nothing stays blocked on the server's side while
  // the launcher ends.
  PostMessageW(window, WM_CLOSE, 0, 0);
  server.release();
  const std::optional<DWORD> status = run.wait_for_exit(std::chrono::seconds(60));
  ASSERT_TRUE(status.has_value()) << "a second close did not end the launcher";
}

// ------------------------------------------------------------ set-up failures

struct FailureCase {
  const char* title;
  WithLoader loader;
  json scenario;
  // Looked for anywhere in the box, whose text also holds the title line. The first case stops
  // after a colon because the reason that follows comes from the system.
  std::string text_start;
};

TEST(WindowShellFailure, TellsThePlayerWhenWebView2IsMissingAndEndsAsAFailedSetUp) {
  // The last two cases fail with the same code at different moments, one when the environment is
  // requested and one when its result is delivered. Both must lead the player to the same text.
  const std::vector<FailureCase> cases = {
      {"no loader beside the executable", WithLoader::No, json::object(),
       "setting up the application failed: the WebView2 loader (WebView2Loader.dll) could not be loaded: "},
      {"the loader finds no runtime",
       WithLoader::Yes,
       {{"environment_result", kRuntimeMissing}},
       "setting up the application failed: the Microsoft Edge WebView2 Runtime is not installed"},
      {"the runtime fails after starting",
       WithLoader::Yes,
       {{"environment_callback_result", kRuntimeMissing}},
       "setting up the application failed: the Microsoft Edge WebView2 Runtime is not installed"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.title);
    LauncherRun run(c.scenario, c.loader);
    const auto box = run.wait_for_message_box();
    ASSERT_TRUE(box.has_value()) << "no message box";
    EXPECT_NE(box->text.find("Corvelle Launcher\n"), std::string::npos) << box->text;
    EXPECT_NE(box->text.find(c.text_start), std::string::npos) << box->text;
    EXPECT_FALSE(run.wait_for_exit(std::chrono::milliseconds(300)).has_value())
        << "the launcher ended before the player read the message";
    // The same message the box receives when its OK button is pressed.
    PostMessageW(box->window, WM_COMMAND, IDOK, 0);
    const std::optional<DWORD> status = run.wait_for_exit();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 101u);
  }
}

// ------------------------------------------------------------ navigation

// The player's own handler for one scheme the link opener takes ("tel"):
// argv_probe records what it was started with. The http addresses go to
// Wine's winebrowser, which cmake/wine-run points at a stand-in, so none
// reaches a browser of the machine running the tests.
class TelHandler {
 public:
  // Has to exist before the launcher is started: the record path is set in the test's own
  // environment, from which processes started later inherit it, down to the handler that writes
  // the file.
  explicit TelHandler(const std::filesystem::path& record) {
    // Windows puts the address in place of %1. The quotes around it keep it a single argument, and
    // those around the program allow spaces in its path.
    const std::wstring command = L"\"" + std::filesystem::path(CORVELLE_ARGV_PROBE).wstring() + L"\" \"%1\"";
    // The presence of this value marks the key as a URL scheme. Its data is just the terminating
    // null, hence the size of one wchar_t.
    RegSetKeyValueW(HKEY_CLASSES_ROOT, L"tel", L"URL Protocol", REG_SZ, L"", sizeof(wchar_t));
    // The null name writes the key's default value, where the command is looked up. The size is in
    // bytes and includes the terminating null: a command of 10 characters takes (10 + 1) * 2 = 22.
    RegSetKeyValueW(HKEY_CLASSES_ROOT, L"tel\\shell\\open\\command", nullptr, REG_SZ, command.c_str(),
                    static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
    SetEnvironmentVariableW(L"CORVELLE_PROBE_RECORD", record.wstring().c_str());
  }
  ~TelHandler() {
    // The whole tree has to go, since the command lies several subkeys down and a plain key
    // deletion refuses a key that has subkeys.
    RegDeleteTreeW(HKEY_CLASSES_ROOT, L"tel");
    SetEnvironmentVariableW(L"CORVELLE_PROBE_RECORD", nullptr);
  }
};

std::string wait_for_file(const std::filesystem::path& path, std::chrono::seconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!std::filesystem::exists(path) && std::chrono::steady_clock::now() < deadline) Sleep(50);
  // If the file never appeared, the stream reads nothing and the caller gets an empty string,
  // which then fails its comparison.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The window shows the launcher's page only: a top-level navigation away
// from the local origin is cancelled, a new window is never opened, and the
// address goes to the link opener's rules (here a tel: address to the
// player's handler for it).
TEST(WindowShellNavigation, StaysOnTheLocalPageAndHandsOtherAddressesToTheLinkOpener) {
  corvelle::testing::TempFolder scratch;
  const std::filesystem::path record = scratch.path() / "handed.txt";
  TelHandler tel(record);
  struct Case {
    std::string uri;
    bool new_window;
    bool kept_out;  // cancelled, or handled without a popup
  };
  // Only the local page with a fragment may go ahead. The longer host name guards against a check
  // that compares just the beginning of the address. The last case shows that even the local page
  // gets no window of its own.
  const std::vector<Case> cases = {
      {"http://127.0.0.1:9/elsewhere", false, true},
      {"http://corvelle.localhost/index.html#news", false, false},
      {"http://corvelle.localhost.example.com/", false, true},
      {"file:///C:/windows/win.ini", false, true},
      {"tel:+33100000001", false, true},
      {"http://127.0.0.1:9/popup", true, true},
      {kLocalPage, true, true},
  };
  json navigations = json::array();
  for (const Case& c : cases) navigations.push_back({{"uri", c.uri}, {"new_window", c.new_window}});
  LauncherRun run(json{{"navigations", navigations}});
  const json log =
      run.wait_for_log([&](const json& l) { return l["navigation_attempts"].size() == cases.size(); });
  ASSERT_EQ(log["navigation_attempts"].size(), cases.size()) << log.dump(1);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].uri);
    const json& attempt = log["navigation_attempts"][i];
    // The two kinds of attempt are recorded under different names: a new window is judged by
    // whether a popup opened, a navigation by whether it was cancelled.
    if (cases[i].new_window) {
      EXPECT_EQ(attempt["popup_opened"], !cases[i].kept_out);
    } else {
      EXPECT_EQ(attempt["cancelled"], cases[i].kept_out);
    }
    // Compared as a prefix, because the allowed navigation may leave "#news" at the end of the
    // address.
    EXPECT_EQ(attempt["top"].get<std::string>().rfind("http://corvelle.localhost/index.html", 0), 0u);
  }
  EXPECT_EQ(log["faults"], json::array()) << log["faults"].dump(1);
  // Handed over after the event returned, as one argument.
  EXPECT_EQ(wait_for_file(record, std::chrono::seconds(60)).rfind("arg:tel:+33100000001\n", 0), 0u);

  // The hand-overs run on the window's thread in the order they were asked
  // for, so a close posted now ends the launcher after the last one. Ended
  // from outside in the middle of one, the launcher would leave the started
  // handler's process suspended for good, holding this test's output.
  HWND window = run.wait_for_window();
  ASSERT_NE(window, nullptr);
  PostMessageW(window, WM_CLOSE, 0, 0);
  const std::optional<DWORD> status = run.wait_for_exit();
  ASSERT_TRUE(status.has_value()) << "closing the window does not end the launcher";
  EXPECT_EQ(*status, 0u);
}

}  // namespace
}  // namespace corvelle::testing
