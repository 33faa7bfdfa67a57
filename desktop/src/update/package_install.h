#pragma once
// The installer step on this system: the verified update is the console's
// Debian package, installed by the package manager over the package that
// installed the running console; once this process has ended, the
// installed console starts.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "update/installed_package.h"

namespace orvik {

// True for a Debian package (an ar archive that begins with debian-binary).
bool is_debian_package(std::string_view package);

// The form of a semantic version in Debian's order ("-" of a pre-release as "~").
std::string debian_version(std::string_view version);

// Whether this user administers the system.
enum class Privilege { administrator, user };

// What installs the package whose SHA-256 is `digest` over `installed`. For
// the system's packages, the console's installer beside it as root
// (through pkexec for a user): it takes the package on its standard input,
// copies it where only root may write and has apt install the copy when it
// has that digest; apt also installs what a new version newly depends on
// and refuses what it cannot satisfy before it unpacks anything. For a root
// of its own, which has no apt, dpkg reading it as /proc/self/fd/3: a
// descriptor has no name another process could put something else under.
// Each by its own path, with a fixed environment of their own.
std::vector<std::string> install_command(const InstalledPackage& installed, std::string_view digest,
                                         Privilege privilege);

// Installs `verified_package` (only a package whose signature has been
// verified may come here) over `installed`, unless the root it is installed
// in is one another user could change: the bytes sealed in memory, checked
// to be that package at `announced_version`, then handed to the package
// manager by descriptor (see install_command). Returns once that has ended;
// fails with the package manager's own words when it fails. Nothing is
// written to the temporary folder.
Status install_package(std::string_view verified_package, const InstalledPackage& installed,
                       std::string_view announced_version);

// Starts `program` once this process has ended (its single-instance guard
// let go), detached in a session of its own, with this process's
// environment and standard output and error and nothing else of it.
Status start_when_ended(const std::filesystem::path& program);

}  // namespace orvik
