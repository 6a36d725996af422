// The libcurl client against real servers on 127.0.0.1: what it sends, how
// it follows redirects, and which failure each broken exchange becomes.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>

#include "platform/http.h"
#include "release/internal/download.h"
#include "scripted_proxy.h"
#include "support.h"
#include "support/scoped_env.h"

namespace corvelle::installer::testing {
namespace {

using release::http_error_text;

using platform::HttpFailure;

// What one http_get call left behind. An error does not rule out a head or a body: a transfer that
// breaks halfway has already run the callbacks.
struct Fetched {
  std::optional<platform::HttpResponseHead> head;
  std::string body;
  std::optional<platform::HttpError> error;
  // Counted rather than flagged, so that a test can see a redirect's own head being passed on as
  // well as the final one.
  int heads_seen = 0;
};

// Runs one request to its end and collects what the callbacks saw. They write into the local
// result by reference, which works because http_get calls them before it returns.
Fetched fetch(const std::string& url,
              std::vector<std::pair<std::string, std::string>> headers = {{"accept", "*/*"}}) {
  Fetched fetched;
  platform::HttpCallbacks callbacks;
  callbacks.on_head = [&](const platform::HttpResponseHead& head) -> Status {
    ++fetched.heads_seen;
    fetched.head = head;
    // An empty Status lets the transfer go on; a failed one would stop it as Aborted.
    return {};
  };
  callbacks.on_chunk = [&](std::span<const std::byte> chunk) -> Status {
    // The body may come in several pieces and may hold NUL bytes, so each piece is appended by its
    // size.
    fetched.body.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
    return {};
  };
  auto result = platform::http_get({url, std::move(headers), 10}, callbacks);
  if (!result) fetched.error = result.error();
  return fetched;
}

class HttpGetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& routes = server.routes();
    routes.Get("/echo-headers", [this](const httplib::Request& request, httplib::Response& response) {
      std::lock_guard lock(mutex);
      // The handler runs on a server thread while the test reads this map on its own, hence the
      // lock on both sides.
      received_headers = request.headers;
      response.set_content("ok", "text/plain");
    });
    routes.Get("/missing", [](const httplib::Request&, httplib::Response& response) {
      response.status = 404;
      response.set_content("<html>gone</html>", "text/html");
    });
    // /hop/N redirects to /hop/N-1; /hop/0 answers.
    routes.Get(R"(/hop/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
      // The pattern lets only digits through, so stoi has a number to read. /hop/2 leads to
      // /hop/1, then to /hop/0, which makes two redirects.
      const int left = std::stoi(request.matches[1]);
      if (left == 0) {
        response.set_content("arrived", "text/plain");
        return;
      }
      response.set_redirect("/hop/" + std::to_string(left - 1));
    });
    routes.Get("/cut", [](const httplib::Request&, httplib::Response& response) {
      // Promises 1000 bytes and delivers 100: the second call comes with offset 100, and its false
      // ends the response with 900 bytes still owed.
      response.set_content_provider(1000, "application/zip",
                                    [](size_t offset, size_t, httplib::DataSink& sink) {
                                      if (offset > 0) return false;
                                      sink.write(std::string(100, 'x').data(), 100);
                                      return true;
                                    });
    });
    routes.Get("/chunked", [](const httplib::Request&, httplib::Response& response) {
      response.set_chunked_content_provider("application/zip", [](size_t offset, httplib::DataSink& sink) {
        // Calls at offsets 0, 1000 and 2000 each send 1000 bytes; the one at 3000 sends the
        // closing chunk. That chunk is how the client knows the body is complete, since no length
        // was announced.
        if (offset >= 3000) {
          sink.done();
          return true;
        }
        sink.write(std::string(1000, 'c').data(), 1000);
        return true;
      });
    });
    server.start();
  }

  TestServer server;
  std::mutex mutex;
  httplib::Headers received_headers;
};

TEST_F(HttpGetTest, SendsOnlyTheCallersHeadersAndTheHost) {
  const auto fetched = fetch(server.url("/echo-headers"));
  ASSERT_FALSE(fetched.error);
  std::lock_guard lock(mutex);
  std::vector<std::string> names;
  for (const auto& [name, value] : received_headers) {
    // cpp-httplib adds the peer's address as pseudo-headers.
    if (name.starts_with("REMOTE_") || name.starts_with("LOCAL_")) continue;
    names.push_back(name);
  }
  // Sorting by bytes puts upper case first, so "Host" comes before "accept" whatever order the map
  // gave.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Host", "accept"}));
  EXPECT_EQ(received_headers.find("accept")->second, "*/*");
}

