/*
 * Starts the console and steers its page over a socket that carries one JSON message per line.
 * request() sends a numbered message and waits for the answer with that number; scripts, pointer,
 * keys, dialogs and screenshots all go through it. User-like actions look for their target again
 * and again until it can be acted on or the step limit passes. Failures meet in stop(), which adds
 * what the page showed and throws. Once the console's end is noticed, ended_ holds the reason and
 * further requests fail at once. The socket, its line reader and ended_ belong together and are
 * replaced together when a restarted console is followed.
 */
#include "support/page_driver.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <utility>

#include "core/descriptor_io.h"
#include "core/utf8.h"
#include "net/url/url.h"
#include "support/settings_env.h"

namespace orvik::test {

using nlohmann::json;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

namespace {

const std::string kDrivenExe = ORVIK_DRIVEN_EXE;
constexpr milliseconds kStartLimit{30000};
constexpr milliseconds kPoll{50};
// Counted in bytes, not characters.
constexpr size_t kShownText = 2000;
constexpr std::string_view kVisibleText = "return document.body ? document.body.innerText : '';";

// Helpers the action scripts share. `reach` finds what a user could act on:
// the first match (with that exact text, when asked), scrolled into view,
// visible, enabled and the top element at its centre.
constexpr std::string_view kHelpers = R"JS(
const describe = (el) => {
  if (!el) return 'nothing';
  const tag = el.cloneNode(false).outerHTML.replace(/<\/[^>]*>$/, '');
  const text = (el.textContent || '').trim().replace(/\s+/g, ' ').slice(0, 80);
  return text ? tag + ' "' + text + '"' : tag;
};
const reach = (selector, text) => {
  const all = [...document.querySelectorAll(selector)];
  const el = text ? all.find((e) => (e.textContent || '').trim() === text) : all[0];
  if (!el) {
    const seen = all.map((e) => JSON.stringify((e.textContent || '').trim().slice(0, 40))).join(', ');
    return { why: text ? `none of the ${all.length} matches reads "${text}" (${seen})` : 'no element matches' };
  }
  el.scrollIntoView({ block: 'center', inline: 'center' });
  const box = el.getBoundingClientRect();
  if (box.width === 0 || box.height === 0 || getComputedStyle(el).visibility === 'hidden')
    return { why: 'not visible: ' + describe(el) };
  if (el.disabled || el.closest('[aria-disabled="true"], fieldset:disabled')) return { why: 'disabled: ' + describe(el) };
  const x = box.left + box.width / 2;
  const y = box.top + box.height / 2;
  const hit = document.elementFromPoint(x, y);
  if (!hit || (hit !== el && !el.contains(hit))) return { why: 'covered by ' + describe(hit) + ': ' + describe(el) };
  return { el, hit, x, y };
};
)JS";

// Sends the events of a mouse click in their usual order to the topmost element at the target's
// centre. Script-made events do not move the focus, so it is set by hand between mousedown and
// pointerup. An empty string means done; other text is the reason it could not be, which act()
// takes as a cause to try again.
constexpr std::string_view kClick = R"JS((selector, text) => {
  const at = reach(selector, text);
  if (!at.el) return at.why;
  const base = { bubbles: true, cancelable: true, composed: true, view: window, clientX: at.x, clientY: at.y, button: 0 };
  const pointer = { ...base, pointerId: 1, pointerType: 'mouse', isPrimary: true };
  at.hit.dispatchEvent(new PointerEvent('pointerdown', { ...pointer, buttons: 1 }));
  at.hit.dispatchEvent(new MouseEvent('mousedown', { ...base, buttons: 1 }));
  const focusable = at.hit.closest('button, a[href], input, select, textarea, [tabindex]');
  if (focusable) focusable.focus({ preventScroll: true });
  at.hit.dispatchEvent(new PointerEvent('pointerup', pointer));
  at.hit.dispatchEvent(new MouseEvent('mouseup', base));
  at.hit.dispatchEvent(new MouseEvent('click', { ...base, detail: 1 }));
  return '';
})JS";

// Where the pointer goes to act on an element, or why it cannot.
constexpr std::string_view kPoint = R"JS((selector) => {
  const at = reach(selector, '');
  return at.el ? { x: at.x, y: at.y } : at.why;
})JS";

