#pragma once

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

#include "host/app.hpp"
#include "host/command_args.hpp"
#include "runtime/command_error.hpp"

namespace quillmap::shell {

// The two kinds of command handler. Each reads its arguments in the order
// the command lists them (the first unusable one is the error the page
// sees) and returns the command's JSON result or throws ArgError or
// CommandError.
//
// Answered on the main thread, at once; may touch GTK.
using MainThreadHandler = nlohmann::json (*)(host::App& app, const host::CommandArgs& args);
// Answered by a task on the asynchronous runtime; must not touch GTK. Its
// result keeps the order of its objects' keys (records list their fields in
// declared order); a plain nlohmann::json converts to it.
using TaskHandler = boost::asio::awaitable<nlohmann::ordered_json> (*)(host::App& app, const host::CommandArgs& args);

// The answer of a command whose subsystem is still to come.
[[noreturn]] inline void not_implemented(std::string_view command) {
  throw runtime::CommandError("Not implemented yet: " + std::string(command));
}

}  // namespace quillmap::shell
