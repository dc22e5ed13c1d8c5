#pragma once

#include <memory>
#include <vector>

#include "host/plugin.hpp"

namespace quillmap::shell {

// The host plugins of the program, in the order they are registered: the
// single-instance guard first, the navigation guard after the plugins whose
// page scripts it must not stop, the host's core plugins for the page last.
std::vector<std::unique_ptr<host::Plugin>> program_plugins();

}  // namespace quillmap::shell
