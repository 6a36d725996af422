#include "shell/gtk/single_instance.h"

#include <cstdio>

#include "shell/gtk/glib_ptr.h"

namespace corvelle::shell {
namespace {

// DBUS_NAME_FLAG_DO_NOT_QUEUE, as GApplication asks for its name.
constexpr guint32 kDoNotQueue = 4;

}  // namespace

SingleInstance::SingleInstance(GtkApplication* application, std::function<void()> present)
    : m_application(application), m_present(std::move(present)) {}

// The application is left to the end of the process, which follows: GLib
// warns when a registered application is finalised without having run its
// own loop, and there is nothing to free that the process's end does not.
SingleInstance::~SingleInstance() = default;

std::unique_ptr<SingleInstance> SingleInstance::claim(const std::string& application_id,
                                                      std::function<void()> present) {
  GtkApplication* application = gtk_application_new(application_id.c_str(), G_APPLICATION_DEFAULT_FLAGS);
  std::unique_ptr<SingleInstance> instance(new SingleInstance(application, std::move(present)));
  // The event loop stays gtk_main(); the application only answers the bus.
  g_signal_connect(application, "activate", G_CALLBACK(+[](GApplication*, gpointer data) {
                     static_cast<SingleInstance*>(data)->m_present();
                   }),
                   instance.get());
  GErrorPtr error;
  if (!g_application_register(G_APPLICATION(application), nullptr, out_param(error))) {
    // The launcher still runs, only without the guard against a second one.
    std::fprintf(stderr, "single instance: %s\n", error != nullptr ? error->message : "registration failed");
    return instance;
  }
  if (g_application_get_is_remote(G_APPLICATION(application))) {
    instance->m_remote = true;
    g_application_activate(G_APPLICATION(application));
    // Activation is sent asynchronously; it must be on the bus before this
    // process ends.
    if (GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(application))) {
      g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    }
  }
  return instance;
}

bool SingleInstance::call_bus(const char* method, GVariant* parameters) {
  // Sunk here so the parameters are freed whether or not the call consumes them.
  const GVariantPtr held(g_variant_ref_sink(parameters));
  GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(m_application));
  if (bus == nullptr || m_remote) return false;
  const GVariantPtr answer(g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                       "org.freedesktop.DBus", method, held.get(), nullptr,
                                                       G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr));
  return answer != nullptr;
}

void SingleInstance::release() {
  const char* id = g_application_get_application_id(G_APPLICATION(m_application));
  call_bus("ReleaseName", g_variant_new("(s)", id));
}

Status SingleInstance::hand_over(const std::function<Status()>& start) {
  release();
  Status started = start();
  if (!started) {
    // Still the launcher on screen: stay the one a new start finds. The
    // application's objects never left the bus, so owning the name again is
    // enough.
    const char* id = g_application_get_application_id(G_APPLICATION(m_application));
    call_bus("RequestName", g_variant_new("(su)", id, kDoNotQueue));
  }
  return started;
}

}  // namespace corvelle::shell
