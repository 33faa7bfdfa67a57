#pragma once
// The shipped page in the real console window, used the way a user would:
// starts the driven build (orvik-desktop-driven) with a fresh home, a private
// session bus and the window-test environment, waits for its page to load,
// then reads and acts on the page through the driver's socket.
//
//   FakeBackend backend;
//   PageDriver page({.api_base = backend.base_url()});
//   page.wait_for("document.querySelector('.orvd-app')");
//   page.click("[role=tab]", "作战室");
//   EXPECT_EQ(page.eval("return document.title"), "orvik 桌面指挥台");
//   page.screenshot("warroom");          // web/test-results/window/warroom.png
//   page.expect_no_problems();
//
// A step that cannot be done (a wait that runs out, an element a user could
// not reach, a script that throws) stops the test with what the page showed
// and keeps a screenshot of it (<suite>.<test>-failed.png).
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/line_reader.h"
#include "core/result.h"
#include "support/app_process.h"
#include "support/session_bus.h"
#include "support/temp_home.h"

namespace orvik::test {

struct ConsoleStart {
  // The backend the console talks to (a FakeBackend's base_url()), when not
  // empty. The console never keeps a loopback base across a start, so it is
  // set the way the page's settings set it (app_set_config) once the page is
  // up, and the page is loaded again; a loopback port joins
  // ORVIK_DESKTOP_ALLOWED_LOCAL_PORTS so the trust gate lets it through.
  std::string api_base{};
  std::map<std::string, std::string> env{};  // further variables (ORVIK_DESKTOP_DIAG, ...)
  // The home of an earlier start, for a restart; a fresh one when null.
  const TempHome* home = nullptr;
  // The console to start: the driven build when empty, or a copy of it placed
  // elsewhere (placed_console.h), or with Driver::Preloaded a console that does
  // not carry the driver (an installed one).
  std::filesystem::path program{};
  // How the driver reaches the console: built into it, or preloaded.
  enum class Driver { BuiltIn, Preloaded } driver = Driver::BuiltIn;
  // Whether a console this one starts (the new version after an update) is
  // reached too, through the driver preloaded into it: see follow_restart.
  bool restarts = false;
};

enum class Problems { Keep, Clear };

// The answer to a save dialog's question whether to replace a file.
enum class Overwrite { Keep, Replace };

// Where window screenshots are kept: web/test-results/window.
std::filesystem::path window_results();

class PageDriver {
 public:
  using Where = std::source_location;
  // A page busy loading a model under software GL on a loaded machine may
  // not answer a query for many seconds; only a failure waits this long.
  static constexpr std::chrono::milliseconds kStep{30000};

  explicit PageDriver(ConsoleStart start = {}, Where where = Where::current());
  ~PageDriver();
  PageDriver(const PageDriver&) = delete;
  PageDriver& operator=(const PageDriver&) = delete;

  const TempHome& home() const { return *home_; }
  // The process of the console the driver reaches now.
  pid_t console_pid() const;
  // Once the console has started another (it ended, the new one loads its
  // page): from now on drives that one.
  void follow_restart(Where where = Where::current());
  const std::string& bus_address() const { return bus_.address(); }
  AppProcess& process() { return *app_; }

  // `body` is the body of an async function in the page's world; its awaited
  // value comes back as JSON. A script that throws (or never settles) stops
  // the test; try_eval hands the error text back instead.
  nlohmann::json eval(std::string_view body, Where where = Where::current());
  Result<nlohmann::json> try_eval(std::string_view body, std::chrono::milliseconds timeout = kStep);

  // Polls until the JavaScript `expression` (awaited; an element found
  // counts as true) is truthy, and returns its value.
  nlohmann::json wait_for(std::string_view expression, std::chrono::milliseconds timeout = kStep,
                          Where where = Where::current());

