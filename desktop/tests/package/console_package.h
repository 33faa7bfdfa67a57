#pragma once
// The Debian packages this build made (the PackageBuild test makes them
// with CPack), what they hold and what they depend on.
#include <filesystem>
#include <string>
#include <vector>

namespace orvik::test {

// build/<preset>/packages/<name>_<version>_<arch>.deb of this build.
std::filesystem::path built_package(const std::string& name);

// A control field of a package ("Depends": its text).
std::string package_field(const std::filesystem::path& deb, const std::string& field);

// The names of the packages its Depends line names (alternatives included).
std::vector<std::string> depended_on(const std::filesystem::path& deb);

// The package's files unpacked into `folder` (its control files in DEBIAN).
void unpack_package(const std::filesystem::path& deb, const std::filesystem::path& folder);

// The next release of the console's package, made from `deb` in `folder`:
// the same programs with the version they carry (wherever they hold its
// text) raised to `next`, which must be as long, and its control file's
// version the same.
std::filesystem::path next_release(const std::filesystem::path& deb, const std::filesystem::path& folder,
                                   const std::string& next);

// A later version than `version` of the same length: the last of its
// numbers that grows without a digit more, raised by one.
std::string later_version_of_same_length(const std::string& version);

}  // namespace orvik::test
