#pragma once

#include <boost/asio/awaitable.hpp>

#include <string>
#include <string_view>

#include "host/app.hpp"
#include "host/plugin.hpp"

namespace quillmap::shell {

// True for the addresses a window may show: pages of the application's own
// asset origin, blob and data URLs, and the empty documents that WebKit
// also reports for sub-frames (about:blank, about:srcdoc).
bool is_own_content(std::string_view url);

// The navigation hook: lets the application's own content through; cancels
// anything else and asks the user, in a dialog of its own, whether to open
// the address in the system's browser (unless a question is already
// open). Never waits for the answer.
bool navigation_guard(host::App& app, const std::string& url);

// The link-trust question for `url` and what follows the answer. Only
// http, https, mailto and tel addresses are ever handed to the system.
// One question at a time: while one is open, another ends at once,
// without asking.
boost::asio::awaitable<void> external_link_guard(host::App& app, std::string url);

// The program's own plugin "navigation-guard": nothing but the hook.
class NavigationGuardPlugin : public host::Plugin {
 public:
  std::string_view name() const override { return "navigation-guard"; }
  bool on_navigation(host::App& app, host::Window& window, const std::string& url) override;
};

}  // namespace quillmap::shell