// React tracks an input's value itself; only the prototype's setter followed
// by an "input" event makes it see the change.
constexpr std::string_view kFill = R"JS((selector, value, list) => {
  const at = reach(selector, '');
  if (!at.el) return at.why;
  const el = at.el;
  const kind = list ? HTMLSelectElement : el instanceof HTMLTextAreaElement ? HTMLTextAreaElement : HTMLInputElement;
  if (!(el instanceof kind)) return 'not ' + (list ? 'a select' : 'a text field') + ': ' + describe(el);
  if (list && ![...el.options].some((o) => o.value === value))
    return `no option "${value}" in ${describe(el)} (${[...el.options].map((o) => o.value).join(', ')})`;
  el.focus({ preventScroll: true });
  Object.getOwnPropertyDescriptor(kind.prototype, 'value').set.call(el, value);
  el.dispatchEvent(new Event('input', { bubbles: true }));
  el.dispatchEvent(new Event('change', { bubbles: true }));
  return '';
})JS";

std::string clipped(std::string text, size_t limit) {
  if (text.size() <= limit) return text;
  // Cuts at a whole UTF-8 character, so the text stays valid inside JSON and test output; the mark
  // comes on top of the limit.
  return std::string(utf8_prefix_bytes(text, limit)) + " …";
}

std::string seconds(milliseconds span) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(span.count()) / 1000.0);
  return text;
}

std::string place(const std::source_location& where) {
  return std::string(where.file_name()) + ":" + std::to_string(where.line()) + ": ";
}

std::string current_test_name() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // Outside a running test there is no test info, and the failure picture is then named after
  // "page".
  return info ? std::string(info->test_suite_name()) + "." + info->name() : "page";
}

}  // namespace

std::filesystem::path window_results() {
  return std::filesystem::path(ORVIK_SOURCE_TREE) / "web" / "test-results" / "window";
}

PageDriver::OwnedFd::~OwnedFd() {
  if (fd >= 0) ::close(fd);
}

// Without a home from the caller the driver makes its own, and home_ points at whichever is used;
// own_home_ must therefore be built before home_. The order in the body matters too: the listener
// exists before the console starts, and the page is loaded before its settings are changed.
PageDriver::PageDriver(ConsoleStart start, Where where)
    : own_home_(start.home ? std::nullopt : std::make_optional<TempHome>()),
      home_(start.home ? start.home : &*own_home_) {
  std::map<std::string, std::string> env = window_test_env(*home_);
  env["DBUS_SESSION_BUS_ADDRESS"] = bus_.address();
  if (auto base = url::Url::parse(start.api_base); base && base->port_number())
    env["ORVIK_DESKTOP_ALLOWED_LOCAL_PORTS"] = std::to_string(*base->port_number());
  if (start.driver == ConsoleStart::Driver::Preloaded || start.restarts) {
    // A preloaded driver connects here (a short path: a socket's name is short).
    const std::filesystem::path path = home_->root() / "driver.sock";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address starts zeroed and the copy leaves off the last byte, so the name ends in a null.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    listener_.fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Listening begins before the console is started, so its driver can connect as soon as it
    // runs.
    if (listener_.fd < 0 || ::bind(listener_.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_.fd, 4) != 0)
      throw std::runtime_error("cannot listen on " + path.string());
    env["LD_PRELOAD"] = ORVIK_DRIVER_PRELOAD;
    env["ORVIK_DRIVER_SOCKET"] = path.string();
  }
  // The test's own variables come after the defaults and win over them, as when a test allows two
  // local ports instead of one.
  for (auto& [key, value] : start.env) env[key] = value;
  // Settings inherited from the shell that runs the tests must not reach the console. The child's
  // environment is cleared of these names before env is applied, so those a test sets itself still
  // arrive.
  std::vector<std::string> unset = kSettingsVariables;
  unset.push_back("ORVIK_DESKTOP_DIAG");
  if (start.driver == ConsoleStart::Driver::BuiltIn) {
    OwnedFd theirs;
    int pair[2];
    // Both ends close on exec, so the console inherits its end only as the fd 3 that AppProcess
    // gives it.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) throw std::runtime_error("socketpair failed");
    socket_.fd = pair[0];
    theirs.fd = pair[1];
    // Set after the test's variables, so the number always matches the descriptor passed below.
    env["ORVIK_DRIVER_FD"] = "3";
    app_ = std::make_unique<AppProcess>(start.program.empty() ? kDrivenExe : start.program.string(), env, unset,
                                        theirs.fd);
    // Only the console holds its end now, so the console ending reads as an end.
    ::close(std::exchange(theirs.fd, -1));
  } else {
    app_ = std::make_unique<AppProcess>(start.program.string(), env, unset);
    Result<int> connected = accept_console();
    // error_output() waits for the console to end, so this message can take a while longer when
    // the console is still running without having connected.
    if (!connected.ok())
      throw std::runtime_error(place(where) + start.program.string() + " did not reach its driver: " +
                               connected.error() + "\n" + clipped(app_->error_output(), kShownText));
    socket_.fd = *connected;
  }
  lines_.emplace(socket_.fd);

  Result<json> loaded = request(json{{"op", "wait_load"}}, kStartLimit);
  if (!loaded.ok()) throw std::runtime_error(place(where) + "the console's page did not load: " + loaded.error());
  if (!start.api_base.empty()) {
    // The base is stored through the page's own command and the page is then loaded again, so that
    // what it does on loading already uses the new base.
    eval("await window.__ORVIK_DESKHOST__.invoke('app_set_config', { patch: { apiBaseUrl: " +
             json(start.api_base).dump() + " } });",
         where);
    reload(where);
  }
}

