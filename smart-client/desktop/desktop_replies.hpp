#pragma once
// DesktopWire validators of what a host answers a player: capabilities,
// media ceilings, the busy refusal and the lease of one session request,
// with its internet form; and of the native-stream callback a host sends a
// receiver, with the receiver's identification and acknowledgement.
// Stateless apart from the key sets built once; any thread.
//
// Failures: DesktopWire::Failure, or the ZYLSmartError of the engine's
// "media" or "rtc_identity" service, passed through unchanged. Inputs are
// never changed (the smart and internet parts are taken off copies).
#include <cstdint>

#include "smart-client/desktop/desktop_wire.hpp"

namespace zyl::smart::DesktopWire {

// "pending", "approved", "denied", "cancelled", "expired", "revoked",
// "failed", "stopped".
const KeySet& states();
// The fourteen keys of a lease.
const KeySet& grantKeys();

// The reply to "desktopCapabilities": status "ok", no consent required,
// exactly one (default) source.
void capabilities(const Json& document);
// The reply to "desktopMediaCapabilities": the host's four media ceilings.
void mediaCapabilities(const Json& document);
// True for a well-formed busy reply, false for a document that is no busy
// reply at all; invalid for one that claims to be busy but is malformed.
bool busyReply(const Json& document);

// A lease on the local network. A smart-engine lease's "localEngine"
// ("smart") and "smartMedia" (accepted by the engine's "media" service) are
// checked and set aside first. Then the header, the fourteen keys, the state
// and the session rules: a session ("sessionId") exactly with an
// authorization generation and a non-zero "transportToken" (canonical
// decimal of 64 bits), always when approved, never when pending, denied,
// cancelled or expired. `windowsSignIn` admits "windows_unlocked" and asks a
// session for video and input only. Returns the granted scope mask.
std::uint16_t lease(const Json& document, std::uint16_t allowedExtras, bool windowsSignIn);
// A lease received over an internet session: the fourteen keys plus "rtc"
// and "internetMedia" (equal to the session's `rtc` and `media` documents,
// which the engine must accept) and "inputDevices" (0..7, input granted
// exactly when not 0, only when `extras` permits input). Returns the granted
// scope mask.
std::uint16_t internetLease(const Json& document, const Json& rtc, const Json& media, std::uint16_t extras);
// A host's callback: an approved lease plus "hostAddress" and
// "hostPlatform" (one of "windows", "macos", "linux", else unsupported).
void callback(const Json& document, std::uint16_t allowedExtras);
// A receiver's identification: status "ready" and its "receiverId".
void receiverInfo(const Json& document);
// A receiver's acknowledgement of a callback: status "accepted", "sessionId"
// and "authorizationGeneration".
void ack(const Json& document);

}  // namespace zyl::smart::DesktopWire
