// Local invitations: a receiver that is locally paired with this host
// invites it, asks for the invitation's status or withdraws it. The pair
// stands in for the host user's approval.
#include <arpa/inet.h>

#include <array>
#include <chrono>
#include <set>
#include <string>
#include <utility>

#include "stream-core/device-services/host_invitation_service.hpp"
#include "stream-core/protocol/core_errors.hpp"
#include "stream-core/protocol/local_wire.hpp"
#include "stream-core/protocol/this_platform.hpp"

namespace zyl::core {

namespace {

using platform::Json;
using ZYLLocalWire::member;

// Both product names are part of the exchange: the receiver's is required in the payload it sends,
// and the host's goes into the reply.
constexpr std::string_view kReceiverProduct = "ZYL Stream Receiver";
constexpr std::string_view kHostProduct = "ZYL Stream Host";
constexpr std::int64_t kDesktopVersion = 3;
constexpr std::uint16_t kLocalReceiverPort = 28000;
constexpr auto kLocalInvitationValidity = std::chrono::seconds(60);

constexpr std::array<std::string_view, 6> kSharedKeys{"command", "receiverId", "product",
                                                      "protocolVersion", "desktopVersion", "nonce"};
constexpr std::array<std::string_view, 5> kInviteKeys{"receiverName", "width", "height", "fps", "first"};
// These envelope members are echoed into the reply when present and skipped when absent. The
// initiator's key is not among them, because the reply carries the key the connection presented.
constexpr std::array<std::string_view, 8> kCopiedKeys{"product",  "version",   "requestId", "nonce",
                                                      "initiatorId", "targetId", "targetKey", "targetRole"};

// Gives the mismatches below one and the same error, so the caller learns only that authorization
// failed and not which check refused it.
[[noreturn]] void stale() { throw ZYLSecurityError::staleAuthorization(); }

// The type test has to come first: get_ref to a string throws on a number, null or object, while
// here a wrong type simply counts as a mismatch.
bool isText(const Json& object, std::string_view name, std::string_view expected) {
  const Json& value = member(object, name);
  return value.is_string() && value.get_ref<const std::string&>() == expected;
}

// The payload's members are exactly the shared ones, plus the invitation's when `invite`.
bool hasKeySet(const Json& payload, bool invite) {
  std::set<std::string_view> expected(kSharedKeys.begin(), kSharedKeys.end());
  if (invite) expected.insert(kInviteKeys.begin(), kInviteKeys.end());
  // Equal counts plus the loop below prove the two sets equal, since an object's names are unique.
  // An invitation needs all 11 names and the other commands exactly 6, so a missing member and an
  // extra one are both refused.
  if (payload.size() != expected.size()) return false;
  for (const auto& [name, value] : payload.items())
    if (!expected.contains(name)) return false;
  return true;
}

bool isDottedIPv4(std::string_view address) {
  // inet_pton needs a terminated string, which a view does not promise, hence the copy. With
  // AF_INET it returns 1 only for four full decimal parts, so IPv6 text and shortened forms fail.
  const std::string text(address);
  in_addr parsed{};
  return ::inet_pton(AF_INET, text.c_str(), &parsed) == 1;
}

bool isEven(std::int64_t value) { return value % 2 == 0; }

}  // namespace

// Validates the envelope against the pair record, runs the one command it carries, then checks the
// pair again before building a reply. The record read at the start is passed down as `initial`, so
// later steps compare against the pair that was validated. The steps take mutex_ themselves, so it
// must not be held here.
std::string ZYLHostInvitationService::localInvite(const Json& envelope, std::string_view key,
                                                  std::string_view address) {
  const std::string initiatorId = ZYLLocalWire::text(member(envelope, "initiatorId"), 128);
  const std::string id = ZYLLocalWire::hex(member(envelope, "streamIntent"), 32);
  if (!captureAvailable_) stale();
  const ZYLLocalTrustRecord initial = currentPair(initiatorId);
  const Json payload =
      localInvitationPayload(envelope, deviceID_, identity_->fingerprint(), initial, key, address);
  const std::string command = ZYLLocalWire::text(member(payload, "command"), 128);
  const std::string nonce = ZYLLocalWire::hex(member(payload, "nonce"), 32);

  std::string status;
  // The key set is judged together with the command, so a status request carrying invitation
  // members is invalid rather than partly read.
  if (command == "hostInvite" && hasKeySet(payload, true)) {
    status = hostInvite(payload, id, nonce, initial, address);
  } else if ((command == "hostInviteStatus" || command == "hostInviteCancel") && hasKeySet(payload, false)) {
    status = localStatus(id, nonce, initial, address, command == "hostInviteCancel");
  } else {
    throw ZYLControlError::invalidRequest();
  }
  // A pair revoked meanwhile gets no answer, though what was done stays done.
  currentPair(initiatorId, &initial);

  Json reply = Json::object();
  for (const auto name : kCopiedKeys) {
    const auto found = envelope.find(name);
    if (found != envelope.end()) reply[std::string(name)] = *found;
  }
  // Taken from the connection, not from the envelope, so the reply names the key that
  // localInvitationPayload() matched against the pair record.
  reply["initiatorKey"] = std::string(key);
  reply["targetPlatform"] = std::string(kThisPlatform);
  reply["state"] = "authorized";
  reply["inputDevices"] = ZYLLocalInputDevices{}.json();
  reply["payload"] = Json{{"product", std::string(kHostProduct)},
                          {"protocolVersion", kDesktopVersion},
                          {"desktopVersion", kDesktopVersion},
                          {"requestId", id},
                          {"nonce", nonce},
                          {"status", status}};
  return ZYLLocalWire::line(reply, ZYLLocalWire::kMaximumLine);
}

// Uses no service state, so the outcome depends on the arguments alone. The envelope must agree
// with the stored record on ids, roles, both keys, pair id and revision before the payload is
// looked at.
Json ZYLHostInvitationService::localInvitationPayload(const Json& envelope, std::string_view host,
                                                      std::string_view hostKey, const ZYLLocalTrustRecord& peer,
                                                      std::string_view presentedKey, std::string_view address) {
  ZYLLocalWire::envelopeLine(envelope, ZYLLocalWire::kMaximumLine);
  if (!isDottedIPv4(address)) stale();
  if (peer.localRole != ZYLLocalRole::host || peer.revoked) stale();
  if (!isText(envelope, "command", "desktop") || !isText(envelope, "targetId", host) ||
      !isText(envelope, "targetRole", "host") || !isText(envelope, "initiatorId", peer.id) ||
      !isText(envelope, "initiatorRole", "player") || !isText(envelope, "targetKey", hostKey))
    stale();
  // Only the default set of input devices is accepted, and the reply states that same default.
  if (ZYLLocalInputDevices::fromJson(member(envelope, "inputDevices")) != ZYLLocalInputDevices{}) stale();
  if (peer.key != presentedKey) stale();
  if (!isText(envelope, "pairId", peer.pairID) || !isText(envelope, "revision", peer.revision)) stale();
  const Json& payload = member(envelope, "payload");
  if (!payload.is_object() || !isText(payload, "receiverId", peer.id) ||
      !isText(payload, "product", kReceiverProduct))
    stale();
  if (ZYLLocalWire::integer(member(payload, "protocolVersion")) != kDesktopVersion ||
      ZYLLocalWire::integer(member(payload, "desktopVersion")) != kDesktopVersion)
    stale();
  return payload;
}

// Checks the requested picture, obtains consent for a first stream and builds the request for
// beginLocal(). Limits are inclusive and both sides must be even: 1920 by 1080 at 60 passes, while
// 1919 by 1080 or 23 frames per second is an invalid request.
std::string ZYLHostInvitationService::hostInvite(const Json& payload, const std::string& id, const std::string& nonce,
                                                 const ZYLLocalTrustRecord& initial, std::string_view address) {
  const std::int64_t width = ZYLLocalWire::integer(member(payload, "width"));
  const std::int64_t height = ZYLLocalWire::integer(member(payload, "height"));
  const std::int64_t fps = ZYLLocalWire::integer(member(payload, "fps"));
  std::string receiverName = ZYLLocalWire::text(member(payload, "receiverName"), 120);
  if (width < 320 || width > 3840 || height < 240 || height > 2160 || fps < 24 || fps > 120 || !isEven(width) ||
      !isEven(height))
    throw ZYLControlError::invalidRequest();
  if (ZYLLocalWire::flag(member(payload, "first"))) {
    // The pairing receiver must confirm a first stream for this id, nonce, pair and address. The
    // pair is read again afterwards because it may have changed during that call.
    if (!localPairing_->acceptedHostStream(id, nonce, initial, address)) stale();
    currentPair(initial.id, &initial);
  }

  ZYLHostInvitationRequest request;
  request.id = id;
  request.receiverID = initial.id;
  request.receiverName = std::move(receiverName);
  request.receiverAddress = std::string(address);
  request.receiverPort = kLocalReceiverPort;
  request.width = width;
  request.height = height;
  request.framesPerSecond = fps;
  // Wall time plus 60 seconds, converted to the system clock's own tick. A repeated invitation
  // therefore gets a later expiry, which is why beginLocal() compares fields one by one and leaves
  // this one out.
  request.expiresAt =
      std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
          platform::wallNow().time_since_epoch())) +
      kLocalInvitationValidity;
  // A set localPeer is what marks the request as local; finish(), stop() and isLocalApproved()
  // branch on it.
  request.localPeer = initial;
  return beginLocal(request, nonce);
}

