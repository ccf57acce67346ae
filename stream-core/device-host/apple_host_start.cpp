// The host session's start: capabilities, the agreed profile, the session's
// own listener, the cast request, the handshake on the receiver's
// connection, and the control work that follows it.
#include <sys/socket.h>

#include <chrono>
#include <cstring>
#include <future>
#include <thread>

#include "platform/clock.hpp"
#include "platform/secret_wipe.hpp"
#include "platform/secure_random.hpp"
#include "stream-core/control/receiver_casts.hpp"
#include "stream-core/device-host/apple_host_session.hpp"
#include "stream-core/protocol/byte_order.hpp"
#include "stream-core/protocol/device_codec_capabilities.hpp"
#include "stream-core/protocol/hello.hpp"
#include "stream-core/protocol/key_announcement.hpp"
#include "stream-core/protocol/ready_marker.hpp"
#include "stream-core/protocol/session_control.hpp"

namespace zyl::core {

namespace {

using namespace std::chrono_literals;

// Bounds the whole start through the watchdog. The handshake waits twice this, 24 seconds, for the
// receiver's connection, so the watchdog's close normally comes first.
constexpr auto kStartLimit = 12s;
constexpr auto kHandshakeStep = 6s;
constexpr int kSendBuffer = 1'048'576;

// A non-zero token below 2^63.
std::uint64_t drawToken() {
  // Reads the bytes with the highest first, then clears the top bit: 80 00 00 00 00 00 00 01
  // becomes 1. A result of zero is drawn again.
  for (;;) {
    std::array<std::uint8_t, 8> bytes{};
    if (platform::fillRandom(bytes) != 0) throw ZYLSecurityError::identityGeneration();
    std::uint64_t token = 0;
    for (const std::uint8_t byte : bytes) token = (token << 8) | byte;
    token &= 0x7FFF'FFFF'FFFF'FFFFull;
    if (token != 0) return token;
  }
}

// Read again at later steps of the start, so that a change of the codec inventory after the
// profile was selected ends the start instead of going unnoticed.
std::optional<std::string> inventoryGeneration() {
  const auto snapshot = ZYLDeviceCodecCapabilities::snapshot();
  if (!snapshot) return std::nullopt;
  return snapshot->generation;
}

}  // namespace

// What a start agreed with the receiver, for its handshake.
struct ZYLAppleHostSession::Agreed {
  std::uint64_t token = 0;
  std::string receiverAddress;
  ZYLIOSNativeProfile profile;
  std::string localAddress;
  std::uint16_t port = 0;
  int audioChannels = 0;
  bool encrypted = false;
  std::array<std::uint8_t, 16> key{};
  std::shared_ptr<ZYLControlHandOver> handOver;
  // The object is a local of start, so the key is wiped on success and on failure alike. The
  // handshake thread reads it and must be joined before this runs.
  ~Agreed() { platform::wipeSecret(key); }
};

ZYLIOSNativeProfile ZYLAppleHostSession::start(const ZYLDiscoveredReceiver& receiver, const std::string& accessCode,
                                                const std::string& localDeviceID, const std::string& localDeviceName,
                                                const ZYLDeviceCodecProfile& requestedProfile,
                                                std::optional<ZYLVideoEncoderCodec> codec, int audioChannels,
                                                bool encryptedMedia,
                                                const std::optional<ZYLHostInvitationRequest>& invitation,
                                                std::stop_token stop) {
  const std::uint64_t token = drawToken();
  std::optional<ZYLLocalTrustRecord> localPeer;
  if (invitation && invitation->localPeer) {
    // An invitation with a local peer counts only for the receiver it names, at the same address,
    // and before its expiry. This is checked before started_ is set, so a stale one does not use
    // up the session's single start.
    if (invitation->receiverID != receiver.id || invitation->receiverAddress != receiver.address ||
        invitation->expiresAt <= std::chrono::system_clock::now()) {
      throw ZYLSecurityError::staleAuthorization();
    }
    trustStore_->requireLocalPeer(*invitation->localPeer, invitation->localPeer->key);
    localPeer = invitation->localPeer;
  }
  {
    std::lock_guard guard(lock_);
    // A session starts at most once, since nothing here clears started_. The throw lies outside
    // the try block below, so a second call fails without closing the session the first one
    // opened.
    if (started_ || closed_) throw ZYLAppleHostError::streamStopped();
    started_ = true;
    token_ = token;
    receiver_ = receiver;
    accessCode_ = accessCode;
    localDeviceID_ = localDeviceID;
    localDeviceName_ = localDeviceName;
    localPeer_ = localPeer;
  }
  // Callbacks and tasks hold the session weakly, so none of them keeps it alive while idle. They
  // pass the token along, which ties a late call to the attempt it belongs to.
  const std::weak_ptr<ZYLAppleHostSession> weak = weak_from_this();
  // Ends a start that hangs; the close tells the termination handler too.
  auto watchdog = ZYLHostSessionTask::start([weak, token](std::stop_token cancelled) {
    if (platform::sleepFor(kStartLimit, cancelled) && !cancelled.stop_requested()) {
      if (const auto self = weak.lock()) self->close(Termination(ZYLAppleHostError::streamStopped()), token);
    }
  });
  const auto owned = [weak, token](std::shared_ptr<ZYLSecureConnection> connection) {
    if (const auto self = weak.lock()) self->ownRequest(std::move(connection), token);
  };
  // The handshake thread reads these; it is joined before they go.
  Agreed agreed;
  std::promise<std::shared_ptr<ZYLSecureConnection>> connected;
  // Declared after agreed and connected, so it is also destroyed before them; a jthread requests
  // stop and joins in its destructor.
  std::optional<std::jthread> handshakeThread;
  try {
    const ZYLReceiverCapabilities capabilities = ZYLControlClient::receiverCapabilities(
        receiver, accessCode, localDeviceID, localDeviceName, *identity_, trustStore_, localPeer, owned);
    const auto snapshot = ZYLDeviceCodecCapabilities::snapshot();
    // Sound is either off (0) or stereo (2); any other channel count is refused before a listener
    // exists.
    if (!capabilities.nativeIOS || !capabilities.playerMedia || !snapshot || (audioChannels != 0 && audioChannels != 2)) {
      throw ZYLAppleHostError::mediaUnavailable();
    }
    agreed.token = token;
    agreed.receiverAddress = receiver.address;
    agreed.audioChannels = audioChannels;
    agreed.encrypted = encryptedMedia;
    agreed.profile = ZYLIOSNativeProfile::select(codec, requestedProfile, snapshot->generation, snapshot->rows,
                                                 *capabilities.nativeIOS, capabilities.displayWidth,
                                                 capabilities.displayHeight, capabilities.maximumRefreshRate,
                                                 capabilities.playerMedia);
    agreed.localAddress = localAddress(receiver.address);
    // A fresh key is drawn for each start, whether or not the media is encrypted; the flag travels
    // beside it in the key announcement.
    if (platform::fillRandom(agreed.key) != 0) throw ZYLAppleHostError::mediaUnavailable();
    agreed.handOver = std::make_shared<ZYLControlHandOver>();
    // Port 0 leaves the choice to the system, so the real number is read back once the listener
    // runs. The handler owns the hand-over itself, so it can still end the wait when the session
    // is already gone.
    auto listener = ZYLSecureListener::create(
        0, *identity_, trustStore_, trustStore_->controlPolicy(receiver.id, localPeer), kHandshakeStep,
        [weak, token, handOver = agreed.handOver](ZYLSecureListener::Result result) {
          const auto self = weak.lock();
          if (!self) return handOver->finish(std::make_exception_ptr(ZYLAppleHostError::streamStopped()));
          self->accept(token, handOver, std::move(result));
        });
    {
      std::lock_guard guard(lock_);
      // The capability request ran without the lock, so a close may have come in between. The
      // members are set in the same locked block as the check, and before the listener starts, so
      // no connection is accepted ahead of them.
      if (closed_ || token_ != token) {
        listener->cancel();
        throw ZYLAppleHostError::streamStopped();
      }
      listener_ = listener;
      startup_ = agreed.handOver;
      key_.assign(agreed.key.begin(), agreed.key.end());
      encrypted_ = encryptedMedia;
    }
    listener->start();
    const auto port = listener->port();
    if (!port || *port == 0) throw ZYLAppleHostError::receiverUnavailable();
    agreed.port = *port;

    auto control = connected.get_future();
    // Runs beside the cast request, so the receiver can connect back while that call is still
    // under way. An exception crosses over in the promise and is rethrown by control.get() on the
    // calling thread.
    handshakeThread.emplace([this, &agreed, &connected](std::stop_token cancelled) {
      try {
        connected.set_value(handshake(agreed, cancelled));
      } catch (...) {
        connected.set_exception(std::current_exception());
      }
    });
    std::shared_ptr<ZYLSecureConnection> connection;
    {
      // The caller giving up ends the session here; the waits below then fail.
      const std::stop_callback onStop(stop, [this] { stopLocal(); });
      ZYLControlClient::startReceiverCast(receiver, accessCode, localDeviceID, localDeviceName, agreed.localAddress,
                                          agreed.port, token, agreed.profile, *identity_, trustStore_, invitation,
                                          owned);
      connection = control.get();
    }
    handshakeThread.reset();
    listener->cancel();
    const auto generation = inventoryGeneration();
    {
      std::lock_guard guard(lock_);
      // The handshake set running_ and then released the lock, so a close or an inventory change
      // can still have slipped in. Everything is checked once more before the tasks begin.
      if (closed_ || !running_ || token_ != token || generation != agreed.profile.encoderGeneration) {
        throw ZYLAppleHostError::streamStopped();
      }
      listener_.reset();
      feedbackTask_ = ZYLHostSessionTask::start([weak, token](std::stop_token cancelled) {
        if (const auto self = weak.lock()) self->receiveFeedback(token, cancelled);
      });
      // The task holds the session strongly while watchControl runs, so it may release the last
      // reference on its own thread. ZYLHostSessionTask allows for that by passing the join to the
      // global queue.
      controlTask_ = ZYLHostSessionTask::start([weak, token, connection](std::stop_token) {
        if (const auto self = weak.lock()) self->watchControl(connection, token);
      });
    }
    watchdog->cancel();
    return agreed.profile;
  } catch (...) {
    // The session is closed first, then the reset requests stop, which wakes a handshake still
    // waiting in take, and joins the thread. Only then may the exception leave and destroy what
    // the thread uses.
    closeSilently();
    watchdog->cancel();
    handshakeThread.reset();
    throw;
  }
}

void ZYLAppleHostSession::accept(std::uint64_t attempt, const std::shared_ptr<ZYLControlHandOver>& handOver,
                                 ZYLSecureListener::Result result) {
  if (const auto* error = std::get_if<std::exception_ptr>(&result)) return handOver->finish(*error);
  auto connection = std::get<std::shared_ptr<ZYLSecureConnection>>(std::move(result));
  bool taken = false;
  {
    std::lock_guard guard(lock_);
    // The first connection of the current attempt wins. The check and the assignment share one
    // lock, so two accepted connections cannot both become the control connection.
    if (!closed_ && token_ == attempt && !control_) {
      control_ = connection;
      taken = true;
    }
  }
  if (taken && handOver->offer(connection)) return;
  // Reached when the session is closed, the attempt is another one, a control connection exists
  // already, or the wait has ended. A connection nobody will use is not left open.
  connection->close();
}

// Runs a fixed exchange: key announcement out, capability in, hello out, ready marker in. Each
// answer is checked before the next step, and a throw reaches start through the promise.
std::shared_ptr<ZYLSecureConnection> ZYLAppleHostSession::handshake(const Agreed& agreed, std::stop_token stop) {
  // The watchdog bounds the wait for the receiver's connection.
  const auto connection = agreed.handOver->take(2 * kStartLimit, stop);
  if (connection->remoteHost() != agreed.receiverAddress) throw ZYLAppleHostError::invalidCapability();
  connection->send(ZYLKeyAnnouncement::encode(agreed.encrypted, agreed.key));
  // The length depends on the version, which sits in bytes 4 and 5, so the first 8 bytes are read
  // alone. Version 2 then has 14 more, 22 in all, and version 3 has 16 more, 24 in all.
  Bytes head = connection->receiveExactly(8, kHandshakeStep);
  if (!hasMagic(head, "ZCAP")) throw ZYLAppleHostError::invalidCapability();
  const std::uint16_t version = static_cast<std::uint16_t>((head[4] << 8) | head[5]);
  if (version != 2 && version != 3) throw ZYLAppleHostError::invalidCapability();
  const Bytes rest = connection->receiveExactly(version == 3 ? 16 : 14, kHandshakeStep);
  head.insert(head.end(), rest.begin(), rest.end());
  const ZYLCapability capability = ZYLCapability::parse(head);
  const bool hevc = agreed.profile.codec == ZYLVideoEncoderCodec::hevc;
  // The token proves that the answer belongs to this cast. HEVC needs the receiver's flag for it,
  // while the other codec is accepted unless the receiver sets noAVC.
  if (capability.sessionToken() != agreed.token ||
      (hevc && !capability.flags().contains(ZYLCapabilityFlags::hevc)) ||
      (!hevc && capability.flags().contains(ZYLCapabilityFlags::noAVC)) ||
      inventoryGeneration() != agreed.profile.encoderGeneration) {
    throw ZYLAppleHostError::invalidCapability();
  }
  // Done before the hello goes out, so the socket is bound and both destinations are stored by the
  // time the receiver learns the stream's format.
  openMediaSocket(agreed, capability, connection);

  const auto& encoded = agreed.profile.profile;
  // The hello carries the size in 16 bits, and the casts below would wrap silently: a width of
  // 70000 would be sent as 4464.
  if (encoded.width < 1 || encoded.width > 0xFFFF || encoded.height < 1 || encoded.height > 0xFFFF ||
      encoded.fps < 1 || encoded.fps > 240) {
    throw ZYLProtocolError::invalidValue();
  }
  ZYLHello::Fields hello;
  hello.width = static_cast<std::uint16_t>(encoded.width);
  hello.height = static_cast<std::uint16_t>(encoded.height);
  hello.framesPerSecond = static_cast<std::uint16_t>(encoded.fps);
  hello.codec = static_cast<std::uint8_t>(wireValue(agreed.profile.codec));
  hello.audioChannels = static_cast<std::uint8_t>(agreed.audioChannels);
  hello.androidHost = true;
  connection->send(ZYLHello(hello).encoded());
  if (!isReadyMarker(connection->receiveExactly(4, kHandshakeStep))) throw ZYLAppleHostError::invalidCapability();

  const auto generation = inventoryGeneration();
  std::lock_guard guard(lock_);
  if (closed_ || token_ != agreed.token || control_ != connection || generation != agreed.profile.encoderGeneration) {
    throw ZYLAppleHostError::streamStopped();
  }
  // Set under the lock that confirmed the connection is still the session's own; start requires it
  // before it launches the tasks. The hand-over has done its work and is let go.
  running_ = true;
  startup_.reset();
  return connection;
}

void ZYLAppleHostSession::openMediaSocket(const Agreed& agreed, const ZYLCapability& capability,
                                          const std::shared_ptr<ZYLSecureConnection>& connection) {
  platform::UniqueFd socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (socket.get() < 0) throw ZYLAppleHostError::receiverUnavailable();
  // The listener's port number: TCP and UDP ports are apart.
  const sockaddr_in own = destination(agreed.localAddress, agreed.port);
  if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&own), sizeof own) != 0) {
    throw ZYLAppleHostError::receiverUnavailable();
  }
  // A request only: the result is not checked, so a system that grants a smaller buffer does not
  // fail the start.
  const int buffer = kSendBuffer;
  ::setsockopt(socket.get(), SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
  const sockaddr_in video = destination(agreed.receiverAddress, capability.videoPort());
  const sockaddr_in audio = destination(agreed.receiverAddress, capability.audioPort());
  auto shared = std::make_shared<ZYLHostMediaSocket>(std::move(socket));
  std::lock_guard guard(lock_);
  // The session may have closed while the socket was being set up. On this throw the local share
  // is the only one, so the descriptor closes with it.
  if (closed_ || token_ != agreed.token || control_ != connection) throw ZYLAppleHostError::streamStopped();
  mediaSocket_ = std::move(shared);
  capability_ = capability;
  destination_ = video;
  audioDestination_ = audio;
}

void ZYLAppleHostSession::watchControl(std::shared_ptr<ZYLSecureConnection> connection, std::uint64_t attempt) {
  std::optional<Termination> result;
  try {
    // Waits without a time limit, since the message may come at any point of the cast.
    const Bytes message = connection->receiveExactly(16);
    // A user exit for this attempt ends the session without an error; any other 16 bytes end it
    // with invalidSessionControl.
    result = ZYLSessionControl::isUserExit(message, attempt) ? Termination()
                                                             : Termination(ZYLAppleHostError::invalidSessionControl());
  } catch (const ZYLAppleHostError& error) {
    result = Termination(error);
  } catch (...) {
    result = Termination(ZYLAppleHostError::streamStopped());
  }
  close(result, attempt);
}

}  // namespace zyl::core
