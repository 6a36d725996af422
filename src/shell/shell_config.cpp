/*
 * Builds one ShellConfig from two JSON texts, the shell configuration and the capability document,
 * and can write the record out as JSON. The read helpers supply defaults and let nlohmann throw on
 * a wrong type, so they must run inside the try block of parse_shell_config, which turns
 * exceptions into errors. At start-up build_shell_config_or_exit has the record built on the
 * config thread, where build_shell_config passes in the embedded texts. A failure there ends the
 * process, so its caller never sees an incomplete record.
 */
#include "shell/shell_config.h"

#include <cstdio>
#include <cstdlib>

#include "shell/internal/embedded_config.h"

namespace corvelle::shell {
namespace {

using Json = nlohmann::ordered_json;

// A missing key or null gives the neutral value; a present key must have the
// right type (nlohmann reports the mismatch by throwing).
template <class T>
T read(const Json& object, const char* key, T neutral) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return neutral;
  return it->template get<T>();
}

// For settings where "not given" must stay distinct from any real value. An absent key and an
// explicit null both become nullopt.
template <class T>
std::optional<T> read_optional(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  return it->template get<T>();
}

// Keeps a value as it is, without checking its shape. ordered_json and json are different types,
// so the value crosses over as text. Object keys come out sorted, because json does not keep
// insertion order.
nlohmann::json read_raw(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end()) return nullptr;
  return nlohmann::json::parse(it->dump());
}

// An empty object is enough for a window: it gives a visible, resizable one of 800 by 600,
// labelled "main" and showing index.html.
WindowConfig read_window(const Json& w) {
  WindowConfig c;
  // The type is spelled out for text because the literal default would otherwise make T a const
  // char pointer.
  c.label = read<std::string>(w, "label", "main");
  c.create = read(w, "create", true);
  c.url = read<std::string>(w, "url", "index.html");
  c.title = read<std::string>(w, "title", "");
  // T follows the default, here int, so a fraction in the document is cut off: 800.5 is read as
  // 800. Positions and size limits below are read as double.
  c.width = read(w, "width", 800);
  c.height = read(w, "height", 600);
  c.maximized = read(w, "maximized", false);
  c.resizable = read(w, "resizable", true);
  c.maximizable = read(w, "maximizable", true);
  c.minimizable = read(w, "minimizable", true);
  c.closable = read(w, "closable", true);
  c.decorations = read(w, "decorations", true);
  c.shadow = read(w, "shadow", true);
  c.visible = read(w, "visible", true);
  c.focus = read(w, "focus", true);
  c.focusable = read(w, "focusable", true);
  c.drag_drop_enabled = read(w, "dragDropEnabled", true);
  c.allow_link_preview = read(w, "allowLinkPreview", true);
  c.center = read(w, "center", false);
  // Zero is a real coordinate, so a missing position has to stay nullopt.
  c.x = read_optional<double>(w, "x");
  c.y = read_optional<double>(w, "y");
  c.min_width = read_optional<double>(w, "minWidth");
  c.min_height = read_optional<double>(w, "minHeight");
  c.max_width = read_optional<double>(w, "maxWidth");
  c.max_height = read_optional<double>(w, "maxHeight");
  c.prevent_overflow = read(w, "preventOverflow", false);
  c.fullscreen = read(w, "fullscreen", false);
  c.transparent = read(w, "transparent", false);
  c.always_on_bottom = read(w, "alwaysOnBottom", false);
  c.always_on_top = read(w, "alwaysOnTop", false);
  c.visible_on_all_workspaces = read(w, "visibleOnAllWorkspaces", false);
  c.content_protected = read(w, "contentProtected", false);
  c.skip_taskbar = read(w, "skipTaskbar", false);
  c.window_classname = read_optional<std::string>(w, "windowClassname");
  c.theme = read_optional<std::string>(w, "theme");
  c.title_bar_style = read_optional<std::string>(w, "titleBarStyle");
  c.traffic_light_position = read_raw(w, "trafficLightPosition");
  c.hidden_title = read(w, "hiddenTitle", false);
  c.accept_first_mouse = read(w, "acceptFirstMouse", false);
  c.tabbing_identifier = read_optional<std::string>(w, "tabbingIdentifier");
  c.additional_browser_args = read_optional<std::string>(w, "additionalBrowserArgs");
  c.user_agent = read_optional<std::string>(w, "userAgent");
  c.window_effects = read_raw(w, "windowEffects");
  c.incognito = read(w, "incognito", false);
  c.parent = read_optional<std::string>(w, "parent");
  c.proxy_url = read_optional<std::string>(w, "proxyUrl");
  c.zoom_hotkeys_enabled = read(w, "zoomHotkeysEnabled", false);
  c.browser_extensions_enabled = read(w, "browserExtensionsEnabled", false);
  c.use_https_scheme = read(w, "useHttpsScheme", false);
  c.devtools = read_optional<bool>(w, "devtools");
  c.background_color = read_optional<std::string>(w, "backgroundColor");
  c.background_throttling = read_optional<std::string>(w, "backgroundThrottling");
  c.javascript_disabled = read(w, "javascriptDisabled", false);
  c.disable_input_accessory_view = read(w, "disableInputAccessoryView", false);
  c.data_directory = read_optional<std::string>(w, "dataDirectory");
  c.data_store_identifier = read_raw(w, "dataStoreIdentifier");
  c.scroll_bar_style = read_optional<std::string>(w, "scrollBarStyle");
  return c;
}

