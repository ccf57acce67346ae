#include "smart-bridge/broker/paired_access.hpp"

#include <chrono>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "smart-bridge/broker/tests/attempt_fixture.hpp"

namespace zyl::internet::pilot::test {
namespace {

using namespace std::chrono_literals;

const std::string kAttempt = "0123456789abcdef0123456789abcdef";

// A player's route to the fixture's host, the host as the user selected it
// and as the account's pairing lists it, and the key its TLS channel showed.
struct PairedCase {
  PairedCase() : route(docs.route(Role::player)), host(docs.documents.listed(Role::host)), key(host.fingerprint) {}

  std::string verify(const Device& selected, const Device& paired, std::string_view epoch = "1") {
    return outcome([&] { return access.verify(selected, paired, route, key, kAttempt, epoch, ready, live); });
  }
  std::string claim(const Device& selected, std::string_view epoch = "1") {
    return outcome([&] { return access.claim(selected, route, key, kAttempt, epoch, ready, live); });
  }
  static std::string outcome(const std::function<bool()>& check) {
    try {
      return check() ? "true" : "false";
    } catch (const std::runtime_error& failure) {
      return failure.what();
    }
  }

  AttemptDocuments docs{platform::wallNow()};
  Route route;
  Device host;
  std::string key;
  bool ready = true;
  bool live = true;
  PairedAccess access;
};

const std::string kMismatch(paired_identity_error);
const std::string kEnded(attempt_ended);

TEST(PairedAccessTest, VerifiesOnceAndClaimsOnce) {
  PairedCase c;
  EXPECT_EQ(c.verify(c.host, c.host), "true");
  EXPECT_EQ(c.access.state(), PairedAccess::verified);
  // A second verify, even for another epoch, keeps the first record.
  EXPECT_EQ(c.verify(c.host, c.host, "2"), "false");
  EXPECT_EQ(c.claim(c.host, "2"), kEnded);
  EXPECT_EQ(c.access.state(), PairedAccess::verified);
  EXPECT_EQ(c.claim(c.host), "true");
  EXPECT_EQ(c.claim(c.host), "false");
  EXPECT_EQ(c.access.state(), PairedAccess::claimed);
}

TEST(PairedAccessTest, ClaimBeforeVerifyEndsTheAttempt) {
  PairedCase c;
  EXPECT_EQ(c.claim(c.host), kEnded);
  EXPECT_EQ(c.access.state(), PairedAccess::unverified);
}

TEST(PairedAccessTest, RefusalsLeaveTheRecordUnverified) {
  struct Case {
    const char* name;
    std::function<void(PairedCase&, Device& selected, Device& paired)> change;
    std::string verify;
  };
  const Case cases[] = {
      {"unchanged", [](PairedCase&, Device&, Device&) {}, "true"},
      {"both of kind both",
       [](PairedCase&, Device& s, Device& p) {
         s.kind = "both";
         p.kind = "both";
       },
       "true"},
      {"not live", [](PairedCase& c, Device&, Device&) { c.live = false; }, "false"},
      {"not ready", [](PairedCase& c, Device&, Device&) { c.ready = false; }, kEnded},
      {"paired host not allowed", [](PairedCase&, Device&, Device& p) { p.internet_allowed = false; }, kEnded},
      {"upper-case TLS key",
       [](PairedCase& c, Device&, Device&) {
         for (char& ch : c.key) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
       },
       kMismatch},
      {"TLS key of another device", [](PairedCase& c, Device&, Device&) { c.key = std::string(64, 'a'); }, kMismatch},
      {"selected player", [](PairedCase&, Device& s, Device&) { s.kind = "player"; }, kMismatch},
      {"kinds differ", [](PairedCase&, Device&, Device& p) { p.kind = "both"; }, kMismatch},
      {"platform ios", [](PairedCase&, Device& s, Device& p) { s.platform = p.platform = "ios"; }, kMismatch},
      {"platforms differ", [](PairedCase&, Device&, Device& p) { p.platform = "macos"; }, kMismatch},
      {"paired native player", [](PairedCase&, Device&, Device& p) { p.native_role = "player"; }, kMismatch},
      {"no engine", [](PairedCase&, Device& s, Device&) { s.transport_engines = {"webrtc"}; }, kMismatch},
      {"another paired id", [](PairedCase&, Device&, Device& p) { p.id = "00000000-0000-4000-8000-000000000000"; },
       kMismatch},
      {"another native id", [](PairedCase&, Device& s, Device& p) { s.native_id = p.native_id = "other"; }, kMismatch},
      {"another fingerprint",
       [](PairedCase& c, Device& s, Device& p) { c.key = s.fingerprint = p.fingerprint = std::string(64, 'a'); },
       kMismatch},
      {"host route", [](PairedCase& c, Device&, Device&) { c.route = c.docs.route(Role::host); }, kMismatch},
      {"access id not a UUID", [](PairedCase& c, Device&, Device&) { c.route.access_request_id = "A"; }, kEnded},
  };
  for (const Case& row : cases) {
    PairedCase c;
    Device selected = c.host;
    Device paired = c.host;
    row.change(c, selected, paired);
    EXPECT_EQ(c.verify(selected, paired), row.verify) << row.name;
    if (row.verify != "true") {
      EXPECT_EQ(c.access.state(), PairedAccess::unverified) << row.name;
    }
  }
}

TEST(PairedAccessTest, AttemptAndEpochMustBeWellFormed) {
  PairedCase c;
  EXPECT_EQ(c.outcome([&] { return c.access.verify(c.host, c.host, c.route, c.key, "ABC", "1", true, true); }),
            kEnded);
  EXPECT_EQ(c.verify(c.host, c.host, ""), kEnded);
  EXPECT_EQ(c.access.state(), PairedAccess::unverified);
}

TEST(PairedAccessTest, DeadlineEndsBothSteps) {
  platform::ScopedTestClock clock;
  PairedCase c;
  EXPECT_EQ(c.verify(c.host, c.host), "true");
  clock.advance(c.route.deadline - clock.now());
  EXPECT_EQ(c.claim(c.host), kEnded);
  EXPECT_EQ(c.access.state(), PairedAccess::verified);
}

TEST(PairedAccessTest, ClaimRechecksTheSelectedHost) {
  PairedCase c;
  EXPECT_EQ(c.verify(c.host, c.host), "true");
  c.key = std::string(64, 'a');
  EXPECT_EQ(c.claim(c.host), kMismatch);
  EXPECT_EQ(c.access.state(), PairedAccess::verified);
}

}  // namespace
}  // namespace zyl::internet::pilot::test
