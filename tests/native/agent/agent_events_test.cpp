#include <gtest/gtest.h>

#include "agent/claude_code_driver.hpp"
#include "agent/codex_driver.hpp"
#include "agent/driver.hpp"
#include "agent/records.hpp"
#include "agent/transcript_text.hpp"
#include "agent/session_id.hpp"
#include "agent/unicode_text.hpp"

namespace quillmap::agent {
namespace {

using nlohmann::json;

std::string written(const AgentEvent& event) { return serialize_agent_event(event).dump(); }

TEST(AgentEvents, EveryKindIsWrittenWithSortedKeysAndNullsForAbsentFields) {
  struct Case {
    AgentEvent event;
    const char* text;
  };
  const Case cases[] = {
      {MessageEvent{"m1", "hi", std::nullopt, true},
       R"({"id":"m1","is_streaming":true,"kind":"message","text":"hi","thinking":null})"},
      {MessageEvent{"m1", "hi", "why", false},
       R"({"id":"m1","is_streaming":false,"kind":"message","text":"hi","thinking":"why"})"},
      {ToolUseEvent{"t1", "Bash", json::parse(R"({"z":1,"a":{"y":2,"b":3}})")},
       R"({"id":"t1","input":{"a":{"b":3,"y":2},"z":1},"kind":"tool_use","name":"Bash"})"},
      {ToolUseEvent{"t1", "Bash", nullptr}, R"({"id":"t1","input":null,"kind":"tool_use","name":"Bash"})"},
      {ToolResultEvent{"t1", "out"}, R"({"content":"out","kind":"tool_result","tool_use_id":"t1"})"},
      {SessionReadyEvent{"s1"}, R"({"kind":"session_ready","session_id":"s1"})"},
      {PermissionRequestEvent{"r1", "", nullptr},
       R"({"kind":"permission_request","request_id":"r1","tool_input":null,"tool_name":""})"},
      {UsageEvent{1500}, R"({"kind":"usage","output_tokens":1500})"},
      {ExitEvent{}, R"({"cost_usd":null,"error":null,"is_error":false,"is_final":false,"kind":"exit"})"},
      {ExitEvent{true, 3.0, "boom", true},
       R"({"cost_usd":3.0,"error":"boom","is_error":true,"is_final":true,"kind":"exit"})"},
      {ExitEvent{false, 0.25, std::nullopt, false},
       R"({"cost_usd":0.25,"error":null,"is_error":false,"is_final":false,"kind":"exit"})"},
      {ExitEvent{false, std::numeric_limits<double>::infinity(), std::nullopt, false},
       R"({"cost_usd":null,"error":null,"is_error":false,"is_final":false,"kind":"exit"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(written(c.event), c.text);
}

TEST(AgentRecords, KeepDeclaredOrderAndWriteAbsentOptionalsAsNull) {
  EXPECT_EQ(records_json_text(std::vector<AgentRunInfo>{{"r1", "claude-code", "/w", std::nullopt},
                                                        {"r2", "codex", "/v", "s9"}}),
            R"([{"run_id":"r1","agent_type":"claude-code","folder_path":"/w","session_id":null},)"
            R"({"run_id":"r2","agent_type":"codex","folder_path":"/v","session_id":"s9"}])");
  EXPECT_EQ(records_json_text(std::vector<SessionSummary>{{"s1", std::nullopt}, {"s2", "Draw"}}),
            R"([{"session_id":"s1","first_prompt":null},{"session_id":"s2","first_prompt":"Draw"}])");

  HistoryMessage message{"user", "look", std::nullopt, std::nullopt, std::nullopt, {"/a.mmd"},
                         {{"/f.mmd", 3, 9, std::nullopt}, {"/g.mmd", 1, 2, "flowchart TD"}}};
  EXPECT_EQ(records_json_text(std::vector<HistoryMessage>{message}),
            R"([{"role":"user","text":"look","thinking":null,"tool_name":null,"tool_use_id":null,)"
            R"("opened_files":["/a.mmd"],"selected_code":[)"
            R"({"file":"/f.mmd","start_line":3,"end_line":9,"symbol":null},)"
            R"({"file":"/g.mmd","start_line":1,"end_line":2,"symbol":"flowchart TD"}]}])");
  EXPECT_EQ(records_json_text(std::vector<HistoryMessage>{}), "[]");
}

TEST(AgentRecords, ContentBlockTextsKeepsOnlyStringTextsOfObjects) {
  EXPECT_EQ(content_block_texts(json::parse(R"([1,{"text":2},{"text":"A"},"x",{"text":"B"}])")),
            (std::vector<std::string>{"A", "B"}));
  EXPECT_TRUE(content_block_texts(json::parse(R"({"text":"A"})")).empty());
  EXPECT_TRUE(content_block_texts(json::array()).empty());
}

TEST(AgentDriverFactory, MakesDriversForTheTwoExactAgentTypesOnly) {
  auto claude = create_agent_driver("claude-code");
  ASSERT_NE(claude, nullptr);
  EXPECT_NE(driver_cast<ClaudeCodeDriver>(*claude), nullptr);
  EXPECT_EQ(as_codex_driver(*claude), nullptr);

  auto codex = create_agent_driver("codex");
  ASSERT_NE(codex, nullptr);
  ASSERT_NE(as_codex_driver(*codex), nullptr);
  EXPECT_EQ(as_codex_driver(*codex)->handshake_state(), CodexDriver::Handshake::Idle);

  for (const char* other : {"Claude-Code", "CODEX", "claude_code", "", "claude-code ", "gemini"}) {
    EXPECT_EQ(create_agent_driver(other), nullptr) << other;
  }
}

TEST(AgentDriverFactory, DriversIgnoreLinesThatAreNotJsonObjects) {
  for (const char* kind : {"claude-code", "codex"}) {
    auto driver = create_agent_driver(kind);
    for (const char* line : {"", "not json", "{\"type\":", "[1,2]", "{} trailing"}) {
      DriverOutput out = driver->parse_output_line(line);
      EXPECT_TRUE(out.events.empty()) << kind << ": " << line;
      EXPECT_TRUE(out.outgoing_lines.empty()) << kind << ": " << line;
      EXPECT_FALSE(out.route_run_id) << kind << ": " << line;
    }
  }
}

std::string nested_arrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(AgentDriverFactory, DriversRefuseLinesNestedDeeperThan128Levels) {
  // A tool input of the Claude Code program sits two levels down, the
  // arguments of a Codex tool call three.
  auto claude = [](const std::string& input) {
    return R"({"type":"control_request","request_id":"r","request":{"subtype":"can_use_tool","input":)" +
           input + "}}";
  };
  auto codex = [](const std::string& arguments) {
    return R"({"method":"item/started","params":{"item":{"id":"m","type":"mcpToolCall","arguments":)" +
           arguments + "}}}";
  };
  // Deep enough to overflow the stack when the value is copied or written.
  const std::string deep = nested_arrays(300000);
  const struct {
    const char* kind;
    std::string line;
    std::size_t events;
  } cases[] = {
      {"claude-code", claude(nested_arrays(126)), 1},
      {"claude-code", claude(nested_arrays(127)), 0},
      {"claude-code", claude(deep), 0},
      {"claude-code", claude("\"" + std::string(1000, '[') + "\""), 1},  // brackets in a text
      {"codex", codex(nested_arrays(125)), 1},
      {"codex", codex(nested_arrays(126)), 0},
      {"codex", codex(deep), 0},
      {"codex", R"({"id":)" + deep + R"(,"method":"item/commandExecution/requestApproval"})", 0},
  };
  for (const auto& c : cases) {
    auto driver = create_agent_driver(c.kind);
    DriverOutput out = driver->parse_output_line(c.line);
    ASSERT_EQ(out.events.size(), c.events) << c.kind << ": " << c.line.substr(0, 120);
    for (const auto& event : out.events) EXPECT_FALSE(written(event).empty());
    EXPECT_TRUE(out.outgoing_lines.empty()) << c.kind;
  }
}

TEST(AgentSessionId, AcceptsHyphensAndHexDigitsOnly) {
  EXPECT_EQ(validate_session_id("0f3A-9b"), std::nullopt);
  EXPECT_EQ(validate_session_id(""), "Invalid session_id: ");
  for (const char* bad : {"abc_def", "../x", "g1", "a b"}) {
    EXPECT_EQ(validate_session_id(bad), std::string("Invalid session_id: ") + bad);
  }
}

TEST(AgentUnicodeText, TrimsUnicodeWhiteSpaceOnly) {
  EXPECT_EQ(trim_white_space(" \t\n a b \r\n"), "a b");
  EXPECT_EQ(trim_white_space("\u00A0\u3000x\u2029"), "x");
  EXPECT_EQ(trim_white_space("\u200Bx"), "\u200Bx");  // zero-width space is not White_Space
  EXPECT_EQ(trim_white_space("   "), "");
}

}  // namespace
}  // namespace quillmap::agent
