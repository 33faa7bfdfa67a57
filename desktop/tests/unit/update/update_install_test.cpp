// update_install through the headless runner: download from a loopback
// server, signatures made now with minisign, the installer step for real:
// Debian packages made now, installed by dpkg into a root of the test's own.
#include <sys/stat.h>

#include <algorithm>
#include <thread>

#include <gtest/gtest.h>

#include "core/base64.h"

#include "support/app_version.h"
#include "support/debian_root.h"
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

// The console's package at `version`: its program records, when started,
// the version it belongs to in `marker`.
std::filesystem::path console_package(const std::filesystem::path& folder, const std::string& version,
                                      const std::filesystem::path& marker, const std::string& name = "orvik-desktop") {
  const std::string control = "Package: " + name + "\nVersion: " + version +
                              "\nArchitecture: all\nMaintainer: test <test@example.org>\nDescription: test\n";
  const std::string program = "#!/bin/sh\necho " + version + " > '" + marker.string() + ".part' && mv '" +
                              marker.string() + ".part' '" + marker.string() + "'\n";
  return test::make_package(folder, control, {{"usr/lib/orvik/orvik-desktop", program}});
}

std::string read_bytes(const std::filesystem::path& file) { return test::read_text(file); }

// A root where the console's package at the running version is installed.
struct InstalledConsole {
  explicit InstalledConsole(const test::TempHome& home)
      : root(home.root()), marker(home.root() / "started"), program(root.path() / "usr/lib/orvik/orvik-desktop") {
    auto installed = root.install(console_package(home.root(), test::kAppVersion, marker));
    if (!installed.ok()) throw std::runtime_error(installed.output);
  }
  test::DebianRoot root;
  std::filesystem::path marker;
  std::filesystem::path program;
};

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

