#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quillmap::mcp {

// Checks shared by the bridge's HTTP server and the MCP server program. Pure
// functions over header values; safe on any thread.

// True when `authorization` (the value of the first Authorization header, or
// none) is exactly "Bearer " followed by `token`: visible ASCII or TAB only,
// that capitalisation, one blank, nothing trimmed. The token bytes are
// compared in constant time.
bool is_authorized(std::optional<std::string_view> authorization, std::string_view token);

// True when a request may come from a local program rather than from a web
// page: its Host is exactly "127.0.0.1:{port}" and it carries no Origin.
// This keeps browsers out through DNS rebinding and cross-site requests.
bool is_loopback_request(std::optional<std::string_view> host, bool has_origin, std::uint16_t port);

// True when `content_type` is visible ASCII and names application/json or an
// application/*+json type, with any parameters.
bool is_json_media_type(std::optional<std::string_view> content_type);

}  // namespace quillmap::mcp
