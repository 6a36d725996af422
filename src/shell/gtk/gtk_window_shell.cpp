#include "shell/gtk/gtk_window_shell.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/app_data.h"
#include "shell/gtk/asset_scheme.h"
#include "shell/gtk/automation.h"
#include "shell/gtk/navigation_guard.h"
#include "shell/gtk/page_bridge.h"
#include "shell/gtk/script_dialogs.h"
#include "shell/gtk/snapshot.h"
#include "shell/internal/app_icon.h"
#include "shell/internal/bridge_script.h"
#include "shell/internal/local_origin.h"
#include "shell/internal/page_background.h"

namespace corvelle::shell {
namespace {

constexpr const char* kNoDisplay = "failed to initialize GTK: cannot open display";
// Tests only: each window brought to the front because the launcher was
// started again appends its label to this file.
constexpr const char* kPresentedLogVariable = "CORVELLE_PRESENTED_LOG";

void run_posted(std::function<void()> task) {
  auto* boxed = new std::function<void()>(std::move(task));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

GObjectPtr<GdkPixbuf> create_icon_pixbuf() {
  auto* pixels = new std::vector<std::uint8_t>(render_app_icon_rgba());
  const GBytesPtr bytes(g_bytes_new_with_free_func(
      pixels->data(), pixels->size(),
      [](gpointer data) { delete static_cast<std::vector<std::uint8_t>*>(data); }, pixels));
  return GObjectPtr<GdkPixbuf>(gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8,
                                                         kAppIconSize, kAppIconSize, kAppIconSize * 4));
}

// The window shows through until the web process's first frame arrives; in
// the theme's grey that was a flash before every start.
void paint_page_background(GtkWidget* window) {
  char css[64];
  std::snprintf(css, sizeof css, "window { background-color: #%02x%02x%02x; }", kPageBackground.red,
                kPageBackground.green, kPageBackground.blue);
  const GObjectPtr<GtkCssProvider> provider(gtk_css_provider_new());
  gtk_css_provider_load_from_data(provider.get(), css, -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(provider.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}  // namespace

Result<std::unique_ptr<WindowShell>> create_platform_window_shell(const ShellConfig& config,
                                                                  CallSink& calls) {
  auto shell = TRY(GtkWindowShell::create(config, calls));
  return std::unique_ptr<WindowShell>(std::move(shell));
}

Result<std::unique_ptr<GtkWindowShell>> GtkWindowShell::create(const ShellConfig& config, CallSink& calls) {
  if (!gtk_init_check(nullptr, nullptr)) return fail(kNoDisplay);
  // The page is dark; the toolkit's own parts (the page's alerts and
  // questions, the drop-down lists WebKit opens for <select>) follow it.
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);
  std::unique_ptr<GtkWindowShell> shell(new GtkWindowShell(config, calls));
  shell->m_instance =
      SingleInstance::claim(config.identifier, [raw = shell.get()] { raw->present_windows(); });
  return shell;
}

GtkWindowShell::GtkWindowShell(const ShellConfig& config, CallSink& calls)
    : m_config(config), m_calls(calls), m_automation(automation_requested()) {}

GtkWindowShell::~GtkWindowShell() {
  for (const auto& hosted : windows()) {
    if (hosted->window != nullptr) {
      hosted->shell = nullptr;
      gtk_widget_destroy(hosted->window);
    }
  }
}

bool GtkWindowShell::is_running_instance() const { return !m_instance->defers_to_running_instance(); }

Status GtkWindowShell::start_successor(const std::function<Status()>& start) {
  return m_instance->hand_over(start);
}

void GtkWindowShell::present_windows() {
  const char* log_path = std::getenv(kPresentedLogVariable);
  for (const auto& hosted : windows()) {
    if (!hosted->open) continue;
    gtk_window_present(GTK_WINDOW(hosted->window));
    if (log_path != nullptr) std::ofstream(log_path, std::ios::app) << hosted->label << '\n';
  }
}

Status GtkWindowShell::ensure_web_context() {
  if (m_context != nullptr) return {};
  // The profile (local storage included) lives beside the player's other
  // application data and depends only on the application identifier, so it
  // survives restarts and updates of the launcher.
  auto app_data = TRY(platform::local_app_data_folder());
  const std::string profile = (app_data / m_config.identifier).string();
  const GObjectPtr<WebKitWebsiteDataManager> data_manager(webkit_website_data_manager_new(
      "base-data-directory", profile.c_str(), "base-cache-directory", profile.c_str(), nullptr));
  m_context.reset(webkit_web_context_new_with_website_data_manager(data_manager.get()));
  register_asset_scheme(m_context.get());
  if (m_automation) enable_automation(m_context.get(), *this, m_config);
  return {};
}

Status GtkWindowShell::create_window(const WindowConfig& config) {
  TRY(ensure_web_context());

  auto hosted = std::make_unique<GtkHostedWindow>();
  hosted->shell = this;
  hosted->label = config.label;
  const GObjectPtr<WebKitUserContentManager> content =
      create_bridged_content_manager(m_config, m_calls, config.label, &hosted->view);
  hosted->view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", m_context.get(), "user-content-manager",
                   content.get(), "is-controlled-by-automation", m_automation ? TRUE : FALSE, nullptr));
  const GdkRGBA background{kPageBackground.red / 255.0, kPageBackground.green / 255.0,
                           kPageBackground.blue / 255.0, 1.0};
  webkit_web_view_set_background_color(hosted->view, &background);
  // WebDriver answers dialogs through WebKit's own ones only, so a window
  // driven by it keeps them.
  if (!m_automation) draw_script_dialogs(hosted->view, content.get(), m_config.product_name);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  hosted->window = window;
  paint_page_background(window);
  gtk_window_set_title(GTK_WINDOW(window), config.title.c_str());
  // GTK sizes are in logical pixels already; the monitor's scale applies on top.
  if (config.width > 0 && config.height > 0) {
    gtk_window_set_default_size(GTK_WINDOW(window), config.width, config.height);
  }
  gtk_window_set_resizable(GTK_WINDOW(window), config.resizable ? TRUE : FALSE);
  gtk_window_set_icon(GTK_WINDOW(window), create_icon_pixbuf().get());
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(hosted->view));