TEST(UpdateInstall, RefusedPackagesAreNeverInstalled) {
  MinisignSigner other;
  struct Case {
    std::string name;
    std::string error;
    // Builds the manifest and the served package for the rig, from the
    // next release's package.
    std::function<json(UpdateRig&, const std::string& package)> prepare;
    bool built_in_key = false;
    // The console the update is for: the installed one, or this runner.
    bool installed = true;
    // dpkg took the package in hand: what it leaves is its own (here the
    // new version unpacked, not configured).
    bool dpkg_ran = false;
  };
  const Case cases[] = {
      {"download 404", "Download request failed with status: 404 Not Found",
       [](UpdateRig& rig, const std::string& package) { return rig.manifest(kNewer, "/missing", package); }},
      {"one flipped byte", "The signature verification failed",
       [](UpdateRig& rig, const std::string& package) {
         std::string served = package;
         served.back() ^= 0x01;
         rig.server.on("/pkg", Answer::reply(200, served));
         return rig.manifest(kNewer, "/pkg", package);
       }},
      {"another key", "The signature was created with a different key than the one provided",
       [&other](UpdateRig& rig, const std::string& package) {
         rig.server.on("/pkg", Answer::reply(200, package));
         json m = rig.manifest(kNewer, "/pkg", package);
         m["platforms"]["linux-x86_64"]["signature"] = other.sign_base64(package, "timestamp:1");
         return m;
       }},
      {"the built-in key", "The signature was created with a different key than the one provided",
       [](UpdateRig& rig, const std::string& package) {
         rig.server.on("/pkg", Answer::reply(200, package));
         return rig.manifest(kNewer, "/pkg", package);
       },
       true},
      {"edited trusted comment", "The trusted comment's signature verification failed",
       [](UpdateRig& rig, const std::string& package) {
         rig.server.on("/pkg", Answer::reply(200, package));
         std::string sig = rig.signer.sign(package, "timestamp:1\tversion:" + kNewer);
         sig.replace(sig.find("version:" + kNewer), ("version:" + kNewer).size(), "version:" + kNextPatch);
         json m = rig.manifest(kNextPatch, "/pkg", package);
         m["platforms"]["linux-x86_64"]["signature"] = base64_encode(sig);
         return m;
       }},
      {"signed for another version",
       "The update was signed for version " + kNextPatch + " but the update endpoint announced version " + kNewer +
           ". The endpoint response may have been tampered with to force installing a different release.",
       [](UpdateRig& rig, const std::string& package) {
         rig.server.on("/pkg", Answer::reply(200, package));
         return rig.manifest(kNewer, "/pkg", package, "timestamp:1\tversion:" + kNextPatch);
       }},
      {"signed, but no package", "invalid updater binary format",
       [](UpdateRig& rig, const std::string&) {
         const std::string script = "#!/bin/sh\necho installed\n";
         rig.server.on("/pkg", Answer::reply(200, script));
         return rig.manifest(kNewer, "/pkg", script);
       }},
      {"signed, but another release's package",
       "the update package is orvik-desktop " + kNextPatch + ", not orvik-desktop " + kNewer,
       [](UpdateRig& rig, const std::string&) {
         std::string package = read_bytes(console_package(rig.home.root(), kNextPatch, rig.home.root() / "x"));
         rig.server.on("/pkg", Answer::reply(200, package));
         return rig.manifest(kNewer, "/pkg", package);
       }},
      {"signed, but another program's package",
       "the update package is orvik-other " + kNewer + ", not orvik-desktop " + kNewer,
       [](UpdateRig& rig, const std::string&) {
         std::string package =
             read_bytes(console_package(rig.home.root(), kNewer, rig.home.root() / "x", "orvik-other"));
         rig.server.on("/pkg", Answer::reply(200, package));
         return rig.manifest(kNewer, "/pkg", package);
       }},
      {"a package dpkg refuses",
       "dpkg could not install the update (exit status 1): dpkg: dependency problems prevent configuration of "
       "orvik-desktop:",
       [](UpdateRig& rig, const std::string&) {
         std::string package = read_bytes(
             test::make_package(rig.home.root(),
                                "Package: orvik-desktop\nVersion: " + kNewer +
                                    "\nArchitecture: all\nMaintainer: test <test@example.org>\nDescription: test\n"
                                    "Depends: orvik-nowhere\n",
                                {}));
         rig.server.on("/pkg", Answer::reply(200, package));
         return rig.manifest(kNewer, "/pkg", package);
       },
       false, true, true},
      {"a console no package installed",
       "this console (" + std::filesystem::canonical(ORVIK_CMD_PATH).string() +
           ") was not installed from the orvik-desktop package: install the update with the system's package manager",
       [](UpdateRig& rig, const std::string& package) {
         rig.server.on("/pkg", Answer::reply(200, package));
         return rig.manifest(kNewer, "/pkg", package);
       },
       false, false},
  };
  for (const auto& c : cases) {
    UpdateRig rig;
    InstalledConsole console(rig.home);
    std::string next = read_bytes(console_package(rig.home.root(), kNewer, console.marker));
    json manifest = c.prepare(rig, next);
    rig.server.on("/desktop/latest.json", Answer::json(200, manifest));
    test::CmdOptions options = rig.options(std::nullopt, c.built_in_key);
    if (c.installed) options.flags.insert(options.flags.end(), {"--update-program", console.program.string()});
    {
      test::CmdSession session(options);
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
    if (!c.dpkg_ran) {
      EXPECT_EQ(console.root.version_of("orvik-desktop"), test::kAppVersion) << c.name;
    }
    EXPECT_FALSE(std::filesystem::exists(console.marker)) << c.name;
  }
}

TEST(UpdateInstall, InstallsTheVerifiedPackageOverTheInstalledOneAndStartsIt) {
  for (bool legacy : {false, true}) {
    UpdateRig rig;
    InstalledConsole console(rig.home);
    std::string package = read_bytes(console_package(rig.home.root(), kNewer, console.marker));
    // A console its package installed takes the package's entry before the
    // plain platform's (which offers something else).
    json manifest = rig.manifest(kNewer, "/other", "not a package");
    manifest["platforms"]["linux-x86_64-deb"] = {
        {"url", rig.url("/pkg")},
        {"signature", rig.signer.sign_base64(package, "timestamp:1\tversion:" + kNewer, legacy)}};
    rig.server.on("/desktop/latest.json", Answer::json(200, manifest));
    rig.server.on("/pkg", Answer::reply(200, package));
    test::CmdOptions options = rig.options();
    options.flags.insert(options.flags.end(), {"--update-program", console.program.string()});
    {
      test::CmdSession session(options);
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
    EXPECT_EQ(console.root.version_of("orvik-desktop"), kNewer);

    // The new version starts once the runner has gone; wait (bounded) until it has written.
    for (int i = 0; i < 400 && !std::filesystem::exists(console.marker); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(std::filesystem::exists(console.marker)) << "legacy=" << legacy;
    EXPECT_EQ(test::read_text(console.marker), kNewer + "\n");
    // Nothing of the download is left in the temporary folder.
    EXPECT_TRUE(rig.update_files().empty());
  }
}

TEST(UpdateInstall, TwoInstallsAtOnceTakeTheUpdateOnce) {
  UpdateRig rig;
  InstalledConsole console(rig.home);
  std::string package = read_bytes(console_package(rig.home.root(), kNewer, console.marker));
  rig.server.on("/desktop/latest.json", Answer::json(200, rig.manifest(kNewer, "/pkg", package)));
  // The download is held until both installs have been sent.
  rig.server.on("/pkg", Answer::raw("").then_stall().then_send("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"));
  test::CmdOptions options = rig.options();
  options.flags.insert(options.flags.end(), {"--update-program", console.program.string()});
  test::CmdSession session(options);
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
