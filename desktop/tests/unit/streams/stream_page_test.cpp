// A stream belongs to the page it was started for: one a command starts for
// a page that was replaced while the command was under way (after that
// page's streams were ended) is removed at once; others stay until removed.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <optional>

#include "app/app.h"
#include "app/calling_page.h"
#include "streams/stream_start.h"
#include "streams/streams.h"
#include "support/blank_states.h"
#include "support/event_sink.h"

namespace orvik::test {
namespace {

using namespace std::chrono_literals;

// A window whose page has been loaded once again: the page before is 0.
class ReloadedPage : public EventSink {
 public:
  PageId page() const override { return 1; }
};

struct PageCase {
  const char* started;
  std::optional<DesktopPort::PageId> caller;  // the calling command's page
  std::size_t left;                           // streams in the registry after the start
};

const PageCase kCases[] = {
    {"outside a command", std::nullopt, 1},
    {"for the page on screen", 1, 1},
    {"for the page before", 0, 0},
};

TEST(StreamPage, AStreamStartedForAReplacedPageIsRemovedAtOnce) {
  for (const PageCase& c : kCases) {
    SCOPED_TRACE(c.started);
    ReloadedPage window;
    Runtime runtime;
    App app(AppContext{}, window, runtime, blank_states());
    auto registry = app.states().get_shared<Streams>()->of(StreamKindId::NeuralEvents);
    std::atomic<bool> stopped = false;
    {
      std::optional<CallingPage> calling;
      if (c.caller) calling.emplace(*c.caller);
      // A reader that reads until it is stopped.
      start_stream(app, registry, StreamOwner{}, {}, [&stopped](StreamOutput&, const AbortHandle& abort) {
        std::promise<void> aborted;
        abort->on_abort([&aborted] { aborted.set_value(); });
        aborted.get_future().wait();
        stopped = true;
      });
    }
    EXPECT_EQ(registry->count(), c.left);
    registry->remove_all();
    ASSERT_TRUE(runtime.wait_idle(std::chrono::steady_clock::now() + 20s));
    EXPECT_TRUE(stopped) << "the reader went on";
  }
}

}  // namespace
}  // namespace orvik::test
