#include "agent/transcript_text.hpp"

#include <unicode/utf8.h>

#include <array>
#include <charconv>
#include <cstdint>

#include "agent/unicode_classes.hpp"
#include "agent/unicode_text.hpp"

namespace quillmap::agent {
namespace {

using nlohmann::json;

constexpr std::array<std::string_view, 10> kHiddenPrefixes = {
    "<ide_opened_file>",
    "<ide_selection>",
    "<local-command-stdout>",
    "<local-command-stderr>",
    "<local-command-caveat>",
    "<task-notification>",
    "<ide-context>",
    "<user-prompt-submit-hook>",
    "<system-reminder>",
    "This session is being continued from a previous conversation that ran out of context. The "
    "summary below covers the earlier portion of the conversation.",
};

bool is_type(const json& block, std::string_view type) {
  if (!block.is_object()) return false;
  auto found = block.find("type");
  return found != block.end() && found->is_string() && found->get_ref<const std::string&>() == type;
}

// The string `text` of a "text" block, or nullptr.
const std::string* text_block_text(const json& block) {
  if (!is_type(block, "text")) return nullptr;
  auto found = block.find("text");
  if (found == block.end() || !found->is_string()) return nullptr;
  return &found->get_ref<const std::string&>();
}

// The texts searched for IDE tags: the whole content when it is a string,
// the "text" blocks' texts when it is an array.
std::vector<std::string_view> searched_texts(const json& content) {
  std::vector<std::string_view> texts;
  if (content.is_string()) {
    texts.push_back(content.get_ref<const std::string&>());
  } else if (content.is_array()) {
    for (const json& block : content) {
      if (const std::string* text = text_block_text(block)) texts.push_back(*text);
    }
  }
  return texts;
}

// Calls `visit` with the inner text of each closed `open`...`close` pair of
// `text`, in order; an unclosed tag ends the search.
template <typename Visit>
void for_each_tag(std::string_view text, std::string_view open, std::string_view close, Visit&& visit) {
  std::size_t at = 0;
  while (true) {
    auto start = text.find(open, at);
    if (start == std::string_view::npos) return;
    start += open.size();
    auto end = text.find(close, start);
    if (end == std::string_view::npos) return;
    visit(text.substr(start, end - start));
    at = end + close.size();
  }
}

std::optional<std::string> rendered_or_text(std::string_view text) {
  if (auto command = render_slash_command(text)) return command;
  return std::string(text);
}

// A line number: decimal digits with an optional leading "+", in range; 0
// for anything else.
std::uint32_t line_number(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return 0;
  std::uint32_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return 0;
  return value;
}

std::optional<CodeSelection> read_selection(std::string_view inner) {
  constexpr std::string_view kLead = "The user selected the lines ";
  if (!inner.starts_with(kLead)) return std::nullopt;
  std::string_view rest = inner.substr(kLead.size());
  auto from = rest.find(" from ");
  if (from == std::string_view::npos) return std::nullopt;
  std::string_view range = rest.substr(0, from);
  std::string_view location = rest.substr(from + 6);

  std::string_view file_line = location;
  std::optional<std::string> symbol;
  if (auto feed = location.find('\n'); feed != std::string_view::npos) {
    file_line = location.substr(0, feed);
    std::string_view next = location.substr(feed + 1);
    next = next.substr(0, next.find('\n'));
    if (next.ends_with('\r')) next.remove_suffix(1);
    next = trim_white_space(next);
    if (!next.empty()) symbol = std::string(next);
  }
  while (file_line.ends_with(':')) file_line.remove_suffix(1);
  std::string_view file = trim_white_space(file_line);
  if (file.empty()) return std::nullopt;

  CodeSelection selection{std::string(file), 0, 0, std::move(symbol)};
  if (auto to = range.find(" to "); to != std::string_view::npos) {
    selection.start_line = line_number(trim_white_space(range.substr(0, to)));
    selection.end_line = line_number(trim_white_space(range.substr(to + 4)));
  }
  return selection;
}

}  // namespace

bool is_displayable_user_text(std::string_view trimmed) {
  if (trimmed.empty()) return false;
  for (std::string_view prefix : kHiddenPrefixes) {
    if (trimmed.starts_with(prefix)) return false;
  }
  return true;
}

std::optional<std::string> extract_tag_content(std::string_view text, std::string_view tag) {
  const std::string open = "<" + std::string(tag) + ">";
  const std::string close = "</" + std::string(tag) + ">";
  auto start = text.find(open);
  if (start == std::string_view::npos) return std::nullopt;
  start += open.size();
  auto end = text.find(close, start);
  if (end == std::string_view::npos) return std::nullopt;
  std::string_view inner = trim_white_space(text.substr(start, end - start));
  if (inner.empty()) return std::nullopt;
  return std::string(inner);
}

std::optional<std::string> render_slash_command(std::string_view text) {
  text = trim_white_space(text);
  if (text.find("<command-name>") == std::string_view::npos) return std::nullopt;
  auto name = extract_tag_content(text, "command-name");
  if (!name) return std::nullopt;
  auto args = extract_tag_content(text, "command-args");
  const bool skill = extract_tag_content(text, "skill-format") == "true";
  auto message = extract_tag_content(text, "command-message");
  if (skill) return "Skill(" + (message ? *message : *name) + ")";
  std::string command = name->starts_with('/') ? *name : "/" + *name;
  // The tag content is trimmed already; a blank one is absent.
  if (args) command += " " + *args;
  return command;
}

std::optional<std::string> extract_user_text(const json& content) {
  if (content.is_string()) {
    std::string_view text = trim_white_space(content.get_ref<const std::string&>());
    if (!is_displayable_user_text(text)) return std::nullopt;
    return rendered_or_text(text);
  }
  if (!content.is_array()) return std::nullopt;
  std::string joined;
  bool any = false;
  for (const json& block : content) {
    const std::string* text = text_block_text(block);
    if (text == nullptr) continue;
    std::string_view trimmed = trim_white_space(*text);
    if (!is_displayable_user_text(trimmed)) continue;
    if (any) joined += '\n';
    joined += trimmed;
    any = true;
  }
  if (!any) return std::nullopt;
  return rendered_or_text(joined);
}

std::vector<std::string> extract_opened_files(const json& content) {
  constexpr std::string_view kSentence = "The user opened the file ";
  std::vector<std::string> paths;
  for (std::string_view text : searched_texts(content)) {
    for_each_tag(text, "<ide_opened_file>", "</ide_opened_file>", [&](std::string_view inner) {
      auto sentence = inner.find(kSentence);
      if (sentence == std::string_view::npos) return;
      std::string_view path = inner.substr(sentence + kSentence.size());
      path = trim_white_space(path.substr(0, path.find(" in the IDE")));
      if (!path.empty()) paths.emplace_back(path);
    });
  }
  return paths;
}

std::vector<CodeSelection> extract_selected_code(const json& content) {
  std::vector<CodeSelection> selections;
  for (std::string_view text : searched_texts(content)) {
    for_each_tag(trim_white_space(text), "<ide_selection>", "</ide_selection>", [&](std::string_view inner) {
      if (auto selection = read_selection(trim_white_space(inner))) selections.push_back(std::move(*selection));
    });
  }
  return selections;
}

bool starts_with_markup_tag(std::string_view text) {
  text = trim_leading_white_space(text);
  if (text.size() < 2 || text.front() != '<') return false;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t at = 1;
  std::optional<UChar32> first;
  while (true) {
    if (at >= length) return false;  // the name runs to the end: an unfinished tag
    std::int32_t next = at;
    UChar32 c;
    U8_NEXT(bytes, next, length, c);
    if (c < 0 || !(c == '_' || c == '-' || is_letter_or_number(c))) break;
    if (!first) first = c;
    at = next;
  }
  return first && is_lower_case(*first);
}

std::optional<std::string> session_first_prompt_text(const json& content) {
  if (content.is_string()) {
    std::string_view text = trim_white_space(content.get_ref<const std::string&>());
    if (text.empty() || starts_with_markup_tag(text)) return std::nullopt;
    return rendered_or_text(text);
  }
  if (!content.is_array()) return std::nullopt;
  for (const json& block : content) {
    if (!is_type(block, "text")) continue;
    const std::string* raw = text_block_text(block);
    std::string_view text = raw ? trim_white_space(*raw) : std::string_view();
    if (text.empty() || starts_with_markup_tag(text)) continue;
    return rendered_or_text(text);
  }
  return std::nullopt;
}

std::vector<std::string> content_block_texts(const nlohmann::json& value) {
  std::vector<std::string> texts;
  if (!value.is_array()) return texts;
  for (const auto& element : value) {
    if (!element.is_object()) continue;
    auto text = element.find("text");
    if (text != element.end() && text->is_string()) texts.push_back(text->get<std::string>());
  }
  return texts;
}

}  // namespace quillmap::agent
