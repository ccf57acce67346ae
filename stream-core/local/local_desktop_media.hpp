#pragma once
// What a local desktop session hands the stream receiver: the negotiated
// media, the host's standing permission (checked on every datagram and
// message) and, when the host chose the smart engine, its setup.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "stream-core/protocol/byte_order.hpp"
#include "stream-core/protocol/hello.hpp"
#include "stream-core/local/incoming_stream_request.hpp"
#include "stream-core/protocol/local_trust_record.hpp"

namespace zyl::core {

class ZYLLocalSmartPlayback;

// The host's standing permission for one local desktop stream. Implemented
// by the local desktop session; every method may be called from any thread
// and never while the receiver's lock is held.
class ZYLLocalDesktopPermission {
 public:
  virtual ~ZYLLocalDesktopPermission() = default;

  // False once closed or once the pair's incoming stream is no longer
  // current; otherwise true while the last proof holds, else proves the
  // pair's trust again (a failed proof closes the permission).
  virtual bool permits() = 0;
  // The same answer without a new proof.
  virtual bool permitsCached() = 0;
  // Final: marks the permission closed and the incoming stream not current.
  virtual void close() = 0;
  // The pair; its key is the fingerprint the host's TLS certificate must have.
  virtual const ZYLLocalTrustRecord& peer() const = 0;
};

struct ZYLLocalSmartSetup {
  // Relays one negotiation document to the host and returns its answer, or
  // nothing while the host is not ready; throws on failure.
  using Exchange = std::function<std::optional<Bytes>(const Bytes& message)>;
  using AttachKeyboard = std::function<void(const std::shared_ptr<ZYLLocalSmartPlayback>& playback)>;

  Bytes configuration;  // the engine configuration document
  Bytes profile;        // a JSON object
  Exchange exchange;
  AttachKeyboard attachKeyboard;  // may be empty
};

struct ZYLLocalDesktopMedia {
  ZYLIncomingStreamRequest request;
  std::shared_ptr<ZYLLocalDesktopPermission> permission;
  std::uint8_t codec = ZYLHello::codecH264;  // 2 H.264, 3 HEVC, 4 AV1
  ZYLLocalInputDevices inputs;
  std::optional<ZYLLocalSmartSetup> smart;  // present when the host chose the smart engine
  bool keyboardOnly = false;                // the session carries no audio

  // The session only serves a Windows sign-in screen: keyboard, no audio.
  bool windowsSignIn() const { return keyboardOnly; }

  // The hello describes the negotiated stream: the request's size and frame
  // rate, `codec`, no 4:4:4 or HDR. An "android" host sets androidHost and
  // sends 2 or 0 audio channels; other hosts do not set it and send 2
  // channels, or 0 when keyboardOnly.
  bool matches(const ZYLHello& hello) const;
};

}  // namespace zyl::core
