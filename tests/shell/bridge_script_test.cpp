#include "shell/internal/bridge_script.h"

#include <gtest/gtest.h>

namespace corvelle::shell {
namespace {

// Error texts can carry bytes from the file system that are not UTF-8; the
// answer must still reach the page rather than throw on the native side.
TEST(BridgeEnvelope, InvalidUtf8InAnErrorTextIsReplacedNotThrown) {
  const std::string text = "Executable not found: /games/\xff\xfe/game";
  std::string envelope;
  ASSERT_NO_THROW(envelope = error_envelope(text));
  EXPECT_EQ(nlohmann::json::parse(envelope)["error"],
            "Executable not found: /games/\xEF\xBF\xBD\xEF\xBF\xBD/game");
}

TEST(BridgeEnvelope, SuccessCarriesTheValueUnchanged) {
  const nlohmann::json value = {{"game", {{"version", "1.0"}}}};
  EXPECT_EQ(nlohmann::json::parse(success_envelope(value)), nlohmann::json({{"value", value}}));
  EXPECT_EQ(nlohmann::json::parse(success_envelope(nullptr)), nlohmann::json({{"value", nullptr}}));
}

// The page sees a registry record's members in the order the native side
// gave them, not sorted by name.
TEST(BridgeEnvelope, SuccessKeepsMemberOrder) {
  nlohmann::ordered_json record;
  record["version"] = "1.0";
  record["exe_relative_path"] = "Game";
  record["install_dir"] = "/games/demo";
  EXPECT_EQ(success_envelope(nlohmann::ordered_json{{"demo", record}}),
            R"({"value":{"demo":{"version":"1.0","exe_relative_path":"Game","install_dir":"/games/demo"}}})");
}

TEST(EventDelivery, EventNameCannotBreakOutOfTheScript) {
  const std::string script = event_delivery_script("x\"); alert(1); (\"", {{"n", 1}});
  EXPECT_NE(script.find(R"("x\"); alert(1); (\"")"), std::string::npos) << script;
}

}  // namespace
}  // namespace corvelle::shell
