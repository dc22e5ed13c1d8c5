#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host/invoke.hpp"

namespace quillmap::host {

// A command's arguments were unusable; the text is what the page sees.
class ArgError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads the named arguments of one call. Every failure throws ArgError with
// the text "invalid args `{key}` for command `{command}`: {reason}".
class CommandArgs {
 public:
  CommandArgs(std::string_view command, const Payload& payload)
      : command_(command), payload_(payload) {}

  std::string text(std::string_view key) const;
  double number(std::string_view key) const;  // integers are accepted
  bool boolean(std::string_view key) const;
  std::vector<std::string> text_list(std::string_view key) const;
  nlohmann::json object(std::string_view key) const;  // a JSON object
  // Any JSON value; absent or null is none.
  std::optional<nlohmann::json> optional_value(std::string_view key) const;
  std::optional<std::string> optional_text(std::string_view key) const;

 private:
  // The value under `key`, never null; throws the bytes or missing-key error.
  const nlohmann::json& required(std::string_view key) const;
  // The value under `key` when present and not null.
  const nlohmann::json* present(std::string_view key) const;
  [[noreturn]] void fail(std::string_view key, const std::string& reason) const;
  [[noreturn]] void mismatch(std::string_view key, const nlohmann::json& value,
                             std::string_view expected) const;

  std::string command_;
  const Payload& payload_;
};

}  // namespace quillmap::host