SecurityConfig read_security(const Json& s) {
  SecurityConfig c;
  c.content_security_policy = read_optional<std::string>(s, "contentSecurityPolicy");
  c.freeze_prototype = read(s, "freezePrototype", false);
  // Unlike the other settings, a value that is not an object is passed over without an error, and
  // both fields keep the defaults of SecurityConfig.
  if (auto it = s.find("localFileAccess"); it != s.end() && it->is_object()) {
    c.local_file_access = read(*it, "enabled", false);
    c.local_file_allowed_paths = read(*it, "allowedPaths", std::vector<std::string>{});
  }
  c.isolation = read_raw(s, "isolation");
  c.headers = read_raw(s, "headers");
  // Missing headers become an empty object, so code that walks them meets no null. A value of
  // another kind is kept as read.
  if (c.headers.is_null()) c.headers = nlohmann::json::object();
  c.capabilities = read(s, "capabilities", std::vector<std::string>{});
  return c;
}

UpdaterConfig read_updater(const Json& u) {
  UpdaterConfig c;
  c.endpoints = read(u, "endpoints", std::vector<std::string>{});
  c.pubkey = read<std::string>(u, "pubkey", "");
  c.dangerous_insecure_transport_protocol = read(u, "dangerousInsecureTransportProtocol", false);
  c.dangerous_accept_invalid_certs = read(u, "dangerousAcceptInvalidCerts", false);
  c.dangerous_accept_invalid_hostnames = read(u, "dangerousAcceptInvalidHostnames", false);
  // Stays null when absent, which shell_config_to_json uses to leave the key out.
  c.windows = read_raw(u, "windows");
  return c;
}

// Tests whether a value is present, not what it is: devtools set to false is written as false, and
// only an unset one as null.
Json optional_to_json(const auto& value) {
  if (!value) return nullptr;
  return *value;
}

