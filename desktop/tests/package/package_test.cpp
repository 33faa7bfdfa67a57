// The console's Debian packages as Debian and a person meet them: checked by
// lintian, desktop-file-validate and appstreamcli; installed into a root of
// the test's own (dpkg --root, beside the system's status of what they
// depend on), started from the desktop entry under the test's display,
// answering their version, starting the local agent from where it was
// installed, and removed without a trace; and updated by the console itself
// to the next release, which then starts.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "build_settings.h"
#include "package/console_package.h"
#include "support/agent_ports_lock.h"
#include "support/debian_root.h"
#include "support/fake_backend.h"
#include "support/minisign_signer.h"
#include "support/page_driver.h"
#include "support/settings_env.h"
#include "support/temp_dir.h"
#include "support/x_window_class.h"

namespace orvik::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const std::string kConsole = "orvik-desktop";
const std::string kService = "orvik-interview-service";
const std::string kId = ORVIK_APP_IDENTIFIER;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The value of `key` in the [Desktop Entry] group of a desktop entry.
std::string entry_value(const fs::path& entry, const std::string& key) {
  for (const auto& line : lines_of(read_text(entry)))
    if (line.starts_with(key + "=")) return line.substr(key.size() + 1);
  return "";
}

// A root with both packages installed, beside the system's status of what they depend on.
struct InstalledRoot {
  explicit InstalledRoot(const fs::path& parent = {}) : root(parent) {
    std::vector<std::string> needed = depended_on(built_package(kConsole));
    auto service = depended_on(built_package(kService));
    needed.insert(needed.end(), service.begin(), service.end());
    root.know_installed(needed);
  }
  DebianRoot root;
};

TEST(DebianPackage, IsCleanOfLintianErrorsAndItsDesktopDataValidates) {
  ProgramRun lintian = run_program(
      {"lintian", "--tag-display-limit", "0", built_package(kConsole).string(), built_package(kService).string()});
  std::vector<std::string> errors;
  for (const auto& line : lines_of(lintian.output))
    if (line.starts_with("E: ")) errors.push_back(line);
  EXPECT_EQ(errors, std::vector<std::string>{}) << lintian.output;

  TempDir tree("orvik-package-tree");
  unpack_package(built_package(kConsole), tree.path());
  const fs::path entry = tree.path() / "usr/share/applications" / (kId + ".desktop");
  ProgramRun entry_check = run_program({"desktop-file-validate", entry.string()});
  EXPECT_TRUE(entry_check.ok() && entry_check.output.empty()) << entry_check.output;
  ProgramRun metainfo = run_program({"appstreamcli", "validate", "--no-net",
                                     (tree.path() / "usr/share/metainfo" / (kId + ".metainfo.xml")).string()});
  EXPECT_TRUE(metainfo.ok()) << metainfo.output;
  // The metadata, the desktop entry and the icons together, as a software centre reads them.
  ProgramRun together = run_program({"appstreamcli", "validate-tree", "--no-net", tree.path().string()});
  EXPECT_TRUE(together.ok()) << together.output;
}

// Runs of white space as one blank, as a reader of a rendered page meets them.
std::string collapsed(const std::string& text) { return std::regex_replace(text, std::regex("\\s+"), " "); }

