// Ending a stream at the user's request, and muting it.
#include <atomic>

#include "platform/secure_random.hpp"
#include "stream-core/protocol/session_control.hpp"
#include "stream-core/receiver/stream_receiver.hpp"

namespace zyl::core {
namespace {

UUID freshGeneration() {
  UUID generation;
  if (platform::fillRandom(generation.bytes) != 0) {
    // Only needs to differ from every real stream's; a counter does that too.
    static std::atomic<std::uint64_t> counter{0};
    const auto value = ++counter;
    for (int i = 0; i < 8; ++i) generation.bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
  }
  generation.bytes[6] = static_cast<std::uint8_t>((generation.bytes[6] & 0x0F) | 0x40);
  generation.bytes[8] = static_cast<std::uint8_t>((generation.bytes[8] & 0x3F) | 0x80);
  return generation;
}

}  // namespace

UUID ZYLStreamReceiver::stopByUser() {
  std::shared_ptr<ZYLSecureConnection> connection;
  std::uint64_t token = 0;
  std::optional<UUID> generation;
  {
    std::lock_guard guard(lock_);
    // A phone or tablet host stops sending at once; nothing more may reach it.
    if (nativeIOS_) running_ = false;
    connection = connection_;
    token = sessionToken_ != 0 ? sessionToken_ : startupToken_;
    generation = activeGeneration_ ? activeGeneration_ : startupID_;
  }
  if (!generation) generation = freshGeneration();

  if (token != 0) {
    const auto message = ZYLSessionControl::userExit(token);
    if (connection) {
      try {
        connection->send(message);
      } catch (const std::exception&) {
        // The stream ends either way.
      }
    } else if (const auto target = nextInputTarget()) {
      sendFeedback(message, *target);
    }
  }
  stop(std::nullopt, *generation);
  return *generation;
}

void ZYLStreamReceiver::setAudioMuted(bool muted) {
  std::lock_guard guard(lock_);
  audioMuted_ = muted;
  if (audioPlayer_) audioPlayer_->setMuted(muted);
}

}  // namespace zyl::core
