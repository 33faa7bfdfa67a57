/*
 * Carries a backend call from the origin check to an accepted reply, driven by the tables in its
 * Family. Each public call makes one Attempt, which runs the three steps in the family's order,
 * sends the request, judges the status and content type, and reads the body where the caller wants
 * it whole. The steps leave the key and the URL in the Attempt, so the request can be built only
 * after they pass. Failures travel back as results through settle(), which decides whether the
 * family's failure line is written.
 */
#include "backend/backend_call.h"

#include <algorithm>
#include <initializer_list>
#include <utility>
#include <variant>

#include "core/ascii_case.h"
#include "core/json_read.h"
#include "net/backend/backend_path.h"
#include "net/http/header_check.h"
#include "settings/audit.h"
#include "settings/bridge_state.h"
#include "settings/identity.h"
#include "settings/identity_purpose.h"
#include "settings/trusted_origin.h"

namespace orvik::backend {

namespace {

using Fills = std::initializer_list<std::pair<std::string_view, std::string_view>>;

constexpr Failure kUnnamedStatus{ErrorCode::Offline, "HTTP {status}"};

// `text` with each "{name}" of `fills` replaced, in one pass, so that no
// filled-in value is read as a placeholder.
std::string fill(std::string_view text, Fills fills) {
  // With status 503, "HTTP {status}" has its braces at 5 and 12: "HTTP " is copied, "503" is
  // added, and the scan resumes at 13, behind the placeholder and never inside the value.
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t open = text.find('{', at);
    std::size_t close = open == std::string_view::npos ? open : text.find('}', open);
    // Also true when there is no "{" at all; the append after the loop copies the remaining text,
    // a lone "{" included.
    if (close == std::string_view::npos) break;
    out.append(text, at, open - at);
    std::string_view name = text.substr(open + 1, close - open - 1);
    auto found = std::find_if(fills.begin(), fills.end(), [&](const auto& f) { return f.first == name; });
    if (found == fills.end()) {
      // An unknown name stays as written, braces included.
      out.append(text, open, close + 1 - open);
    } else {
      out += found->second;
    }
    at = close + 1;
  }
  out.append(text, at);
  return out;
}

void write_line(App& app, const AuditLine& line, Fills fills) {
  if (!line.kind.empty()) write_audit(app, line.kind, fill(line.summary, fills));
}

ErrorText failure_text(const Failure& failure, Fills fills) {
  return error_text(failure.code, fill(failure.detail, fills));
}

// "64MiB", "64KiB" or "1000B".
std::string size_text(std::size_t bytes) {
  // A unit is used only when it divides evenly, so nothing is rounded: 1572864 bytes give
  // "1536KiB", not "1MiB".
  constexpr std::size_t kKiB = 1024;
  if (bytes % (kKiB * kKiB) == 0) return std::to_string(bytes / (kKiB * kKiB)) + "MiB";
  if (bytes % kKiB == 0) return std::to_string(bytes / kKiB) + "KiB";
  return std::to_string(bytes) + "B";
}

ErrorText too_large_text(std::size_t cap) {
  return error_text(ErrorCode::Runtime, "回复超过 " + size_text(cap) + " 上限，已中止接收");
}

// The plain refusing case is left to require_identity(). The others read the key here, where an
// unknown purpose counts as an empty key; under SendWithout that empty key is returned as a
// success and request() then leaves the header out.
Result<std::string> key_of(App& app, const Identity& identity) {
  if (identity.missing == KeyMissing::Refuse && identity.refusal.empty())
    return require_identity(app, identity.purpose);
  const IdentityPurpose* purpose = find_identity_purpose(identity.purpose);
  std::string key = purpose ? (bridge_state(app).*(purpose->key)).get() : std::string();
  if (key.empty() && identity.missing == KeyMissing::Refuse)
    return error_text(ErrorCode::PermissionDenied, identity.refusal);
  return key;
}

Result<std::string> url_of(const Family& family, const Call& call) {
  std::string path = call.path;
  if (call.segment) {
    auto segment = path_segment(call.segment->id, call.segment->field);
    if (!segment) return std::move(segment).take_error();
    // Only the first "{}" is replaced. A call with a segment must have one in its path, since
    // replace() throws when find() gives npos.
    path.replace(path.find("{}"), 2, *segment);
  }
  if (const auto& route = family.appended) {
    auto url = appended_route_url(call.base_url, route->root, path, call.query);
    if (auto* refused = std::get_if<RouteRefusal>(&url))
      return error_text(ErrorCode::ArgsInvalid, fill(route->invalid, {{"reason", refused->reason}}));
    return std::get<std::string>(std::move(url));
  }
  auto base = ApiBase::parse(call.base_url);
  if (!base) return std::move(base).take_error();
  return base->url(path, call.query);
}

// One call on its way: the checks in the family's order, the exchange, and
// how far it got, which decides whether a failure is audited.
class Attempt {
 public:
  // Family and call are kept by reference, so both must outlive the attempt.
  Attempt(App& app, const Family& family, const Call& call) : app_(app), family_(family), call_(call) {}

