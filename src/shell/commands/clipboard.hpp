#pragma once

#include "shell/commands/handler.hpp"

namespace quillmap::shell {

// Puts the PNG image sent as strict base64 in "pngBase64" on the clipboard.
// Text that is not base64 or not an image is refused before the clipboard
// is touched.
nlohmann::json copy_image_to_clipboard(host::App& app, const host::CommandArgs& args);

}  // namespace quillmap::shell
