#pragma once

#include "host/context.hpp"

namespace quillmap::config {

inline constexpr const char* kProductName = "Quillmap";
inline constexpr const char* kVersion = "0.8.2";
inline constexpr const char* kIdentifier = "com.orvendel.quillmap";

// Assembles the application context from built-in constants and the
// embedded web UI. Reads no file.
host::Context build_app_context();

}  // namespace quillmap::config
