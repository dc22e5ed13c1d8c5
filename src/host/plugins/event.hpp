#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "host/plugin.hpp"

namespace quillmap::host {

// Events between pages ("plugin:event|..."): a page announces the events it
// listens to, so that the host knows whether a page handles an event such
// as the close request of its window; pages may also send events to every
// page or to one window. A page's listeners end when it loads anew or its
// window goes away. Main thread only.
class EventPlugin : public Plugin {
 public:
  std::string_view name() const override { return "event"; }
  bool handle_command(App& app, std::string_view command, Invoke& call) override;
  std::span<const std::string_view> commands() const override { return kCommands; }
  static constexpr std::string_view kCommands[] = {
      "emit", "emit_to", "listen", "unlisten",
  };
  void on_run_event(App& app, const RunEvent& event) override;

  // True when the page of window `label` listens to `event`.
  bool has_listener(const std::string& label, const std::string& event) const;

  // Event names are letters, digits, "-", "/", ":" and "_".
  static bool valid_event_name(std::string_view name);

 private:
  void forget_window(const std::string& label) { listeners_.erase(label); }

  // window label -> event name -> listener ids
  std::map<std::string, std::map<std::string, std::set<std::uint32_t>>> listeners_;
  std::uint32_t next_id_ = 1;
};

}  // namespace quillmap::host
