/*
 * Locates, inspects and rebuilds Debian packages for the tests by running dpkg and dpkg-deb. A
 * command that fails throws with its output, so the helpers return only after success. To make a
 * next release, a package is unpacked, its version is overwritten in the programs and the control
 * file, and the tree is packed again and deleted.
 */
#include "package/console_package.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "build_settings.h"
#include "support/program_run.h"
#include "support/settings_env.h"

namespace orvik::test {

namespace fs = std::filesystem;

namespace {

ProgramRun must(const std::vector<std::string>& arguments) {
  ProgramRun ran = run_program(arguments);
  if (!ran.ok()) throw std::runtime_error(arguments.front() + " failed: " + ran.output);
  return ran;
}

std::string debian_architecture() {
  std::string arch = must({"dpkg", "--print-architecture"}).output;
  return arch.substr(0, arch.find('\n'));
}

std::string debian_version(std::string version) {
  // In Debian's ordering "~" sorts before the end of the text, so 1.2.0~beta comes before 1.2.0.
  for (char& c : version)
    if (c == '-') c = '~';
  return version;
}

}  // namespace

fs::path built_package(const std::string& name) {
  return fs::path(ORVIK_PACKAGES_DIR) /
         (name + "_" + debian_version(ORVIK_APP_VERSION) + "_" + debian_architecture() + ".deb");
}

std::string package_field(const fs::path& deb, const std::string& field) {
  std::string text = must({"dpkg-deb", "--field", deb.string(), field}).output;
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

std::vector<std::string> depended_on(const fs::path& deb) {
  std::vector<std::string> names;
  std::stringstream in(package_field(deb, "Depends"));
  std::string item;
  while (std::getline(in, item, ',')) {
    std::stringstream alternatives(item);
    std::string one;
    while (std::getline(alternatives, one, '|')) {
      // The first word is the bare name: "libc6 (>= 2.34)" gives "libc6".
      std::stringstream words(one);
      std::string name;
      words >> name;
      if (!name.empty()) names.push_back(name);
    }
  }
  return names;
}

void unpack_package(const fs::path& deb, const fs::path& folder) {
  must({"dpkg-deb", "--raw-extract", deb.string(), folder.string()});
}

std::string later_version_of_same_length(const std::string& version) {
  std::vector<std::string> numbers;
  std::stringstream in(version);
  std::string number;
  while (std::getline(in, number, '.')) numbers.push_back(number);
  // Works from the last number back: 1.2.9 skips the 9, since 10 is longer, and gives 1.3.9. With
  // 9.9.9 no number fits and the function throws.
  for (auto it = numbers.rbegin(); it != numbers.rend(); ++it) {
    std::string raised = std::to_string(std::stoul(*it) + 1);
    if (raised.size() != it->size()) continue;
    *it = raised;
    std::string out;
    for (const auto& n : numbers) out += (out.empty() ? "" : ".") + n;
    return out;
  }
  throw std::runtime_error("no later version of the length of " + version);
}

fs::path next_release(const fs::path& deb, const fs::path& folder, const std::string& next) {
  const std::string current = ORVIK_APP_VERSION;
  // Equal length lets the text be overwritten inside binaries without shifting any byte after it.
  if (next.size() != current.size()) throw std::runtime_error(next + " is not as long as " + current);
  const fs::path tree = folder / "next-release";
  unpack_package(deb, tree);
  // A C string of the version, whole: the text ends there.
  const std::string from(current.c_str(), current.size() + 1), to(next.c_str(), next.size() + 1);
  int raised = 0;
  for (const auto& entry : fs::recursive_directory_iterator(tree / "usr/lib")) {
    // is_regular_file() follows links, so links are excluded separately.
    if (!entry.is_regular_file() || entry.is_symlink()) continue;
    std::string bytes = read_text(entry.path());
    // Since `from` includes the terminating NUL, a longer string that ends in the version matches
    // too, but one that merely continues after it does not.
    for (std::size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + to.size())) {
      bytes.replace(at, from.size(), to);
      ++raised;
    }
    // The temporary stream closes at the end of the statement, so the bytes are written out before
    // dpkg-deb packs the tree.
    std::ofstream(entry.path(), std::ios::binary | std::ios::trunc) << bytes;
  }
  if (raised == 0) throw std::runtime_error("the programs of " + deb.string() + " carry no version text " + current);
  const fs::path control = tree / "DEBIAN/control";
  std::string text = read_text(control);
  // The leading newline ties the match to the start of a line, so a field whose name merely ends
  // in "Version" is not taken.
  const std::string field = "\nVersion: " + debian_version(current) + "\n";
  auto at = text.find(field);
  if (at == std::string::npos) throw std::runtime_error("the control file names no version " + current);
  text.replace(at, field.size(), "\nVersion: " + debian_version(next) + "\n");
  std::ofstream(control, std::ios::trunc) << text;
  fs::path out = folder / ("orvik-desktop_" + debian_version(next) + ".deb");
  // Records root as the owner of the packed files, whichever user unpacked the tree.
  must({"dpkg-deb", "--root-owner-group", "--build", tree.string(), out.string()});
  fs::remove_all(tree);
  return out;
}

}  // namespace orvik::test
