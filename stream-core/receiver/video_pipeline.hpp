#pragma once
// The video receive loop's decisions, without its socket: one datagram and
// its source at a time, with the current uptime, in; pongs, keep-alives,
// unsealing, replay windows, parity recovery, frame assembly, loss recovery
// (reference invalidation, key-frame requests, waiting for a key frame),
// decoding and the periodic statistics out through `Stream`.
//
// A datagram's bytes stay in the receive slot the loop read them into: it is
// opened in place, its shard is kept there, and a complete frame goes to the
// decoder as the list of its fragments' payloads where they lie, which the
// decoder copies once into its input. A steady stream allocates nothing.
//
// Owned by one receive loop and used from its thread only. Calls into
// `Stream` are made without any lock of the pipeline held.
#include <sys/socket.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "codec-preparation/hardware_video_decoder.hpp"
#include "stream-core/protocol/byte_order.hpp"
#include "stream-core/receiver/fec_receiver.hpp"
#include "stream-core/receiver/opus_player.hpp"
#include "stream-core/receiver/packet_loss_window.hpp"
#include "stream-core/receiver/receiver_records.hpp"
#include "stream-core/receiver/render_timing.hpp"
#include "stream-core/security/media_keyring.hpp"
#include "stream-core/security/replay_window.hpp"

namespace zyl::core {

// One frame being rebuilt from its fragments, which stay in their slots.
struct ZYLFrameAssembly {
  struct Fragment {
    ZYLReceiveSlots::Handle slot;  // empty: not received
    std::uint16_t offset = 0;
    std::uint16_t length = 0;
  };
  std::uint32_t frameID = 0;
  bool inUse = false;
  std::vector<Fragment> fragments;
  std::uint64_t timestampMicros = 0;
  std::uint16_t flags = 0;  // OR of every fragment's flags
  std::size_t missing = 0;  // empty entries of `fragments`, so completeness is not a scan per datagram
};

class ZYLVideoPipeline {
 public:
  // What the pipeline needs of the running stream.
  class Stream {
   public:
    virtual ~Stream() = default;
    virtual void recordFeedbackAddress(const sockaddr_storage& address, socklen_t length) = 0;
    virtual void sendPing() = 0;
    virtual void sendIDR(std::uint32_t afterFrameID) = 0;
    virtual void sendReferenceInvalidation(std::uint32_t firstFrameID, std::uint32_t lastFrameID) = 0;
    virtual void sendPerformance(std::uint32_t measuredFPSMilli, std::uint32_t targetFPS, std::uint16_t decoderQueue,
                                 std::uint16_t maximumDecoderQueue, std::uint32_t loss) = 0;
    virtual void sendNetwork(std::uint32_t roundTripMicros, std::uint32_t receivedPackets, std::uint32_t lostPackets,
                             std::uint16_t decoderQueue, std::uint16_t framesInAssembly) = 0;
    virtual ZYLOpusPlayer::PlaybackSnapshot currentAudioSnapshot() = 0;
    // Newest video minus newest audio capture time, 0 unless both are known.
    virtual std::int64_t audioVideoDriftMicros() = 0;
    // The frame is its fragments' payloads in order. False when the decoder
    // is too far behind to take it; throws on a decoder failure.
    virtual bool decode(std::span<const ByteView> frame, std::uint64_t timestampMicros) = 0;
    virtual void invalidateDecoder() = 0;
    virtual codec::ZYLHardwareDecoderQueueSnapshot queueSnapshot() = 0;  // restarts the interval
    virtual void statistics(const ZYLStreamStatistics& statistics) = 0;
  };

  struct Settings {
    std::uint64_t token = 0;
    std::shared_ptr<ZYLMediaKeyring> keyring{};  // opens on its video lane; none for hosts that seal nothing
    bool encrypted = false;
    bool supportsReferenceInvalidation = false;
    bool protectedFeedback = false;
    std::uint32_t targetFPS = 0;
    std::optional<std::uint32_t> desktopAddress{};  // IPv4, network byte order
  };

  enum class StopReason { hostSilent, decoderRejected };

  static constexpr double silenceLimit = 5.0;
  static constexpr double pingInterval = 1.0;
  static constexpr double statisticsInterval = 2.0;
  static constexpr double keyRequestInterval = 0.5;
  static constexpr std::size_t maximumAssemblies = 8;
  // Slots the frames being assembled may hold together (64 MiB): a dozen of
  // the largest key frames; past it the lowest frame ids go.
  static constexpr std::size_t maximumAssemblySlots = 32'768;
  static constexpr int maximumDecodeFailures = 3;