  Result<std::unique_ptr<http::Exchange>> open() {
    auto opened = open_exchange();
    if (opened) accepted();
    return opened;
  }

  Result<http::Response> fetch(const http::PieceObserver& piece = {}) {
    auto opened = open_exchange();
    if (!opened) return std::move(opened).take_error();
    http::Exchange& exchange = **opened;
    auto body = http::read_body(exchange, family_.body_cap, piece);
    if (auto* failed = std::get_if<http::TransportError>(&body)) {
      // A body that breaks off is a Runtime error, while a request that fails before its reply is
      // Offline (open_exchange()).
      if (!failed->too_large) return error_text(ErrorCode::Runtime, failed->message);
      return family_.too_large ? failure_text(*family_.too_large, {}) : too_large_text(family_.body_cap);
    }
    // Comes after the whole body has been read, so a reply that breaks off or is too large leaves
    // no success line.
    accepted();
    return http::Response{exchange.head(), std::get<std::string>(std::move(body))};
  }

  // The result, with the family's failure line when the attempt got far enough.
  template <class T>
  Result<T> settle(Result<T> result) {
    if (!result && !family_.failed.kind.empty()) {
      // Compares positions in `order`. With Gate, Identity, Url and `failed_from` Url, `from` is
      // 2: a missing key stops at 1 and writes nothing, a bad URL stops at 2 and is written, and
      // so is any failure of the exchange, where `reached_` is 3.
      auto from = std::find(family_.order.begin(), family_.order.end(), family_.failed_from) - family_.order.begin();
      if (static_cast<std::ptrdiff_t>(reached_) >= from)
        write_line(app_, family_.failed, {{"subject", call_.subject}, {"error", result.error()}});
    }
    return result;
  }

 private:
  Result<std::unique_ptr<http::Exchange>> open_exchange() {
    // The counter is a member because settle() reads it: it stays at the step that failed, or ends
    // at the size of `order` once all have passed.
    for (reached_ = 0; reached_ < family_.order.size(); ++reached_)
      if (Status passed = check(family_.order[reached_]); !passed) return std::move(passed).take_error();
    auto client = http::Client::build(family_.limit_seconds);
    if (!client) return std::move(client).take_error();
    auto opened = client->open(request());
    if (auto* failed = std::get_if<http::TransportError>(&opened))
      return error_text(ErrorCode::Offline, failed->message);
    auto exchange = std::get<std::unique_ptr<http::Exchange>>(std::move(opened));
    if (Status accepted = judge(*exchange); !accepted) return std::move(accepted).take_error();
    return exchange;
  }

  // The success row's line, once the reply is accepted.
  void accepted() const {
    // Null until judge() has accepted the reply.
    if (success_ != nullptr)
      write_line(app_, success_->audit, {{"status", std::to_string(status_)}, {"subject", call_.subject}});
  }

  Status check(Step step) {
    switch (step) {
      case Step::Gate: return gate(app_, family_, call_.base_url);
      case Step::Identity: {
        auto key = key_of(app_, family_.identity);
        if (!key) return std::move(key).take_error();
        key_ = std::move(*key);
        return done();
      }
      case Step::Url: {
        auto url = url_of(family_, call_);
        if (!url) return std::move(url).take_error();
        url_ = std::move(*url);
        return done();
      }
    }
    return done();
  }

  http::Request request() const {
    http::Request out{call_.method, url_, {}, std::nullopt};
    if (!key_.empty()) out.headers.push_back({"X-API-Key", key_});
    if (call_.body) {
      out.headers.push_back({"Content-Type", call_.body->content_type});
      out.body = call_.body->bytes;
    }
    out.headers.insert(out.headers.end(), call_.headers.begin(), call_.headers.end());
    return out;
  }

