#pragma once

// Finding a Codex session's rollout file below the Codex sessions folder.
// Blocking file-system work: run it on the runtime's blocking pool.

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace quillmap::agent {

// Appends every file below `folder` whose extension (after the last ".") is
// exactly "jsonl", depth first, each folder's entries in the order the
// operating system lists them, descending into a subfolder as soon as it is
// met. Symbolic links are followed only to places inside `folder`, and each
// folder (by device and inode) is walked once, so a link cycle ends. Entries
// and folders that cannot be read are passed over silently.
void walk_files_recursive(const std::filesystem::path& folder, std::vector<std::filesystem::path>& files);

// The first file of the walk whose name is "{session_id}.jsonl" or ends with
// "-{session_id}.jsonl" (the id as a whole part of the name, so the id "a"
// never matches "…-ba.jsonl"); names that are not UTF-8 are passed over.
// None when there is no such file or no sessions folder.
std::optional<std::filesystem::path> find_codex_rollout_file(const std::filesystem::path& sessions_dir,
                                                             std::string_view session_id);

}  // namespace quillmap::agent
