#include "stream-player/extensions/desktop_byte_connection.hpp"

#include <utility>

namespace zyl::player {

SecureByteConnection::SecureByteConnection(std::shared_ptr<core::ZYLSecureConnection> connection)
    : connection_(std::move(connection)) {}

const std::string& SecureByteConnection::peerFingerprint() const { return connection_->peerFingerprint(); }
void SecureByteConnection::send(platform::ByteView bytes) { connection_->send(bytes); }
platform::Bytes SecureByteConnection::receiveExactly(std::int64_t count, platform::Nanoseconds timeout) {
  return connection_->receiveExactly(count, timeout);
}
void SecureByteConnection::close() { connection_->close(); }

SmartByteConnection::SmartByteConnection(std::unique_ptr<smart::ZYLSmartTLSChannel> channel)
    : channel_(std::move(channel)) {}

const std::string& SmartByteConnection::peerFingerprint() const { return channel_->peerFingerprint(); }
void SmartByteConnection::send(platform::ByteView bytes) { channel_->send(bytes); }
platform::Bytes SmartByteConnection::receiveExactly(std::int64_t count, platform::Nanoseconds timeout) {
  return channel_->receiveExactly(count, timeout);
}
void SmartByteConnection::close() { channel_->close(); }

}  // namespace zyl::player
