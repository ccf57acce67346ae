#pragma once
// The checks of a session binding, the transcript both sides of a smart
// session agree on: its transport and lifetime, the Windows sign-in flag, the
// granted scopes and, against this side's own configuration, who issued it.
// Pure functions; any thread.
//
// Refusals are std::invalid_argument carrying one upper-case code. A member
// read as text that is missing or not a string is the JSON library's error.
#include "platform/json.hpp"

namespace zyl::internet::webrtc {

// True when the binding's session lasts as long as the host consents:
// "transport_engine" "libwebrtc" (else "INTERNET_TRANSPORT_INVALID") and
// "session_lifetime" "host_consent" (else "RTC_SESSION_LIFETIME").
bool continuous_session(const platform::Json& binding);

// False for a non-object or one without "windows_sign_in"; true when that
// member is exactly true; any other value is "RTC_SIGN_IN_PURPOSE".
bool windows_sign_in(const platform::Json& value);

// Whether "input" is granted. The scopes must be distinct strings forming
// exactly {"screen", "input"} for a sign-in session, and {"screen", "audio"}
// or {"screen", "audio", "input"} otherwise, in any order; else "RTC_SCOPES".
bool input_scope(const platform::Json& scopes, bool sign_in);

// Refuses a binding that this configuration's side must not accept: the
// sign-in flag set on one side only ("RTC_SIGN_IN_PURPOSE"), its scopes
// ("RTC_SCOPES"); for a local configuration, the configuration itself (see
// local_config), anything but the 15 local members ("RTC_SCHEMA"), an
// "issuer" other than "local" ("RTC_LOCAL_ISSUER"), a "version" other than
// the integer 1 ("RTC_RANGE"); for an internet one, anything but the 17
// internet members ("RTC_SCHEMA"). Both may add "windows_sign_in". Then the
// identifiers, native ids and fingerprints (and for the internet the device
// ids and pairing generation) must be the configuration's
// ("RTC_NATIVE_BINDING").
void issuer_binding(const platform::Json& configuration, const platform::Json& binding);

}  // namespace zyl::internet::webrtc