// What `man` shows of each program's page: found where man looks, Debian's
// checks clean, named for its program in its whatis line, and holding its
// usage line and every entry (an option, a variable, a file) of the usage
// text it was made from: what a service prints for --help, or the console's
// own text (it reads no arguments).
TEST(DebianPackage, EachProgramHasTheManualPageOfItsUsage) {
  ProgramRun lintian = run_program({"lintian", "--display-info", "--tag-display-limit", "0",
                                    built_package(kConsole).string(), built_package(kService).string()});
  for (const auto& line : lines_of(lintian.output))
    EXPECT_FALSE(std::regex_search(line, std::regex("manual-page|manpage|groff"))) << line;

  struct Page {
    std::string package;
    std::string program;
    std::string installed;  // where its program is, in the package
  };
  const Page pages[] = {{kConsole, kConsole, "usr/lib/orvik/orvik-desktop"},
                        {kConsole, "yaskel_server", "usr/lib/orvik/sidecar/yaskel_server"},
                        {kService, kService, "usr/bin/orvik-interview-service"}};
  for (const Page& page : pages) {
    SCOPED_TRACE(page.program);
    TempDir tree("orvik-package-tree");
    unpack_package(built_package(page.package), tree.path());
    const fs::path man = tree.path() / "usr/share/man";
    ProgramRun found = run_program({"man", "--manpath", man.string(), "--where", "1", page.program});
    ASSERT_TRUE(found.ok()) << found.output;
    EXPECT_EQ(found.output, (man / "man1" / (page.program + ".1.gz")).string() + "\n");
    ProgramRun shown = run_program({"env", "LC_ALL=C.UTF-8", "MANWIDTH=1000", "man", "-E", "UTF-8", "-l",
                                    (man / "man1" / (page.program + ".1.gz")).string()});
    ASSERT_TRUE(shown.ok()) << shown.output;
    const std::string text = collapsed(shown.output);
    EXPECT_NE(text.find(" NAME " + page.program + " - "), std::string::npos) << shown.output;

    std::string usage;
    if (page.program == kConsole) {
      usage = read_text(ORVIK_CONSOLE_USAGE);
    } else {
      ProgramRun help = run_program({(tree.path() / page.installed).string(), "--help"});
      ASSERT_TRUE(help.ok()) << help.output;
      usage = help.output;
    }
    const std::vector<std::string> lines = lines_of(usage);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(text.find(" SYNOPSIS " + collapsed(lines[0].substr(lines[0].find(' ') + 1))), std::string::npos)
        << shown.output;
    // Each entry: a term, then its description after two blanks or on the
    // lines below it, indented further.
    std::vector<std::pair<std::string, std::string>> entries;
    for (const std::string& line : lines) {
      std::smatch entry;
      if (line.starts_with("   ") && !entries.empty()) {
        entries.back().second += line;
      } else if (std::regex_match(line, entry, std::regex("  (\\S(?:.*?\\S)?)(?: {2,}(\\S.*))?"))) {
        entries.emplace_back(entry[1], entry[2]);
      }
    }
    EXPECT_GE(entries.size(), 2u) << usage;
    for (const auto& [term, description] : entries) {
      std::string said = collapsed(description);
      if (said.starts_with(' ')) said.erase(0, 1);
      EXPECT_NE(text.find(" " + term + " " + said + " "), std::string::npos) << term << "\n" << shown.output;
    }
  }
}