  // The family's table for the reply's status, then its content type.
  Status judge(http::Exchange& exchange) {
    status_ = exchange.head().status;
    const std::string status_text = std::to_string(status_);
    // The first match wins, so a narrow range must stand before a wider one that covers it.
    auto rule = std::find_if(family_.statuses.begin(), family_.statuses.end(), [&](const StatusRule& r) {
      return r.statuses.first <= status_ && status_ <= r.statuses.last;
    });
    if (rule == family_.statuses.end()) return failure_text(kUnnamedStatus, {{"status", status_text}});
    if (rule->failure || rule->from_body) {
      // `failure` is read only when `from_body` is null, and the test above then guarantees that
      // it is set.
      bool reads_body = rule->from_body || (rule->failure->detail.find("{detail}") != std::string_view::npos);
      std::string body;
      if (reads_body) {
        auto read = http::read_body(exchange, family_.failure_body_cap);
        if (auto* text = std::get_if<std::string>(&read)) {
          // Under CountsAsEmpty an unreadable body falls through with `body` empty, so the rule
          // still gives its own failure.
          body = std::move(*text);
        } else if (family_.broken_failure_body == BrokenBody::Fails) {
          const auto& failed = std::get<http::TransportError>(read);
          // Returns before the rule's audit line is written; settle() may still write the family's
          // failure line.
          if (failed.too_large) return too_large_text(family_.failure_body_cap);
          return error_text(ErrorCode::Runtime, failed.message);
        }
      }
      write_line(app_, rule->audit, {{"status", status_text}, {"subject", call_.subject}});
      if (rule->from_body) return rule->from_body(body);
      std::string detail = family_.detail && reads_body ? family_.detail(body) : std::string();
      return failure_text(*rule->failure, {{"status", status_text}, {"detail", detail}});
    }
    if (const auto& media = family_.media_type) {
      std::string type = http::visible_header(exchange.head(), "Content-Type").value_or("");
      // Only the reply's type is lowered, so a prefix matched this way must itself be lower case.
      if (media->letter_case == TypeCase::Ignored) type = ascii_lowercase(type);
      if (!type.starts_with(media->prefix)) return failure_text(media->otherwise, {{"type", type}});
    }
    // Set last, so a refused content type leaves no success line. The pointer goes into the
    // family's own table, which outlives the attempt.
    success_ = &*rule;
    return done();
  }

  App& app_;
  const Family& family_;
  const Call& call_;
  std::size_t reached_ = 0;
  long status_ = 0;
  const StatusRule* success_ = nullptr;
  std::string key_;
  std::string url_;
};

}  // namespace

Status gate(App& app, const Family& family, std::string_view base_url) { return gate(app, family.refused, base_url); }

Status gate(App& app, const AuditLine& refused, std::string_view base_url) {
  // The list is copied under its lock, which is released before anything is sent.
  std::vector<std::string> trusted = bridge_state(app).trusted_origins.get();
  if (is_trusted_origin(base_url, trusted)) return done();
  // Written here for every caller, apart from the family's `failed` line, which a refusal at this
  // step can also bring.
  write_line(app, refused, {{"base", audit_base_url(base_url)}});
  return error_text(ErrorCode::PermissionDenied, "origin 不在可信白名单");
}

// Settled before the caller reads the body, so a later break in the stream writes no failure line
// here.
Result<std::unique_ptr<http::Exchange>> open(App& app, const Family& family, const Call& call) {
  Attempt attempt(app, family, call);
  return attempt.settle(attempt.open());
}

Result<http::Response> fetch(App& app, const Family& family, const Call& call, const http::PieceObserver& piece) {
  Attempt attempt(app, family, call);
  return attempt.settle(attempt.fetch(piece));
}

// Settles only after parsing, so that malformed JSON counts as a failure of the call. fetch() has
// accepted the reply by then, so one call can write both its success line and its failure line.
Result<nlohmann::json> fetch_json(App& app, const Family& family, const Call& call) {
  Attempt attempt(app, family, call);
  auto reply = attempt.fetch();
  if (!reply) return attempt.settle<nlohmann::json>(std::move(reply).take_error());
  auto parsed = read_json(reply->body);
  if (!parsed)
    return attempt.settle<nlohmann::json>(
        error_text(ErrorCode::Runtime, "error decoding response body: " + parsed.error()));
  return parsed;
}

}  // namespace orvik::backend