// Decides and stores under one lock, so two invitations arriving together cannot both be admitted.
// The current invitation is matched before the remembered ids, because its own id is among them
// and a repeat would otherwise be answered "cancelled".
std::string ZYLHostInvitationService::beginLocal(const ZYLHostInvitationRequest& request, const std::string& nonce) {
  if (!request.localPeer) stale();
  {
    std::lock_guard lock(mutex_);
    if (invitation_ && invitation_->request.id == request.id) {
      const ZYLHostInvitationRequest& stored = invitation_->request;
      // A repeat of the very same invitation; anything else under its id is a conflict.
      if (invitation_->nonce != nonce || !stored.localPeer ||
          !stored.localPeer->authorizesSamePair(*request.localPeer) ||
          stored.receiverAddress != request.receiverAddress || stored.receiverName != request.receiverName ||
          stored.width != request.width || stored.height != request.height ||
          stored.framesPerSecond != request.framesPerSecond)
        stale();
      return invitation_->status;
    }
    purgeLocalRequests();
    // The id was withdrawn before its invitation arrived, or belonged to an invitation since
    // replaced. Either way it cannot start again while it is remembered.
    if (localRequests_.contains(request.id)) return "cancelled";
    if (!endpoints_.endpoints || manuallyBusy_ || hasLiveInvitation()) return "busy";
    if (invitation_ && invitation_->status == "streaming" && invitation_->request.localPeer) return "busy";
    // A "busy" answer does not record the id, so the receiver may retry with the same one.
    if (localRequests_.size() >= kMaximumLocalRequests) return "busy";
    localRequests_[request.id] = platform::monotonicNow() + kLocalRequestLifetime;
    // Starts at "approved", so approve() returns false for it and markStarting() is the owner's
    // next step.
    invitation_ = ActiveInvitation{request, platform::uptimeSeconds(), "approved", nonce, false};
  }
  // The handler runs after the lock is released, so the owner may call back into the service from
  // it.
  if (publishLocal(request) && invitationHandler_) invitationHandler_(request);
  return "approved";
}

