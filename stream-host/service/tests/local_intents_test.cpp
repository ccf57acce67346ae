// The table of first streams the host allowed: its limits, its purge and the
// checks a player's desktop request must pass.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/clock.hpp"
#include "smart-client/bridge/smart_error.hpp"
#include "smart-client/desktop/desktop_wire.hpp"
#include "stream-host/service/local_intents.hpp"

namespace zyl::host {
namespace {

using namespace std::chrono_literals;
using platform::Json;

const std::string kClient(32, 'c');
const DesktopDisplayGeometry kSource{1, 0, 0, 1920, 1080, 96, 0};

ZYLLocalRecord peerRecord() {
  ZYLLocalRecord record;
  record.id = "player-1";
  record.key = std::string(64, 'a');
  record.name = "Ruang tamu";
  record.peerRole = "player";
  record.localRole = "host";
  record.pairId = std::string(32, '1');
  record.revision = std::string(32, '2');
  record.inputDevices = 3;
  record.availableInputs = 7;
  record.epoch = std::string(32, '3');
  return record;
}

std::string id(int n) {
  std::string text = std::to_string(n);
  return std::string(32 - text.size(), '0') + text;
}

// The code word a call fails with; "" when it passes.
std::string outcome(const std::function<void()>& call) {
  try {
    call();
    return "";
  } catch (const smart::ZYLSmartError& error) {
    return error.code();
  } catch (const smart::DesktopWire::Failure& failure) {
    return failure.what();
  }
}

class LocalIntentTableTest : public testing::Test {
 protected:
  LocalStreamIntent intent(double deadlineIn = 60, int inputs = 3) const {
    return LocalStreamIntent{peerRecord(), kSource, platform::uptimeSeconds() + deadlineIn, inputs, std::nullopt};
  }
  std::string add(const std::string& key, LocalStreamIntent value, const std::set<std::string>& live = {}) {
    return outcome([&] { table.add(key, std::move(value), live); });
  }

