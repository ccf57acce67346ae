#pragma once
// The UDP side of one native media session: cuts video frames and audio
// packets into media datagrams, groups them into parity blocks, wraps every
// shard in its parity envelope, seals it when the session is encrypted and
// sends it from one of two unbound non-blocking IPv4 sockets (video, audio)
// to the ports the player announced; video is paced at the wire rate. It
// also sends keep-alives while video is idle, measures its own send
// pressure, and drains and checks the player's feedback on the video
// socket: pongs, key-frame requests through a throttle, input, reports.
//
// Owns both sockets (closed on destruction) and shares the session's
// crypto. Threads: sendVideo, the keep-alive and the feedback poll (with
// every onFeedback call) are serialized by the video lock; sendAudio by the
// audio lock; the recovery gate and the impairment by the recovery lock,
// taken inside the video lock, never around it, and released before
// onFeedback runs; the pressure by its own lock. onFeedback runs with the
// video lock held, on the thread calling sendVideo, the keep-alive or
// captureResumed: it must not call any of those three.
#include <netinet/in.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/unique_fd.hpp"
#include "stream-core/protocol/byte_order.hpp"
#include "stream-host/profile/capability.hpp"
#include "stream-host/sender/feedback_reader.hpp"
#include "stream-host/sender/host_transport_pressure.hpp"
#include "stream-host/sender/media_session_crypto.hpp"
#include "stream-host/sender/packet_pacer.hpp"
#include "stream-host/sender/recovery_request_gate.hpp"
#include "stream-host/sender/send_result.hpp"
#include "stream-host/sender/transport_feedback.hpp"

namespace zyl::host {

class UDPMediaSender {
 public:
  using SendResult = UDPMediaSendResult;
  using FeedbackHandler = std::function<void(const ZYLTransportFeedback&)>;

  // Planned drops of video data datagrams while the recovery probe runs:
  // from `delaySeconds` after installation for `durationSeconds`, every
  // datagram whose media sequence + 1 is a multiple of `dropEvery` (>= 1).
  struct VideoImpairment {
    std::uint32_t dropEvery = 0;
    double delaySeconds = 0;
    double durationSeconds = 0;
    friend bool operator==(const VideoImpairment&, const VideoImpairment&) = default;
  };

  static constexpr int kVideoSendBuffer = 1'048'576;
  static constexpr int kAudioSendBuffer = 131'072;
  static constexpr int kAudioTypeOfService = 0xB8;  // expedited forwarding
  // Parity envelope (32) and sealing (32) that every datagram must leave room for.
  static constexpr std::uint16_t kShardOverhead = 64;

  // `peer` is the player's IPv4 address. Throws ZYLProtocolError::socket
  // ("Gagal membuka socket media" / "Gagal membuka socket audio") when a
  // socket cannot be made, and ZYLProtocolError::invalidCapability unless
  // the player supports parity (flag 0x1000) and its largest datagram is
  // above 104 bytes. The parity percentage is clamped to 0..255.
  UDPMediaSender(in_addr peer, const ZYLCapability& capability, std::shared_ptr<ZYLMediaSessionCrypto> crypto,
                 int videoFECPercentage, int targetFPS, std::int64_t wireBitrateMbps);
  ~UDPMediaSender();
  UDPMediaSender(const UDPMediaSender&) = delete;
  UDPMediaSender& operator=(const UDPMediaSender&) = delete;

  // One encoded video frame: blocks of up to 32 data datagrams, each block's
  // parity after its data, paced; then the host pressure and a feedback poll.
  SendResult sendVideo(core::ByteView frame, std::uint32_t frameID, std::uint64_t timestampMicros, bool keyFrame);
  // One Opus packet into the open audio block of four, whose two parity
  // shards follow its fourth packet. Not paced; no feedback poll.
  SendResult sendAudio(core::ByteView packet, std::uint32_t frameID, std::uint64_t timestampMicros,
                       std::uint16_t samplesPerChannel);
  // Sends a keep-alive when no video datagram left for `intervalNanoseconds`
  // (or none ever), then polls the feedback.
  void sendVideoKeepAliveIfIdle(std::uint64_t intervalNanoseconds);

