#pragma once

#include <string_view>

#include "host/context.hpp"

namespace quillmap::config {

// Answers a request of the asset origin from the embedded web UI: the file
// named by the path, else the path as a page (".html", "/index.html"), else
// the start page.
host::AssetResponse serve_asset(std::string_view uri);

}  // namespace quillmap::config
