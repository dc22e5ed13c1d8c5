#include "config/app_context.hpp"

#include <string>

#include "config/asset_server.hpp"

namespace quillmap::config {

host::Context build_app_context() {
  host::Context context;
  context.product_name = kProductName;
  context.version = kVersion;
  context.identifier = kIdentifier;

  host::WindowConfig main;
  main.label = "main";
  main.title = kProductName;
  main.url = "index.html";
  main.width = 1280;
  main.height = 800;
  main.min_width = 800;
  main.min_height = 600;
  context.windows.push_back(main);

  context.serve_asset = [](std::string_view uri) { return serve_asset(uri); };
  return context;
}

}  // namespace quillmap::config
