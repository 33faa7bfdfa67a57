/*
 * Gives a test its own message bus and the parties on it. SessionBus starts the daemon first, and
 * its address is what the server, the peer and the watch connect to. FakeNotificationServer runs a
 * GLib main loop on its own thread and keeps what Notify received, while BusPeer makes blocking
 * calls from the test's thread. BusWatch collects calls through a filter on GDBus's thread. Both
 * collectors guard their lists with a mutex, because the test reads them from another thread.
 */
#include "support/session_bus.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <utility>

#include "core/env.h"
#include "core/line_reader.h"
#include "core/pipe.h"
#include "support/settings_env.h"

namespace orvik::test {

namespace {

// The policy lets a connection own any name and see messages meant for others. With no service
// folder listed, the bus has nothing to start on demand: a name exists once a test's process takes
// it.
constexpr const char* kConfig = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

// GDBus checks incoming calls against this description before it hands them to on_method_call, so
// the argument types here must agree with the format string used there.
constexpr const char* kInterface = R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" name="app_name" direction="in"/>
      <arg type="u" name="replaces_id" direction="in"/>
      <arg type="s" name="app_icon" direction="in"/>
      <arg type="s" name="summary" direction="in"/>
      <arg type="s" name="body" direction="in"/>
      <arg type="as" name="actions" direction="in"/>
      <arg type="a{sv}" name="hints" direction="in"/>
      <arg type="i" name="expire_timeout" direction="in"/>
      <arg type="u" name="id" direction="out"/>
    </method>
  </interface>
</node>)";

// Runs on the server's thread, from its main loop. Each path answers the invocation exactly once;
// a caller left without an answer would wait for its timeout.
void on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* params,
                    GDBusMethodInvocation* invocation, gpointer user_data) {
  auto* server = static_cast<FakeNotificationServer*>(user_data);
  if (g_strcmp0(method, "Notify") != 0) {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod",
                                               "no such method");
    return;
  }
  if (server->refusal()) {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed",
                                               server->refusal()->c_str());
    return;
  }
  const gchar *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
  guint32 replaces = 0;
  // "&s" borrows the string from params, and the null pointers skip the actions, hints and
  // timeout. The borrowed text is copied into the std::string fields of the record before params
  // can go away.
  g_variant_get(params, "(&su&s&s&s@as@a{sv}i)", &app, &replaces, &icon, &summary, &body, nullptr, nullptr, nullptr);
  server->record({app, summary, body});
  // Each accepted notification gets the same id, 1, whatever replaces_id asked for.
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 1u));
}

const GDBusInterfaceVTable kVtable = {on_method_call, nullptr, nullptr, {}};

// A watch is a safety net for a console that never calls, not a measure.
constexpr auto kWatchLimit = std::chrono::seconds(30);

// The message bus flag makes GDBus say Hello to the daemon, which gives the connection its unique
// name; without it the bus would not route calls. The caller owns the returned reference.
GDBusConnection* connect_to(const std::string& bus_address) {
  GError* error = nullptr;
  GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
      bus_address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (connection == nullptr) {
    std::string message = error->message;
    g_error_free(error);
    throw std::runtime_error("cannot reach the bus: " + message);
  }
  return connection;
}

// TRUE adds type annotations, so a reply holding the unsigned number 1 prints as "(uint32 1,)".
// BusPeer::own compares against exactly that text.
std::string printed(GVariant* value) {
  gchar* text = g_variant_print(value, TRUE);
  std::string out = text;
  g_free(text);
  return out;
}

// Runs on GDBus's thread. Takes every call it sees, so the monitor never
// answers one (the bus would drop a monitor that sends anything).
GDBusMessage* on_watched(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer watch) {
  // Replies and outgoing messages pass on unchanged. The BecomeMonitor call in the constructor
  // needs this, since its own reply comes through this filter too.
  if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL) return message;
  GVariant* body = g_dbus_message_get_body(message);
  // A call without parameters has no body, and is noted as "()", the text form of an empty tuple.
  static_cast<BusWatch*>(watch)->seen(body != nullptr ? printed(body) : "()");
  // The filter owns the message it was given; returning null tells GDBus it was consumed, so the
  // reference is dropped here.
  g_object_unref(message);
  return nullptr;
}

}  // namespace

