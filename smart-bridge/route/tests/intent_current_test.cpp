#include "smart-bridge/route/intent_current.hpp"

#include <chrono>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/backend/grant_documents.hpp"

namespace zyl::internet {
namespace {

using namespace std::chrono_literals;
using platform::Json;
using zyl::test::backend::GrantDocuments;

// 2026-01-02T03:04:05Z.
const platform::WallTime kNow{std::chrono::seconds(1767323045)};

struct Fixture {
  Fixture() : documents(kNow) {}

  Json intent(Role) const {
    return Json{{"id", "11111111-1111-4111-8111-111111111111"},
                {"pairing_id", documents.pairing_id},
                {"generation", documents.generation},
                {"host_id", documents.host.device_id},
                {"player_id", documents.player.device_id},
                {"host_native_id", documents.host.native_id},
                {"player_native_id", documents.player.native_id},
                {"host_fingerprint", documents.host.fingerprint},
                {"player_fingerprint", documents.player.fingerprint},
                {"source",
                 {{"id", "default"}, {"generation", std::string(32, 'c')}, {"name", "Layar utama"}, {"x", 0},
                  {"y", 0}, {"width", 1920}, {"height", 1080}, {"dpi", 96}, {"rotation", 0}}},
                {"input_devices", 7},
                {"state", "pending"},
                {"access_id", nullptr},
                {"expires_at", GrantDocuments::time_text(kNow + 60s)}};
  }
  Json pairings() const {
    return Json::array({{{"id", documents.pairing_id},
                         {"target_id", documents.host.device_id},
                         {"requester_id", documents.player.device_id},
                         {"generation", documents.generation},
                         {"revoked_at", nullptr},
                         {"internet_enabled", true}}});
  }

  GrantDocuments documents;
};

TEST(IntentCurrent, AllSixChecksInTurn) {
  const platform::ScopedTestClock clock(1h, kNow);
  struct Case {
    const char* name;
    Role role;
    std::function<void(Snapshot&, Device&, Json&)> change;
    bool current;
  } const cases[] = {
      {"host, as issued", Role::host, [](Snapshot&, Device&, Json&) {}, true},
      {"player, as issued", Role::player, [](Snapshot&, Device&, Json&) {}, true},
      {"account not healthy", Role::host, [](Snapshot& s, Device&, Json&) { s.status = 4; }, false},
      {"contact 45 s old", Role::host,
       [](Snapshot& s, Device&, Json&) { s.last_good_contact = platform::monotonicNow() - 45s; }, false},
      {"host not enabled", Role::host, [](Snapshot& s, Device&, Json&) { s.enabled = false; }, false},
      {"player need not be enabled", Role::player, [](Snapshot& s, Device&, Json&) { s.enabled = false; }, true},
      {"peer takes no host requests", Role::host,
       [](Snapshot&, Device& p, Json&) { p.host_initiated_requests = false; }, false},
      {"other own fingerprint", Role::host,
       [](Snapshot& s, Device&, Json&) { s.fingerprint = std::string(64, '0'); }, false},
      {"other peer native id", Role::player, [](Snapshot&, Device& p, Json&) { p.native_id = "other"; }, false},
      {"peer on an unknown platform", Role::host, [](Snapshot&, Device& p, Json&) { p.platform = "beos"; }, false},
      {"pairing revoked", Role::host,
       [](Snapshot&, Device&, Json& pairings) { pairings[0]["revoked_at"] = "2026-01-01T00:00:00Z"; }, false},
      {"pairing of another generation", Role::host,
       [](Snapshot&, Device&, Json& pairings) { pairings[0]["generation"] = 8; }, false},
      {"pairings not an array", Role::host, [](Snapshot&, Device&, Json& pairings) { pairings = Json::object(); },
       false},
      {"257 pairings", Role::host,
       [](Snapshot&, Device&, Json& pairings) {
         for (int i = 0; i < 256; ++i) pairings.push_back(pairings[0]);
       },
       false},
  };
  for (const Case& c : cases) {
    const Fixture fixture;
    Snapshot snapshot = fixture.documents.account(c.role);
    snapshot.last_good_contact = platform::monotonicNow();
    snapshot.enabled = true;
    Device peer = fixture.documents.listed(c.role == Role::host ? Role::player : Role::host);
    Json pairings = fixture.pairings();
    c.change(snapshot, peer, pairings);
    EXPECT_EQ(current(StreamIntent::parse(fixture.intent(c.role)), c.role, snapshot, peer, pairings), c.current)
        << c.name;
  }
}

}  // namespace
}  // namespace zyl::internet
