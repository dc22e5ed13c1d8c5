#pragma once

#include <string_view>

#include "host/app.hpp"

namespace quillmap::shell {

// How a command of the program is answered.
enum class Answered { MainThread, Task };

struct CommandSpec {
  std::string_view name;
  Answered answered;
};

// Every command of the program, in table order.
extern const CommandSpec kCommands[19];

// The table entry named exactly `name`, or null.
const CommandSpec* find_command(std::string_view name);

// The dispatcher of the program's own commands: runs main-thread commands
// at once and hands the others to the asynchronous runtime. Returns false
// for a name that is not a command of the program (the host then answers
// "Command {} not found").
bool app_invoke_handler(host::App& app, host::Invoke& call);

}  // namespace quillmap::shell
