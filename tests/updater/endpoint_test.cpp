/*
 * Tests how a configured endpoint becomes the request URL, which transports it may use, and which
 * platform keys are looked up for a target. They share the target values made by windows_target
 * and linux_target, where an empty kind means that it is not known.
 */
#include <gtest/gtest.h>

#include "updater/internal/endpoint.h"

namespace corvelle::updater {
namespace {

TEST(EndpointTest, PlaceholdersAreExpandedPlainAndPercentEncoded) {
  // The second line holds the same placeholders with their braces percent-encoded, in upper and
  // lower case hex. The plus sign of the version becomes %2B in both forms.
  const char* url =
      "https://h/{{target}}/{{arch}}/{{current_version}}?kind={{bundle_type}}"
      "&t=%7B%7Btarget%7D%7D&v=%7B%7Bcurrent_version%7D%7D&a=%7b%7barch%7d%7d";
  EXPECT_EQ(
      expand_endpoint(url, "2.0.0-rc.1+build.5", windows_target("nsis")),
      "https://h/windows/x86_64/2.0.0-rc.1%2Bbuild.5?kind=nsis&t=windows&v=2.0.0-rc.1%2Bbuild.5&a=x86_64");
  EXPECT_EQ(expand_endpoint("https://h/{{bundle_type}}", "2.0.0", linux_target("")), "https://h/unknown");
}

TEST(EndpointTest, AnEndpointWithoutPlaceholdersIsUnchanged) {
  EXPECT_EQ(expand_endpoint("http://127.0.0.1:8741/launcher/latest.json", "2.0.0", linux_target("")),
            "http://127.0.0.1:8741/launcher/latest.json");
}

TEST(EndpointTest, VersionEncodingCoversControlsDelPlusAndHighBytes) {
  // The two bytes of the accented letter are encoded one by one as %C3%A9, while the space and the
  // tilde stay as they are.
  EXPECT_EQ(percent_encode_version("1.0.0+a\x01\x7f\xc3\xa9 ~"), "1.0.0%2Ba%01%7F%C3%A9 ~");
}

TEST(EndpointTest, PlainHttpNeedsTheDangerousFlag) {
  for (const char* url : {"http://127.0.0.1:8741/launcher/latest.json", "ftp://h/x", "no-scheme"}) {
    auto refused = check_endpoint_transport(url, InsecureTransport::Refuse);
    ASSERT_FALSE(refused) << url;
    EXPECT_EQ(refused.error(), "The configured updater endpoint must use a secure protocol like `https`.");
    // Allow lifts the scheme check altogether: even the text without a scheme passes.
    EXPECT_TRUE(check_endpoint_transport(url, InsecureTransport::Allow)) << url;
  }
  // The scheme is compared without regard to case.
  EXPECT_TRUE(check_endpoint_transport("HTTPS://h/latest.json", InsecureTransport::Refuse));
}

TEST(EndpointTest, PlatformKeyCandidatesNameTheKindFirstWhenKnown) {
  EXPECT_EQ(platform_key_candidates(windows_target("msi")),
            (std::vector<std::string>{"windows-x86_64-msi", "windows-x86_64"}));
  EXPECT_EQ(platform_key_candidates(windows_target("")), std::vector<std::string>{"windows-x86_64"});
  EXPECT_EQ(platform_key_candidates(linux_target("appimage")),
            (std::vector<std::string>{"linux-x86_64-appimage", "linux-x86_64"}));
}

}  // namespace
}  // namespace corvelle::updater
