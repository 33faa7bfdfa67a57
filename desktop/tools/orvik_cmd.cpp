// Headless command runner: the real shared states and dispatcher behind a
// stand-in window, driven by JSON lines on standard input. For tests and for
// checking the console's commands from outside; not part of the product.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/app.h"
#include "app/console_log.h"
#include "commands/call_message.h"
#include "commands/dispatcher.h"
#include "core/json_write.h"
#include "startup/build_context.h"
#include "startup/command_table.h"
#include "startup/setup_steps.h"
#include "tools/headless_desktop.h"

namespace {

using nlohmann::json;

// Goes to stdout for --help and to stderr when the command line is refused. The linger default
// named here has to match Options::linger_seconds.
constexpr const char* kUsage =
    "usage: orvik-cmd [--linger SECONDS] [--pick-file PATH] [--pick-save PATH]\n"
    "\n"
    "Reads one JSON request per line on standard input:\n"
    "  {\"cmd\": NAME, \"args\": {...}, \"window\": \"main\", \"id\": ANY}\n"
    "(\"window\": null calls from a web view without a window; \"id\" is echoed;\n"
    "\"rawBytes\": true sends a bytes payload instead of \"args\").\n"
    "Prints one JSON line per reply ({\"ok\": VALUE} or {\"err\": TEXT}), per app\n"
    "event ({\"event\": NAME, \"payload\": VALUE}) and per window effect\n"
    "({\"shell\": ACTION, ...}).\n"
    "\n"
    "  --linger SECONDS   at the end of input, wait up to this long for pending\n"
    "                     replies and running streams (default 5)\n"
    "  --pick-file PATH   answer the open-file dialog with PATH (else cancelled)\n"
    "  --pick-save PATH   answer the save dialog with PATH (else cancelled)\n"
    "  --update-endpoint URL  ask URL for releases instead of the built-in\n"
    "                     endpoints (repeat for several, asked in order)\n"
    "  --update-key BASE64  verify updates against this minisign public key\n"
    "                     instead of the built-in one\n"
    "  --update-program PATH  install updates over the package that installed\n"
    "                     PATH, and start PATH after, instead of this program\n"
    "  --moss-endpoint URL  open realtime speech sessions at URL instead of the\n"
    "                     built-in endpoint (it must still be wss)\n"
    "  --ws-limits OPEN_MS CLOSE_MS  time limits of a speech websocket's\n"
    "                     opening and of its end, instead of the built-in ones\n"
    "  --sidecar-candidate PATH  look for the local agent at PATH instead of\n"
    "                     the built-in places (repeat for several, tried in order)\n"
    "  --sidecar-wait-ms MS  wait this long for the agent to become ready\n"
    "                     instead of 30 s\n";

// When a printed line reaches the reader: at once, or with the rest of its
// stream's batch.
enum class Flush { Now, AtBatchEnd };

// The one way JSON lines reach stdout. The mutex is held across a line's parts, its newline and
// its flush, so lines printed from different threads can't mix.
class Printer {
 public:
  void operator()(const json& line) { text(orvik::json_text(line)); }
  // Keeps keys in insertion order, where plain json sorts them by name.
  void operator()(const nlohmann::ordered_json& line) { text(orvik::json_text(line)); }

  // One line from its parts, written out whole; a line written out at once
  // takes every line held before it along.
  void text(std::string_view head, std::string_view body = {}, std::string_view tail = {}, Flush flush = Flush::Now) {
    std::lock_guard lock(mutex_);
    for (std::string_view part : {head, body, tail})
      if (!part.empty()) std::fwrite(part.data(), 1, part.size(), stdout);  // an empty view may hold no pointer
    std::fputc('\n', stdout);
    if (flush == Flush::Now) std::fflush(stdout);
  }

  // The lines held so far reach the reader.
  void end_batch() {
    std::lock_guard lock(mutex_);
    std::fflush(stdout);
  }

