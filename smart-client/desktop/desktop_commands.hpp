#pragma once
// DesktopWire validators of the commands a player sends a host. The host
// checks every command it receives with them; the player checks every
// command it builds before sending it. Stateless; any thread; the engine
// checks are synchronous calls into the smart engine core.
//
// Failures: DesktopWire::Failure, or the ZYLSmartError of the engine's
// "media" or "rtc_identity" service, passed through unchanged. The document
// is never changed.
#include <cstdint>

#include "smart-client/desktop/desktop_wire.hpp"

namespace zyl::smart::DesktopWire {

// A command on the local network, checked in a fixed order: the version
// header, "receiverId", "command", the command's own members (an unknown
// command is unsupported), and last the exact key set. `allowedExtras` holds
// kInputScope when the input scope may be requested; `windowsSignIn` is the
// Windows sign-in mode, whose "requestSession" carries "windows_sign_in" and
// asks for video and input only.
void command(const Json& document, std::uint16_t allowedExtras, bool windowsSignIn);

// A command that arrived over an internet session, for the session's WebRTC
// identity document `rtc`. Only "requestSession", "sessionStatus",
// "cancelSession" and "stopSession" are spoken; a session request carries
// "inputDevices" (0..7, not 0 exactly when `extras` permits input), "rtc"
// equal to `rtc`, the scopes of requestedScopes(true, extras) and
// "internetMedia" repeating its "media" profile, optionally a "streamIntentId"
// identifier, and never the local engine's
// members.
void internetCommand(const Json& document, const Json& rtc, std::uint16_t extras);

// {"video": true, "audio": audio, "input": extras permits input}.
Json requestedScopes(bool audio, std::uint16_t extras);

}  // namespace zyl::smart::DesktopWire
