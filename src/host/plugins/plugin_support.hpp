#pragma once

#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "host/command_args.hpp"
#include "host/invoke.hpp"
#include "host/plugin.hpp"

namespace quillmap::host {

// Reads the arguments of `call` as those of command `command` and answers
// it with what `work(args)` returns, or with the text of what it throws (an
// unusable argument included). A `work` that returns nothing has answered
// itself or handed `call.responder` on to answer later; only what it throws
// is answered here. On the calling thread.
template <class Work>
void answer_now(Invoke& call, std::string_view command, Work&& work) {
  try {
    const CommandArgs args(command, call.payload);
    if constexpr (std::is_void_v<std::invoke_result_t<Work&, const CommandArgs&>>) {
      work(args);
    } else {
      call.responder.resolve(work(args));
    }
  } catch (const std::exception& error) {
    call.responder.reject(error.what());
  }
}

// Runs `work` on the runtime's pool for blocking file work and answers
// `responder` with its result or the text of what it throws.
void answer_blocking(Responder responder, std::function<nlohmann::json()> work);

// Answers a granted command that this platform does not offer.
void reject_unsupported(Invoke& call);

// A page script from the source of a JavaScript function of the channel's
// name, `(channel) => { ... }`, called with `names.channel` when the page
// loads. The script posts its calls as the page does: {[channel]: "invoke"}.
PageScript channel_script(const PageNames& names, std::string_view function_source,
                          bool at_document_start = false);

class Window;

// Calls `fn` each time the page of `window` gives way to a newly loaded
// one, whose listeners and watches start afresh.
void on_page_replaced(Window& window, std::function<void()> fn);

}  // namespace quillmap::host
