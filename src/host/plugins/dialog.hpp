#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/plugin.hpp"

namespace quillmap::host {

// Native dialogs for the page ("plugin:dialog|..."):
// - open {title?, filters?: [{name, extensions}], multiple?, directory?,
//   defaultPath?} -> the chosen path (a list with `multiple`), or null;
// - save {title?, filters?, defaultPath?} -> the chosen path, or null;
// - message {message, title?, kind?: "info"|"warning"|"error", buttons?} ->
//   the answer: "Ok", "Cancel", "Yes", "No" or a custom label.
// `buttons` is "Ok" (the default), "OkCancel", "YesNo", "YesNoCancel",
// {"OkCustom": label}, {"OkCancelCustom": [ok, cancel]} or
// {"YesNoCancelCustom": [yes, no, cancel]}; closing the dialog answers as
// its last button. The paths the user picks go to `on_picked`.
class DialogPlugin : public Plugin {
 public:
  explicit DialogPlugin(PathsPicked on_picked = {}) : on_picked_(std::move(on_picked)) {}

  std::string_view name() const override { return "dialog"; }
  bool handle_command(App& app, std::string_view command, Invoke& call) override;
  std::span<const std::string_view> commands() const override { return kCommands; }
  static constexpr std::string_view kCommands[] = {
      "message", "open", "save",
  };

  // A message dialog's buttons: the label shown for each (custom labels
  // verbatim, the rest the toolkit's own) and the answer each gives.
  struct Button {
    std::string label;
    bool custom;
    std::string answer;
  };
  // Throws std::runtime_error for an unknown `buttons` value.
  static std::vector<Button> buttons_of(const nlohmann::json& buttons);

 private:
  PathsPicked on_picked_;
};

}  // namespace quillmap::host