// Rechecks the invitation, since it may have been cancelled or replaced once beginLocal() let go
// of the lock. The announced flag lets one caller at most report it to the owner.
bool ZYLHostInvitationService::publishLocal(const ZYLHostInvitationRequest& request) {
  std::lock_guard lock(mutex_);
  if (!invitation_ || invitation_->request != request || invitation_->status != "approved" || !isLive(*invitation_) ||
      invitation_->announced)
    return false;
  invitation_->announced = true;
  return true;
}

// Picks the answer under the lock but leaves the ending to finish(), which takes the same mutex
// and runs callbacks. "cancelling" is an inner mark that becomes "cancelled" in the reply.
std::string ZYLHostInvitationService::localStatus(const std::string& id, const std::string& nonce,
                                                  const ZYLLocalTrustRecord& peer, std::string_view address,
                                                  bool cancel) {
  std::string result;
  {
    std::lock_guard lock(mutex_);
    if (invitation_ && invitation_->request.id == id) {
      const ZYLHostInvitationRequest& stored = invitation_->request;
      // Only the receiver that made it, from where it made it, may ask.
      if (invitation_->nonce != nonce || stored.receiverAddress != address || !stored.localPeer ||
          !stored.localPeer->authorizesSamePair(peer))
        return "cancelled";
      const std::string& status = invitation_->status;
      if (cancel) {
        // Withdrawing something already finished changes nothing and returns its final status,
        // such as "failed".
        result = isLiveStatus(status) || status == "streaming" ? "cancelling" : status;
      } else if (isLive(*invitation_) || !isLiveStatus(status)) {
        result = status;
      } else {
        // A live status whose window has run out: nothing ends it on a timer here, so the question
        // itself triggers the expiry.
        result = "expired";
      }
    } else {
      purgeLocalRequests();
      // Remembers a withdrawal that overtakes its invitation: if "hostInvite" with this id arrives
      // within 180 seconds, beginLocal() answers "cancelled". When 64 ids are already held the id
      // is not recorded, though the answer is the same.
      if (cancel && localRequests_.size() < kMaximumLocalRequests)
        localRequests_[id] = platform::monotonicNow() + kLocalRequestLifetime;
      return "cancelled";
    }
  }
  if (result == "expired") finish(id, "expired");
  if (result == "cancelling") {
    finish(id, "cancelled");
    return "cancelled";
  }
  return result;
}

void ZYLHostInvitationService::purgeLocalRequests() {
  const auto now = platform::monotonicNow();
  // An entry goes once its deadline is reached: an id stored at 10 seconds is kept until just
  // before 190.
  std::erase_if(localRequests_, [now](const auto& entry) { return entry.second <= now; });
}

// Reads the trust store afresh on each call, so a revoked or replaced pair is noticed between
// steps. Without `initial` any record for the host role will do. Call it without mutex_ held.
ZYLLocalTrustRecord ZYLHostInvitationService::currentPair(const std::string& id, const ZYLLocalTrustRecord* initial) {
  auto record = trustStore_->localRecord(id, ZYLLocalRole::host);
  if (!record || (initial && !record->authorizesSamePair(*initial))) stale();
  return std::move(*record);
}

}  // namespace zyl::core
