#include "shell/setup.hpp"

namespace quillmap::shell {

void setup_app(host::App&) {}

}  // namespace quillmap::shell
