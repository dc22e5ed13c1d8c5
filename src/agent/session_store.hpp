#pragma once

// Where the agent programs keep their sessions under the user's home folder:
// Claude Code transcripts in one folder per working folder, Codex rollouts
// somewhere below the Codex sessions folder. Pure path arithmetic; nothing
// here touches the file system.

#include <filesystem>
#include <string>
#include <string_view>

namespace quillmap::agent {

// The name of a working folder's transcript folder: every character (Unicode
// scalar value) that is neither alphabetic nor a decimal, letter or other
// number becomes one "-"; everything else stays. No case change, no
// collapsing, no normalisation: "/home/u/My Project" gives
// "-home-u-My-Project". Bytes that are not UTF-8 count as other characters.
std::string claude_project_dir_key(std::string_view folder_path);

// {home}/.claude/projects/{folder key}
std::filesystem::path claude_project_dir(const std::filesystem::path& home, std::string_view folder_path);

// "{session id}.jsonl"
std::string session_file_name(std::string_view session_id);

// The transcript of `session_id` for `folder_path`. The caller has checked
// the id with validate_session_id, so it cannot climb out of the folder.
std::filesystem::path claude_transcript_path(const std::filesystem::path& home, std::string_view folder_path,
                                             std::string_view session_id);

// {home}/.codex/sessions
std::filesystem::path codex_sessions_dir(const std::filesystem::path& home);

// The text every session command fails with when the home folder is unknown.
inline constexpr const char* kUnknownHomeText = "unknown path";

}  // namespace quillmap::agent
