/*
 * Builds a desktop session from a trust record and an optional offered stream, and implements its
 * simplest operations. The longer create makes the pair's permission, checks the inputs, makes the
 * pinned dial and passes everything as Parts to the shorter create, which runs the constructor.
 * Construction fixes these inputs in const fields, while what changes later is guarded by mutex_.
 * fence and markMediaReady meet in the permission: once it is closed, media can no longer be
 * marked ready. markMediaReady also needs an approved lease, so a lease must have been accepted
 * before it.
 */
#include "stream-core/desktop-session/local_desktop_session.hpp"

#include <algorithm>
#include <cctype>
#include <set>

#include "platform/main_task.hpp"
#include "platform/secure_random.hpp"
#include "stream-core/desktop-session/impl/dotted_ipv4.hpp"
#include "stream-core/desktop-session/impl/pinned_desktop_dial.hpp"
#include "stream-core/protocol/core_errors.hpp"
#include "stream-core/protocol/device_codec_capabilities.hpp"
#include "stream-core/protocol/local_wire.hpp"

namespace zyl::core {

using platform::Json;

namespace {

constexpr std::string_view kReceiverProduct = "ZYL Stream Receiver";
constexpr std::int64_t kDesktopVersion = 3;
constexpr std::size_t kLargestLocalID = 128;
constexpr std::size_t kLargestLocalName = 120;
constexpr std::size_t kFingerprintLength = 64;

// The match is exact, so "Windows" with a capital letter is refused.
const std::set<std::string, std::less<>> kHostSystems = {"windows", "macos", "linux", "android"};

// Without a stored snapshot the list is empty, which start() later answers with invalidRequest.
std::vector<ZYLDeviceCodecResult> storedDecodeEvidence() {
  auto snapshot = ZYLDeviceCodecCapabilities::snapshot();
  if (!snapshot) return {};
  return std::move(snapshot->rows);
}

// Steps 3 to 5 of creating a session: the offered stream, the record and
// host, this device's names and key (returned as the local key).
std::string checkedCreation(const ZYLDiscoveredHost& host, const ZYLLocalTrustRecord& peer, std::string_view localID,
                            std::string_view localName, const ZYLDeviceIdentity& identity,
                            const std::shared_ptr<ZYLLocalIncomingStream>& incoming) {
  // Tested before the record, so an outdated offer reports staleAuthorization even when the record
  // is invalid too. A session without an offer skips this test.
  if (incoming && (!incoming->isCurrent() || !(incoming->host() == host) || !incoming->peer().authorizesSamePair(peer)))
    throw ZYLSecurityError::staleAuthorization();
  if (peer.id != host.id || peer.localRole != ZYLLocalRole::player || peer.revoked || peer.remoteRevision.empty() ||
      !kHostSystems.contains(host.operatingSystem) || !impl::isDottedIPv4(host.address))
    throw ZYLControlError::invalidRequest();
  // These two calls serve only as form checks that throw; create() copies the original views into
  // the parts.
  ZYLLocalWire::text(Json(localID), kLargestLocalID);
  ZYLLocalWire::text(Json(localName), kLargestLocalName);
  return ZYLLocalWire::hex(Json(identity.fingerprint()), kFingerprintLength);
}

}  // namespace

std::shared_ptr<ZYLLocalDesktopSession> ZYLLocalDesktopSession::create(
    ZYLDiscoveredHost host, const ZYLLocalTrustRecord& peer, std::string_view localID, std::string_view localName,
    std::shared_ptr<const ZYLDeviceIdentity> identity, std::shared_ptr<ZYLTrustStore> store,
    std::optional<ZYLLocalFirstStream> firstStream, std::shared_ptr<ZYLLocalIncomingStream> incoming) {
  // Both pointers are dereferenced below, so null must be refused first.
  if (!identity || !store) throw ZYLControlError::invalidRequest();
  // Made first so that every later check runs against the pair's own
  // permission; a refusal below releases it and its observer with it.
  auto permission = ZYLLocalDesktopPairPermission::create(store, peer, store->service(), incoming);
  const std::string localKey = checkedCreation(host, peer, localID, localName, *identity, incoming);
  Parts parts;
  // The dial takes its host, identity and permission before the moves below; moving them into
  // parts first would hand it emptied values.
  parts.dial = impl::pinnedDesktopDial(host, peer.key, identity, store, permission);
  parts.host = std::move(host);
  parts.localID = std::string(localID);
  parts.localName = std::string(localName);
  parts.localKey = localKey;
  parts.permission = std::move(permission);
  parts.firstStream = std::move(firstStream);
  parts.incoming = std::move(incoming);
  parts.smartIdentity = std::move(identity);
  return create(std::move(parts));
}

std::shared_ptr<ZYLLocalDesktopSession> ZYLLocalDesktopSession::create(Parts parts) {
  if (!parts.permission || !parts.dial) throw ZYLControlError::invalidRequest();
  // Shared ownership is required here because smartSetup() takes a weak_from_this() of the
  // session.
  return std::make_shared<ZYLLocalDesktopSession>(Passkey(), std::move(parts));
}

// Empty callbacks are replaced here, so decodeEvidence() and smartCodecMask() can call theirs
// without testing for an empty std::function. A missing codec mask becomes a function that returns
// 0.
ZYLLocalDesktopSession::ZYLLocalDesktopSession(Passkey, Parts parts)
    : generation_(platform::uuidV4Lower()),
      clientID_(platform::randomHex32()),
      host_(std::move(parts.host)),
      localID_(std::move(parts.localID)),
      localName_(std::move(parts.localName)),
      localKey_(std::move(parts.localKey)),
      firstStream_(std::move(parts.firstStream)),
      incoming_(std::move(parts.incoming)),
      dial_(std::move(parts.dial)),
      decodeEvidence_(parts.decodeEvidence ? std::move(parts.decodeEvidence) : DecodeEvidence(storedDecodeEvidence)),
      smartCodecMask_(parts.smartCodecMask ? std::move(parts.smartCodecMask)
                                           : SmartCodecMask([] { return std::uint16_t{0}; })),
      permission_(std::move(parts.permission)),
      smartIdentity_(std::move(parts.smartIdentity)) {}

// Only letters change: a generation starting "3fa9-" gives "3FA9-". The lambda takes unsigned char
// because toupper is undefined for negative char values.
std::string ZYLLocalDesktopSession::connectionID() const {
  if (incoming_) return incoming_->id();
  std::string upper = generation_;
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return upper;
}

std::optional<ZYLLocalDesktopSession::UnlockedSession> ZYLLocalDesktopSession::unlockedSession() const {
  std::lock_guard lock(mutex_);
  // A session that has not ended has no terminal value, which compares unequal as well and gives
  // nothing.
  if (state_.terminal != End::windowsUnlocked) return std::nullopt;
  return UnlockedSession{state_.source, state_.smartProfile.has_value()};
}

// Does not take mutex_, so it need not wait for an operation that holds it.
void ZYLLocalDesktopSession::fence() { permission_->close(); }

// The mutex is released while the permission is asked, so closing is read once before and once
// after that call. The mark is set under the same lock as the second reading, and no stop can slip
// in between.
void ZYLLocalDesktopSession::markMediaReady(std::stop_token stop) {
  if (stop.stop_requested()) throw platform::CancellationError();
  {
    std::lock_guard lock(mutex_);
    if (state_.closing) throw ZYLSecurityError::staleAuthorization();
  }
  if (!permission_->permits()) throw ZYLSecurityError::staleAuthorization();
  std::lock_guard lock(mutex_);
  // A stop may have begun while the permission was asked.
  if (state_.closing) throw ZYLSecurityError::staleAuthorization();
  // A pending lease is refused like a missing one: media counts only after the host's approval.
  if (!state_.lease || state_.lease->status != "approved") throw ZYLControlError::invalidResponse();
  state_.mediaReady = true;
}

bool ZYLLocalDesktopSession::mediaReady() const {
  std::lock_guard lock(mutex_);
  return state_.mediaReady;
}

Json ZYLLocalDesktopSession::desktopReply(Json fields) {
  if (!fields.is_object()) throw ZYLControlError::invalidRequest();
  Json document = std::move(fields);
  // Written after the caller's fields, so a "product" passed in is replaced and cannot alter the
  // envelope.
  document["product"] = kReceiverProduct;
  document["protocolVersion"] = kDesktopVersion;
  document["desktopVersion"] = kDesktopVersion;
  return document;
}

}  // namespace zyl::core
