#include "shell/commands/clipboard.hpp"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/base64.hpp"
#include "shell/clipboard_image.hpp"

namespace quillmap::shell {

nlohmann::json copy_image_to_clipboard(host::App&, const host::CommandArgs& args) {
  const std::string text = args.text("pngBase64");
  std::vector<std::uint8_t> bytes;
  try {
    bytes = runtime::decode_base64_strict(text);
  } catch (const std::invalid_argument& error) {
    throw runtime::CommandError(error.what());
  }
  Pixbuf image = decode_image_rgba(bytes);
  put_image_on_clipboard(image.get());
  return nullptr;
}

}  // namespace quillmap::shell
