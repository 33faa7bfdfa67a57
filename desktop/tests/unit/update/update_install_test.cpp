// update_install through the headless runner: download from a loopback
// server, signatures made now with minisign, the installer step for real.
#include <sys/stat.h>

#include <algorithm>
#include <thread>

#include <gtest/gtest.h>

#include "core/base64.h"

#include "support/app_version.h"
#include "support/settings_env.h"
#include "support/update_rig.h"

namespace orvik {
namespace {

using nlohmann::json;
using test::Answer;
using test::MinisignSigner;
using test::release_after;
using test::request;
using test::UpdateRig;
using test::VersionStep;

const json kNoPending = {{"err", "ARGS_INVALID: 没有待安装的更新（请先 update_check）"}};
// Two releases above the running one.
const std::string kNewer = release_after(VersionStep::minor);
const std::string kNextPatch = release_after(VersionStep::patch);

// An installer that records the mode of the file it runs from.
std::string installer_script(const std::filesystem::path& marker) {
  return "#!/bin/sh\nstat -c %a \"$0\" > '" + marker.string() + ".part' && mv '" + marker.string() + ".part' '" +
         marker.string() + "'\n";
}

std::vector<std::pair<std::string, std::string>> audit_pairs(const UpdateRig& rig) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& line : test::audit_lines(rig.home)) out.emplace_back(line["kind"], line["summary"]);
  return out;
}

TEST(UpdateInstall, WithoutAPendingUpdateDoesNothing) {
  UpdateRig rig;
  rig.server.on("/desktop/latest.json", Answer::reply(204));
  {
    test::CmdSession session(rig.options());
    EXPECT_EQ(session.call(request("update_install")), kNoPending);
    session.call(request("update_check"));
    EXPECT_EQ(session.call(request("update_install")), kNoPending);
  }
  EXPECT_TRUE(test::audit_lines(rig.home).empty());
}

TEST(UpdateInstall, RefusedPackagesAreNeverWrittenOrRun) {
  MinisignSigner other;
  struct Case {
    std::string name;
    std::string error;
    // Builds the manifest and the served package for the rig.
    std::function<json(UpdateRig&, const std::string& script)> prepare;
    bool built_in_key = false;
  };
  const Case cases[] = {
      {"download 404", "Download request failed with status: 404 Not Found",
       [](UpdateRig& rig, const std::string& script) { return rig.manifest(kNewer, "/missing", script); }},
      {"one flipped byte", "The signature verification failed",
       [](UpdateRig& rig, const std::string& script) {
         std::string served = script;
         served.back() ^= 0x01;
         rig.server.on("/pkg", Answer::reply(200, served));
         return rig.manifest(kNewer, "/pkg", script);
       }},
      {"another key", "The signature was created with a different key than the one provided",
       [&other](UpdateRig& rig, const std::string& script) {
         rig.server.on("/pkg", Answer::reply(200, script));
         json m = rig.manifest(kNewer, "/pkg", script);
         m["platforms"]["linux-x86_64"]["signature"] = other.sign_base64(script, "timestamp:1");
         return m;
       }},
      {"the built-in key", "The signature was created with a different key than the one provided",
       [](UpdateRig& rig, const std::string& script) {
         rig.server.on("/pkg", Answer::reply(200, script));
         return rig.manifest(kNewer, "/pkg", script);
       },
       true},
      {"edited trusted comment", "The trusted comment's signature verification failed",
       [](UpdateRig& rig, const std::string& script) {
         rig.server.on("/pkg", Answer::reply(200, script));
         std::string sig = rig.signer.sign(script, "timestamp:1\tversion:" + kNewer);
         sig.replace(sig.find("version:" + kNewer), ("version:" + kNewer).size(), "version:" + kNextPatch);
         json m = rig.manifest(kNextPatch, "/pkg", script);
         m["platforms"]["linux-x86_64"]["signature"] = base64_encode(sig);
         return m;
       }},
      {"signed for another version",
       "The update was signed for version " + kNextPatch + " but the update endpoint announced version " + kNewer +
           ". The endpoint response may have been tampered with to force installing a different release.",
       [](UpdateRig& rig, const std::string& script) {
         rig.server.on("/pkg", Answer::reply(200, script));
         return rig.manifest(kNewer, "/pkg", script, "timestamp:1\tversion:" + kNextPatch);
       }},
      {"signed, but no installer", "invalid updater binary format",
       [](UpdateRig& rig, const std::string&) {
         rig.server.on("/pkg", Answer::reply(200, "PK\x03\x04 not a program"));
         return rig.manifest(kNewer, "/pkg", "PK\x03\x04 not a program");
       }},
  };
  for (const auto& c : cases) {
    UpdateRig rig;
    auto marker = rig.home.root() / "installed";
    json manifest = c.prepare(rig, installer_script(marker));
    rig.server.on("/desktop/latest.json", Answer::json(200, manifest));
    {
      test::CmdSession session(rig.options(std::nullopt, c.built_in_key));
      EXPECT_TRUE(session.call(request("update_check"))["ok"]["available"].get<bool>()) << c.name;
      EXPECT_EQ(session.call(request("update_install")), json({{"err", "RUNTIME: 安装失败: " + c.error}})) << c.name;
      // The failed install consumed the update: the next one has none.
      EXPECT_EQ(session.call(request("update_install")), kNoPending) << c.name;
      auto lines = session.lines();
      EXPECT_TRUE(std::none_of(lines.begin(), lines.end(), [](const json& l) { return l.contains("shell"); }))
          << c.name;
    }
    auto audit = audit_pairs(rig);
    ASSERT_EQ(audit.size(), 3u) << c.name;
    EXPECT_EQ(audit[1],
              std::make_pair(std::string("intent"), std::string("update_install → 用户点击更新（下载+校验+安装）")));
    EXPECT_EQ(audit[2], std::make_pair(std::string("api_summary"), "update_install 失败: " + c.error)) << c.name;
    EXPECT_TRUE(rig.update_files().empty()) << c.name;
    EXPECT_FALSE(std::filesystem::exists(marker)) << c.name;
  }
}

