/*
 * Checks how a host keeps the stream intents it has issued and recognises them again in a backend
 * list. Intents are built as backend JSON and parsed, then put into a book by remember();
 * candidate() looks one up by player and source, for_access() by the access that consumed it.
 * Expiries count from a fixed wall time, so each test installs a ScopedTestClock at kNow before it
 * parses or asks. word() turns the outcome of a call into text: "ok" when it returned, and "" for
 * the refusals tested here.
 */
#include "smart-bridge/broker/issued_stream_intents.hpp"

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "smart-bridge/broker/tests/attempt_fixture.hpp"
#include "tests/support/backend/backend_stand_in.hpp"

namespace zyl::internet {
namespace {

using namespace std::chrono_literals;
using pilot::test::word;
using platform::Json;

// 2026-01-02T03:04:05Z, on which every expiry below counts.
const platform::WallTime kNow{std::chrono::seconds(1767323045)};

Json source(const char* generation = "cccccccccccccccccccccccccccccccc") {
  return Json{{"id", "default"}, {"generation", generation}, {"name", "Layar utama"}, {"x", 0}, {"y", 0},
              {"width", 1920}, {"height", 1080}, {"dpi", 96}, {"rotation", 0}};
}

// The index becomes the last digit of the UUID, so it must stay within 0 to 9: index 10 would make
// the id 37 characters long.
Json intentJson(int index, const char* state, platform::Nanoseconds ahead, Json access = nullptr) {
  std::string id = "11111111-1111-4111-8111-11111111111" + std::to_string(index);
  return Json{{"id", id},
              {"pairing_id", "22222222-2222-4222-8222-222222222222"},
              {"generation", 3},
              {"host_id", "33333333-3333-4333-8333-333333333333"},
              {"player_id", "44444444-4444-4444-8444-444444444444"},
              {"host_native_id", "host-native.1"},
              {"player_native_id", "player-native.1"},
              {"host_fingerprint", std::string(64, 'a')},
              {"player_fingerprint", std::string(64, 'b')},
              {"source", source()},
              {"input_devices", 7},
              {"state", state},
              {"access_id", std::move(access)},
              {"expires_at", test::backend::BackendStandIn::time_text(
                                 kNow + std::chrono::duration_cast<std::chrono::microseconds>(ahead))}};
}

StreamIntent intent(int index, const char* state = "pending", platform::Nanoseconds ahead = 60s) {
  return StreamIntent::parse(intentJson(index, state, ahead));
}

TEST(StreamIntentPending, TableOfStatesAndExpiries) {
  const platform::ScopedTestClock clock(1h, kNow);
  struct Case {
    // The state must be pending or accepted, and the expiry must lie ahead but not too far: 122 s
    // passes and 123 s does not. An expiry of exactly now, 0 s, already counts as past.
    const char* state;
    platform::Nanoseconds ahead;
    bool pending;
  } const cases[] = {
      {"pending", 60s, true},   {"accepted", 122s, true}, {"pending", 123s, false}, {"pending", 0s, false},
      {"pending", -5s, false},  {"consumed", 60s, false}, {"declined", 60s, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(intent(1, c.state, c.ahead).pending(), c.pending) << c.state << " " << c.ahead.count();
}

TEST(StreamIntentPending, SameBindingIgnoresStateAccessAndExpiry) {
  const platform::ScopedTestClock clock(1h, kNow);
  const StreamIntent issued = intent(1);
  EXPECT_TRUE(issued.same_binding(StreamIntent::parse(
      intentJson(1, "consumed", 90s, "55555555-5555-4555-8555-555555555555"))));
  // One changed field of the binding is enough to make it another intent: a new generation under
  // the same source id, or input_devices 3 instead of 7.
  Json other = intentJson(1, "pending", 60s);
  other["source"] = source("dddddddddddddddddddddddddddddddd");
  EXPECT_FALSE(issued.same_binding(StreamIntent::parse(other)));
  other = intentJson(1, "pending", 60s);
  other["input_devices"] = 3;
  EXPECT_FALSE(issued.same_binding(StreamIntent::parse(other)));
}

TEST(IssuedStreamIntents, RememberKeepsEightAndReplacesById) {
  const platform::ScopedTestClock clock(1h, kNow);
  IssuedStreamIntents book;
  // remember() is stricter than pending(): an accepted intent passes there but is refused here.
  // The next one is refused for its expiry, 130 s being beyond the window.
  EXPECT_EQ(word([&] { book.remember(intent(1, "accepted")); }), "");
  EXPECT_EQ(word([&] { book.remember(intent(1, "pending", 130s)); }), "");
  for (int i = 0; i < 8; ++i) EXPECT_EQ(word([&] { book.remember(intent(i)); }), "ok") << i;
  EXPECT_EQ(word([&] { book.remember(intent(8)); }), "") << "a ninth distinct id";

  // The same id replaces its entry even in a full book.
  Json replaced = intentJson(3, "pending", 90s);
  replaced["input_devices"] = 1;
  EXPECT_EQ(word([&] { book.remember(StreamIntent::parse(replaced)); }), "ok");
  // Several held intents fit this player and source, so the answer has to be fixed by id order.
  const auto found = book.candidate("player-native.1", std::string(64, 'b'), source());
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->id, intent(0).id) << "the first in id order";

  book.erase(intent(8).id);  // not held: nothing happens
  // Replacing id 3 freed no place, but erasing id 0 does, so the id 8 that was refused before now
  // fits.
  book.erase(intent(0).id);
  EXPECT_EQ(word([&] { book.remember(intent(8)); }), "ok");
  EXPECT_FALSE(book.candidate("player-native.2", std::string(64, 'b'), source()).has_value());
  EXPECT_FALSE(book.candidate("player-native.1", std::string(64, 'b'), source("dddddddddddddddddddddddddddddddd"))
                   .has_value());
}

TEST(IssuedStreamIntents, ForAccessFindsOnlyTheConsumedIntentThisHostIssued) {
  const platform::ScopedTestClock clock(1h, kNow);
  const std::string access = "55555555-5555-4555-8555-555555555555";
  IssuedStreamIntents book;
  book.remember(intent(1));

  // Folds the outcomes into one string: the id found, "none" when the call returned nothing, or
  // the text of the failure. An empty string therefore means refused, not absent.
  const auto answer = [&](const Json& intents) {
    std::string result;
    const std::string outcome = word([&] {
      const auto found = book.for_access(access, intents);
      result = found ? found->id : "none";
    });
    return outcome == "ok" ? result : outcome;
  };
  const Json consumed = intentJson(1, "consumed", 60s, access);
  // Same id and access, but generation 4 where the book holds 3, so the binding no longer matches
  // the issued one.
  Json rebound = consumed;
  rebound["generation"] = 4;
  Json many = Json::array();
  for (int i = 0; i < 101; ++i) many.push_back(intentJson(2, "pending", 60s));

  // Entries of other intents are passed over. An entry with this access that is not consumed, is
  // bound differently or has expired fails the whole call instead of giving "none". So do a
  // malformed entry beside a good one, a value that is not an array, and a list of 101 entries.
  EXPECT_EQ(answer(Json::array({intentJson(2, "pending", 60s), consumed})), intent(1).id);
  EXPECT_EQ(answer(Json::array({intentJson(2, "pending", 60s)})), "none");
  EXPECT_EQ(answer(Json::array({intentJson(1, "accepted", 60s, access)})), "");
  EXPECT_EQ(answer(Json::array({rebound})), "");
  EXPECT_EQ(answer(Json::array({intentJson(1, "consumed", -1s, access)})), "");
  EXPECT_EQ(answer(Json::array({Json{{"id", 5}}, consumed})), "");
  EXPECT_EQ(answer(Json::object()), "");
  EXPECT_EQ(answer(many), "");
  // A host that has erased its intent answers nothing, and no failure.
  book.erase(intent(1).id);
  EXPECT_EQ(answer(Json::array({consumed})), "none");
}

}  // namespace
}  // namespace zyl::internet
