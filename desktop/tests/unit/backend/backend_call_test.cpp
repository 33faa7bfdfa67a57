// The one backend call with families of the test's own: what the command
// tests cannot show because no command uses it yet, and the order of the
// checks as data.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/app.h"
#include "backend/backend_call.h"
#include "settings/bridge_state.h"
#include "startup/build_context.h"
#include "support/blank_states.h"
#include "support/fake_backend.h"
#include "support/settings_env.h"
#include "tools/headless_desktop.h"

namespace orvik::test {
namespace {

using backend::Step;
using nlohmann::json;

// A 201 counts as success, and 500 is the only failure listed. The last pair is the audit kind and
// text for that status, written besides the family's own line for failures.
constexpr backend::StatusRule kStatuses[] = {
    backend::success({200, 299}),
    backend::failure({500, 500}, ErrorCode::Offline, "HTTP {status} {detail}", {"error", "{subject} → {status}"}),
};

// Supplies {detail}: the response body goes into the error text unchanged.
std::string body_as_detail(std::string_view body) { return std::string(body); }

// Only the order of the checks and the handling of a missing key vary. With failed_from at Url, a
// bad URL is audited with the `failed` text, a refusal at the gate uses `refused`, and a missing
// key leaves no line.
constexpr backend::Family family(std::array<Step, 3> order, backend::KeyMissing missing = backend::KeyMissing::Refuse) {
  return {.order = order,
          .identity = {"cmdcenter", missing},
          .limit_seconds = 15,
          .statuses = kStatuses,
          .refused = {"authz", "refused {base}"},
          .failed = {"error", "failed: {error}"},
          .failed_from = Step::Url,
          .detail = body_as_detail};
}

// Members are built in the order written and destroyed in reverse. The home must come before the
// settings that use it, and the desktop and runtime before the App that is handed them.
struct Env {
  Env()
      : desktop([](const json&) {}, std::nullopt, std::nullopt),
        app(app_context(), desktop, runtime, test::blank_states()) {
    std::filesystem::create_directories(audit_file(home).parent_path());
    bridge_state(app).audit_path.set(audit_file(home));
    // Makes the fake backend pass the gate, so tests using its address get as far as the key and
    // the request.
    bridge_state(app).trusted_origins.set({backend.base_url()});
  }
  // Joins kind and summary with a blank, so a test can compare the whole log as plain texts.
  std::vector<std::string> audit() const {
    std::vector<std::string> out;
    for (const auto& line : audit_lines(home))
      out.push_back(line["kind"].get<std::string>() + " " + line["summary"].get<std::string>());
    return out;
  }
  TempHome home;
  ScopedSettingsEnv env{home};
  FakeBackend backend;
  HeadlessDesktop desktop;
  Runtime runtime;
  App app;
};

TEST(BackendCall, TheFamilysOrderDecidesWhichRefusalComesFirst) {
  const std::string no_key =
      "PERMISSION_DENIED: 未配置 cmdcenter（快照/事件/任务命令） 身份——到「桌面能力」页的「服务连接」粘贴设备 Key "
      "即可（企业受管环境由启动器注入，无需手工配置）";
  struct Case {
    std::array<Step, 3> order;
    std::string error;
    std::vector<std::string> audit;
  };
  // No key, and a base that is neither trusted nor a URL: each check refuses.
  const Case cases[] = {
      {{Step::Gate, Step::Identity, Step::Url},
       "PERMISSION_DENIED: origin 不在可信白名单",
       {"authz refused not a url"}},
      {{Step::Identity, Step::Gate, Step::Url}, no_key, {}},
      {{Step::Url, Step::Identity, Step::Gate},
       "ARGS_INVALID: base_url 非法: relative URL without a base",
       {"error failed: ARGS_INVALID: base_url 非法: relative URL without a base"}},
  };
  for (const auto& c : cases) {
    // A new environment per case keeps the audit lines of one order out of the next.
    Env env;
    // The query ?k=1 must not show up in the audit: the expected line ends at "not a url".
    auto reply = backend::fetch_json(env.app, family(c.order), {.base_url = "not a url?k=1", .path = "api/v1/x"});
    ASSERT_FALSE(reply.ok());
    EXPECT_EQ(reply.error(), c.error);
    EXPECT_EQ(env.audit(), c.audit);
  }
}

TEST(BackendCall, SendsTheKeyWhenThereIsOneAndTheBodyAsItsTypeSays) {
  Env env;
  env.backend.on("/api/v1/upload", Answer::json(201, {{"text", "ok"}}));
  const auto order = std::array{Step::Gate, Step::Identity, Step::Url};
  backend::Call call{.method = "POST",
                     .base_url = env.backend.base_url(),
                     .path = "api/v1/upload",
                     .body = backend::Body{"multipart/form-data; boundary=b", "--b\nx\n--b--\n"},
                     .headers = {{"Accept", "text/event-stream"}}};

  auto without = backend::fetch_json(env.app, family(order, backend::KeyMissing::SendWithout), call);
  ASSERT_TRUE(without.ok()) << without.error();
  EXPECT_EQ(*without, (json{{"text", "ok"}}));
  // The same call with the default Refuse fails before sending, so it is missing from the requests
  // counted below.
  auto refused = backend::fetch_json(env.app, family(order), call);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().rfind("PERMISSION_DENIED: 未配置 cmdcenter", 0), 0u) << refused.error();
  // From here a key exists, and SendWithout must use it: that setting only matters when there is
  // none.
  bridge_state(env.app).cmdcenter_key.set("k-0123456789");
  ASSERT_TRUE(backend::fetch_json(env.app, family(order, backend::KeyMissing::SendWithout), call).ok());

  auto requests = env.backend.requests();
  // Three calls but two requests. Stopping here on a mismatch protects the indexing that follows.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].header("X-API-Key"), std::nullopt);
  EXPECT_EQ(requests[1].header("X-API-Key"), "k-0123456789");
  for (const auto& request : requests) {
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.header("Content-Type"), "multipart/form-data; boundary=b");
    EXPECT_EQ(request.header("Accept"), "text/event-stream");
    EXPECT_EQ(request.body, "--b\nx\n--b--\n");
  }
}

TEST(BackendCall, FilledInTextsAreNotReadAgainAsPlaceholders) {
  Env env;
  bridge_state(env.app).cmdcenter_key.set("k-0123456789");
  // The body looks like placeholders itself. Filling the rule's text must put it in as it is, so
  // its {status} does not become 500.
  env.backend.on("/api/v1/x", Answer::reply(500, "{status}{detail}{subject}"));
  auto reply = backend::fetch_json(env.app, family({Step::Gate, Step::Identity, Step::Url}),
                                   {.base_url = env.backend.base_url(), .path = "api/v1/x", .subject = "{error}"});
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error(), "OFFLINE: HTTP 500 {status}{detail}{subject}");
  // The subject "{error}" stays as written in the first line, although {error} is a placeholder in
  // the family's text. The status rule's line comes first, the family's second.
  EXPECT_EQ(env.audit(), (std::vector<std::string>{"error {error} → 500",
                                                   "error failed: OFFLINE: HTTP 500 {status}{detail}{subject}"}));
}

}  // namespace
}  // namespace orvik::test
