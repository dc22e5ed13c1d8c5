// The session readers over sessions recorded from the real `claude` and
// `codex` programs (tests/agents/record-session-fixtures.mjs): one offline
// turn each that writes a diagram file after the user allowed it.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "agent/claude_history.hpp"
#include "agent/claude_sessions.hpp"
#include "agent/codex_rollout.hpp"
#include "history_json.hpp"

namespace quillmap::agent {
namespace {

using nlohmann::json;
using testing::entry;
using testing::history_json;

// Built from the source folder that the build defines, so the fixtures are found whatever folder
// the tests are started in.
const std::filesystem::path kFixtures = std::filesystem::path(QUILLMAP_SOURCE_DIR) / "tests/native/agent/fixtures";

// Compares the whole list at once, so an extra, missing or misplaced entry fails the test, and the
// dump shows what was loaded. The tool call and its result share the id "toolu_0001", which is how
// the two are paired.
TEST(RecordedSessions, ClaudeTranscriptLoadsAsTheTurnWent) {
  auto loaded = read_claude_history(kFixtures / "claude-transcript.jsonl");
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  // The program writes each content block on a line of its own, so the
  // thinking (alone on its line) is not shown.
  EXPECT_EQ(history_json(loaded.value()),
            json({entry("user", "Draw a flowchart from Start to Done in hello.mmd"),
                  entry("assistant", "I'll write the diagram file."),
                  entry("tool_use",
                        "{\n  \"content\": \"flowchart TD\\n  A[Start] --> B[Done]\\n\",\n"
                        "  \"file_path\": \"/home/user/diagrams/hello.mmd\"\n}",
                        {{"tool_name", "Write"}, {"tool_use_id", "toolu_0001"}}),
                  entry("tool_result",
                        "File created successfully at: /home/user/diagrams/hello.mmd (file state is current in "
                        "your context — no need to Read it back)",
                        {{"tool_use_id", "toolu_0001"}}),
                  entry("assistant", "I wrote hello.mmd: a flowchart from Start to Done.")}))
      << history_json(loaded.value()).dump(2);
}

TEST(RecordedSessions, ClaudeTranscriptPreviewIsTheFirstPrompt) {
  TranscriptPreview preview;
  std::ifstream in(kFixtures / "claude-transcript.jsonl");
  // Every line is fed in, also those after the first prompt, so the test shows that later lines of
  // the transcript don't replace it.
  for (std::string line; std::getline(in, line);) preview.add_line(line);
  EXPECT_EQ(preview.first_prompt(), "Draw a flowchart from Start to Done in hello.mmd");
}

// The parser takes text and not a path, so the recording is read whole into a string first. Binary
// mode hands over its bytes unchanged.
TEST(RecordedSessions, CodexRolloutLoadsAsTheTurnWent) {
  std::ifstream in(kFixtures / "codex-rollout.jsonl", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  auto messages = history_json(parse_rollout_text(text.str()));
  // Stops the test on a wrong count, since the indexes 0 to 4 are read below.
  ASSERT_EQ(messages.size(), 5u) << messages.dump(2);
  EXPECT_EQ(messages[0], entry("user", "Draw a flowchart from Start to Done in hello.mmd"));
  EXPECT_EQ(messages[1], entry("assistant", "I'll write the diagram file."));
  // The text is the JSON of the arguments, written as a raw string. The two backslashes before
  // each "n" are therefore JSON for a single one, and the shell's printf receives \n and turns it
  // into a line break.
  EXPECT_EQ(messages[2], entry("tool_use", R"({"command":"printf 'flowchart TD\\n  A[Start] --> B[Done]\\n' > hello.mmd"})",
                               {{"tool_name", "exec_command"}, {"tool_use_id", "call_0001"}}));
  // The result is checked by its role, its id and one piece of its text, not as a whole entry, so
  // the rest of the output may differ. The id "call_0001" is that of the call above.
  EXPECT_EQ(messages[3]["role"], "tool_result");
  EXPECT_EQ(messages[3]["tool_use_id"], "call_0001");
  EXPECT_NE(messages[3]["text"].get<std::string>().find("Process exited with code 0"), std::string::npos);
  EXPECT_EQ(messages[4], entry("assistant", "I wrote hello.mmd: a flowchart from Start to Done."));
}

}  // namespace
}  // namespace quillmap::agent
