// The host's client of television receivers' HTTP API: access codes,
// pairing when the receiver asks for it, and refusals as the host's errors.
#include <chrono>
#include <utility>
#include <variant>

#include "platform/global_queue.hpp"
#include "platform/text.hpp"
#include "stream-host/engine/network/discovery_responder.hpp"
#include "stream-host/secure-control/local_ipv4_address.hpp"
#include "stream-host/secure-control/pairing_protocol.hpp"
#include "stream-host/secure-control/secure_control_error.hpp"
#include "stream-host/secure-control/secure_http_client.hpp"
#include "stream-host/secure-control/trust_store.hpp"
#include "stream-host/service/host_service.hpp"

namespace zyl::host {
namespace {

using namespace std::chrono_literals;
using platform::Json;

constexpr std::chrono::duration<double> kReceiverTimeout = 6s;
constexpr std::string_view kInfoPath = "/v1/info";

std::string normalised(std::string_view code) { return platform::toUpper(platform::trimWhitespace(code)); }

[[noreturn]] void throwRefusal(const ZYLSecureHTTPResponse& response) {
  std::visit(
      [](auto&& error) {
        if constexpr (std::is_same_v<std::decay_t<decltype(error)>, HostServiceError>) throw error;
        else throw platform::DomainFailure(error);
      },
      receiverRefusal(response.status, response.body));
  throw HostErrors::refused(response.status);  // not reached: every refusal throws above
}

}  // namespace

// Asked afresh each time: the computer may have been renamed meanwhile.
std::string HostService::receiverHostName() const { return wireHostName(discoveryHostName()); }

void HostService::pairReceiver(const std::string& tvAddress, const std::string& code) {
  (void)ZYLPairingProtocol::pair(tvAddress, options_.receiverPort, hostID_, receiverHostName(), code,
                                 ZYLTrustStore::shared());
}

platform::Bytes HostService::request(const std::string& tvAddress, const std::string& method, const std::string& path,
                                     const std::optional<std::string>& code, const std::optional<Json>& body,
                                     const std::optional<platform::Bytes>& rawBody,
                                     std::chrono::duration<double> timeout) {
  // Only a check that the receiver is on a local IPv4 route.
  if (!localIPv4Address(tvAddress)) throw HostErrors::invalidAddress();
  std::optional<std::string> resolved;
  if (code) resolved = resolveAccessCode(tvAddress, *code);

  ZYLSecureHTTPClient::Request request;
  request.host = tvAddress;
  request.port = options_.receiverPort;
  request.method = method;
  request.path = path;
  request.hostID = hostID_;
  request.hostName = receiverHostName();
  request.authorization = resolved;
  if (rawBody) {
    request.body = *rawBody;
    request.contentType = "application/octet-stream";
  } else if (body) {
    const std::string text = body->dump();
    request.body = platform::Bytes(text.begin(), text.end());
    request.contentType = "application/json";
  }
  request.timeout = std::chrono::duration_cast<std::chrono::nanoseconds>(timeout);
  // Only a code-less "/v1/info" may reach a receiver that is not pinned.
  request.requirePaired = resolved.has_value() || path != kInfoPath;

  auto response = ZYLSecureHTTPClient::request(request);
  if (resolved && pairingRequired(response.status, response.body)) {
    pairReceiver(tvAddress, *resolved);
    request.requirePaired = true;
    response = ZYLSecureHTTPClient::request(request);
  }
  if (response.status >= 200 && response.status <= 299) return std::move(response.body);
  throwRefusal(response);
}

HostService::TVInfo HostService::tvInfo(const std::string& tvAddress) {
  const auto body = request(tvAddress, "GET", std::string(kInfoPath), std::nullopt, std::nullopt, std::nullopt,
                            kReceiverTimeout);
  auto info = decodeTVInfo(body);
  if (!info) throw HostErrors::invalidInfo();
  return std::move(*info);
}

std::string HostService::resolveAccessCode(const std::string& tvAddress, const std::string& provided) {
  std::string code = normalised(provided);
  std::optional<std::string> remembered;
  {
    std::lock_guard lock(receiverAccessLock_);
    if (const auto found = receiverAccessCodes_.find(tvAddress); found != receiverAccessCodes_.end())
      remembered = found->second;
  }
  if (code.empty() && remembered && remembered->size() == 4) return *remembered;
  // A pinned receiver is not paired again for a supplied code.
  if (code.empty() || !ZYLTrustStore::shared().fingerprint(tvAddress)) {
    code = normalised(ZYLPairingProtocol::pair(tvAddress, options_.receiverPort, hostID_, receiverHostName(), code,
                                               ZYLTrustStore::shared()));
  }
  if (code.size() != 4) throw ZYLSecureControlError::invalidResponse();
  std::lock_guard lock(receiverAccessLock_);
  receiverAccessCodes_[tvAddress] = code;
  return code;
}

void HostService::stop(std::string tvAddress, std::string accessCode, ReceiverStopCompletion completion) {
  {
    std::lock_guard lock(attemptLock_);
    ++castAttempt_;
  }
  // The worker and the receiver may each take seconds: never on the
  // caller's thread, which may be the main one.
  platform::GlobalQueue::async(
      platform::GlobalQueue::Priority::utility,
      [self = shared_from_this(), tvAddress = std::move(tvAddress), accessCode = std::move(accessCode),
       completion = std::move(completion)]() mutable {
        self->engine_->endConfiguredSession();
        self->displayModeCoordinator_->finish(false);
        std::exception_ptr error;
        try {
          (void)self->request(tvAddress, "POST", "/v1/stop", accessCode, Json{{"clientId", self->hostID_}},
                              std::nullopt, kReceiverTimeout);
        } catch (...) {
          error = std::current_exception();
        }
        self->restorePassiveArm();
        self->finishStoppedCast(tvAddress, accessCode);
        // The application session runs its stop on the main queue and
        // completes there.
        self->applicationSession_->stop([completion = std::move(completion), error] {
          if (completion) completion(error);
        });
      });
}

// A cast whose receiver never connected ends no worker session, so no
// session-ended event gives its activity back: the stop does. A binding the
// quit sequence is ending stays for the quit to finish.
void HostService::finishStoppedCast(const std::string& tvAddress, const std::string& accessCode) {
  std::optional<std::string> id;
  {
    std::lock_guard lock(attemptLock_);
    if (activityBinding_ && !endingBinding_ && activityBinding_->address == tvAddress &&
        activityBinding_->accessCode == accessCode)
      id = activityBinding_->id;
  }
  if (id) finishActivity(id);
}

}  // namespace zyl::host
