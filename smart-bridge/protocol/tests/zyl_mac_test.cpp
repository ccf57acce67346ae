#include "smart-bridge/protocol/zyl_mac.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace {

struct StringFree {
  void operator()(char* text) const { zyl_mac_string_free(text); }
};

std::string protocol(const char* request) {
  const std::unique_ptr<char, StringFree> reply(zyl_mac_protocol(request));
  return reply ? std::string(reply.get()) : "<null>";
}

constexpr const char* kEmptyCode = R"({"authentication":false,"code":"","ok":false,"status":0})";
constexpr const char* kInvalidContract = R"({"code":"invalid_contract","ok":false})";

TEST(ZylMac, RevisionsAreFixed) {
  EXPECT_EQ(zyl_mac_transport_revision(), 12u);
  EXPECT_EQ(zyl_apple_control_revision(), 3u);
  EXPECT_EQ(zyl_apple_desktop_revision(), 3u);
  zyl_mac_string_free(nullptr);
}

TEST(ZylMac, RefusedRequestsAnswerInTheirEnvelope) {
  struct Case {
    const char* request;
    const char* reply;
  };
  const Case cases[] = {
      {nullptr, kEmptyCode},
      {"", kInvalidContract},
      {"not json", kInvalidContract},
      {"[]", kInvalidContract},
      {"{}", kInvalidContract},
      {R"({"value":1})", kInvalidContract},
      {R"({"op":5})", kEmptyCode},
      {R"({"op":null})", kEmptyCode},
      {R"({"op":"no_such_operation"})", kEmptyCode},
  };
  for (const auto& c : cases) EXPECT_EQ(protocol(c.request), c.reply) << (c.request ? c.request : "null");
}

TEST(ZylMac, OversizedRequestIsTheEmptyCodeError) {
  const std::string padding(2'097'152, ' ');
  EXPECT_EQ(protocol((R"({"op":"x"})" + padding).c_str()), kEmptyCode);
}

}  // namespace
