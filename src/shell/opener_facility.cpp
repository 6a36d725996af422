#include "shell/opener_facility.h"

#include "shell/default_browser.h"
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

}  // namespace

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
