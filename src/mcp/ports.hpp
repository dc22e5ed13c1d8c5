#pragma once

#include <cstdint>

namespace quillmap::mcp {

// The bridge's own HTTP server (GET /context, POST /preview) and the MCP
// server program's endpoint http://127.0.0.1:37079/mcp. Both fixed and known
// to both sides; IPv4 loopback only.
inline constexpr std::uint16_t MCP_BRIDGE_PORT = 37078;
inline constexpr std::uint16_t MCP_SERVER_PORT = 37079;

}  // namespace quillmap::mcp
