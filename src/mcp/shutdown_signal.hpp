#pragma once

#include <functional>
#include <utility>

namespace quillmap::mcp {

// The sending end of a server's stop signal. Sending, or dropping it unsent,
// stops the server; either happens at most once. Move-only; safe to fire
// from any thread.
class ShutdownSignal {
 public:
  ShutdownSignal() = default;
  explicit ShutdownSignal(std::function<void()> fire) : fire_(std::move(fire)) {}
  ShutdownSignal(ShutdownSignal&& other) noexcept : fire_(std::exchange(other.fire_, nullptr)) {}
  ShutdownSignal& operator=(ShutdownSignal&& other) noexcept {
    if (this != &other) {
      send();
      fire_ = std::exchange(other.fire_, nullptr);
    }
    return *this;
  }
  ShutdownSignal(const ShutdownSignal&) = delete;
  ShutdownSignal& operator=(const ShutdownSignal&) = delete;
  ~ShutdownSignal() { send(); }

  void send() {
    if (auto fire = std::exchange(fire_, nullptr)) {
      try {
        fire();
      } catch (...) {
      }
    }
  }

 private:
  std::function<void()> fire_;
};

}  // namespace quillmap::mcp