 private:
  std::mutex mutex_;
};

// An empty optional or vector means the option wasn't given, and main then leaves the built-in
// setting alone.
struct Options {
  double linger_seconds = 5;
  std::optional<std::string> pick_file;
  std::optional<std::string> pick_save;
  std::vector<std::string> update_endpoints;
  std::optional<std::string> update_key;
  std::optional<std::string> update_program;
  std::optional<std::string> moss_endpoint;
  std::optional<std::pair<long, long>> ws_limits;
  std::vector<std::string> sidecar_candidates;
  std::optional<long> sidecar_wait_ms;
};

// A whole number of milliseconds, at least `least`.
std::optional<long> milliseconds(const std::string& text, long least) {
  char* end = nullptr;
  long value = std::strtol(text.c_str(), &end, 10);
  // Refuses text without digits, text with anything after the number ("20x") and values below the
  // minimum: "0" fails with least 1 but passes with least 0.
  if (end == text.c_str() || *end != '\0' || value < least) return std::nullopt;
  return value;
}

// Returns nothing for an unknown option, a missing value or a malformed number, and main then
// prints the usage and returns 2. Repeating a single-value option keeps the last value; the vector
// options collect theirs in order. Help ends the process from in here.
std::optional<Options> parse_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Advances the loop's own index, so the loop doesn't read the value as an option. The next
    // argument is taken whatever it looks like: "--pick-file --linger" sets the path to
    // "--linger".
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= argc) return std::nullopt;
      return std::string(argv[++i]);
    };
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      std::exit(0);
    } else if (arg == "--linger") {
      auto v = value();
      if (!v) return std::nullopt;
      char* end = nullptr;
      options.linger_seconds = std::strtod(v->c_str(), &end);
      if (end == v->c_str() || *end != '\0' || options.linger_seconds < 0) return std::nullopt;
    } else if (arg == "--pick-file") {
      // Tests whether a value was present, not its content, so an empty argument still counts as
      // an answer.
      if (!(options.pick_file = value())) return std::nullopt;
    } else if (arg == "--pick-save") {
      if (!(options.pick_save = value())) return std::nullopt;
    } else if (arg == "--update-endpoint") {
      auto v = value();
      if (!v) return std::nullopt;
      options.update_endpoints.push_back(*v);
    } else if (arg == "--update-key") {
      if (!(options.update_key = value())) return std::nullopt;
    } else if (arg == "--update-program") {
      if (!(options.update_program = value())) return std::nullopt;
    } else if (arg == "--moss-endpoint") {
      if (!(options.moss_endpoint = value())) return std::nullopt;
    } else if (arg == "--ws-limits") {
      // Two separate statements fix the order: "--ws-limits 500 2000" gives 500 ms for opening and
      // 2000 ms for closing.
      auto open = value();
      auto close = value();
      if (!open || !close) return std::nullopt;
      auto open_ms = milliseconds(*open, 1);
      auto close_ms = milliseconds(*close, 1);
      if (!open_ms || !close_ms) return std::nullopt;
      options.ws_limits = std::pair(*open_ms, *close_ms);
    } else if (arg == "--sidecar-candidate") {
      auto v = value();
      if (!v) return std::nullopt;
      options.sidecar_candidates.push_back(*v);
    } else if (arg == "--sidecar-wait-ms") {
      auto v = value();
      // Zero is allowed here, unlike in --ws-limits.
      if (!v || !(options.sidecar_wait_ms = milliseconds(*v, 0))) return std::nullopt;
    } else {
      return std::nullopt;
    }
  }
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  auto options = parse_options(argc, argv);
  if (!options) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  orvik::install_console_log();
  // Room for a batch of frame lines, written out in one go at its end (the
  // C library sizes a buffer of its own at its will).
  static char out_buffer[1 << 16];
  // Has to come before anything is written to stdout. The buffer is static because the stream uses
  // it for the rest of the process. With full buffering a line reaches the reader only on a flush
  // or when the 65536 bytes fill up, which is why Printer flushes explicitly.
  std::setvbuf(stdout, out_buffer, _IOFBF, sizeof out_buffer);
  // The desktop's callbacks and every reply hold this by reference, so it must outlive them.
  Printer print;
  auto printer = [&print](const json& line) { print(line); };
  orvik::HeadlessDesktop desktop(
      printer, options->pick_file, options->pick_save,
      [&print](std::string_view head, std::string_view body, std::string_view tail) {
        print.text(head, body, tail, Flush::AtBatchEnd);
      },
      [&print] { print.end_batch(); });
  orvik::Runtime runtime;
  orvik::AppContext context = orvik::app_context();
  // Overrides have to be in the context before make_shared_states receives it and before the App
  // takes it by move.
  if (!options->update_endpoints.empty()) context.updater.endpoints = options->update_endpoints;
  if (options->update_key) context.updater.public_key = *options->update_key;
  if (options->update_program) context.updater.program = *options->update_program;
  if (options->moss_endpoint) context.speech.moss_endpoint = *options->moss_endpoint;
  if (options->ws_limits) {
    context.speech.open_limit = std::chrono::milliseconds(options->ws_limits->first);
    context.speech.close_limit = std::chrono::milliseconds(options->ws_limits->second);
  }
  if (!options->sidecar_candidates.empty())
    context.sidecar.candidates.assign(options->sidecar_candidates.begin(), options->sidecar_candidates.end());
  if (options->sidecar_wait_ms) context.sidecar.ready_limit = std::chrono::milliseconds(*options->sidecar_wait_ms);
  orvik::SharedStates states = orvik::make_shared_states(context);
  orvik::App app(std::move(context), desktop, runtime, std::move(states));
  orvik::Dispatcher dispatcher(app, orvik::command_table());

  // Calls accepted but not yet answered. It goes up before dispatch and down in the reply, and the
  // linger loop at the end reads it.
  std::atomic<int> pending{0};
  std::string line;
  while (std::getline(std::cin, line)) {
    // Blank lines get no reply; "\r" covers input with CRLF line ends.
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    const char* not_a_request = "orvik-cmd: request is not a JSON object with a string \"cmd\"";
    auto read = orvik::read_call_message(line, not_a_request);
    if (!read) {
      printer(json{{"err", read.error()}});
      continue;
    }
    json request = std::move(read->message);
    // The order of the tests matters: looking up a key with [] throws on a non-object such as an
    // array, and on an object without "cmd" it would insert a null.
    if (!request.is_object() || !request.contains("cmd") || !request["cmd"].is_string()) {
      printer(json{{"err", not_a_request}});
      continue;
    }
    // A missing id becomes null, and the reply leaves null out, so an explicit "id": null isn't
    // echoed either.
    json id = request.value("id", json());
    orvik::Call call;
    call.name = request["cmd"].get<std::string>();
    auto raw = request.find("rawBytes");
    // Checked here because get<bool> below throws on any other type.
    if (raw != request.end() && !raw->is_boolean()) {
      printer(json{{"err", "orvik-cmd: \"rawBytes\" must be true or false"}});
      continue;
    }
    // "rawBytes": false acts like a missing key. With true, args and unreadable_args both keep
    // their defaults.
    if (raw == request.end() || !raw->get<bool>()) {
      call.args = request.value("args", json());
      call.unreadable_args = std::move(read->unreadable_args);
    }
    // A missing "window" means "main", while null or any other non-string leaves call.window
    // unassigned.
    if (auto w = request.find("window"); w == request.end()) {
      call.window = "main";
    } else if (w->is_string()) {
      call.window = w->get<std::string>();
    }
    // Raised before invoke because the reply may run before invoke returns; counting afterwards
    // could let the linger loop see zero too early.
    ++pending;
    // The id is copied since it belongs to this pass of the loop, while the reply may run later.
    call.reply = [&print, &pending, id](orvik::Reply reply) {
      // A reply keeps its own key order; the runner's own keys follow it.
      nlohmann::ordered_json out;
      if (reply.ok()) {
        out["ok"] = std::move(reply).value();
      } else {
        out["err"] = reply.error();
      }
      if (!id.is_null()) out["id"] = id;
      print(out);
      // Lowered only after the line is printed and flushed, so a zero count means every counted
      // reply is out.
      --pending;
    };
    // An unknown command is answered through the same callback, which echoes the id and brings
    // pending back down.
    if (!dispatcher.invoke(call)) {
      call.reply(orvik::fail(orvik::Dispatcher::not_found_text(call.name)));
    }
  }

  // Counted from the end of input, with fractions kept to the millisecond: 0.25 becomes 250 ms.
  // With 0 the loop below doesn't run at all.
  auto deadline = std::chrono::steady_clock::now() +
                  std::chrono::milliseconds(static_cast<long long>(options->linger_seconds * 1000));
  while (std::chrono::steady_clock::now() < deadline) {
    // Both tests are needed, since a call can have been answered while a stream is still running.
    if (pending.load() == 0 && runtime.running_streams() == 0) break;
    // Waits in slices of at most 20 ms so that pending is looked at again, and never past the
    // deadline: with 5 ms left, it asks for 5.
    runtime.wait_idle(std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(20)));
  }
  // Pushes out frame lines still held for a batch end, which _Exit need not do. The exit code is 0
  // even if requests were answered with errors.
  std::fflush(stdout);
  // Streams still running past the linger are cut off with the process.
  std::_Exit(0);
}
