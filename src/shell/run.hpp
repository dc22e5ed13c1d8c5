#pragma once

#include "host/app.hpp"

namespace quillmap::shell {

// The program: assembles the application and runs it until it ends.
// Returns the process exit code.
int run(int argc, char** argv);

// The run-event callback: on the final exit event, stops a bridge that is
// still running. Every other event is ignored.
void handle_run_event(host::App& app, const host::RunEvent& event);

}  // namespace quillmap::shell