TEST(DebianPackage, DependsOnTheLibrariesItsProgramsLinkAndNothingToBuildOrTest) {
  const std::regex for_building(
      "(-dev|-dbg)$|^(gcc|g\\+\\+|clang|cmake|ninja-build|build-essential|nodejs|npm|"
      "chromium|googletest|libgtest|libgmock|libbenchmark|lintian|xvfb)");
  for (const auto& name : {kConsole, kService}) {
    SCOPED_TRACE(name);
    const fs::path deb = built_package(name);
    std::vector<std::string> depends = depended_on(deb);
    for (const auto& dep : depends) EXPECT_FALSE(std::regex_search(dep, for_building)) << dep;
    // Every library a program of the package links comes with a package it names.
    TempDir tree("orvik-package-tree");
    unpack_package(deb, tree.path());
    for (const auto& entry : fs::recursive_directory_iterator(tree.path() / "usr")) {
      if (!entry.is_regular_file() || entry.is_symlink() ||
          read_text(entry.path()).substr(0, 4) !=
              "\x7f"
              "ELF")
        continue;
      ProgramRun linked = run_program({"objdump", "--private-headers", entry.path().string()});
      ProgramRun found = run_program({"ldd", entry.path().string()});
      ASSERT_TRUE(linked.ok() && found.ok()) << linked.output << found.output;
      for (const auto& line : lines_of(linked.output)) {
        std::smatch needed;
        if (!std::regex_search(line, needed, std::regex("^ +NEEDED +(\\S+)"))) continue;
        std::smatch where;
        const std::string soname = needed[1];
        ASSERT_TRUE(std::regex_search(
            found.output, where,
            std::regex("\\s" + std::regex_replace(soname, std::regex("[.+]"), "\\$&") + " => (\\S+)")))
            << soname;
        // dpkg knows a library by the path its package gave it, which the
        // merged /usr may show under another name.
        const std::string library = where[1];
        ProgramRun owner = run_program({"dpkg", "--search", library});
        if (!owner.ok() && library.starts_with("/usr/")) owner = run_program({"dpkg", "--search", library.substr(4)});
        if (!owner.ok()) owner = run_program({"dpkg", "--search", "/usr" + library});
        ASSERT_TRUE(owner.ok()) << library << ": " << owner.output;
        const std::string package = owner.output.substr(0, owner.output.find(':'));
        EXPECT_NE(std::find(depends.begin(), depends.end(), package), depends.end())
            << entry.path().filename() << " links " << soname << " of " << package;
      }
    }
  }
  // GTK's translations, which the console's save dialog speaks (Chinese where the locale names no language).
  ProgramRun translations = run_program({"dpkg", "--search", "/usr/share/locale/zh_CN/LC_MESSAGES/gtk30.mo"});
  ASSERT_TRUE(translations.ok()) << translations.output;
  const std::string holder = translations.output.substr(0, translations.output.find(':'));
  std::vector<std::string> console = depended_on(built_package(kConsole));
  EXPECT_NE(std::find(console.begin(), console.end(), holder), console.end()) << holder;
}

TEST(InstalledPackage, StartsFromItsDesktopEntryAnswersItsVersionAndLeavesNothingWhenRemoved) {
  TempHome home;
  InstalledRoot installed;
  const fs::path root = installed.root.path();
  for (const auto& name : {kConsole, kService}) {
    ProgramRun put = installed.root.install(built_package(name));
    ASSERT_TRUE(put.ok()) << put.output;
    EXPECT_EQ(installed.root.version_of(name), std::string(ORVIK_APP_VERSION));
  }
  // Where the system looks for each part.
  const std::vector<std::string> places = {"usr/bin/orvik-desktop",
                                           "usr/lib/orvik/orvik-desktop",
                                           "usr/lib/orvik/install-update",
                                           "usr/lib/orvik/sidecar/yaskel_server",
                                           "usr/bin/orvik-interview-service",
                                           "usr/share/applications/" + kId + ".desktop",
                                           "usr/share/metainfo/" + kId + ".metainfo.xml",
                                           "usr/share/icons/hicolor/48x48/apps/" + kId + ".png",
                                           "usr/share/icons/hicolor/128x128/apps/" + kId + ".png",
                                           "usr/share/icons/hicolor/256x256/apps/" + kId + ".png",
                                           "usr/share/icons/hicolor/scalable/apps/" + kId + ".svg",
                                           "usr/share/doc/orvik-desktop/copyright",
                                           "usr/share/man/man1/orvik-desktop.1.gz",
                                           "usr/share/man/man1/yaskel_server.1.gz",
                                           "usr/share/man/man1/orvik-interview-service.1.gz"};
  for (const auto& place : places) EXPECT_TRUE(fs::exists(root / place)) << place;
  const fs::path entry = root / "usr/share/applications" / (kId + ".desktop");
  EXPECT_EQ(entry_value(entry, "StartupWMClass"), kId);
  EXPECT_EQ(entry_value(entry, "Icon"), kId);
  ProgramRun service = run_program({(root / "usr/bin" / kService).string(), "--version"});
  EXPECT_EQ(service.output, kService + " " + ORVIK_APP_VERSION + "\n");

  {
    AgentPortsLock ports;
    // What the desktop starts: the entry's program, on the root's own path.
    PageDriver page({.home = &home,
                     .program = root / "usr/bin" / entry_value(entry, "Exec"),
                     .driver = ConsoleStart::Driver::Preloaded});
    EXPECT_EQ(page.wait_for("document.querySelector('[data-testid=orvd-version-badge]')?.textContent"),
              "v" ORVIK_APP_VERSION);
    const std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    EXPECT_EQ(window_classes(display, page.console_pid()),
              (std::vector<std::pair<std::string, std::string>>{{kId, kId}}));
    // The local agent from the sidecar folder beside the installed console.
    // (It waits up to 30 s for the agent to answer.)
    Result<json> started =
        page.try_eval("return await window.__ORVIK_DESKHOST__.invoke('sidecar_start');", std::chrono::seconds(60));
    std::string agent_log = read_text(home.tmp() / "orvik-desktop-sidecar.log");
    ASSERT_TRUE(started.ok()) << started.error() << "\n" << agent_log;
    EXPECT_EQ(started->value("running", false), true) << started->dump() << "\n" << agent_log;
    page.eval("return await window.__ORVIK_DESKHOST__.invoke('sidecar_kill');");
    EXPECT_NE(agent_log.find("[sidecar] 已启动: " + (root / "usr/lib/orvik/sidecar/yaskel_server").string()),
              std::string::npos)
        << agent_log;
    page.screenshot("installed-package");
    page.expect_no_problems();
  }

  for (const auto& name : {kService, kConsole}) {
    ProgramRun gone = installed.root.remove(name);
    ASSERT_TRUE(gone.ok()) << gone.output;
    EXPECT_EQ(installed.root.version_of(name), std::nullopt);
  }
  EXPECT_EQ(installed.root.installed_paths(), std::vector<fs::path>{});
}

