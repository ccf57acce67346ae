#pragma once
// The accepting side of mutual TLS: listens on a TCP port, runs the
// handshake of every incoming connection under a time-out, and hands each
// ready connection, or the error that ended its handshake, to a handler.
//
// Admission: every accepted connection first takes a place under an
// admission policy (ZYLAdmissionPolicy): its peer must send its first
// byte within the policy's first-byte deadline, or the socket is closed
// before any TLS work. With a policy of its owner, a connection keeps its
// place until the owner calls through() on it (it has authenticated or
// sent its first complete request) or closes it, and the policy closes it
// at its request deadline; without one, the listener's own policy
// (kStandardAdmission) lets it through at the end of its handshake.
// Connections whose place the policy took back never reach the handler.
//
// Shared ownership. The listener and all its accepted connections share one
// strand of the transport's I/O runtime. The handler runs on a thread of its
// own for every connection, so it may block and may be called concurrently;
// it must be safe for that. At most kMaximumConnections connections are in
// the listener's hands at once, from their accept until their handler call
// returns; a connection beyond that is closed as soon as it is accepted.
// Accepting goes on after a shortage of descriptors or memory, with a
// growing pause between tries. Destroying the listener cancels it, closes
// the connections still in handshakes, gives handler calls in progress a
// moment (200 ms) to return, closes the connections of those that did not
// (so handlers blocked in reads end) and waits for them; destroyed from
// inside a handler call, it leaves that call's own connection alone.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

#include "stream-core/protocol/core_errors.hpp"
#include "stream-core/security/admission_policy.hpp"
#include "stream-core/security/device_identity.hpp"
#include "stream-core/security/secure_connection.hpp"

namespace zyl::core {

class ZYLTrustStore;

class ZYLSecureListener {
  struct Passkey {};

 public:
  using Duration = std::chrono::nanoseconds;
  // A ready connection, or the error of a failed handshake (timeout,
  // network, disconnected, invalidPeerCertificate or a ZYLSecurityError).
  using Result = std::variant<std::shared_ptr<ZYLSecureConnection>, std::exception_ptr>;
  using Handler = std::function<void(Result)>;

  // Enough for every device of a household at once; a flood of connections
  // can hold no more threads and descriptors than this.
  static constexpr std::size_t kMaximumConnections = 64;
  // Without a policy of the owner: half the listener's hands for strangers
  // still in their handshakes, four from one address (a device opens one
  // or two at a time, and four attacking addresses leave half the places),
  // 2 s to a ClientHello, which is one round trip away; the handshake's
  // own time-out is the rest.
  static constexpr std::size_t kStandardPlaces = 32;
  static constexpr std::size_t kStandardPlacesPerAddress = 4;
  static constexpr std::chrono::seconds kFirstByteTime{2};

  // Port 0 means any free port. Nothing listens before start(). Throws
  // ZYLSecurityError::identityGeneration when the identity cannot serve TLS.
  // `bindAddress`: one numeric address to listen on (tests keep to
  // loopback); every interface when empty. `admission`: the owner's
  // policy, whose connections wait for through(); none: the standard one.
  static std::shared_ptr<ZYLSecureListener> create(std::uint16_t port, const ZYLDeviceIdentity& identity,
                                                   std::shared_ptr<ZYLTrustStore> trustStore,
                                                   ZYLPeerTrustPolicy policy, Duration connectionTimeout,
                                                   Handler handler, std::string bindAddress = {},
                                                   std::shared_ptr<ZYLAdmissionPolicy> admission = {});
  ~ZYLSecureListener();
  ZYLSecureListener(const ZYLSecureListener&) = delete;
  ZYLSecureListener& operator=(const ZYLSecureListener&) = delete;

  // Returns once listening (on every interface unless told otherwise). Throws
  // ZYLSecureTransportError::network when the port cannot be bound, and
  // disconnected when cancelled meanwhile; std::logic_error on a thread of
  // the I/O runtime.
  void start();
  // Stops accepting; called off the I/O runtime, the port is free when it
  // returns. Connections handed out are untouched; handshakes in progress
  // still end at the handler.
  void cancel();
  // Accepts no more and closes the connections in its hands as its
  // destruction does (handler calls get 200 ms first; the caller's own is
  // spared), without waiting for the handlers to return.
  void closeConnections();
  // The bound port once started.
  std::optional<std::uint16_t> port() const;

  struct State;      // defined beside the implementation
  struct Admission;  // the connections in the listener's hands
  ZYLSecureListener(Passkey, std::shared_ptr<State> state);

 private:
  std::shared_ptr<State> state_;
};

}  // namespace zyl::core
