#pragma once
// Events on their way to the page, which fetches them: the page keeps one
// request waiting at the shell, answered with what is queued by then or
// held until there is some. Events travel as the values of replies to the
// page's own messages, never as script text: WebKit keeps the source of
// every script it evaluates, so a stream delivered as scripts grows the web
// process for as long as it runs.
//
// An answer carries at most kAnswerBytes of events; the rest wait for the
// page's next request, and the frames among them keep their room in their
// stream's delivery window, so a stream's reader stops reading while the
// page is behind. WebKit copies each answer whole into the web process: a
// cap keeps one answer's copy and what the page parses from it from being
// half a delivery window, while an answer still takes as many events as the
// page ran in the time it took (smaller answers cost a fast stream rate).
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "app/desktop_port.h"
#include "shell/main_loop_queue.h"

namespace orvik::shell {

class EventChannel {
 public:
  // At least one batch goes in each answer, however large (a single event
  // may be a quarter of a megabyte).
  static constexpr std::size_t kAnswerBytes = 1024 * 1024;

  // Answers one request of the page with a JSON array text of events.
  using Answer = std::function<void(const std::string& batch_json)>;
  // The documents served one after the other, a new one at each page_changed().
  using Page = DesktopPort::PageId;

  // Main thread, every call but page().
  // A batch from the queue (its items, comma-separated, at most an answer's
  // worth unless it is one event) and its frames.
  void offer(std::string items_json, FramesTaken taken);
  // The page asks for what comes next, having run all it was handed before.
  // A document keeps one request here at a time.
  void request(Answer answer);
  // The document served now. Any thread.
  Page page() const { return page_.load(); }
  // A call's reply carries, ahead of its value, what waits for the page,
  // so that no reply overtakes an event posted before it: `send` gets those
  // events as a JSON array text, or nullopt when none wait, or when the call
  // came from `caller`, a document since gone (its reply would take the
  // events away from the document that runs them). While more than an
  // answer's worth waits, the reply waits behind it and goes once the page
  // has fetched the rest: a reply carrying a flood whole (the whole delivery
  // window, megabytes) took the web process and the console some hundred MB
  // up at once. The frames carried count as run at the page's next request.
  using Carry = std::function<void(const std::optional<std::string>& events_json)>;
  void reply(Page caller, Carry send);
  // A new document, or the document's process gone: the old one's request
  // is dropped unanswered (an answer would run in the replaced document, or
  // nowhere, and its events be lost to the new one); what waits goes to the
  // new document, and the replies held for the old one go with nothing.
  // WebKit tells of the commit before the new document can post anything.
  void page_changed();
  // The page is gone for good: nothing waits, and nothing offered later will.
  void close();

 private:
  // A batch, or a reply held behind the batches before it (no items).
  struct Waiting {
    std::string items;
    FramesTaken frames;
    Carry held;
  };

  // The waiting batches from the front up to the first held reply, as long
  // as they fit in `most` bytes (the first always), as a JSON array text;
  // their frames join the handed ones.
  std::string take(std::size_t most);
  // Sends the held replies that have at most an answer's worth before them,
  // carrying it; none is left at the front.
  void send_held();

  std::deque<Waiting> waiting_;
  FramesTaken handed_frames_;  // with the page, not yet known to be run
  std::optional<Answer> request_;
  std::atomic<Page> page_ = 0;
  bool closed_ = false;
};

}  // namespace orvik::shell
