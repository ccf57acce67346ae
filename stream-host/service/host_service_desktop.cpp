// Desktop sessions on the native engine: the worker is configured for the
// approved authorization, the session becomes the host's activity and the
// player's receiver API is told to connect; the stop ends the worker's
// session and re-arms the worker for the last receiver.
#include <chrono>
#include <exception>
#include <string_view>

#include "platform/main_queue.hpp"
#include "platform/secure_random.hpp"
#include "smart-client/desktop/desktop_replies.hpp"
#include "smart-client/desktop/desktop_wire.hpp"
#include "stream-host/secure-control/local_ipv4_address.hpp"
#include "stream-host/secure-control/secure_http_client.hpp"
#include "stream-host/service/desktop_stream_profile.hpp"
#include "stream-host/service/host_service.hpp"
#include "stream-host/smart/smart_host_media.hpp"

namespace zyl::host {
namespace {

namespace wire = smart::DesktopWire;
using namespace std::chrono_literals;
using platform::Json;

constexpr auto kReceiverTimeout = 6s;
// A reply's head is a few hundred bytes; its body may be a whole document.
constexpr std::size_t kReceiverReplyLimit = 2 * wire::limit;

template <class Hook>
Hook copied(std::mutex& lock, const Hook& hook) {
  std::lock_guard guard(lock);
  return hook;
}

// The JSON object of a 200 reply; nothing for any other status, an
// oversized or malformed body.
std::optional<Json> acceptedObject(const ZYLSecureHTTPResponse& response) {
  if (response.status != 200) return std::nullopt;
  try {
    const std::string_view body(reinterpret_cast<const char*>(response.body.data()), response.body.size());
    Json document = wire::object(body, wire::limit);
    if (!document.is_object()) return std::nullopt;
    return document;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

// ---- start ------------------------------------------------------------------

void HostService::startDesktop(const DesktopHostLease& lease, DesktopHostService::StartCompletion completion) {
  if (lease.engine == ZYLStreamEngine::smart) return startSmartDesktop(lease, std::move(completion));
  lifecycleQueue_.async([weak = weak_from_this(), lease, completion = std::move(completion)] {
    const auto self = weak.lock();
    completion(self ? self->startNativeDesktop(lease) : std::optional<bool>(false));
  });
}

std::optional<bool> HostService::startNativeDesktop(const DesktopHostLease& lease) {
  if (!lease.authorization || !desktop_->canStart(lease)) return false;
  const DesktopEngineAuthorization& authorization = *lease.authorization;
  std::optional<StreamProfile> passive;
  {
    std::lock_guard lock(passiveLock_);
    if (passiveArm_) passive = passiveArm_->profile;
  }
  if (!passive) return false;
  const auto profile = desktopStreamProfile(*passive, authorization.media, lease.audio);
  if (!profile) return false;

  const auto configured = engine_->configureDesktop(authorization, *profile);
  if (!configured) return std::nullopt;
  if (!*configured) return false;
  // From here on the worker holds the session: every failure asks for the stop.

  const HostSessionBinding binding{platform::uuidV4Lower(), lease.peer.address, "", lease.name};
  {
    std::lock_guard lock(attemptLock_);
    if (quitFenced_ || activityBinding_) return std::nullopt;
    activityBinding_ = binding;
    desktopActivity_ = DesktopActivity{binding.id, authorization.session, authorization.generation};
  }
  republish();
  if (!desktop_->canStart(lease)) return std::nullopt;
  announceDesktop(*profile, lease);

  if (!receiverIdentified(lease)) return std::nullopt;
  if (!desktop_->canStart(lease)) return std::nullopt;
  const auto hostAddress = localIPv4Address(lease.peer.address);
  if (!hostAddress) return std::nullopt;
  Json start;
  try {
    start = desktop_->callback(lease, *hostAddress);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (!receiverAccepted(lease, start)) return std::nullopt;
  if (!desktop_->canStart(lease)) return std::nullopt;
  return true;
}

// The window learns of the session without the start waiting for it.
void HostService::announceDesktop(const StreamProfile& profile, const DesktopHostLease& lease) {
  platform::MainQueue::async([weak = weak_from_this(), profile, address = lease.peer.address, name = lease.name] {
    const auto self = weak.lock();
    if (!self) return;
    if (const auto hook = copied(self->hooksLock_, self->onDesktopProfile_)) hook(profile);
    if (const auto hook = copied(self->hooksLock_, self->onRemoteCastAccepted_)) hook(address, name, "desktop");
    if (const auto hook = copied(self->hooksLock_, self->activityChanged_)) hook();
  });
}

// ---- the player's receiver API ----------------------------------------------

std::optional<ZYLSecureHTTPResponse> HostService::callReceiver(const DesktopHostLease& lease, const char* method,
                                                               const char* path,
                                                               std::optional<platform::Bytes> body) const {
  ZYLSecureHTTPClient::Request request;
  request.host = lease.peer.address;
  request.port = options_.receiverPort;
  request.method = method;
  request.path = path;
  request.hostID = hostID_;
  // Asked afresh each time: the computer may have been renamed meanwhile.
  request.hostName = wireHostName(discoveryHostName());
  if (body) request.contentType = "application/json";
  request.body = std::move(body);
  request.timeout = kReceiverTimeout;
  request.requirePaired = true;
  request.expectedFingerprint = lease.peer.fingerprint;
  request.localRecord = lease.peer.local;
  request.responseLimit = kReceiverReplyLimit;
  try {
    return ZYLSecureHTTPClient::request(request);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

bool HostService::receiverIdentified(const DesktopHostLease& lease) const {
  const auto response = callReceiver(lease, "GET", "/v1/info", std::nullopt);
  const auto info = response ? acceptedObject(*response) : std::nullopt;
  if (!info) return false;
  try {
    wire::receiverInfo(*info);
    return wire::text(*info, "receiverId", 128) == lease.peer.id;
  } catch (const std::exception&) {
    return false;
  }
}

bool HostService::receiverAccepted(const DesktopHostLease& lease, const Json& start) const {
  std::string encoded;
  try {
    encoded = wire::encode(start, wire::limit);
  } catch (const std::exception&) {
    return false;
  }
  const auto response = callReceiver(lease, "POST", "/v1/zyl-cast", platform::Bytes(encoded.begin(), encoded.end()));
  const auto ack = response ? acceptedObject(*response) : std::nullopt;
  if (!ack) return false;
  try {
    wire::ack(*ack);
    // An acknowledgement of another session or generation is not this start's.
    return wire::id(*ack, "sessionId") == lease.authorization->session &&
           wire::id(*ack, "authorizationGeneration") == lease.authorization->generation;
  } catch (const std::exception&) {
    return false;
  }
}

// ---- stop -------------------------------------------------------------------

void HostService::stopDesktop(const DesktopHostLease& lease, DesktopHostService::StopCompletion completion) {
  lifecycleQueue_.async([weak = weak_from_this(), lease, completion = std::move(completion)] {
    const auto self = weak.lock();
    if (!self || !lease.authorization) return completion(false);
    if (auto host = self->smartHost(lease.authorization->generation)) {
      return self->stopSmartDesktop(lease, std::move(*host), completion);
    }
    self->stopNativeDesktop(lease, completion);
  });
}

void HostService::stopNativeDesktop(const DesktopHostLease& lease, const DesktopHostService::StopCompletion& completion) {
  const DesktopEngineAuthorization& authorization = *lease.authorization;
  bool done = engine_->stopDesktop(authorization.session, authorization.generation).value_or(false);
  if (!done) {
    // The worker already serving a newer session means this one is gone.
    const auto owner = engine_->desktopOwnership();
    done = owner && !owner->second.empty() && owner->second != authorization.generation;
  }
  if (!done) return completion(false);

  std::optional<std::string> ended;
  {
    std::lock_guard lock(attemptLock_);
    if (desktopActivity_ && desktopActivity_->generation == authorization.generation) {
      ended = desktopActivity_->binding;
      desktopActivity_.reset();
    }
  }
  if (ended) finishActivity(ended);
  completion(true);
  restorePassiveArm();
  platform::MainQueue::async([weak = weak_from_this()] {
    const auto self = weak.lock();
    if (!self) return;
    {
      std::lock_guard lock(self->attemptLock_);
      if (self->activityBinding_) return;
    }
    if (const auto hook = copied(self->hooksLock_, self->onSessionEnded_)) hook();
  });
}

void HostService::stopDesktopFromUI(const std::string& session, const std::string& generation,
                                    std::function<void(bool)> completion) {
  auto onMain = [completion = std::move(completion)](bool stopped) {
    platform::MainQueue::async([completion, stopped] {
      if (completion) completion(stopped);
    });
  };
  lifecycleQueue_.async([weak = weak_from_this(), session, generation, onMain = std::move(onMain)] {
    const auto self = weak.lock();
    if (!self) return onMain(false);
    self->desktop_->stopLocal(session, generation, onMain);
  });
}

}  // namespace zyl::host
