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

TEST(Json, SortedCompactWriter) {
  const auto value = parseJson(R"({"zeta":[3,{"b":1,"a":2}],"Alpha":"é ü","alpha":null,"mid":{"y":true,"x":4.5}})");
  EXPECT_EQ(writeJsonSorted(value),
            "{\"Alpha\":\"é ü\",\"alpha\":null,\"mid\":{\"x\":4.5,\"y\":true},\"zeta\":[3,{\"a\":2,\"b\":1}]}");
}

TEST(Json, LeadingMembersThenSorted) {
  const auto value = parseJson(R"({"command":"inspect","version":4,"product":"P","aaa":{"d":1,"c":2}})");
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
