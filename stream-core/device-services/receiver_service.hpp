#pragma once
// This device as a stream receiver on the local network: a mutual-TLS
// listener on the control port plus one that takes exactly one request per
// connection (an HTTP request, a local access line or a code pairing
// dialogue), a UDP discovery responder on the discovery port, and the
// receiver's state, current stream request and bound desktop session.
//
// Shared ownership (create()); the listener, the responder and every
// connection task hold the service weakly. One mutex guards the mutable
// fields and is never held across a callback, a wait or network I/O. Every
// public call may be made from any thread, the owner's callbacks and the
// service's own connection tasks included; stop() never waits for the
// thread it is called on. Callbacks run on connection threads, the
// responder's queue or the caller's thread, and may run concurrently.
//
// Each connection is served on a thread of its own (the listener's bounded
// set of handler threads); at most kMaximumConnections are served at once
// and any beyond that are closed as soon as their handshake is done.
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

#include "platform/json.hpp"
#include "platform/serial_executor.hpp"
#include "stream-core/protocol/receiver_streaming_settings.hpp"
#include "stream-core/device-services/bound_desktop_session.hpp"
#include "stream-core/device-services/camera_invitation.hpp"
#include "stream-core/device-services/connection_slots.hpp"
#include "stream-core/device-services/discovery_responder.hpp"
#include "stream-core/device-services/service_endpoints.hpp"
#include "stream-core/device-services/http_connection.hpp"
#include "stream-core/device-services/http_request_reader.hpp"
#include "stream-core/device-services/incoming_stream_decision.hpp"
#include "stream-core/local/incoming_stream_request.hpp"
#include "stream-core/local/local_pairing_receiver.hpp"
#include "stream-core/pairing/pairing_attempt_limiter.hpp"
#include "stream-core/security/device_identity.hpp"
#include "stream-core/security/secure_connection.hpp"
#include "stream-core/security/secure_listener.hpp"
#include "stream-core/security/trust_store.hpp"

namespace zyl::core {

// The status and JSON body of one reply of the control API.
struct ZYLControlReply {
  int status = 0;
  platform::Json body;

  friend bool operator==(const ZYLControlReply&, const ZYLControlReply&) = default;
};

class ZYLReceiverService : public std::enable_shared_from_this<ZYLReceiverService> {
  struct Passkey {
    explicit Passkey() = default;
  };

 public:
  // Decides on a host's stream request; may block until the user answers.
  using StreamHandler = std::function<ZYLIncomingStreamDecision(const ZYLIncomingStreamRequest&)>;
  // Stops the current stream (of that token when one is given); true when it did.
  using StopHandler = std::function<bool(std::optional<std::uint64_t> transportToken)>;
  using StateHandler = std::function<void(ZYLReceiverRuntimeState, const std::string& message)>;
  using CameraHandler = std::function<void(const ZYLCameraInvitation&)>;

  static constexpr std::int64_t kMaximumRequestLine = 8192;  // the line feed included
  static constexpr std::chrono::seconds kRequestLineTimeout{4};
  static constexpr std::chrono::seconds kHandshakeTimeout{6};
  // Requests are short and one per connection; a household's devices never
  // come near this, and a flood holds no more threads than it.
  static constexpr std::size_t kMaximumConnections = 32;
  // Camera invitations kept; when full, the oldest answered one makes room.
  static constexpr std::size_t kMaximumCameraInvitations = 64;
  // Cast bodies and other JSON bodies the API reads are at most this long.
  static constexpr std::size_t kMaximumJSONBody = 16384;

  // Nothing listens and no callback is called before start(). An empty
  // `localStreamHandler` means local streams are not accepted.
  // `bindAddress`: one numeric address for the TLS listener (tests keep to
  // loopback); every interface when empty.
  static std::shared_ptr<ZYLReceiverService> create(
      std::shared_ptr<const ZYLDeviceIdentity> identity, std::shared_ptr<ZYLTrustStore> trustStore,
      std::string deviceID, std::string deviceName, std::string version, std::string accessCode, bool requiresCode,
      ZYLReceiverStreamingSettings streamSettings, ZYLReceiverMediaCapabilities mediaCapabilities,
      std::uint16_t controlPort, std::uint16_t discoveryPort, StreamHandler streamHandler, StopHandler stopHandler,
      CameraHandler cameraRequestHandler, CameraHandler cameraCancelHandler,
      ZYLLocalPairingReceiver::Review localPairingReview, ZYLLocalPairingReceiver::Dismiss localPairingDismiss,
      ZYLLocalPairingReceiver::Launch localStreamHandler, StateHandler stateHandler, std::string bindAddress = {});

