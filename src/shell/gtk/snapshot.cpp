/*
 * Saves one PNG of the web view when an environment variable asks for it. The finished page load
 * starts a timer, the timer starts WebKit's asynchronous snapshot, and its callback writes the
 * file and may end the launcher. One request object is passed through all these callbacks.
 */
#include "shell/gtk/snapshot.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "shell/gtk/glib_ptr.h"
#include "shell/window_shell.h"

namespace corvelle::shell {
namespace {

constexpr unsigned kDefaultDelayMs = 3000;

struct SnapshotRequest {
  WindowShell* shell;
  WebKitWebView* view;
  std::string path;
  unsigned delay_ms;
  bool exit_after;
  bool taken = false;
};

// Exactly "1" counts as yes; "true" or an empty value does not.
bool env_is_one(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && std::string_view(value) == "1";
}

void on_snapshot_ready(GObject* source, GAsyncResult* result, gpointer data) {
  auto* request = static_cast<SnapshotRequest*>(data);
  GErrorPtr error;
  const CairoSurfacePtr surface(
      webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, out_param(error)));
  // A failed snapshot or write turns this into 1, which becomes the launcher's exit status if it
  // is to quit afterwards.
  int status = 0;
  if (surface == nullptr) {
    std::fprintf(stderr, "screenshot failed: %s\n", error != nullptr ? error->message : "unknown error");
    status = 1;
  } else if (cairo_surface_write_to_png(surface.get(), request->path.c_str()) != CAIRO_STATUS_SUCCESS) {
    std::fprintf(stderr, "screenshot failed: cannot write %s\n", request->path.c_str());
    status = 1;
  }
  if (request->exit_after) request->shell->quit(status);
}

gboolean take_snapshot(gpointer data) {
  auto* request = static_cast<SnapshotRequest*>(data);
  webkit_web_view_get_snapshot(request->view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE,
                               nullptr, on_snapshot_ready, request);
  return G_SOURCE_REMOVE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* request = static_cast<SnapshotRequest*>(data);
  // Loads finish again on reload or navigation; the flag keeps it to one picture.
  if (event != WEBKIT_LOAD_FINISHED || request->taken) return;
  request->taken = true;
  g_timeout_add(request->delay_ms, take_snapshot, request);
}

}  // namespace

void watch_for_snapshot_request(WebKitWebView* view, WindowShell& shell) {
  const char* path = std::getenv("CORVELLE_SCREENSHOT");
  if (path == nullptr || *path == '\0') return;
  unsigned delay_ms = kDefaultDelayMs;
  // "500" gives 500 ms; text that does not start with a number parses as 0, so the timer fires
  // almost at once.
  if (const char* delay = std::getenv("CORVELLE_SCREENSHOT_DELAY_MS"))
    delay_ms = std::strtoul(delay, nullptr, 10);
  // Lives as long as the process: the snapshot may finish after the window is gone.
  auto* request =
      new SnapshotRequest{&shell, view, path, delay_ms, env_is_one("CORVELLE_EXIT_AFTER_SCREENSHOT")};
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), request);
}

}  // namespace corvelle::shell
