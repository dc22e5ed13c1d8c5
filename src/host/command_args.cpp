#include "host/command_args.hpp"

#include "runtime/json_describe.hpp"

namespace quillmap::host {

using nlohmann::json;

void CommandArgs::fail(std::string_view key, const std::string& reason) const {
  throw ArgError("invalid args `" + std::string(key) + "` for command `" + command_ + "`: " + reason);
}

void CommandArgs::mismatch(std::string_view key, const json& value, std::string_view expected) const {
  fail(key, "invalid type: " + runtime::describe_json(value) + ", expected " + std::string(expected));
}

const json* CommandArgs::present(std::string_view key) const {
  const auto* object = std::get_if<json>(&payload_);
  if (!object || !object->is_object()) return nullptr;
  auto it = object->find(key);
  if (it == object->end() || it->is_null()) return nullptr;
  return &*it;
}

const json& CommandArgs::required(std::string_view key) const {
  if (std::holds_alternative<std::vector<std::uint8_t>>(payload_)) {
    fail(key, "command " + command_ + " expected a value for key " + std::string(key) +
                  " but the IPC call used a bytes payload");
  }
  const json& object = std::get<json>(payload_);
  auto it = object.is_object() ? object.find(key) : object.end();
  if (!object.is_object() || it == object.end()) {
    fail(key, "command " + command_ + " missing required key " + std::string(key));
  }
  return *it;
}

std::string CommandArgs::text(std::string_view key) const {
  const json& value = required(key);
  if (!value.is_string()) mismatch(key, value, "a string");
  return value.get<std::string>();
}

double CommandArgs::number(std::string_view key) const {
  const json& value = required(key);
  if (!value.is_number()) mismatch(key, value, "f64");
  return value.get<double>();
}

bool CommandArgs::boolean(std::string_view key) const {
  const json& value = required(key);
  if (!value.is_boolean()) mismatch(key, value, "a boolean");
  return value.get<bool>();
}

std::vector<std::string> CommandArgs::text_list(std::string_view key) const {
  const json& value = required(key);
  if (!value.is_array()) mismatch(key, value, "a sequence");
  std::vector<std::string> out;
  out.reserve(value.size());
  for (const json& item : value) {
    if (!item.is_string()) mismatch(key, item, "a string");
    out.push_back(item.get<std::string>());
  }
  return out;
}

json CommandArgs::object(std::string_view key) const {
  const json& value = required(key);
  if (!value.is_object()) mismatch(key, value, "a map");
  return value;
}

std::optional<json> CommandArgs::optional_value(std::string_view key) const {
  if (const json* value = present(key)) return *value;
  return std::nullopt;
}

std::optional<std::string> CommandArgs::optional_text(std::string_view key) const {
  const json* value = present(key);
  if (!value) return std::nullopt;
  if (!value->is_string()) mismatch(key, *value, "a string");
  return value->get<std::string>();
}

}  // namespace quillmap::host
