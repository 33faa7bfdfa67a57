#pragma once
// A private D-Bus session bus (dbus-daemon) for one test, with no service
// files, and a stand-in for the desktop notification service on it.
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

}  // namespace orvik::test