TEST(UpdateInstall, StartsAVerifiedInstallerAndExits) {
  for (bool legacy : {false, true}) {
    UpdateRig rig;
    auto marker = rig.home.root() / "installed";
    std::string script = installer_script(marker);
    json manifest = rig.manifest(kNewer, "/pkg", script);
    manifest["platforms"]["linux-x86_64"]["signature"] =
        rig.signer.sign_base64(script, "timestamp:1\tversion:" + kNewer, legacy);
    rig.server.on("/desktop/latest.json", Answer::json(200, manifest));
    rig.server.on("/pkg", Answer::reply(200, script));
    {
      test::CmdSession session(rig.options());
      session.call(request("update_check"));
      session.send(request("update_install"));
      // The runner's stand-in window reports the exit, then the runner ends.
      ASSERT_TRUE(session.wait_for([](const std::vector<json>& lines) {
        return std::any_of(lines.begin(), lines.end(), [](const json& l) { return l.contains("shell"); });
      })) << "legacy="
          << legacy;
      auto lines = session.lines();
      auto exit = std::find_if(lines.begin(), lines.end(), [](const json& l) { return l.contains("shell"); });
      EXPECT_EQ(*exit, json({{"code", 0}, {"shell", "exit"}}));
    }
    auto audit = audit_pairs(rig);
    ASSERT_EQ(audit.size(), 3u);
    EXPECT_EQ(audit[1].first, "intent");
    EXPECT_EQ(audit[2], std::make_pair(std::string("api_summary"), "update_install " + kNewer + " 完成，安装器重启"));
    auto requests = rig.server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].header("Accept"), "application/octet-stream");

    // The installer runs detached; wait (bounded) until it has written.
    for (int i = 0; i < 400 && !std::filesystem::exists(marker); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(std::filesystem::exists(marker)) << "legacy=" << legacy;
    EXPECT_EQ(test::read_text(marker), "700\n");  // owner-only
    auto files = rig.update_files();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(test::read_text(files[0]), script);
  }
}

TEST(UpdateInstall, TwoInstallsAtOnceTakeTheUpdateOnce) {
  UpdateRig rig;
  std::string script = installer_script(rig.home.root() / "installed");
  rig.server.on("/desktop/latest.json", Answer::json(200, rig.manifest(kNewer, "/pkg", script)));
  // The download is held until both installs have been sent.
  rig.server.on("/pkg", Answer::raw("").then_stall().then_send("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"));
  test::CmdSession session(rig.options());
  session.call(request("update_check"));
  session.send(request("update_install"));
  session.send(request("update_install"));
  ASSERT_TRUE(rig.server.wait_requests(2));
  rig.server.release();
  auto replies = [](const std::vector<json>& lines) {
    std::vector<json> out;
    for (const auto& l : lines)
      if (!l.contains("id") && (l.contains("ok") || l.contains("err"))) out.push_back(l);
    return out;
  };
  ASSERT_TRUE(session.wait_for([&](const std::vector<json>& lines) { return replies(lines).size() == 2; }));
  auto installs = replies(session.lines());
  EXPECT_EQ(std::count(installs.begin(), installs.end(), kNoPending), 1);
  EXPECT_EQ(std::count(installs.begin(), installs.end(),
                       json({{"err", "RUNTIME: 安装失败: Download request failed with status: 404 Not Found"}})),
            1);
  EXPECT_EQ(rig.server.requests().size(), 2u);
}

}  // namespace
}  // namespace orvik
