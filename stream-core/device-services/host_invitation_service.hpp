#pragma once
// This device offered as a stream host that receivers invite: a UDP
// discovery responder on the control port, and a mutual-TLS listener on the
// control port plus one that takes exactly one request per connection (an
// HTTP request, a local access line or a code pairing dialogue). It keeps at
// most one invitation; the owner hears of new and withdrawn invitations
// through its handlers and moves an invitation on with approve(),
// markStarting(), markStreaming(), cancel(), fail() and expire(). It does
// not stream itself.
//
// Shared ownership (create()); the listener, the responder and every
// connection task hold the service weakly. One mutex guards the mutable
// fields and is never held across a callback, a trust store call, a call
// into the local pairing receiver or network I/O. Every public call may be
// made from any thread, the owner's callbacks and the service's own
// connection tasks included. Callbacks run on the thread that caused them
// (the owner's call, a connection task, the reset thread) and may run
// concurrently.
//
// Each connection is served on a thread of its own; at most
// kMaximumConnections are served at once and any beyond that are closed as
// soon as their handshake is done.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.hpp"
#include "platform/json.hpp"
#include "platform/serial_executor.hpp"
#include "stream-core/control/host_invitation_request.hpp"
#include "stream-core/device-services/connection_slots.hpp"
#include "stream-core/device-services/discovery_responder.hpp"
#include "stream-core/device-services/service_endpoints.hpp"
#include "stream-core/local/local_pairing_receiver.hpp"
#include "stream-core/pairing/pairing_attempt_limiter.hpp"
#include "stream-core/protocol/device_codec_profile.hpp"
#include "stream-core/protocol/video_encoder_codec.hpp"
#include "stream-core/security/device_identity.hpp"
#include "stream-core/security/secure_connection.hpp"
#include "stream-core/security/secure_listener.hpp"
#include "stream-core/security/trust_store.hpp"

namespace zyl::core {

class ZYLHostInvitationService : public std::enable_shared_from_this<ZYLHostInvitationService> {
  struct Passkey {
    explicit Passkey() = default;
  };

 public:
  using InvitationHandler = std::function<void(const ZYLHostInvitationRequest&)>;

  static constexpr std::int64_t kMaximumRequestLine = 8192;  // the line feed included
  static constexpr std::chrono::seconds kRequestLineTimeout{4};
  static constexpr std::chrono::seconds kHandshakeTimeout{6};
  // An invitation blocks others and counts as busy this long after it
  // arrived, unless it is streaming or finished.
  static constexpr double kInvitationWindowSeconds = 60;
  static constexpr std::size_t kMaximumConnections = 32;

  // Nothing listens and no callback is called before start(). The local
  // pairing receiver takes first streams only when `captureAvailable`.
  // `bindAddress`: one numeric address for the TLS listener (tests keep to
  // loopback); every interface when empty.
  static std::shared_ptr<ZYLHostInvitationService> create(
      std::shared_ptr<const ZYLDeviceIdentity> identity, std::shared_ptr<ZYLTrustStore> trustStore,
      std::string deviceID, std::string deviceName, std::string accessCode, bool requiresCode,
      std::uint16_t controlPort, std::uint16_t enginePort, bool captureAvailable, ZYLDeviceCodecProfile videoProfile,
      std::optional<ZYLVideoEncoderCodec> videoCodec, ZYLLocalPairingReceiver::Review localPairingReview,
      ZYLLocalPairingReceiver::Dismiss localPairingDismiss, InvitationHandler invitationHandler,
      InvitationHandler cancellationHandler, std::string bindAddress = {});

  ZYLHostInvitationService(Passkey, std::shared_ptr<const ZYLDeviceIdentity> identity,
                           std::shared_ptr<ZYLTrustStore> trustStore, std::string deviceID, std::string deviceName,
                           std::string accessCode, bool requiresCode, std::uint16_t controlPort,
                           std::uint16_t enginePort, bool captureAvailable, ZYLDeviceCodecProfile videoProfile,
                           std::optional<ZYLVideoEncoderCodec> videoCodec,
                           ZYLLocalPairingReceiver::Review localPairingReview,
                           ZYLLocalPairingReceiver::Dismiss localPairingDismiss, InvitationHandler invitationHandler,
                           InvitationHandler cancellationHandler, std::string bindAddress);
  // stop(); connections being served finish alone.
  ~ZYLHostInvitationService();
  ZYLHostInvitationService(const ZYLHostInvitationService&) = delete;
  ZYLHostInvitationService& operator=(const ZYLHostInvitationService&) = delete;

  // Listens with mutual TLS on the control port plus one, then answers
  // discovery on the control port. Throws, changing nothing:
  // ZYLSecureTransportError::invalidPort for control port 65535, the
  // listener's errors, ZYLDiscoveryClientError::socketUnavailable (the
  // listener is cancelled first), ZYLSecureTransportError::disconnected when
  // stop() ran meanwhile, and std::logic_error when already started or
  // starting.
  void start();
  // Stops listening and answering, forgets the invitation (telling the
  // owner when it was live), clears the busy mark and drops pending local
  // requests (on another thread). start() may follow.
  void stop();

  void setBusy(bool busy);
  void updatePairing(std::string accessCode, bool requiresCode);
  void updateVideo(const ZYLDeviceCodecProfile& profile, std::optional<ZYLVideoEncoderCodec> codec);

