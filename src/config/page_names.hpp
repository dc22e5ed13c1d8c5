#pragma once

#include <string_view>

#include "host/context.hpp"

namespace quillmap::config {

// The scheme and origin the web UI is served from.
inline constexpr std::string_view kAssetScheme = "quillmap";
inline constexpr std::string_view kAssetOrigin = "quillmap://localhost";

// The label of the application's window.
inline constexpr std::string_view kMainWindow = "main";

// The names under which the host meets the page: the scheme above, the
// "quillmap" command channel (the handler and the tag of the page's window
// messages), the "quillmap-host" script world and "__quillmapEmit".
inline host::PageNames page_names() {
  return {std::string(kAssetScheme), "quillmap", "quillmap-host", "__quillmapEmit"};
}

}  // namespace quillmap::config
