#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "agent/claude_history.hpp"
#include "history_json.hpp"
#include "scratch_folder.hpp"

namespace quillmap::agent {
namespace {

using nlohmann::json;
using testing::entry;
using testing::history_json;

json messages_of(const std::vector<json>& lines) {
  std::vector<HistoryMessage> out;
  for (const json& line : lines) append_transcript_messages(line.dump(), out);
  return history_json(out);
}

json user_line(json content, json extra = json::object()) {
  json line = {{"type", "user"}, {"message", {{"role", "user"}, {"content", std::move(content)}}}};
  line.update(extra);
  return line;
}

json assistant_line(json blocks) {
  return {{"type", "assistant"}, {"message", {{"role", "assistant"}, {"content", std::move(blocks)}}}};
}

json block(const char* type, json fields) {
  fields["type"] = type;
  return fields;
}

json tool_result(json content) {
  json out = {{"type", "tool_result"}, {"tool_use_id", "t1"}};
  if (!content.is_discarded()) out["content"] = std::move(content);
  return out;
}

struct Case {
  const char* name;
  std::vector<json> lines;
  json expected;
};

TEST(ClaudeHistory, UserLines) {
  const json text_block = block("text", {{"text", "plain"}});
  const Case cases[] = {
      {"plain text", {user_line(" hi ")}, {entry("user", "hi")}},
      {"opened file only",
       {user_line("<ide_opened_file>The user opened the file C:\\p\\a.mmd in the IDE.</ide_opened_file>")},
       {entry("user", "", {{"opened_files", {"C:\\p\\a.mmd"}}})}},
      {"selection",
       {user_line(json::array({block("text", {{"text", "<ide_selection>The user selected the lines 1 to 2 from "
                                                      "/f.mmd:\ngraph</ide_selection>"}}),
                               text_block}))},
       {entry("user", "plain",
              {{"selected_code", {{{"file", "/f.mmd"}, {"start_line", 1}, {"end_line", 2}, {"symbol", "graph"}}}}})}},
      {"meta text", {user_line("hi", {{"isMeta", true}})}, json::array()},
      {"meta that is no boolean", {user_line("hi", {{"isMeta", "true"}})}, {entry("user", "hi")}},
      {"meta with a tool result",
       {user_line(json::array({tool_result("out")}), {{"isMeta", true}})},
       {entry("tool_result", "out", {{"tool_use_id", "t1"}})}},
      {"task notification", {user_line(json::array({tool_result("out")}), {{"origin", {{"kind", "task-notification"}}}})},
       json::array()},
      {"tool result beside text", {user_line(json::array({text_block, tool_result("out")}))},
       {entry("tool_result", "out", {{"tool_use_id", "t1"}})}},
      {"tool result contents",
       {user_line(json::array({tool_result(json::array({{{"type", "text"}, {"text", "a"}},
                                                       {{"type", "image"}, {"source", "x"}},
                                                       {{"type", "other"}, {"text", "b"}}})),
                               tool_result(json(json::value_t::discarded)), tool_result(json::array()),
                               tool_result(7), tool_result(""),
                               {{"type", "tool_result"}, {"tool_use_id", 5}, {"content", "n"}}}))},
       {entry("tool_result", "a\nb", {{"tool_use_id", "t1"}}), entry("tool_result", "", {{"tool_use_id", "t1"}}),
        entry("tool_result", "", {{"tool_use_id", "t1"}}), entry("tool_result", "n")}},
      {"other role", {json{{"type", "user"}, {"message", {{"role", "assistant"}, {"content", "x"}}}}}, json::array()},
      {"hidden only", {user_line("<system-reminder>x</system-reminder>")}, json::array()},
      {"slash command", {user_line("<command-name>/review</command-name>")}, {entry("user", "/review")}},
  };
  for (const auto& [name, lines, expected] : cases) EXPECT_EQ(messages_of(lines), expected) << name;
}

TEST(ClaudeHistory, AssistantLines) {
  auto text = [](const char* t) { return block("text", {{"text", t}}); };
  auto thinking = [](const char* t) { return block("thinking", {{"thinking", t}}); };
  auto tool_use = [](json fields) { return block("tool_use", std::move(fields)); };
  const json call = tool_use({{"id", "X"}, {"name", "Write"}, {"input", {{"b", 1}, {"a", {{"d", 2}, {"c", 3}}}}}});
  const json call_entry = entry(
      "tool_use", "{\n  \"a\": {\n    \"c\": 3,\n    \"d\": 2\n  },\n  \"b\": 1\n}", {{"tool_name", "Write"}, {"tool_use_id", "X"}});
  const Case cases[] = {
      {"thinking, text, call, text",
       {assistant_line({thinking(" T "), text(" A "), call, text("B")})},
       {entry("assistant", "A", {{"thinking", "T"}}), call_entry, entry("assistant", "B")}},
      {"thinking alone", {assistant_line({thinking("T")})}, json::array()},
      {"thinking then call", {assistant_line({thinking("T"), call})},
       {entry("assistant", "", {{"thinking", "T"}}), call_entry}},
      {"only the first thinking", {assistant_line({text("A"), thinking("T1"), thinking("T2"), text("C")})},
       {entry("assistant", "A\nC", {{"thinking", "T1"}})}},
      {"blank thinking leaves room", {assistant_line({thinking("  "), thinking("T2"), text("A")})},
       {entry("assistant", "A", {{"thinking", "T2"}})}},
      {"call without input or name", {assistant_line({tool_use(json::object())})},
       {entry("tool_use", "null", {{"tool_name", ""}})}},
      {"blank texts", {assistant_line({text("  "), block("text", {{"text", 4}}), block("image", {})})}, json::array()},
      {"content not an array", {json{{"type", "assistant"}, {"message", {{"content", "x"}}}}}, json::array()},
  };
  for (const auto& [name, lines, expected] : cases) EXPECT_EQ(messages_of(lines), expected) << name;
}

TEST(ClaudeHistory, OtherLinesAreSkipped) {
  std::vector<HistoryMessage> out;
  for (const char* line : {"", "not json", "{\"type\":\"summary\",\"summary\":\"x\"}", "{\"type\":5}", "[1]",
                           "{\"type\":\"User\",\"message\":{\"role\":\"user\",\"content\":\"x\"}}"}) {
    append_transcript_messages(line, out);
  }
  EXPECT_TRUE(out.empty());
}

TEST(ClaudeHistory, ReadsTheFileLineByLine) {
  testing::ScratchFolder scratch;
  auto write = [&](const char* name, const std::string& bytes) {
    std::ofstream(scratch.path() / name, std::ios::binary) << bytes;
    return scratch.path() / name;
  };
  const std::string first = user_line("one").dump();
  const std::string second = user_line("two").dump();

  auto both = read_claude_history(write("crlf.jsonl", first + "\r\n{oops\r\n" + second));
  ASSERT_TRUE(both.ok());
  EXPECT_EQ(history_json(both.value()), json({entry("user", "one"), entry("user", "two")}));

  // A line that is not UTF-8 ends the reading with what came before.
  auto cut = read_claude_history(write("bad.jsonl", first + "\n\"\xFF\"\n" + second + "\n"));
  ASSERT_TRUE(cut.ok());
  EXPECT_EQ(history_json(cut.value()), json({entry("user", "one")}));

  // Lines far longer than the read buffer.
  const std::string long_text(20000, 'x');
  auto long_lines = read_claude_history(write("long.jsonl", user_line(long_text).dump() + "\n" + second));
  ASSERT_TRUE(long_lines.ok());
  EXPECT_EQ(history_json(long_lines.value()), json({entry("user", long_text), entry("user", "two")}));

  auto empty = read_claude_history(write("empty.jsonl", ""));
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty.value().empty());

  auto missing = read_claude_history(scratch.path() / "none.jsonl");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace quillmap::agent
