#include "host/plugins/app_info.hpp"

#include "host/app.hpp"
#include "host/plugins/plugin_support.hpp"

namespace quillmap::host {

bool AppInfoPlugin::handle_command(App& app, std::string_view command, Invoke& call) {
  const Context& context = app.context();
  if (command == "name") {
    call.responder.resolve(context.product_name);
  } else if (command == "version" || command == "host_version") {
    // The host is part of the program and shares its version.
    call.responder.resolve(context.version);
  } else if (command == "identifier") {
    call.responder.resolve(context.identifier);
  } else if (command == "bundle_type") {
    call.responder.resolve(nullptr);
  } else if (command == "supports_multiple_windows") {
    call.responder.resolve(true);
  } else if (command == "register_listener" || command == "remove_listener") {
    reject_unsupported(call);
  } else {
    return false;
  }
  return true;
}

}  // namespace quillmap::host
