#pragma once
// The calling side of the HTTP/1.1 JSON control API that receivers serve
// over mutual TLS. Each request has a connection of its own: pinned to the
// peer's device id, written by hand, read until the peer closes, parsed, and
// closed on every path. Error statuses become ZYLControlError values.
//
// Stateless functions. The network calls block the calling thread (never an
// I/O thread of the transport) while connecting, sending and reading.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/json.hpp"
#include "platform/keychain.hpp"
#include "stream-core/control/control_response.hpp"
#include "stream-core/discovery/discovery_datagrams.hpp"
#include "stream-core/protocol/local_trust_record.hpp"

namespace zyl::core {

class ZYLDeviceIdentity;
class ZYLSecureConnection;
class ZYLTrustStore;

namespace ZYLControlClient {

// Receives the open connection once, before the request is sent, so a
// caller can close it from elsewhere. Called on the requesting thread.
using ConnectionHandler = std::function<void(const std::shared_ptr<ZYLSecureConnection>&)>;

// One request to host:port, whose peer must be trusted as expectedDeviceID
// (or, with localPeer, as that local pair). `method` is "GET" or "POST",
// `path` begins with "/", the local device id is 1-160 and its name 1-120
// bytes, and no text that goes into the request head holds a control byte;
// otherwise ZYLControlError::invalidRequest before anything opens. An empty
// accessCode sends no Authorization. Returns a 2xx response; other statuses
// throw pairingRequired, busy, unauthorized or rejected. Failures of the
// transport and of the trust check pass through unchanged.
ZYLControlResponse httpRequest(std::string_view host, std::uint16_t port, std::string_view expectedDeviceID,
                               std::string_view accessCode, std::string_view localDeviceID,
                               std::string_view localDeviceName, std::string_view method, std::string_view path,
                               const std::optional<platform::Json>& body, const ZYLDeviceIdentity& identity,
                               std::shared_ptr<ZYLTrustStore> trustStore,
                               const std::optional<ZYLLocalTrustRecord>& localPeer = std::nullopt,
                               const ConnectionHandler& connectionHandler = {});

// httpRequest to a discovered receiver: its HTTP API listens on the
// announced control port plus one. A control port of 65535 is
// invalidRequest before anything opens.
ZYLControlResponse receiverRequest(const ZYLDiscoveredReceiver& receiver, std::string_view accessCode,
                                   std::string_view localDeviceID, std::string_view localDeviceName,
                                   std::string_view method, std::string_view path,
                                   const std::optional<platform::Json>& body, const ZYLDeviceIdentity& identity,
                                   std::shared_ptr<ZYLTrustStore> trustStore,
                                   const std::optional<ZYLLocalTrustRecord>& localPeer = std::nullopt,
                                   const ConnectionHandler& connectionHandler = {});

// Status and body of a whole HTTP/1.x response. The body must match the
// first Content-Length header when that parses as a number; no transfer
// coding is undone. ZYLControlError::invalidResponse for anything else.
ZYLControlResponse parseHTTPResponse(platform::ByteView data);

}  // namespace ZYLControlClient
}  // namespace zyl::core
