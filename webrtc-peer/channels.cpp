// Opening and accepting data channels, and the life of one channel: its
// metadata exchange, its announcement and its end. Signaling thread only.
#include <cstddef>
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
using DataState = ::webrtc::DataChannelInterface::DataState;

[[noreturn]] void refuse(const char* code) { throw std::invalid_argument(code); }

constexpr std::size_t kMaximumChannels = 512;
constexpr std::size_t kMaximumOpenChannels = 16;  // not counting "input"
constexpr std::string_view kLabelPrefix = "zyl2:";

bool label_form(const std::string& label) {
  return label.size() >= kLabelPrefix.size() && label.starts_with(kLabelPrefix) &&
         label.find(':', kLabelPrefix.size()) != std::string::npos;
}

// The delivery each kind is opened with; the other side must see the same.
bool delivery_allowed(const ::webrtc::DataChannelInterface& channel, const std::string& kind) {
  if (channel.maxPacketLifeTime().has_value()) return false;
  if (kind == "input") return !channel.ordered() && channel.maxRetransmitsOpt() == 0;
  return channel.ordered() && !channel.maxRetransmitsOpt().has_value();
}

}  // namespace

bool Peer::kind_allowed(const std::string& kind, bool local) const {
  const bool opener_is_host = local == settings_.is_host;
  if (kind == "bootstrap" || kind == "control") return !opener_is_host;
  if (!native_active_) return false;
  if (input_channel(kind)) return !opener_is_host && !settings_.is_sign_in && input_granted_ && !input_retired_;
  if (kind == "callback") return opener_is_host;
  if (kind == "capture-stats" || kind == "extension") return !opener_is_host;
  return false;
}

void Peer::open(const std::string& kind, const std::string& stream_id) {
  const bool valid = valid_stream_id(stream_id);
  if (valid && input_channel(kind) && input_retired_) {
    emit({{"event", "stream_closed"}, {"id", stream_id}, {"kind", kind}});
    return;
  }
  if (!valid || !kind_allowed(kind, true) || channels_.contains(stream_id) || channels_.size() >= kMaximumChannels) {
    refuse("RTC_STREAM_DENIED");
  }
  ::webrtc::DataChannelInit init;
  init.ordered = kind != "input";
  if (kind == "input") init.maxRetransmits = 0;
  init.protocol = channel_protocol(settings_.local, kind);
  auto created = connection_->CreateDataChannelOrError(channel_label(kind, stream_id), &init);
  if (!created.ok()) refuse("RTC_CHANNEL_CREATE");
  attach(created.MoveValue(), true);
}

void Peer::attach(const rtc::scoped_refptr<::webrtc::DataChannelInterface>& channel, bool local) {
  // A refused channel is closed at once, whoever opened it.
  try {
    const auto label = channel->label();
    if (!label_form(label) || channels_.size() >= kMaximumChannels) refuse("RTC_CHANNEL_LABEL");
    auto entry = std::make_shared<Channel>(weak(), channel, channel_kind(label), channel_stream_id(label), local);
    const auto& kind = entry->kind;
    const auto& id = entry->stream_id;
    std::size_t open_channels = 0;
    for (const auto& [other_id, other] : channels_) {
      if (!other->retired && other->kind != "input") ++open_channels;
    }
    if (kind != "input" && open_channels >= kMaximumOpenChannels) refuse("RTC_CHANNEL_LIMIT");
    if (!valid_stream_id(id) || channels_.contains(id)) refuse("RTC_CHANNEL_POLICY");
    if (channel->protocol() != channel_protocol(settings_.local, kind) || !delivery_allowed(*channel, kind)) {
      refuse("RTC_CHANNEL_POLICY");
    }
    if (input_channel(kind) && input_retired_) {
      channel->Close();
      return;
    }
    if (!kind_allowed(kind, local)) refuse("RTC_CHANNEL_POLICY");
    if (one_per_session(kind)) {
      for (const auto& [other_id, other] : channels_) {
        if (!other->retired && other->kind == kind) refuse("RTC_CHANNEL_LIMIT");
      }
    }
    if (kind == "bootstrap" && id != settings_.attempt_id) refuse("RTC_ATTEMPT");

    channels_.emplace(id, entry);
    {
      std::lock_guard lock(write_mutex_);
      write_index_.emplace(id, entry);
    }
    entry->state = channel->state();
    channel->RegisterObserver(entry.get());
    channel_state(id);
  } catch (...) {
    channel->Close();
    throw;
  }
}

