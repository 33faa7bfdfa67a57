#pragma once
// One command as the dispatcher knows it: its name, its kind and its body.
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "commands/args.h"
#include "core/result.h"

namespace orvik {

class App;

// Objects built key by key (nlohmann::json) reach the page with their keys in
// ascending order; a fixed record built as ordered_json keeps its declared order.
using Reply = Result<nlohmann::ordered_json>;

enum class CommandKind {
  Sync,   // runs on the window thread during the dispatch
  Async,  // one task on the asynchronous runtime
};

// What a body receives. `window` is the calling window's label; only the six
// window-aware commands read it.
struct Invocation {
  App& app;
  const Args& args;
  const std::string& window;
};

struct CommandSpec {
  std::string_view name;
  CommandKind kind;
  bool takes_window;
  std::function<Reply(Invocation&)> body;
};

}  // namespace orvik