  // Each moves the live invitation of that id one status on ("pending" →
  // "approved" → "starting" → "streaming"); false, changing nothing, when
  // the id, the status or the window does not fit. No callback.
  bool approve(std::string_view id);
  bool markStarting(std::string_view id);
  bool markStreaming(std::string_view id);
  // Finish the invitation of that id as "cancelled", "failed" or "expired"
  // when it is still pending, approved or starting (whatever its age), or a
  // local one that streams (not for expire); then `dismiss` (local only)
  // and the cancellation handler. Otherwise nothing.
  void cancel(std::string_view id);
  void fail(std::string_view id);
  void expire(std::string_view id);
  // Whether this exact local invitation is approved, live and its pair
  // still current in the trust store. Never throws.
  bool isLocalApproved(const ZYLHostInvitationRequest& request);

  // The reply to one discovery datagram; nothing means no reply.
  std::optional<std::string> discoveryResponse(std::string_view datagram);
  // The reply to a host probe (a JSON object with "product" "ZYL Stream
  // Receiver", "command" "discover" and "protocolVersion" 3), as compact
  // JSON; nothing for any other datagram. Never throws.
  static std::optional<std::string> discoveryResponse(std::string_view request, std::string_view deviceID,
                                                      std::string_view deviceName, std::uint16_t enginePort,
                                                      std::uint16_t controlPort, bool busy);

  // A local access "desktop" envelope from a locally paired receiver, read
  // from a connection whose client presented `key` from `address`: admits
  // ("hostInvite"), reports ("hostInviteStatus") or withdraws
  // ("hostInviteCancel") a local invitation and returns the reply line.
  // Throws ZYLControlError for a malformed envelope and
  // ZYLSecurityError::staleAuthorization when the pair does not vouch for
  // the request (no capture, no current pair, another key, address, role or
  // version, no first-stream consent, a conflicting repeat); state changes
  // made before a pair changed underneath stay.
  std::string localInvite(const platform::Json& envelope, std::string_view key, std::string_view address);
  // The inner payload of a "desktop" envelope that `peer` (this device's
  // record of the receiver, presenting `presentedKey` from the dotted IPv4
  // `address`) sent to this host; throws as localInvite() does.
  static platform::Json localInvitationPayload(const platform::Json& envelope, std::string_view host,
                                               std::string_view hostKey, const ZYLLocalTrustRecord& peer,
                                               std::string_view presentedKey, std::string_view address);

  // Recent local request ids are answered "cancelled" this long.
  static constexpr std::chrono::seconds kLocalRequestLifetime{180};
  static constexpr std::size_t kMaximumLocalRequests = 64;

 private:
  friend struct ZYLHostInvitationServiceTestAccess;

  // The one current invitation.
  struct ActiveInvitation {
    ZYLHostInvitationRequest request;  // as handed to the owner; never changed
    double receivedAt = 0;             // system uptime, seconds
    std::string status;
    std::string nonce;  // empty for an HTTP invitation
    bool announced = false;
  };

  // A status that counts while the invitation's window lasts.
  static bool isLiveStatus(std::string_view status);
  // Under mutex_.
  bool isLive(const ActiveInvitation& invitation) const;
  bool hasLiveInvitation() const;
  bool readyForLocalStream() const;

  // The local invitation steps; status words as replied ("new-approved"
  // and "cancelling" stay inside).
  std::string hostInvite(const platform::Json& payload, const std::string& id, const std::string& nonce,
                         const ZYLLocalTrustRecord& initial, std::string_view address);
  std::string beginLocal(const ZYLHostInvitationRequest& request, const std::string& nonce);
  bool publishLocal(const ZYLHostInvitationRequest& request);
  std::string localStatus(const std::string& id, const std::string& nonce, const ZYLLocalTrustRecord& peer,
                          std::string_view address, bool cancel);
  // Under mutex_: drops expired local request ids.
  void purgeLocalRequests();
  // The pair record this host keeps of `id`; staleAuthorization when there
  // is none or it no longer vouches for the same pair as `initial`.
  ZYLLocalTrustRecord currentPair(const std::string& id, const ZYLLocalTrustRecord* initial = nullptr);

  bool transition(std::string_view id, std::string_view required, std::string_view next);
  void finish(std::string_view id, std::string_view status);

  // One accepted connection, one request; the caller closes it.
  void handle(ZYLSecureConnection& connection);
  void handleHTTP(platform::ByteView firstLine, ZYLSecureConnection& connection);

  const std::shared_ptr<const ZYLDeviceIdentity> identity_;
  const std::shared_ptr<ZYLTrustStore> trustStore_;
  const std::string deviceID_;
  const std::string deviceName_;
  const std::uint16_t controlPort_;
  const std::uint16_t enginePort_;
  const bool captureAvailable_;
  const std::string bindAddress_;
  ZYLPairingAttemptLimiter pairingLimiter_;
  const ZYLLocalPairingReceiver::Dismiss dismiss_;
  const std::shared_ptr<ZYLLocalPairingReceiver> localPairing_;
  const InvitationHandler invitationHandler_;
  const InvitationHandler cancellationHandler_;
  ZYLConnectionSlots connectionSlots_{kMaximumConnections};

  mutable std::mutex mutex_;
  ZYLServiceEndpointsState endpoints_;
  std::optional<ActiveInvitation> invitation_;
  std::map<std::string, platform::Nanoseconds, std::less<>> localRequests_;  // id → monotonic deadline
  std::string accessCode_;
  bool requiresCode_;
  bool manuallyBusy_ = false;
  ZYLDeviceCodecProfile videoProfile_;
  std::optional<ZYLVideoEncoderCodec> videoCodec_;

  platform::SerialExecutor resets_;  // last: runs the pending resets before the rest goes
};

}  // namespace zyl::core
