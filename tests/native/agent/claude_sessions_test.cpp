#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "agent/claude_sessions.hpp"
#include "scratch_folder.hpp"

namespace quillmap::agent {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

json user(json content, json extra = json::object()) {
  json line = {{"type", "user"}, {"message", {{"role", "user"}, {"content", std::move(content)}}}};
  line.update(extra);
  return line;
}
json title(const char* text) { return {{"type", "ai-title"}, {"aiTitle", text}}; }
json last_prompt(const char* text) { return {{"type", "last-prompt"}, {"lastPrompt", text}}; }

TEST(TranscriptPreview, TitleThenFirstPromptThenLastPrompt) {
  const json tool_result = json::array({{{"type", "tool_result"}, {"content", "x"}}, {{"type", "text"}, {"text", "no"}}});
  const json notification = {{"origin", {{"kind", "task-notification"}}}};
  struct Case {
    const char* name;
    std::vector<json> lines;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"last non-empty title wins", {user("Draw"), title(" First "), title("  ")}, "First"},
      {"titles replace each other", {title("a"), user("Draw"), title("b")}, "b"},
      {"first user prompt", {user("<b>x</b>"), user(" Draw a graph "), user("later")}, "Draw a graph"},
      {"tool results are no prompt", {user(tool_result), user("second")}, "second"},
      {"first non-empty last prompt, rendered",
       {last_prompt("  "), last_prompt("<command-name>/init</command-name>"), last_prompt("later")}, "/init"},
      {"a last prompt is not read once a user prompt is held", {user("mine"), last_prompt("theirs")}, "mine"},
      {"the user prompt beats an earlier last prompt", {last_prompt("theirs"), user("mine")}, "mine"},
      {"a last prompt keeps markup", {last_prompt("<b>x</b>")}, "<b>x</b>"},
      {"notifications only", {user("note", notification)}, std::nullopt},
      {"notifications and a last prompt", {user("note", notification), last_prompt("p")}, "p"},
      {"other role", {json{{"type", "user"}, {"message", {{"role", "assistant"}, {"content", "x"}}}}}, std::nullopt},
      {"nothing", {json{{"type", 3}}, json::array(), json{{"type", "summary"}, {"summary", "s"}}}, std::nullopt},
  };
  for (const auto& [name, lines, expected] : cases) {
    TranscriptPreview preview;
    for (const json& line : lines) preview.add_line(line.dump());
    preview.add_line("not json");
    EXPECT_EQ(preview.first_prompt(), expected) << name;
  }
}

class ClaudeSessionsTest : public ::testing::Test {
 protected:
  fs::path write(const std::string& name, const std::string& bytes, int age_seconds) {
    fs::path path = folder_ / name;
    std::ofstream(path, std::ios::binary) << bytes;
    fs::last_write_time(path, base_ - std::chrono::seconds(age_seconds));
    return path;
  }

  testing::ScratchFolder scratch_;
  fs::path folder_ = scratch_.path() / "project";
  fs::file_time_type base_ = fs::file_time_type::clock::now();

  void SetUp() override { fs::create_directories(folder_); }
};

std::string ids_and_prompts(const std::vector<SessionSummary>& list) {
  std::string out;
  for (const auto& s : list) out += s.session_id + "=" + s.first_prompt.value_or("(null)") + ";";
  return out;
}

TEST_F(ClaudeSessionsTest, ListsTranscriptsNewestFirst) {
  write("old.jsonl", user("Old").dump() + "\n", 300);
  write("new.jsonl", title("New").dump() + "\n", 10);
  write("empty.jsonl", "", 200);
  write(".jsonl", "", 400);
  write("upper.JSONL", user("x").dump(), 1);
  write("other.json", user("x").dump(), 1);
  fs::create_directory(folder_ / "dir.jsonl");
  fs::create_symlink(folder_ / "new.jsonl", folder_ / "link.jsonl");
  // A line that is not UTF-8 ends the reading of that transcript only.
  write("cut.jsonl", user("early").dump() + "\n{\"type\":\"ai-title\",\"aiTitle\":\"\xC3\x28\"}\n" + title("late").dump(),
        100);

  EXPECT_EQ(ids_and_prompts(list_claude_sessions(folder_)),
            "new=New;cut=early;empty=(null);old=Old;=(null);");
}

TEST_F(ClaudeSessionsTest, EqualTimesKeepTheListingOrder) {
  for (const char* name : {"a.jsonl", "b.jsonl", "c.jsonl", "d.jsonl"}) write(name, user(name).dump(), 50);
  auto listed = list_claude_sessions(folder_);
  std::vector<std::string> listed_ids;
  for (const auto& s : listed) listed_ids.push_back(s.session_id);
  // The listing order of the folder itself.
  std::vector<std::string> listing;
  for (const auto& entry : fs::directory_iterator(folder_)) listing.push_back(entry.path().stem().string());
  EXPECT_EQ(listed_ids, listing);
}

TEST_F(ClaudeSessionsTest, AnUnreadableTranscriptStaysListed) {
  for (const char* name : {"a.jsonl", "b.jsonl"}) write(name, user(name).dump(), 50);
  chmod((folder_ / "a.jsonl").c_str(), 0);
  if (FILE* readable = fopen((folder_ / "a.jsonl").c_str(), "r")) {
    fclose(readable);
    GTEST_SKIP() << "running with the right to read any file";
  }
  for (const auto& s : list_claude_sessions(folder_)) {
    EXPECT_EQ(s.first_prompt, s.session_id == "a" ? std::nullopt : std::optional(s.session_id + ".jsonl"));
  }
}

TEST_F(ClaudeSessionsTest, ANamedPipeDoesNotStallTheListing) {
  ASSERT_EQ(mkfifo((folder_ / "pipe.jsonl").c_str(), 0600), 0);
  write("a.jsonl", user("A").dump(), 5);
  EXPECT_EQ(ids_and_prompts(list_claude_sessions(folder_)), "pipe=(null);a=A;");
}

TEST_F(ClaudeSessionsTest, AFolderThatCannotBeListedIsEmpty) {
  EXPECT_TRUE(list_claude_sessions(scratch_.path() / "missing").empty());
  write("file", "", 0);
  EXPECT_TRUE(list_claude_sessions(folder_ / "file").empty());
}

}  // namespace
}  // namespace quillmap::agent
