// update_install through the headless runner: download from a loopback
// server, signatures made now with minisign, the installer step for real:
// Debian packages made now, installed by dpkg into a root of the test's own.
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "core/base64.h"
#include "core/env.h"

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
// `says` (the version it belongs to) in `marker`.
std::filesystem::path console_package(const std::filesystem::path& folder, const std::string& version,
                                      const std::filesystem::path& marker, const std::string& name = "orvik-desktop",
                                      std::map<std::string, std::string> files = {},
                                      const std::string& architecture = "all", const std::string& says = "") {
  const std::string control = "Package: " + name + "\nVersion: " + version + "\nArchitecture: " + architecture +
                              "\nMaintainer: test <test@example.org>\nDescription: test\n";
  files["usr/lib/orvik/orvik-desktop"] = "#!/bin/sh\necho " + (says.empty() ? version : says) + " > '" +
                                         marker.string() + ".part' && mv '" + marker.string() + ".part' '" +
                                         marker.string() + "'\n";
  return test::make_package(folder, control, files);
}

std::string read_bytes(const std::filesystem::path& file) { return test::read_text(file); }

// A root where the console's package at the running version is installed
// (in the home, or in `parent`).
struct InstalledConsole {
  explicit InstalledConsole(const test::TempHome& home, const std::filesystem::path& parent = {})
      : root(parent.empty() ? home.root() : parent),
        marker(home.root() / "started"),
        program(root.path() / "usr/lib/orvik/orvik-desktop") {
    auto installed = root.install(console_package(home.root(), test::kAppVersion, marker));
    if (!installed.ok()) throw std::runtime_error(installed.output);
  }
  test::DebianRoot root;
  std::filesystem::path marker;
  std::filesystem::path program;
};

std::string native_architecture() {
  std::string arch = test::run_program({"dpkg", "--print-architecture"}).output;
  return arch.substr(0, arch.find('\n'));
}

// An architecture dpkg takes no package of here.
std::string foreign_architecture() { return native_architecture() == "arm64" ? "amd64" : "arm64"; }

// Waits (bounded) until the started program has written `file`.
bool wait_for_file(const std::filesystem::path& file) {
  for (int i = 0; i < 400 && !std::filesystem::exists(file); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return std::filesystem::exists(file);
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
       "dpkg 未能安装更新（退出状态 1），请按它给出的原因处理后重新检查更新: dpkg: dependency problems prevent "
       "configuration of orvik-desktop: orvik-desktop depends on orvik-nowhere; however: Package orvik-nowhere is "
       "not installed.",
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
      {"a package for another processor",
       "dpkg 未能安装更新（退出状态 1），请按它给出的原因处理后重新检查更新: dpkg: error processing archive "
       "orvik-desktop_" +
           kNewer + ".deb (--install): package architecture (" + foreign_architecture() + ") does not match system (" +
           native_architecture() + ")",
       [](UpdateRig& rig, const std::string&) {
         std::string package = read_bytes(console_package(rig.home.root(), kNewer, rig.home.root() / "x",
                                                          "orvik-desktop", {}, foreign_architecture()));
         rig.server.on("/pkg", Answer::reply(200, package));
         return rig.manifest(kNewer, "/pkg", package);
       }},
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

    // The new version starts once the runner has gone.
    ASSERT_TRUE(wait_for_file(console.marker)) << "legacy=" << legacy;
    EXPECT_EQ(test::read_text(console.marker), kNewer + "\n");
    // Nothing of the download is left in the temporary folder.
    EXPECT_TRUE(rig.update_files().empty());
  }
}

// update_check, then update_install of `package`, signed for kNewer, over
// `console`, in a runner with `options`: the install's error, or nothing
// when the runner went on to its exit.
std::optional<json> install_next(UpdateRig& rig, const InstalledConsole& console, const std::string& package,
                                 test::CmdOptions options) {
  rig.server.on("/desktop/latest.json", Answer::json(200, rig.manifest(kNewer, "/pkg", package)));
  rig.server.on("/pkg", Answer::reply(200, package));
  options.flags.insert(options.flags.end(), {"--update-program", console.program.string()});
  test::CmdSession session(options);
  session.call(request("update_check"));
  session.send(request("update_install"));
  auto outcome = [](const std::vector<json>& lines) -> std::optional<json> {
    for (const auto& l : lines)
      if (l.contains("shell") || (!l.contains("id") && l.contains("err"))) return l;
    return std::nullopt;
  };
  EXPECT_TRUE(session.wait_for([&](const std::vector<json>& lines) { return outcome(lines).has_value(); }));
  std::optional<json> last = outcome(session.lines());
  if (last && last->contains("shell")) return std::nullopt;
  return last.value_or(json("no outcome"));
}

