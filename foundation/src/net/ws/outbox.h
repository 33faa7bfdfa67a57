#pragma once
// The outgoing queue of one websocket connection: unbounded and first in,
// first out, with any number of senders on any thread and one receiver, the
// connection's writer. The queue closes when the last sender goes, and what
// is still in it reaches the writer first. Once the receiving end is gone,
// sending fails and the message is dropped. Sending never waits.
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace orvik::ws {

enum class MessageKind { Text, Binary };

struct Message {
  MessageKind kind;
  std::string bytes;
};

namespace detail {
struct OutboxState;
struct SenderLife;
}  // namespace detail

class OutboxSender;
class OutboxReceiver;

std::pair<OutboxSender, OutboxReceiver> make_outbox();

// Copies share one place in the queue's count of senders.
class OutboxSender {
 public:
  // False when the receiving end is gone; the message is dropped.
  bool send(Message message) const;

 private:
  friend std::pair<OutboxSender, OutboxReceiver> make_outbox();
  explicit OutboxSender(std::shared_ptr<detail::SenderLife> life) : life_(std::move(life)) {}
  std::shared_ptr<detail::SenderLife> life_;
};

class OutboxReceiver {
 public:
  OutboxReceiver() = default;
  OutboxReceiver(OutboxReceiver&&) = default;
  OutboxReceiver& operator=(OutboxReceiver&&) = default;
  ~OutboxReceiver();

  // Runs on a sender's thread, under the queue's lock (keep it to posting a
  // wake-up): when a message arrives after take() found none, and when the
  // last sender goes.
  void set_wake(std::function<void()> wake);

  enum class Take { Message, Empty, Closed };
  // The next message into `out`; Empty when none is waiting (the wake-up
  // follows the next one); Closed once every sender is gone and the queue is
  // drained.
  Take take(Message& out);

  bool senders_gone() const;

  // The receiving end goes: what waits is dropped, later sends fail, the
  // wake-up is never called again.
  void close();

 private:
  friend std::pair<OutboxSender, OutboxReceiver> make_outbox();
  explicit OutboxReceiver(std::shared_ptr<detail::OutboxState> state) : state_(std::move(state)) {}
  std::shared_ptr<detail::OutboxState> state_;
};

}  // namespace orvik::ws
