/*
 * Plays a screen under a test's control: each stream made leaves a shared state record in the
 * source's list, and the emit and fail calls walk that list to find the handlers. The source's one
 * mutex guards the list, the scripted content, the pending failures and the state of each stream.
 * Handlers are copied out under the lock and called after its release, so they may call back into
 * the source or their stream. A stream gets frames once it has a screen handler and start() has
 * succeeded.
 */
#include "platform/capture/synthetic_screen_source.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/clock.hpp"

namespace zyl::platform {

// Shared by a Stream and the source's list. The list keeps it after the Stream is destroyed, so
// filters() and the other inspection calls still report on that stream.
struct SyntheticScreenSource::StreamState {
  CaptureFilter filter;
  CaptureConfiguration configuration;
  CaptureStream::ScreenHandler screen;
  std::map<CaptureOutputType, CaptureStream::AudioHandler> audio;
  // Records the calls in order, repeats included: adding one type twice leaves a single handler in
  // the map, the newer, but two entries here.
  std::vector<CaptureOutputType> audioOutputs;
  CaptureStream::StopHandler stopped;
  bool running = false;
  bool consumerReady = true;
};

// Holds the source by shared pointer because the mutex that guards its state lives there.
class SyntheticScreenSource::Stream final : public CaptureStream {
 public:
  Stream(std::shared_ptr<SyntheticScreenSource> source, std::shared_ptr<StreamState> state)
      : source_(std::move(source)), state_(std::move(state)) {}
  ~Stream() override {
    std::lock_guard lock(source_->mutex_);
    // The record stays in the source's list, so clearing the flag is what ends delivery to a
    // destroyed stream.
    state_->running = false;
  }

  void setScreenHandler(ScreenHandler handler) override {
    std::lock_guard lock(source_->mutex_);
    state_->screen = std::move(handler);
  }
  void addAudioOutput(CaptureOutputType type, AudioHandler handler) override {
    std::lock_guard lock(source_->mutex_);
    state_->audio[type] = std::move(handler);
    state_->audioOutputs.push_back(type);
  }
  void setStopHandler(StopHandler handler) override {
    std::lock_guard lock(source_->mutex_);
    state_->stopped = std::move(handler);
  }
  void start() override {
    std::lock_guard lock(source_->mutex_);
    // The exchange takes the failure out, so it hits one start, of whichever stream comes first;
    // that stream stays stopped and may try again.
    if (auto failure = std::exchange(source_->startFailure_, std::nullopt)) throw DomainFailure(*failure);
    state_->running = true;
  }
  void updateConfiguration(const CaptureConfiguration& configuration) override {
    std::lock_guard lock(source_->mutex_);
    // Thrown before the assignment, so a failed update leaves the former configuration in force.
    if (auto failure = std::exchange(source_->updateFailure_, std::nullopt)) throw DomainFailure(*failure);
    state_->configuration = configuration;
  }
  void stop() override {
    std::lock_guard lock(source_->mutex_);
    state_->running = false;
  }
  void setConsumerReady(bool ready) override {
    std::lock_guard lock(source_->mutex_);
    state_->consumerReady = ready;
  }

