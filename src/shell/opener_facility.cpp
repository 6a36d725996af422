/*
 * Opens URLs outside the launcher, both for the page's command and for native code holding an
 * address the window will not show. Both paths test the URL against the opener scope of the
 * launcher's grant table before the system handler gets it. The command answers through its Reply
 * with null or the error text. The native path also demands a known scheme, drops whatever fails
 * either test and reports only a failed start, on standard error.
 */
#include "shell/opener_facility.h"

#include <cstdio>

#include "platform/ascii_text.h"
#include "shell/internal/default_browser.h"
#include "shell/permissions.h"

namespace corvelle::shell {
namespace {

constexpr std::string_view kOpenUrlCommand = "open_url";
constexpr std::string_view kUrlKey = "url";

// Same wording as the launcher commands' argument errors.
std::string url_argument_error(std::string_view detail) {
  return "invalid args `" + std::string(kUrlKey) + "` for command `" + std::string(kOpenUrlCommand) +
         "`: " + std::string(detail);
}

Result<std::string> read_url_argument(const nlohmann::json& args) {
  if (!args.is_object() || !args.contains(kUrlKey))
    return fail(url_argument_error("command " + std::string(kOpenUrlCommand) + " missing required key " +
                                   std::string(kUrlKey)));
  const auto& value = args[std::string(kUrlKey)];
  if (!value.is_string())
    return fail(
        url_argument_error(std::string("invalid type: ") + value.type_name() + ", expected a string"));
  return value.get<std::string>();
}

// The protocols the page's click handler hands to the opener.
constexpr std::string_view kOpenableSchemes[] = {"http", "https", "mailto", "tel"};

std::string lower_scheme(std::string_view url) {
  const std::size_t colon = url.find(':');
  if (colon == std::string_view::npos) return {};
  return platform::ascii_lower_text(url.substr(0, colon));
}

}  // namespace

bool link_opener_takes(std::string_view url) {
  const std::string scheme = lower_scheme(url);
  bool openable = false;
  for (std::string_view allowed : kOpenableSchemes) openable = openable || scheme == allowed;
  return openable && check_url_scope(url);
}

void hand_to_link_opener(const std::string& url) {
  if (!link_opener_takes(url)) return;
  if (Status opened = open_with_default_handler(url); !opened)
    std::fprintf(stderr, "opening %s failed: %s\n", url.c_str(), opened.error().c_str());
}

void add_opener_facility(commands::FacilityRegistry& registry) {
  registry.add(commands::facility_full_name("opener", kOpenUrlCommand),
               [](const nlohmann::json& args, commands::Reply reply) {
                 auto url = read_url_argument(args);
                 if (!url) return reply(fail(url.error()));
                 if (auto allowed = check_url_scope(*url); !allowed) return reply(fail(allowed.error()));
                 if (auto opened = open_with_default_handler(*url); !opened)
                   return reply(fail(opened.error()));
                 reply(nlohmann::json(nullptr));
               });
}

}  // namespace corvelle::shell
