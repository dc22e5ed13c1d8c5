#pragma once

#include <string>
#include <vector>

#include "host/app.hpp"

namespace quillmap::shell {

// The arguments after the first (the program) that name an existing entry
// of the file system, of any kind, as written and in order.
std::vector<std::string> collect_existing_paths(const std::vector<std::string>& args);

// The paths whose last component has the extension mmd or raviviz in any
// letter case and which are valid UTF-8, in order and unchanged otherwise.
std::vector<std::string> filter_raviviz_paths(const std::vector<std::string>& paths);

// The arguments of a later launch with every relative one after the first
// made absolute against that launch's working directory `cwd`.
std::vector<std::string> absolute_arguments(const std::vector<std::string>& args, const std::string& cwd);

// Lets the page reach the Raviviz files named on a command line, as it may
// reach files the user drops on the window (relative ones taken against our
// working folder).
void allow_opened_files(host::App& app, const std::vector<std::string>& paths);

// A later launch handed over its arguments (program first) and working
// directory: focuses the window "main" and sends the Raviviz files among
// them to the page as "open-files".
void handle_second_instance(host::App& app, const std::vector<std::string>& args, const std::string& cwd);

}  // namespace quillmap::shell