  g_signal_connect(window, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                     auto* closing = static_cast<GtkHostedWindow*>(data);
                     if (closing->shell == nullptr) return FALSE;
                     return closing->shell->ask_page_before_closing(*closing) ? TRUE : FALSE;
                   }),
                   hosted.get());
  // window.close() from the page or a WebDriver "close window" ends up here.
  g_signal_connect_swapped(hosted->view, "close", G_CALLBACK(gtk_widget_destroy), window);
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     auto* closing = static_cast<GtkHostedWindow*>(data);
                     if (closing->shell != nullptr) closing->shell->forget_window(*closing);
                   }),
                   hosted.get());
  watch_for_snapshot_request(hosted->view, *this);
  keep_navigation_local(hosted->view);

  if (config.maximized) gtk_window_maximize(GTK_WINDOW(window));
  webkit_web_view_load_uri(hosted->view, local_page_url(config.url).c_str());
  gtk_widget_show_all(window);
  gtk_widget_grab_focus(GTK_WIDGET(hosted->view));
  add_window(std::move(hosted));
  return {};
}

WebKitWebView* GtkWindowShell::automation_view() const {
  for (const auto& hosted : windows()) {
    if (hosted->view != nullptr) return hosted->view;
  }
  return nullptr;
}

void GtkWindowShell::post_impl(std::function<void()> task) { run_posted(std::move(task)); }

void GtkWindowShell::run_loop_impl(std::function<void()> first_turn) {
  // An idle source rather than run_posted: before the loop runs, GLib would
  // call a posted task right away instead of on the loop's first turn.
  auto* boxed = new std::function<void()>(std::move(first_turn));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  gtk_main();
  // Tearing the web views down takes a while; a launcher started meanwhile
  // must not hand its start to this one.
  m_instance->release();
}

void GtkWindowShell::end_loop_impl(int /*exit_status*/) { gtk_main_quit(); }

void GtkWindowShell::maximize_impl(GtkHostedWindow& window) {
  gtk_window_maximize(GTK_WINDOW(window.window));
}

void GtkWindowShell::release_window_impl(GtkHostedWindow& window) {
  window.window = nullptr;
  window.view = nullptr;
}

std::string GtkWindowShell::event_message_impl(std::string_view event_name,
                                               const nlohmann::json& payload) const {
  return event_delivery_script(event_name, payload);
}

bool GtkWindowShell::shows_local_page_impl(const GtkHostedWindow& window) const {
  if (window.view == nullptr) return false;
  const char* url = webkit_web_view_get_uri(window.view);
  return url != nullptr && is_local_origin_url(url);
}

void GtkWindowShell::deliver_event_impl(GtkHostedWindow& window, const std::string& message) {
  webkit_web_view_evaluate_javascript(window.view, message.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
}

}  // namespace corvelle::shell