SessionBus::SessionBus() : dir_("orvik-bus") {
  write_text(dir_.path() / "session.conf", kConfig);

  Pipe out = Pipe::make().value();
  ChildProcess::Spec spec;
  spec.program = "dbus-daemon";
  // --nofork keeps the daemon as the direct child, so that daemon_ refers to the process that
  // really serves the bus.
  spec.arguments = {"dbus-daemon", "--config-file=" + (dir_.path() / "session.conf").string(), "--nofork",
                    "--nopidfile", "--print-address"};
  spec.environment = ChildEnvironment::current().entries();
  spec.descriptors = {{0}, {1, out.write_end()}, {2}};
  spec.lookup = ChildProcess::Lookup::path;
  auto started = ChildProcess::start(spec);
  if (!started) throw std::runtime_error("cannot start dbus-daemon");
  daemon_.emplace(std::move(started).value());
  // With this process's write end closed, a daemon that dies early ends the read below with end of
  // file instead of leaving it waiting.
  out.close_write();
  // The daemon prints its address once it listens.
  address_ = LineReader(out.read_end()).next().value_or("");
  if (address_.empty()) throw std::runtime_error("dbus-daemon printed no address");
}

SessionBus::~SessionBus() {
  // Runs before the members are destroyed, so the daemon is stopped while its configuration folder
  // still exists.
  if (daemon_) daemon_->stop(std::chrono::seconds(10));
}

// The thread sets everything up and reports through the promise: an empty string for success,
// otherwise the error message. The constructor waits for that, so a test can send notifications as
// soon as it returns.
FakeNotificationServer::FakeNotificationServer(const std::string& bus_address, std::optional<std::string> refuse_with)
    : refuse_with_(std::move(refuse_with)) {
  std::promise<std::string> ready;
  auto started = ready.get_future();
  thread_ = std::thread([this, bus_address, &ready] {
    context_ = g_main_context_new();
    // GDBus delivers calls to an object in the context that was the thread's default at
    // registration. Without this push they would go to the global context, which this thread does
    // not run.
    g_main_context_push_thread_default(context_);
    loop_ = g_main_loop_new(context_, FALSE);
    GError* error = nullptr;
    connection_ = g_dbus_connection_new_for_address_sync(
        bus_address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    GDBusNodeInfo* node = connection_ ? g_dbus_node_info_new_for_xml(kInterface, &error) : nullptr;
    if (node != nullptr) {
      g_dbus_connection_register_object(connection_, "/org/freedesktop/Notifications", node->interfaces[0], &kVtable,
                                        this, nullptr, &error);
      g_dbus_node_info_unref(node);
    }
    // The object is registered before the name is requested, so a client that finds the name also
    // finds the object. An earlier failure leaves error set and skips this call.
    GVariant* owned = error == nullptr
                          ? g_dbus_connection_call_sync(
                                connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                "RequestName", g_variant_new("(su)", "org.freedesktop.Notifications", 4u),
                                G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error)
                          : nullptr;
    if (owned != nullptr) g_variant_unref(owned);
    ready.set_value(error ? error->message : "");
    if (error != nullptr) {
      g_error_free(error);
    } else {
      g_main_loop_run(loop_);
    }
    if (connection_ != nullptr) {
      g_dbus_connection_close_sync(connection_, nullptr, nullptr);
      g_object_unref(connection_);
    }
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  });
  std::string failure = started.get();
  if (!failure.empty()) {
    // A std::thread destroyed while joinable ends the program, so the finished thread is joined
    // before the throw.
    thread_.join();
    throw std::runtime_error("fake notification server: " + failure);
  }
}

FakeNotificationServer::~FakeNotificationServer() {
  // The quit is queued as a source on the server's context and runs inside its loop. Even if the
  // loop has not started yet, the source waits there and ends it, whereas a direct quit before the
  // start would be lost.
  g_main_context_invoke(
      context_,
      [](gpointer loop) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
      },
      loop_);
  thread_.join();
}

