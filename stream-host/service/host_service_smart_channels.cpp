// What a smart desktop session reports and opens: its lifecycle events and
// the player's data channels (the input extension, one-shot control
// exchanges over pinned TLS).
#include <exception>

#include "platform/clock.hpp"
#include "platform/global_queue.hpp"
#include "platform/main_queue.hpp"
#include "smart-client/desktop/desktop_wire.hpp"
#include "smart-client/streams/smart_control.hpp"
#include "smart-client/streams/smart_tls_channel.hpp"
#include "stream-host/service/host_service.hpp"
#include "stream-host/smart/smart_host_media.hpp"
#include "stream-host/service/host_service_smart_start.hpp"

namespace zyl::host {
namespace {

using platform::Json;

template <class Hook>
Hook copied(std::mutex& lock, const Hook& hook) {
  std::lock_guard guard(lock);
  return hook;
}

bool textEquals(const Json& document, const char* key, const std::string& expected) {
  const auto found = document.find(key);
  return found != document.end() && found->is_string() && found->get_ref<const std::string&>() == expected;
}

// One of the three commands, naming this lease.
bool controlRequestFits(const Json& request, const DesktopHostLease& lease) {
  if (!request.is_object()) return false;
  const auto command = request.find("command");
  if (command == request.end() || !command->is_string()) return false;
  const auto& name = command->get_ref<const std::string&>();
  if (name == "stopSession") {
    return textEquals(request, "sessionId", lease.authorization->session) &&
           textEquals(request, "authorizationGeneration", lease.authorization->generation);
  }
  if (name == "sessionStatus" || name == "cancelSession") return textEquals(request, "requestId", lease.requestID);
  return false;
}

}  // namespace

void HostService::smartEvent(const DesktopHostLease& lease, const Json& event) {
  if (!event.is_object() || !lease.authorization) return;
  const auto found = event.find("event");
  if (found == event.end() || !found->is_string()) return;
  const auto& name = found->get_ref<const std::string&>();
  const std::string& generation = lease.authorization->generation;
  if (name == "media_ready") {
    if (const auto host = smartHost(generation)) host->media->start();
  } else if (name == "native_frame") {
    smartSessionStarted();
  } else if (name == "closed" || name == "media_ended") {
    desktop_->engineEnded(generation);
  }
}

void HostService::smartSessionStarted() {
  platform::MainQueue::async([weak = weak_from_this()] {
    const auto self = weak.lock();
    if (!self) return;
    self->republish();  // smartStreaming may have turned true
    if (const auto hook = copied(self->hooksLock_, self->onSessionStarted_)) hook();
    if (const auto hook = copied(self->hooksLock_, self->activityChanged_)) hook();
  });
}

void HostService::smartStream(const std::shared_ptr<SmartStart>& start, const std::string& kind,
                              std::shared_ptr<smart::ZYLSmartByteStream> stream) {
  const DesktopHostLease& lease = start->lease;
  if (kind == "extension") {
    return desktopInput_->acceptRTC(std::move(stream), lease.peer.fingerprint, lease.peer.address);
  }
  if (kind != "control") return stream->close();
  if (!start->admitControl(stream)) return stream->close();
  // A closed stream's exchange ends within one of its channel's 1 ms polls,
  // so its thread outlives the slot only by that.
  platform::GlobalQueue::async(platform::GlobalQueue::Priority::utility,
                               [weak = weak_from_this(), lease = start->lease, stream = std::move(stream)] {
                                 if (const auto self = weak.lock()) self->serveSmartControl(lease, stream);
                                 else stream->close();
                               });
}

// One request and one answer, then the channel ends; anything malformed or
// naming another session ends it without an answer.
void HostService::serveSmartControl(const DesktopHostLease& lease,
                                    const std::shared_ptr<smart::ZYLSmartByteStream>& stream) {
  std::unique_ptr<smart::ZYLSmartTLSChannel> channel;
  try {
    channel = std::make_unique<smart::ZYLSmartTLSChannel>(stream, MacDesktopInputServer::smartIdentity(identity()),
                                                          lease.peer.fingerprint, true, lease.peer.address,
                                                          smart::ZYLSmartFence::make());
  } catch (const std::exception&) {
    return stream->close();
  }
  try {
    channel->start();
    const Json request = smart::ZYLSmartControl::line(*channel, kSmartControlLine);
    if (!controlRequestFits(request, lease)) throw smart::DesktopWire::Failure::invalid();
    const Json answer = desktop_->handle(request, lease.peer, false, 0);
    const std::string line = smart::DesktopWire::encode(answer, kSmartControlLine) + "\n";
    channel->send(platform::ByteView(reinterpret_cast<const std::uint8_t*>(line.data()), line.size()));
    // A stream drops what its reader has not taken once the other end
    // closes: the player ends the channel after reading the answer, and
    // only a player that does not gets it closed under it.
    const auto deadline = platform::monotonicNow() + smart::ZYLSmartTLSChannel::kReceiveDeadline;
    while (stream->current() && platform::monotonicNow() < deadline) {
      platform::sleepFor(smart::ZYLSmartTLSChannel::kPollingPause);
    }
    channel->close();
  } catch (const std::exception&) {
    channel->close();
    stream->close();
  }
}

}  // namespace zyl::host
