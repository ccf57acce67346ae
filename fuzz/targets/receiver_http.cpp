// One HTTP request to the receiver's control API: the first line and the
// bytes behind it come from the input, read through a scripted connection,
// against a receiver whose handlers answer as the input says. Whatever
// arrives, the service either writes exactly one well-formed reply (status,
// "Connection: close", a length that matches, a JSON object body) or fails
// with the transport's or the control API's own errors and writes nothing.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/fuzz_input.hpp"
#include "fuzz/fuzz_target.hpp"
#include "platform/json.hpp"
#include "stream-core/device-services/receiver_service.hpp"
#include "tests/support/temp_folder.hpp"

namespace {

using namespace zyl::core;
using zyl::fuzz::FuzzInput;
using zyl::platform::Json;

const std::string kPeerKey(64, 'c');
constexpr std::string_view kPeerID = "host-1";

// The bytes a peer sent, read the way the TLS connection reads them.
class ScriptedConnection final : public ZYLHTTPConnection {
 public:
  explicit ScriptedConnection(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  zyl::platform::Bytes receiveLine(std::int64_t maximumBytes, Duration) override {
    zyl::platform::Bytes line;
    for (;;) {
      if (offset_ == bytes_.size()) throw ZYLSecureTransportError::disconnected();
      const std::uint8_t byte = bytes_[offset_++];
      if (byte == '\n') break;
      line.push_back(byte);
      if (static_cast<std::int64_t>(line.size()) >= maximumBytes) throw ZYLSecureTransportError::disconnected();
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  }
  zyl::platform::Bytes receiveExactly(std::int64_t count, Duration) override {
    ZYL_FUZZ_CHECK(count >= 1 && count <= 65536);
    if (bytes_.size() - offset_ < static_cast<std::size_t>(count)) throw ZYLSecureTransportError::disconnected();
    zyl::platform::Bytes part(bytes_.begin() + static_cast<std::ptrdiff_t>(offset_),
                              bytes_.begin() + static_cast<std::ptrdiff_t>(offset_ + count));
    offset_ += static_cast<std::size_t>(count);
    return part;
  }
  void send(zyl::platform::ByteView bytes) override {
    ZYL_FUZZ_CHECK(!sent_);
    sent_ = true;
    const std::string text(bytes.begin(), bytes.end());
    ZYL_FUZZ_CHECK(text.starts_with("HTTP/1.1 "));
    const auto head = text.find("\r\n\r\n");
    ZYL_FUZZ_CHECK(head != std::string::npos);
    const std::string body = text.substr(head + 4);
    ZYL_FUZZ_CHECK(text.find("\r\nContent-Length: " + std::to_string(body.size()) + "\r\n") < head);
    ZYL_FUZZ_CHECK(text.find("\r\nConnection: close\r\n") < head);
    status = std::stoi(text.substr(9, 3));
    ZYL_FUZZ_CHECK(zyl::platform::parseJson(body).is_object());
  }
  const std::string& peerFingerprint() const override { return kPeerKey; }
  const std::string& remoteHost() const override { return host_; }
  const std::string& remoteEndpointAddress() const override { return host_; }

  int status = 0;

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t offset_ = 0;
  bool sent_ = false;
  std::string host_ = "127.0.0.1";
};

struct Device {
  zyl::test::TempKeychain keychain;
  std::shared_ptr<const ZYLDeviceIdentity> identity =
      std::make_shared<const ZYLDeviceIdentity>("fuzz.receiver", zyl::platform::Keychain(keychain.root()));
  std::shared_ptr<ZYLTrustStore> trust = ZYLTrustStore::create("fuzz.receiver");

  Device() { trust->trust(trust->inspect("peer", kPeerKey, kPeerID), "peer"); }
};

Device& device() {
  static Device shared;
  return shared;
}

ZYL_FUZZ_TARGET(receiver_http) {
  FuzzInput in(input);
  const std::uint8_t script = in.u8();
  const auto firstLine = in.chunk();
  ScriptedConnection connection(in.rest());

  ZYLReceiverMediaCapabilities media;
  media.cameraSupported = (script & 1) != 0;
  const auto decision = (script & 6) == 0   ? ZYLIncomingStreamDecision::accepted()
                        : (script & 6) == 2 ? ZYLIncomingStreamDecision::busy("Other")
                                            : ZYLIncomingStreamDecision::rejected("declined");
  const bool stops = (script & 8) != 0;
  const auto service = ZYLReceiverService::create(
      device().identity, device().trust, "receiver-1", "Living Room", "1.0", "ABCD", true, {}, media, 28000, 0,
      [decision](const ZYLIncomingStreamRequest&) { return decision; },
      [stops](std::optional<std::uint64_t>) { return stops; }, {}, {}, [](const ZYLLocalPairingReview&) {},
      [](const std::string&) {}, {}, {});
  if ((script & 16) != 0) {
    ZYLIncomingStreamRequest current;
    current.clientID = (script & 32) != 0 ? std::string(kPeerID) : "host-9";
    current.hostPlatform = (script & 64) != 0 ? "ios" : "windows";
    current.transportToken = 77;
    service->setSession(current);
  }

  try {
    service->handleHTTP(firstLine, connection);
  } catch (const ZYLSecureTransportError&) {
  } catch (const ZYLControlError& error) {
    ZYL_FUZZ_CHECK(error.kind() == ZYLControlError::Case::invalidRequest);
  }
  if (connection.status != 0)
    ZYL_FUZZ_CHECK(connection.status == 200 || connection.status == 202 || connection.status == 400 ||
                   connection.status == 401 || connection.status == 403 || connection.status == 404 ||
                   connection.status == 409 || connection.status == 422);
}

}  // namespace
