#pragma once
// The one road of every backend call: the trust gate with its audit line, the
// identity key, the URL built once from the parsed base, the client with its
// limit, the transport, and the status table. What differs between request
// families is data (a Family); how a call is made is written here once.
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/error_text.h"
#include "core/result.h"
#include "net/backend/api_url.h"
#include "net/http/http_client.h"

namespace orvik {
class App;
}

namespace orvik::backend {

// The three checks before anything is sent, in the order each family keeps.
enum class Step { Gate, Identity, Url };

// One audit line; an empty kind writes none. Placeholders in the summary:
// "{base}" the base URL as audit lines show it, "{status}" the reply status,
// "{subject}" the call's subject, "{error}" the failure text.
struct AuditLine {
  std::string_view kind;
  std::string_view summary;
};

// A failure: its code and its detail ("{status}", "{detail}" and "{type}"
// are filled in where the family's table says).
struct Failure {
  ErrorCode code;
  std::string_view detail;
};

struct StatusRange {
  long first;
  long last;
};
inline constexpr StatusRange kEveryStatus{std::numeric_limits<long>::min(), std::numeric_limits<long>::max()};

// What a range of statuses gives: the reply itself, or a failure with an
// optional audit line. A failure whose detail holds "{detail}", or that is
// told by the reply body, reads the body first.
struct StatusRule {
  StatusRange statuses;
  std::optional<Failure> failure;
  AuditLine audit = {};
  ErrorText (*from_body)(std::string_view body) = nullptr;
};

// A success row's audit line is written once the reply is accepted: a
// stream's status and content type, a fetched reply's whole body.
constexpr StatusRule success(StatusRange statuses, AuditLine audit = {}) { return {statuses, std::nullopt, audit}; }
constexpr StatusRule failure(StatusRange statuses, ErrorCode code, std::string_view detail, AuditLine audit = {}) {
  return {statuses, Failure{code, detail}, audit};
}
constexpr StatusRule failure_from_body(StatusRange statuses, ErrorText (*from_body)(std::string_view body)) {
  return {statuses, std::nullopt, {}, from_body};
}

// The row of the families that refuse a redirect with a text of its own;
// without it a 3xx is a status like any other.
inline constexpr StatusRule kRedirectRefused =
    failure({300, 399}, ErrorCode::PermissionDenied, "服务端要求重定向（宿主禁止跨 origin 转发）");

// Whose key goes in X-API-Key, and what a missing one means.
enum class KeyMissing {
  Refuse,       // the identity lookup's PERMISSION_DENIED text
  SendWithout,  // the request goes without the header
};
struct Identity {
  std::string_view purpose;
  KeyMissing missing = KeyMissing::Refuse;
  // A refusal's own detail, in place of the identity lookup's.
  std::string_view refusal = {};
};

// The most of a reply body that is ever read whole: 64 MiB. A longer one
// aborts the transfer.
inline constexpr std::size_t kReplyCap = 64u * 1024 * 1024;

// The content type a stream family requires: the reply's, read as visible
// text (ASCII-lower-cased unless case matters), must begin with `prefix`;
// "{type}" in the failure shows what came.
enum class TypeCase { Ignored, Matters };
struct MediaType {
  std::string_view prefix;
  Failure otherwise;
  TypeCase letter_case = TypeCase::Ignored;
};

// The URL rule of route families that live below the base's own path: the
// base as written without its trailing "/", then `root`, then the call's
// path (which begins with "/" and may carry a query). The URL must keep the
// base's origin and stay under the base's path and `root`; otherwise, and
// when it does not parse, ARGS_INVALID with `invalid` ("{reason}" says why).
struct AppendedRoute {
  std::string_view root;
  std::string_view invalid;
};

// What a failure row does with a reply body that breaks off while it is read.
enum class BrokenBody {
  CountsAsEmpty,
  Fails,  // "RUNTIME: {}" with the transport's text, and no audit line
};

struct Family {
  std::array<Step, 3> order;
  Identity identity;
  std::uint64_t limit_seconds;
  // First matching rule; a status no rule names is "OFFLINE: HTTP {status}".
  std::span<const StatusRule> statuses;
  // On an untrusted base, besides the refusal.
  AuditLine refused = {};
  // On every failure from the step `failed_from` of `order` on, the
  // exchange's own failures included.
  AuditLine failed = {};
  Step failed_from = Step::Gate;
  // "{detail}" of a failure read from the reply body.
  std::string (*detail)(std::string_view body) = nullptr;
  // How much of a failure reply's body a rule may read; more counts as a
  // broken body, told as one too large where a broken body fails.
  std::size_t failure_body_cap = kReplyCap;
  BrokenBody broken_failure_body = BrokenBody::CountsAsEmpty;
  // How much of a success reply's body fetch() reads, and what more gives
  // (else "RUNTIME: 回复超过 {cap} 上限，已中止接收").
  std::size_t body_cap = kReplyCap;
  std::optional<Failure> too_large = std::nullopt;
  std::optional<MediaType> media_type = std::nullopt;
  // Unset: the path replaces the base's own path (ApiBase).
  std::optional<AppendedRoute> appended = std::nullopt;
};

// A request body and its content type.
struct Body {
  std::string content_type;
  std::string bytes;
  static Body json(const nlohmann::json& value) { return {"application/json", value.dump()}; }
};

// An id that goes into the path as exactly one percent-encoded segment, in
// place of the path's "{}"; `field` names it when it is refused.
struct Segment {
  std::string id;
  std::string_view field;
};

// One call of a family.
struct Call {
  std::string method = "GET";
  std::string base_url;  // as the page sent it, untrimmed
  std::string path;      // relative, without a leading "/"; under an appended route, with it
  std::optional<Segment> segment = std::nullopt;
  QueryPairs query = {};
  std::optional<Body> body = std::nullopt;
  std::vector<http::Header> headers = {};  // besides the key and the content type
  std::string subject = {};
};

// The trust gate alone, with the family's refusal line: for a command that
// must pass it before a step of its own comes (a dialog). The call itself
// asks again.
Status gate(App& app, const Family& family, std::string_view base_url);

// The same gate for a transport of its own (the speech websockets), with
// its refusal line.
Status gate(App& app, const AuditLine& refused, std::string_view base_url);

// The reply once its status (and content type) is accepted; its body is the
// caller's to read.
Result<std::unique_ptr<http::Exchange>> open(App& app, const Family& family, const Call& call);

// The accepted reply with its whole body (at most the family's body cap,
// past which the transfer is aborted); `piece` sees the body's pieces as
// they arrive.
Result<http::Response> fetch(App& app, const Family& family, const Call& call, const http::PieceObserver& piece = {});

// The accepted reply's body as JSON ("RUNTIME: {}" when it is not).
Result<nlohmann::json> fetch_json(App& app, const Family& family, const Call& call);

}  // namespace orvik::backend
