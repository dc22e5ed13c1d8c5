#pragma once

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include <string_view>

#include "host/app.hpp"
#include "shell/command_args.hpp"

namespace quillmap::shell {

// Reads the arguments of task command `name` in table order and runs it on
// the asynchronous runtime. Throws ArgError or CommandError.
boost::asio::awaitable<nlohmann::json> run_task_command(host::App& app, std::string_view name,
                                                        const CommandArgs& args);

}  // namespace quillmap::shell