 private:
  std::shared_ptr<SyntheticScreenSource> source_;
  std::shared_ptr<StreamState> state_;
};

void SyntheticScreenSource::setContent(ShareableContent content) {
  std::lock_guard lock(mutex_);
  content_ = std::move(content);
}

void SyntheticScreenSource::setPermitted(bool permitted) {
  std::lock_guard lock(mutex_);
  permitted_ = permitted;
}

void SyntheticScreenSource::failContent(DomainError error) {
  std::lock_guard lock(mutex_);
  contentFailure_ = std::move(error);
}

void SyntheticScreenSource::failStart(DomainError error) {
  std::lock_guard lock(mutex_);
  startFailure_ = std::move(error);
}

void SyntheticScreenSource::failUpdate(DomainError error) {
  std::lock_guard lock(mutex_);
  updateFailure_ = std::move(error);
}

std::size_t SyntheticScreenSource::emitFrame(std::uint64_t frame) {
  std::vector<std::pair<CaptureStream::ScreenHandler, CaptureConfiguration>> targets;
  {
    // This snapshot decides who gets the frame: a stream that an earlier handler stops during the
    // same round is still served.
    std::lock_guard lock(mutex_);
    for (const auto& stream : streams_)
      if (stream->running && stream->screen) targets.emplace_back(stream->screen, stream->configuration);
  }
  for (const auto& [handler, configuration] : targets) {
    const auto picture = PixelBuffer::create(configuration.pixelFormat, configuration.width, configuration.height);
    drawPattern(picture, frame);
    // The clock is read for each target, so two streams can get different times for one frame
    // unless the test holds the clock still.
    handler(picture, MediaTime{monotonicNow().count(), 1'000'000'000});
  }
  return targets.size();
}

std::size_t SyntheticScreenSource::emitAudio(CaptureOutputType type, const PcmBlock& block) {
  std::vector<CaptureStream::AudioHandler> targets;
  {
    std::lock_guard lock(mutex_);
    for (const auto& stream : streams_) {
      const auto handler = stream->audio.find(type);
      if (stream->running && handler != stream->audio.end()) targets.push_back(handler->second);
    }
  }
  for (const auto& handler : targets) handler(block);
  return targets.size();
}

void SyntheticScreenSource::failStreams(const DomainError& error) {
  std::vector<CaptureStream::StopHandler> targets;
  {
    std::lock_guard lock(mutex_);
    for (const auto& stream : streams_) {
      if (!stream->running) continue;
      // Cleared before any handler runs, so a second call finds the stream stopped and does not
      // report again. A stream without a stop handler is stopped as well.
      stream->running = false;
      if (stream->stopped) targets.push_back(stream->stopped);
    }
  }
  for (const auto& handler : targets) handler(error);
}

std::size_t SyntheticScreenSource::runningStreams() const {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(
      std::count_if(streams_.begin(), streams_.end(), [](const auto& stream) { return stream->running; }));
}

std::vector<bool> SyntheticScreenSource::consumerReadiness() const {
  std::lock_guard lock(mutex_);
  std::vector<bool> result;
  for (const auto& stream : streams_) result.push_back(stream->consumerReady);
  return result;
}

std::vector<CaptureConfiguration> SyntheticScreenSource::configurations() const {
  std::lock_guard lock(mutex_);
  std::vector<CaptureConfiguration> result;
  for (const auto& stream : streams_) result.push_back(stream->configuration);
  return result;
}

std::vector<CaptureFilter> SyntheticScreenSource::filters() const {
  std::lock_guard lock(mutex_);
  std::vector<CaptureFilter> result;
  for (const auto& stream : streams_) result.push_back(stream->filter);
  return result;
}

std::vector<std::vector<CaptureOutputType>> SyntheticScreenSource::audioOutputs() const {
  std::lock_guard lock(mutex_);
  std::vector<std::vector<CaptureOutputType>> result;
  for (const auto& stream : streams_) result.push_back(stream->audioOutputs);
  return result;
}

bool SyntheticScreenSource::permitted() {
  std::lock_guard lock(mutex_);
  return permitted_;
}

ShareableContent SyntheticScreenSource::shareableContent(bool onScreenWindowsOnly) {
  std::lock_guard lock(mutex_);
  if (auto failure = std::exchange(contentFailure_, std::nullopt)) throw DomainFailure(*failure);
  ShareableContent content = content_;
  // Filters the copy; the hidden windows stay in content_ for a later call that asks for all of
  // them.
  if (onScreenWindowsOnly) std::erase_if(content.windows, [](const auto& window) { return !window.onScreen; });
  return content;
}

std::unique_ptr<CaptureStream> SyntheticScreenSource::makeStream(const CaptureFilter& filter,
                                                                 const CaptureConfiguration& configuration) {
  auto state = std::make_shared<StreamState>();
  state->filter = filter;
  state->configuration = configuration;
  {
    std::lock_guard lock(mutex_);
    // Listed before it is started, so the inspection calls show it at once, while running keeps
    // frames away until start().
    streams_.push_back(state);
  }
  // The source must itself be owned by a shared_ptr, else shared_from_this() throws
  // std::bad_weak_ptr.
  return std::make_unique<Stream>(shared_from_this(), std::move(state));
}

// The band starts at the frame number modulo the width: 1920 wide, frame 1925 lights columns 5 to
// 12. At the right edge it is cut, not wrapped: frame 1916 lights only columns 1916 to 1919.
void SyntheticScreenSource::drawPattern(const PixelBuffer& picture, std::uint64_t frame) {
  // A light band over a dark ground, moved one column per frame.
  const int band = picture.width() > 0 ? static_cast<int>(frame % static_cast<std::uint64_t>(picture.width())) : 0;
  const bool bgra = picture.format() == kPixelFormatBGRA;
  for (int row = 0; row < picture.planeHeight(0); ++row) {
    std::uint8_t* line = picture.plane(0) + static_cast<std::size_t>(row) * picture.stride(0);
    for (int column = 0; column < picture.width(); ++column) {
      const bool lit = column >= band && column < band + 8;
      if (bgra) {
        const std::uint8_t value = lit ? 230 : 20;
        // One value for blue, green and red gives a grey; the fourth byte, alpha, is set opaque
        // apart from it.
        std::memset(line + static_cast<std::size_t>(column) * 4, value, 3);
        line[static_cast<std::size_t>(column) * 4 + 3] = 255;
      } else {
        line[column] = lit ? 220 : 30;
      }
    }
  }
  // 128 is the neutral level of 8-bit Cb and Cr, so the YUV pattern is grey like the BGRA one.
  if (!bgra && picture.planeCount() > 1)
    for (int row = 0; row < picture.planeHeight(1); ++row)
      std::memset(picture.plane(1) + static_cast<std::size_t>(row) * picture.stride(1), 128, picture.stride(1));
}

}  // namespace zyl::platform
