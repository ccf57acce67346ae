// The stream's receive tasks: video, audio and the host's gamepad output.
#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <cmath>

#include "platform/clock.hpp"
#include "stream-core/receiver/audio_pipeline.hpp"
#include "stream-core/receiver/impl/handler_scope.hpp"
#include "stream-core/receiver/stream_receiver.hpp"
#include "stream-core/receiver/video_pipeline.hpp"

namespace zyl::core {
namespace {

// Runs three background loops that receive video datagrams, audio datagrams and gamepad output
// records. startTask gives each loop its own stop source and spawns it, and the loop ends once
// that source is stopped, the receiver is gone or its stream is no longer the running one. The
// loops hold the receiver weakly and lock it only for short stretches, never across a blocking
// read, so a quiet socket cannot keep it alive. Video and audio meet through the latest
// timestamps, guarded by lock_, from which the drift is computed.
constexpr std::size_t kReceiveBufferSize = 2048;
constexpr double kAudioSyncInterval = 1.0;
// Signed, since it is used in the subtraction that limits each read from the connection.
constexpr std::int64_t kGamepadRecordSize = 32;

const std::string kHostSilent = "The Host stopped sending video data";
const std::string kDecoderRejected = "The video decoder rejected the incoming stream";
const std::string kControlClosed = "The Host control connection closed";

}  // namespace

// The pipeline's view of the receiver; `receiver` is set for one pass of the loop at a time.
class ZYLStreamReceiver::VideoStream final : public ZYLVideoPipeline::Stream {
 public:
  explicit VideoStream(std::shared_ptr<ZYLVideoDecoder> decoder) : decoder_(std::move(decoder)) {}

  // A raw pointer, valid only while receiveVideo holds the matching strong reference around
  // pipeline.receive. It is null at other times, so the overrides that use it must run within that
  // call.
  ZYLStreamReceiver* receiver = nullptr;

  void recordFeedbackAddress(const sockaddr_storage& address, socklen_t length) override {
    receiver->recordFeedbackAddress(address, length);
  }
  void sendPing() override { receiver->sendPing(); }
  void sendIDR(std::uint32_t afterFrameID) override { receiver->sendIDR(afterFrameID); }
  void sendReferenceInvalidation(std::uint32_t first, std::uint32_t last) override {
    receiver->sendReferenceInvalidation(first, last);
  }
  void sendPerformance(std::uint32_t measured, std::uint32_t target, std::uint16_t queue, std::uint16_t maximum,
                       std::uint32_t loss) override {
    receiver->sendPerformance(measured, target, queue, maximum, loss);
  }
  void sendNetwork(std::uint32_t roundTrip, std::uint32_t received, std::uint32_t lost, std::uint16_t queue,
                   std::uint16_t assembling) override {
    receiver->sendNetwork(roundTrip, received, lost, queue, assembling);
  }
  ZYLOpusPlayer::PlaybackSnapshot currentAudioSnapshot() override { return receiver->currentAudioSnapshot(); }
  // Video minus audio, so a positive value means that video is ahead; 0 also stands for a side
  // that has no timestamp yet. Unlike sendAudioSync, this does not clamp to 32 bits.
  std::int64_t audioVideoDriftMicros() override {
    std::lock_guard guard(receiver->lock_);
    if (receiver->latestVideoTimestampMicros_ == 0 || receiver->latestAudioTimestampMicros_ == 0) return 0;
    return static_cast<std::int64_t>(receiver->latestVideoTimestampMicros_ - receiver->latestAudioTimestampMicros_);
  }
  bool decode(std::span<const ByteView> frame, std::uint64_t timestampMicros) override {
    return decoder_->decode(frame, timestampMicros);
  }
  void invalidateDecoder() override { decoder_->decoder.invalidate(); }
  codec::ZYLHardwareDecoderQueueSnapshot queueSnapshot() override { return decoder_->decoder.queueSnapshot(true); }
  void statistics(const ZYLStreamStatistics& statistics) override {
    impl::callHandler(receiver->statisticsHandler_, statistics);
  }