  // `now`: system uptime in seconds at the start of the loop.
  ZYLVideoPipeline(Settings settings, Stream& stream, std::shared_ptr<ZYLRenderTiming> renderTiming, double now);
  ~ZYLVideoPipeline();
  ZYLVideoPipeline(const ZYLVideoPipeline&) = delete;
  ZYLVideoPipeline& operator=(const ZYLVideoPipeline&) = delete;

  // Where the loop reads each datagram: a slot of this pipeline's pool.
  ZYLReceiveSlots& slots() { return parity_.slots(); }

  // One received datagram, its first `size` bytes in `slot`, which the
  // pipeline keeps as long as it needs them. A reason when the stream must stop.
  std::optional<StopReason> receive(ZYLReceiveSlots::Handle slot, std::size_t size, const sockaddr_storage& source,
                                    socklen_t sourceLength, double now);
  // The same for a datagram anywhere (at most 2,048 bytes), copied into a slot first.
  std::optional<StopReason> receive(ByteView datagram, const sockaddr_storage& source, socklen_t sourceLength,
                                    double now);
  // Nothing arrived within the socket's time-out.
  std::optional<StopReason> idle(double now) const;

  // Counters, for owners and tests.
  std::uint32_t droppedFrames() const { return droppedFrames_; }
  std::uint32_t recoveredFrames() const { return recoveredFrames_; }
  std::uint32_t roundTripMicros() const { return roundTripMicros_; }
  bool waitingForKeyFrame() const { return waitingForKeyFrame_; }
  // Ids of the frames being assembled, ascending.
  std::vector<std::uint32_t> assemblingFrames() const;

 private:
  bool sourceAccepted(const sockaddr_storage& source, socklen_t length) const;
  // True when the datagram was a pong (or anything else sealed on channel 4
  // that opened, in place: a datagram that failed is no longer meaningful).
  bool handledAsPong(std::span<std::uint8_t> datagram, double now);
  std::optional<StopReason> handleMedia(ZYLMediaFragment& fragment, const sockaddr_storage& source,
                                        socklen_t sourceLength, double now);
  // Decides about and decodes the frame whose fragments are in `complete_`.
  std::optional<StopReason> handleFrame(std::uint32_t frameID, std::uint64_t timestampMicros, bool keyFrame,
                                        double now);
  ZYLFrameAssembly& assemblyFor(const ZYLMediaDatagramHeader& header);
  void release(ZYLFrameAssembly& assembly);
  // Gives a frame up; asks for a key frame when the last request is old enough.
  void dropPath(std::uint32_t frameID, double now);
  void requestRecovery(std::uint32_t lastFrameID, std::uint32_t frameID);
  void runStatistics(double now);
  void trimAssemblies();

  Settings settings_;
  Stream& stream_;
  const std::shared_ptr<ZYLRenderTiming> renderTiming_;

  double lastDataTime_;
  std::optional<double> lastPingTime_;
  double lastStatisticsTime_;
  ZYLReplayWindow pongWindow_;
  ZYLReplayWindow mediaWindow_;
  ZYLFECReceiver parity_;  // owns the slots: declared before everything that holds one
  ZYLPacketLossWindow loss_;
  std::uint32_t roundTripMicros_ = 0;
  sockaddr_storage feedbackAddress_{};  // the source last recorded with the stream
  socklen_t feedbackLength_ = 0;
  std::vector<ZYLFrameAssembly> assemblies_;  // reused; at most maximumAssemblies + 1 in use
  std::size_t assemblySlots_ = 0;             // slots the assemblies hold
  std::size_t assembliesInUse_ = 0;
  std::size_t lastAssembly_ = 0;              // index of the assembly the last fragment went to
  std::uint32_t lastFrameID_ = 0;
  bool awaitingFirstFrame_ = true;
  bool waitingForKeyFrame_ = true;
  std::optional<double> lastKeyRequest_;
  std::optional<double> pendingRecoveryStart_;
  std::uint32_t droppedFrames_ = 0;
  std::uint32_t recoveredFrames_ = 0;
  int decodeFailures_ = 0;
  std::vector<ZYLMediaFragment> fragments_;          // what one datagram yields, reused
  std::vector<ZYLFrameAssembly::Fragment> complete_;  // the fragments of the frame being decoded
  std::vector<ByteView> parts_;                       // their payloads, handed to the decoder
};

}  // namespace zyl::core
