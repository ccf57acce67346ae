// Camera invitations: a host asks to borrow this receiver's camera, the
// owner prompts its user, the host polls for the answer or withdraws.
#include <algorithm>
#include <string>

#include "platform/clock.hpp"
#include "platform/text.hpp"
#include "stream-core/device-services/receiver_service.hpp"

namespace zyl::core {
namespace {

using platform::Json;

constexpr std::string_view kDefaultHostName = "ZYL Stream Host";
constexpr std::size_t kMaximumHostName = 120;
constexpr std::string_view kPending = "pending";

bool isToken(std::string_view text) {
  return text.size() == 32 &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

const std::string* textMember(const Json& object, std::string_view key) {
  const auto found = object.find(key);
  return found != object.end() && found->is_string() ? &found->get_ref<const std::string&>() : nullptr;
}

ZYLControlReply invalid() { return {400, Json{{"error", "invalid_camera_request"}}}; }

}  // namespace

ZYLControlReply ZYLReceiverService::handleCameraRequest(std::string_view path, platform::ByteView body,
                                                        const ZYLHTTPConnection& connection) {
  {
    std::lock_guard lock(mutex_);
    if (!mediaCapabilities_.cameraSupported) return {422, Json{{"error", "camera_unavailable"}}};
  }
  Json object;
  try {
    object = platform::parseJson({reinterpret_cast<const char*>(body.data()), body.size()});
  } catch (const platform::JsonError&) {
    return invalid();
  }
  if (!object.is_object()) return invalid();
  const std::string* token = textMember(object, "token");
  const std::string* fingerprint = textMember(object, "fingerprint");
  if (!token || !isToken(*token) || !fingerprint || *fingerprint != connection.peerFingerprint()) return invalid();

  if (path == "/v1/camera/request") {
    // Names reach a prompt before any authentication: no control or format
    // characters, which could reorder or hide what the user reads.
    const std::string* name = textMember(object, "name");
    const std::string clean = platform::removeControlCharacters(name ? *name : kDefaultHostName);
    return cameraRequest(ZYLCameraInvitation{*token, platform::graphemePrefix(clean, kMaximumHostName),
                                             connection.remoteHost(), *fingerprint, {}});
  }

  std::optional<ZYLCameraInvitation> withdrawn;
  std::string answer;
  {
    std::lock_guard lock(mutex_);
    const auto found = cameraInvitations_.find(*token);
    const bool ours = found != cameraInvitations_.end() && found->second.invitation.fingerprint == *fingerprint;
    if (path == "/v1/camera/status") {
      answer = "unknown";
      if (ours) {
        CameraEntry& entry = found->second;
        if (entry.status == kPending && entry.invitation.isExpired(platform::monotonicNow())) {
          entry.status = "expired";
          withdrawn = entry.invitation;
        }
        answer = entry.status;
      }
    } else if (path == "/v1/camera/cancel") {
      answer = "cancelled";
      if (ours) {
        found->second.status = "cancelled";
        withdrawn = found->second.invitation;
      }
    } else {
      return {404, Json{{"error", "not_found"}}};
    }
  }
  if (withdrawn && cameraCancelHandler_) cameraCancelHandler_(*withdrawn);
  return {200, Json{{"status", answer}}};
}

ZYLControlReply ZYLReceiverService::cameraRequest(const ZYLCameraInvitation& request) {
  ZYLCameraInvitation invitation = request;
  std::string answer;
  {
    std::lock_guard lock(mutex_);
    const auto now = platform::monotonicNow();
    invitation.expiresAt = now + ZYLCameraInvitation::lifetime;
    bool pending = false;
    for (auto& [token, entry] : cameraInvitations_) {
      if (entry.status == kPending && entry.invitation.isExpired(now)) entry.status = "expired";
      pending = pending || entry.status == kPending;
    }
    const auto found = cameraInvitations_.find(invitation.token);
    if (found != cameraInvitations_.end() && found->second.invitation.fingerprint == invitation.fingerprint) {
      answer = found->second.status;
    } else if (pending) {
      answer = "busy";
    } else {
      answer = kPending;
      if (found != cameraInvitations_.end()) {
        found->second = CameraEntry{invitation, answer, ++cameraOrder_};
      } else {
        makeRoomForCameraInvitation();
        if (cameraInvitations_.size() < kMaximumCameraInvitations)
          cameraInvitations_.emplace(invitation.token, CameraEntry{invitation, answer, ++cameraOrder_});
      }
    }
  }
  const bool prompt = answer == kPending;
  if (prompt && cameraRequestHandler_) cameraRequestHandler_(invitation);
  return {200, Json{{"status", answer}, {"actionRequired", prompt ? "approval" : ""}}};
}

void ZYLReceiverService::makeRoomForCameraInvitation() {
  if (cameraInvitations_.size() < kMaximumCameraInvitations) return;
  auto oldest = cameraInvitations_.end();
  for (auto entry = cameraInvitations_.begin(); entry != cameraInvitations_.end(); ++entry) {
    if (entry->second.status == kPending) continue;
    if (oldest == cameraInvitations_.end() || entry->second.order < oldest->second.order) oldest = entry;
  }
  if (oldest != cameraInvitations_.end()) cameraInvitations_.erase(oldest);
}

void ZYLReceiverService::resolveCameraInvitation(std::string_view token, bool accepted) {
  std::lock_guard lock(mutex_);
  const auto found = cameraInvitations_.find(token);
  if (found == cameraInvitations_.end() || found->second.status != kPending) return;
  CameraEntry& entry = found->second;
  if (entry.invitation.isExpired(platform::monotonicNow()))
    entry.status = "expired";
  else
    entry.status = accepted ? "accepted" : "denied";
}

void ZYLReceiverService::finishCameraInvitation(std::string_view token, bool error) {
  std::lock_guard lock(mutex_);
  const auto found = cameraInvitations_.find(token);
  if (found != cameraInvitations_.end()) found->second.status = error ? "error" : "cancelled";
}

}  // namespace zyl::core
