#pragma once
// The backend's documents for one internet access request between two paired
// devices, a host and a player: the grant document each side's
// "signaling-token" action answers, and the binding descriptor of the
// established session, its digest computed over the compact sorted binding.
// Every document it builds is one the engine accepts at `now`; tests change
// the public members, or the documents, to make the ones it must refuse.
#include <chrono>
#include <cstdint>
#include <string>

#include "platform/clock.hpp"
#include "platform/json.hpp"
#include "smart-bridge/records/account_records.hpp"
#include "smart-bridge/records/device.hpp"

namespace zyl::test::backend {

struct GrantDocuments {
  // One device of the request as the documents name it.
  struct Side {
    std::string device_id;
    std::string native_id;
    std::string fingerprint;
    std::string platform;
  };

  explicit GrantDocuments(platform::WallTime now);

  // The device of `role` as its own account sees itself.
  internet::Snapshot account(internet::Role role) const;
  // The device of `role` as the backend lists it to the other one.
  internet::Device listed(internet::Role role) const;

  // The "signaling-token" reply to the device of `role`.
  platform::Json grant(internet::Role role) const;
  // The binding of the session, with "windows_sign_in" when the request is a sign-in.
  platform::Json binding() const;
  // {"phase": "active", "binding", "binding_digest"} over binding().
  platform::Json descriptor() const;
  static platform::Json descriptor(const platform::Json& binding);

  // The host's desktop grant of a session (all scopes, input devices 3,
  // fixed session, authorization and source generations) as both sides
  // attest it with their WebRTC identity `rtc`.
  static platform::Json desktop_grant(const platform::Json& rtc, const std::string& host_native_id = "native-host");
  static constexpr const char* kDesktopSession = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";
  static constexpr const char* kDesktopSource = "9f8e7d6c5b4a39281706f5e4d3c2b1a0";

  // "YYYY-MM-DDTHH:MM:SSZ"; the fraction is dropped.
  static std::string time_text(platform::WallTime time);

  platform::WallTime now;  // the backend's clock: every expiry counts from it
  Side host;                // a Linux host
  Side player;              // a Windows player with a braced native id
  std::string access_request_id = "3f0c9a52-7d41-4e8b-9c36-5a1e2b7d8f90";
  std::string room_id = "Rm7_kQ2-xZ9pLw4vB8nT3yHc6sJd1fGa5eUo0iXrMbN";
  std::string pairing_id = "b2e4c6d8-1a3f-4b5c-8d7e-9f0a1b2c3d4e";
  std::int32_t generation = 7;
  // The bearer token of each side's signaling grant.
  std::string host_token = "eyJhbGciOiJFUzI1NiJ9.eyJyb29tIjoiUm03In0.c2lnbmF0dXJl";
  std::string player_token = "eyJhbGciOiJFUzI1NiJ9.eyJyb29tIjoiUm03In0.c2lnbmF0dXJl";
  std::int32_t input_devices = 3;
  platform::Json requested_scopes = platform::Json::array({"audio", "input", "screen"});
  bool relay = true;    // a TURN server with ephemeral credentials, else STUN only
  bool active = false;  // the grant's native session carries the binding already
  std::chrono::seconds grant_lifetime{60};
  std::chrono::seconds ice_lifetime{50};
  std::chrono::seconds binding_lifetime{90};
};

}  // namespace zyl::test::backend
