#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace quillmap::config {

// One file of the web UI's build output, as generated into the program.
struct EmbeddedAsset {
  std::string_view path;  // "/index.html"
  const unsigned char* data;
  std::size_t size;
};

// Every embedded file, ordered by path.
std::span<const EmbeddedAsset> embedded_assets();

}  // namespace quillmap::config
