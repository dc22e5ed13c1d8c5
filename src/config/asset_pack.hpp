#pragma once

#include <string>
#include <string_view>
#include <vector>

// Build-time steps that turn the web UI's files into the embedded asset
// table: compression, script hashes and the inline scripts of pages.
namespace quillmap::config {

// One Brotli stream (22-bit window) of `bytes` at `quality` (0 to 11).
std::string brotli_compress(std::string_view bytes, int quality = 11);

// "'sha256-" + base64 of the SHA-256 digest of `bytes` + "'".
std::string sha256_source(std::string_view bytes);

// The texts of the inline script elements of an HTML page (script elements
// without a src attribute), in document order.
std::vector<std::string> inline_scripts(std::string_view html);

}  // namespace quillmap::config
