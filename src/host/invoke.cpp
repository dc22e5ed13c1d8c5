#include "host/invoke.hpp"

#include <atomic>

namespace quillmap::host {

struct Responder::Slot {
  std::string command;
  Deliver deliver;
  std::atomic<bool> answered{false};

  bool claim() { return !answered.exchange(true); }

  ~Slot() {
    if (claim() && deliver) deliver(false, "Command " + command + " not found");
  }
};

Responder::Responder(std::string command, Deliver deliver)
    : slot_(std::make_shared<Slot>()) {
  slot_->command = std::move(command);
  slot_->deliver = std::move(deliver);
}

void Responder::resolve(const nlohmann::json& value) const {
  if (slot_ && slot_->claim()) slot_->deliver(true, value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void Responder::resolve_ordered(const nlohmann::ordered_json& value) const {
  if (slot_ && slot_->claim()) {
    slot_->deliver(true, value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
  }
}

void Responder::reject(const std::string& message) const {
  if (slot_ && slot_->claim()) slot_->deliver(false, message);
}

bool Responder::answered() const { return slot_ && slot_->answered.load(); }

}  // namespace quillmap::host