// Returns a copy taken under the lock, as the server's thread may append at the same time.
std::vector<ShownNotification> FakeNotificationServer::shown() const {
  std::lock_guard lock(mutex_);
  return shown_;
}

void FakeNotificationServer::record(ShownNotification n) {
  std::lock_guard lock(mutex_);
  shown_.push_back(std::move(n));
}

BusPeer::BusPeer(const std::string& bus_address) : connection_(connect_to(bus_address)) {}

BusPeer::~BusPeer() {
  g_dbus_connection_close_sync(connection_, nullptr, nullptr);
  g_object_unref(connection_);
}

// Blocks until the reply comes or GDBus's default timeout (-1) passes. Parameters that do not
// parse are reported in the same "error: " form as a failed call, and nothing is sent. The text
// must be a tuple, such as "('a', uint32 4)".
std::string BusPeer::call(const std::string& destination, const std::string& path, const std::string& interface,
                          const std::string& method, const std::string& parameters) {
  GError* error = nullptr;
  GVariant* arguments = g_variant_parse(nullptr, parameters.c_str(), nullptr, nullptr, &error);
  GVariant* reply = arguments == nullptr
                        ? nullptr
                        : g_dbus_connection_call_sync(connection_, destination.c_str(), path.c_str(), interface.c_str(),
                                                      method.c_str(), arguments, nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
                                                      nullptr, &error);
  if (reply == nullptr) {
    std::string message = error->message;
    g_error_free(error);
    return "error: " + message;
  }
  std::string out = printed(reply);
  g_variant_unref(reply);
  return out;
}

// Flag 4 asks the bus not to queue the request, so a name that is already taken is refused at once
// and throws here.
void BusPeer::own(const std::string& name) {
  std::string reply = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                           "('" + name + "', uint32 4)");
  // 1: now its primary owner
  if (reply != "(uint32 1,)") throw std::runtime_error("cannot own " + name + ": " + reply);
}

// Reads up to the first zero byte, as it goes through c_str(). For example, a.txt becomes
// b'a.txt'. Sinking the floating reference makes the later unref release the value.
std::string bytestring_text(const std::string& bytes) {
  GVariant* value = g_variant_ref_sink(g_variant_new_bytestring(bytes.c_str()));
  std::string out = printed(value);
  g_variant_unref(value);
  return out;
}

BusWatch::BusWatch(const std::string& bus_address, const std::string& member) : connection_(connect_to(bus_address)) {
  // Installed before the connection becomes a monitor, so that no call can arrive ahead of the
  // filter.
  g_dbus_connection_add_filter(connection_, on_watched, this, nullptr);
  const std::string rule = "type='method_call',member='" + member + "'";
  const gchar* rules[] = {rule.c_str(), nullptr};
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.Monitoring", "BecomeMonitor",
      g_variant_new("(^asu)", rules, 0u), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
  if (reply == nullptr) {
    std::string message = error->message;
    g_error_free(error);
    // The destructor does not run when a constructor throws, so the connection is released here.
    g_object_unref(connection_);
    throw std::runtime_error("cannot watch the bus: " + message);
  }
  g_variant_unref(reply);
}

BusWatch::~BusWatch() {
  g_dbus_connection_close_sync(connection_, nullptr, nullptr);
  g_object_unref(connection_);
}

// With count 2 this returns once two calls are in, and the result may hold more if others came
// meanwhile. Calls are never removed, so a later wait must count the earlier ones too.
std::vector<std::string> BusWatch::calls(std::size_t count) {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, kWatchLimit, [&] { return calls_.size() >= count; });
  return calls_;
}

void BusWatch::seen(std::string parameters) {
  std::lock_guard lock(mutex_);
  calls_.push_back(std::move(parameters));
  changed_.notify_all();
}

}  // namespace orvik::test
