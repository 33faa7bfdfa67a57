// The real console window under Xvfb with the window-test page embedded.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
#include "support/session_bus.h"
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
  ConsoleHome home;
  AppProcess app(kExe, window_test_env(home, scenario("bridge")));

  json iface = app.report("interface").value_or(json());
  EXPECT_EQ(iface["frozen"], true);
  EXPECT_EQ(iface["keys"],
            json::parse(R"(["appVersion","convertFileSrc","invoke","listen","machineDrawing","paceEvents"])"));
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
  ConsoleHome home;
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
  ConsoleHome home;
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
  ConsoleHome home;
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
  ConsoleHome home;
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
    ConsoleHome home;
    auto env = window_test_env(home, scenario("diag", {{"expect", c.hash}}));
    env["ORVIK_DESKTOP_DIAG"] = c.value;
    AppProcess app(kExe, env);
    EXPECT_EQ(app.report("hash").value_or(json()), c.hash) << "ORVIK_DESKTOP_DIAG=" << c.value;
  }
}

// With no display a start can only hand over: with no console running on its
// bus, or with no bus at all, it ends as a start without a display does.
TEST(StartUp, MissingDisplayExits101) {
  enum class Bus { Own, None };
  for (Bus bus : {Bus::Own, Bus::None}) {
    SCOPED_TRACE(bus == Bus::Own ? "a bus with no console on it" : "no bus");
    ConsoleHome home;
    auto env = window_test_env(home, scenario("idle"));
    if (bus == Bus::None) env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + (home.root() / "no-bus").string();
    AppProcess app(kExe, env, {"DISPLAY", "WAYLAND_DISPLAY"});
    EXPECT_EQ(app.exit_code(), 101);
    EXPECT_NE(app.error_output().find("orvik desktop 启动失败"), std::string::npos) << app.error_output();
  }
}

const std::string kSecondStartText = "single-instance: 第二实例已拦截，已有主窗已唤起聚焦";
const std::string kSecondStartLine = kSecondStartText + "\n";
const std::string kIdentifier = "cn.ravento.orvik.desktop";
const std::string kObjectPath = "/cn/ravento/orvik/desktop";

// The file's text once it holds `lines` lines (the first instance writes
// right after taking the second start); what it holds when it never does.
std::string text_once_written(const fs::path& path, std::size_t lines = 1) {
  std::string text;
  for (int i = 0; i < 500; ++i) {
    std::ifstream in(path);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) >= lines) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return text;
}

// The second start hands its arguments and working folder over on the bus;
// the first brings its window back and writes the line to its log file and,
// through GLib's log in the console's domain, to GLib's own writer.
TEST(SingleInstance, SecondStartShowsTheHiddenWindowAndExitsWithoutOne) {
  ConsoleHome home;
  auto env = window_test_env(home, scenario("secondStart"));
  auto first_env = env;
  first_env["G_MESSAGES_DEBUG"] = kIdentifier;
  AppProcess first(kExe, first_env);
  ASSERT_EQ(first.report("hidden").value_or(json())["visible"], false) << "hidden to the tray first";

  BusWatch handed(home.bus_address(), "CommandLine");
  const fs::path folder = home.root() / "其他 folder";
  fs::create_directories(folder);
  // Without a display the second start could not open a window at all.
  AppProcess second(kExe, env, {"DISPLAY", "WAYLAND_DISPLAY"}, -1, {"--what", "第二"}, folder);
  EXPECT_EQ(second.exit_code(), 0) << second.error_output();
  EXPECT_TRUE(second.reports().empty());

  EXPECT_EQ(text_once_written(home.tmp() / "murvane-deskhost.log"), kSecondStartLine);
  EXPECT_EQ(first.report("shown").value_or(json())["visible"], true) << "the second start brought the window back";
  std::vector<std::string> calls = handed.calls(1);
  ASSERT_EQ(calls.size(), 1u);
  for (const std::string& part :
       {bytestring_text("--what") + ", " + bytestring_text("第二"), "'cwd': <" + bytestring_text(folder) + ">"})
    EXPECT_NE(calls[0].find(part), std::string::npos) << part << " not in " << calls[0];
  std::optional<std::string> glib_line = first.output_line(kSecondStartText);
  ASSERT_TRUE(glib_line);
  EXPECT_NE(glib_line->find(kIdentifier + "-INFO"), std::string::npos) << *glib_line;
}
// The temporary folder shared with other users (sticky, writable by all) and
// no XDG_RUNTIME_DIR: what others planted there neither keeps the second start
// from handing over nor receives the shell log, which goes to a private folder
// instead.
TEST(SingleInstance, WhatOthersPlantInASharedTemporaryFolderIsNeverUsed) {
  enum class Plant { Nothing, Link, OthersFolder };
  struct Case {
    const char* name;
    Plant plant;
    const char* private_folder;  // under the TempHome root
  };
  const std::string usual = "shared/" + kIdentifier + "-" + std::to_string(::geteuid());
  const Case cases[] = {
      {"nothing planted", Plant::Nothing, usual.c_str()},
      {"a link at the private folder's name", Plant::Link, ".cache/cn.ravento.orvik.desktop"},
      {"a folder another user made at that name", Plant::OthersFolder, ".cache/cn.ravento.orvik.desktop"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.plant == Plant::OthersFolder && ::geteuid() != 0) {
      std::cout << "skipped without root (needs a folder of another user): " << c.name << "\n";
      continue;
    }
    ConsoleHome home;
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
    if (c.plant == Plant::Link) {
      EXPECT_TRUE(fs::is_empty(home.root() / "elsewhere")) << "nothing through the link";
    }
  }
}

