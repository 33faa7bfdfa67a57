#pragma once
// Steps the window tests of the shipped page share: the console ready for a
// user, a tab opened by its label, the processes behind its page.
#include <sys/types.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "support/page_driver.h"

namespace orvik::test {

struct TabName {
  std::string_view id;  // the page's tab id, used in screenshot names
  std::string_view label;
};

inline constexpr std::array<TabName, 8> kTabs{{
    {"neural", "神经星环"},
    {"studio", "能力编排"},
    {"command", "命令与审批"},
    {"desktop", "桌面能力"},
    {"warroom", "作战室"},
    {"localorvik", "本地orvik"},
    {"interview", "需求访谈"},
    {"cao", "CAO 任务"},
}};

// A window's size for a whole journey: the smallest the console is made for
// and a common large screen.
struct WindowSize {
  int width;
  int height;
  std::string name() const { return std::to_string(width) + "x" + std::to_string(height); }
};
inline constexpr std::array<WindowSize, 2> kJourneySizes{{{1024, 700}, {1920, 1080}}};

// Until the frame is up and the start-up splash is gone (about six seconds
// after the page starts).
void wait_until_ready(PageDriver& page, PageDriver::Where where = PageDriver::Where::current());

// Clicks the tab reading `label` and waits until it is the selected one.
void open_tab(PageDriver& page, std::string_view label, PageDriver::Where where = PageDriver::Where::current());

// Once the interview's answers are in: the plan, asked for unless the last
// turn brought it, and shown.
void wait_for_the_plan(PageDriver& page, PageDriver::Where where = PageDriver::Where::current());

// The console's live children that run WebKit's web process.
std::vector<pid_t> web_processes(pid_t console);

}  // namespace orvik::test
