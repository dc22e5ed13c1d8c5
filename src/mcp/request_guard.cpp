#include "mcp/request_guard.hpp"

#include <string>

namespace quillmap::mcp {

namespace {

constexpr std::string_view kScheme = "Bearer ";

bool constant_time_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  }
  // Keeps the compiler from ending the loop early.
  volatile unsigned char result = diff;
  return result == 0;
}

bool is_token_char(char c) {
  // RFC 7230 tchar.
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = lower(c);
  return out;
}

}  // namespace

bool is_authorized(std::optional<std::string_view> authorization, std::string_view token) {
  if (!authorization || authorization->empty()) return false;
  for (char c : *authorization) {
    auto byte = static_cast<unsigned char>(c);
    if (byte != 0x09 && (byte < 0x20 || byte > 0x7E)) return false;
  }
  if (!authorization->starts_with(kScheme)) return false;
  return constant_time_equal(authorization->substr(kScheme.size()), token);
}

bool is_loopback_request(std::optional<std::string_view> host, bool has_origin, std::uint16_t port) {
  if (has_origin || !host) return false;
  return *host == "127.0.0.1:" + std::to_string(port);
}

bool is_json_media_type(std::optional<std::string_view> content_type) {
  if (!content_type) return false;
  for (char c : *content_type) {
    auto byte = static_cast<unsigned char>(c);
    if (byte != 0x09 && (byte < 0x20 || byte > 0x7E)) return false;
  }
  std::string_view value = *content_type;
  std::string_view essence = value.substr(0, value.find(';'));
  while (!essence.empty() && (essence.back() == ' ' || essence.back() == '\t')) essence.remove_suffix(1);
  while (!essence.empty() && (essence.front() == ' ' || essence.front() == '\t')) essence.remove_prefix(1);
  std::size_t slash = essence.find('/');
  if (slash == std::string_view::npos) return false;
  std::string_view type = essence.substr(0, slash);
  std::string_view subtype = essence.substr(slash + 1);
  if (type.empty() || subtype.empty()) return false;
  for (char c : essence) {
    if (c != '/' && !is_token_char(c)) return false;
  }
  if (lowered(type) != "application") return false;
  std::string sub = lowered(subtype);
  return sub == "json" || (sub.size() > 5 && sub.ends_with("+json"));
}

}  // namespace quillmap::mcp