// What any caller on the bus may send the running console: files to open, an
// action it does not have, a hand-over with neither arguments nor a working
// folder, a launcher's activation. None ends it; the hand-over and the
// activation bring the window back, and a real second start still does after.
TEST(SingleInstance, WhatCallersOnTheBusSendNeverEndsTheConsole) {
  ConsoleHome home;
  auto env = window_test_env(home, scenario("secondStart", {{"rounds", 3}}));
  AppProcess first(kExe, env);
  ASSERT_EQ(first.report("hidden").value_or(json())["visible"], false);

  BusPeer caller(home.bus_address());
  auto call = [&](const char* interface, const char* method, const char* parameters) {
    return caller.call(kIdentifier, kObjectPath, interface, method, parameters);
  };
  EXPECT_NE(call("org.freedesktop.Application", "Open", "(['file:///etc/passwd'], @a{sv} {})")
                .find("org.freedesktop.DBus.Error.NotSupported"),
            std::string::npos);
  EXPECT_NE(call("org.freedesktop.Application", "ActivateAction", "('quit', @av [], @a{sv} {})")
                .find("org.freedesktop.DBus.Error.InvalidArgs"),
            std::string::npos);
  EXPECT_EQ(call("org.gtk.Application", "CommandLine", "(objectpath '/nowhere', @aay [], @a{sv} {})"), "(0,)");
  EXPECT_EQ(first.report("shown").value_or(json())["visible"], true) << "a hand-over with nothing in it";

  ASSERT_EQ(first.report("hidden2").value_or(json())["visible"], false);
  EXPECT_EQ(call("org.freedesktop.Application", "Activate", "(@a{sv} {},)"), "()");
  EXPECT_EQ(first.report("shown2").value_or(json())["visible"], true) << "a launcher's activation";

  ASSERT_EQ(first.report("hidden3").value_or(json())["visible"], false);
  AppProcess second(kExe, env, {"DISPLAY", "WAYLAND_DISPLAY"});
  EXPECT_EQ(second.exit_code(), 0) << second.error_output();
  EXPECT_EQ(first.report("shown3").value_or(json())["visible"], true);
  EXPECT_EQ(first.report("done"), json(true));
  EXPECT_EQ(text_once_written(home.tmp() / "murvane-deskhost.log", 3),
            kSecondStartLine + kSecondStartLine + kSecondStartLine);
}

// The console's name on the bus held by a program that is no console: the
// console starts on its own rather than not at all, and says nothing of it.
TEST(SingleInstance, ANameHeldByAnotherProgramStillLetsTheConsoleStart) {
  ConsoleHome home;
  BusPeer holder(home.bus_address());
  holder.own(kIdentifier);
  AppProcess app(kExe, window_test_env(home, scenario("idle")));
  EXPECT_EQ(app.report("ready"), json(true)) << app.error_output();
  app.send_signal(SIGTERM);
  EXPECT_EQ(app.exit_code(), 0);
  EXPECT_EQ(app.error_output().find("Failed to register"), std::string::npos) << app.error_output();
}

// Without a session bus (a bare X server) each start is a console of its own.
TEST(SingleInstance, WithoutASessionBusEveryStartIsAConsole) {
  ConsoleHome home;
  auto env = window_test_env(home, scenario("idle"));
  env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + (home.root() / "no-bus").string();
  AppProcess first(kExe, env);
  ASSERT_EQ(first.report("ready"), json(true)) << first.error_output();
  AppProcess second(kExe, env);
  EXPECT_EQ(second.report("ready"), json(true)) << second.error_output();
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
  ConsoleHome home;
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
  ConsoleHome home;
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
    ConsoleHome home;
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
  ConsoleHome home;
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
  ConsoleHome home;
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
  ConsoleHome home;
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