  ZYLReceiverService(Passkey, std::shared_ptr<const ZYLDeviceIdentity> identity,
                     std::shared_ptr<ZYLTrustStore> trustStore, std::string deviceID, std::string deviceName,
                     std::string version, std::string accessCode, bool requiresCode,
                     ZYLReceiverStreamingSettings streamSettings, ZYLReceiverMediaCapabilities mediaCapabilities,
                     std::uint16_t controlPort, std::uint16_t discoveryPort, StreamHandler streamHandler,
                     StopHandler stopHandler, CameraHandler cameraRequestHandler, CameraHandler cameraCancelHandler,
                     ZYLLocalPairingReceiver::Review localPairingReview,
                     ZYLLocalPairingReceiver::Dismiss localPairingDismiss,
                     ZYLLocalPairingReceiver::Launch localStreamHandler, StateHandler stateHandler,
                     std::string bindAddress);
  // Stops listening and answering; connections being served finish alone.
  ~ZYLReceiverService();
  ZYLReceiverService(const ZYLReceiverService&) = delete;
  ZYLReceiverService& operator=(const ZYLReceiverService&) = delete;

  // Listens with mutual TLS on the control port plus one, then answers
  // discovery, then publishes ready. Throws, publishing nothing and
  // changing nothing: ZYLSecureTransportError::invalidPort for control port
  // 65535, the listener's errors, ZYLDiscoveryClientError::socketUnavailable
  // (the listener is cancelled first), ZYLSecureTransportError::disconnected
  // when stop() ran meanwhile, and std::logic_error when already started or
  // starting.
  void start();
  // Stops listening and answering, forgets the current request, closes a
  // bound desktop session's permission and unbinds it, drops pending local
  // requests (on another thread) and publishes starting "Receiver stopped".
  void stop();

  void updatePairing(std::string accessCode, bool requiresCode);
  void updateMediaCapabilities(const ZYLReceiverMediaCapabilities& capabilities);
  void updateStreamingSettings(const ZYLReceiverStreamingSettings& settings);
  // Ready and error first forget the current request; then publishes.
  void updateStreamingState(ZYLReceiverRuntimeState state, const std::string& message);

  // Binds `session` only while started, with nothing bound and no current
  // request; true when it did.
  bool bindDesktopSession(const std::shared_ptr<ZYLBoundDesktopSession>& session);
  // Unbinds `session` only when it is the bound one.
  void unbindDesktopSession(const std::shared_ptr<ZYLBoundDesktopSession>& session);

  // Sets state and message, then tells the state handler.
  void publish(ZYLReceiverRuntimeState state, const std::string& message);
  void setSession(std::optional<ZYLIncomingStreamRequest> request);
  // For an "ios" request only: forgets the current request when it has the
  // same token and client.
  void clearPendingIOS(const ZYLIncomingStreamRequest& request);

  // The reply to one discovery datagram: the description for the receiver
  // probe, nothing for anything else.
  std::optional<std::string> discoveryResponse(std::string_view datagram);
  // This receiver's description, as discovery and GET "/v1/info" give it.
  platform::Json info() const;
  // The media document GET "/v1/capabilities" answers with.
  platform::Json capabilities() const;

  // Reads the rest of one HTTP request whose first line (without its line
  // end) was `firstLine`, serves it and writes the one reply. Throws, having
  // written nothing, when the request cannot be read; throws when the reply
  // cannot be written.
  void handleHTTP(platform::ByteView firstLine, ZYLHTTPConnection& connection);
  // One reply as it is written: status and body bytes.
  struct HTTPReply {
    int status = 0;
    std::string body;
  };
  // Writes one whole reply with "Connection: close" in a single send.
  static void respond(ZYLHTTPConnection& connection, int status, std::string_view body);