  // A click where a user would click: the first element matching `selector`
  // (and, when given, whose text is `text`), once it is visible, enabled and
  // not covered by another element, with the pointer and mouse events a
  // click makes.
  void click(std::string_view selector, std::string_view text = {}, Where where = Where::current());
  // The pointer moved onto the first element matching `selector`, found as
  // click() finds it, and its button pressed there as the display server
  // presses it (trusted events), held until release(), which lets go at
  // that element: a button held down, as push-to-talk wants.
  void press(std::string_view selector, Where where = Where::current());
  void release(std::string_view selector, Where where = Where::current());
  // The pointer moved onto the first element matching `selector`, found as
  // click() finds it, and left there: what a resting hand hovers.
  void hover(std::string_view selector, Where where = Where::current());
  // Puts `text` into an input or text area the way React sees typing (the
  // native value setter, then "input" and "change").
  void type(std::string_view selector, std::string_view text, Where where = Where::current());
  // Chooses the option of value `value` in a select.
  void select(std::string_view selector, std::string_view value, Where where = Where::current());

  std::string visible_text(Where where = Where::current());

  // Answers the save dialog once it is open, as a user choosing `path` and
  // clicking 保存; returns its title, the name it suggested, its folder and
  // the words it shows (the text of each of its labels).
  nlohmann::json save_as(const std::filesystem::path& path, Where where = Where::current());
  // The same of the save dialog once it is open, left open.
  nlohmann::json save_dialog(Where where = Where::current());
  // Closes the save dialog once it is open, as a user clicking 取消.
  nlohmann::json cancel_save(Where where = Where::current());
  // Answers the save dialog's question whether to replace the chosen file
  // once it asks; returns the question's text.
  nlohmann::json answer_overwrite(Overwrite answer, Where where = Where::current());

  // The window at that size, as a user would drag it; returns once the page
  // has been laid out at it.
  void resize(int width, int height, Where where = Where::current());

  // Presses and lets go of `key` on the main window, in GTK's accelerator
  // form ("F5", "<Control>r").
  void press_key(std::string_view key, Where where = Where::current());

  // Loads the page again, as a user's reload would, and waits for it.
  void reload(Where where = Where::current());

  // The visible window content as web/test-results/window/<name>.png.
  std::filesystem::path screenshot(std::string_view name, Where where = Where::current());

  // What the page reported so far: each {"kind", "message", "where", "page"},
  // kind one of error, unhandledrejection, console.error, resource,
  // securitypolicyviolation, crash.
  std::vector<nlohmann::json> problems(Problems after = Problems::Keep, Where where = Where::current());
  // A non-fatal failure listing every problem reported since the last check
  // (`during` says when, e.g. "while opening 作战室"); the list starts afresh.
  void expect_no_problems(std::string_view during = {}, Where where = Where::current());

 private:
  // Closed when it goes, also when the constructor gives up.
  struct OwnedFd {
    int fd = -1;
    OwnedFd() = default;
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;
    ~OwnedFd();
  };

  Result<nlohmann::json> request(nlohmann::json request, std::chrono::milliseconds timeout);
  // Nothing when the deadline passes or the console has ended (ended_).
  std::optional<std::string> read_line(std::chrono::steady_clock::time_point deadline);
  nlohmann::json call(std::string_view function, const nlohmann::json& args, Where where);
  void act(std::string_view what, std::string_view function, const nlohmann::json& args, Where where);
  void pointer(std::string_view selector, std::string_view action, Where where);
  // Sends `request` until a dialog is there to answer it.
  nlohmann::json on_dialog(const nlohmann::json& request, std::string_view what, Where where);
  [[noreturn]] void stop(Where where, const std::string& message);

  // The next console that connects to the listening socket, within the start limit.
  Result<int> accept_console();

  std::optional<TempHome> own_home_;
  const TempHome* home_;
  SessionBus bus_;
  OwnedFd listener_;  // the socket a preloaded driver connects to
  OwnedFd socket_;
  std::unique_ptr<AppProcess> app_;
  std::optional<LineReader> lines_;  // of socket_
  long next_id_ = 0;
  std::optional<std::string> ended_;  // how the console ended, once it has
  bool followed_ = false;             // the console is not app_ but one it started
};

}  // namespace orvik::test
