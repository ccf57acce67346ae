#pragma once
// This player's receiver API as a native start's host calls it back: one
// HTTP request per mutual-TLS connection, answered as a ready receiver
// that accepts every stream offered to it.
#include <cstdint>
#include <memory>
#include <string>

#include "stream-core/security/device_identity.hpp"
#include "stream-core/security/secure_listener.hpp"

namespace zyl::test {

class ReceiverApiDouble {
 public:
  ReceiverApiDouble(const core::ZYLDeviceIdentity& identity, std::string receiverID);
  ~ReceiverApiDouble();
  ReceiverApiDouble(const ReceiverApiDouble&) = delete;
  ReceiverApiDouble& operator=(const ReceiverApiDouble&) = delete;

  std::uint16_t port() const;

 private:
  std::shared_ptr<core::ZYLSecureListener> listener_;
};

}  // namespace zyl::test
