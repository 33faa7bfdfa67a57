/*
 * Gives a test its own dpkg root and builds small packages to put in it. The constructor lays out
 * an empty database, know_installed can seed it with entries from the system's, and install and
 * remove then run the real dpkg against it. version_of asks dpkg-query, while installed_paths
 * walks the folder itself, so a test can compare what dpkg records with what is on disk.
 */
#include "support/debian_root.h"

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace orvik::test {

namespace fs = std::filesystem;

DebianRoot::DebianRoot(const fs::path& parent)
    : folder_(parent.empty() ? TempDir("orvik-debian-root") : TempDir("orvik-debian-root", parent)) {
  for (const char* folder : {"var/lib/dpkg/info", "var/lib/dpkg/updates", "var/log"})
    fs::create_directories(path() / folder);
  // Opening the stream creates the file, and an empty status file means that no package is
  // installed.
  std::ofstream(path() / "var/lib/dpkg/status");
}

void DebianRoot::know_installed(const std::vector<std::string>& packages) const {
  std::ifstream system("/var/lib/dpkg/status");
  std::stringstream all;
  all << system.rdbuf();
  // Opened to append, so entries from earlier calls and from dpkg itself stay.
  std::ofstream status(path() / "var/lib/dpkg/status", std::ios::app);
  // Entries are separated by an empty line.
  std::string text = all.str(), entry;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find("\n\n", at);
    // The entry runs up to the blank line, and the next starts two characters after its first
    // newline; without a blank line the rest of the text is the last entry.
    entry = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? text.size() : end + 2;
    // The newline after the name makes the match exact: "libc6" does not pick up "libc6-dev".
    // Packages the system knows but has not fully installed are passed over.
    for (const auto& name : packages)
      if (entry.starts_with("Package: " + name + "\n") &&
          entry.find("\nStatus: install ok installed\n") != std::string::npos)
        status << entry << "\n\n";
  }
}

// dpkg into this root, as whoever runs the test: a root of one's own needs no administrator.
ProgramRun DebianRoot::dpkg(const std::vector<std::string>& action) const {
  std::vector<std::string> command = {"dpkg", "--root=" + path().string(),
                                      "--log=" + (path() / "var/log/dpkg.log").string()};
  // dpkg refuses to install or remove as an ordinary user without this option.
  if (::geteuid() != 0) command.push_back("--force-not-root");
  command.insert(command.end(), action.begin(), action.end());
  return run_program(command);
}

ProgramRun DebianRoot::install(const fs::path& deb) const { return dpkg({"--install", deb.string()}); }

// Purging also drops the configuration files and the status entry that a plain removal would keep.
ProgramRun DebianRoot::remove(const std::string& name) const { return dpkg({"--purge", name}); }

std::optional<std::string> DebianRoot::version_of(const std::string& name) const {
  ProgramRun ran = run_program({"dpkg-query", "--admindir=" + (path() / "var/lib/dpkg").string(), "--show",
                                "--showformat=${db:Status-Abbrev}${Version}", name});
  // The status abbreviation is three characters wide, so "ii 0.6.38" passes the test and gives
  // "0.6.38". A package removed with its configuration kept starts with "rc" and counts as not
  // installed.
  if (!ran.ok() || !ran.output.starts_with("ii ")) return std::nullopt;
  return ran.output.substr(3);
}

std::vector<fs::path> DebianRoot::installed_paths() const {
  std::vector<fs::path> out;
  for (auto it = fs::recursive_directory_iterator(path()); it != fs::recursive_directory_iterator(); ++it) {
    fs::path relative = it->path().lexically_relative(path());
    // Skipping a folder here does not stop the walk from entering it, so a package's own files
    // under var/lib are still listed.
    if (relative == "var" || relative == "var/lib" || relative == "var/log" ||
        relative.string().starts_with("var/lib/dpkg") || relative.string().starts_with("var/log/dpkg")) {
      continue;
    }
    out.push_back(relative);
  }
  return out;
}

fs::path make_package(const fs::path& folder, std::string_view control,
                      const std::map<std::string, std::string>& files) {
  // The counter gives each call in this process its own names, such as package-tree-1 and
  // package-1.deb, so several packages can be built in one folder.
  static int made = 0;
  fs::path tree = folder / ("package-tree-" + std::to_string(++made));
  fs::create_directories(tree / "DEBIAN");
  std::ofstream(tree / "DEBIAN/control") << control;
  for (const auto& [name, content] : files) {
    fs::path file = tree / name;
    fs::create_directories(file.parent_path());
    // The temporary stream closes at the end of this statement, so the content is on file before
    // the mode is set and dpkg-deb reads it.
    std::ofstream(file, std::ios::binary) << content;
    // The mode is set outright, 0644 or 0755 with the execute bits, so the umask of the test run
    // does not show in the package.
    fs::perms mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read;
    if (name.starts_with("usr/lib/") || name.starts_with("usr/bin/") || name.starts_with("DEBIAN/"))
      mode |= fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    fs::permissions(file, mode);
  }
  fs::path deb = folder / ("package-" + std::to_string(made) + ".deb");
  // Records root as owner of the packaged files, whoever runs the test.
  ProgramRun built = run_program({"dpkg-deb", "--root-owner-group", "--build", tree.string(), deb.string()});
  if (!built.ok()) throw std::runtime_error("dpkg-deb could not build " + deb.string() + ": " + built.output);
  fs::remove_all(tree);
  return deb;
}

}  // namespace orvik::test
