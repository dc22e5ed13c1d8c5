#include <gtest/gtest.h>

#include "agent/output_lines.hpp"

namespace quillmap::agent {
namespace {

TEST(OutputLines, CutAtLineFeedsWithOneCarriageReturnRemoved) {
  struct Case {
    std::vector<std::string> chunks;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {{"a\nb\n"}, {"a", "b"}},
      {{"a\r\n\r\n"}, {"a", ""}},
      {{"a\r\r\n"}, {"a\r"}},
      {{"a\rb\n"}, {"a\rb"}},
      {{"no end"}, {"no end"}},
      {{"tail\r"}, {"tail\r"}},
      {{"sp", "lit\n", "", "x", "y\nz"}, {"split", "xy", "z"}},
      {{"\n"}, {""}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    OutputLineSplitter splitter;
    std::vector<std::string> lines;
    for (const auto& chunk : c.chunks) {
      splitter.append(chunk);
      while (auto line = splitter.next_line()) lines.push_back(*line);
    }
    if (auto last = splitter.finish()) lines.push_back(*last);
    EXPECT_EQ(lines, c.lines) << ::testing::PrintToString(c.chunks);
  }
}

TEST(OutputLines, LongLinesAcrossManyChunks) {
  OutputLineSplitter splitter;
  std::string long_line(100000, 'x');
  for (std::size_t i = 0; i < long_line.size(); i += 8192) {
    splitter.append(std::string_view(long_line).substr(i, 8192));
    EXPECT_FALSE(splitter.next_line());
  }
  splitter.append("\nnext\n");
  EXPECT_EQ(splitter.next_line(), long_line);
  EXPECT_EQ(splitter.next_line(), "next");
  EXPECT_EQ(splitter.finish(), std::nullopt);
}

}  // namespace
}  // namespace quillmap::agent
