/*
 * Checks the JSON reader and the two writers built around it. The reader must keep number kinds
 * apart, refuse repeated names and broken text, and stop at a fixed nesting depth; the writers
 * must give the same compact text for the same value, with names sorted. The depth test generates
 * its input with nested() and sends what it reads through the sorted writer and back.
 */
#include "platform/json.hpp"

#include <gtest/gtest.h>

namespace zyl::platform {
namespace {

TEST(Json, NumbersAndBooleansKeepTheirKinds) {
  const auto value = parseJson(R"({"u":4,"f":4.0,"b":true,"i":-4})");
  EXPECT_TRUE(value["u"].is_number_unsigned());
  EXPECT_TRUE(value["f"].is_number_float());
  EXPECT_TRUE(value["b"].is_boolean());
  EXPECT_TRUE(value["i"].is_number_integer() && !value["i"].is_number_unsigned());
  EXPECT_NE(value["u"].type(), value["f"].type());
  EXPECT_NE(value["u"].type(), value["b"].type());
}

TEST(Json, RejectsDuplicatesAndBadInput) {
  const char* bad[] = {
      R"({"a":1,"a":2})",
      R"({"x":{"a":1,"b":{"c":1,"c":2}}})",
      R"([{"k":1,"k":1}])",
      R"({"a":1} {"b":2})",
      "{\"a\":\"\xC3\"}",  // truncated UTF-8
      "",
      "{",
  };
  for (const char* text : bad) EXPECT_THROW(parseJson(text), JsonError) << text;
  // The same name in sibling objects is fine.
  EXPECT_NO_THROW(parseJson(R"([{"k":1},{"k":2}])"));
  EXPECT_NO_THROW(parseJson(" {\"a\":1}\n"));
}

// `depth` containers inside one another: arrays, objects, or both in turn.
std::string nested(std::size_t depth, const std::string& open, const std::string& close) {
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) {
    // The index wraps around the pattern: with "{[" even levels open an object and odd levels an
    // array.
    const char opening = open[i % open.size()];
    text += opening == '{' ? std::string("{\"k\":") : std::string(1, opening);
  }
  text += "1";
  // Closes from the innermost level outwards, using the same index as the opening so that each
  // bracket meets its partner. The test comes before the decrement, so the unsigned index ends the
  // loop at zero.
  for (std::size_t i = depth; i-- > 0;) text += close[i % close.size()];
  return text;
}

TEST(Json, NestingIsBoundedBeforeAnythingDeeperIsBuilt) {
  struct Case {
    const char* name;
    std::size_t depth;
    std::string open, close;
    bool reads;
  };
  const Case cases[] = {
      {"64 arrays", kMaximumJsonDepth, "[", "]", true},
      {"64 objects", kMaximumJsonDepth, "{", "}", true},
      {"64 alternating", kMaximumJsonDepth, "{[", "}]", true},
      {"65 arrays", kMaximumJsonDepth + 1, "[", "]", false},
      {"65 objects", kMaximumJsonDepth + 1, "{", "}", false},
      {"100,000 arrays", 100'000, "[", "]", false},
      {"100,000 alternating", 100'000, "[{", "]}", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = nested(c.depth, c.open, c.close);
    if (c.reads) {
      const Json value = parseJson(text);
      // The writer has to cope with the full allowed depth too, not just the reader.
      EXPECT_EQ(parseJson(writeJsonSorted(value)), value);
    } else {
      EXPECT_THROW(parseJson(text), JsonTooDeep);
    }
  }
  // Deep but unfinished text is refused for its depth before its end is seen.
  EXPECT_THROW(parseJson(std::string(100'000, '[')), JsonTooDeep);
  // Width is not depth.
  std::string wide = "[";
  for (int i = 0; i < 10'000; ++i) wide += "[1],";
  wide += "[]]";
  // 10,000 copies of "[1]" and the closing "[]" make 10,001 elements, none nested deeper than two.
  EXPECT_EQ(parseJson(wide).size(), 10'001u);
}

TEST(Json, SortedCompactWriter) {
  const auto value = parseJson(R"({"zeta":[3,{"b":1,"a":2}],"Alpha":"é ü","alpha":null,"mid":{"y":true,"x":4.5}})");
  EXPECT_EQ(writeJsonSorted(value),
            "{\"Alpha\":\"é ü\",\"alpha\":null,\"mid\":{\"x\":4.5,\"y\":true},\"zeta\":[3,{\"a\":2,\"b\":1}]}");
}

TEST(Json, LeadingMembersThenSorted) {
  const auto value = parseJson(R"({"command":"inspect","version":4,"product":"P","aaa":{"d":1,"c":2}})");
  // Leading names appear in the order given, and "missing" is passed over because the value has no
  // such member. The rest follow sorted, including the names inside "aaa".
  EXPECT_EQ(writeJsonWithLeading(value, {"product", "version", "missing"}),
            R"({"product":"P","version":4,"aaa":{"c":2,"d":1},"command":"inspect"})");
}

TEST(Json, WriterRefusesInvalidUtf8) {
  Json value = Json::object();
  value["bad"] = std::string("\xFF");
  EXPECT_THROW(writeJsonSorted(value), JsonError);
}

}  // namespace
}  // namespace zyl::platform
