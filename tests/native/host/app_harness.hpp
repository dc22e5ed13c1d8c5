#pragma once

#include <glib.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "host/app.hpp"
#include "runtime/runtime.hpp"

namespace quillmap::testing {

// The answer a page would get for one call.
struct Answer {
  bool ok = false;
  std::string body;  // JSON text of the value, or the error text
  nlohmann::json value() const { return nlohmann::json::parse(body); }
};

// Sends one call through the host as the page of window "main" would (from
// the application's own origin unless `origin` says otherwise), and runs
// the main loop until it is answered.
inline Answer call(host::App& app, std::string command, host::Payload payload,
                   std::optional<std::string> origin = std::nullopt) {
  auto answer = std::make_shared<std::optional<Answer>>();
  host::Responder responder(command, [answer](bool ok, std::string body) {
    // Delivered on the main thread, as the command channel does.
    runtime::post_main([answer, ok, body] { *answer = Answer{ok, body}; });
  });
  app.handle_invoke(host::Invoke{std::move(command), std::move(payload), "main",
                                 origin.value_or(app.context().page.origin()),
                                 std::move(responder)});
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!*answer && std::chrono::steady_clock::now() < deadline) {
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  }
  return answer->value_or(Answer{false, "<no answer>"});
}

}  // namespace quillmap::testing
