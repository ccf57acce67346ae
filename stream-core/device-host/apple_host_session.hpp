#pragma once
// A phone or tablet acting as host toward exactly one receiver: the
// receiver connects back to a listener of the session's own, and the
// session sends the encoders' output to it as numbered media datagrams,
// sealed when the stream is encrypted. One session serves one start and
// ends through one idempotent close.
//
// Ownership and threads. Shared (create()); every callback the session
// hands out (encoders, trust observer, tasks) holds it weakly. One
// non-recursive mutex guards every field after the trust store; it is held
// only for short sections and never across a wait or a call out of the
// session. Encoder callbacks arrive on the encoders' own threads and run
// concurrently; numbering and sending are serialised by the mutex, which
// is released between the fragments of a frame. close() may run on any
// thread, a task's or an encoder's own included: it never joins or drains
// the thread it runs on (tasks are cancelled and joined when released, see
// host_session_task.hpp). The termination handler runs on the thread that
// closed the session, outside the lock, at most once.
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/types.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "platform/notification_center.hpp"
#include "stream-core/device-host/control_hand_over.hpp"
#include "stream-core/device-host/host_media_socket.hpp"
#include "stream-core/device-host/host_session_task.hpp"
#include "stream-core/device-media/opus_encoder.hpp"
#include "stream-core/device-media/video_encoder.hpp"
#include "stream-core/control/host_invitation_request.hpp"
#include "stream-core/discovery/discovery_datagrams.hpp"
#include "stream-core/protocol/apple_host_error.hpp"
#include "stream-core/protocol/capability.hpp"
#include "stream-core/protocol/ios_native_profile.hpp"
#include "stream-core/protocol/local_trust_record.hpp"
#include "stream-core/security/device_identity.hpp"
#include "stream-core/security/media_keyring.hpp"
#include "stream-core/security/replay_window.hpp"
#include "stream-core/security/secure_connection.hpp"
#include "stream-core/security/secure_listener.hpp"
#include "stream-core/security/trust_store.hpp"

namespace zyl::core {

class ZYLAppleHostSession : public std::enable_shared_from_this<ZYLAppleHostSession> {
  struct Passkey {
    explicit Passkey() = default;
  };

 public:
  // How a session ended on its own: nothing for success, or its error.
  using Termination = std::optional<ZYLAppleHostError>;
  using TerminationHandler = std::function<void(const Termination&)>;

  struct Encoders {
    std::unique_ptr<ZYLVideoEncoder> video;
    std::unique_ptr<ZYLOpusEncoder> audio;  // none without audio
  };

  // Registers the trust observer.
  static std::shared_ptr<ZYLAppleHostSession> create(std::shared_ptr<const ZYLDeviceIdentity> identity,
                                                     std::shared_ptr<ZYLTrustStore> trustStore);
  ZYLAppleHostSession(Passkey, std::shared_ptr<const ZYLDeviceIdentity> identity,
                      std::shared_ptr<ZYLTrustStore> trustStore);
  // Removes the observer and closes silently.
  ~ZYLAppleHostSession();
  ZYLAppleHostSession(const ZYLAppleHostSession&) = delete;
  ZYLAppleHostSession& operator=(const ZYLAppleHostSession&) = delete;

  void setTerminationHandler(TerminationHandler handler);

  // Gets the receiver from idle to ready for media: reads its capabilities,
  // agrees the native profile, opens a listener of the session's own, asks
  // the receiver to connect to it, runs the host's side of the handshake on
  // that connection, opens the media socket and starts answering feedback.
  // Blocks for at most 12 s (then streamStopped, told to the termination
  // handler too). Once per session: a second start, or one after a close,
  // is streamStopped. A stop requested on `stop` while the receiver is
  // asked or the handshake runs closes the session locally. Every failure
  // closes the session silently and is thrown as it came.
  ZYLIOSNativeProfile start(const ZYLDiscoveredReceiver& receiver, const std::string& accessCode,
                            const std::string& localDeviceID, const std::string& localDeviceName,
                            const ZYLDeviceCodecProfile& requestedProfile, std::optional<ZYLVideoEncoderCodec> codec,
                            int audioChannels, bool encryptedMedia,
                            const std::optional<ZYLHostInvitationRequest>& invitation, std::stop_token stop = {});

  // Closes silently, then asks the receiver to stop this stream (POST
  // "/v1/stop") when a start reached it; every error of that is ignored.
  void stop();
  // Closes silently without telling the receiver.
  void stopLocal();

  // The encoders of an agreed profile while running; their output goes to
  // sendVideo and sendAudio, whose errors are dropped there. Throws
  // mediaUnavailable for an invalid profile, a session not running, or an
  // inventory re-probed since the profile was agreed; the encoder's own
  // errors pass through.
  Encoders makeEncoders(const ZYLIOSNativeProfile& profile, bool audioEnabled);
  // One access unit as numbered video datagrams (consecutive sequences for
  // its fragments). Throws streamStopped unless running; invalidValue for an
  // empty frame or one of more than 8192 fragments, numbering nothing.
  void sendVideo(std::span<const std::uint8_t> accessUnit, std::uint64_t timestampMicros, bool keyFrame);
  void sendAudio(std::span<const std::uint8_t> packet, std::uint64_t timestampMicros, std::uint16_t samplesPerChannel);
  // Ends the session with encoderUnavailable(status).
  void encoderFailed(std::int32_t status);
  // Whether a key frame was asked for since the last call; clears the ask.
  bool consumeKeyFrameRequest();

