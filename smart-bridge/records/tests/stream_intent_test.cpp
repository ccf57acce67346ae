#include "smart-bridge/records/stream_intent.hpp"

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "outcome.hpp"
#include "smart-bridge/records/display_source.hpp"

namespace zyl::internet {
namespace {

using namespace std::chrono;
using platform::Json;
using test::outcome;

Json displaySource() {
  return Json{{"id", "default"}, {"generation", std::string(32, 'c')},
              {"name", "Layar utama"}, {"x", 0}, {"y", -1080}, {"width", 1920}, {"height", 1080},
              {"dpi", 96}, {"rotation", 0}};
}

Json intent() {
  return Json{{"id", "11111111-1111-4111-8111-111111111111"},
              {"pairing_id", "22222222-2222-4222-8222-222222222222"},
              {"generation", 3},
              {"host_id", "33333333-3333-4333-8333-333333333333"},
              {"player_id", "44444444-4444-4444-8444-444444444444"},
              {"host_native_id", "{5A5A5A5A-5A5A-4A5A-8A5A-5A5A5A5A5A5A}"},
              {"player_native_id", "player-native.1"},
              {"host_fingerprint", std::string(64, 'a')},
              {"player_fingerprint", std::string(64, 'b')},
              {"source", displaySource()},
              {"input_devices", 7},
              {"state", "pending"},
              {"access_id", "55555555-5555-4555-8555-555555555555"},
              {"expires_at", "2026-01-02T03:04:05.5Z"}};
}

Json with(Json object, const char* key, Json value) {
  object[key] = std::move(value);
  return object;
}

Json without(Json object, const char* key) {
  object.erase(key);
  return object;
}

TEST(StreamIntent, ReadsEveryMember) {
  const StreamIntent parsed = StreamIntent::parse(intent());
  EXPECT_EQ(parsed.raw, intent());
  EXPECT_EQ(parsed.id, "11111111-1111-4111-8111-111111111111");
  EXPECT_EQ(parsed.pairing_id, "22222222-2222-4222-8222-222222222222");
  EXPECT_EQ(parsed.host_id, "33333333-3333-4333-8333-333333333333");
  EXPECT_EQ(parsed.player_id, "44444444-4444-4444-8444-444444444444");
  EXPECT_EQ(parsed.host_native_id, "{5A5A5A5A-5A5A-4A5A-8A5A-5A5A5A5A5A5A}");
  EXPECT_EQ(parsed.player_native_id, "player-native.1");
  EXPECT_EQ(parsed.host_fingerprint, std::string(64, 'a'));
  EXPECT_EQ(parsed.player_fingerprint, std::string(64, 'b'));
  EXPECT_EQ(parsed.state, "pending");
  EXPECT_EQ(parsed.access_id, "55555555-5555-4555-8555-555555555555");
  EXPECT_EQ(parsed.generation, 3);
  EXPECT_EQ(parsed.input_devices, 7);
  EXPECT_EQ(parsed.source, displaySource());
  EXPECT_EQ(parsed.expires_at, platform::WallTime(sys_days(2026y / 1 / 2) + 3h + 4min + 5s));
}

TEST(StreamIntent, Mutations) {
  struct Case {
    const char* name;
    Json document;
    const char* expected;
  };
  const Case cases[] = {
      {"valid", intent(), "ok"},
      {"a 15th member", with(intent(), "note", "x"), "plain"},
      {"a member missing", without(intent(), "state"), "plain"},
      {"access_id null", with(intent(), "access_id", nullptr), "ok"},
      {"access_id not a UUID", with(intent(), "access_id", "access"), "plain"},
      {"generation 0", with(intent(), "generation", 0), "plain"},
      {"generation 2^31", with(intent(), "generation", 2147483648LL), "plain"},
      {"generation 2^31 - 1", with(intent(), "generation", 2147483647), "ok"},
      {"generation 3.0", with(intent(), "generation", 3.0), "plain"},
      {"generation true", with(intent(), "generation", true), "plain"},
      {"input_devices 8", with(intent(), "input_devices", 8), "plain"},
      {"equal host and player ids", with(intent(), "player_id", "33333333-3333-4333-8333-333333333333"), "plain"},
      {"upper-case id", with(intent(), "id", "AAAAAAAA-1111-4111-8111-111111111111"), "plain"},
      {"pairing_id not a UUID", with(intent(), "pairing_id", "pairing"), "plain"},
      {"native id with a space", with(intent(), "host_native_id", "host one"), "plain"},
      {"native id of 129 characters", with(intent(), "player_native_id", std::string(129, 'p')), "plain"},
      {"upper-case fingerprint", with(intent(), "host_fingerprint", std::string(64, 'A')), "plain"},
      {"short fingerprint", with(intent(), "player_fingerprint", std::string(63, 'b')), "plain"},
      {"unknown state", with(intent(), "state", "approved"), "plain"},
      {"consumed", with(intent(), "state", "consumed"), "ok"},
      {"expires_at without zone", with(intent(), "expires_at", "2026-01-02T03:04:05"), "plain"},
      {"invalid source", with(intent(), "source", with(displaySource(), "rotation", 45)), "plain"},
      {"source not an object", with(intent(), "source", "default"), "plain"},
      {"id a number", with(intent(), "id", 5), "json"},
      {"state with LF", with(intent(), "state", "pending\n"), "plain"},
      {"not an object", Json::array(), "plain"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome([&] { StreamIntent::parse(c.document); }), c.expected) << c.name;
}

TEST(DisplaySource, Mutations) {
  struct Case {
    const char* name;
    Json source;
    bool valid;
  };
  const Case cases[] = {
      {"valid", displaySource(), true},
      {"rotation 45", with(displaySource(), "rotation", 45), false},
      {"rotation 270", with(displaySource(), "rotation", 270), true},
      {"rotation 360", with(displaySource(), "rotation", 360), false},
      {"dpi 47", with(displaySource(), "dpi", 47), false},
      {"dpi 768", with(displaySource(), "dpi", 768), true},
      {"a tab in name", with(displaySource(), "name", "Layar\tutama"), false},
      {"DEL in name", with(displaySource(), "name", "Layar\x7f"), false},
      {"UTF-8 name", with(displaySource(), "name", "Écran"), true},
      {"name of 257 bytes", with(displaySource(), "name", std::string(257, 'n')), false},
      {"empty name", with(displaySource(), "name", ""), false},
      {"id other than default", with(displaySource(), "id", "main"), false},
      {"upper-case generation", with(displaySource(), "generation", std::string(32, 'C')), false},
      {"x at the bound", with(displaySource(), "x", -1048576), true},
      {"x past the bound", with(displaySource(), "x", 1048577), false},
      {"width 0", with(displaySource(), "width", 0), false},
      {"height 16385", with(displaySource(), "height", 16385), false},
      {"width 1920.0", with(displaySource(), "width", 1920.0), false},
      {"tenth member", with(displaySource(), "scale", 2), false},
      {"member missing", without(displaySource(), "dpi"), false},
      {"not an object", Json("default"), false},
  };
  for (const auto& c : cases) EXPECT_EQ(source::valid(c.source), c.valid) << c.name;
}

}  // namespace
}  // namespace zyl::internet
