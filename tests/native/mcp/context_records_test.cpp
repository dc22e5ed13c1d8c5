#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mcp/context_records.hpp"

namespace quillmap::mcp {
namespace {

using nlohmann::json;

TEST(ContextWriterTest, WritesEveryKeyInFieldOrderWithoutBlanks) {
  struct Case {
    ContextData context;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {ContextData{}, R"({"folder":null,"files":[],"active_tab":null})"},
      {ContextData{std::nullopt, {}, ActiveTab{std::nullopt, "Draft", true}},
       R"({"folder":null,"files":[],"active_tab":{"path":null,"name":"Draft","is_draft":true}})"},
      {ContextData{"/w", {{"/w/a.mmd", "a.mmd"}, {"/w/b.raviviz", "b.raviviz"}}, ActiveTab{"/w/a.mmd", "a.mmd", false}},
       R"({"folder":"/w","files":[{"path":"/w/a.mmd","name":"a.mmd"},{"path":"/w/b.raviviz","name":"b.raviviz"}],)"
       R"("active_tab":{"path":"/w/a.mmd","name":"a.mmd","is_draft":false}})"},
      // Quotation mark, reverse solidus and control characters escaped;
      // everything else, including non-ASCII and '/', unchanged.
      {ContextData{"C:\\dir", {{"/x/\"q\".mmd", "\"q\"\x01\n.mmd"}}, ActiveTab{std::nullopt, "图表 é/ü", false}},
       "{\"folder\":\"C:\\\\dir\",\"files\":[{\"path\":\"/x/\\\"q\\\".mmd\",\"name\":\"\\\"q\\\"\\u0001\\n.mmd\"}],"
       "\"active_tab\":{\"path\":null,\"name\":\"图表 é/ü\",\"is_draft\":false}}"},
  };
  for (const auto& c : cases) EXPECT_EQ(write_context(c.context), c.expected);
}

TEST(ContextReaderTest, ReadsObjectsAndPositionalArraysOrOneMessage) {
  struct Case {
    json input;
    std::string expected;  // the written record, or the message
  };
  const std::vector<Case> cases = {
      {json{{"files", json::array()}}, R"({"folder":null,"files":[],"active_tab":null})"},
      // Unknown keys are dropped; an ActiveTab without path has none.
      {json{{"files", json::array()}, {"extra", 1}, {"active_tab", {{"name", "n"}, {"is_draft", false}, {"x", 2}}}},
       R"({"folder":null,"files":[],"active_tab":{"path":null,"name":"n","is_draft":false}})"},
      {json::array({"/w", json::array({json::array({"/w/a.mmd", "a.mmd"})}), json::array({nullptr, "Draft", true})}),
       R"({"folder":"/w","files":[{"path":"/w/a.mmd","name":"a.mmd"}],"active_tab":{"path":null,"name":"Draft","is_draft":true}})"},
      {json{{"folder", "/w"}}, "missing field `files`"},
      {json{{"files", nullptr}}, "invalid type: null, expected a sequence"},
      {json{{"files", json::array()}, {"folder", 3}}, "invalid type: integer `3`, expected a string"},
      {json{{"files", json::array()}, {"active_tab", {{"name", "n"}, {"is_draft", "true"}}}},
       "invalid type: string \"true\", expected a boolean"},
      {json{{"files", json::array()}, {"active_tab", {{"name", "n"}, {"is_draft", 1}}}},
       "invalid type: integer `1`, expected a boolean"},
      {json{{"files", json::array()}, {"active_tab", {{"path", "/p"}}}}, "missing field `name`"},
      {json{{"files", json::array()}, {"active_tab", "Draft"}}, "invalid type: string \"Draft\", expected struct ActiveTab"},
      // One bad file among good ones refuses the whole context.
      {json{{"files", {{{"path", "/a"}, {"name", "a"}}, {{"path", "/b"}}, {{"path", "/c"}, {"name", "c"}}}}},
       "missing field `name`"},
      {json{{"files", {{{"name", "a"}}}}}, "missing field `path`"},
      {json{{"files", {json::array({"/a"})}}}, "invalid length 1, expected struct MmdFile with 2 elements"},
      {json::array({nullptr, json::array()}), "invalid length 2, expected struct ContextData with 3 elements"},
      {json::array({nullptr, json::array(), nullptr, 4}), "invalid length 4, expected struct ContextData with 3 elements"},
      {json("ctx"), "invalid type: string \"ctx\", expected struct ContextData"},
      {json(1.5), "invalid type: floating point `1.5`, expected struct ContextData"},
  };
  for (const auto& c : cases) {
    auto read = read_context(c.input);
    if (auto* context = std::get_if<ContextData>(&read)) {
      EXPECT_EQ(write_context(*context), c.expected) << c.input.dump();
    } else {
      EXPECT_EQ(std::get<std::string>(read), c.expected) << c.input.dump();
    }
  }
}

TEST(PreviewBodyReaderTest, ReadsOneRecordOrNamesKindPathAndPosition) {
  using Kind = BodyFailure::Kind;
  struct Case {
    std::string body;
    bool ok;
    std::string code;  // when ok
    Kind kind = Kind::Syntax;
    std::string path;
    std::string message;
  };
  const std::vector<Case> cases = {
      {R"({"code":"graph TD; A-->B"})", true, "graph TD; A-->B", Kind::Syntax, "", ""},
      {" \n\t{\"code\":\"\"}\n ", true, "", Kind::Syntax, "", ""},
      {R"(["flowchart LR"])", true, "flowchart LR", Kind::Syntax, "", ""},
      {R"({"other":{"code":1,"deep":[1,{"x":[]}]},"code":"é\u00e9"})", true, "éé", Kind::Syntax, "", ""},
      {"", false, "", Kind::Syntax, "", "EOF while parsing a value at line 1 column 0"},
      {R"({"code":"a"} x)", false, "", Kind::Syntax, "", "trailing characters at line 1 column 14"},
      {R"({"code":"a")", false, "", Kind::Syntax, "", "EOF while parsing a value at line 1 column 11"},
      {R"(["a","b"])", false, "", Kind::Syntax, "",
       "trailing elements, expected struct PreviewRequest with 1 element at line 1 column 7"},
      {"[]", false, "", Kind::Data, "", "invalid length 0, expected struct PreviewRequest with 1 element at line 1 column 1"},
      {R"({"code":1})", false, "", Kind::Data, "code", "invalid type: integer `1`, expected a string at line 1 column 9"},
      {R"({"code":null})", false, "", Kind::Data, "code", "invalid type: null, expected a string at line 1 column 8"},
      {"{\n\"code\":\"a\",\n\"code\":\"b\"}", false, "", Kind::Data, "", "duplicate field `code` at line 3 column 5"},
      {R"({"Code":"a"})", false, "", Kind::Data, "", "missing field `code` at line 1 column 11"},
      {R"([true])", false, "", Kind::Data, "[0]", "invalid type: boolean `true`, expected a string at line 1 column 1"},
      {R"("graph")", false, "", Kind::Data, "", "invalid type: string \"graph\", expected struct PreviewRequest at line 1 column 6"},
      // A wrong type is reported where it is met, before later bad syntax.
      {R"({"code":{"a":1} ,,,)", false, "", Kind::Data, "code", "invalid type: map, expected a string at line 1 column 8"},
  };
  for (const auto& c : cases) {
    auto read = read_preview_request(c.body);
    if (c.ok) {
      ASSERT_TRUE(std::holds_alternative<PreviewRequest>(read)) << c.body << ": "
                                                               << std::get<BodyFailure>(read).message;
      EXPECT_EQ(std::get<PreviewRequest>(read).code, c.code);
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<BodyFailure>(read)) << c.body;
    const auto& failure = std::get<BodyFailure>(read);
    EXPECT_EQ(failure.kind, c.kind) << c.body;
    EXPECT_EQ(failure.path, c.path) << c.body;
    EXPECT_EQ(failure.message, c.message) << c.body;
  }
}

}  // namespace
}  // namespace quillmap::mcp
