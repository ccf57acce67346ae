// Bytes through open channels: writes and input packets queued by
// application threads and sent on the signaling thread within fixed buffer
// limits; received messages checked and handed to the application; and the
// two ways channels wind down inside a session, input retirement and the
// drain after the native permission lapsed.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/json.hpp"
#include "webrtc-peer/channel_messages.hpp"
#include "webrtc-peer/channel_names.hpp"
#include "webrtc-peer/peer.hpp"

namespace zyl::internet::webrtc {
namespace {

using platform::Json;

[[noreturn]] void refuse(const char* code) { throw std::invalid_argument(code); }

constexpr std::uint64_t kTotalQueue = 4'194'304;
constexpr int kChunksPerFlush = 8;
constexpr auto kGrace = std::chrono::seconds(8);

// Queue limit and send threshold of one channel.
std::uint64_t channel_limit(const std::string& kind) { return input_packet_channel(kind) ? 65'536 : 262'144; }

}  // namespace

Peer::Clock::time_point Peer::grace_deadline(Clock::time_point now) const {
  const auto grace = now + kGrace;
  if (!media_established_ || settings_.is_sign_in) return std::min(grace, deadline_);
  return grace;
}

std::int32_t Peer::write(const std::string& stream_id, const void* bytes, std::uint32_t length) {
  if (length == 0 || length > kLargestMessage || bytes == nullptr || closed_ || !deadline_holds(now())) {
    return -1;
  }
  // The host's callback runs before the lock: it may write itself.
  const bool native = native_allowed();
  std::unique_lock index(write_mutex_);
  const auto found = write_index_.find(stream_id);
  if (found == write_index_.end()) return 0;
  Channel& channel = *found->second;
  if (!channel.writable || channel.closed || channel.close_requested) return 0;
  if (input_channel(channel.kind) && input_retired_) return 0;
  if (channel.kind != "control" && !native) return -1;
  {
    std::lock_guard lock(channel.mutex);
    if (channel_limit(channel.kind) - channel.queued_bytes < length || kTotalQueue - total_queued_ < length) return 0;
    const auto* data = static_cast<const std::uint8_t*>(bytes);
    channel.queue.emplace_back(data, length);
    channel.queued_bytes += length;
    total_queued_ += length;
  }
  index.unlock();
  post("channel_flush", [stream_id](Peer& peer) { peer.channel_flush(stream_id); }, 0);
  return 1;
}

std::int32_t Peer::input(const void* bytes, std::uint32_t length) {
  if (closed_ || !native_active_ || !deadline_holds(now()) || !permitted() || length > kLargestInputPacket) {
    return -1;
  }
  std::string target;
  {
    std::lock_guard index(write_mutex_);
    for (const auto& [id, channel] : write_index_) {
      if (channel->kind == "input" && channel->writable && !channel->closed && !channel->close_requested) {
        target = id;
        break;
      }
    }
  }
  if (target.empty()) return 0;
  return write(target, bytes, length);
}

void Peer::channel_flush(const std::string& stream_id) {
  const auto found = channels_.find(stream_id);
  if (found == channels_.end()) return;
  Channel& channel = *found->second;
  if (!channel.writable || channel.closed) return;
  if (channel.kind != "control" && !native_allowed()) return;
  if (input_packet_channel(channel.kind) && input_retired_) return;
  const auto threshold = channel_limit(channel.kind);
  for (int sent = 0; sent < kChunksPerFlush; ++sent) {
    rtc::CopyOnWriteBuffer chunk;
    {
      std::lock_guard lock(channel.mutex);
      if (channel.queue.empty()) return;
      chunk = channel.queue.front();
    }
    // Writers only append, so the first chunk is still the one copied.
    if (channel.stack->buffered_amount() + chunk.size() > threshold) return;
    if (!channel.stack->Send(::webrtc::DataBuffer(chunk, true))) return;
    std::lock_guard lock(channel.mutex);
    channel.queued_bytes -= chunk.size();
    total_queued_ -= chunk.size();
    channel.queue.pop_front();
  }
}

void Peer::receive(const std::string& stream_id, const ::webrtc::DataBuffer& buffer) {
  if (!buffer.binary || buffer.size() > kLargestMessage) {
    post("channel_message", [](Peer& peer) { peer.finish("RTC_CHANNEL_MESSAGE"); }, 0);
    return;
  }
  // The stack hands over its own buffer, which nobody writes to again.
  const auto size = buffer.size();
  const bool posted = post(
      "channel_message", [stream_id, bytes = buffer.data](Peer& peer) { peer.channel_message(stream_id, bytes); },
      size);
  // A peer that sends faster than this side takes its messages ends the session.
  if (!posted && !closed_) cancel();
}

void Peer::channel_message(const std::string& stream_id, const rtc::CopyOnWriteBuffer& bytes) {
  const auto found = channels_.find(stream_id);
  if (found == channels_.end() || bytes.size() == 0) refuse("RTC_CHANNEL_MESSAGE");
  const auto channel = found->second;
  const auto& kind = channel->kind;
  if (channel->retired || (input_channel(kind) && input_retired_)) return;
  if (!channel->metadata_received) {
    accept_metadata(*channel, bytes);
    return;
  }
  if (!channel->announced || channel->closed) refuse("RTC_CHANNEL_NOT_READY");
  if (settings_.is_host && kind == "capture-stats") return;
  if (kind == "bootstrap") {
    bootstrap_received(bytes);
    return;
  }
  if (kind != "control") {
    bool allowed = false;
    try {
      allowed = native_allowed();
    } catch (...) {
      allowed = false;
    }
    if (!allowed) {
      if (native_active_ && !drained_) drain_native();
      if (drained_ && input_channel(kind)) return;
      finish("NATIVE_PERMISSION_ENDED");
      return;
    }
  }
  if (input_packet_channel(kind)) {
    if (callbacks_.input_packet == nullptr ||
        !valid_input_packet(kind, bytes.cdata(), bytes.size(), settings_.is_host)) {
      retire_input();
      return;
    }
    callbacks_.input_packet(callbacks_.owner, bytes.cdata(), static_cast<std::uint32_t>(bytes.size()));
    return;
  }
  callbacks_.stream(callbacks_.owner, stream_id.c_str(), bytes.cdata(), static_cast<std::uint32_t>(bytes.size()));
}

void Peer::bootstrap_received(const rtc::CopyOnWriteBuffer& bytes) {
  const auto message =
      bootstrap_request(std::string_view(bytes.cdata<char>(), bytes.size()));
  if (message.at("op") != "bound") {
    boundary_message(message);
    return;
  }
  const auto digest = message.at("binding_digest").get<std::string>();
  if (confirmed_digest_ && *confirmed_digest_ != digest) refuse("RTC_BOOTSTRAP_BINDING");
  confirmed_digest_ = digest;
  bootstrap_bound();
}

void Peer::close_stream(const std::string& stream_id) {
  const auto found = channels_.find(stream_id);
  if (found == channels_.end() || found->second->retired) return;
  const auto channel = found->second;
  if (channel->kind == "bootstrap") {
    if (!settings_.is_host || !settings_.local || native_allowed()) {
      finish("LOCAL_CANCELLED");
      return;
    }
    drain_native();
  } else if (input_channel(channel->kind) && !drained_ && !input_retired_) {
    retire_input();
    return;
  }
  {
    std::lock_guard lock(channel->mutex);
    channel->close_requested = true;
    channel->close_deadline = grace_deadline(now());
  }
  channel_state(stream_id);
}

void Peer::retire_input() {
  if (input_retired_.exchange(true)) return;
  std::string media_control;
  for (const auto& [id, channel] : channels_) {
    if (channel->retired) continue;
    if (input_packet_channel(channel->kind)) {
      channel->writable = false;
      channel->stack->Close();
    } else if (channel->kind == "media-control") {
      media_control = id;
    }
  }
  // Input is retired now, so this close is a graceful one.
  if (!media_control.empty()) close_stream(media_control);
}

void Peer::drain_native() {
  if (drained_) return;
  effects_active_ = false;
  native_active_ = false;
  drained_ = true;
  drain_deadline_ = grace_deadline(now());
  if (binding_ && binding_->phase != BindingState::kEnded) {
    binding_->phase = BindingState::kEnded;
    binding_->reconnect_pending = false;
  }
  emit({{"event", "input_released"}});
  for (const auto& [id, channel] : channels_) {
    if (channel->kind == "control" || channel->kind == "bootstrap" || channel->retired) continue;
    channel->writable = false;
    {
      std::lock_guard lock(channel->mutex);
      total_queued_ -= channel->queued_bytes;
      channel->queued_bytes = 0;
      channel->queue.clear();
    }
    // Input channels stay open but silent until the session ends.
    if (input_channel(channel->kind)) continue;
    channel->retired = true;
    channel->closed = true;
    channel->stack->Close();
    emit({{"event", "stream_closed"}, {"id", id}, {"kind", channel->kind}});
  }
  emit({{"event", "media_ended"}, {"reason", "NATIVE_PERMISSION_ENDED"}});
}

void Peer::maybe_recovered() {
  if (!binding_ || !ice_connected_ || !required_channels_ready()) return;
  if (binding_->phase != BindingState::kRecovering && binding_->phase != BindingState::kReconnecting) return;
  if (!recovery_ready_sent_) {
    const std::uint32_t media_epoch = decoder_->media_epoch;
    bootstrap_message({{"op", "recovery_ready"}, {"media_epoch", media_epoch}});
    recovery_ready_sent_ = true;
  }
  if (!recovery_ready_received_) return;
  const auto now = this->now();
  binding_->reconnect_pending = false;
  if (native_allowed() && now < binding_->recovery_deadline && now < binding_->binding_deadline) {
    binding_->phase = BindingState::kLive;
    apply(recovery::kResume | (binding_->input_granted ? recovery::kCapture : 0));
  } else {
    binding_->phase = BindingState::kEnded;
    apply(recovery::kFail);
  }
}

}  // namespace zyl::internet::webrtc
