#pragma once
// What the HTTP control APIs use of one accepted connection: line and exact
// reads, one send, and who the peer is. ZYLSecureHTTPConnection serves a
// mutual-TLS connection; tests and fuzzing put their own behind it.
#include <chrono>
#include <cstdint>
#include <string>

#include "platform/keychain.hpp"
#include "stream-core/security/secure_connection.hpp"

namespace zyl::core {

class ZYLHTTPConnection {
 public:
  using Duration = std::chrono::nanoseconds;

  virtual ~ZYLHTTPConnection() = default;

  // As ZYLSecureConnection's reads and send; failures are thrown.
  virtual platform::Bytes receiveLine(std::int64_t maximumBytes, Duration timeout) = 0;
  virtual platform::Bytes receiveExactly(std::int64_t count, Duration timeout) = 0;
  virtual void send(platform::ByteView bytes) = 0;

  virtual const std::string& peerFingerprint() const = 0;
  virtual const std::string& remoteHost() const = 0;
  virtual const std::string& remoteEndpointAddress() const = 0;

  // The request has arrived whole (ZYLSecureConnection::through).
  virtual void through() {}
};

// A view of a connection the caller keeps alive.
class ZYLSecureHTTPConnection final : public ZYLHTTPConnection {
 public:
  explicit ZYLSecureHTTPConnection(ZYLSecureConnection& connection) : connection_(connection) {}

  platform::Bytes receiveLine(std::int64_t maximumBytes, Duration timeout) override {
    return connection_.receiveLine(maximumBytes, timeout);
  }
  platform::Bytes receiveExactly(std::int64_t count, Duration timeout) override {
    return connection_.receiveExactly(count, timeout);
  }
  void send(platform::ByteView bytes) override { connection_.send(bytes); }

  const std::string& peerFingerprint() const override { return connection_.peerFingerprint(); }
  const std::string& remoteHost() const override { return connection_.remoteHost(); }
  const std::string& remoteEndpointAddress() const override { return connection_.remoteEndpointAddress(); }
  void through() override { connection_.through(); }

 private:
  ZYLSecureConnection& connection_;
};

}  // namespace zyl::core