// The keys must stay the same as in read_window, so a new field needs a line in both. nlohmann
// makes an object of the list because each element is a pair that starts with a string, and Json
// keeps the order written here. Raw values return to the ordered type through text, as in
// read_raw.
Json window_to_json(const WindowConfig& c) {
  return Json{
      {"label", c.label},
      {"create", c.create},
      {"url", c.url},
      {"title", c.title},
      {"width", c.width},
      {"height", c.height},
      {"maximized", c.maximized},
      {"resizable", c.resizable},
      {"maximizable", c.maximizable},
      {"minimizable", c.minimizable},
      {"closable", c.closable},
      {"decorations", c.decorations},
      {"shadow", c.shadow},
      {"visible", c.visible},
      {"focus", c.focus},
      {"focusable", c.focusable},
      {"dragDropEnabled", c.drag_drop_enabled},
      {"allowLinkPreview", c.allow_link_preview},
      {"center", c.center},
      {"x", optional_to_json(c.x)},
      {"y", optional_to_json(c.y)},
      {"minWidth", optional_to_json(c.min_width)},
      {"minHeight", optional_to_json(c.min_height)},
      {"maxWidth", optional_to_json(c.max_width)},
      {"maxHeight", optional_to_json(c.max_height)},
      {"preventOverflow", c.prevent_overflow},
      {"fullscreen", c.fullscreen},
      {"transparent", c.transparent},
      {"alwaysOnBottom", c.always_on_bottom},
      {"alwaysOnTop", c.always_on_top},
      {"visibleOnAllWorkspaces", c.visible_on_all_workspaces},
      {"contentProtected", c.content_protected},
      {"skipTaskbar", c.skip_taskbar},
      {"windowClassname", optional_to_json(c.window_classname)},
      {"theme", optional_to_json(c.theme)},
      {"titleBarStyle", optional_to_json(c.title_bar_style)},
      {"trafficLightPosition", Json::parse(c.traffic_light_position.dump())},
      {"hiddenTitle", c.hidden_title},
      {"acceptFirstMouse", c.accept_first_mouse},
      {"tabbingIdentifier", optional_to_json(c.tabbing_identifier)},
      {"additionalBrowserArgs", optional_to_json(c.additional_browser_args)},
      {"userAgent", optional_to_json(c.user_agent)},
      {"windowEffects", Json::parse(c.window_effects.dump())},
      {"incognito", c.incognito},
      {"parent", optional_to_json(c.parent)},
      {"proxyUrl", optional_to_json(c.proxy_url)},
      {"zoomHotkeysEnabled", c.zoom_hotkeys_enabled},
      {"browserExtensionsEnabled", c.browser_extensions_enabled},
      {"useHttpsScheme", c.use_https_scheme},
      {"devtools", optional_to_json(c.devtools)},
      {"backgroundColor", optional_to_json(c.background_color)},
      {"backgroundThrottling", optional_to_json(c.background_throttling)},
      {"javascriptDisabled", c.javascript_disabled},
      {"disableInputAccessoryView", c.disable_input_accessory_view},
      {"dataDirectory", optional_to_json(c.data_directory)},
      {"dataStoreIdentifier", Json::parse(c.data_store_identifier.dump())},
      {"scrollBarStyle", optional_to_json(c.scroll_bar_style)},
  };
}

// Writes one row per entry, sorted by command name as the map is. A command with two entries gives
// two rows, so the list can be longer than grantCount, which counts names.
Json grants_to_json(const GrantTable& table) {
  Json list = Json::array();
  for (const auto& [full_name, entries] : table.grants) {
    for (const auto& entry : entries) {
      list.push_back(Json{{"command", full_name},
                          {"windows", entry.window_patterns},
                          {"webviews", entry.webview_patterns},
                          {"origin", entry.origin == CallOrigin::Local ? "local" : "remote"}});
    }
  }
  return list;
}

}  // namespace

// Errors arrive in two ways: JSON syntax and type errors as exceptions, which get the "shell
// configuration: " prefix, and capability or version errors as failed Results, which pass through
// with their own text.
Result<ShellConfig> parse_shell_config(std::string_view shell_json, std::string_view capability_json) {
  ShellConfig config;
  try {
    Json root = Json::parse(shell_json);
    config.product_name = read<std::string>(root, "productName", "");
    config.executable_name = read<std::string>(root, "executableName", "");
    config.version = read<std::string>(root, "version", "");
    config.identifier = read<std::string>(root, "identifier", "");
    config.authors = read<std::string>(root, "authors", "");
    config.description = read<std::string>(root, "description", "");
    config.catalogue_base_url = read<std::string>(root, "catalogueBaseUrl", "");
    config.icon = read<std::string>(root, "icon", "");
    // An absent key, null or an empty list leaves no windows, and Application::run then creates
    // none. Otherwise their order here is the order of creation.
    if (auto windows = root.find("windows"); windows != root.end()) {
      for (const auto& window : *windows) config.windows.push_back(read_window(window));
    }
    if (auto security = root.find("security"); security != root.end())
      config.security = read_security(*security);
    if (auto updater = root.find("updater"); updater != root.end()) config.updater = read_updater(*updater);

    // This table belongs to the record. The permission checks that take no table use the one from
    // launcher_grant_table, so changing config.grants does not alter what they allow.
    config.grants = TRY(resolve_capability(Json::parse(capability_json)));
  } catch (const nlohmann::json::exception& error) {
    return fail(std::string("shell configuration: ") + error.what());
  }
  // The text form stays in config.version beside the split one: "1.4.0-beta.2+7" gives 1, 4 and 0,
  // with "beta.2" and "7" as the two text parts.
  auto version = TRY(parse_semantic_version(config.version));
  config.semantic_version = version;
  return config;
}

