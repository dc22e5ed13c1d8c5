#pragma once

// What the agent panel shows of a Claude Code transcript's user messages:
// which texts are hidden (IDE context, local command output, notifications,
// hook and system reminders, the automatic continuation summary), how a
// slash-command invocation reads, the files opened and the code selected in
// an IDE, and the text that stands for a session in the session list.
//
// Pure functions over texts and JSON values; safe on any thread. None of them
// fails: malformed input gives an absent text or an empty list. "Trimmed"
// means without Unicode White_Space characters at either end.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "agent/records.hpp"

namespace quillmap::agent {

// False for an empty text and for one that begins (byte for byte) with a
// hidden prefix. `trimmed` is already trimmed.
bool is_displayable_user_text(std::string_view trimmed);

// The trimmed text between the first "<tag>" and the first "</tag>" after
// it; none when either is missing or the content is blank.
std::optional<std::string> extract_tag_content(std::string_view text, std::string_view tag);

// A command invocation (a text holding "<command-name>") as the user typed
// it: "/review PR 12", or "Skill(review)" for a skill; none for other texts.
std::optional<std::string> render_slash_command(std::string_view text);

// What the panel shows for a user message's content (a string, or an array
// of blocks whose visible "text" blocks are joined with "\n"); none when
// nothing is visible.
std::optional<std::string> extract_user_text(const nlohmann::json& content);

// The paths named by the IDE's opened-file tags, in order.
std::vector<std::string> extract_opened_files(const nlohmann::json& content);

// The selections named by the IDE's selection tags, in order. Line numbers
// that do not read as unsigned 32-bit numbers are 0.
std::vector<CodeSelection> extract_selected_code(const nlohmann::json& content);

// True when the text, after leading white space, opens a markup tag whose
// name (letters, digits, "_", "-") starts with a lower-case letter and ends
// before the text does: "<b>bold</b>" and "  <x-y>" but not "<B>", "< b>",
// "<3 you" or "<abc".
bool starts_with_markup_tag(std::string_view text);

// The text that stands for a session in the session list, taken from a user
// message's content: the first non-empty text that opens no markup tag,
// rendered as a slash command when it is one.
std::optional<std::string> session_first_prompt_text(const nlohmann::json& content);

// The "text" strings of the elements of a JSON array, in order; elements that
// are not objects with a string "text" are skipped; a non-array gives none.
std::vector<std::string> content_block_texts(const nlohmann::json& value);

}  // namespace quillmap::agent
