#pragma once

// How the session commands reach the one shared Codex process: a request
// line goes out on the process's input and its reply comes back through the
// Codex driver's reply slot. The agent runs implement the port on their
// manager and Codex process; tests implement it on a stand-in program.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "agent/codex_driver.hpp"
#include "agent/outcome.hpp"

namespace quillmap::agent {

// How long a session command waits for a reply, counted from the completed send.
inline constexpr std::chrono::seconds kCodexReplyTimeout{10};

class CodexRequestPort {
 public:
  // Builds the request line for the numeric request id it is given.
  using LineBuilder = std::function<std::string(std::int64_t id)>;

  virtual ~CodexRequestPort() = default;

  // Makes the shared process ready (starting it and awaiting its handshake
  // when needed). Then, holding the manager lock and then the driver lock,
  // registers a reply slot with the CodexDriver and calls `make_line` with
  // its id; lets go of the driver lock, then of the manager lock; and sends
  // the line on the process's input, waiting for room but holding no lock.
  // Gives the reply slot's receiver once the line is sent, or the error text:
  // the start-up's own texts ("Failed to build codex command", "Failed to
  // spawn codex: {}", "Codex process exited during startup", "Codex
  // handshake timed out"), "Codex process not available" (no process under
  // the manager lock), "Codex driver missing" (the process's driver is not
  // the CodexDriver; nothing registered) or "channel closed" (the input has
  // ended). Runs on the runtime's worker threads.
  virtual boost::asio::awaitable<Outcome<PendingReplyReceiver>> send_request(LineBuilder make_line) = 0;
};

// Waits for the reply of a request sent just now, at most `timeout`. The slot
// is looked at before the clock, so a reply present at the deadline counts.
// Gives the reply value (JSON null when Codex answered with an error), or
// "{method} timed out", or "{method} channel closed" when the slot was
// dropped without a value. Holds no lock and no thread while it waits.
boost::asio::awaitable<Outcome<nlohmann::json>> await_codex_reply(
    PendingReplyReceiver reply, std::string_view method,
    std::chrono::steady_clock::duration timeout = kCodexReplyTimeout);

// Sends `method` with `params` through `port` (line: {"id", "method",
// "params"}, keys in byte order, no "jsonrpc") and waits for its reply as
// await_codex_reply does.
boost::asio::awaitable<Outcome<nlohmann::json>> codex_request(
    CodexRequestPort& port, std::string method, nlohmann::json params,
    std::chrono::steady_clock::duration timeout = kCodexReplyTimeout);

}  // namespace quillmap::agent