  platform::ScopedTestClock clock;
  LocalIntentTable table;
};

TEST_F(LocalIntentTableTest, HoldsSixtyFourLiveIntentsAndPurgesThoseLongPastTheirDeadline) {
  for (int n = 0; n < 64; ++n) ASSERT_EQ(add(id(n), intent()), "") << n;
  EXPECT_EQ(add(id(64), intent()), "request_ended");
  EXPECT_EQ(add(id(0), intent()), "request_ended");

  // Past the deadline but within the grace, they still count.
  clock.advance(61s);
  EXPECT_EQ(add(id(64), intent()), "request_ended");
  clock.advance(120s);
  EXPECT_EQ(add(id(64), intent()), "");
  EXPECT_EQ(table.size(), 1u);
}

TEST_F(LocalIntentTableTest, ABoundIntentOutlivesTheGraceOnlyWhileItsRequestIsLive) {
  const auto geometry = [](std::uint32_t) { return kSource; };
  Json request{{"command", "requestSession"}, {"clientRequestId", kClient}, {"sourceGeneration", kSource.generation()}};
  ASSERT_EQ(add(id(1), intent()), "");
  table.validate(id(1), peerRecord(), request, 3, geometry);
  ASSERT_EQ(add(id(2), intent()), "");
  clock.advance(300s);

  EXPECT_EQ(add(id(3), intent(), {kClient}), "");
  EXPECT_NE(table.find(id(1)), nullptr);
  EXPECT_EQ(table.find(id(2)), nullptr);
  EXPECT_EQ(add(id(4), intent(), {}), "");
  EXPECT_EQ(table.find(id(1)), nullptr);
}

TEST_F(LocalIntentTableTest, RefusesADeadlineThatIsNotAhead) {
  EXPECT_EQ(add(id(1), intent(0)), "request_ended");
  EXPECT_EQ(add(id(1), intent(-1)), "request_ended");
  EXPECT_EQ(table.size(), 0u);
}

TEST_F(LocalIntentTableTest, ADesktopRequestMustMatchItsIntent) {
  struct Case {
    const char* name;
    std::function<void(ZYLLocalRecord&, Json&, int&)> change;
    double elapsed = 0;          // seconds after registration
    bool displayChanged = false;
    bool displayGone = false;
    std::string expected;
  };
  const Case cases[] = {
      {"matching", [](ZYLLocalRecord&, Json&, int&) {}, 0, false, false, ""},
      {"status of a valid intent", [](ZYLLocalRecord&, Json& d, int&) { d = Json{{"command", "sessionStatus"}}; },
       500, true, false, ""},
      {"unknown intent", [](ZYLLocalRecord& r, Json&, int&) { r.id = "?"; }, 0, false, false, "request_ended"},
      {"another record revision", [](ZYLLocalRecord& r, Json&, int&) { r.revision = std::string(32, '9'); }, 0, false,
       false, "request_ended"},
      {"another record, status", [](ZYLLocalRecord& r, Json& d, int&) {
         r.inputDevices = 1;
         d = Json{{"command", "cancelSession"}};
       }, 0, false, false, "request_ended"},
      {"bad client id", [](ZYLLocalRecord&, Json& d, int&) { d["clientRequestId"] = "C"; }, 0, false, false,
       "invalid_request"},
      {"other inputs", [](ZYLLocalRecord&, Json&, int& inputs) { inputs = 7; }, 0, false, false, "scope_denied"},
      {"unbound past deadline", [](ZYLLocalRecord&, Json&, int&) {}, 61, false, false, "source_changed"},
      {"other source generation", [](ZYLLocalRecord&, Json& d, int&) { d["sourceGeneration"] = std::string(32, 'f'); },
       0, false, false, "source_changed"},
      {"source generation not text", [](ZYLLocalRecord&, Json& d, int&) { d["sourceGeneration"] = 1; }, 0, false, false,
       "source_changed"},
      {"display changed", [](ZYLLocalRecord&, Json&, int&) {}, 0, true, false, "source_changed"},
      {"display unreadable", [](ZYLLocalRecord&, Json&, int&) {}, 0, false, true, "source_changed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LocalIntentTable fresh;
    const std::string key = id(7);
    fresh.add(key, intent(), {});
    clock.advance(std::chrono::duration_cast<platform::Nanoseconds>(std::chrono::duration<double>(c.elapsed)));

    ZYLLocalRecord record = peerRecord();
    Json document{{"command", "requestSession"}, {"clientRequestId", kClient}, {"sourceGeneration", kSource.generation()}};
    int inputs = 3;
    c.change(record, document, inputs);
    const std::string lookup = record.id == "?" ? id(8) : key;
    if (record.id == "?") record.id = peerRecord().id;
    const auto geometry = [&](std::uint32_t display) {
      if (c.displayGone) throw smart::DesktopWire::Failure::unsupported();
      auto now = kSource;
      now.display = display;
      if (c.displayChanged) now.dpi = 144;
      return now;
    };
    const Json before = document;
    EXPECT_EQ(outcome([&] { fresh.validate(lookup, record, document, inputs, geometry); }), c.expected);
    const auto* kept = fresh.find(key);
    ASSERT_NE(kept, nullptr);
    const bool binds = c.expected.empty() && before.value("command", "") == "requestSession";
    EXPECT_EQ(kept->client, binds ? std::optional(kClient) : std::nullopt);
  }
}

TEST_F(LocalIntentTableTest, ABoundIntentServesItsClientAfterTheDeadlineAndNoOtherClient) {
  const auto geometry = [](std::uint32_t) { return kSource; };
  Json request{{"command", "requestSession"}, {"clientRequestId", kClient}, {"sourceGeneration", kSource.generation()}};
  ASSERT_EQ(add(id(1), intent()), "");
  table.validate(id(1), peerRecord(), request, 3, geometry);
  clock.advance(600s);

  EXPECT_EQ(outcome([&] { table.validate(id(1), peerRecord(), request, 3, geometry); }), "");
  request["clientRequestId"] = std::string(32, 'd');
  EXPECT_EQ(outcome([&] { table.validate(id(1), peerRecord(), request, 3, geometry); }), "source_changed");
  EXPECT_EQ(table.find(id(1))->client, kClient);
}

}  // namespace
}  // namespace zyl::host
