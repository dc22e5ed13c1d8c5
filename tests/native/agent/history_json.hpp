#pragma once

// History messages compared as JSON values: one entry per message with every
// field, so a table row states the whole record.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "agent/records.hpp"

namespace quillmap::agent::testing {

inline nlohmann::json history_json(const std::vector<HistoryMessage>& messages) {
  return nlohmann::json::parse(records_json_text(messages));
}

// A message with `role` and `text`, the other fields at their defaults
// unless `fields` sets them.
inline nlohmann::json entry(const std::string& role, const std::string& text,
                            const nlohmann::json& fields = nlohmann::json::object()) {
  nlohmann::json out = {{"role", role},          {"text", text},
                        {"thinking", nullptr},   {"tool_name", nullptr},
                        {"tool_use_id", nullptr}, {"opened_files", nlohmann::json::array()},
                        {"selected_code", nlohmann::json::array()}};
  out.update(fields);
  return out;
}

}  // namespace quillmap::agent::testing
