/*
 * Checks ClaudeCodeDriver on its own, with no process started: the command line it builds, the
 * JSON lines it writes to the agent, and the events it reads from the agent's output. Most tests
 * are tables whose cases get a new driver, because parsing keeps the current message and its text
 * from one line to the next. Expected JSON is compared as text; nlohmann::json sorts object keys,
 * so expectations list them alphabetically whatever order the input had. Parser tests go through
 * events_of, which feeds lines in order to one driver and returns the serialized events.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

#include "agent/claude_code_driver.hpp"

namespace quillmap::agent {
namespace {

using nlohmann::json;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// These arguments open the command in each accepted case. The comparison is element by element, so
// their order matters as much as their presence.
const std::vector<std::string> kBaseArgs = {
    "--output-format", "stream-json", "--input-format", "stream-json", "--verbose",
    "--include-partial-messages", "--permission-prompt-tool", "stdio"};

// Takes a copy of the base arguments and appends the optional flags, which the driver is expected
// to place after them.
std::vector<std::string> with_base(std::vector<std::string> extra) {
  std::vector<std::string> args = kBaseArgs;
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

TEST(ClaudeCodeCommand, BuildsTheArgumentVector) {
  struct Case {
    const char* name;
    DriverSpawnOptions options;
    std::vector<std::string> args;
  };
  // Fields that are not named stay unset. The prompt does not show up among the arguments, and an
  // empty mode counts as no mode. With everything given, the order is configuration, mode, resume
  // id. A path byte that is not valid UTF-8 becomes U+FFFD in the argument, so it can still be
  // carried as text.
  const Case cases[] = {
      {"nothing optional", {.prompt = "ignored"}, kBaseArgs},
      {"everything",
       {.mcp_config_path = "/data/agent-runs/u/mcp.json",
        .resume_session_id = "0f3a-9b",
        .permission_mode = "acceptEdits"},
       with_base({"--mcp-config", "/data/agent-runs/u/mcp.json", "--permission-mode", "acceptEdits",
                  "--resume", "0f3a-9b"})},
      {"empty mode adds no flag", {.permission_mode = ""}, kBaseArgs},
      {"manual mode", {.permission_mode = "manual"}, with_base({"--permission-mode", "manual"})},
      {"plan mode", {.permission_mode = "plan"}, with_base({"--permission-mode", "plan"})},
      {"auto mode", {.permission_mode = "auto"}, with_base({"--permission-mode", "auto"})},
      {"path not UTF-8", {.mcp_config_path = "/tmp/a\xFFz/mcp.json"},
       with_base({"--mcp-config", "/tmp/a\uFFFDz/mcp.json"})},
  };
  for (const auto& c : cases) {
    ClaudeCodeDriver driver;
    CommandResult result = driver.build_command(c.options);
    // Must be an ASSERT, since the lines below dereference the command.
    ASSERT_TRUE(result.command) << c.name;
    EXPECT_FALSE(result.error) << c.name;
    EXPECT_EQ(result.command->program, "claude") << c.name;
    EXPECT_THAT(result.command->args, ElementsAreArray(c.args)) << c.name;
    // No case here sets path_env, and then the driver must leave the environment alone; the next
    // test covers the other side.
    EXPECT_TRUE(result.command->env.empty()) << c.name;
  }
}

TEST(ClaudeCodeCommand, SetsPathOnlyWhenGiven) {
  ClaudeCodeDriver driver;
  auto result = driver.build_command({.path_env = "/opt/bin:/usr/bin"});
  ASSERT_TRUE(result.command);
  EXPECT_EQ(result.command->env, (std::map<std::string, std::string>{{"PATH", "/opt/bin:/usr/bin"}}));
}

TEST(ClaudeCodeCommand, RefusesModesAndResumeIdsThatCouldChangeTheCommand) {
  struct Case {
    DriverSpawnOptions options;
    const char* error;
  };
  // Modes are matched exactly, so "Plan" is refused although "plan" is accepted. Emptiness is
  // treated differently for the two fields: an empty mode simply adds no flag, while an empty
  // resume id is an error.
  const Case cases[] = {
      {{.permission_mode = "bypassPermissions"}, "Invalid permission mode: bypassPermissions"},
      {{.permission_mode = "Plan"}, "Invalid permission mode: Plan"},
      {{.permission_mode = "--dangerously-skip-permissions"},
       "Invalid permission mode: --dangerously-skip-permissions"},
      {{.resume_session_id = ""}, "Invalid session_id: "},
      {{.resume_session_id = "../x"}, "Invalid session_id: ../x"},
      {{.resume_session_id = "abc --print"}, "Invalid session_id: abc --print"},
      // Hex digits and hyphens only, but read by the program as its own
      // short options (-c resumes the latest session instead).
      {{.resume_session_id = "-c"}, "Invalid session_id: -c"},
  };
  for (const auto& c : cases) {
    ClaudeCodeDriver driver;
    CommandResult result = driver.build_command(c.options);
    // A refusal comes back as an error text without a command, not as an exception, so a caller
    // has to look before using the command.
    EXPECT_FALSE(result.command) << c.error;
    EXPECT_EQ(result.error, c.error);
  }
}

TEST(ClaudeCodeLines, UserMessageIsOneEscapedLineWhateverTheSessionId) {
  ClaudeCodeDriver driver;
  // The input has a quote, a backslash and a real line break. The agent reads one JSON value per
  // line, so the break must leave as an escape; a raw one would split the message in two.
  const std::string expected =
      R"({"message":{"content":[{"text":"say \"hi\"\\\nnow","type":"text"}],"role":"user"},"type":"user"})";
  EXPECT_EQ(driver.user_message("say \"hi\"\\\nnow", std::nullopt), expected);
  // Passing a session id must give the same bytes as passing none.
  EXPECT_EQ(driver.user_message("say \"hi\"\\\nnow", "abc-123"), expected);
  // Empty text is still sent as a complete message, not dropped.
  EXPECT_EQ(driver.user_message("", std::nullopt),
            R"({"message":{"content":[{"text":"","type":"text"}],"role":"user"},"type":"user"})");
}

// The control request with its random id replaced by U.
std::string with_request_id_masked(const std::string& line, std::string* id) {
  // Accepts lowercase version 4 UUIDs only: the third group starts with 4 and the fourth with 8,
  // 9, a or b.
  static const std::regex uuid(
      R"re("request_id":"([0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12})")re");
  std::smatch match;
  // A line without such an id is returned unchanged and leaves *id empty, so the caller's
  // comparison with the masked text fails and prints the real line.
  if (!std::regex_search(line, match, uuid)) return line;
  *id = match[1];
  return std::regex_replace(line, uuid, R"("request_id":"U")");
}

TEST(ClaudeCodeLines, ControlRequestsCarryAFreshUuidEach) {
  ClaudeCodeDriver driver;
  std::string first_id, second_id, mode_id;
  EXPECT_EQ(with_request_id_masked(*driver.interrupt_message(), &first_id),
            R"({"request":{"subtype":"interrupt"},"request_id":"U","type":"control_request"})");
  EXPECT_EQ(with_request_id_masked(*driver.interrupt_message(), &second_id),
            R"({"request":{"subtype":"interrupt"},"request_id":"U","type":"control_request"})");
  // The mode is passed on as given, with no check against the known names. The refusal of unknown
  // modes tested above belongs to build_command.
  EXPECT_EQ(with_request_id_masked(*driver.set_permission_mode("Whatever"), &mode_id),
            R"({"request":{"mode":"Whatever","subtype":"set_permission_mode"},"request_id":"U","type":"control_request"})");
  EXPECT_FALSE(first_id.empty());
  // The same driver is asked for the same request twice, so an id fixed per driver or derived from
  // the content would fail here.
  EXPECT_NE(first_id, second_id);
  EXPECT_NE(mode_id, second_id);
}

TEST(ClaudeCodeLines, PermissionAnswers) {
  const std::string deny_fixed =
      "The user doesn't want to proceed with this tool use. The tool use was rejected. STOP what "
      "you are doing and wait for the user to tell you how to proceed.";
  // Ends in an escaped line break, a backslash and an n, because the text is pasted into the
  // expected JSON and must look as it does after serialization.
  const std::string deny_said =
      "The user doesn't want to proceed with this tool use. The tool use was rejected. To tell you "
      "how to proceed, the user said:\\n";
  struct Case {
    bool approved;
    std::optional<json> input;
    std::optional<std::string> deny;
    std::string behaviour;
  };
  // An approval ignores the reason and sends the given input, or an empty object if there is none.
  // A denial ignores the input. Its reason is trimmed first: "   " becomes empty and falls back to
  // the fixed text, while "  nope \n" is quoted as "nope".
  const Case cases[] = {
      {true, std::nullopt, "ignored", R"({"behavior":"allow","updatedInput":{}})"},
      {true, json::parse(R"({"z":1,"a":"b"})"), std::nullopt,
       R"({"behavior":"allow","updatedInput":{"a":"b","z":1}})"},
      {false, json::parse(R"({"a":1})"), std::nullopt,
       R"({"behavior":"deny","message":")" + deny_fixed + "\"}"},
      {false, std::nullopt, "   ", R"({"behavior":"deny","message":")" + deny_fixed + "\"}"},
      {false, std::nullopt, "  nope \n", R"({"behavior":"deny","message":")" + deny_said + "nope\"}"},
  };
  for (const auto& c : cases) {
    ClaudeCodeDriver driver;
    EXPECT_EQ(driver.permission_response("req-1", c.approved, c.input, c.deny),
              R"({"response":{"request_id":"req-1","response":)" + c.behaviour +
                  R"(,"subtype":"success"},"type":"control_response"})");
  }
}

// Feeds lines one by one and gives the events of all of them as text.
std::vector<std::string> events_of(ClaudeCodeDriver& driver, const std::vector<std::string>& lines) {
  std::vector<std::string> events;
  for (const auto& line : lines) {
    DriverOutput out = driver.parse_output_line(line);
    // Checked for each line of each parser test: reading output neither asks for a reply to the
    // agent nor redirects the events to another run.
    EXPECT_TRUE(out.outgoing_lines.empty());
    EXPECT_FALSE(out.route_run_id);
    for (const auto& event : out.events) events.push_back(serialize_agent_event(event).dump());
  }
  return events;
}

// Opens a message with the given id; the deltas that follow are credited to it.
std::string start(const char* id) {
  return std::string(R"({"type":"stream_event","event":{"type":"message_start","message":{"id":")") +
         id + "\"}}}";
}
// The kind can be changed while the field stays "text", which shows that the driver goes by the
// delta's type and not by the presence of text. The text is pasted in unescaped.
std::string delta(const char* text, const char* kind = "text_delta") {
  return std::string(R"({"type":"stream_event","event":{"type":"content_block_delta","delta":{"type":")") +
         kind + R"(","text":")" + text + "\"}}}";
}
const std::string kStop = R"({"type":"stream_event","event":{"type":"message_stop"}})";
const std::string kTextBlockStart =
    R"({"type":"stream_event","event":{"type":"content_block_start","content_block":{"type":"text"}}})";

// The event expected after a delta. It holds the text gathered so far, not the latest piece.
std::string streamed(const char* id, const char* text) {
  return std::string(R"({"id":")") + id + R"(","is_streaming":true,"kind":"message","text":")" + text +
         R"(","thinking":null})";
}

TEST(ClaudeCodeParser, LinesToEvents) {
  struct Case {
    const char* name;
    // Fed to a single driver in this order, so earlier lines set the state that later ones meet.
    std::vector<std::string> lines;
    // The events of the case's lines joined together, without showing which line gave which; a
    // line that gives nothing leaves no trace.
    std::vector<std::string> events;
  };
  // Two rules run through the table. Deltas gather under the id from message_start: "Hel" and "lo"
  // give "Hel", then "Hello". An assistant line discards the gathered text but keeps the id, so a
  // later "b" gives "b" alone. Fields of the wrong type count as absent: is_error "yes" is false,
  // a cost of "1" is null, and a token count of 12.5 or -1 gives no event. For results, a string
  // in error wins over the errors list, from which the first string is taken.
  const Case cases[] = {
      {"init gives the session",
       {R"({"type":"system","subtype":"init","session_id":"s-1","tools":[]})"},
       {R"({"kind":"session_ready","session_id":"s-1"})"}},
      {"other system lines give nothing",
       {R"({"type":"system","subtype":"status","session_id":"s-1"})",
        R"({"type":"system","subtype":"init","session_id":7})"},
       {}},
      {"deltas accumulate into whole texts",
       {start("m1"), kTextBlockStart, delta("Hel"), delta("lo")},
       {streamed("m1", "Hel"), streamed("m1", "Hello")}},
      {"deltas outside a message, empty deltas and other delta kinds give nothing",
       {delta("early"), start("m1"), delta(""), delta("x", "thinking_delta"), kStop, delta("late")},
       {}},
      {"assistant: tool calls first, then the trimmed texts joined, first thinking only",
       {R"({"type":"assistant","message":{"id":"m2","content":[
            {"type":"thinking","thinking":"  "},{"type":"thinking","thinking":" first "},
            {"type":"text","text":"  one  "},{"type":"tool_use","id":"t1","name":"Bash","input":{"b":1,"a":2}},
            {"type":"thinking","thinking":"second"},{"type":"text","text":"two"},{"type":"image"}]}})"},
       {R"({"id":"t1","input":{"a":2,"b":1},"kind":"tool_use","name":"Bash"})",
        R"({"id":"m2","is_streaming":false,"kind":"message","text":"one\ntwo","thinking":"first"})"}},
      {"assistant tool call without fields",
       {R"({"type":"assistant","message":{"content":[{"type":"tool_use"}]}})"},
       {R"({"id":"","input":null,"kind":"tool_use","name":""})"}},
      {"thinking alone makes no event but discards the stream; deltas then start afresh",
       {start("m3"), delta("abc"),
        R"({"type":"assistant","message":{"id":"m3","content":[{"type":"thinking","thinking":"hmm"}]}})",
        delta("d")},
       {streamed("m3", "abc"), streamed("m3", "d")}},
      {"the whole message replaces the stream, later deltas restart",
       {start("m4"), delta("a"),
        R"({"type":"assistant","message":{"id":"m4","content":[{"type":"text","text":"all"}]}})",
        delta("b")},
       {streamed("m4", "a"),
        R"({"id":"m4","is_streaming":false,"kind":"message","text":"all","thinking":null})",
        streamed("m4", "b")}},
      {"tool results",
       {R"({"type":"user","message":{"content":[
            {"type":"tool_result","tool_use_id":"t1","content":"plain"},
            {"type":"tool_result","tool_use_id":"t2","content":[{"type":"image"},{"text":"later"}]},
            {"type":"tool_result","tool_use_id":"t3","content":[{"text":"first"},{"text":"x"}]},
            {"type":"tool_result","content":[]},{"type":"text","text":"skip"}]}})"},
       {R"({"content":"plain","kind":"tool_result","tool_use_id":"t1"})",
        R"({"content":"","kind":"tool_result","tool_use_id":"t2"})",
        R"({"content":"first","kind":"tool_result","tool_use_id":"t3"})",
        R"({"content":"","kind":"tool_result","tool_use_id":""})"}},
      {"usage from integer token counts only",
       {R"({"type":"stream_event","event":{"type":"message_delta","usage":{"output_tokens":42}}})",
        R"({"type":"stream_event","event":{"type":"message_delta","usage":{"output_tokens":12.5}}})",
        R"({"type":"stream_event","event":{"type":"message_delta","usage":{"output_tokens":-1}}})",
        R"({"type":"stream_event","event":{"type":"message_delta","usage":{"output_tokens":"9"}}})"},
       {R"({"kind":"usage","output_tokens":42})"}},
      {"results end the turn or, on error, the run",
       {R"({"type":"result","subtype":"success","total_cost_usd":2})",
        R"({"type":"result","is_error":true,"error":"bad","total_cost_usd":"1"})",
        R"({"type":"result","is_error":"yes","error":"","total_cost_usd":0.5})",
        R"({"type":"result","subtype":"error_during_execution","is_error":false,"errors":[1,"Interrupted","x"]})",
        R"({"type":"result","is_error":true,"error":"own","errors":["listed"]})"},
       {R"({"cost_usd":2.0,"error":null,"is_error":false,"is_final":false,"kind":"exit"})",
        R"({"cost_usd":null,"error":"bad","is_error":true,"is_final":true,"kind":"exit"})",
        R"({"cost_usd":0.5,"error":"","is_error":false,"is_final":false,"kind":"exit"})",
        R"({"cost_usd":null,"error":"Interrupted","is_error":false,"is_final":false,"kind":"exit"})",
        R"({"cost_usd":null,"error":"own","is_error":true,"is_final":true,"kind":"exit"})"}},
      {"permission requests need a request id",
       {R"({"type":"control_request","request":{"subtype":"can_use_tool","tool_name":"Edit","input":{"z":0,"a":[1]}}})",
        R"({"type":"control_request","request_id":"r1","request":{"subtype":"can_use_tool"}})",
        R"({"type":"control_request","request_id":"r2","request":{"subtype":"can_use_tool","tool_name":"Edit","input":{"z":0,"a":[1]}}})",
        R"({"type":"control_request","request_id":"r3","request":{"subtype":"interrupt"}})"},
       {R"({"kind":"permission_request","request_id":"r1","tool_input":null,"tool_name":""})",
        R"({"kind":"permission_request","request_id":"r2","tool_input":{"a":[1],"z":0},"tool_name":"Edit"})"}},
      {"replies to our control requests and unknown types give nothing",
       {R"({"type":"control_response","response":{"subtype":"success","request_id":"x"}})",
        R"({"type":"rate_limit_event"})", R"({"type":7})", R"({"subtype":"init","session_id":"s"})"},
       {}},
  };
  for (const auto& c : cases) {
    // A new driver per case, so that a message left open by one case cannot collect the deltas of
    // the next.
    ClaudeCodeDriver driver;
    EXPECT_THAT(events_of(driver, c.lines), ElementsAreArray(c.events)) << c.name;
  }
}

TEST(ClaudeCodeParser, ResultClearsTheStreamingState) {
  ClaudeCodeDriver driver;
  // The result arrives while m1 is still open, with no message_stop before it.
  events_of(driver, {start("m1"), delta("old"), R"({"type":"result"})"});
  // No message is current any more, and the old text is gone.
  EXPECT_THAT(events_of(driver, {delta("x")}), ElementsAre());
  // The same id is used again on purpose: text kept under it would come out as "oldnew".
  EXPECT_THAT(events_of(driver, {start("m1"), delta("new")}), ElementsAre(streamed("m1", "new")));
}

TEST(ClaudeCodeParser, RunsDoNotShareStreamedText) {
  ClaudeCodeDriver first, second;
  // Both drivers stream under the same message id. If the text were held in storage common to them
  // and found by id, the second would report "secretb".
  events_of(first, {start("m1"), delta("secret")});
  EXPECT_THAT(events_of(second, {start("m1"), delta("b")}), ElementsAre(streamed("m1", "b")));
}

}  // namespace
}  // namespace quillmap::agent