 private:
  std::shared_ptr<ZYLVideoDecoder> decoder_;
};

void ZYLStreamReceiver::stopWithError(const UUID& generation, const std::string& text,
                                      const StateHandler& desktopState) {
  // The error is reported only if stop accepts this generation, so a task whose stop is refused
  // stays silent.
  if (!stop(std::nullopt, generation)) return;
  // A desktop stream's own handler takes the place of stateHandler_; the two are not both called.
  impl::callHandler(desktopState ? desktopState : stateHandler_, ZYLReceiverRuntimeState::error, text);
}

void ZYLStreamReceiver::recordAudioTimestamp(std::uint64_t timestampMicros) {
  std::lock_guard guard(lock_);
  latestAudioTimestampMicros_ = timestampMicros;
}

// The slot is a pointer to member, which lets one routine serve the video, audio and gamepad
// tasks.
void ZYLStreamReceiver::startTask(std::optional<std::stop_source> ZYLStreamReceiver::*slot,
                                  std::function<void(std::stop_token)> body) {
  std::stop_source source;
  {
    std::lock_guard guard(lock_);
    // The old task is asked to stop and its source replaced under one lock, so concurrent starts
    // cannot leave an unstopped task without a slot. Nothing waits for the old task: it may still
    // sit in a blocking read and overlap the new one, which is why the loops test their own token.
    if (this->*slot) (this->*slot)->request_stop();
    this->*slot = source;
  }
  // The token shares its state with the source stored in the slot, so a later request_stop on the
  // slot reaches this task.
  tasks_->spawn([body = std::move(body), token = source.get_token()] { body(token); });
}

void ZYLStreamReceiver::startVideoTask(VideoTask task) {
  startTask(&ZYLStreamReceiver::receiveTask_,
            [weak = weak_from_this(), task = std::move(task)](std::stop_token stop) mutable {
              receiveVideo(weak, std::move(task), stop);
            });
}

void ZYLStreamReceiver::startAudioTask(AudioTask task) {
  startTask(&ZYLStreamReceiver::audioReceiveTask_,
            [weak = weak_from_this(), task = std::move(task)](std::stop_token stop) mutable {
              receiveAudio(weak, std::move(task), stop);
            });
}

void ZYLStreamReceiver::startGamepadOutputTask(std::shared_ptr<ZYLSecureConnection> connection,
                                               const UUID& generation) {
  startTask(&ZYLStreamReceiver::gamepadOutputTask_,
            [weak = weak_from_this(), connection = std::move(connection), generation](std::stop_token stop) {
              receiveGamepadOutput(weak, connection, generation, stop);
            });
}

void ZYLStreamReceiver::receiveVideo(const std::weak_ptr<ZYLStreamReceiver>& weak, VideoTask task,
                                     std::stop_token stop) {
  // Declared before the pipeline, which is given a reference to it, so that it is destroyed after
  // the pipeline.
  VideoStream stream(task.decoder);
  ZYLVideoPipeline pipeline({.token = task.token,
                             .keyring = task.keyring,
                             .encrypted = task.encrypted,
                             .supportsReferenceInvalidation = task.supportsReferenceInvalidation,
                             .protectedFeedback = task.protectedFeedback,
                             .targetFPS = task.targetFPS,
                             .desktopAddress = task.desktopAddress},
                            stream, task.renderTiming, platform::uptimeSeconds());
  const auto finish = [&](ZYLStreamReceiver& receiver, ZYLVideoPipeline::StopReason reason) {
    receiver.stopWithError(task.generation,
                           reason == ZYLVideoPipeline::StopReason::hostSilent ? kHostSilent : kDecoderRejected,
                           task.desktopState);
  };

  for (;;) {
    if (stop.stop_requested()) return;
    {
      // This strong reference ends with the block. Held across recvfrom, it would keep the
      // receiver alive for as long as the socket stays quiet.
      const auto receiver = weak.lock();
      if (!receiver || !receiver->isRunning(task.socket, task.generation)) return;
    }
    sockaddr_storage source{};
    socklen_t sourceLength = sizeof source;
    // Read straight into a slot, where the datagram's bytes stay until the decoder copies them.
    auto slot = pipeline.slots().take();
    const auto received = ::recvfrom(task.socket->fd(), slot.data(), ZYLReceiveSlots::slotSize, 0,
                                     reinterpret_cast<sockaddr*>(&source), &sourceLength);
    const auto receiver = weak.lock();
    // The read may have blocked for a while, so both conditions are tested again before the result
    // is used.
    if (!receiver || stop.stop_requested()) return;
    const double now = platform::uptimeSeconds();
    // Covers failed reads as well as empty datagrams. The running check comes before
    // pipeline.idle, so a stream that has already been stopped is not reported as a silent host.
    if (received <= 0) {
      if (!receiver->isRunning(task.socket, task.generation)) return;
      if (const auto reason = pipeline.idle(now)) return finish(*receiver, *reason);
      continue;
    }
    // The local shared pointer outlives the call, which keeps the raw pointer valid; it is cleared
    // afterwards so that no later pass sees a stale one.
    stream.receiver = receiver.get();
    const auto reason =
        pipeline.receive(std::move(slot), static_cast<std::size_t>(received), source, sourceLength, now);
    stream.receiver = nullptr;
    if (reason) return finish(*receiver, *reason);
  }
}

void ZYLStreamReceiver::receiveAudio(const std::weak_ptr<ZYLStreamReceiver>& weak, AudioTask task,
                                     std::stop_token stop) {
  std::array<std::uint8_t, kReceiveBufferSize> buffer{};
  ZYLAudioPipeline pipeline({.token = task.token,
                             .keyring = task.keyring,
                             .encrypted = task.encrypted,
                             .playerDecodesOpus = task.player->decodesOpus()});
  // Starts at the current time, so the first sync report goes out a full interval after the start
  // at the earliest.
  double lastSync = platform::uptimeSeconds();
  {
    const auto receiver = weak.lock();
    // permission_ is asked once, before the loop; the later passes rely on current instead.
    if (!receiver || (receiver->permission_ && !receiver->permission_())) return;
  }
  // Used both before and after the blocking read, so a packet that arrives while the stream is
  // being stopped is not played.
  const auto current = [&](ZYLStreamReceiver& receiver) {
    return !stop.stop_requested() && receiver.ownerAndDesktopPermit() &&
           receiver.isAudioRunning(task.socket, task.generation);
  };

  for (;;) {
    {
      const auto receiver = weak.lock();
      if (!receiver || !current(*receiver)) return;
    }
    sockaddr_storage source{};
    socklen_t sourceLength = sizeof source;
    const auto received = ::recvfrom(task.socket->fd(), buffer.data(), buffer.size(), 0,
                                     reinterpret_cast<sockaddr*>(&source), &sourceLength);
    // Failed and empty reads are not errors here: the loop goes back to the top, where current
    // decides whether to go on.
    if (received <= 0) continue;
    // With a desktop address set, datagrams from other senders are dropped before the pipeline
    // sees them.
    if (task.desktopAddress && !isFromIPv4(source, sourceLength, *task.desktopAddress)) continue;
    const auto receiver = weak.lock();
    if (!receiver || !current(*receiver)) return;

    pipeline.receive(ByteView(buffer.data(), static_cast<std::size_t>(received)),
                     [&](const ZYLMediaDatagram& packet) {
                       try {
                         task.player->enqueue(packet.payload, packet.audioSamplesPerChannel);
                       } catch (const std::exception&) {
                         // The failure goes back to the pipeline as false, and the timestamp is
                         // not recorded, so the drift counts only audio that the player accepted.
                         return false;
                       }
                       // Recorded before the sync report, so that the drift sent below already
                       // includes this packet.
                       receiver->recordAudioTimestamp(packet.timestampMicros);
                       const double now = platform::uptimeSeconds();
                       // Packets drive the report, there is no timer. With packets 0.4, 0.8 and
                       // 1.2 s after the start, the first report goes out at 1.2 s and the next no
                       // sooner than 2.2 s; without audio none is sent.
                       if (now - lastSync >= kAudioSyncInterval) {
                         receiver->sendAudioSync(*task.player);
                         lastSync = now;
                       }
                       return true;
                     });
  }
}

void ZYLStreamReceiver::receiveGamepadOutput(const std::weak_ptr<ZYLStreamReceiver>& weak,
                                             std::shared_ptr<ZYLSecureConnection> connection, UUID generation,
                                             std::stop_token stop) {
  const auto stillCurrent = [&] {
    const auto receiver = weak.lock();
    return receiver && receiver->isControlRunning(connection);
  };
  Bytes collected;
  collected.reserve(kGamepadRecordSize);
  for (;;) {
    if (stop.stop_requested() || !stillCurrent()) return;
    std::optional<ZYLGamepadOutput> output;
    try {
      // Never more than the record still lacks, so two records are never merged.
      do {
        // Returns whatever has arrived, from one byte up to the rest of the record: with 20 of 32
        // bytes collected, at most 12 more are taken.
        const auto chunk = connection->receive(1, kGamepadRecordSize - static_cast<std::int64_t>(collected.size()));
        // An empty chunk is treated as a closed connection. Throwing takes it down the same path
        // as a read or parse failure, and it also keeps the loop from spinning.
        if (chunk.empty()) throw ZYLStreamReceiverError::streamStopped();
        collected.insert(collected.end(), chunk.begin(), chunk.end());
      } while (collected.size() < kGamepadRecordSize);
      output = ZYLGamepadOutput::parse(collected);
    } catch (const std::exception&) {
      // A deliberate stop can also make the read fail, so the error is reported only while this
      // connection is still the running one.
      if (stop.stop_requested() || !stillCurrent()) return;
      // With no desktop handler given, the error goes to stateHandler_.
      if (const auto receiver = weak.lock()) receiver->stopWithError(generation, kControlClosed, nullptr);
      return;
    }
    {
      const auto receiver = weak.lock();
      // Checked again because the read may have outlasted the stream. The strong reference spans
      // the handler call, so outputHandler_ cannot disappear with the receiver during it.
      if (!receiver || !receiver->isControlRunning(connection) || !receiver->isGamepadOutputRunning(generation)) return;
      impl::callHandler(receiver->outputHandler_, *output);
    }
    // Starts the next record. With the 32 old bytes left in place, the next read would ask for at
    // most 0 bytes.
    collected.clear();
  }
}

}  // namespace zyl::core
