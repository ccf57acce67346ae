#include "stream-host/engine/engine_line_buffer.hpp"

#include <gtest/gtest.h>

namespace zyl::host {
namespace {

using Lines = std::vector<std::string>;

TEST(EngineLineBuffer, CutsChunksAtLineFeeds) {
  struct Case {
    const char* name;
    std::vector<std::string> chunks;
    Lines lines;
  };
  const Case cases[] = {
      {"one line split over two chunks", {"{\"id\":1,", "\"action\":\"state\"}\n"}, {"{\"id\":1,\"action\":\"state\"}"}},
      {"two lines in one chunk", {"a\nb\n"}, {"a", "b"}},
      {"a tail waits for its line feed", {"a\nb", "c\n"}, {"a", "bc"}},
      {"an unfinished tail is not a line", {"a\nb"}, {"a"}},
      {"empty lines are lines", {"\n\n"}, {"", ""}},
  };
  for (const auto& c : cases) {
    EngineLineBuffer buffer;
    Lines lines;
    for (const auto& chunk : c.chunks) {
      for (auto& line : buffer.append(chunk)) lines.push_back(std::move(line));
    }
    EXPECT_EQ(lines, c.lines) << c.name;
  }
}

TEST(EngineLineBuffer, DropsALineLongerThanTheLimitAndServesTheNext) {
  EngineLineBuffer buffer;
  const std::string megabyte(1024 * 1024, 'x');
  for (int i = 0; i < 16; ++i) EXPECT_TRUE(buffer.append(megabyte).empty());
  EXPECT_TRUE(buffer.append("y").empty());  // one byte past the limit
  EXPECT_TRUE(buffer.append(megabyte).empty());
  EXPECT_EQ(buffer.append("tail\nnext\n"), (Lines{"next"}));
}

TEST(EngineLineBuffer, KeepsALineOfExactlyTheLimit) {
  EngineLineBuffer buffer;
  const std::string line(EngineLineBuffer::kLongestLine, 'x');
  const auto lines = buffer.append(line + "\n");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].size(), EngineLineBuffer::kLongestLine);
}

}  // namespace
}  // namespace zyl::host
