#include "webrtc-peer/channel.hpp"

#include <utility>

#include "webrtc-peer/peer.hpp"

namespace zyl::internet::webrtc {

Channel::Channel(std::weak_ptr<Peer> owner, rtc::scoped_refptr<::webrtc::DataChannelInterface> channel,
                 std::string channel_kind, std::string id, bool opened_here)
    : peer(std::move(owner)),
      stack(std::move(channel)),
      kind(std::move(channel_kind)),
      stream_id(std::move(id)),
      local(opened_here) {}

void Channel::OnStateChange() {
  const auto owner = peer.lock();
  if (!owner) return;
  const auto now = stack->state();
  owner->post("channel_state", [id = stream_id, now](Peer& peer) { peer.channel_state(id, now); }, 0);
}

void Channel::OnMessage(const ::webrtc::DataBuffer& buffer) {
  if (const auto owner = peer.lock()) owner->receive(stream_id, buffer);
}

void Channel::OnBufferedAmountChange(std::uint64_t) {
  const auto owner = peer.lock();
  if (!owner) return;
  owner->post("channel_state", [id = stream_id](Peer& peer) { peer.channel_state(id); }, 0);
}

}  // namespace zyl::internet::webrtc
