#include "smart-bridge/route/scope_vocabulary.hpp"

#include <gtest/gtest.h>

#include "outcome.hpp"

namespace zyl::internet::pilot {
namespace {

using platform::Json;
using test::outcome;

TEST(ScopeMask, ReadsListsInAnyOrderAndRefusesTheRest) {
  struct Case {
    const char* name;
    Json list;
    bool signIn;
    const char* expected;
    std::uint16_t mask;
  };
  const Case cases[] = {
      {"audio screen", {"audio", "screen"}, false, "ok", 0},
      {"screen audio", {"screen", "audio"}, false, "ok", 0},
      {"audio screen input", {"audio", "screen", "input"}, false, "ok", kInputScope},
      {"input audio screen", {"input", "audio", "screen"}, false, "ok", kInputScope},
      {"sign-in", {"screen", "input"}, true, "ok", kInputScope},
      {"sign-in list without sign-in", {"input", "screen"}, false, "runtime internet_backend", 0},
      {"audio video", {"audio", "video"}, false, "runtime internet_backend", 0},
      {"input twice", {"input", "input", "screen"}, false, "runtime internet_backend", 0},
      {"audio twice", {"audio", "audio", "screen"}, false, "runtime internet_backend", 0},
      {"number among them", {"audio", "screen", 4}, false, "runtime internet_backend", 0},
      {"empty", Json::array(), false, "runtime internet_backend", 0},
      // Sign-in without input has no canonical list at all.
      {"sign-in without input", {"audio", "screen"}, true, "plain", 0},
      {"not an array", "audio screen", false, "plain", 0},
      {"object", Json::object(), false, "plain", 0},
  };
  for (const auto& c : cases) {
    std::uint16_t mask = 0xFFFF;
    EXPECT_EQ(outcome([&] { mask = scope_mask(c.list, c.signIn); }), c.expected) << c.name;
    if (std::string(c.expected) == "ok") {
      EXPECT_EQ(mask, c.mask) << c.name;
    }
  }
}

TEST(ScopeList, GivesTheCanonicalListOfEachValidMask) {
  EXPECT_EQ(scopes(0, false), Json({"audio", "screen"}));
  EXPECT_EQ(scopes(kInputScope, false), Json({"audio", "input", "screen"}));
  EXPECT_EQ(scopes(kInputScope, true), Json({"input", "screen"}));
  for (const auto& [mask, signIn] : {std::pair<std::uint16_t, bool>{0, true}, {0x1, false}, {0x6, false}, {0x8, true}})
    EXPECT_EQ(outcome([&] { scopes(mask, signIn); }), "plain") << mask << " " << signIn;
}

}  // namespace
}  // namespace zyl::internet::pilot
