#pragma once

#include <functional>

#include "host/plugins/updater.hpp"

namespace quillmap::config {

// The updater plugin's settings: the two manifest addresses (the release
// server first, then the repository's latest release) and the release
// signing key.
//
// A test points the updater at its own loopback server by setting all
// three of QUILLMAP_UPDATER_ENDPOINT (one https address in place of both),
// QUILLMAP_UPDATER_PUBKEY (its signing key) and QUILLMAP_UPDATER_CA_FILE
// (the only authority trusted then); with any of them missing none
// applies. `env` looks a variable up (std::getenv by default).
host::UpdaterSettings updater_settings(const std::function<const char*(const char*)>& env = {});

}  // namespace quillmap::config