void Peer::channel_state(const std::string& stream_id, std::optional<DataState> state) {
  if (native_active_ && !native_allowed() && !drained_) drain_native();
  if (closed_) return;
  const auto found = channels_.find(stream_id);
  if (found == channels_.end() || found->second->retired) return;
  const auto channel = found->second;  // the table may drop it below
  if (state) channel->state = *state;

  if (channel->state == DataState::kOpen) {
    if (!channel->metadata_sent) {
      const auto text =
          platform::writeJsonSorted(stream_metadata(document_, channel->kind, stream_id, settings_.is_host));
      // A failed send is tried again on the next evaluation.
      if (!channel->stack->Send(::webrtc::DataBuffer(rtc::CopyOnWriteBuffer(text.data(), text.size()), true))) return;
      channel->metadata_sent = true;
    }
    if (channel->metadata_received && !channel->announced) {
      channel->announced = true;
      channel->writable = true;
      const bool silent = channel->kind == "bootstrap" || (settings_.is_host && input_packet_channel(channel->kind));
      if (!silent) {
        emit({{"event", "stream_open"}, {"kind", channel->kind}, {"id", stream_id}, {"incoming", !channel->local}});
      }
    }
    channel_flush(stream_id);
    if (channel->close_requested) {
      bool drained = false;
      {
        std::lock_guard lock(channel->mutex);
        drained = channel->queue.empty();
      }
      drained = drained && channel->stack->buffered_amount() == 0;
      if (drained || now() >= channel->close_deadline) {
        bool control_open = false;
        for (const auto& [id, other] : channels_) control_open = control_open || (other->kind == "control" && !other->retired);
        // The required channel outlives every control stream.
        if (channel->kind != "bootstrap" || !control_open) channel->stack->Close();
      }
    }
    maybe_recovered();
    return;
  }

  if (channel->state == DataState::kClosed) {
    channel->closed = true;
    channel->writable = false;
    channel->retired = true;
    {
      std::lock_guard lock(channel->mutex);
      total_queued_ -= channel->queued_bytes;
      channel->queued_bytes = 0;
      channel->queue.clear();
    }
    if (channel->kind == "bootstrap") {
      finish("REQUIRED_CHANNEL_CLOSED");
      return;
    }
    if (input_channel(channel->kind) && !drained_) retire_input();
    emit({{"event", "stream_closed"}, {"id", stream_id}, {"kind", channel->kind}});
    if (settings_.local) {
      // Internet sessions keep retired ids so that they cannot be reused.
      channel->stack->UnregisterObserver();
      {
        std::lock_guard lock(write_mutex_);
        write_index_.erase(stream_id);
      }
      if (!input_channel(channel->kind)) channels_.erase(stream_id);
    }
  }
}

void Peer::accept_metadata(Channel& channel, const rtc::CopyOnWriteBuffer& bytes) {
  const auto expected = expected_metadata(stream_metadata(document_, channel.kind, channel.stream_id, settings_.is_host));
  const std::string_view message(bytes.cdata<char>(), bytes.size());
  switch (webrtc::accept_metadata(expected, message, input_packet_channel(channel.kind))) {
    case MetadataVerdict::kIgnored:
      return;
    case MetadataVerdict::kMatch:
      channel.metadata_received = true;
      channel_state(channel.stream_id);
      return;
    case MetadataVerdict::kMismatch:
      if (!input_channel(channel.kind)) refuse("RTC_CHANNEL_METADATA");
      retire_input();
      return;
  }
}

}  // namespace zyl::internet::webrtc
