#pragma once
// A private D-Bus session bus (dbus-daemon) for one test, with no service
// files, and a stand-in for the desktop notification service on it.
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/child_process.h"
#include "support/temp_dir.h"

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GMainContext GMainContext;
typedef struct _GMainLoop GMainLoop;

namespace orvik::test {

class SessionBus {
 public:
  SessionBus();  // running and reachable when the constructor returns
  ~SessionBus();
  SessionBus(const SessionBus&) = delete;
  SessionBus& operator=(const SessionBus&) = delete;

  const std::string& address() const { return address_; }  // for DBUS_SESSION_BUS_ADDRESS

 private:
  TempDir dir_;
  std::optional<ChildProcess> daemon_;
  std::string address_;
};

struct ShownNotification {
  std::string app_name;
  std::string summary;
  std::string body;
};

// Owns org.freedesktop.Notifications on the bus and answers Notify. With
// `refuse_with` set it answers every call with that error message instead.
class FakeNotificationServer {
 public:
  explicit FakeNotificationServer(const std::string& bus_address,
                                  std::optional<std::string> refuse_with = std::nullopt);
  ~FakeNotificationServer();
  FakeNotificationServer(const FakeNotificationServer&) = delete;
  FakeNotificationServer& operator=(const FakeNotificationServer&) = delete;

  std::vector<ShownNotification> shown() const;

  // Called on the server thread.
  void record(ShownNotification n);
  const std::optional<std::string>& refusal() const { return refuse_with_; }

 private:
  std::optional<std::string> refuse_with_;
  mutable std::mutex mutex_;
  std::vector<ShownNotification> shown_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  GDBusConnection* connection_ = nullptr;
  std::thread thread_;
};

// A connection of the test's own to a bus, for calls and names.
class BusPeer {
 public:
  explicit BusPeer(const std::string& bus_address);
  ~BusPeer();
  BusPeer(const BusPeer&) = delete;
  BusPeer& operator=(const BusPeer&) = delete;

  // Calls `method`, its parameters in GVariant's text form; the reply in that
  // form, or "error: " and the error's message.
  std::string call(const std::string& destination, const std::string& path, const std::string& interface,
                   const std::string& method, const std::string& parameters);

  // Takes `name` on the bus; a call to it finds no object.
  void own(const std::string& name);

 private:
  GDBusConnection* connection_ = nullptr;
};

// `bytes` as GVariant's text form shows a byte string (a file name, an argument).
std::string bytestring_text(const std::string& bytes);

// Watches the bus as a monitor: every method call to `member` that passes,
// its parameters in GVariant's text form.
class BusWatch {
 public:
  BusWatch(const std::string& bus_address, const std::string& member);
  ~BusWatch();
  BusWatch(const BusWatch&) = delete;
  BusWatch& operator=(const BusWatch&) = delete;

  // The calls seen once there are `count` (or fewer past a safety limit).
  std::vector<std::string> calls(std::size_t count);

  void seen(std::string parameters);  // on GDBus's thread

 private:
  GDBusConnection* connection_ = nullptr;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> calls_;
};

}  // namespace orvik::test
