#pragma once

#include <cstdint>
#include <vector>

#include "config/asset_table.hpp"
#include "host/context.hpp"

namespace quillmap::config {

inline constexpr const char* kProductName = "Quillmap";
inline constexpr const char* kVersion = "0.8.2";
inline constexpr const char* kIdentifier = "com.orvendel.quillmap";

// The window "main" as the application configures it.
host::WindowConfig main_window_config();

// The default window icon: 32 x 32 RGBA rows, top to bottom.
std::vector<std::uint8_t> default_window_icon();

// Assembles the application context from built-in constants and `assets`:
// identity, the window, the icon, asset serving with the security policy,
// and the grant check. Reads no file.
host::Context build_app_context(const AssetTable& assets);
// The same with the embedded web UI.
host::Context build_app_context();

}  // namespace quillmap::config
