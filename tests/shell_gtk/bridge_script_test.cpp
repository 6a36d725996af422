#include "shell/gtk/bridge_script.h"

#include <gtest/gtest.h>

namespace corvelle::shell {
namespace {

// Error texts can carry bytes from the file system that are not UTF-8; the
// answer must still reach the page rather than throw on the native side.
TEST(BridgeEnvelope, InvalidUtf8InAnErrorTextIsReplacedNotThrown) {
  const std::string text = "Executable not found: /games/\xff\xfe/game";
  std::string envelope;
  ASSERT_NO_THROW(envelope = error_envelope(text));
  EXPECT_EQ(nlohmann::json::parse(envelope)["error"], "Executable not found: /games/\xEF\xBF\xBD\xEF\xBF\xBD/game");
}

TEST(BridgeEnvelope, SuccessCarriesTheValueUnchanged) {
  const nlohmann::json value = {{"game", {{"version", "1.0"}}}};
  EXPECT_EQ(nlohmann::json::parse(success_envelope(value)), nlohmann::json({{"value", value}}));
  EXPECT_EQ(nlohmann::json::parse(success_envelope(nullptr)), nlohmann::json({{"value", nullptr}}));
}

TEST(EventDelivery, EventNameCannotBreakOutOfTheScript) {
  const std::string script = event_delivery_script("x\"); alert(1); (\"", {{"n", 1}});
  EXPECT_NE(script.find(R"("x\"); alert(1); (\"")"), std::string::npos) << script;
}

}  // namespace
}  // namespace corvelle::shell
