#pragma once
// The host's end of desktop input channels. Channels come over two
// transports: mutual-TLS connections on the input port (48302), where the
// peer is whoever presents a certificate and is judged by its key later,
// and data-channel byte streams of smart sessions, run as pinned TLS in the
// server role. Every channel runs the same request/reply loop
// (serveDesktopInput): its first request binds it to an approved session
// of the desktop host service, later ones go to that session's input.
//
// Admission: at most kPermits bound channels at once over both transports;
// a channel whose binding finds them all taken is closed without a reply,
// and a permit is returned on every way out. Before its binding a channel
// holds a place under an admission policy of its transport, never a
// permit: TLS connections under kAdmission (its first byte within 2 s, its
// handshake and binding frame within 6 s of the accept, four places from
// one address, a newer connection taking the oldest unbound one's place),
// smart sessions' streams under kStreamAdmission of their own, so that
// strangers on the port never compete with approved sessions. Each channel
// runs on a thread of its own, never on the listener's strand.
//
// Every method may be called from any thread, a channel's included. stop()
// only stops accepting: running channels go on until they end. Destruction
// also closes the running channels and waits for them, except the one it
// is called from.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "smart-client/streams/smart_byte_stream.hpp"
#include "smart-client/streams/smart_tls_identity.hpp"
#include "stream-host/desktop-broker/desktop_host_service.hpp"
#include "stream-host/engine/network/tcp_listener.hpp"
#include "stream-host/secure-control/device_identity.hpp"
#include "stream-host/secure-control/tls_parameters.hpp"

namespace zyl::host {

namespace impl {
struct DesktopInputChannels;  // what the listener and the channels share
}

class MacDesktopInputServer {
 public:
  // TLS parameters of accepted connections: the host's identity, no pin.
  using Parameters = std::function<std::shared_ptr<ZYLTLSParameters>()>;
  // The host's identity for pinned TLS over byte streams; throws when
  // there is none.
  using Identity = std::function<smart::ZYLSmartTLSIdentity()>;

  struct Settings {
    Parameters parameters;  // none: ZYLTLSConnection::parameters(no pin)
    Identity identity;      // none: ZYLDeviceIdentity::loaded()
    // The numeric address to listen on; "::" takes IPv4 peers too.
    std::string address = "::";
  };

  static constexpr std::size_t kPermits = 8;
  // The TLS handshake, each frame read and each reply write.
  static constexpr std::chrono::seconds kStepTime{6};
  // Unbound TLS connections: sixteen, four from one address (a player
  // opens one channel at a time; four attacking addresses leave half the
  // places), 2 s to the ClientHello's first byte, and the handshake's 6 s
  // from the accept to the binding frame, which follows it at once.
  static constexpr core::ZYLAdmissionPolicy::Limits kAdmission{16, 4, std::chrono::seconds(2), kStepTime};
  // Unbound streams of smart sessions, which are approved already: as many
  // as there are permits, from any one player, bound within 6 s of their
  // opening (no byte to wait for first: the stream is open).
  static constexpr core::ZYLAdmissionPolicy::Limits kStreamAdmission{kPermits, kPermits, kStepTime, kStepTime};

  explicit MacDesktopInputServer(std::shared_ptr<DesktopHostService> host);
  MacDesktopInputServer(std::shared_ptr<DesktopHostService> host, Settings settings);
  ~MacDesktopInputServer();
  MacDesktopInputServer(const MacDesktopInputServer&) = delete;
  MacDesktopInputServer& operator=(const MacDesktopInputServer&) = delete;

  // The pinned-TLS identity of a host identity.
  static smart::ZYLSmartTLSIdentity smartIdentity(const ZYLDeviceIdentity& identity);

  // Listens on `port` (0: any free port), replacing a listener already
  // running. Throws what keeps the parameters from being made or the
  // std::system_error of a port that cannot be bound; not listening then.
  void start(std::uint16_t port);
  // Stops accepting; channels already running go on.
  void stop();
  // Bound and listening; the host offers input only then.
  bool listening() const;
  // The bound port while listening.
  std::optional<std::uint16_t> port() const;

  // Serves a smart session's "extension" stream of the player with `key`
  // at `address` in the background.
  void acceptRTC(std::shared_ptr<smart::ZYLSmartByteStream> stream, std::string key, std::string address);

 private:
  const std::shared_ptr<impl::DesktopInputChannels> shared_;
  mutable std::mutex lock_;
  std::unique_ptr<TCPListener> listener_;  // under lock_
  bool listening_ = false;                 // under lock_
};

}  // namespace zyl::host
