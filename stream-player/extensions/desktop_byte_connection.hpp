#pragma once
// The byte connection under a player's extension channel, and its two
// transports: mutual TLS on the host's input port, and pinned TLS over a
// smart session's "extension" byte stream. The adapters only forward.
//
// send and receiveExactly block their caller; close() may come from any
// thread and makes a waiting send or read fail.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/clock.hpp"
#include "platform/keychain.hpp"
#include "smart-client/streams/smart_tls_channel.hpp"
#include "stream-core/security/secure_connection.hpp"

namespace zyl::player {

class DesktopByteConnection {
 public:
  virtual ~DesktopByteConnection() = default;

  // 64 lower-case hex digits of the host identity the connection authenticated.
  virtual const std::string& peerFingerprint() const = 0;
  virtual void send(platform::ByteView bytes) = 0;
  // Exactly `count` bytes, or a failure once `timeout` has passed.
  virtual platform::Bytes receiveExactly(std::int64_t count, platform::Nanoseconds timeout) = 0;
  virtual void close() = 0;
};

// Errors are ZYLSecureTransportError (timeout for a read that ran out of time).
class SecureByteConnection final : public DesktopByteConnection {
 public:
  explicit SecureByteConnection(std::shared_ptr<core::ZYLSecureConnection> connection);
  const std::string& peerFingerprint() const override;
  void send(platform::ByteView bytes) override;
  platform::Bytes receiveExactly(std::int64_t count, platform::Nanoseconds timeout) override;
  void close() override;

 private:
  std::shared_ptr<core::ZYLSecureConnection> connection_;
};

// Errors are ZYLSmartError ("tls_timeout", "tls_read_limit", ...).
class SmartByteConnection final : public DesktopByteConnection {
 public:
  explicit SmartByteConnection(std::unique_ptr<smart::ZYLSmartTLSChannel> channel);
  const std::string& peerFingerprint() const override;
  void send(platform::ByteView bytes) override;
  platform::Bytes receiveExactly(std::int64_t count, platform::Nanoseconds timeout) override;
  void close() override;

 private:
  std::unique_ptr<smart::ZYLSmartTLSChannel> channel_;
};

}  // namespace zyl::player
