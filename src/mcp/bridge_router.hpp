#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "mcp/context_records.hpp"
#include "mcp/loopback_http.hpp"

namespace quillmap::mcp {

// Largest /preview body read: 2 MiB.
inline constexpr std::size_t kPreviewBodyLimit = 2'097'152;

// Shared state of one bridge run's HTTP server; never changed after it is
// made, read by every request of that run from any worker thread.
struct McpRouterState {
  // Sends the event "mcp-preview" with the diagram to every page; safe from
  // any thread, failures ignored.
  std::function<void(const std::string& code)> send_preview;
  std::shared_ptr<ContextSlot> context;
  std::string token;
};

// GET and HEAD /context, POST /preview; 404 for other paths, 405 for other
// methods on these two (OPTIONS too). Refusal bodies are text/plain. POST
// checks, in order: media type 415, size 413, body 400/422, token 401; only
// then is the diagram sent, and the answer is 200.
std::shared_ptr<const HttpService> make_bridge_service(std::shared_ptr<const McpRouterState> state,
                                                       std::uint16_t port);

}  // namespace quillmap::mcp