TEST(InstalledPackage, UpdatesToTheNextReleaseAndStartsIt) {
  TempHome home;
  InstalledRoot installed(home.root());
  const fs::path root = installed.root.path();
  ProgramRun put = installed.root.install(built_package(kConsole));
  ASSERT_TRUE(put.ok()) << put.output;
  const fs::path console = root / "usr/lib/orvik/orvik-desktop";

  const std::string next = later_version_of_same_length(ORVIK_APP_VERSION);
  TempDir made("orvik-next-release");
  const std::string package = read_text(next_release(built_package(kConsole), made.path(), next));
  MinisignSigner signer;
  FakeBackend server;
  server.on("/pkg", Answer::reply(200, package));
  server.on("/desktop/latest.json",
            Answer::json(200, {{"version", next},
                               {"notes", "新版说明"},
                               {"pub_date", "2026-12-24T08:00:00Z"},
                               {"platforms",
                                {{"linux-x86_64-deb",
                                  {{"url", server.base_url() + "/pkg"},
                                   {"signature", signer.sign_base64(package, "timestamp:1\tversion:" + next)}}}}}}));

  // The console that installs the update is the driven build, given the
  // test's update service and key, over the console installed in the root.
  PageDriver page({.env = {{"ORVIK_TEST_UPDATE_ENDPOINT", server.base_url() + "/desktop/latest.json"},
                           {"ORVIK_TEST_UPDATE_KEY", signer.public_key_base64()},
                           {"ORVIK_TEST_UPDATE_PROGRAM", console.string()}},
                   .home = &home,
                   .restarts = true});
  const pid_t first = page.console_pid();
  // The page asks for updates a while after its start.
  EXPECT_EQ(
      page.wait_for("document.querySelector('[data-testid=orvd-update-badge]')?.textContent", std::chrono::seconds(60)),
      "🚀 新版本 v" + next + " — 点击更新");
  page.click("[data-testid=orvd-update-badge]");
  page.follow_restart();

  EXPECT_EQ(installed.root.version_of(kConsole), next);
  EXPECT_NE(page.console_pid(), first);
  EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(page.console_pid()) + "/exe"), console);
  EXPECT_EQ(page.wait_for("document.querySelector('[data-testid=orvd-version-badge]')?.textContent"), "v" + next);
  page.screenshot("updated-package");
  page.expect_no_problems();
  // Nothing of the download is left in the temporary folder.
  for (const auto& entry : fs::directory_iterator(home.tmp()))
    EXPECT_FALSE(entry.path().filename().string().starts_with("orvik-update-")) << entry.path();
}

}  // namespace
}  // namespace orvik::test
