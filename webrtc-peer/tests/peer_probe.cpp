/*
 * Records what a peer reports to its application and lets a test steer that peer from within. Most
 * steering goes through run, which executes work on the signaling thread, waits for it and turns
 * an exception into its text; write and input call the peer directly from the test's thread. The
 * callbacks find their Application through the owner pointer, so it must outlive the probe.
 * Construction initializes the peer and destruction shuts it down.
 */
#include "peer_probe.hpp"

#include <future>
#include <stdexcept>

#include "webrtc-peer/channel_messages.hpp"

namespace zyl::internet::webrtc {

using platform::Json;

zyl_webrtc_callbacks Application::callbacks() {
  // Slots that are not assigned below stay null. The lambdas capture nothing, as only such lambdas
  // convert to C function pointers, and reach their state through owner instead.
  zyl_webrtc_callbacks slots{};
  slots.owner = this;
  slots.permitted = [](void* owner) -> int32_t {
    auto& application = *static_cast<Application*>(owner);
    if (application.inside_permitted) application.inside_permitted();
    return application.permitted;
  };
  slots.verify_binding = [](void*, const char*, uint32_t) -> int32_t { return 0; };
  slots.event = [](void* owner, const char* json, uint32_t length) {
    auto& application = *static_cast<Application*>(owner);
    auto event = platform::parseJson(std::string_view(json, length));
    // The hook runs before the event is stored and without the lock, so it may call seen, which
    // will not yet contain this event. The event is stored afterwards in any case, unlike stream
    // and input data, where a hook replaces the recording.
    if (application.on_event) application.on_event(event);
    std::lock_guard lock(application.mutex);
    application.events.push_back(std::move(event));
  };
  slots.stream = [](void* owner, const char*, const void* bytes, uint32_t length) {
    auto& application = *static_cast<Application*>(owner);
    if (application.on_stream) return application.on_stream(length);
    std::lock_guard lock(application.mutex);
    application.streams.emplace_back(static_cast<const char*>(bytes), length);
  };
  slots.input_packet = [](void* owner, const void* bytes, uint32_t length) {
    auto& application = *static_cast<Application*>(owner);
    if (application.on_input_packet) return application.on_input_packet(bytes, length);
    std::lock_guard lock(application.mutex);
    application.input_packets.emplace_back(static_cast<const char*>(bytes), length);
  };
  return slots;
}

std::vector<Json> Application::seen() {
  // Returns a copy made under the lock, so callers can walk the list while further events arrive.
  std::lock_guard lock(mutex);
  return events;
}

std::vector<std::string> Application::kinds_of(const std::string& event) {
  std::vector<std::string> kinds;
  for (const auto& each : seen()) {
    // An event without a kind adds an empty string, so the length of the result is still the
    // number of matching events.
    if (each.at("event") == event) kinds.push_back(each.value("kind", ""));
  }
  return kinds;
}

PeerProbe::PeerProbe(Json document, Application& application)
    : peer_(std::make_shared<Peer>(std::move(document), application.callbacks(), zyl_webrtc_video_backend{},
                                   zyl_webrtc_decoder_backend{}, 1)) {
  peer_->initialize();
}

PeerProbe::~PeerProbe() { peer_->shutdown(); }

std::string PeerProbe::run(const std::function<void(Peer&)>& work) {
  std::string code;
  // The call blocks until the work is done, which lets the lambdas capture locals by reference.
  // Exceptions are caught inside the task so that they do not leave it on the signaling thread.
  peer_->signaling_thread_->BlockingCall([&] {
    try {
      work(*peer_);
    } catch (const std::exception& failure) {
      code = failure.what();
    }
  });
  return code;
}

void PeerProbe::bind_with_input() {
  // Sets the two flags directly, so no binding text is needed.
  run([](Peer& peer) {
    peer.native_active_ = true;
    peer.input_granted_ = true;
  });
}

std::string PeerProbe::prepare_media(const Media& granted, bool bound) {
  return run([&](Peer& peer) {
    peer.native_active_ = bound;
    peer.encoder_->media = granted;
    peer.decoder_->media = granted;
    peer.prepare_media();
  });
}

::webrtc::RtpParameters PeerProbe::video_sender_parameters() {
  ::webrtc::RtpParameters parameters;
  run([&](Peer& peer) { parameters = peer.video_transceiver_->sender()->GetParameters(); });
  return parameters;
}

bool PeerProbe::has_video_transceiver() {
  bool present = false;
  run([&](Peer& peer) { present = peer.video_transceiver_ != nullptr; });
  return present;
}

bool PeerProbe::has_audio_transceiver() {
  bool present = false;
  run([&](Peer& peer) { present = peer.audio_transceiver_ != nullptr; });
  return present;
}

void PeerProbe::skew(std::chrono::nanoseconds by) {
  // Skews add up over several calls.
  run([by](Peer& peer) { peer.skew_ += std::chrono::duration_cast<Peer::Clock::duration>(by); });
}

std::string PeerProbe::attach(const rtc::scoped_refptr<FakeChannel>& channel, bool local) {
  return run([&](Peer& peer) { peer.attach(channel, local); });
}

std::string PeerProbe::announce(const rtc::scoped_refptr<FakeChannel>& channel, bool local) {
  // A new channel has no observer yet, so it is already open when the peer first sees it and
  // reports no state change.
  channel->set_state(::webrtc::DataChannelInterface::kOpen);
  if (auto code = attach(channel, local); !code.empty()) return code;
  const auto label = channel->label();
  // Drops a prefix of five characters and splits the rest at the first colon: control:ccc gives
  // the kind control and the id ccc. Without a colon both become the whole rest.
  const auto rest = label.substr(5);
  const auto kind = rest.substr(0, rest.find(':'));
  const auto id = rest.substr(rest.find(':') + 1);
  const auto text = peer_metadata(kind, id);
  return run([&](Peer& peer) { peer.channel_message(id, rtc::CopyOnWriteBuffer(text.data(), text.size())); });
}

std::string PeerProbe::peer_metadata(const std::string& kind, const std::string& stream_id) const {
  // The role is inverted, because the text stands for what the opposite side sends.
  return platform::writeJsonSorted(stream_metadata(peer_->document_, kind, stream_id, !peer_->is_host()));
}

std::int32_t PeerProbe::write(const std::string& stream_id, const std::string& bytes) {
  return peer_->write(stream_id, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

std::int32_t PeerProbe::input(const std::string& bytes) {
  return peer_->input(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

void PeerProbe::settle() {
  // Tasks run in order, so the first round waits for those already queued; the later rounds also
  // cover tasks which those have posted in turn.
  for (int round = 0; round < 3; ++round) {
    std::promise<void> done;
    peer_->signaling_thread_->PostTask([&] { done.set_value(); });
    done.get_future().wait();
  }
}

int PeerProbe::hold_task_queue() {
  // A task the peer queued itself (its first tick, say) would leave the
  // queue later and free a place; let those run and take their places too.
  int held = 0;
  int taken = 0;
  // If one of 256 places belongs to the peer's own task, the first pass takes 255. Settling runs
  // that task, the next pass takes the freed place, and a pass that takes none ends the loop.
  do {
    taken = 0;
    while (peer_->tasks_.admit(0, [] {})) ++taken;
    held += taken;
    settle();
  } while (taken != 0);
  return held;
}

void PeerProbe::release_task_queue(int held) {
  for (; held > 0; --held) peer_->tasks_.settle(0);
}

std::function<void()> PeerProbe::pause_signaling_thread() {
  auto gate = std::make_shared<std::promise<void>>();
  // Until the returned function is called, run and settle would block. Call it once: a second
  // set_value throws.
  peer_->signaling_thread_->PostTask([opened = gate->get_future().share()] { opened.wait(); });
  return [gate] { gate->set_value(); };
}

void PeerProbe::deliver_statistics() {
  // Marks a request as pending first, as if the peer had sent one.
  peer_->statistics_in_flight_ = true;
  peer_->statistics_delivered(::webrtc::RTCStatsReport::Create(1));
}

bool PeerProbe::statistics_in_flight() const { return peer_->statistics_in_flight_; }

std::string PeerProbe::publish_stats(const std::string& report) {
  return run([&](Peer& peer) { peer.publish_stats(report, 5'000'000); });
}

}  // namespace zyl::internet::webrtc
