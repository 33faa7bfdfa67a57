#pragma once
// The page a command body runs for, on the thread that runs it: the
// dispatcher names it for the length of the body. What a body starts that
// outlives the call (a stream) belongs to that page, and ends at once when
// the page was replaced while the call was under way.
#include <optional>

#include "app/desktop_port.h"

namespace orvik {

class CallingPage {
 public:
  explicit CallingPage(DesktopPort::PageId page);
  ~CallingPage();
  CallingPage(const CallingPage&) = delete;
  CallingPage& operator=(const CallingPage&) = delete;

  // The page of the body running on this thread; nothing outside a command.
  static std::optional<DesktopPort::PageId> current();

 private:
  std::optional<DesktopPort::PageId> outer_;
};

}  // namespace orvik