TEST_F(HttpGetTest, SendsNoAcceptHeaderWhenTheCallerGivesNone) {
  // Left to itself libcurl adds an Accept header of its own, so an empty header list must also
  // keep that one out.
  ASSERT_FALSE(fetch(server.url("/echo-headers"), {}).error);
  std::lock_guard lock(mutex);
  EXPECT_EQ(received_headers.count("Accept"), 0u);
  EXPECT_EQ(received_headers.count("accept"), 0u);
}

TEST_F(HttpGetTest, AnErrorStatusStillDeliversItsBody) {
  const auto fetched = fetch(server.url("/missing"));
  // A 404 is not an error to http_get: the exchange itself succeeded, and the caller has to look
  // at the status.
  ASSERT_FALSE(fetched.error);
  ASSERT_TRUE(fetched.head);
  EXPECT_EQ(fetched.head->status, 404);
  EXPECT_EQ(fetched.head->reason, "Not Found");
  EXPECT_EQ(fetched.body, "<html>gone</html>");
  EXPECT_EQ(fetched.heads_seen, 1);
}

TEST_F(HttpGetTest, FollowsTenRedirectsAndRefusesTheEleventh) {
  // /hop/10 needs exactly ten redirects to reach /hop/0. From /hop/11 the eleventh is the one
  // answered by /hop/1, and the error names that address, not the /hop/0 it points to.
  const auto ten = fetch(server.url("/hop/10"));
  ASSERT_FALSE(ten.error);
  EXPECT_EQ(ten.body, "arrived");
  // The ten redirect heads in between are not handed to on_head.
  EXPECT_EQ(ten.heads_seen, 1);

  const auto eleven = fetch(server.url("/hop/11"));
  ASSERT_TRUE(eleven.error);
  EXPECT_EQ(eleven.error->kind, HttpFailure::Redirect);
  EXPECT_EQ(http_error_text(*eleven.error),
            "error following redirect for url (" + server.url("/hop/1") + ")");
}

TEST_F(HttpGetTest, ABodyCutShortIsABodyFailure) {
  const auto fetched = fetch(server.url("/cut"));
  ASSERT_TRUE(fetched.error);
  EXPECT_EQ(fetched.error->kind, HttpFailure::Body);
  EXPECT_EQ(http_error_text(*fetched.error), "error decoding response body");
  // The head arrived before the connection broke, so it is there beside the error, with the length
  // that was promised and not the 100 bytes that came.
  ASSERT_TRUE(fetched.head);
  EXPECT_EQ(fetched.head->content_length, 1000u);
}

TEST_F(HttpGetTest, ABodyWithoutLengthIsReadToItsEnd) {
  const auto fetched = fetch(server.url("/chunked"));
  ASSERT_FALSE(fetched.error);
  ASSERT_TRUE(fetched.head);
  EXPECT_FALSE(fetched.head->content_length);
  EXPECT_EQ(fetched.body, std::string(3000, 'c'));
}

TEST_F(HttpGetTest, ACallbackErrorStopsTheTransferWithItsText) {
  platform::HttpCallbacks callbacks;
  // on_head stays unset here, so http_get has to manage without it.
  callbacks.on_chunk = [](std::span<const std::byte>) -> Status {
    return fail("No space left on device (os error 28)");
  };
  auto result = platform::http_get({server.url("/chunked"), {}, 10}, callbacks);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, HttpFailure::Aborted);
  // The callback's own text comes through with nothing added, unlike the failures that http_get
  // words itself.
  EXPECT_EQ(http_error_text(result.error()), "No space left on device (os error 28)");
}

TEST(HttpGetFailures, UnusableUrlsAndUnreachableServers) {
  // Port 9 on loopback: nothing listens there on a test machine.
  struct Case {
    const char* url;
    const char* text;
  };
  // Text that does not parse as a URL is reported without an address, while ftp parses and is
  // refused for its scheme, so it is named. The address shown is the parsed one: a bare host gains
  // its slash, outer blanks go and an inner one becomes %20. A blank in the host name makes the
  // whole URL unusable.
  constexpr Case kCases[] = {
      {"", "builder error"},
      {"not a url", "builder error"},
      {"game.zip", "builder error"},
      {"ftp://127.0.0.1/game.zip", "builder error for url (ftp://127.0.0.1/game.zip)"},
      {"http://127.0.0.1:9/game.zip", "error sending request for url (http://127.0.0.1:9/game.zip)"},
      {"http://127.0.0.1:9", "error sending request for url (http://127.0.0.1:9/)"},
      {" http://127.0.0.1:9/a b.zip\n", "error sending request for url (http://127.0.0.1:9/a%20b.zip)"},
      {"http://exa mple.com/game.zip", "builder error"},
  };
  for (const auto& c : kCases) {
    const auto fetched = fetch(c.url);
    ASSERT_TRUE(fetched.error) << c.url;
    EXPECT_EQ(http_error_text(*fetched.error), c.text) << c.url;
    EXPECT_FALSE(fetched.head) << c.url;
  }
}

