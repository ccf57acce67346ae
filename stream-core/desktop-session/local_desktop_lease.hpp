#pragma once
// The host's answer to a local desktop session's request, status query or
// stop, as the player checks and keeps it, and the recogniser of the host's
// "busy" answer. Plain values; parse() and busyReply() hold no state and may
// run on any thread.
//
// Failures: a document of the wrong form, or one that does not fit the
// session or its previous lease, is ZYLControlError::invalidResponse; a
// member the typed readers of ZYLLocalWire refuse is their invalidRequest;
// a "source" that cannot be serialised keeps the writer's platform::JsonError.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/json.hpp"
#include "stream-core/desktop-session/local_desktop_end.hpp"

namespace zyl::core {

struct ZYLLocalDesktopLease {
  // Longest wait a host may announce ("expiresInMs").
  static constexpr std::int64_t kMaximumExpiryMilliseconds = 60'000;

  std::string status;         // "status", 1 to 128 bytes
  std::string requestID;      // "requestId", 32 lower-case hex
  std::string sessionID;      // "sessionId", 32 lower-case hex or empty
  std::string generation;     // "authorizationGeneration", 32 lower-case hex or empty
  std::uint64_t token = 0;    // "transportToken", canonical decimal
  std::uint16_t port = 0;     // "enginePort", 1 to 65535
  bool audio = false;         // "grantedScopes"."audio"
  bool input = false;         // "grantedScopes"."input"
  std::int64_t expiresInMilliseconds = 0;  // "expiresInMs", 0 to 60000

  // One lease document of the session's host. `source` is the session's
  // chosen source as sorted-key JSON, `previous` its current lease,
  // `smartProfile` the smart media document it sent (none on the native
  // engine), `windowsSignIn` whether it only serves a sign-in screen.
  static ZYLLocalDesktopLease parse(const platform::Json& document, std::string_view hostID,
                                    std::string_view clientID, std::string_view source,
                                    const std::optional<ZYLLocalDesktopLease>& previous,
                                    const std::optional<platform::Json>& smartProfile, bool windowsSignIn);

  // True for the host's well-formed "busy" answer, false for a document
  // that is no busy answer (one carrying "requestId" among them); a busy
  // answer of another form is invalidResponse.
  static bool busyReply(const platform::Json& document);

  // The lease carries an approved or ended session.
  bool hasSession() const { return !sessionID.empty(); }
  // How a final status ends the session; nothing while it goes on.
  std::optional<ZYLLocalDesktopEnd> end() const;

  friend bool operator==(const ZYLLocalDesktopLease&, const ZYLLocalDesktopLease&) = default;
};

}  // namespace zyl::core
