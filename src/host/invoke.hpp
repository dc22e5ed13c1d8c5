#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace quillmap::host {

// What the page sent with a command: a JSON object of named arguments, or a
// raw byte buffer.
using Payload = std::variant<nlohmann::json, std::vector<std::uint8_t>>;

// The answer channel of one call. Answers exactly once; safe to use from any
// thread (the answer is delivered on the main thread). A responder released
// without an answer declines the call: the page then sees
// "Command {} not found".
class Responder {
 public:
  // Receives (true, JSON text of the value) or (false, the error text).
  using Deliver = std::function<void(bool ok, std::string body)>;

  Responder() = default;
  Responder(std::string command, Deliver deliver);

  void resolve(const nlohmann::json& value) const;
  // As above, keeping the keys of every object in their order.
  void resolve_ordered(const nlohmann::ordered_json& value) const;
  void reject(const std::string& message) const;
  bool answered() const;

 private:
  struct Slot;
  std::shared_ptr<Slot> slot_;
};

// One call of a command by a page.
struct Invoke {
  std::string command;
  Payload payload;
  std::string window_label;  // the calling window
  std::string origin;        // origin of the calling page
  Responder responder;
};

}  // namespace quillmap::host
