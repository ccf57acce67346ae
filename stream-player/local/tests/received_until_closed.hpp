// Reading what a listener sends a test client, on a thread of its own.
#pragma once

#include <future>
#include <memory>
#include <string>

#include "stream-core/protocol/core_errors.hpp"
#include "stream-core/security/secure_connection.hpp"

namespace zyl::test {

// Everything `connection` receives until the other side closes it.
inline std::future<std::string> receivedUntilClosed(std::shared_ptr<core::ZYLSecureConnection> connection) {
  return std::async(std::launch::async, [connection] {
    std::string all;
    try {
      for (;;) {
        const auto part = connection->receiveAvailable(65'536);
        all.append(part.begin(), part.end());
      }
    } catch (const core::ZYLSecureTransportError&) {
    }
    return all;
  });
}

}  // namespace zyl::test
