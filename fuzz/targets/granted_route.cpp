// One input through the granted route: as the grant document a player and a
// host receive for one access request, and as the binding descriptor that
// activates a route parsed from a valid grant. Both sides, the access
// request and the clock are fixed, so a document either becomes a route that
// keeps every rule or is refused whole.
#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <string_view>

#include "fuzz/fuzz_target.hpp"
#include "platform/clock.hpp"
#include "platform/json.hpp"
#include "smart-bridge/contract/engine_text.hpp"
#include "smart-bridge/contract/internet_error.hpp"
#include "smart-bridge/records/validators.hpp"
#include "smart-bridge/route/route.hpp"
#include "smart-bridge/route/scope_vocabulary.hpp"
#include "tests/support/backend/grant_documents.hpp"

namespace {

namespace internet = zyl::internet;
namespace pilot = zyl::internet::pilot;
using namespace std::chrono_literals;
using internet::Role;
using zyl::platform::Json;
using zyl::test::backend::GrantDocuments;

// The instant the seeds were written for.
const zyl::platform::WallTime kNow = std::chrono::sys_days{std::chrono::January / 5 / 2026} + 10h;

const GrantDocuments& documents() {
  static const GrantDocuments instance(kNow);
  return instance;
}

zyl::platform::WallTime fixedClock() { return kNow; }

bool knownCode(std::string_view code) {
  for (std::string_view known : {"INTERNET_TRANSPORT_INVALID", "RTC_SCHEMA", "RTC_RANGE", "RTC_STACK", "RTC_IDENTITY",
                                 "RTC_MEDIA", "RTC_SESSION_LIFETIME"})
    if (code == known) return true;
  return false;
}

// Runs one parse or activation; any refusal must be one the route names.
template <typename Action>
bool accepted(Action action) {
  try {
    action();
    return true;
  } catch (const internet::Error& error) {
    ZYL_FUZZ_CHECK(!error.authentication() && error.status() == 0 && error.code().empty());
  } catch (const Json::exception&) {
  } catch (const std::invalid_argument& refusal) {
    ZYL_FUZZ_CHECK(knownCode(refusal.what()));
  } catch (const std::runtime_error& malformed) {
    // The scope list's own refusal of repeated or foreign scopes.
    ZYL_FUZZ_CHECK(std::string_view(malformed.what()) == "internet_backend");
  }
  return false;
}

void checkActivated(const pilot::Route& route) {
  ZYL_FUZZ_CHECK(route.binding.is_object());
  ZYL_FUZZ_CHECK(internet::lower_hex(route.binding_digest, 64));
  ZYL_FUZZ_CHECK(route.binding_digest == internet::public_digest(zyl::platform::writeJsonSorted(route.binding)));
  ZYL_FUZZ_CHECK(route.binding.at("access_request_id") == route.access_request_id);
}

void asGrant(const Json& document, Role role) {
  const Role peerRole = role == Role::host ? Role::player : Role::host;
  const auto deadline = zyl::platform::monotonicNow() + 1h;
  pilot::Route route;
  if (!accepted([&] {
        route = pilot::Route::parse(document, role, documents().account(role), documents().listed(peerRole),
                                    documents().access_request_id, deadline, fixedClock);
      }))
    return;
  ZYL_FUZZ_CHECK(route.role == role && route.access_request_id == documents().access_request_id);
  ZYL_FUZZ_CHECK(route.room_id.size() == 43 && internet::uuid(route.pairing_id));
  ZYL_FUZZ_CHECK(route.generation >= 1 && route.input_devices <= 7);
  ZYL_FUZZ_CHECK(route.scopes == 0 || route.scopes == pilot::kInputScope);
  if (route.windows_sign_in) ZYL_FUZZ_CHECK(route.scopes == pilot::kInputScope && (route.input_devices & 0x2) != 0);
  ZYL_FUZZ_CHECK(route.transport_engine == "libwebrtc");
  ZYL_FUZZ_CHECK(route.grant == document.at("grant"));
  const auto& self = role == Role::host ? route.host : route.player;
  const auto& other = role == Role::host ? route.player : route.host;
  ZYL_FUZZ_CHECK(self.device_id == documents().account(role).device_id);
  ZYL_FUZZ_CHECK(other.fingerprint == documents().listed(peerRole).fingerprint);
  // Every expiry lies at most 122 s ahead and costs 2 s of it.
  ZYL_FUZZ_CHECK(route.deadline <= deadline && route.deadline <= zyl::platform::monotonicNow() + 120s);
  if (!route.binding.is_null()) checkActivated(route);
}

void asDescriptor(const Json& descriptor) {
  pilot::Route route = pilot::Route::parse(documents().grant(Role::player), Role::player,
                                           documents().account(Role::player), documents().listed(Role::host),
                                           documents().access_request_id, zyl::platform::monotonicNow() + 1h, fixedClock);
  const pilot::Route before = route;
  if (!accepted([&] { route.activate(descriptor, fixedClock); })) {
    ZYL_FUZZ_CHECK(route.binding.is_null() && route.binding_digest.empty() && route.deadline == before.deadline);
    return;
  }
  checkActivated(route);
  ZYL_FUZZ_CHECK(route.deadline <= before.deadline);
  // The same descriptor again is taken, and moves nothing later.
  const pilot::Route once = route;
  ZYL_FUZZ_CHECK(accepted([&] { route.activate(descriptor, fixedClock); }));
  ZYL_FUZZ_CHECK(route.binding_digest == once.binding_digest && route.deadline <= once.deadline);
}

}  // namespace

ZYL_FUZZ_TARGET(granted_route) {
  Json document;
  try {
    document = zyl::platform::parseJson(
        std::string_view(reinterpret_cast<const char*>(input.data()), input.size()));
  } catch (const zyl::platform::JsonError&) {
    return;
  }
  asGrant(document, Role::player);
  asGrant(document, Role::host);
  asDescriptor(document);
}
