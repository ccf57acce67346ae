#pragma once
// The granted route of one internet access request: the grant document the
// backend answers a "signaling-token" action with, checked against this
// device's account and the peer device, and later the binding descriptor of
// the established session. A plain value, copied whole (its two JSON values
// included); it has no lock, so whoever shares one guards it. Pure functions
// otherwise; any thread.
//
// Refusals are internet::Error(false), or std::invalid_argument carrying an
// upper-case code where one is named ("INTERNET_TRANSPORT_INVALID" and the
// RTC record codes). A missing member, or one of the wrong JSON type where a
// text or number is read, is the JSON library's own error. No refusal leaves
// a partial route behind.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/clock.hpp"
#include "platform/json.hpp"
#include "smart-bridge/records/account_records.hpp"
#include "smart-bridge/records/device.hpp"

namespace zyl::internet::pilot {

// Wall-clock time for checking expiries; an empty one reads platform::wallNow().
using WallClock = std::function<platform::WallTime()>;

// One side of a route.
struct Peer {
  std::string device_id;    // lower-case UUID
  std::string native_id;    // at most 128 characters
  std::string fingerprint;  // 64 lower-case hex characters
};

struct Route {
  Role role = Role::host;  // this device's role
  std::string access_request_id;
  std::string room_id;  // 43 characters of A-Z a-z 0-9 _ -
  std::string pairing_id;
  std::int32_t generation = 0;     // 1 .. 2^31-1
  std::uint8_t input_devices = 0;  // 0 .. 7
  std::uint16_t scopes = 0;        // scope mask
  bool windows_sign_in = false;    // the request asks for exactly "input" and "screen"
  Peer host;
  Peer player;
  std::string transport_engine;  // "libwebrtc"
  platform::Json grant;          // the document's "grant", whole: the session set-up reads it
  // monotonicNow() before which the route is usable. Every step that learns
  // an expiry moves it earlier, never later.
  platform::Nanoseconds deadline{0};
  std::string binding_digest;  // empty until activated
  platform::Json binding;      // null until activated

  // Checks `document` for the access request `access_request_id` between the
  // account `snapshot` (this device, in `role`) and `peer`, in order; the
  // route's deadline is the earliest of `deadline` and each expiry less 2 s.
  // A document in phase "active" is activated at once.
  static Route parse(const platform::Json& document, Role role, const Snapshot& snapshot, const Device& peer,
                     std::string_view access_request_id, platform::Nanoseconds deadline, const WallClock& clock = {});

  // Checks the backend's descriptor {"phase": "active", "binding",
  // "binding_digest"} of the established session against this route and
  // stores binding and digest. A route already activated takes only the same
  // digest again. Refused, the route stays as it was.
  void activate(const platform::Json& descriptor, const WallClock& clock = {});

  // Whether the host's desktop grant and the session's media are the ones
  // this activated route's binding names: session, authorization and source
  // generations, host, scopes and input devices, RTC identity and media.
  // False for a route not activated, and past the deadline unless the
  // binding lasts as long as the host consents (never for sign-in). A
  // missing member or one of the wrong JSON type fails as the JSON library
  // does; input devices that are not an integer of 0..7 are
  // internet::Error(false); media that Media::parse refuses, its code.
  bool matches_native(const platform::Json& grant, const platform::Json& media) const;
};

}  // namespace zyl::internet::pilot
