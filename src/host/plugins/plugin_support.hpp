#pragma once

#include <exception>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "host/invoke.hpp"

namespace quillmap::host {

// Answers `call` with what `work` returns, or with the text of what it
// throws. For commands answered at once, on the calling thread.
template <class Work>
void answer_now(Invoke& call, Work&& work) {
  try {
    call.responder.resolve(work());
  } catch (const std::exception& error) {
    call.responder.reject(error.what());
  }
}

// Runs `work` on the runtime's pool for blocking file work and answers
// `responder` with its result or the text of what it throws.
void answer_blocking(Responder responder, std::function<nlohmann::json()> work);

// Answers a granted command that this platform does not offer.
void reject_unsupported(Invoke& call);

class Window;

// Calls `fn` each time the page of `window` gives way to a newly loaded
// one, whose listeners and watches start afresh.
void on_page_replaced(Window& window, std::function<void()> fn);

}  // namespace quillmap::host