// Upper-case HTTP_PROXY is honoured for http URLs, and NO_PROXY still wins.
TEST(HttpGetProxy, UpperCaseHttpProxyAndNoProxy) {
  TestServer proxy;
  // Raised on the proxy's thread and read on the test's.
  std::atomic<int> proxied{0};
  proxy.routes().Get(R"(.*)", [&](const httplib::Request&, httplib::Response& response) {
    ++proxied;
    response.set_content("from proxy", "text/plain");
  });
  proxy.start();
  TestServer origin;
  origin.publish("game.zip", "from origin");
  origin.start();

  corvelle::testing::ScopedEnvironment environment;
  // Cleared in both spellings first, or a proxy configured on the test machine would change the
  // route.
  for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
    environment.set(name, std::nullopt);
  }
  environment.set("HTTP_PROXY", proxy.url(""));
  // Names under .invalid never resolve, so an answer can only have come through the proxy.
  const auto through_proxy = fetch("http://game-host.invalid/files/game.zip");
  ASSERT_FALSE(through_proxy.error);
  EXPECT_EQ(through_proxy.body, "from proxy");
  EXPECT_EQ(proxied.load(), 1);

  environment.set("NO_PROXY", "127.0.0.1");
  // HTTP_PROXY is still set; the body from the origin and the unchanged count show that NO_PROXY
  // overruled it.
  const auto direct = fetch(origin.url("/files/game.zip"));
  ASSERT_FALSE(direct.error);
  EXPECT_EQ(direct.body, "from origin");
  EXPECT_EQ(proxied.load(), 1);
}

// What a browser's address parser makes of a hand-written URL is what the
// server receives: outer blanks and controls trimmed, inner tabs and line
// breaks dropped, spaces and the standard's other bytes percent-encoded.
TEST(HttpGetUrlText, UrlsAreTakenAsAStandardParserTakesThem) {
  TestServer server;
  std::mutex mutex;
  std::string target;
  // Registered ahead of the catch-all, because httplib takes the first route that matches. It
  // leaves target alone, so what gets compared is the request that followed the redirect.
  server.routes().Get("/to-spaced", [](const httplib::Request&, httplib::Response& response) {
    response.status = 302;
    response.set_header("Location", "/a b.zip");
  });
  server.routes().Get(R"(.*)", [&](const httplib::Request& request, httplib::Response& response) {
    std::lock_guard lock(mutex);
    // The target is the text as sent; request.path is already decoded and would hide the
    // percent-encoding.
    target = request.target;
    response.set_content("ok", "application/zip");
  });
  server.start();
  const std::string host = "127.0.0.1:" + std::to_string(server.port());

  struct Case {
    std::string url;
    std::string target;
  };
  // An existing %20 is not encoded twice. Path and query differ: braces are encoded in the path
  // but kept in the query, where the apostrophe is encoded instead. The fragment is not sent, and
  // backslashes count as slashes.
  const Case kCases[] = {
      {"http://" + host + "/a b.zip", "/a%20b.zip"},
      {"  \t http://" + host + "/a b.zip \x01\x1f ", "/a%20b.zip"},
      {"http://" + host + "/a\n\tb.zip", "/ab.zip"},
      {"http://" + host + "/a%20b.zip", "/a%20b.zip"},
      {"http://" + host + "/x\"<>`{}.zip", "/x%22%3C%3E%60%7B%7D.zip"},
      {"http://" + host + "/\xC3\xA9t\xC3\xA9.zip", "/%C3%A9t%C3%A9.zip"},
      {"http://" + host + "/get?name=a b&it's&x={}", "/get?name=a%20b&it%27s&x={}"},
      {"http://" + host + "/game.zip#part two", "/game.zip"},
      {"HTTP:\\\\" + host + "\\dir\\game.zip", "/dir/game.zip"},
      {"http://" + host + "/to-spaced", "/a%20b.zip"},
  };
  for (const auto& c : kCases) {
    const auto fetched = fetch(c.url);
    // The message is built only when the assertion fails, so the error is dereferenced only when
    // there is one.
    ASSERT_FALSE(fetched.error) << c.url << ": " << http_error_text(*fetched.error);
    std::lock_guard lock(mutex);
    EXPECT_EQ(target, c.target) << c.url;
  }
}

