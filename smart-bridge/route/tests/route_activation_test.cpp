#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "outcome.hpp"
#include "platform/clock.hpp"
#include "smart-bridge/contract/engine_text.hpp"
#include "smart-bridge/route/route.hpp"
#include "tests/support/backend/grant_documents.hpp"

namespace zyl::internet::pilot {
namespace {

using namespace std::chrono_literals;
using platform::Json;
using test::outcome;
using zyl::test::backend::GrantDocuments;

const platform::WallTime kNow = std::chrono::sys_days{std::chrono::January / 5 / 2026} + 10h;

Route setupRoute(const GrantDocuments& documents, platform::Nanoseconds deadline) {
  return Route::parse(documents.grant(Role::player), Role::player, documents.account(Role::player),
                      documents.listed(Role::host), documents.access_request_id, deadline, [] { return kNow; });
}

// The binding after a change, with its digest computed again so that only the change counts.
using BindingChange = std::function<void(Json&)>;

TEST(RouteActivation, ChecksTheBindingAgainstTheRouteAndChangesNothingOnRefusal) {
  struct Case {
    const char* name;
    std::function<void(GrantDocuments&)> documents;  // what the grant asked for
    std::function<Json(GrantDocuments&)> descriptor;
    std::chrono::seconds clockShift;
    const char* expected;
  };
  const auto changed = [](BindingChange change) {
    return [change](GrantDocuments& d) {
      Json binding = d.binding();
      change(binding);
      return GrantDocuments::descriptor(binding);
    };
  };
  const auto same = [](GrantDocuments&) {};
  const auto valid = [](GrantDocuments& d) { return d.descriptor(); };
  const Case cases[] = {
      {"valid", same, valid, 0s, "ok"},
      {"phase setup", same, [](GrantDocuments& d) { Json x = d.descriptor(); x["phase"] = "setup"; return x; }, 0s, "plain"},
      {"no binding", same, [](GrantDocuments& d) { Json x = d.descriptor(); x.erase("binding"); return x; }, 0s, "json"},
      {"an 18th member", same, changed([](Json& b) { b["note"] = "extra"; }), 0s, "plain"},
      {"a member missing", same, changed([](Json& b) { b.erase("media"); }), 0s, "plain"},
      {"sign-in flag on an ordinary route", same, changed([](Json& b) { b["windows_sign_in"] = true; }), 0s, "plain"},
      {"sign-in route",
       [](GrantDocuments& d) { d.requested_scopes = {"input", "screen"}; d.input_devices = 2; }, valid, 0s, "ok"},
      {"sign-in route without the flag",
       [](GrantDocuments& d) { d.requested_scopes = {"input", "screen"}; d.input_devices = 2; },
       changed([](Json& b) { b.erase("windows_sign_in"); }), 0s, "plain"},
      {"sign-in flag false",
       [](GrantDocuments& d) { d.requested_scopes = {"input", "screen"}; d.input_devices = 2; },
       changed([](Json& b) { b["windows_sign_in"] = false; }), 0s, "plain"},
      {"digest in upper case", same,
       [](GrantDocuments& d) {
         Json x = d.descriptor();
         std::string digest = x["binding_digest"];
         for (char& c : digest) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
         x["binding_digest"] = digest;
         return x;
       },
       0s, "plain"},
      {"digest of another binding", same,
       [](GrantDocuments& d) {
         Json x = d.descriptor();
         x["binding"]["source_generation"] = std::string(32, '5');
         return x;
       },
       0s, "plain"},
      {"digest over text with white space", same,
       [](GrantDocuments& d) {
         Json x = d.descriptor();
         x["binding_digest"] = public_digest(x["binding"].dump(1));
         return x;
       },
       0s, "plain"},
      {"another request", same, changed([](Json& b) { b["access_request_id"] = "3f0c9a52-7d41-4e8b-9c36-5a1e2b7d8f91"; }), 0s, "plain"},
      {"host and player swapped", same,
       changed([](Json& b) { std::swap(b["host_device_id"], b["player_device_id"]); }), 0s, "plain"},
      {"another host fingerprint", same, changed([](Json& b) { b["host_fingerprint"] = std::string(64, 'f'); }), 0s, "plain"},
      {"another generation", same, changed([](Json& b) { b["pairing_generation"] = 8; }), 0s, "plain"},
      {"session id of 31", same, changed([](Json& b) { b["native_session_id"] = std::string(31, 'a'); }), 0s, "plain"},
      {"authorization generation upper case", same,
       changed([](Json& b) { b["native_authorization_generation"] = std::string(32, 'A'); }), 0s, "plain"},
      {"engine webrtc", same, changed([](Json& b) { b["transport_engine"] = "webrtc"; }), 0s, "plain"},
      {"rtc on another stack", same, changed([](Json& b) { b["rtc"]["stack"] = "webrtc-native"; }), 0s, "RTC_STACK"},
      {"rtc digest short", same, changed([](Json& b) { b["rtc"]["host_dtls_sha256"] = "ab"; }), 0s, "RTC_IDENTITY"},
      {"media of an unknown codec", same, changed([](Json& b) { b["media"]["codec"] = "vp8"; }), 0s, "RTC_MEDIA"},
      {"fewer scopes than asked", same, changed([](Json& b) { b["scopes"] = {"audio", "screen"}; }), 0s, "ok"},
      {"input beyond the request", [](GrantDocuments& d) { d.requested_scopes = {"audio", "screen"}; },
       changed([](Json& b) { b["scopes"] = {"audio", "input", "screen"}; }), 0s, "plain"},
      {"input without input devices", [](GrantDocuments& d) { d.input_devices = 0; }, valid, 0s, "plain"},
      {"scopes repeated", same, changed([](Json& b) { b["scopes"] = {"audio", "screen", "screen"}; }), 0s,
       "runtime internet_backend"},
      {"lifetime per request", same, changed([](Json& b) { b["session_lifetime"] = "per_request"; }), 0s,
       "RTC_SESSION_LIFETIME"},
      // The binding expires 90 s after the backend's now.
      {"expiry exactly 2 s ahead", same, valid, 88s, "plain"},
      {"expiry 3 s ahead", same, valid, 87s, "ok"},
      {"expiry 123 s ahead", same, valid, -33s, "plain"},
      {"expiry 122 s ahead", same, valid, -32s, "ok"},
  };
  for (const auto& c : cases) {
    GrantDocuments documents(kNow);
    c.documents(documents);
    const auto deadline = platform::monotonicNow() + 1h;
    Route route = setupRoute(documents, deadline);
    const Route before = route;
    const Json descriptor = c.descriptor(documents);
    const auto shift = c.clockShift;
    EXPECT_EQ(outcome([&] { route.activate(descriptor, [shift] { return kNow + shift; }); }), c.expected) << c.name;
    if (std::string(c.expected) == "ok") {
      EXPECT_EQ(route.binding, descriptor["binding"]) << c.name;
      EXPECT_EQ(route.binding_digest, descriptor["binding_digest"]) << c.name;
    } else {
      EXPECT_TRUE(route.binding.is_null() && route.binding_digest.empty()) << c.name;
      EXPECT_EQ(route.deadline, before.deadline) << c.name;
    }
  }
}

TEST(RouteActivation, DigestDoesNotDependOnTheOrderMembersArriveIn) {
  GrantDocuments documents(kNow);
  Route route = setupRoute(documents, platform::monotonicNow() + 1h);
  const Json descriptor = documents.descriptor();
  // The same binding written with its members in descending order.
  std::vector<std::string> members;
  for (const auto& [key, value] : descriptor["binding"].items()) members.push_back(Json(key).dump() + ":" + value.dump());
  std::string text = "{";
  for (auto member = members.rbegin(); member != members.rend(); ++member)
    text += (text.size() > 1 ? "," : "") + *member;
  text += "}";
  const Json received{{"phase", "active"},
                      {"binding", platform::parseJson(text)},
                      {"binding_digest", descriptor["binding_digest"]}};
  route.activate(received, [] { return kNow; });
  EXPECT_EQ(route.binding_digest, descriptor["binding_digest"]);
}

TEST(RouteActivation, RepeatsOnlyWithTheSameDigestAndOnlyMovesTheDeadlineEarlier) {
  platform::ScopedTestClock steady;
  GrantDocuments documents(kNow);
  documents.binding_lifetime = 30s;
  Route route = setupRoute(documents, steady.now() + 1h);
  ASSERT_EQ(route.deadline, steady.now() + 48s);
  route.activate(documents.descriptor(), [] { return kNow; });
  EXPECT_EQ(route.deadline, steady.now() + 28s);

  // The same binding again, read later: the deadline does not move back.
  steady.advance(5s);
  route.activate(documents.descriptor(), [] { return kNow + 5s; });
  EXPECT_EQ(route.deadline, steady.now() + 23s);

  // Another binding of the same session: refused, the first one stays.
  const Route before = route;
  Json other = documents.binding();
  other["native_session_id"] = std::string(32, 'b');
  EXPECT_EQ(outcome([&] { route.activate(GrantDocuments::descriptor(other), [] { return kNow + 5s; }); }), "plain");
  EXPECT_EQ(route.binding, before.binding);
  EXPECT_EQ(route.binding_digest, before.binding_digest);
  EXPECT_EQ(route.deadline, before.deadline);
}

TEST(RouteActivation, AnExpiredRouteRefusesBeforeReadingTheDescriptor) {
  platform::ScopedTestClock steady;
  GrantDocuments documents(kNow);
  Route route = setupRoute(documents, steady.now() + 10s);
  steady.advance(10s);
  // A null descriptor would be the JSON library's error if it were read.
  EXPECT_EQ(outcome([&] { route.activate(Json(), [] { return kNow; }); }), "plain");
}

}  // namespace
}  // namespace zyl::internet::pilot