  // The reply to a POST under "/v1/camera/" (request, status, cancel),
  // judged before any other authentication by the body's token and the
  // connection's key. Prompts and withdrawals are called outside the lock.
  ZYLControlReply handleCameraRequest(std::string_view path, platform::ByteView body,
                                      const ZYLHTTPConnection& connection);
  // The user's answer: a pending invitation becomes accepted or denied, or
  // expired when its time is up. Anything else is left alone.
  void resolveCameraInvitation(std::string_view token, bool accepted);
  // Ends an invitation whatever its status: "error" or "cancelled".
  void finishCameraInvitation(std::string_view token, bool error);

  // A cast request body checked and read, with "android" tokens derived from
  // `accessCode`; nothing for any body that breaks a rule. Never throws.
  static std::optional<ZYLIncomingStreamRequest> parseSession(std::string_view body, std::string_view accessCode);
  // Admits an authenticated cast request from a connection whose peer is
  // `remoteHost` and whose "x-zyl-device-id" header is `deviceID`: asks the
  // stream handler (outside the lock) and maps its decision to the reply. An
  // exception of the stream handler releases an "ios" reservation and passes
  // on (no reply).
  ZYLControlReply admitCast(std::string_view body, std::string_view deviceID, std::string_view remoteHost);

  ZYLReceiverRuntimeState state() const;
  std::string message() const;
  std::optional<ZYLIncomingStreamRequest> session() const;

 private:
  // One accepted connection, one request; the caller closes it.
  void serve(ZYLSecureConnection& connection);
  void serveLocalAccess(std::string_view line, ZYLSecureConnection& connection);
  struct CameraEntry {
    ZYLCameraInvitation invitation;
    std::string status;
    std::uint64_t order = 0;  // when it was stored, for making room
  };
  HTTPReply dispatch(const HttpRequest& request, ZYLHTTPConnection& connection);
  HTTPReply authenticatedRoute(const HttpRequest& request, const std::string& deviceID,
                               ZYLHTTPConnection& connection);
  HTTPReply stopStream(const HttpRequest& request, const std::string& deviceID);
  ZYLControlReply cameraRequest(const ZYLCameraInvitation& invitation);
  void makeRoomForCameraInvitation();  // under mutex_
  bool streamCouldStart() const;  // under mutex_

  const std::shared_ptr<const ZYLDeviceIdentity> identity_;
  const std::shared_ptr<ZYLTrustStore> trustStore_;
  const std::string deviceID_;
  const std::string deviceName_;
  const std::string version_;
  const std::uint16_t controlPort_;
  const std::uint16_t discoveryPort_;
  const std::string bindAddress_;
  ZYLPairingAttemptLimiter pairingLimiter_;
  const std::shared_ptr<ZYLLocalPairingReceiver> localPairing_;
  const bool acceptsLocalStream_;
  const StreamHandler streamHandler_;
  const StopHandler stopHandler_;
  const StateHandler stateHandler_;
  const CameraHandler cameraRequestHandler_;
  const CameraHandler cameraCancelHandler_;

  ZYLConnectionSlots connectionSlots_{kMaximumConnections};

  mutable std::mutex mutex_;
  ZYLReceiverMediaCapabilities mediaCapabilities_;
  ZYLServiceEndpointsState endpoints_;
  std::string accessCode_;
  bool requiresCode_;
  ZYLReceiverStreamingSettings streamSettings_;
  ZYLReceiverRuntimeState state_ = ZYLReceiverRuntimeState::starting;
  std::string message_ = "Starting receiver";
  std::optional<ZYLIncomingStreamRequest> session_;
  std::shared_ptr<ZYLBoundDesktopSession> desktopSession_;
  std::map<std::string, CameraEntry, std::less<>> cameraInvitations_;
  std::uint64_t cameraOrder_ = 0;

  platform::SerialExecutor resets_;  // last: runs the pending resets before the rest goes
};

}  // namespace zyl::core
