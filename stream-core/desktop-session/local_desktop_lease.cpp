/*
 * Checks a host's lease document step by step and turns it into a plain value. Shape, header and
 * ids come first, then the typed reads, the ranges, and last the rules that tie fields to one
 * another and to the previous lease. The first check that fails throws, so a caller gets a lease
 * that passed them all or none. The busy recogniser shares the header check, and end() maps the
 * status to an outcome.
 */
#include "stream-core/desktop-session/local_desktop_lease.hpp"

#include <charconv>
#include <set>

#include "stream-core/protocol/core_errors.hpp"
#include "stream-core/protocol/local_wire.hpp"

namespace zyl::core {

using platform::Json;
namespace wire = ZYLLocalWire;

namespace {

constexpr std::string_view kHostProduct = "ZYL Stream Host";
constexpr std::int64_t kDesktopVersion = 3;

using KeySet = std::set<std::string, std::less<>>;

const KeySet kLeaseKeys = {"product",   "protocolVersion",         "desktopVersion", "status",
                           "hostId",    "clientRequestId",         "requestId",      "sessionId",
                           "authorizationGeneration", "transportToken", "enginePort", "expiresInMs",
                           "grantedScopes", "source"};
const KeySet kScopeKeys = {"video", "audio", "input"};
const KeySet kBusyKeys = {"product", "protocolVersion", "desktopVersion", "status"};
// "windows_unlocked" is left out because parse() accepts it only under extra conditions; adding it
// here would bypass them.
const KeySet kKnownStatuses = {"pending", "approved", "denied", "cancelled", "expired", "revoked", "failed", "stopped"};

void require(bool condition) {
  if (!condition) throw ZYLControlError::invalidResponse();
}

// Keys in an object are unique, so equal sizes plus every key being expected prove the two sets
// equal. A document with one key missing and one foreign key has the right size but fails in the
// loop.
bool hasExactKeys(const Json& document, const KeySet& expected) {
  if (!document.is_object() || document.size() != expected.size()) return false;
  for (const auto& item : document.items()) {
    if (!expected.contains(item.key())) return false;
  }
  return true;
}

bool isString(const Json& value, std::string_view expected) {
  return value.is_string() && value.get_ref<const std::string&>() == expected;
}

// "product" of the host and both versions 3; the versions go through the
// integer reader, so a non-integer is its invalidRequest.
void requireHostHeader(const Json& document) {
  require(isString(wire::member(document, "product"), kHostProduct));
  const auto protocolVersion = wire::integer(wire::member(document, "protocolVersion"));
  const auto desktopVersion = wire::integer(wire::member(document, "desktopVersion"));
  require(protocolVersion == kDesktopVersion && desktopVersion == kDesktopVersion);
}

// A 64-bit decimal written the one way it prints: digits only, no leading
// zero except "0" itself.
std::optional<std::uint64_t> canonicalDecimal(std::string_view text) {
  // "0" passes and "007" does not, so each value has one accepted spelling.
  if (text.empty() || (text.size() > 1 && text.front() == '0')) return std::nullopt;
  std::uint64_t value = 0;
  // For an unsigned value from_chars takes no sign or leading space and reports overflow:
  // 18446744073709551615 is read, one more is an error. On "12x" it stops at the x without an
  // error, hence the test that the end was reached.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

ZYLLocalDesktopLease ZYLLocalDesktopLease::parse(const Json& document, std::string_view hostID,
                                                 std::string_view clientID, std::string_view source,
                                                 const std::optional<ZYLLocalDesktopLease>& previous,
                                                 const std::optional<Json>& smartProfile, bool windowsSignIn) {
  // 1-3. The key set, widened by the smart engine's two members.
  KeySet expected = kLeaseKeys;
  // The two extra members are demanded only when a smart profile was sent; without one they fail
  // the exact key check below.
  if (smartProfile) {
    expected.insert("localEngine");
    expected.insert("smartMedia");
    require(isString(wire::member(document, "localEngine"), "smart"));
    const Json& smartMedia = wire::member(document, "smartMedia");
    require(smartMedia.is_object() && smartMedia == *smartProfile);
  }
  require(hasExactKeys(document, expected));

  // 4-5. Header and the session's ids.
  requireHostHeader(document);
  require(isString(wire::member(document, "hostId"), hostID));
  require(isString(wire::member(document, "clientRequestId"), clientID));

  // 6. The chosen source, byte for byte as start serialised it.
  const Json& sourceObject = wire::member(document, "source");
  require(sourceObject.is_object());
  // Writing with sorted keys makes the host's member order irrelevant, while a changed, added or
  // missing value still alters the text.
  require(platform::writeJsonSorted(sourceObject) == source);

  // 7. The scopes object.
  const Json& scopes = wire::member(document, "grantedScopes");
  require(hasExactKeys(scopes, kScopeKeys));

  // 8. Typed reads.
  ZYLLocalDesktopLease lease;
  lease.status = wire::text(wire::member(document, "status"), 128);
  lease.requestID = wire::hex(wire::member(document, "requestId"), 32);
  // The last argument lets the id be empty, as in a lease without a session; hasSession() rests on
  // that.
  lease.sessionID = wire::hex(wire::member(document, "sessionId"), 32, true);
  lease.generation = wire::hex(wire::member(document, "authorizationGeneration"), 32, true);
  const std::string token = wire::text(wire::member(document, "transportToken"), 20);
  const std::int64_t port = wire::integer(wire::member(document, "enginePort"));
  lease.expiresInMilliseconds = wire::integer(wire::member(document, "expiresInMs"));
  const bool video = wire::flag(wire::member(scopes, "video"));
  lease.audio = wire::flag(wire::member(scopes, "audio"));
  lease.input = wire::flag(wire::member(scopes, "input"));

  // 9. Ranges.
  require(port >= 1 && port <= 65'535);
  // The range check has to precede this narrowing cast: 65536 would become port 0.
  lease.port = static_cast<std::uint16_t>(port);
  const auto parsedToken = canonicalDecimal(token);
  require(parsedToken.has_value());
  lease.token = *parsedToken;
  require(lease.expiresInMilliseconds >= 0 && lease.expiresInMilliseconds <= kMaximumExpiryMilliseconds);

  // 10. Status: a known one, or the sign-in session's own end of the
  // session it already holds.
  const bool session = lease.hasSession();
  if (!kKnownStatuses.contains(lease.status)) {
    // `session` is tested beside the ids because two empty ids would match as well.
    require(windowsSignIn && lease.status == "windows_unlocked" && session && previous &&
            previous->sessionID == lease.sessionID);
  }

  // 11. Consistency of the session's parts.
  require(!lease.generation.empty() == session);
  // A token of "0" is well formed but belongs only to a lease without a session. Id, generation,
  // nonzero token and video are thus present together or not at all.
  require((lease.token != 0) == session);
  require(video == session);
  // "revoked" and "failed" remain valid with or without a session; "approved" and "stopped" need
  // one, and "pending", "denied", "cancelled" and "expired" exclude one.
  if (!session) {
    require(!lease.audio && !lease.input);
    require(lease.status != "approved" && lease.status != "stopped");
  } else {
    require(lease.status != "pending" && lease.status != "denied" && lease.status != "cancelled" &&
            lease.status != "expired");
    // Audio is granted exactly when this is not a sign-in session. Input may go either way in an
    // ordinary session but is required for a sign-in.
    require(lease.audio == !windowsSignIn);
    if (windowsSignIn) require(lease.input);
  }

  // 12. Continuity with the previous lease.
  if (previous) {
    require(previous->requestID == lease.requestID && previous->port == lease.port);
    // A pending lease may gain a session, but one already held cannot change or vanish, since an
    // empty id would differ from the previous one. Status and expiry are not compared, as they may
    // move between answers.
    if (previous->hasSession()) {
      require(previous->sessionID == lease.sessionID && previous->generation == lease.generation &&
              previous->token == lease.token && previous->audio == lease.audio && previous->input == lease.input);
    }
  }
  return lease;
}

bool ZYLLocalDesktopLease::busyReply(const Json& document) {
  if (!document.is_object() || document.contains("requestId")) return false;
  if (!isString(wire::member(document, "status"), "busy")) return false;
  require(hasExactKeys(document, kBusyKeys));
  requireHostHeader(document);
  return true;
}

std::optional<ZYLLocalDesktopEnd> ZYLLocalDesktopLease::end() const {
  if (status == "stopped") return ZYLLocalDesktopEnd::stopped;
  if (status == "denied" || status == "cancelled" || status == "expired") return ZYLLocalDesktopEnd::cancelled;
  if (status == "revoked" || status == "failed") return ZYLLocalDesktopEnd::hostEnded;
  if (status == "windows_unlocked") return ZYLLocalDesktopEnd::windowsUnlocked;
  return std::nullopt;
}

}  // namespace zyl::core
