#pragma once
// Registry of live neural-event subscriptions.
namespace orvik {

struct Subscriptions {
  // Aborts every reader and empties the registry (tray "quit", window gone).
  void stop_all();
};

}  // namespace orvik