  // The encoder's question before each frame: must it make a key frame?
  bool takeRecoveryRequest();
  // Capture resumed after a stall: restart pacing and ask for a key frame.
  void captureResumed();

  HostTransportPressure latestHostPressure() const;
  // Set before capture starts; called for every checked feedback.
  void setOnFeedback(FeedbackHandler handler);
  // Installs (stamped now) or removes the recovery probe's impairment.
  void setVideoImpairment(std::optional<VideoImpairment> impairment);
  std::optional<VideoImpairment> videoImpairment() const;

  const ZYLCapability& capability() const { return capability_; }
  // The capability that sizes media datagrams: maxDatagram lowered by 64.
  const ZYLCapability& packetCapability() const { return packetCapability_; }
  int videoFECPercentage() const { return videoFECPercentage_; }
  std::uint64_t frameBudgetNanoseconds() const { return frameBudgetNanoseconds_; }
  ZYLPacketPacer videoPacer() const;
  std::optional<std::int64_t> clientClockOffsetMicros() const;

 private:
  struct TransportTiming;
  // Reused envelope and sealing space of one stream.
  struct ShardBuffers {
    std::vector<std::uint8_t> envelope;
    std::vector<std::uint8_t> sealed;
  };
  struct Shard {
    int stream;
    std::uint32_t block;
    int dataCount;
    int parityCount;
    int index;
    int shardSize;
  };

  std::int64_t sendFECShard(core::ByteView shard, const Shard& where, ShardBuffers& buffers, TransportTiming& timing);
  std::int64_t sendDatagram(int socket, const sockaddr_in& to, core::ByteView bytes, TransportTiming& timing);
  bool dropByImpairment(std::uint32_t firstSequence, std::size_t position, bool keyFrame);
  void sendBlock(const std::vector<core::Bytes>& datagrams, std::size_t first, std::size_t count,
                 std::uint32_t firstSequence, bool keyFrame, SendResult& result, TransportTiming& timing);
  void updateHostPressure(std::uint64_t elapsed, std::int64_t backpressureEvents);
  void pollFeedback();
  void deliver(const ZYLTransportFeedback& feedback);

  platform::UniqueFd socket_;
  platform::UniqueFd audioSocket_;
  sockaddr_in destination_{};
  sockaddr_in audioDestination_{};

  // Under videoLock_.
  mutable std::mutex videoLock_;
  std::uint32_t packetSequence_ = 0;
  std::uint32_t videoFECBlock_ = 0;
  ZYLPacketPacer videoPacer_;
  std::uint64_t lastVideoDatagramSent_ = 0;  // 0: none yet
  HostPressureGauge pressureGauge_;
  ZYLFeedbackReader feedbackReader_;
  FeedbackHandler onFeedback_;
  ShardBuffers videoBuffers_;
  std::vector<std::uint8_t> paddedBlock_;  // up to 32 padded data shards
  std::vector<std::uint8_t> parityBlock_;  // up to 82 parity shards
  std::vector<std::uint8_t> feedbackPlaintext_;

  // Under audioLock_.
  std::mutex audioLock_;
  std::uint32_t audioPacketSequence_ = 0;
  std::uint32_t audioFECBlock_ = 0;
  int audioFECCount_ = 0;                  // padded shards of the open block (0 to 3 between calls)
  std::vector<std::uint8_t> audioPadded_;  // 4 padded data shards
  std::vector<std::uint8_t> audioParity_;  // 2 parity shards
  ShardBuffers audioBuffers_;

  // Under recoveryLock_.
  mutable std::mutex recoveryLock_;
  ZYLRecoveryRequestGate recoveryGate_;
  std::optional<VideoImpairment> videoImpairment_;
  std::uint64_t videoImpairmentStarted_ = 0;

  // Under pressureLock_.
  mutable std::mutex pressureLock_;
  HostTransportPressure latestHostPressure_ = HostTransportPressure::none;

  // Fixed at construction.
  std::shared_ptr<ZYLMediaSessionCrypto> crypto_;
  ZYLCapability capability_;
  ZYLCapability packetCapability_;
  int videoFECPercentage_;
  std::uint64_t frameBudgetNanoseconds_;
};

}  // namespace zyl::host
