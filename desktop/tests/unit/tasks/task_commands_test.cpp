// task_submit, task_cancel and task_prepare against a fake command center.
#include <gtest/gtest.h>

#include "backend_fixture.h"

namespace orvik::test {
namespace {

using nlohmann::json;

class TaskCommands : public ::testing::Test {
 protected:
  // Arguments that pass every check for tenant t1. Each entry in extra replaces the whole
  // top-level value of that name, so a test states only what it changes; nested objects are not
  // merged.
  json submit_args(json extra = json::object()) {
    json args = {{"baseUrl", fx.base()}, {"tenantId", "t1"}, {"goalText", "目标"}, {"idemKey", "k1"}};
    args.update(extra);
    return args;
  }
  BackendFixture fx;
};

TEST_F(TaskCommands, SubmitSendsTheEnvelopeAndAuditsTheRun) {
  fx.backend.on("/api/v1/neural/commands",
                Answer::json(200, {{"run_key", "r-1"}, {"status", "queued"}, {"deduplicated", false}}));
  // The padded goal and key must arrive trimmed and the blank grant must vanish. The nested
  // objects are written out of order to show that the body has sorted keys at every level.
  json reply = fx.call("task_submit", submit_args({{"goalText", " \u3000汇总 "},
                                                   {"idemKey", " k1 "},
                                                   {"grantRefs", {"A", " ", "B"}},
                                                   {"inputs", {{"b", 1}, {"a", 2}}},
                                                   {"capability", {{"name", "cap"}, {"z", {{"y", 1}, {"x", 2}}}}},
                                                   {"background", true}}));
  // The backend's JSON is handed to the caller unchanged.
  EXPECT_EQ(reply["ok"], json({{"run_key", "r-1"}, {"status", "queued"}, {"deduplicated", false}}));
  ASSERT_EQ(fx.backend.requests().size(), 1u);
  const RecordedRequest sent = fx.backend.requests()[0];
  EXPECT_EQ(sent.method, "POST");
  EXPECT_EQ(sent.target, "/api/v1/neural/commands");
  EXPECT_EQ(sent.header("X-API-Key"), kCmdcenterKey);
  EXPECT_EQ(sent.header("Content-Type"), "application/json");
  EXPECT_EQ(sent.header("Accept"), std::nullopt);
  // The grant g-1 is in none of the arguments: it is put ahead of the caller's A and B. The actor
  // is not an argument either, so the caller cannot choose it through these fields.
  EXPECT_EQ(
      sent.body,
      R"({"actor":"subj-1","idem_key":"k1","intent":{"background":true,"capability":{"name":"cap","z":{"x":2,"y":1}},)"
      R"("grant_refs":["g-1","A","B"],"inputs":{"a":2,"b":1},"kind":"submit_goal","text":"汇总"},"tenant_id":"t1"})");
  EXPECT_EQ(fx.audit_summaries(), std::vector<std::string>{"intent task_submit（幂等 k1）→ run r-1 状态 queued"});
}

// A prepared id replaces capability and inputs, so both are dropped from the intent even when
// given. This tenant adds no grants, and grant_refs is then left out instead of sent empty;
// background, when not set, is left out as well.
TEST_F(TaskCommands, SubmitWithPreparedIdSendsNeitherCapabilityNorInputs) {
  fx.backend.on("/api/v1/neural/commands", Answer::json(200, json::array({1})));
  json reply = fx.call("task_submit", submit_args({{"tenantId", "nogrant"},
                                                   {"preparedId", " p-9 "},
                                                   {"inputs", json::object()},
                                                   {"capability", {{"name", "c"}}}}));
  // A 200 reply need not be an object. The array passes through as it is, and the audit line shows
  // question marks for the run and status it cannot find.
  EXPECT_EQ(reply["ok"], json::array({1}));
  ASSERT_EQ(fx.backend.requests().size(), 1u);
  EXPECT_EQ(
      fx.backend.requests()[0].body,
      R"({"actor":"subj-2","idem_key":"k1","intent":{"kind":"submit_goal","prepared_id":"p-9","text":"目标"},"tenant_id":"nogrant"})");
  EXPECT_EQ(fx.audit_summaries(), std::vector<std::string>{"intent task_submit（幂等 k1）→ run ? 状态 ?"});
}

TEST_F(TaskCommands, SubmitStatusTable) {
  struct Case {
    Answer answer;
    std::string expected;
  };
  const std::string redirect = "PERMISSION_DENIED: 服务端要求重定向（宿主禁止跨 origin 转发）";
  const std::string denied = "PERMISSION_DENIED: HTTP 403（身份缺所需 scope 或被拒）";
  // Only 200 counts as success, so 201 and 204 are failures too. Both redirects are refused, the
  // one to another host and the one to a path on the same origin.
  std::vector<Case> cases = {
      {Answer::json(201, json::object()), "OFFLINE: HTTP 201"},
      {Answer::reply(204), "OFFLINE: HTTP 204"},
      {Answer::reply(302, "", {{"Location", "https://elsewhere.example/"}}), redirect},
      {Answer::reply(307, "", {{"Location", "/x"}}), redirect},
      {Answer::json(401, json::object()), denied},
      {Answer::json(403, json::object()), denied},
      {Answer::json(404, json::object()), "OFFLINE: HTTP 404"},
      {Answer::json(409, json::object()), "OFFLINE: HTTP 409"},
      {Answer::json(422, json::object()), "OFFLINE: HTTP 422"},
      {Answer::json(429, json::object()), "OFFLINE: HTTP 429"},
      {Answer::json(500, json::object()), "OFFLINE: HTTP 500"},
  };
  for (auto& c : cases) {
    BackendFixture local;
    local.backend.on("/api/v1/neural/commands", c.answer);
    json args = {{"baseUrl", local.base()}, {"tenantId", "t1"}, {"goalText", "g"}, {"idemKey", "k"}};
    EXPECT_EQ(local.call("task_submit", args)["err"], c.expected);
    // Exactly one request means that no redirect was followed and no failure, not even 429 or 500,
    // was retried.
    EXPECT_EQ(local.backend.requests().size(), 1u) << c.expected;
    EXPECT_TRUE(local.audit().empty()) << "failures write no audit line: " << c.expected;
  }
}

// An empty, a non-JSON and a truncated body all arrive with status 200. They are reported as
// RUNTIME, not OFFLINE, and leave no audit line although the backend did answer.
TEST_F(TaskCommands, SubmitBodyThatIsNotJsonIsARuntimeFailure) {
  for (const char* body : {"", "not json", "{\"run_key\":"}) {
    BackendFixture local;
    local.backend.on("/api/v1/neural/commands", Answer::reply(200, body));
    json args = {{"baseUrl", local.base()}, {"tenantId", "t1"}, {"goalText", "g"}, {"idemKey", "k"}};
    std::string err = local.call("task_submit", args)["err"];
    EXPECT_EQ(err.rfind("RUNTIME: ", 0), 0u) << err;
    EXPECT_TRUE(local.audit().empty());
  }
}

TEST_F(TaskCommands, SubmitRefusalsSendNothing) {
  // The limit counts UTF-8 bytes, although the message speaks of characters. Each 中 takes 3 bytes,
  // so 1333 of them make 3999 and pass, while 1334 make 4002 and exceed 4000.
  std::string goal_1333, goal_1334;
  for (int i = 0; i < 1333; ++i) goal_1333 += "中";
  goal_1334 = goal_1333 + "中";
  const std::string untrusted = "http://127.0.0.1:1/";
  struct Case {
    json extra;
    bool keys;
    std::string expected;
  };
  // The first case breaks the goal, the tenant and the origin at once, and the goal is reported.
  // The tenant is compared without trimming, so " t1" is unknown, and a tenant with two profiles
  // is refused rather than resolved to one. Eight grants fail because the tenant's own g-1 makes
  // nine. A base URL without a scheme counts as untrusted, not as malformed.
  const Case cases[] = {
      {{{"goalText", " \u3000 "}, {"tenantId", "nobody"}, {"baseUrl", untrusted}},
       true,
       "ARGS_INVALID: goalText 需 1..4000 字符"},
      {{{"goalText", goal_1334}}, true, "ARGS_INVALID: goalText 需 1..4000 字符"},
      {{{"idemKey", std::string(129, 'k')}}, true, "ARGS_INVALID: idemKey 需 1..128 字符"},
      {{{"tenantId", "nobody"}},
       true,
       "PERMISSION_DENIED: state 无租户 nobody 的可信执行 profile（A-I7 profiles）——拒绝执行，不猜测"},
      {{{"tenantId", " t1"}},
       true,
       "PERMISSION_DENIED: state 无租户  t1 的可信执行 profile（A-I7 profiles）——拒绝执行，不猜测"},
      {{{"tenantId", "dup"}},
       true,
       "PERMISSION_DENIED: 租户 dup 匹配到 2 个 profile（多义）——拒绝执行，需 A 修正 state"},
      {{{"grantRefs", {"1", "2", "3", "4", "5", "6", "7", "8"}}},
       true,
       "ARGS_INVALID: grantRefs 至多 8 项且每项 ≤128 字符"},
      {{{"inputs", json::array()}}, true, "ARGS_INVALID: inputs 需对象"},
      {{{"capability", {{"name", ""}}}}, true, "ARGS_INVALID: capability 需含 name 的对象"},
      {{{"baseUrl", untrusted}}, true, "PERMISSION_DENIED: origin 不在可信白名单"},
      {{{"baseUrl", "cmdcenter.example"}}, true, "PERMISSION_DENIED: origin 不在可信白名单"},
  };
  for (const Case& c : cases) {
    fx.keys = c.keys;
    EXPECT_EQ(fx.call("task_submit", submit_args(c.extra))["err"], c.expected) << c.extra;
  }
  // Both the key and the origin are bad here. The error must not mention the origin, so the
  // missing identity was found first.
  fx.keys = false;
  std::string no_key = fx.call("task_submit", submit_args({{"baseUrl", untrusted}}))["err"];
  EXPECT_EQ(no_key.rfind("PERMISSION_DENIED: ", 0), 0u) << no_key;
  EXPECT_EQ(no_key.find("origin"), std::string::npos) << "the identity comes before the trust gate";
  EXPECT_TRUE(fx.backend.requests().empty());
  EXPECT_TRUE(fx.audit().empty());

  // The other side of the length limit: 3999 bytes are accepted and sent.
  fx.keys = true;
  fx.backend.on("/api/v1/neural/commands", Answer::json(200, json::object()));
  EXPECT_TRUE(fx.call("task_submit", submit_args({{"goalText", goal_1333}})).contains("ok"));
}

// The run key and version are trimmed before anything is derived from them. With r-7 and 3 the
// idempotency key becomes cancel-r-7-3, so repeating the same cancel sends the same key, and the
// target becomes task:r-7. The version stays a string in the intent.
TEST_F(TaskCommands, CancelSendsTrimmedTargetAndAuditsBothOutcomes) {
  fx.backend.on("/api/v1/neural/commands", Answer::json(200, {{"status", "cancelling"}}));
  json args = {{"baseUrl", fx.base()}, {"tenantId", "t1"}, {"runKey", " r-7 "}, {"expectedVersion", " 3 "}};
  EXPECT_EQ(fx.call("task_cancel", args)["ok"], json({{"status", "cancelling"}}));
  ASSERT_EQ(fx.backend.requests().size(), 1u);
  EXPECT_EQ(
      fx.backend.requests()[0].body,
      R"({"actor":"subj-1","idem_key":"cancel-r-7-3","intent":{"expectedVersion":"3","kind":"cancel","targetId":"task:r-7"},"tenant_id":"t1"})");

  // Unlike a refused submit, a cancel stopped at the trust gate does write an audit line, marked
  // as an error.
  json untrusted = args;
  untrusted["baseUrl"] = "http://127.0.0.1:1";
  EXPECT_EQ(fx.call("task_cancel", untrusted)["err"], "PERMISSION_DENIED: origin 不在可信白名单");
  json blank = args;
  // An ideographic space is blank after trimming, so this is refused as a missing argument. It
  // adds no audit line, which is why two lines, not three, are expected below.
  blank["expectedVersion"] = "\u3000";
  EXPECT_EQ(fx.call("task_cancel", blank)["err"],
            "ARGS_INVALID: runKey/expectedVersion 必填（版本取自最新快照 controls.targets）");
  EXPECT_EQ(fx.backend.requests().size(), 1u);
  // The success line ends in a space, which is part of the expected text.
  EXPECT_EQ(fx.audit_summaries(), (std::vector<std::string>{
                                      "intent task_cancel run r-7 → cancelling ",
                                      "error task_cancel run r-7 失败: PERMISSION_DENIED: origin 不在可信白名单",
                                  }));
}

TEST_F(TaskCommands, PrepareSendsSubjectAsSubjectIdAndAuditsThePreparation) {
  // The first answer has a numeric prepared_id: it is not a string, so the audit shows a question
  // mark and does not fall back to plan_id. The second has no prepared_id at all, and there
  // plan_id takes its place.
  fx.backend.on("/api/v1/runs/prepare", Answer::json(200, {{"prepared_id", 5}, {"plan_id", "plan-1"}}));
  fx.backend.on("/api/v1/runs/prepare", Answer::json(200, {{"plan_id", "plan-2"}}));
  json args = {{"baseUrl", fx.base()},
               {"tenantId", "t1"},
               {"capability", {{"name", "cap"}}},
               {"inputs", json::object()},
               {"taskLabel", "  周报 "}};
  EXPECT_TRUE(fx.call("task_prepare", args).contains("ok"));
  // A blank label is omitted from the second body instead of being sent as an empty string.
  args["taskLabel"] = " ";
  EXPECT_TRUE(fx.call("task_prepare", args).contains("ok"));
  auto sent = fx.backend.requests();
  ASSERT_EQ(sent.size(), 2u);
  // The same subject that submit sends as actor goes out here as subject_id.
  EXPECT_EQ(sent[0].body,
            R"({"capability":{"name":"cap"},"inputs":{},"subject_id":"subj-1","task_label":"周报","tenant_id":"t1"})");
  EXPECT_EQ(sent[1].body, R"({"capability":{"name":"cap"},"inputs":{},"subject_id":"subj-1","tenant_id":"t1"})");
  EXPECT_EQ(fx.audit_summaries(), (std::vector<std::string>{
                                      "authz task_prepare（租户 t1·主体 subj-1）→ prepared_id ?（零执行零扣费）",
                                      "authz task_prepare（租户 t1·主体 subj-1）→ prepared_id plan-2（零执行零扣费）",
                                  }));
}

TEST_F(TaskCommands, PrepareChecksInOrder) {
  // 22 characters of 3 bytes make 66, over the limit of 64, although they are far fewer than 64
  // characters. As with the goal text, bytes are what count.
  std::string label_66;
  for (int i = 0; i < 22; ++i) label_66 += "中";
  json base = {{"baseUrl", fx.base()}, {"tenantId", "t1"}, {"capability", {{"name", "c"}}}, {"inputs", json::object()}};
  struct Case {
    json extra;
    std::string expected;
  };
  // The first case has an unknown tenant and a null capability, and the tenant is reported, so the
  // profile lookup runs before the capability check.
  const Case cases[] = {
      {{{"tenantId", "nobody"}, {"capability", nullptr}},
       "PERMISSION_DENIED: state 无租户 nobody 的可信执行 profile（A-I7 profiles）——拒绝执行，不猜测"},
      {{{"capability", nullptr}}, "ARGS_INVALID: capability 需含 name"},
      {{{"inputs", json::array()}}, "ARGS_INVALID: inputs 需对象"},
      {{{"taskLabel", label_66}}, "ARGS_INVALID: taskLabel 需 ≤64 字符"},
      {{{"taskLabel", std::string(65, 'l')}}, "ARGS_INVALID: taskLabel 需 ≤64 字符"},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh copy, so an override cannot leak into the next one.
    json args = base;
    args.update(c.extra);
    EXPECT_EQ(fx.call("task_prepare", args)["err"], c.expected) << c.extra;
  }
  // With valid arguments the request does go out. The 422 becomes an offline error without the
  // backend's detail, and neither it nor the refusals above are audited.
  fx.backend.on("/api/v1/runs/prepare", Answer::json(422, {{"detail", "no"}}));
  EXPECT_EQ(fx.call("task_prepare", base)["err"], "OFFLINE: HTTP 422");
  EXPECT_TRUE(fx.audit().empty());
}

}  // namespace
}  // namespace orvik::test
