#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace quillmap::host {

// Refuses, with std::runtime_error "Updating is not supported here: ...",
// a program file that cannot replace itself: one whose path is unknown or
// already gone, one in a system location that a package manager owns
// (/usr, /bin, /sbin, /lib, /snap, /nix), or one whose folder this
// process may not write (a read-only mount included).
void check_replaceable(const std::string& target);

// Replaces `target` with the bytes of `source` in one step: they are
// copied into a new file beside `target`, each piece shown to `inspect` on
// the way; `commit` runs when all are copied and may throw to abort; only
// then does the copy get `target`'s permissions, reach the disk and take
// its name by rename. On any failure `target` is untouched and the copy
// removed. Throws std::runtime_error naming the step and the reason (or
// what `commit` threw).
void replace_file(const std::string& target, const std::string& source,
                  const std::function<void(std::span<const std::uint8_t>)>& inspect,
                  const std::function<void()>& commit);

}  // namespace quillmap::host
