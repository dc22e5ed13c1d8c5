#include "host/plugins/event.hpp"

#include <cmath>

#include <stdexcept>

#include "host/app.hpp"
#include "host/plugins/plugin_support.hpp"
#include "host/window.hpp"

namespace quillmap::host {
namespace {

using nlohmann::json;

std::string event_argument(const CommandArgs& args) {
  std::string event = args.text("event");
  if (!EventPlugin::valid_event_name(event)) {
    throw std::runtime_error("invalid event name `" + event +
                             "`: only letters, digits, \"-\", \"/\", \":\" and \"_\" are allowed");
  }
  return event;
}

std::string payload_text(const CommandArgs& args) {
  return args.optional_value("payload").value_or(json()).dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace

bool EventPlugin::valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
              c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

bool EventPlugin::has_listener(const std::string& label, const std::string& event) const {
  auto window = listeners_.find(label);
  if (window == listeners_.end()) return false;
  auto it = window->second.find(event);
  return it != window->second.end() && !it->second.empty();
}

void EventPlugin::on_run_event(App& app, const RunEvent& event) {
  if (event.kind == RunEventKind::WindowClosed) forget_window(event.label);
  if (event.kind != RunEventKind::WindowCreated) return;
  Window* window = app.window(event.label);
  if (!window) return;
  on_page_replaced(*window, [this, label = event.label] { forget_window(label); });
}

bool EventPlugin::handle_command(App& app, std::string_view command, Invoke& call) {
  const std::string name(command);
  if (command == "listen") {
    answer_now(call, name, [&](const CommandArgs& args) {
      std::string event = event_argument(args);
      std::uint32_t id = next_id_++;
      listeners_[call.window_label][event].insert(id);
      return json(id);
    });
  } else if (command == "unlisten") {
    answer_now(call, name, [&](const CommandArgs& args) {
      std::string event = event_argument(args);
      double id = args.number("eventId");
      auto window = listeners_.find(call.window_label);
      if (window != listeners_.end()) {
        auto it = window->second.find(event);
        // Ids are whole numbers below 2^32; anything else names no listener.
        if (it != window->second.end() && id >= 0 && id <= 4294967295.0 && id == std::floor(id)) {
          it->second.erase(static_cast<std::uint32_t>(id));
        }
      }
      return json();
    });
  } else if (command == "emit") {
    answer_now(call, name, [&](const CommandArgs& args) {
      std::string event = event_argument(args);
      app.emit(event, args.optional_value("payload").value_or(json()));
      return json();
    });
  } else if (command == "emit_to") {
    answer_now(call, name, [&](const CommandArgs& args) {
      json target = args.optional_value("target").value_or(json());
      std::string label = target.is_string() ? target.get<std::string>()
                          : target.is_object() && target.value("label", json()).is_string()
                              ? target["label"].get<std::string>()
                              : throw std::runtime_error("invalid args `target` for command `emit_to`: expected a window label");
      std::string event = event_argument(args);
      if (Window* window = app.window(label)) window->emit(event, payload_text(args));
      return json();
    });
  } else {
    return false;
  }
  return true;
}

}  // namespace quillmap::host