// Another process of the user's, in the test's place: it watches the
// temporary folder, and renames its own package over any package the
// console puts in a folder there the moment it sees its name.
class RenameRacer {
 public:
  RenameRacer(const std::filesystem::path& watched, std::filesystem::path planted)
      : watched_(watched), planted_(std::move(planted)), inotify_(::inotify_init1(IN_CLOEXEC)) {
    if (inotify_ < 0 || ::pipe(stop_) != 0) throw std::runtime_error("no inotify");
    top_ = ::inotify_add_watch(inotify_, watched.c_str(), IN_CREATE | IN_MOVED_TO | IN_ONLYDIR);
    thread_ = std::thread([this] { race(); });
  }
  ~RenameRacer() { stop(); }
  // How many packages it swapped, once it has stopped.
  int stop() {
    if (thread_.joinable()) {
      (void)::write(stop_[1], "x", 1);
      thread_.join();
      ::close(inotify_);
      ::close(stop_[0]);
      ::close(stop_[1]);
    }
    return swapped_;
  }

 private:
  void swap(const std::filesystem::path& target) {
    if (target.extension() == ".deb" && swapped_ == 0 && ::rename(planted_.c_str(), target.c_str()) == 0) ++swapped_;
  }
  void race() {
    std::map<int, std::filesystem::path> folders;
    alignas(inotify_event) char buffer[8192];
    for (;;) {
      pollfd ready[2] = {{inotify_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
      if (::poll(ready, 2, -1) < 0 || ready[1].revents != 0) return;
      ssize_t got = ::read(inotify_, buffer, sizeof buffer);
      for (ssize_t at = 0; at < got;) {
        auto* event = reinterpret_cast<inotify_event*>(buffer + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        if (event->len == 0) continue;
        const std::string name = event->name;
        if (event->wd == top_ && name.starts_with("orvik-update-")) {
          const std::filesystem::path folder = watched_ / name;
          folders[::inotify_add_watch(inotify_, folder.c_str(), IN_CREATE | IN_MOVED_TO)] = folder;
          std::error_code gone;
          for (const auto& entry : std::filesystem::directory_iterator(folder, gone)) swap(entry.path());
        } else if (auto folder = folders.find(event->wd); folder != folders.end()) {
          swap(folder->second / name);
        }
      }
    }
  }

  std::filesystem::path watched_, planted_;
  int inotify_ = -1;
  int top_ = -1;
  int stop_[2] = {-1, -1};
  int swapped_ = 0;
  std::thread thread_;
};

// What dpkg installs is the package whose signature was checked: nothing
// of it has a name in a folder where the user's other processes could
// rename another package of the same name and version over it.
TEST(UpdateInstall, ThePackageInstalledIsTheOneVerifiedWhateverIsRenamedMeanwhile) {
  UpdateRig rig;
  InstalledConsole console(rig.home);
  std::string package = read_bytes(console_package(rig.home.root(), kNewer, console.marker));
  const std::filesystem::path planted = rig.home.tmp() / "planted.deb";
  std::filesystem::rename(
      console_package(rig.home.root(), kNewer, console.marker, "orvik-desktop", {}, "all", "planted"), planted);
  RenameRacer racer(rig.home.tmp(), planted);
  EXPECT_EQ(install_next(rig, console, package, rig.options()), std::nullopt);
  EXPECT_EQ(racer.stop(), 0) << "a package of the console's was in reach of a rename";
  EXPECT_EQ(console.root.version_of("orvik-desktop"), kNewer);
  ASSERT_TRUE(wait_for_file(console.marker));
  EXPECT_EQ(test::read_text(console.marker), kNewer + "\n");
  EXPECT_TRUE(rig.update_files().empty());
}

// The package manager, and the packages' scripts it runs, see a fixed
// environment of their own, none of the console's (its keys, a library or
// converter path of its own): a script of the new version's package
// records the environment it was run with.
TEST(UpdateInstall, ThePackagesScriptsSeeAFixedEnvironmentWithoutTheConsolesOwn) {
  if (::geteuid() != 0) GTEST_SKIP() << "dpkg runs a package's scripts in a root of its own only as root";
  UpdateRig rig;
  InstalledConsole console(rig.home);
  // A shell in the root, where dpkg runs the scripts (chrooted).
  test::ProgramRun libraries = test::run_program({"ldd", "/bin/sh"});
  ASSERT_TRUE(libraries.ok()) << libraries.output;
  std::vector<std::filesystem::path> needed = {"/bin/sh"};
  std::istringstream words(libraries.output);
  for (std::string word; words >> word;)
    if (word.starts_with("/")) needed.emplace_back(word);
  for (const auto& file : needed) {
    std::filesystem::create_directories(console.root.path() / file.relative_path().parent_path());
    std::filesystem::copy_file(std::filesystem::canonical(file), console.root.path() / file.relative_path());
  }
  std::string package = read_bytes(console_package(rig.home.root(), kNewer, console.marker, "orvik-desktop",
                                                   {{"DEBIAN/postinst", "#!/bin/sh\nexport -p > /seen-env\n"}}));
  test::TempDir empty("orvik-empty");
  test::CmdOptions options = rig.options();
  options.env.insert({{"MOSS_API_KEY", "moss-secret-key"},
                      {"ORVIK_DESKTOP_TEST_KEY", "command-center-secret"},
                      {"LD_LIBRARY_PATH", empty.path().string()},
                      {"GCONV_PATH", empty.path().string()}});
  EXPECT_EQ(install_next(rig, console, package, options), std::nullopt);
  EXPECT_EQ(console.root.version_of("orvik-desktop"), kNewer);

  const std::string seen = test::read_text(console.root.path() / "seen-env");
  std::set<std::string> names;
  std::istringstream lines(seen);
  for (std::string line; std::getline(lines, line);)
    if (line.starts_with("export ")) {
      std::string name = line.substr(7, line.find('=') - 7);
      if (!name.starts_with("DPKG_")) names.insert(name);
    }
  EXPECT_EQ(names, (std::set<std::string>{"DEBIAN_FRONTEND", "LANG", "PATH", "PWD"})) << seen;
  EXPECT_NE(seen.find("export PATH='/usr/sbin:/usr/bin:/sbin:/bin'\n"), std::string::npos) << seen;
  for (const char* secret : {"moss-secret-key", "command-center-secret"})
    EXPECT_EQ(seen.find(secret), std::string::npos) << secret;
}

// The package manager's programs by their own paths: tools planted first
// in the console's PATH (or its working folder, by an empty entry) are
// never run, by the console or by dpkg.
TEST(UpdateInstall, ToolsPlantedInThePathAreNotRun) {
  UpdateRig rig;
  InstalledConsole console(rig.home);
  std::string package = read_bytes(console_package(rig.home.root(), kNewer, console.marker));
  const std::filesystem::path planted = rig.home.root() / "planted";
  const std::filesystem::path ran = rig.home.root() / "planted-ran";
  std::filesystem::create_directories(planted);
  for (const char* tool : {"dpkg", "dpkg-deb", "dpkg-split", "pkexec", "apt-get", "tar"}) {
    test::write_text(planted / tool, "#!/bin/sh\necho \"$0\" >> '" + ran.string() + "'\nexit 1\n");
    std::filesystem::permissions(planted / tool, std::filesystem::perms::owner_all);
  }
  test::CmdOptions options = rig.options();
  options.env["PATH"] = planted.string() + ":" + env_text("PATH").value_or("/usr/bin:/bin");
  EXPECT_EQ(install_next(rig, console, package, options), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(ran)) << test::read_text(ran);
  EXPECT_EQ(console.root.version_of("orvik-desktop"), kNewer);
}

// dpkg changes the root as whoever runs the console (root, perhaps) and
// follows the links it finds there: a root another user could change, or
// under a folder another user could change, is not updated.
TEST(UpdateInstall, ARootAnotherUserCouldChangeIsNotUpdated) {
  const bool root = ::geteuid() == 0;
  struct Case {
    std::string what;
    bool needs_root;
    // The folder made for the root's parent, or none (the home); what is
    // done to the installed root; which folder the refusal names and why.
    std::function<void(const std::filesystem::path& parent)> prepare_parent;
    std::function<void(const std::filesystem::path& root)> prepare_root;
    std::string why;
    bool reason_is_the_parent;
  };
  auto noop = [](const std::filesystem::path&) {};
  const Case cases[] = {
      {"a root given to another user", true, nullptr,
       [](const std::filesystem::path& r) { ASSERT_EQ(::chown(r.c_str(), 4242, 4242), 0); },
       "属于另一个用户（uid 4242）", false},
      {"a root under another user's folder", true,
       [](const std::filesystem::path& p) { ASSERT_EQ(::chown(p.c_str(), 4242, 4242), 0); }, noop,
       "属于另一个用户（uid 4242）", true},
      {"a root anyone may write to", false, nullptr,
       [](const std::filesystem::path& r) { std::filesystem::permissions(r, std::filesystem::perms::all); },
       "可被同组或其他用户写入", false},
      {"a root in a folder anyone may write to", false,
       [](const std::filesystem::path& p) { std::filesystem::permissions(p, std::filesystem::perms::all); }, noop,
       "可被同组或其他用户写入", true},
  };
  for (const Case& c : cases) {
    if (c.needs_root && !root) continue;
    UpdateRig rig;
    std::filesystem::path parent;
    if (c.prepare_parent) {
      parent = rig.home.root() / "above";
      std::filesystem::create_directories(parent);
      c.prepare_parent(parent);
    }
    InstalledConsole console(rig.home, parent);
    c.prepare_root(console.root.path());
    std::string package = read_bytes(console_package(rig.home.root(), kNewer, console.marker));
    const std::filesystem::path named = c.reason_is_the_parent ? parent : console.root.path();
    EXPECT_EQ(
        install_next(rig, console, package, rig.options()),
        json({{"err", "RUNTIME: 安装失败: 不更新安装位置 " + console.root.path().string() + "：文件夹 " +
                          named.string() + " " + c.why + "，请把指挥台装在只有你自己或 root 能改动的位置后再更新"}}))
        << c.what;
    EXPECT_EQ(console.root.version_of("orvik-desktop"), test::kAppVersion) << c.what;
    EXPECT_FALSE(std::filesystem::exists(console.marker)) << c.what;
  }
}

// A console run by a user who does not administer the system, into a root
// of that user's own (dpkg as that user): the signed update installs and
// starts; into a root only root may change, the person reads dpkg's reason.
TEST(UpdateInstall, AUserUpdatesARootOfTheirOwnAndReadsWhyNotOneOfRoots) {
  if (::geteuid() != 0) GTEST_SKIP() << "the other tests of the install run as this user";
  constexpr uid_t kUser = 4242;
  struct Case {
    std::string what;
    bool roots;          // the root left to root
    std::string reason;  // dpkg's, after the root's path; none: it installs
  };
  const Case cases[] = {
      {"the user's own root", false, ""},
      {"root's root", true, "dpkg: error: required read/write access to the dpkg database directory "},
  };
  for (const Case& c : cases) {
    UpdateRig rig;
    InstalledConsole console(rig.home);
    std::string package = read_bytes(console_package(rig.home.root(), kNewer, console.marker));
    for (const auto& entry : std::filesystem::recursive_directory_iterator(rig.home.root()))
      ASSERT_EQ(::lchown(entry.path().c_str(), kUser, kUser), 0);
    ASSERT_EQ(::chown(rig.home.root().c_str(), kUser, kUser), 0);
    if (c.roots) {
      for (const auto& entry : std::filesystem::recursive_directory_iterator(console.root.path()))
        ASSERT_EQ(::lchown(entry.path().c_str(), 0, 0), 0);
      ASSERT_EQ(::chown(console.root.path().c_str(), 0, 0), 0);
      // Everyone may look, as into the system's own root.
      std::filesystem::permissions(console.root.path(),
                                   std::filesystem::perms::group_read | std::filesystem::perms::group_exec |
                                       std::filesystem::perms::others_read | std::filesystem::perms::others_exec,
                                   std::filesystem::perm_options::add);
    }
    test::CmdOptions options = rig.options();
    options.launcher = {"/usr/bin/setpriv", "--reuid=4242", "--regid=4242", "--clear-groups", "--"};
    std::optional<json> failed = install_next(rig, console, package, options);
    if (c.reason.empty()) {
      EXPECT_EQ(failed, std::nullopt) << c.what;
      EXPECT_EQ(console.root.version_of("orvik-desktop"), kNewer) << c.what;
      ASSERT_TRUE(wait_for_file(console.marker)) << c.what;
      EXPECT_EQ(test::read_text(console.marker), kNewer + "\n") << c.what;
    } else {
      EXPECT_EQ(
          failed,
          json({{"err", "RUNTIME: 安装失败: dpkg 未能安装更新（退出状态 2），请按它给出的原因处理后重新检查更新: " +
                            c.reason + (console.root.path() / "var/lib/dpkg").string()}}))
          << c.what;
      EXPECT_EQ(console.root.version_of("orvik-desktop"), test::kAppVersion) << c.what;
    }
    EXPECT_TRUE(rig.update_files().empty()) << c.what;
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
