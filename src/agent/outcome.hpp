#pragma once

#include <string>
#include <utility>
#include <variant>

namespace quillmap::agent {

// A command body's answer: its value, or the plain error text the page sees.
template <typename T>
class Outcome {
 public:
  // A default value, for the runtime's plumbing that needs one.
  Outcome() : state_(std::in_place_index<0>) {}
  Outcome(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit on purpose

  static Outcome failure(std::string text) { return Outcome(std::in_place_index<1>, std::move(text)); }

  bool ok() const { return state_.index() == 0; }
  T& value() { return std::get<0>(state_); }
  const T& value() const { return std::get<0>(state_); }
  const std::string& error() const { return std::get<1>(state_); }

 private:
  template <std::size_t I, typename A>
  Outcome(std::in_place_index_t<I> tag, A&& a) : state_(tag, std::forward<A>(a)) {}

  std::variant<T, std::string> state_;
};

// Success of a body that answers nothing (null).
struct Done {};

}  // namespace quillmap::agent
