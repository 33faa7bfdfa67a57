// The real console window under Xvfb with the window-test page embedded.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

#include "build_settings.h"
#include "support/agent_ports_lock.h"
#include "support/agent_processes.h"
#include "support/app_process.h"
#include "support/fake_backend.h"
#include "support/loopback_port.h"
#include "support/temp_home.h"

namespace orvik::test {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

const std::string kExe = ORVIK_TESTPAGE_EXE;

json scenario(const std::string& name, json params = json::object()) {
  return json{{"name", name}, {"params", std::move(params)}};
}

json ok(json value) { return json{{"ok", std::move(value)}}; }
json err(std::string text) { return json{{"err", std::move(text)}}; }

void write_file(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

TEST(PageBridge, CallsEventsAndPermissions) {
  TempHome home;
  AppProcess app(kExe, window_test_env(home, scenario("bridge")));

  json iface = app.report("interface").value_or(json());
  EXPECT_EQ(iface["frozen"], true);
  EXPECT_EQ(iface["keys"], json::parse(R"(["appVersion","convertFileSrc","invoke","listen","machineDrawing"])"));
  EXPECT_EQ(iface["replaceable"], false);
  EXPECT_EQ(iface["fileSrc"], "asset://localhost/%2Ftmp%2Fa%20b%2Fx.vrm");

  struct Case {
    const char* report;
    json expected;
  };
  const Case cases[] = {
      {"version", ok(ORVIK_APP_VERSION)},
      {"sync", ok(json::parse(R"({"a":[1,"ü"]})"))},
      {"async", ok("later")},
      {"unknown", err("Command no_such not found")},
      {"missing_arg",
       err("invalid args `value` for command `test_echo`: command test_echo missing required key value")},
      {"after_unlisten", 500},
  };
  for (const Case& c : cases) EXPECT_EQ(app.report(c.report).value_or(json()), c.expected) << c.report;

  json events = app.report("events_before_reply").value_or(json());
  EXPECT_EQ(events["reply"], ok(500));
  EXPECT_EQ(events["seen"], 500) << "every event emitted before the reply reached the listener first";
  EXPECT_EQ(events["ordered"], true);

  json acl = app.report("acl").value_or(json());
  EXPECT_EQ(acl["plugin:window|set_title"], ok(nullptr));
  EXPECT_EQ(acl["title"], "set by page");
  EXPECT_EQ(acl["plugin:window|minimize"], ok(nullptr));
  for (const char* refused : {"plugin:dialog|save", "plugin:updater|check", "plugin:fs|read_file"})
    EXPECT_EQ(acl[refused], err(std::string("Command ") + refused + " not allowed by ACL")) << refused;
  json theme = app.report("theme").value_or(json());
  EXPECT_EQ(theme["reply"], ok(nullptr));
  EXPECT_EQ(theme["title"], "orvik 桌面指挥台（light）");
  EXPECT_TRUE(app.report("done"));
}

TEST(ContentPolicy, BlocksInlineScriptAndEvalAllowsWasmAndInlineStyle) {
  TempHome home;
  AppProcess app(kExe, window_test_env(home, scenario("csp")));
  json csp = app.report("csp").value_or(json());
  EXPECT_EQ(csp["inlineScriptRan"], false);
  EXPECT_EQ(csp["evalBlocked"], true);
  EXPECT_EQ(csp["functionBlocked"], true);
  EXPECT_EQ(csp["compiled"], ok(true));
  EXPECT_EQ(csp["streamed"], ok(true));
  EXPECT_EQ(csp["inlineStyleWidth"], "123px");
  EXPECT_EQ(csp["hasHeader"], true);
  EXPECT_EQ(csp["missing"], 404);
  EXPECT_EQ(csp["sameBytes"], true);
  EXPECT_EQ(csp["types"], json::parse(R"({"/index.html":"text/html","/main.js":"text/javascript",
      "/style.css":"text/css","/tiny.wasm":"application/wasm"})"));
}

TEST(ContentPolicy, LoopbackHttpOnly) {
  TempHome home;
  FakeBackend server;
  server.on("/ping", Answer::reply(200, "pong"));
  AppProcess app(kExe, window_test_env(home, scenario("loopback", {{"port", server.port()}})));
  json loopback = app.report("loopback").value_or(json());
  EXPECT_EQ(loopback["plain"], ok(true));
  EXPECT_EQ(loopback["otherRefused"], true);
  std::string violations = loopback["violations"].dump();
  EXPECT_NE(violations.find("connect-src http://127.0.0.2:" + std::to_string(server.port())), std::string::npos)
      << violations;
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST(AssetProtocol, ServesOnlyFilesDirectlyInsideTheAvatarFolder) {
  TempHome home;
  fs::path folder = home.config_home() / "cn.ravento.orvik.desktop" / "avatars-extra";
  write_file(folder / "mine.vrm", "glTF-mine");
  write_file(folder / "sub" / "deep.vrm", "glTF-deep");
  write_file(home.root() / "outside.vrm", "secret");
  fs::create_symlink(home.root() / "outside.vrm", folder / "link-out.vrm");
  fs::create_symlink(folder / "mine.vrm", folder / "link-in.vrm");
  // No one ever writes to it: opening it to read would wait for ever.
  ASSERT_EQ(::mkfifo((folder / "fifo.vrm").c_str(), 0600), 0);

  struct Case {
    const char* name;
    fs::path path;
    json status;
    const char* text;
  };
  const Case cases[] = {
      {"direct", folder / "mine.vrm", 200, "glTF-mine"},
      {"link_inside", folder / "link-in.vrm", 200, "glTF-mine"},
      {"subfolder", folder / "sub" / "deep.vrm", 403, ""},
      {"dotdot", folder.string() + "/../avatars-extra/../../../outside.vrm", 403, ""},
      {"link_out", folder / "link-out.vrm", 403, ""},
      {"outside", home.root() / "outside.vrm", 403, ""},
      {"folder_itself", folder, 403, ""},
      {"relative", "mine.vrm", 403, ""},
      {"missing", folder / "none.vrm", 403, ""},
      {"fifo", folder / "fifo.vrm", 403, ""},
  };
  json files = json::object();
  for (const Case& c : cases) files[c.name] = c.path.string();
  AppProcess app(kExe, window_test_env(home, scenario("assets", {{"files", files}})));
  json served = app.report("assets").value_or(json());
  for (const Case& c : cases) {
    EXPECT_EQ(served[c.name]["status"], c.status) << c.name;
    EXPECT_EQ(served[c.name]["text"], c.text) << c.name;
  }
  EXPECT_EQ(served["direct"]["type"], "model/gltf-binary");
}

TEST(Navigation, StaysOnTheAppOrigin) {
  TempHome home;
  FakeBackend server;
  AppProcess app(kExe, window_test_env(home, scenario("navigation", {{"port", server.port()}})));
  json navigation = app.report("navigation").value_or(json());
  EXPECT_EQ(navigation["still"], "orvik:");
  EXPECT_EQ(navigation["uri"], "orvik://localhost/index.html");
  EXPECT_TRUE(app.report("done"));
  EXPECT_EQ(server.requests().size(), 0u) << "neither the navigation nor the new window reached another origin";
}

TEST(StartUp, DiagnosticHashOnlyForExactlyOne) {
  struct Case {
    const char* value;
    const char* hash;
  };
  for (const Case& c : {Case{"1", "#diag"}, Case{"true", ""}, Case{" 1", ""}}) {
    TempHome home;
    auto env = window_test_env(home, scenario("diag", {{"expect", c.hash}}));
    env["ORVIK_DESKTOP_DIAG"] = c.value;
    AppProcess app(kExe, env);
    EXPECT_EQ(app.report("hash").value_or(json()), c.hash) << "ORVIK_DESKTOP_DIAG=" << c.value;
  }
}

TEST(StartUp, MissingDisplayExits101) {
  TempHome home;
  AppProcess app(kExe, window_test_env(home, scenario("idle")), {"DISPLAY", "WAYLAND_DISPLAY"});
  EXPECT_EQ(app.exit_code(), 101);
  EXPECT_NE(app.error_output().find("orvik desktop 启动失败"), std::string::npos) << app.error_output();
}

const std::string kSecondStartLine = "single-instance: 第二实例已拦截，已有主窗已唤起聚焦\n";

// The file's text once it has some (the first instance writes right after
// acknowledging the second start); empty when it never gets any.
std::string text_once_written(const fs::path& path) {
  std::string text;
  for (int i = 0; i < 500 && text.empty(); ++i) {
    std::ifstream in(path);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (text.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return text;
}

TEST(SingleInstance, SecondStartShowsTheHiddenWindowAndExitsWithoutOne) {
  TempHome home;
  auto env = window_test_env(home, scenario("secondStart"));
  AppProcess first(kExe, env);
  ASSERT_EQ(first.report("hidden").value_or(json())["visible"], false) << "hidden to the tray first";

  // Without a display the second start could not open a window at all.
  AppProcess second(kExe, env, {"DISPLAY", "WAYLAND_DISPLAY"});
  EXPECT_EQ(second.exit_code(), 0) << second.error_output();
  EXPECT_TRUE(second.reports().empty());

  EXPECT_EQ(text_once_written(home.tmp() / "murvane-deskhost.log"), kSecondStartLine);
  EXPECT_EQ(first.report("shown").value_or(json())["visible"], true) << "the second start brought the window back";
  struct stat st {};
  ASSERT_EQ(::stat((home.root() / "run" / "cn.ravento.orvik.desktop").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// The temporary folder shared with other users (sticky, writable by all) and
// no XDG_RUNTIME_DIR: what others planted there neither switches the guard
// off nor receives the shell log, which goes to a private folder instead.
TEST(SingleInstance, WhatOthersPlantInASharedTemporaryFolderIsNeverUsed) {
  enum class Plant { Nothing, Link, OthersFolder };
  struct Case {
    const char* name;
    Plant plant;
    const char* private_folder;  // under the TempHome root
  };
  const std::string identifier = "cn.ravento.orvik.desktop";
  const std::string usual = "shared/" + identifier + "-" + std::to_string(::geteuid());
  const Case cases[] = {
      {"nothing planted", Plant::Nothing, usual.c_str()},
      {"a link at the instance folder's name", Plant::Link, ".cache/cn.ravento.orvik.desktop"},
      {"a folder another user made at that name", Plant::OthersFolder, ".cache/cn.ravento.orvik.desktop"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.plant == Plant::OthersFolder && ::geteuid() != 0) {
      std::cout << "skipped without root (needs a folder of another user): " << c.name << "\n";
      continue;
    }
    TempHome home;
    fs::path shared = home.root() / "shared";
    fs::create_directories(shared);
    ::chmod(shared.c_str(), 01777);
    // Another user's link at the log's name, to a file of the victim's.
    write_file(home.root() / "victim.txt", "kept\n");
    fs::create_symlink(home.root() / "victim.txt", shared / "murvane-deskhost.log");
    fs::path planted = home.root() / usual;
    if (c.plant == Plant::Link) {
      fs::create_directories(home.root() / "elsewhere");
      fs::create_symlink(home.root() / "elsewhere", planted);
    } else if (c.plant == Plant::OthersFolder) {
      fs::create_directories(planted);
      ::chmod(planted.c_str(), 0777);
      ASSERT_EQ(::chown(planted.c_str(), 65534, 65534), 0);
    }
    auto env = window_test_env(home, scenario("secondStart"));
    env["TMPDIR"] = shared.string();
    env.erase("XDG_RUNTIME_DIR");
    AppProcess first(kExe, env, {"XDG_RUNTIME_DIR"});
    ASSERT_EQ(first.report("hidden").value_or(json())["visible"], false);
    AppProcess second(kExe, env, {"XDG_RUNTIME_DIR", "DISPLAY", "WAYLAND_DISPLAY"});
    EXPECT_EQ(second.exit_code(), 0) << "a second window: " << second.error_output();
    EXPECT_EQ(first.report("shown").value_or(json())["visible"], true);

    fs::path folder = home.root() / c.private_folder;
    EXPECT_EQ(text_once_written(folder / "murvane-deskhost.log"), kSecondStartLine);
    std::ifstream victim(home.root() / "victim.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(victim), std::istreambuf_iterator<char>()), "kept\n");
    struct stat st {};
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(fs::exists(folder / "instance.sock"));
    if (c.plant == Plant::Link) {
      EXPECT_TRUE(fs::is_empty(home.root() / "elsewhere")) << "nothing through the link";
    }
  }
}

// A same-user process that connects to the instance socket and drips bytes
// without ever ending its line: the window is never held by it, and a real
// second start is taken while the drip goes on.
TEST(SingleInstance, ADrippingHandOverNeverHoldsTheWindow) {
  TempHome home;
  auto env = window_test_env(home, scenario("secondStart"));
  AppProcess first(kExe, env);
  ASSERT_EQ(first.report("hidden").value_or(json())["visible"], false);

  fs::path socket_path = home.root() / "run" / "cn.ravento.orvik.desktop" / "instance.sock";
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socket_path.native().size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socket_path.c_str(), socket_path.native().size() + 1);
  ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  std::atomic<bool> stop{false};
  std::thread drip([&] {
    const std::string start = R"({"args":["drip"],"cwd":"/")";
    for (std::size_t i = 0; !stop; ++i) {
      char byte = i < start.size() ? start[i] : ' ';
      if (::send(fd, &byte, 1, MSG_NOSIGNAL) != 1) return;  // the console hung up
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  });

  AppProcess second(kExe, env, {"DISPLAY", "WAYLAND_DISPLAY"});
  EXPECT_EQ(second.exit_code(), 0) << second.error_output();
  EXPECT_EQ(first.report("shown").value_or(json())["visible"], true) << "the window waited on the drip";
  stop = true;
  drip.join();
  ::close(fd);
  EXPECT_EQ(text_once_written(home.tmp() / "murvane-deskhost.log"), kSecondStartLine) << "the drip counted as a start";
}

// The page started the real agent and a plan run (a worker in its tree);
// now the whole group is gone, none of it left a zombie, and the agent log
// tells the start and the stop.
void expect_agent_stopped(const TempHome& home, const json& report) {
  EXPECT_EQ(report["started"], ok({{"running", true}, {"port", 8860}})) << report;
  EXPECT_EQ(report["run"]["status"], 200) << report;
  EXPECT_NE(report["run"]["first"].get<std::string>().find("\"type\":\"tree\""), std::string::npos) << report;
  const json& tree = report["tree"]["ok"];
  ASSERT_TRUE(tree["pid"].is_number_integer()) << report;
  EXPECT_GE(tree["group"].size(), 2u) << "no worker in the agent's tree: " << report;
  EXPECT_EQ(processes_in_group(tree["pid"].get<pid_t>()), std::vector<pid_t>{}) << "left of the agent's tree";
  std::ifstream in(home.tmp() / "orvik-desktop-sidecar.log");
  std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  fs::path agent = fs::path(kExe).parent_path() / "sidecar" / "yaskel_server";
  EXPECT_EQ(log, "[sidecar] 已启动: " + agent.string() +
                     "（token 已注入）\n[sidecar] 就绪于端口 8860\n"
                     "[sidecar] 已退出并清理进程树\n");
}

TEST(WindowEvents, ResizeNoticeCloseToTrayShowAndFinalClose) {
  AgentPortsLock ports;
  TempHome home;
  AppProcess app(kExe, window_test_env(home, scenario("windowEvents")));
  EXPECT_EQ(app.report("notices").value_or(json()), json::array({false}));
  json hidden = app.report("after_close").value_or(json());
  EXPECT_EQ(hidden["exists"], true);
  EXPECT_EQ(hidden["visible"], false) << "minimizeToTray on: close hides the window";
  EXPECT_EQ(app.report("after_show").value_or(json())["visible"], true);
  json agent = app.report("closing").value_or(json());
  EXPECT_EQ(app.exit_code(), 0) << "minimizeToTray off: close ends the application";
  EXPECT_FALSE(app.report("done"));
  expect_agent_stopped(home, agent);
}

TEST(WindowEvents, TrayQuitStopsTheAgentAndEndsWithZero) {
  AgentPortsLock ports;
  TempHome home;
  AppProcess app(kExe, window_test_env(home, scenario("quit")));
  json agent = app.report("quitting").value_or(json());
  EXPECT_EQ(app.exit_code(), 0) << app.error_output();
  EXPECT_FALSE(app.report("done"));
  expect_agent_stopped(home, agent);
}

// Members of the group that still run; a zombie holds no port.
std::vector<pid_t> live_members(pid_t group) {
  std::vector<pid_t> live;
  for (pid_t member : processes_in_group(group))
    if (auto info = process_info(member); info && info->state != 'Z') live.push_back(member);
  return live;
}

// Ends, when it goes, what a failing check left of the agent `report`
// tells: such an agent holds the console's output open, which the console's
// reader waits on. Made after the console, so it goes first.
struct LeftOverAgent {
  const json& report;
  ~LeftOverAgent() {
    const json::json_pointer where("/tree/ok/pid");
    if (!report.contains(where) || !report[where].is_number_integer()) return;
    pid_t leader = report[where].get<pid_t>();
    if (!live_members(leader).empty()) ::kill(-leader, SIGKILL);
  }
};

TEST(WindowEvents, StopSignalsEndTheConsoleAsTrayQuitDoes) {
  for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(sigabbrev_np(signal_number));
    AgentPortsLock ports;
    TempHome home;
    AppProcess app(kExe, window_test_env(home, scenario("agentRunning")));
    json agent = app.report("agent_running").value_or(json());
    LeftOverAgent left{agent};
    app.send_signal(signal_number);
    EXPECT_EQ(app.exit_code(), 0);
    expect_agent_stopped(home, agent);
  }
}

// Whether a new agent could listen on `port` (as the agent binds).
bool port_free(std::uint16_t port) {
  try {
    LoopbackPort probe(LoopbackPort::Listen::no, port);
    return true;
  } catch (const std::runtime_error&) {
    return false;
  }
}

template <class Done>
bool within(std::chrono::seconds bound, Done done) {
  auto deadline = std::chrono::steady_clock::now() + bound;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

TEST(WindowEvents, TheAgentEndsWithAKilledConsoleAndTheNextConsoleStartsAFreshOne) {
  AgentPortsLock ports;
  TempHome home;
  json first;
  {
    AppProcess app(kExe, window_test_env(home, scenario("agentRunning")));
    first = app.report("agent_running").value_or(json());
    LeftOverAgent left{first};
    app.send_signal(SIGKILL);
    EXPECT_EQ(app.exit_code(), -1);
    ASSERT_EQ(first["started"], ok({{"running", true}, {"port", 8860}})) << first;
    ASSERT_GE(first["tree"]["ok"]["group"].size(), 2u) << "no worker in the agent's tree: " << first;
    pid_t leader = first["tree"]["ok"]["pid"].get<pid_t>();
    // Bounded for a loaded machine; the agent itself stops at once.
    EXPECT_TRUE(within(std::chrono::seconds(20), [&] { return live_members(leader).empty(); }))
        << "the agent's tree outlived the console";
  }
  EXPECT_TRUE(within(std::chrono::seconds(20), [] { return port_free(8860); })) << "8860 still taken";

  AppProcess next(kExe, window_test_env(home, scenario("agentRunning")));
  json second = next.report("agent_running").value_or(json());
  LeftOverAgent left{second};
  EXPECT_EQ(second["started"], ok({{"running", true}, {"port", 8860}})) << second;
  EXPECT_EQ(second["run"]["status"], 200) << "the agent does not take this console's token: " << second;
  ASSERT_TRUE(second["tree"]["ok"]["pid"].is_number_integer()) << "no agent started: " << second;
  EXPECT_NE(second["tree"]["ok"]["pid"], first["tree"]["ok"]["pid"]);
  next.send_signal(SIGTERM);
  EXPECT_EQ(next.exit_code(), 0);
}

TEST(Dialog, OpenAndSaveDialogsAnswered) {
  TempHome home;
  fs::path chosen = home.root() / "pick me.txt";
  write_file(chosen, "x");
  fs::path save_to = home.root() / "saved.md";
  AppProcess app(
      kExe, window_test_env(home, scenario("dialog", {{"path", chosen.string()}, {"savePath", save_to.string()}})));
  json dialog = app.report("dialog").value_or(json());
  EXPECT_EQ(dialog["picked"], ok(chosen.string()));
  EXPECT_EQ(dialog["echo"], ok("queued"));
  EXPECT_EQ(dialog["order"], json::array({"dialog", "echo"})) << "a call made while the dialog is open waits for it";
  EXPECT_EQ(app.report("pick_command").value_or(json()), ok(chosen.string())) << "dialog_pick_file on the real window";
  EXPECT_EQ(app.report("save").value_or(json()), ok(save_to.string())) << "save dialog asked from a worker";
}

// WebKit hands the page's messages over in a script context it makes for
// them and drops after some seconds idle. The page's standing request for
// events is answered some nine thousand times, with garbage collections
// between, and each load but the last ends with a wait longer than that,
// with only the standing request (and for 'reply' a call) waiting at the
// shell, and a reload. The console crashed at the end of such waits; it must
// hold up through all of them (scripts/test.sh runs this under
// AddressSanitizer too).
TEST(ScriptReplies, TheStandingRequestOutlastsCyclesCollectionsIdleContextsAndReloads) {
  struct Load {
    const char* end;
    json idle;  // what the page saw when the wait ended
  };
  const json echoed = {{"echoed", true}};
  const Load loads[] = {
      {"reload", echoed}, {"event", {{"echoed", true}, {"late", true}}},
      {"reload", echoed}, {"reply", {{"echoed", true}, {"late", true}, {"reply", ok("late")}}},
      {"reload", echoed}, {"none", nullptr},
  };
  constexpr int kCycles = 1500;
  json ends = json::array();
  for (const Load& l : loads) ends.push_back(l.end);
  ends.erase(ends.end() - 1);
  TempHome home;
  AppProcess app(kExe,
                 window_test_env(
                     home, scenario("standing",
                                    {{"cycles", kCycles}, {"collectEvery", 1000}, {"idleMs", 12000}, {"ends", ends}})));
  for (std::size_t i = 0; i < std::size(loads); ++i) {
    std::string load = std::to_string(i + 1);
    std::optional<json> cycled = app.report("load_" + load);
    ASSERT_TRUE(cycled) << "the console ended in load " << load << ":\n" << app.error_output();
    EXPECT_EQ(*cycled, json({{"seen", kCycles}, {"echoed", true}, {"end", loads[i].end}})) << "load " << load;
    if (!loads[i].idle.is_null()) {
      EXPECT_EQ(app.report("idle_" + load).value_or(json()), loads[i].idle) << "load " << load;
    }
  }
  EXPECT_TRUE(app.report("done"));
}

}  // namespace
}  // namespace orvik::test
