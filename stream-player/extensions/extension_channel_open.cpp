// Opening a channel: the connection over either transport, then the binding.
#include <exception>
#include <mutex>
#include <utility>

#include "smart-client/bridge/smart_error.hpp"
#include "smart-client/bridge/smart_fence.hpp"
#include "smart-client/desktop/desktop_wire.hpp"
#include "smart-client/streams/smart_tls_identity.hpp"
#include "stream-core/pairing/device_pairing.hpp"
#include "stream-host/desktop/extension_wire.hpp"
#include "stream-player/extensions/extension_binding_refused.hpp"
#include "stream-player/extensions/extension_channel.hpp"

namespace zyl::player {
namespace {

// The peer check's own refusal: the transport reports every refused
// handshake alike, but a changed host must surface as targetChanged.
struct Refusal {
  std::mutex lock;
  std::exception_ptr error;
};

std::shared_ptr<DesktopByteConnection> connectNative(const DesktopTarget& target, std::uint16_t port) {
  auto refusal = std::make_shared<Refusal>();
  auto policy = core::ZYLPeerTrustPolicy::local([target, refusal](const std::string& fingerprint) {
    try {
      if (fingerprint != target.fingerprint) throw core::ZYLDevicePairingError::targetChanged();
      target.check();
    } catch (...) {
      std::lock_guard guard(refusal->lock);
      refusal->error = std::current_exception();
      throw;
    }
  });
  try {
    return std::make_shared<SecureByteConnection>(core::ZYLSecureConnection::connect(
        target.computer.address, port, *target.identity, target.store, std::move(policy),
        ExtensionChannel::kConnectTime));
  } catch (...) {
    // Taken out, not shared: the check's copy of `refusal` goes with the
    // connection on the transport's thread, and the error must not be
    // freed there while this thread still reads it.
    std::exception_ptr error;
    {
      std::lock_guard guard(refusal->lock);
      error = std::exchange(refusal->error, nullptr);
    }
    if (error) std::rethrow_exception(error);
    throw;
  }
}

// The binding's exchange. A host that will not bind the channel closes it
// without a reply, which arrives as the transport's failure; the target's
// own check decides first whether the session itself is gone.
ExtensionChannel::Response bound(ExtensionChannel& channel, const platform::Json& binding,
                                 const DesktopTarget& target) {
  try {
    return channel.requestBlocking(binding, host::ExtensionWire::kControlRequest);
  } catch (const core::ZYLSecureTransportError&) {
    const auto cause = std::current_exception();
    target.check();
    throw ExtensionBindingRefused(cause);
  } catch (const smart::ZYLSmartError&) {
    const auto cause = std::current_exception();
    target.check();
    throw ExtensionBindingRefused(cause);
  }
}

}  // namespace

std::shared_ptr<ExtensionChannel> ExtensionChannel::open(const DesktopTarget& target, std::uint16_t port,
                                                         const Names& names,
                                                         std::shared_ptr<smart::ZYLSmartSession> runtime) {
  if (runtime)
    return open(target, names, [runtime](const std::string& kind) { return runtime->openStream(kind); });
  target.check();
  return over(connectNative(target, port), target, names);
}

std::shared_ptr<ExtensionChannel> ExtensionChannel::open(const DesktopTarget& target, const Names& names,
                                                         const StreamSource& streams) {
  target.check();
  auto stream = streams("extension");
  std::unique_ptr<smart::ZYLSmartTLSChannel> channel;
  try {
    const auto& tls = target.identity->identity();
    channel = std::make_unique<smart::ZYLSmartTLSChannel>(
        stream, smart::ZYLSmartTLSIdentity::retaining(tls.certificate.get(), tls.privateKey.get()),
        target.fingerprint, false, target.computer.address, smart::ZYLSmartFence::make());
    channel->start();
  } catch (...) {
    // A channel that never came up leaves its stream to us.
    stream->close();
    throw;
  }
  return over(std::make_shared<SmartByteConnection>(std::move(channel)), target, names);
}

std::shared_ptr<ExtensionChannel> ExtensionChannel::over(std::shared_ptr<DesktopByteConnection> connection,
                                                         const DesktopTarget& target, const Names& names) {
  if (connection->peerFingerprint() != target.fingerprint) {
    connection->close();
    throw ExtensionFailure::unavailable();
  }
  try {
    target.check();
    auto channel = std::make_shared<ExtensionChannel>(Passkey{}, connection, target, names.source);
    const platform::Json binding{{"product", "ZYLStreamDesktop"},
                                 {"capabilityVersion", 2},
                                 {"receiverId", target.localID},
                                 {"sessionId", names.session},
                                 {"authorizationGeneration", names.authorization},
                                 {"channel", names.channel},
                                 {"producer", names.producer}};
    host::ExtensionWire::binding(binding);
    const auto reply = bound(*channel, binding, target);
    if (smart::DesktopWire::text(reply.json, "sourceGeneration", 128) != names.source)
      throw ExtensionFailure::unavailable();
    return channel;
  } catch (...) {
    connection->close();
    throw;
  }
}

}  // namespace zyl::player
