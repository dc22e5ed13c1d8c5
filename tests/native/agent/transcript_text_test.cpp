#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "agent/session_store.hpp"
#include "agent/transcript_text.hpp"

namespace quillmap::agent {
namespace {

using nlohmann::json;

TEST(FolderKey, EveryCharacterThatIsNoLetterOrNumberBecomesOneDash) {
  const std::pair<const char*, const char*> cases[] = {
      {"/home/u/My Project", "-home-u-My-Project"},
      {"C:\\Users\\me\\My Project", "C--Users-me-My-Project"},
      {"/work/diagrams_2.1", "-work-diagrams-2-1"},
      {"/d/\xC3\xA9t\xC3\xA9 \xD0\x96", "-d-\xC3\xA9t\xC3\xA9-\xD0\x96"},   // é and Ж stay
      {"/x/\xF0\x9F\x98\x80y", "-x--y"},                                   // an emoji is one character
      {"/n/\xC2\xB2\xE2\x85\xA3", "-n-\xC2\xB2\xE2\x85\xA3"},              // ² (No) and Ⅳ (Nl) stay
      {"/a//b/", "-a--b-"},                                                // no collapsing
      {"/bad/\xFF", "-bad--"},                                             // a stray byte counts as one
  };
  for (auto [folder, key] : cases) EXPECT_EQ(claude_project_dir_key(folder), key) << folder;
  EXPECT_EQ(claude_transcript_path("/h", "/w/p", "ab-12"), "/h/.claude/projects/-w-p/ab-12.jsonl");
  EXPECT_EQ(codex_sessions_dir("/h"), "/h/.codex/sessions");
}

TEST(UserText, HiddenTextsAreTestedAfterTrimmingAndPerBlock) {
  const std::string summary =
      "This session is being continued from a previous conversation that ran out of context. The summary "
      "below covers the earlier portion of the conversation.";
  ASSERT_EQ(summary.size(), 151u);
  const std::pair<json, std::optional<std::string>> cases[] = {
      {"   <system-reminder>note</system-reminder>", std::nullopt},
      {"<system-reminder note", "<system-reminder note"},  // the tag needs its ">"
      {"<IDE-CONTEXT>x", "<IDE-CONTEXT>x"},                // case matters
      {summary + " and more", std::nullopt},
      {"<ide_opened_file>x</ide_opened_file>", std::nullopt},
      {"  \n ", std::nullopt},
      {"  hello  ", "hello"},
      {json::array({{{"type", "text"}, {"text", "<local-command-stdout>x"}}, {{"type", "text"}, {"text", " b "}}}),
       "b"},
      {json::array({{{"type", "text"}, {"text", "a"}}, {{"type", "image"}}, 7, {{"type", "text"}, {"text", "b"}}}),
       "a\nb"},
      {json::array({{{"type", "text"}, {"text", 3}}}), std::nullopt},
      {json::array(), std::nullopt},
      {json::object(), std::nullopt},
      {json(), std::nullopt},
      {42, std::nullopt},
  };
  for (const auto& [content, expected] : cases) EXPECT_EQ(extract_user_text(content), expected) << content;
}

TEST(SlashCommand, RendersInvocationsAsTyped) {
  const std::string invocation =
      "<command-message>review</command-message>\n<command-name>/review</command-name>\n"
      "<command-args> PR 12 </command-args>";
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {invocation, "/review PR 12"},
      {"<command-name>review</command-name>", "/review"},
      {"<command-name>/review</command-name><command-args> \t </command-args>", "/review"},
      {invocation + "<skill-format>true</skill-format>", "Skill(review)"},
      {"<command-name>/review</command-name><skill-format>true</skill-format>", "Skill(/review)"},
      {"<command-name>/review</command-name><skill-format>True</skill-format>", "/review"},
      {"<command-name>  </command-name>", std::nullopt},
      {"<command-name>/x", std::nullopt},
      {"plain text", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(render_slash_command(text), expected) << text;

  // A blank command name leaves the text shown as it is.
  EXPECT_EQ(extract_user_text("<command-name>  </command-name>"), "<command-name>  </command-name>");
  EXPECT_EQ(extract_user_text(json::array({{{"type", "text"}, {"text", "<command-name>a</command-name>"}}})), "/a");
}

TEST(TagContent, FirstOpeningThenFirstClosingAfterIt) {
  EXPECT_EQ(extract_tag_content("</t><t> x </t><t>y</t>", "t"), "x");
  EXPECT_EQ(extract_tag_content("<t>  </t>", "t"), std::nullopt);
  EXPECT_EQ(extract_tag_content("<t>x", "t"), std::nullopt);
}

TEST(OpenedFiles, PathsOfTheOpenedFileSentences) {
  auto tag = [](const std::string& inner) { return "<ide_opened_file>" + inner + "</ide_opened_file>"; };
  const std::pair<json, std::vector<std::string>> cases[] = {
      {tag("The user opened the file C:\\p\\a.mmd in the IDE. This may or may not be related."), {"C:\\p\\a.mmd"}},
      {tag("Note: The user opened the file /p/b.mmd "), {"/p/b.mmd"}},
      {tag("The user opened the file /1 in the IDE") + " and " + tag("The user opened the file /2 in the IDE"),
       {"/1", "/2"}},
      {"<ide_opened_file>The user opened the file /open in the IDE", {}},
      {tag("The user opened the file  in the IDE") + tag("nothing here"), {}},
      {json::array({{{"type", "text"}, {"text", tag("The user opened the file /a in the IDE")}},
                    {{"type", "tool_result"}, {"text", tag("The user opened the file /x in the IDE")}},
                    {{"type", "text"}, {"text", tag("The user opened the file /b in the IDE")}}}),
       {"/a", "/b"}},
      {json(5), {}},
  };
  for (const auto& [content, expected] : cases) EXPECT_EQ(extract_opened_files(content), expected) << content;
}

TEST(SelectedCode, RangeFileAndSymbol) {
  auto tag = [](const std::string& inner) { return "<ide_selection>" + inner + "</ide_selection>"; };
  struct Case {
    std::string text;
    std::vector<CodeSelection> expected;
  };
  const Case cases[] = {
      {tag("The user selected the lines 3 to 9 from C:\\p\\f.mmd:\nflowchart TD\n  A --> B\n"),
       {{"C:\\p\\f.mmd", 3, 9, "flowchart TD"}}},
      {tag("The user selected the lines x to 9 from /f.mmd"), {{"/f.mmd", 0, 9, std::nullopt}}},
      {tag("The user selected the lines 5 from /f.mmd::"), {{"/f.mmd", 0, 0, std::nullopt}}},
      {tag("The user selected the lines +7 to 4294967295 from /f\n  \r\nrest"), {{"/f", 7, 4294967295u, std::nullopt}}},
      {tag("The user selected the lines 1 to 4294967296 from /f\nsym\r\n"), {{"/f", 1, 0, "sym"}}},
      {tag("The user selected the lines -1 to 2 from /f"), {{"/f", 0, 2, std::nullopt}}},
      {tag("The user selected the lines + to 2 from /f"), {{"/f", 0, 2, std::nullopt}}},
      {tag("Selected the lines 1 to 2 from /f"), {}},
      {tag("The user selected the lines 1 to 2 from :\nflowchart"), {}},
      {tag("The user selected the lines 1 to 2 /f"), {}},
      {"  " + tag(" The user selected the lines 1 to 2 from /a ") + tag("The user selected the lines 3 to 4 from /b"),
       {{"/a", 1, 2, std::nullopt}, {"/b", 3, 4, std::nullopt}}},
      {"<ide_selection>The user selected the lines 1 to 2 from /f", {}},
  };
  auto same = [](const CodeSelection& a, const CodeSelection& b) {
    return a.file == b.file && a.start_line == b.start_line && a.end_line == b.end_line && a.symbol == b.symbol;
  };
  for (const auto& [text, expected] : cases) {
    auto got = extract_selected_code(text);
    ASSERT_EQ(got.size(), expected.size()) << text;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_TRUE(same(got[i], expected[i])) << text << " gave " << got[i].file << " " << got[i].start_line << "-"
                                             << got[i].end_line << " " << got[i].symbol.value_or("(none)");
    }
  }
}

TEST(MarkupTag, NameMustStartLowerCaseAndEndBeforeTheText) {
  const std::pair<const char*, bool> cases[] = {
      {"<b>bold</b>", true},
      {"  <x-y>", true},
      {"<command-message>r</command-message>", true},
      {"<\xC3\xA9t\xC3\xA9>", true},  // a lower-case non-ASCII letter
      {"<abc ", true},
      {"<B>", false},
      {"< b>", false},
      {"<3 you", false},
      {"<abc", false},
      {"<", false},
      {"   ", false},
      {"", false},
      {"x<b>", false},
  };
  for (auto [text, expected] : cases) EXPECT_EQ(starts_with_markup_tag(text), expected) << text;
}

TEST(FirstPrompt, FirstVisibleTextRenderedAsCommand) {
  auto block = [](json text) { return json{{"type", "text"}, {"text", std::move(text)}}; };
  const std::pair<json, std::optional<std::string>> cases[] = {
      {"  hello  ", "hello"},
      {"<b>hi</b> there", std::nullopt},
      {"   ", std::nullopt},
      {json::array({block("<ide_opened_file>x</ide_opened_file>"), block("Draw a graph")}), "Draw a graph"},
      {json::array({block(5), block(""), block("<command-name>/init</command-name>")}), std::nullopt},
      {json::array({json{{"type", "image"}}, block(" /review PR "), block("second")}), "/review PR"},
      {json::array({block("x <command-name>/go</command-name><command-args>1</command-args>")}), "/go 1"},
      // The continuation summary is not hidden here.
      {"This session is being continued from a previous conversation", "This session is being continued from a previous conversation"},
      {json::object(), std::nullopt},
  };
  for (const auto& [content, expected] : cases) EXPECT_EQ(session_first_prompt_text(content), expected) << content;
}

}  // namespace
}  // namespace quillmap::agent
