#include "host/plugins/shell.hpp"

#include <unicode/regex.h>

#include <memory>

#include "host/app.hpp"
#include "host/plugins/default_handler.hpp"
#include "host/plugins/plugin_support.hpp"

namespace quillmap::host {
namespace {

// A click on a link (the nearest anchor around the clicked element) whose
// target is "_blank" and whose address is a web, mail or telephone one
// goes to the shell plugin's open command instead of a new window.
constexpr const char* kLinkClickScript = R"JS((channel) => {
  let next = 0;
  const open = (path) => window.postMessage(
    { [channel]: 'invoke', id: -(++next), cmd: 'plugin:shell|open', payload: { path } }, location.origin);
  const install = () => document.body.addEventListener('click', (event) => {
    const start = event.target instanceof Element ? event.target : null;
    const anchor = start && start.closest('a');
    if (!(anchor instanceof HTMLAnchorElement)) return;
    const href = anchor.href;
    if (href && /^(https?:\/\/|mailto:|tel:)/.test(href) && anchor.target === '_blank') {
      open(href);
      event.preventDefault();
    }
  });
  if (document.body) install(); else document.addEventListener('DOMContentLoaded', install);
})JS";

}  // namespace

bool ShellPlugin::may_open(const std::string& address) {
  static const icu::UnicodeString pattern = icu::UnicodeString::fromUTF8(R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)");
  UErrorCode status = U_ZERO_ERROR;
  // The matcher keeps a reference to its input, which must outlive it.
  const icu::UnicodeString input = icu::UnicodeString::fromUTF8(address);
  icu::RegexMatcher matcher(pattern, input, 0, status);
  return U_SUCCESS(status) && matcher.find(status) && U_SUCCESS(status);
}

bool ShellPlugin::handle_command(App&, std::string_view command, Invoke& call) {
  if (command != "open") return false;
  answer_now(call, command, [&](const CommandArgs& args) {
    std::string path = args.text("path");
    if (args.optional_text("with")) {
      call.responder.reject("Opening with a chosen program is not allowed");
      return;
    }
    if (!may_open(path)) {
      call.responder.reject("Not allowed to open path " + path);
      return;
    }
    if (auto failure = launch_default_handler(path)) {
      call.responder.reject(*failure);
      return;
    }
    call.responder.resolve(nullptr);
  });
  return true;
}

std::vector<PageScript> ShellPlugin::page_scripts(const PageNames& names) const {
  return {channel_script(names, kLinkClickScript)};
}

}  // namespace quillmap::host
