#pragma once
// The installer step on this system: the verified package is an executable
// (an ELF program or a "#!" script) that installs the release and starts it.
#include <string_view>

#include "core/result.h"

namespace orvik {

// True for the package kinds launch_installer can start.
bool is_installer_package(std::string_view package);

// Writes `verified_package` to an owner-only executable file in the
// temporary folder and starts it in a session of its own, detached from this
// process, with no arguments, its standard streams on /dev/null and no other
// descriptor of this process. Only a package whose signature has been
// verified may come here.
Status launch_installer(std::string_view verified_package);

}  // namespace orvik
