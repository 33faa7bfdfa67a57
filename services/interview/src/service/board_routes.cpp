// The task-board routes: projects read, and the writes the console lets
// through (retry-failed, resume, pause, advance, workers, a member's voice).
#include <charconv>

#include "service/routes.h"

namespace orvik::interview {

namespace {

using http::Exchange;
using http::Method;
using http::Reply;
using http::Request;

std::string route(std::string_view tail) { return std::string(kBoardPrefix) + std::string(tail); }

// Turns a refusal into an exception carrying the HTTP status, such as 409 for a conflict. Every
// kind throws, so the last line is reached only when the outcome holds the Json.
Reply answer(Board::Outcome<Json> outcome) {
  if (auto* refused = std::get_if<Board::Refusal>(&outcome)) {
    switch (refused->kind) {
      case Board::Refusal::Kind::not_found: throw RouteError(404, refused->message);
      case Board::Refusal::Kind::conflict: throw RouteError(409, refused->message);
      case Board::Refusal::Kind::full: throw RouteError(429, refused->message);
      case Board::Refusal::Kind::invalid: throw BadRequest(refused->message);
    }
  }
  return Reply::json(200, std::get<Json>(outcome));
}

// A write's reply goes out once what it changed is on disk.
void answer_kept(ServiceState& state, const Exchange& exchange, Board::Outcome<Json> outcome) {
  // Done before anything is queued: a refused write throws here and does not wait for the disk.
  Reply reply = answer(std::move(outcome));
  // The callback may run after this function has returned, so it holds its own exchange and reply
  // instead of references to locals.
  state.writer->after_pending([exchange, reply = std::move(reply)] { exchange.reply(reply); });
}

// Only for routes whose pattern contains {id}, since the parameter is dereferenced unchecked. The
// view should not be kept beyond the request.
std::string_view project(const Request& r) { return *r.param("id"); }

int member_id(const Request& r) {
  std::string_view text = *r.param("member");
  int id = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
  // from_chars stops at the first character it cannot use, so the end check is what refuses
  // "12abc". The error covers empty text and numbers too large for int, and the last test refuses
  // "0" and "-3", which parse without error.
  if (error != std::errc() || end != text.data() + text.size() || id <= 0) throw BadRequest("成员编号需为正整数");
  return id;
}

// A missing key and an explicit null both give nothing, and the caller decides whether that means
// a default or an error. A value that is present must be a JSON integer in range: "3" as a string
// and 3.0 are both refused.
std::optional<long> whole_number(const Json& body, std::string_view key, long low, long high) {
  auto it = body.find(key);
  if (it == body.end() || it->is_null()) return std::nullopt;
  // The type test comes first, so get<long>() is not called on a value that is no number.
  if (!it->is_number_integer() || it->get<long>() < low || it->get<long>() > high)
    throw BadRequest(std::string(key) + " 需为 " + std::to_string(low) + " 到 " + std::to_string(high) + " 的整数");
  return it->get<long>();
}

}  // namespace

// The handlers keep references into `state`, so it must outlive the router. Reads answer directly
// from the board, while writes go through the `write` helper below and reply by way of
// answer_kept().
void add_board_routes(http::Router& router, ServiceState& state) {
  const Guard& g = state.guard;
  Board& board = state.board;
  VoiceBook& voices = state.voices;
  router.route(Method::get, route("/projects"),
               g.wrap([&board](const Request&) { return Reply::json(200, board.list()); }));
  router.route(Method::get, route("/projects/{id}"),
               g.wrap([&board](const Request& r) { return answer(board.detail(project(r))); }));
  router.route(Method::get, route("/projects/{id}/messages"),
               g.wrap([&board](const Request& r) { return answer(board.messages(project(r))); }));
  router.route(Method::get, route("/projects/{id}/evidence"),
               g.wrap([&board](const Request& r) { return answer(board.evidence(project(r))); }));
  router.route(Method::get, route("/projects/{id}/report"),
               g.wrap([&board](const Request& r) { return answer(board.report(project(r))); }));
  router.route(Method::get, route("/projects/{id}/file"), g.wrap([&board](const Request& r) {
    std::optional<std::string> path = r.query_value("path");
    // A missing path and an empty one are refused alike, before the board is asked.
    if (!path || path->empty()) throw BadRequest("缺少 path");
    return answer(board.file(project(r), *path));
  }));

  // Makes an asynchronous handler from a function that changes the board and returns its outcome.
  // The change runs at once and only the reply waits for the writer. `change` is captured by copy
  // because the handler is used after this function has returned; `state` is the caller's object,
  // so a reference to it is enough.
  auto write = [&state](auto change) {
    return [&state, change](const Request& r, Exchange e) { answer_kept(state, e, change(r)); };
  };
  router.route_async(Method::post, route("/projects/{id}/retry-failed"),
                     g.wrap(write([&board](const Request& r) { return board.retry_failed(project(r)); })));
  router.route_async(Method::post, route("/projects/{id}/resume"),
                     g.wrap(write([&board](const Request& r) { return board.resume(project(r)); })));
  router.route_async(Method::post, route("/projects/{id}/pause"),
                     g.wrap(write([&board](const Request& r) { return board.pause(project(r)); })));
  // Moves a running project on by whole steps; "outcome": "fail" makes the
  // first task to finish fail, to see a failure and its retry.
  router.route_async(Method::post, route("/projects/{id}/advance"), g.wrap(write([&board](const Request& r) {
    Json body = body_object(r, true);
    // One step when none is given, and at most 20 in a single request.
    const long steps = whole_number(body, "steps", 1, 20).value_or(1);
    std::optional<std::string> outcome = text_member(body, "outcome", 16);
    // Leaving the outcome out is the same as "done": only "fail" passes true to the board.
    if (outcome && *outcome != "fail" && *outcome != "done") throw BadRequest("outcome 需为 done 或 fail");
    return board.advance(project(r), static_cast<int>(steps), outcome == "fail");
  })));
  router.route_async(Method::post, route("/projects/{id}/workers"), g.wrap(write([&board](const Request& r) {
    Json body = body_object(r);
    std::string role = required_text(body, "role", 16);
    // The name is optional and reaches the board as an empty string when absent, unlike the role,
    // which is required.
    std::string name = text_member(body, "name", 24).value_or("");
    return board.add_worker(project(r), role, name);
  })));
  router.route_async(Method::delete_, route("/projects/{id}/workers"), g.wrap(write([&board](const Request& r) {
    Json body = body_object(r);
    // The member to remove is named in the body, not in the path. The upper bound also makes the
    // cast to int below lossless.
    std::optional<long> id = whole_number(body, "member_id", 1, 1'000'000);
    if (!id) throw BadRequest("缺少 member_id");
    return board.remove_worker(project(r), static_cast<int>(*id));
  })));
  router.route_async(Method::post, route("/projects/{id}/members/{member}/voice"),
                     g.wrap(write([&board, &voices](const Request& r) {
                       // Read before the body, so a malformed member number is reported first.
                       const int member = member_id(r);
                       Json body = body_object(r);
                       std::string voice = text_member(body, "voice_id", 64).value_or("");
                       // An absent or empty voice_id skips the lookup and is passed on as an empty
                       // string; any other must be known to the voice book before the board is
                       // changed.
                       if (!voice.empty() && !voices.find(voice)) throw BadRequest("未知音色 " + voice);
                       return board.set_voice(project(r), member, voice);
                     })));
}

}  // namespace orvik::interview
