#include "agent/session_store.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "agent/unicode_classes.hpp"

namespace quillmap::agent {

std::string claude_project_dir_key(std::string_view folder_path) {
  std::string key;
  key.reserve(folder_path.size());
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(folder_path.data());
  const auto length = static_cast<std::int32_t>(folder_path.size());
  std::int32_t at = 0;
  while (at < length) {
    std::int32_t start = at;
    UChar32 c;
    U8_NEXT(bytes, at, length, c);
    if (c >= 0 && is_letter_or_number(c)) {
      key.append(folder_path.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(at - start)));
    } else {
      key.push_back('-');
    }
  }
  return key;
}

std::filesystem::path claude_project_dir(const std::filesystem::path& home, std::string_view folder_path) {
  return home / ".claude" / "projects" / claude_project_dir_key(folder_path);
}

std::string session_file_name(std::string_view session_id) { return std::string(session_id) + ".jsonl"; }

std::filesystem::path claude_transcript_path(const std::filesystem::path& home, std::string_view folder_path,
                                             std::string_view session_id) {
  return claude_project_dir(home, folder_path) / session_file_name(session_id);
}

std::filesystem::path codex_sessions_dir(const std::filesystem::path& home) {
  return home / ".codex" / "sessions";
}

}  // namespace quillmap::agent
