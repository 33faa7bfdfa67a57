#include "notify/desktop_notification.h"

#include <gio/gio.h>

#include <memory>
#include <string>

namespace orvik {

namespace {

// A reply that never comes must not hold a worker for long.
constexpr int kCallTimeoutMs = 10000;

struct GErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct ObjectUnref {
  void operator()(gpointer p) const { g_object_unref(p); }
};

bool is_bus_text(std::string_view text) {
  return g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr);
}

}  // namespace

Status show_desktop_notification(std::string_view app_name, std::string_view title, std::string_view body) {
  // Bus strings are UTF-8 without NUL; anything else would be cut or refused
  // by GLib itself.
  if (!is_bus_text(app_name) || !is_bus_text(title) || !is_bus_text(body))
    return fail("notification text must be UTF-8 without NUL characters");

  GError* raw = nullptr;
  std::unique_ptr<GDBusConnection, ObjectUnref> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
  ErrorPtr error(raw);
  if (!bus) return fail(error ? error->message : "no session bus");
  // The shared connection must not end the program when the bus goes away.
  g_dbus_connection_set_exit_on_close(bus.get(), FALSE);

  const std::string app(app_name), summary(title), text(body);
  GVariant* params =
      g_variant_new("(susss@as@a{sv}i)", app.c_str(), 0u, "", summary.c_str(), text.c_str(),
                    g_variant_new_strv(nullptr, 0), g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0), -1);
  raw = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.Notifications", "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
      "Notify", params, G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &raw);
  error.reset(raw);
  if (reply == nullptr) return fail(error ? error->message : "the notification service did not answer");
  g_variant_unref(reply);
  return done();
}

}  // namespace orvik
