#pragma once
// What the backend takes from a device, one check per rule, each true when
// a backend would accept the value. The stand-in answers a false with the
// status and error word of the request it checks.
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/clock.hpp"
#include "platform/json.hpp"

namespace zyl::test::backend {

// An object with exactly the required members, plus any of the optional ones.
bool exact_members(const platform::Json& object, std::initializer_list<std::string_view> required,
                   std::initializer_list<std::string_view> optional = {});

// A UUID text in lower case.
bool lower_uuid(const platform::Json& value);

// A string of 1 to `limit` bytes without CR, LF or NUL.
bool bounded_text(const platform::Json& value, std::size_t limit);

// One of the operating-system words devices register with.
bool known_platform(const platform::Json& word);

// Base64 of the 91-byte DER SubjectPublicKeyInfo of a P-256 key: the fixed
// 26-byte header, then an uncompressed point on the curve.
bool p256_public_key(const platform::Json& text);

// The scope lists an access request may ask for: "audio" and "screen",
// with "input" besides, or a sign-in's "input" and "screen"; each word
// once, in any order.
bool valid_scopes(const platform::Json& scopes);
bool sign_in_scopes(const platform::Json& scopes);

// A device's native capabilities as it publishes them: transport version
// 12, its own role (`kind`, or either role for "both"), the native id it
// registered, the one engine "libwebrtc".
bool capabilities_fit(const platform::Json& body, const std::string& kind, const std::string& native_id);

// The two devices of an access request as the binding must name them.
struct BindingSide {
  std::string device_id;
  std::string native_id;
  std::string fingerprint;
};

// What a host's grant must bind: the request, its two devices, the
// pairing generation and engine it was made for, whether it is a sign-in.
struct BindingTerms {
  std::string access_request_id;
  BindingSide host;
  BindingSide player;
  std::int32_t generation = 0;
  std::string transport_engine;
  bool sign_in = false;
  platform::WallTime now{};
};

// The binding a host commits: exactly its members, the request's
// identities, generation and engine, the host-consent lifetime and an
// expiry more than 2 s and at most 122 s after `now`.
bool binding_fits(const platform::Json& binding, const BindingTerms& terms);

}  // namespace zyl::test::backend
