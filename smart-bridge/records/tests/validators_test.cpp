#include "smart-bridge/records/validators.hpp"

#include <string>

#include <gtest/gtest.h>

#include "outcome.hpp"

namespace zyl::internet {
namespace {

using platform::Json;
using platform::parseJson;
using test::outcome;

TEST(Validators, BoundedText) {
  struct Case {
    const char* name;
    Json object;
    const char* expected;
  };
  const Case cases[] = {
      {"64 bytes", {{"k", std::string(64, 'x')}}, "ok"},
      {"65 bytes", {{"k", std::string(65, 'x')}}, "plain"},
      {"empty", {{"k", ""}}, "plain"},
      {"embedded LF", {{"k", "ab\ncd"}}, "plain"},
      {"embedded CR", {{"k", "ab\rcd"}}, "plain"},
      {"embedded NUL", {{"k", std::string("ab\0cd", 5)}}, "plain"},
      {"tab allowed", {{"k", "ab\tcd"}}, "ok"},
      {"missing", {{"other", "x"}}, "json"},
      {"number", {{"k", 5}}, "json"},
      {"not an object", Json::array({"x"}), "json"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome([&] { bounded(c.object, "k", 64); }), c.expected) << c.name;
  EXPECT_EQ(bounded(Json{{"k", "fine"}}, "k", 64), "fine");
}

TEST(Validators, Uuid) {
  EXPECT_TRUE(uuid("123e4567-e89b-42d3-a456-426614174000"));
  EXPECT_FALSE(uuid("123E4567-E89B-42D3-A456-426614174000"));  // upper case
  EXPECT_FALSE(uuid("123e4567e89b-42d3-a456-4266141740000"));  // dash moved
  EXPECT_FALSE(uuid("123e4567-e89b-42d3-a456-42661417400"));   // 35 characters
  EXPECT_FALSE(uuid("123e4567-e89b-42d3-a456-42661417400g"));
  EXPECT_FALSE(uuid("{23e4567-e89b-42d3-a456-426614174000"));
}

TEST(Validators, NativeId) {
  struct Case {
    std::string text;
    bool accepted;
  };
  const Case cases[] = {
      {"{123E4567-E89B-42D3-A456-426614174000}", true},   // braced, upper case
      {"{123e4567-e89b-42d3-a456-426614174000}", true},   // braced, lower case
      {"123E4567-E89B-42D3-A456-426614174000", true},     // bare, upper case: alphabet text
      {"123e4567-e89b-42d3-a456-426614174000", true},     // bare, lower case
      {"{123e4567-e89b-42d3-a456-42661417400x}", false},  // braced non-UUID
      {"{" + std::string(36, 'a') + "}", false},
      {"host one", false},                                // space
      {std::string(128, 'a'), true},
      {std::string(129, 'a'), false},
      {"", false},
      {"ab:cd.ef_gh-ij", true},
      {"ab/cd", false},
  };
  for (const auto& c : cases) EXPECT_EQ(pilot::native_id(c.text), c.accepted) << c.text;
}

TEST(Validators, ExactKeys) {
  struct Case {
    const char* name;
    const char* document;
    const char* expected;
  };
  const Case cases[] = {
      {"exact", R"({"a":1,"b":2})", "ok"},
      {"with optional", R"({"a":1,"b":2,"c":3})", "ok"},
      {"extra member", R"({"a":1,"b":2,"d":3})", "plain"},
      {"missing member", R"({"a":1,"c":3})", "plain"},
      {"optional instead of required", R"({"a":1,"c":3,"x":4})", "plain"},
      {"array", R"(["a","b"])", "plain"},
      {"null", "null", "plain"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(outcome([&] { pilot::keys(parseJson(c.document), {"a", "b"}, "c"); }), c.expected) << c.name;
  EXPECT_EQ(outcome([&] { pilot::keys(parseJson(R"({"a":1,"b":2,"c":3})"), {"a", "b"}); }), "plain");
}

TEST(Validators, JsonIntegersOnly) {
  struct Case {
    const char* document;
    const char* expected;
  };
  // Read from text, as the backend's replies are: 12 is unsigned, -3 signed, 12.0 floating.
  const Case cases[] = {
      {R"({"n":12})", "ok"},          {R"({"n":-3})", "ok"},          {R"({"n":-4})", "plain"},
      {R"({"n":13})", "plain"},       {R"({"n":12.0})", "plain"},     {R"({"n":5.0})", "plain"},
      {R"({"n":true})", "plain"},     {R"({"n":"12"})", "plain"},     {R"({"n":null})", "plain"},
      {R"({"n":18446744073709551615})", "plain"},                      {R"({"m":1})", "json"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(outcome([&] { pilot::integer(parseJson(c.document), "n", -3, 12); }), c.expected) << c.document;
  EXPECT_EQ(pilot::integer(parseJson(R"({"n":2147483647})"), "n", 1, 2147483647), 2147483647);
  EXPECT_EQ(pilot::integer(parseJson(R"({"n":-7})"), "n", -10, -1), -7);
}

}  // namespace
}  // namespace zyl::internet
