#pragma once

#include "host/app.hpp"

namespace quillmap::shell {

// The setup step, run once on the main thread when the event loop is ready
// and the window "main" exists. Throws on failure.
void setup_app(host::App& app);

// Appends the Raviviz files among the program's arguments to OpenedFiles
// and lets the page reach them.
void append_startup_files(host::App& app);

}  // namespace quillmap::shell
