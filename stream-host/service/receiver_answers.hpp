#pragma once
// What the host reads from a television receiver's answers: its identity
// ("/v1/info") and the refusal behind a status outside 200 to 299.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "platform/domain_error.hpp"
#include "platform/keychain.hpp"
#include "stream-host/service/host_service_error.hpp"

namespace zyl::host {

// The receiver's identity; unknown members are ignored.
struct TVInfo {
  std::string product;
  std::optional<std::string> device;
  std::optional<std::string> appVersion;
  std::int64_t protocolVersion = 0;
  std::optional<bool> requiresConnectionCode;
  std::optional<std::string> state;

  friend bool operator==(const TVInfo&, const TVInfo&) = default;
};

// Nothing when the body is not an object with a string "product" and an
// integer "protocolVersion", or an optional member has the wrong type.
std::optional<TVInfo> decodeTVInfo(platform::ByteView body);

// The error a refusal stands for: the receiver's word (its "error" member)
// where the host knows it, else the status. Never throws.
using ReceiverRefusal = std::variant<HostServiceError, platform::DomainError>;
ReceiverRefusal receiverRefusal(std::int64_t status, platform::ByteView body);

// A 403 asking the host to pair again.
bool pairingRequired(std::int64_t status, platform::ByteView body);

}  // namespace zyl::host
