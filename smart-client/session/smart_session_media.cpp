// Data-channel streams and media paths of a smart session.
#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "platform/secure_random.hpp"
#include "smart-client/bridge/smart_error.hpp"
#include "smart-client/session/smart_session.hpp"

namespace zyl::smart {

namespace {

[[noreturn]] void fail(const char* code) { throw ZYLSmartError(code, false, 0); }

bool isStreamId(const std::string& id) {
  return id.size() == 32 &&
         std::all_of(id.begin(), id.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

constexpr std::array kApplicationKinds{"control", "callback", "extension", "media-control"};

// Full scale is ±32,767, so −1.0 never becomes −32,768.
std::int16_t sampleOf(float sample) {
  if (!std::isfinite(sample)) return 0;
  if (sample >= 1.0F) return 32'767;
  const double scaled = std::max(static_cast<double>(sample), -1.0) * 32'767.0;
  return static_cast<std::int16_t>(std::lround(scaled));
}

}  // namespace

std::shared_ptr<ZYLSmartByteStream> ZYLSmartSession::makeStream(const std::string& id, const std::string& kind) {
  if (!isStreamId(id)) fail("rtc_stream");
  auto send = [weak = weak_from_this(), kind, id](platform::ByteView chunk) -> std::int64_t {
    const auto session = weak.lock();
    return session ? session->sendOnStream(kind, id, chunk) : -1;
  };
  auto end = [weak = weak_from_this(), id] {
    if (const auto session = weak.lock()) session->gate_.call(session->module_->api()->close_stream, id.c_str());
  };
  auto stream = std::make_shared<ZYLSmartByteStream>(std::move(send), std::move(end), streamBudget_);
  const std::lock_guard hold(lock_);
  if (closed_ || streams_.size() >= kMostStreams || streams_.contains(id)) fail("rtc_stream_limit");
  streams_.emplace(id, stream);
  return stream;
}

std::int64_t ZYLSmartSession::sendOnStream(const std::string& kind, const std::string& id, platform::ByteView chunk) {
  {
    const std::lock_guard hold(lock_);
    if (closed_) return -1;
  }
  if (kind != "control" && !permitted()) return -1;
  const auto result =
      gate_.call(module_->api()->write, id.c_str(), static_cast<const void*>(chunk.data()),
                 static_cast<std::uint32_t>(chunk.size()));
  if (!result || *result < 0) return -1;
  return *result == 1 ? static_cast<std::int64_t>(chunk.size()) : 0;
}

std::shared_ptr<ZYLSmartByteStream> ZYLSmartSession::openStream(const std::string& kind) {
  if (std::find(kApplicationKinds.begin(), kApplicationKinds.end(), kind) == kApplicationKinds.end())
    fail("rtc_stream");
  if (kind == "control") {
    if (!ready()) fail("rtc_stream");
  } else if (!permitted() || !established() || recovering()) {
    fail("rtc_stream");
  }
  const std::string id = platform::randomHex32();
  auto stream = makeStream(id, kind);
  if (gate_.call(module_->api()->open, kind.c_str(), id.c_str()) != 1) {
    stream->close();
    fail("rtc_stream");
  }
  return stream;
}

bool ZYLSmartSession::sendInput(platform::ByteView packet) {
  if (packet.empty() || packet.size() > static_cast<std::size_t>(kLargestInputPacket) || !permitted()) return false;
  return gate_.call(module_->api()->input, static_cast<const void*>(packet.data()),
                    static_cast<std::uint32_t>(packet.size())) == 1;
}

void ZYLSmartSession::receivedInput(platform::ByteView packet) {
  if (packet.empty() || packet.size() > static_cast<std::size_t>(kLargestInputPacket) || !permitted()) return;
  outputs_.input(platform::Bytes(packet.begin(), packet.end()));
}

void ZYLSmartSession::receivedAudio(const std::int16_t* samples, std::uint32_t frames) {
  if (frames < 1 || frames > kMostReceivedAudioFrames) return;
  if (!established() || recovering() || !permitted()) return;
  outputs_.audio(std::vector<std::int16_t>(samples, samples + std::size_t{frames} * 2));
}

void ZYLSmartSession::receivedVideo(const zyl_webrtc_frame& frame) {
  if (frame.native_texture == nullptr || !permitted()) return;
  {
    const std::lock_guard hold(lock_);
    if (!establishedState_ || recoveringState_ || closed_) return;
    receivedFrame_ = true;
  }
  outputs_.video(*static_cast<const platform::PixelBuffer*>(frame.native_texture),
                 static_cast<std::uint64_t>(std::max<std::int64_t>(frame.capture_us, 0)));
}

void ZYLSmartSession::submitVideo(platform::PixelBuffer image, std::function<void()> completion) {
  if (!permitted()) {
    if (completion) completion();
    return;
  }
  auto lease = ZYLSmartFrameLease::make(std::move(image), std::move(completion));
  zyl_webrtc_frame frame = lease->frame(nowMicroseconds(), 0, 0);
  frame.lifetime = lease.get();
  gate_.call(module_->api()->video, static_cast<const zyl_webrtc_frame*>(&frame));
  // The completion runs here unless the library still holds the image.
}

void ZYLSmartSession::submitPCM(std::span<const float> samples, double) {
  if (samples.empty() || samples.size() > kMostSubmittedSamples || samples.size() % kAudioBlockSamples != 0) return;
  if (!permitted()) return;
  std::array<std::int16_t, kMostSubmittedSamples> converted;
  std::transform(samples.begin(), samples.end(), converted.begin(), sampleOf);
  for (std::size_t first = 0; first < samples.size(); first += kAudioBlockSamples)
    gate_.call(module_->api()->audio, static_cast<const std::int16_t*>(converted.data() + first),
               static_cast<std::uint32_t>(kAudioBlockSamples / 2), nowMicroseconds());
}

bool ZYLSmartSession::encoded(zyl_webrtc_encoded& frame) {
  if (!permitted()) return false;
  if (gate_.call(module_->api()->encoded_frame, static_cast<const zyl_webrtc_encoded*>(&frame)) != 1) return false;
  bool first;
  {
    const std::lock_guard hold(lock_);
    first = !std::exchange(firstFrameReported_, true);
  }
  if (first) {
    static constexpr std::string_view kNativeFrame = R"({"event":"native_frame"})";
    enqueue(EventMessage{std::string(kNativeFrame)}, static_cast<std::int64_t>(kNativeFrame.size()));
  }
  return true;
}

bool ZYLSmartSession::decoded(zyl_webrtc_frame& frame) {
  if (!permitted()) return false;
  return gate_.call(module_->api()->decoded_frame, static_cast<const zyl_webrtc_frame*>(&frame)) == 1;
}

void ZYLSmartSession::droppedEncoding(std::uint32_t rtp, std::uint32_t epoch) {
  gate_.call(module_->api()->drop_encoded, rtp, epoch);
}

}  // namespace zyl::smart
