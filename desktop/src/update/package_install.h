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

// What installs the package `file` over `installed`: apt for the system's
// packages, which also installs what a new version newly depends on and
// refuses what it cannot satisfy before it unpacks anything (through pkexec
// for a user); dpkg for a root of its own, which has no apt.
std::vector<std::string> install_command(const InstalledPackage& installed, const std::filesystem::path& file,
                                         Privilege privilege);

// Installs `verified_package` (only a package whose signature has been
// verified may come here) over `installed`: written owner-only to a private
// folder of the temporary folder (as data, never run from there), checked to
// be that package at `announced_version`, then installed: by apt into the
// system, through pkexec when this user is not its administrator; by dpkg
// into a root of its own. Returns once that has ended; fails with the
// package manager's own words when it fails. Nothing is left in the
// temporary folder.
Status install_package(std::string_view verified_package, const InstalledPackage& installed,
                       std::string_view announced_version);

// Starts `program` once this process has ended (its single-instance guard
// let go), detached in a session of its own, with this process's
// environment and standard output and error and nothing else of it.
Status start_when_ended(const std::filesystem::path& program);

}  // namespace orvik