Result<ShellConfig> build_shell_config() {
  return parse_shell_config(embedded_shell_config_json(), embedded_capability_json());
}

// Regroups the record rather than restoring the input: name and version go under "identity", where
// parse_shell_config, which reads them at the root, would not find them.
nlohmann::ordered_json shell_config_to_json(const ShellConfig& config) {
  Json windows = Json::array();
  for (const auto& window : config.windows) windows.push_back(window_to_json(window));
  const auto& v = config.semantic_version;
  const auto& s = config.security;
  const auto& u = config.updater;
  Json updater{{"endpoints", u.endpoints},
               {"pubkey", u.pubkey},
               {"dangerousInsecureTransportProtocol", u.dangerous_insecure_transport_protocol},
               {"dangerousAcceptInvalidCerts", u.dangerous_accept_invalid_certs},
               {"dangerousAcceptInvalidHostnames", u.dangerous_accept_invalid_hostnames}};
  if (!u.windows.is_null()) updater["windows"] = Json::parse(u.windows.dump());
  return Json{
      {"identity",
       {{"productName", config.product_name},
        {"executableName", config.executable_name},
        {"version", config.version},
        {"semanticVersion",
         {{"major", v.major},
          {"minor", v.minor},
          {"patch", v.patch},
          {"preRelease", v.pre_release},
          {"buildMetadata", v.build_metadata}}},
        {"identifier", config.identifier},
        {"authors", config.authors},
        {"description", config.description}}},
      {"catalogueBaseUrl", config.catalogue_base_url},
      {"icon", config.icon},
      {"windows", windows},
      {"security",
       {{"contentSecurityPolicy", optional_to_json(s.content_security_policy)},
        {"freezePrototype", s.freeze_prototype},
        {"localFileAccess", {{"enabled", s.local_file_access}, {"allowedPaths", s.local_file_allowed_paths}}},
        {"isolation", Json::parse(s.isolation.dump())},
        {"headers", Json::parse(s.headers.dump())},
        {"capabilities", s.capabilities}}},
      {"updater", updater},
      {"capability", config.grants.capability},
      {"grantCount", config.grants.grants.size()},
      {"grants", grants_to_json(config.grants)},
      {"openerScope",
       {{"allow", config.grants.opener_scope.allow}, {"deny", config.grants.opener_scope.deny}}},
  };
}

namespace {
constexpr std::string_view kConfigBuildFailedText =
    "failed to build the generated shell configuration during its creation: ";
}  // namespace

ShellConfig build_shell_config_or_exit() {
  auto config = build_shell_config_on_config_thread();
  if (config) return std::move(*config);
  // The two failures are told apart by their text alone, so the thread code must go on returning
  // exactly this constant. Thread trouble aborts, which skips exit handlers and static
  // destructors, while a bad configuration leaves through exit, which runs them.
  if (config.error() == kConfigThreadFailedText) {
    std::fprintf(stderr, "%s\n", config.error().c_str());
    std::abort();
  }
  // data() works with %s only because the constant views a whole literal, which ends in a null
  // character.
  std::fprintf(stderr, "%s%s\n", kConfigBuildFailedText.data(), config.error().c_str());
  std::exit(101);
}

}  // namespace corvelle::shell
