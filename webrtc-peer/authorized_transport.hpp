#pragma once
// The session's ICE transports, made by the stack's own factory and wrapped
// so that what they carry passes the session's permissions: DTLS (and the
// STUN the ICE layer handles itself) always, RTCP while the native
// permission holds, RTP while effects are allowed and the media fence lets
// it through. Refused packets are dropped silently.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "api/ice_transport_interface.h"

namespace zyl::internet::webrtc {

// Whether one datagram may pass, `outgoing` on the sending side.
using PacketGate = std::function<bool(const std::uint8_t* data, std::size_t size, bool outgoing)>;

class AuthorizedTransportFactory : public ::webrtc::IceTransportFactory {
 public:
  explicit AuthorizedTransportFactory(PacketGate gate);
  rtc::scoped_refptr<::webrtc::IceTransportInterface> CreateIceTransport(const std::string& transport_name,
                                                                          int component,
                                                                          ::webrtc::IceTransportInit init) override;

 private:
  const PacketGate gate_;
};

}  // namespace zyl::internet::webrtc
