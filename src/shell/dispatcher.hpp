#pragma once

#include <span>
#include <string_view>
#include <variant>

#include "host/app.hpp"
#include "shell/commands/handler.hpp"

namespace quillmap::shell {

// How a command of the program is answered.
enum class Answered { MainThread, Task };

// One command of the program: its name, how it is answered, and the
// handler that answers it (a MainThreadHandler for Answered::MainThread, a
// TaskHandler for Answered::Task; the build checks that they agree).
struct CommandSpec {
  std::string_view name;
  Answered answered;
  std::variant<MainThreadHandler, TaskHandler> handler;
};

// Every command of the program, in table order. A new command is one row
// here and its handler in the file of its capability under shell/commands/.
extern const std::span<const CommandSpec> kCommands;

// The table entry named exactly `name`, or null.
const CommandSpec* find_command(std::string_view name);

// The dispatcher of the program's own commands: runs main-thread commands
// at once and hands the others to the asynchronous runtime. Returns false
// for a name that is not a command of the program (the host then answers
// "Command {} not found").
bool app_invoke_handler(host::App& app, host::Invoke& call);

}  // namespace quillmap::shell