Result<int> PageDriver::accept_console() {
  // One deadline covers all the rounds below; each round polls for at most 1000 ms of what is
  // left, so an early end of the console is noticed within about a second.
  Clock::time_point deadline = Clock::now() + kStartLimit;
  for (;;) {
    pollfd ready{listener_.fd, POLLIN, 0};
    auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return fail("no console connected within " + seconds(kStartLimit));
    // Waits for the connection, a second at a time to see whether the console ended first.
    int got = ::poll(&ready, 1, static_cast<int>(std::min<long long>(left, 1000)));
    if (got > 0) {
      int fd = ::accept4(listener_.fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) return fd;
    }
    // After a restart app_ is still the first console, whose end is expected, so it no longer
    // stops the wait.
    if (!followed_ && app_ && app_->ended()) return fail("the console ended");
  }
}

pid_t PageDriver::console_pid() const {
  // For an accepted connection the kernel recorded the peer when it connected, which also names a
  // console this test did not start itself; -1 when it cannot be read.
  ucred peer{};
  socklen_t size = sizeof peer;
  if (::getsockopt(socket_.fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return -1;
  return peer.pid;
}

void PageDriver::follow_restart(Where where) {
  if (listener_.fd < 0) stop(where, "the console was started without `restarts`");
  // Set before waiting, because the first console may end before its successor connects and that
  // must not count as a failure.
  followed_ = true;
  Result<int> connected = accept_console();
  if (!connected.ok()) stop(where, "the console started no other that reached its driver: " + connected.error());
  ::shutdown(socket_.fd, SHUT_RDWR);
  ::close(std::exchange(socket_.fd, *connected));
  // A new reader drops any half line of the old console. Clearing ended_ is needed as well: the
  // old console's end may already be recorded, and request() would refuse to send.
  lines_.emplace(socket_.fd);
  ended_.reset();
  Result<json> loaded = request(json{{"op", "wait_load"}}, kStartLimit);
  if (!loaded.ok()) stop(where, "the new console's page did not load: " + loaded.error());
}

PageDriver::~PageDriver() {
  // Closing our side ends the console; it is killed if it does not go.
  ::shutdown(socket_.fd, SHUT_RDWR);
  // Waits for the console to go, up to AppProcess's safety limit, and reaps it before the members
  // it uses are destroyed.
  if (app_) app_->exit_code();
}

// The error is either the page's own, a timeout or the console's end; only the last is lasting.
// After a timeout the next request may still succeed.
Result<json> PageDriver::request(json message, milliseconds timeout) {
  if (ended_) return fail(*ended_);
  long id = ++next_id_;
  message["id"] = id;
  std::string line = message.dump() + "\n";
  if (write_all(socket_.fd, line) != 0) return fail("the console's driver socket is closed");
  // The deadline is fixed once, so skipped answers do not extend the wait.
  Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    std::optional<std::string> got = read_line(deadline);
    if (!got) return fail(ended_ ? *ended_ : "no answer within " + seconds(timeout));
    json answer = json::parse(*got, nullptr, false);
    // If request 7 timed out and its answer arrives while 8 is awaited, 7 is not 8 and the line is
    // dropped; without the ids, 8 would get the wrong result. Lines that are no JSON object are
    // dropped too.
    if (!answer.is_object() || answer.value("id", json()) != id) continue;  // late answer to an earlier request
    if (answer.contains("err"))
      return fail(answer["err"].is_string() ? answer["err"].get<std::string>() : answer["err"].dump());
    // An answer with neither "err" nor "ok" counts as a success with a null value.
    return answer.value("ok", json());
  }
}

// Nothing returned means one of two things, told apart by ended_: a timeout leaves it unset, while
// an end of the stream fills it with the reason.
std::optional<std::string> PageDriver::read_line(Clock::time_point deadline) {
  if (auto line = lines_->next(deadline)) return line;
  if (lines_->stop() == LineReader::Stop::timed_out) return std::nullopt;
  // app_'s exit code and stderr belong to the first console and would say nothing about the one
  // now connected.
  if (followed_) {
    ended_ = "the console the first one started ended";
    return std::nullopt;
  }
  // Read before the exit code is asked for; it waits for the process to end, so the text is
  // complete.
  std::string errors = clipped(app_->error_output(), kShownText);
  ended_ = "the console ended (exit code " + std::to_string(app_->exit_code()) + ")" +
           (errors.empty() ? "" : ":\n" + errors);
  return std::nullopt;
}

Result<json> PageDriver::try_eval(std::string_view body, milliseconds timeout) {
  return request(json{{"op", "eval"}, {"script", std::string(body)}}, timeout);
}

json PageDriver::eval(std::string_view body, Where where) {
  // Where try_eval hands the error back, this throws it with the caller's place and the first 300
  // bytes of the script.
  Result<json> value = try_eval(body, kStep);
  if (!value.ok()) stop(where, "the script failed: " + value.error() + "\nscript: " + clipped(std::string(body), 300));
  return std::move(value).value();
}

// Builds a script from the shared helpers and one call of the function. Arguments ["#save", ""]
// become ("#save", ""): JSON text is also a valid script literal, so quotes in a selector need no
// further care.
json PageDriver::call(std::string_view function, const json& args, Where where) {
  std::string body(kHelpers);
  body += "return (";
  body += function;
  body += ")(";
  for (size_t i = 0; i < args.size(); ++i) body += (i ? ", " : "") + args[i].dump();
  body += ");";
  return eval(body, where);
}

// Evaluates the expression until it is truthy and returns that value. A promise is awaited, so a
// check may itself ask the host. The deadline is looked at after each try, so there is at least
// one, and the last try may run past it.
json PageDriver::wait_for(std::string_view expression, milliseconds timeout, Where where) {
  // An element found is a yes (the web view hands back no DOM nodes).
  std::string body =
      "const value = await (" + std::string(expression) + ");\n" + "return value instanceof Node ? true : value;";
  Clock::time_point deadline = Clock::now() + timeout;
  std::string last = "never evaluated";
  for (;;) {
    Result<json> value = try_eval(body, timeout);
    if (value.ok()) {
      const json& v = *value;
      // The page's idea of a no: null, false, 0 and the empty string. An empty array or object
      // counts as a yes, as in JavaScript.
      bool truthy = !(v.is_null() || v == false || v == 0 || v == "");
      if (truthy) return *value;
      last = "stayed " + v.dump();
    } else {
      // A script error may pass, for instance while the page is loading again, and is tried again;
      // an ended console cannot come back, so the wait stops at once.
      if (ended_) stop(where, "waiting for `" + std::string(expression) + "`: " + value.error());
      last = "threw " + value.error();
    }
    if (Clock::now() >= deadline) break;
    std::this_thread::sleep_for(kPoll);
  }
  stop(where, "waited " + seconds(timeout) + " for `" + std::string(expression) + "`; it " + last);
}

// Runs an action script until it returns an empty string, keeping the last reason for the failure
// message. A script that throws is not tried again, because eval() stops the test. The first
// argument must be the selector, since the message shows it.
void PageDriver::act(std::string_view what, std::string_view function, const json& args, Where where) {
  Clock::time_point deadline = Clock::now() + kStep;
  std::string why;
  for (;;) {
    json reason = call(function, args, where);
    if (reason == "") return;
    why = reason.is_string() ? reason.get<std::string>() : reason.dump();
    if (Clock::now() >= deadline) break;
    std::this_thread::sleep_for(kPoll);
  }
  stop(where, std::string(what) + " " + args[0].dump() + " within " + seconds(kStep) + ": " + why);
}

void PageDriver::click(std::string_view selector, std::string_view text, Where where) {
  // An empty text asks for no match by wording: the script then takes the first element the
  // selector finds.
  act(text.empty() ? "could not click" : "could not click the one reading " + json(std::string(text)).dump() + " of",
      kClick, json::array({selector, text}), where);
}

void PageDriver::pointer(std::string_view selector, std::string_view action, Where where) {
  Clock::time_point deadline = Clock::now() + kStep;
  json at = call(kPoint, json::array({selector}), where);
  // The script gives an object with the coordinates when the target can be reached and a string
  // with the reason when it cannot. The point of the last look is sent on at once, as the page may
  // move the element later.
  while (!at.is_object()) {
    if (Clock::now() >= deadline)
      stop(where, "could not " + std::string(action) + " on " + std::string(selector) + ": " + at.dump());
    std::this_thread::sleep_for(kPoll);
    at = call(kPoint, json::array({selector}), where);
  }
  Result<json> done =
      request(json{{"op", "pointer"}, {"x", at["x"]}, {"y", at["y"]}, {"action", std::string(action)}}, kStep);
  if (!done.ok())
    stop(where, "the pointer could not " + std::string(action) + " on " + std::string(selector) + ": " + done.error());
}

void PageDriver::press(std::string_view selector, Where where) { pointer(selector, "press", where); }

void PageDriver::release(std::string_view selector, Where where) { pointer(selector, "release", where); }

void PageDriver::hover(std::string_view selector, Where where) { pointer(selector, "move", where); }

void PageDriver::type(std::string_view selector, std::string_view text, Where where) {
  act("could not type into", kFill, json::array({selector, text, false}), where);
}

void PageDriver::select(std::string_view selector, std::string_view value, Where where) {
  // The last argument makes the fill script insist on a select that has this option; type() passes
  // false and gets a text field instead.
  act("could not choose " + json(std::string(value)).dump() + " in", kFill, json::array({selector, value, true}),
      where);
}

std::string PageDriver::visible_text(Where where) { return eval(kVisibleText, where).get<std::string>(); }

// A dialog opens some time after the click that asks for it, so an error from the driver is taken
// as "not yet" and the message is sent again until the step limit. The last error goes into the
// failure.
json PageDriver::on_dialog(const json& message, std::string_view what, Where where) {
  Clock::time_point deadline = Clock::now() + kStep;
  for (;;) {
    Result<json> shown = request(message, kStep);
    if (shown.ok()) return std::move(shown).value();
    if (ended_ || Clock::now() >= deadline) stop(where, "no dialog " + std::string(what) + ": " + shown.error());
    std::this_thread::sleep_for(kPoll);
  }
}

json PageDriver::save_as(const std::filesystem::path& path, Where where) {
  return on_dialog(json{{"op", "save_as"}, {"path", path.string()}}, "to choose " + path.string() + " in", where);
}

json PageDriver::save_dialog(Where where) { return on_dialog(json{{"op", "save_dialog"}}, "to save in", where); }

json PageDriver::cancel_save(Where where) { return on_dialog(json{{"op", "save_cancel"}}, "to cancel", where); }

json PageDriver::answer_overwrite(Overwrite answer, Where where) {
  // Anything other than Replace is sent as false, which keeps the file.
  return on_dialog(json{{"op", "overwrite"}, {"replace", answer == Overwrite::Replace}},
                   "asks whether to replace a file", where);
}

void PageDriver::resize(int width, int height, Where where) {
  Result<json> asked = request(json{{"op", "resize"}, {"width", width}, {"height", height}}, kStep);
  if (!asked.ok()) stop(where, "the window was not resized: " + asked.error());
  // The driver's answer does not mean the page has its new size. The wait ends when both inner
  // sizes match exactly and an animation frame has come, so measurements taken next see the new
  // layout.
  wait_for("window.innerWidth === " + std::to_string(width) + " && window.innerHeight === " + std::to_string(height) +
               " && new Promise((r) => requestAnimationFrame(() => r(true)))",
           kStep, where);
}

void PageDriver::press_key(std::string_view key, Where where) {
  Result<json> pressed = request(json{{"op", "key"}, {"key", std::string(key)}}, kStep);
  if (!pressed.ok()) stop(where, "could not press " + std::string(key) + ": " + pressed.error());
}

void PageDriver::reload(Where where) {
  // Loading again may take as long as a first load, hence the start limit and not the step limit.
  Result<json> loaded = request(json{{"op", "reload"}}, kStartLimit);
  if (!loaded.ok()) stop(where, "the page did not load again: " + loaded.error());
}

std::filesystem::path PageDriver::screenshot(std::string_view name, Where where) {
  // The name becomes a file name as it stands; without a slash in it the picture stays in the
  // results folder.
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.')
      stop(where, "a screenshot name is letters, digits, '-', '_' and '.': " + std::string(name));
  std::filesystem::create_directories(window_results());
  std::filesystem::path path = window_results() / (std::string(name) + ".png");
  Result<json> taken = request(json{{"op", "screenshot"}, {"path", path.string()}}, kStep);
  if (!taken.ok()) stop(where, "no screenshot " + path.string() + ": " + taken.error());
  return path;
}

std::vector<json> PageDriver::problems(Problems after, Where where) {
  Result<json> list = request(json{{"op", "problems"}, {"clear", after == Problems::Clear}}, kStep);
  if (!list.ok()) stop(where, "the page's problems could not be read: " + list.error());
  return list->get<std::vector<json>>();
}

void PageDriver::expect_no_problems(std::string_view during, Where where) {
  // Reading also clears the list, so a later check reports only what came after this one.
  std::vector<json> found = problems(Problems::Clear, where);
  if (found.empty()) return;
  std::string text;
  for (const json& p : found) {
    text += "\n  " + p.value("kind", "") + ": " + clipped(p.value("message", ""), 600);
    if (!p.value("where", "").empty()) text += " (" + p.value("where", "") + ")";
    text += " on " + p.value("page", "");
  }
  // Marks the test failed at the caller's line but lets it go on, unlike stop(), which throws.
  ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line()))
      << "the page reported " << found.size() << " problem(s)" << (during.empty() ? "" : " " + std::string(during))
      << ":" << text;
}

// Does not return, which wait_for() relies on, as it has no value to give after a timeout. The
// page's text and picture are fetched with try_eval() and request() directly: eval() and
// screenshot() would call stop() again on failure. An ended console is asked nothing, and short
// limits keep a stuck one from holding up the message.
void PageDriver::stop(Where where, const std::string& message) {
  std::string text = place(where) + message;
  if (!ended_) {
    Result<json> shown = try_eval(kVisibleText, milliseconds(3000));
    text += "\nThe page showed:\n" + (shown.ok() && shown->is_string()
                                          ? clipped(shown->get<std::string>(), kShownText)
                                          : "(unreadable: " + (shown.ok() ? shown->dump() : shown.error()) + ")");
    std::filesystem::create_directories(window_results());
    std::filesystem::path path = window_results() / (current_test_name() + "-failed.png");
    if (request(json{{"op", "screenshot"}, {"path", path.string()}}, milliseconds(5000)).ok())
      text += "\nScreenshot: " + path.string();
  }
  throw std::runtime_error(text);
}

}  // namespace orvik::test