// Both proxies answer CONNECT with 502; the forwarding one also serves
// plain-HTTP requests for game-host.invalid, redirecting them.
std::string proxy_script(const std::string& request_line, const std::string& origin) {
  // Writes a whole response by hand. Closing the connection makes the next hop open a new one.
  const auto redirect = [](const std::string& location) {
    return "HTTP/1.1 302 Found\r\nLocation: " + location +
           "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  };
  if (request_line.starts_with("CONNECT ")) {
    return "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 11\r\nConnection: close\r\n\r\nBad Gateway";
  }
  // Not 127.0.0.1, the proxies' own host: Wine's WinHTTP goes without the
  // tunnel when the target's host name equals the proxy's.
  if (request_line.starts_with("GET http://game-host.invalid/to-https "))
    return redirect("https://localhost:9/game.zip");
  // The blank after the path closes the match, so a longer path with the same beginning falls
  // through to the 404.
  if (request_line.starts_with("GET http://game-host.invalid/to-origin "))
    return redirect(origin + "/files/game.zip");
  return "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

// The proxy is chosen for every hop by that hop's scheme, and a proxy that
// refuses the tunnel is a failure to send the request.
TEST(HttpGetProxy, EachHopTakesTheProxyOfItsScheme) {
  TestServer origin;
  origin.publish("game.zip", "from origin");
  origin.start();
  const std::string origin_url = origin.url("");

  struct Case {
    const char* title;
    std::vector<std::pair<const char*, std::string>> environment;  // "forward"/"tunnel" stand for the proxies
    const char* url;
    std::string outcome;  // the error text, or "body: " and the body
    // Request lines the forwarding proxy must have received, in order. An empty list means it must
    // not have been contacted.
    std::vector<std::string> forwarded;
    std::vector<std::string> tunnelled;
  };
  const Case kCases[] = {
      {"http proxy only: the https hop goes direct",
       {{"HTTP_PROXY", "forward"}},
       "http://game-host.invalid/to-https",
       "error sending request for url (https://localhost:9/game.zip)",
       {"GET http://game-host.invalid/to-https HTTP/1.1"},
       {}},
      {"the https hop takes HTTPS_PROXY, which refuses the tunnel",
       {{"HTTP_PROXY", "forward"}, {"HTTPS_PROXY", "tunnel"}},
       "http://game-host.invalid/to-https",
       "error sending request for url (https://localhost:9/game.zip)",
       {"GET http://game-host.invalid/to-https HTTP/1.1"},
       {"CONNECT localhost:9 HTTP/1.1"}},
      {"lower-case https_proxy refuses the tunnel",
       {{"https_proxy", "tunnel"}},
       "https://game-host.invalid/game.zip",
       "error sending request for url (https://game-host.invalid/game.zip)",
       {},
       {"CONNECT game-host.invalid:443 HTTP/1.1"}},
      {"ALL_PROXY serves https when nothing else is set",
       {{"ALL_PROXY", "tunnel"}},
       "https://game-host.invalid/game.zip",
       "error sending request for url (https://game-host.invalid/game.zip)",
       {},
       {"CONNECT game-host.invalid:443 HTTP/1.1"}},
      {"NO_PROXY sends the second hop direct",
       {{"http_proxy", "forward"}, {"NO_PROXY", "127.0.0.1"}},
       "http://game-host.invalid/to-origin",
       "body: from origin",
       {"GET http://game-host.invalid/to-origin HTTP/1.1"},
       {}},
  };
  constexpr const char* kProxyVariables[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                             "all_proxy",  "ALL_PROXY",  "no_proxy",    "NO_PROXY"};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.title);
    // Both proxies run the same script, so a request sent to the wrong one is still answered and
    // shows up in its list. They are new for each case, which keeps the lists apart.
    ScriptedProxy forward([&](const std::string& line) { return proxy_script(line, origin_url); });
    ScriptedProxy tunnel([&](const std::string& line) { return proxy_script(line, origin_url); });
    // An optional, so that the changed environment can end right after the fetch, before the
    // checks.
    std::optional<corvelle::testing::ScopedEnvironment> environment(std::in_place);
    for (const char* name : kProxyVariables) environment->set(name, std::nullopt);
    for (const auto& [name, value] : c.environment) {
      const std::string resolved = value == "forward"  ? forward.url()
                                   : value == "tunnel" ? tunnel.url()
                                                       : value;
      environment->set(name, resolved);
    }
    const auto fetched = fetch(c.url);
    environment.reset();

    // Success and failure share one string, so a fetch that unexpectedly succeeds shows its body
    // in the mismatch.
    EXPECT_EQ(fetched.error ? http_error_text(*fetched.error) : "body: " + fetched.body, c.outcome);
    EXPECT_EQ(forward.request_lines(), c.forwarded);
    EXPECT_EQ(tunnel.request_lines(), c.tunnelled);
  }
}

}  // namespace
}  // namespace corvelle::installer::testing