  // An IPv4 socket address from dotted text; receiverUnavailable otherwise.
  static sockaddr_in destination(const std::string& address, std::uint16_t port);
  // This device's IPv4 address on the route toward `address`;
  // receiverUnavailable when there is none.
  static std::string localAddress(const std::string& toward);

 private:
  friend struct ZYLAppleHostSessionTesting;
  using SendTo = std::function<ssize_t(int, const void*, std::size_t, int, const sockaddr*, socklen_t)>;

  // Releases everything once; the handler hears only a close with a result.
  // A close for another attempt than the current token does nothing.
  void close(std::optional<Termination> result, std::optional<std::uint64_t> attempt);
  void closeSilently() { close(std::nullopt, std::nullopt); }
  // Keeps the connection of the HTTP request in flight, or closes it when
  // the attempt is no longer current.
  void ownRequest(std::shared_ptr<ZYLSecureConnection> connection, std::uint64_t attempt);
  void trustWillChange(const platform::UserInfo& info);

  // The start's parts (apple_host_start.cpp).
  struct Agreed;
  void accept(std::uint64_t attempt, const std::shared_ptr<ZYLControlHandOver>& handOver,
              ZYLSecureListener::Result result);
  std::shared_ptr<ZYLSecureConnection> handshake(const Agreed& agreed, std::stop_token stop);
  void openMediaSocket(const Agreed& agreed, const ZYLCapability& capability,
                       const std::shared_ptr<ZYLSecureConnection>& connection);
  void watchControl(std::shared_ptr<ZYLSecureConnection> connection, std::uint64_t attempt);
  // The feedback loop (apple_host_feedback.cpp): keep-alives and the
  // receiver's pings and key-frame requests until the session stops.
  void receiveFeedback(std::uint64_t attempt, std::stop_token stop);
  // One feedback datagram, the lock held: the pong to send, if any.
  std::optional<std::array<std::uint8_t, 32>> receiveOne(const ZYLHostMediaSocket& socket, std::uint64_t attempt);
  // One datagram on its sealing channel; the lock is held.
  void send(std::span<const std::uint8_t> datagram, std::uint8_t channel, std::uint64_t attempt);
  int encryptionOverhead() const { return encrypted_ ? 32 : 0; }

  const std::shared_ptr<const ZYLDeviceIdentity> identity_;
  const std::shared_ptr<ZYLTrustStore> trustStore_;

  mutable std::mutex lock_;
  std::optional<ZYLDiscoveredReceiver> receiver_;
  std::optional<ZYLLocalTrustRecord> localPeer_;
  std::string accessCode_;
  std::string localDeviceID_;
  std::string localDeviceName_;
  std::shared_ptr<ZYLSecureListener> listener_;
  std::shared_ptr<ZYLSecureConnection> control_;
  std::shared_ptr<ZYLSecureConnection> requestControl_;
  std::shared_ptr<ZYLControlHandOver> startup_;
  bool started_ = false;
  bool closed_ = false;
  bool running_ = false;
  bool keyFrameRequested_ = false;
  std::uint64_t token_ = 0;
  std::vector<std::uint8_t> key_;
  // The key's schedules, made once with the key and wiped with it.
  std::shared_ptr<ZYLMediaKeyring> sealing_;
  bool encrypted_ = false;
  std::shared_ptr<ZYLHostMediaSocket> mediaSocket_;
  sockaddr_in destination_{};
  sockaddr_in audioDestination_{};
  std::optional<ZYLCapability> capability_;
  std::uint32_t packetSequence_ = 0;
  std::uint32_t frameID_ = 0;
  std::uint32_t audioSequence_ = 0;
  std::uint32_t audioFrameID_ = 0;
  std::uint64_t videoCryptoSequence_ = 0;
  std::uint64_t audioCryptoSequence_ = 0;
  std::uint64_t pongSequence_ = 0;
  ZYLReplayWindow feedbackReplay_;
  std::shared_ptr<ZYLHostSessionTask> feedbackTask_;
  std::shared_ptr<ZYLHostSessionTask> controlTask_;
  TerminationHandler terminationHandler_;
  SendTo sendTo_ = ::sendto;
  std::vector<std::uint8_t> sealed_;  // the sealed datagram, reused
  std::vector<std::uint8_t> feedbackBuffer_ = std::vector<std::uint8_t>(2048);
  std::vector<std::uint8_t> opened_;  // the opened feedback, reused
  // Set by create(); removed first on destruction.
  platform::NotificationCenter::Token trustObserver_;
};

}  // namespace zyl::core
