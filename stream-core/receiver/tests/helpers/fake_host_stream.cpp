/*
 * Sends one key frame over and over, and a sine tone if the plan wants audio, over loopback UDP at
 * a steady pace, and prints the player's feedback as event lines. runStream drives it all on the
 * calling thread, so the stream's own state needs no lock. Each round of the main loop sends what
 * is due, ticks the control link, and then waits for feedback or control events until the next due
 * time. Due times come from counters and one start time, so a late round catches up instead of
 * drifting. A linger phase follows, which serves events but sends no new media.
 */
#include "stream-core/receiver/tests/helpers/fake_host_stream.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <opus.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/unique_fd.hpp"
#include "stream-core/protocol/feedback.hpp"
#include "stream-core/security/packet_opener.hpp"
#include "stream-core/protocol/session_control.hpp"
#include "stream-core/receiver/tests/helpers/fake_host_output.hpp"
#include "stream-core/receiver/tests/helpers/host_media.hpp"
#include "tests/support/loopback_address.hpp"

namespace zyl::test {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDataShards = 10;
constexpr int kParityShards = 2;
// Video and audio timestamps both add their offsets to this value, which keeps them on one time
// line.
constexpr std::uint64_t kFirstTimestampMicros = 1'000'000;
constexpr int kAudioRate = 48'000;
constexpr int kAudioSamplesPerChannel = 960;  // 20 ms
// Must agree with the two constants above: 960 samples / 48,000 per second = 20,000 µs. It sets
// both the pace and the timestamps of audio.
constexpr std::uint64_t kAudioPacketMicros = 20'000;
constexpr double kLongestWait = 0.05;  // so a closed control link is seen soon
// No UDP payload over IPv4 is larger, so a received datagram is not cut short.
constexpr std::size_t kLargestDatagram = 65'535;
constexpr std::uint8_t kFeedbackChannel = 3;

// Port 0 lets the system pick a free port. The address must be in dotted IPv4 form, since
// inet_pton resolves no names.
platform::UniqueFd loopbackUDPSocket(std::uint16_t port = 0, const std::string& from = "127.0.0.1") {
  platform::UniqueFd socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!socket) throw std::runtime_error(std::string("udp socket: ") + std::strerror(errno));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  if (::inet_pton(AF_INET, from.c_str(), &address.sin_addr) != 1) throw std::runtime_error("udp address: " + from);
  address.sin_port = htons(port);
  if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    throw std::runtime_error(std::string("udp bind: ") + std::strerror(errno));
  return socket;
}

// A loopback send that fails only when the player is gone; nothing to do then.
void sendDatagram(int socket, core::ByteView datagram, const sockaddr_in& to) {
  (void)::sendto(socket, datagram.data(), datagram.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to),
                 sizeof to);
}

// Memory from opus_encoder_create has to go back through opus_encoder_destroy, so the unique_ptr
// needs this deleter in place of delete.
struct OpusEncoderFree {
  void operator()(OpusEncoder* encoder) const { opus_encoder_destroy(encoder); }
};

// A quiet 440 Hz stereo sine, 20 ms a packet.
class SineEncoder {
 public:
  SineEncoder() {
    int error = OPUS_OK;
    encoder_.reset(opus_encoder_create(kAudioRate, 2, OPUS_APPLICATION_RESTRICTED_LOWDELAY, &error));
    if (error != OPUS_OK || !encoder_) throw std::runtime_error("opus encoder: " + std::string(opus_strerror(error)));
    opus_encoder_ctl(encoder_.get(), OPUS_SET_BITRATE(96'000));
    // Room for 960 interleaved left and right pairs, 1,920 samples.
    pcm_.resize(2 * kAudioSamplesPerChannel);
    // The upper limit given to opus_encode. At 96 kbit/s a 20 ms packet averages about 240 bytes,
    // so this leaves ample room for larger ones.
    packet_.resize(1'200);
  }

  // The returned view points into packet_ and holds only until the next call, which overwrites it.
  core::ByteView next() {
    for (int i = 0; i < kAudioSamplesPerChannel; ++i) {
      const auto sample = static_cast<opus_int16>(1'500 * std::sin(phase_));
      pcm_[2 * static_cast<std::size_t>(i)] = sample;
      pcm_[2 * static_cast<std::size_t>(i) + 1] = sample;
      // The phase carries over between packets because 20 ms of 440 Hz is 8.8 periods; starting
      // from zero each time would put a jump in the tone. The fmod keeps the value small, so
      // precision does not fade on a long run.
      phase_ = std::fmod(phase_ + 2 * std::numbers::pi * 440 / kAudioRate, 2 * std::numbers::pi);
    }
    const int size = opus_encode(encoder_.get(), pcm_.data(), kAudioSamplesPerChannel, packet_.data(),
                                 static_cast<opus_int32>(packet_.size()));
    if (size <= 0) throw std::runtime_error("opus encode: " + std::string(opus_strerror(size)));
    return core::ByteView(packet_.data(), static_cast<std::size_t>(size));
  }

 private:
  std::unique_ptr<OpusEncoder, OpusEncoderFree> encoder_;
  std::vector<opus_int16> pcm_;
  std::vector<std::uint8_t> packet_;
  double phase_ = 0;
};

// Keeps references to the plan and the control link, so both must outlive it. The video socket
// also receives feedback and sends the pongs.
class HostStream {
 public:
  HostStream(const StreamPlan& plan, ControlLink& control)
      : plan_(plan),
        control_(control),
        sender_({.token = plan.token,
                 .key = plan.key,
                 .sealed = plan.sealedMedia,
                 .dataShards = kDataShards,
                 .parityShards = kParityShards}),
        video_(loopbackUDPSocket(plan.sourcePort, plan.sourceAddress)),
        audio_(loopbackUDPSocket(0, plan.sourceAddress)),
        videoDestination_(loopbackAddress(plan.videoPort)),
        audioDestination_(loopbackAddress(plan.audioPort)),
        received_(kLargestDatagram) {
    // encoder_ stays null without stereo audio, and run() takes that as the sign to skip audio.
    if (plan.stereoAudio) encoder_ = std::make_unique<SineEncoder>();
  }

  std::uint64_t run() {
    start_ = Clock::now();
    double nextReport = 1;
    // Streaming goes on while closedByHost() is true, even if the link is no longer open. The
    // linger loop below makes no such exception.
    while (control_.open() || control_.closedByHost()) {
      const double now = elapsed();
      if (now >= plan_.seconds) break;
      while (frameDue() <= now && frameDue() < plan_.seconds) sendFrame();
      while (encoder_ && audioDue() <= now && audioDue() < plan_.seconds) sendAudio();
      for (; nextReport <= now; nextReport += 1) emit("sent-frames " + std::to_string(framesSent_));
      control_.tick(now);
      // The wait ends at the earliest of the next frame, the next report and the end of the
      // stream, so none of them is overslept.
      double wake = std::min({frameDue(), nextReport, plan_.seconds});
      if (encoder_) wake = std::min(wake, audioDue());
      serve(wake - now);
    }
    emit("streamed " + std::to_string(framesSent_));
    // Linger time counts from the actual end of streaming, even if that came before plan_.seconds.
    const double lingerEnd = elapsed() + plan_.linger;
    while (control_.open()) {
      const double now = elapsed();
      if (now >= lingerEnd) break;
      control_.tick(now);
      serve(lingerEnd - now);
    }
    return framesSent_;
  }

 private:
  double elapsed() const { return std::chrono::duration<double>(Clock::now() - start_).count(); }
  // Dividing the count, rather than adding up intervals, keeps rounding errors from growing. The
  // first frame is due at 0.
  double frameDue() const { return static_cast<double>(framesSent_) / plan_.framesPerSecond; }
  double audioDue() const { return static_cast<double>(audioSent_) * kAudioPacketMicros / 1e6; }

  void sendFrame() {
    // The count goes up before use, so frame IDs start at 1 and the first timestamp at 30 frames
    // per second is 1,000,000 + 33,333. Multiplying before the integer division keeps the error
    // below one microsecond.
    const auto frameID = static_cast<std::uint32_t>(++framesSent_);
    const std::uint64_t timestamp =
        kFirstTimestampMicros + framesSent_ * 1'000'000 / static_cast<std::uint64_t>(plan_.framesPerSecond);
    // Must be read before video() runs: the advance of the sequence number tells how many of the
    // datagrams carry data, which the returned list alone does not.
    const std::uint32_t firstSequence = sender_.nextVideoSequence;
    const auto datagrams = sender_.video(plan_.sample->accessUnit, frameID, timestamp, 1);
    // Each block's data shards come first, then its parity shards.
    std::size_t dataLeft = sender_.nextVideoSequence - firstSequence;
    // index walks the flat list block by block. With 23 data datagrams the blocks are 10 + 2, 10 +
    // 2 and 3 + 2, so the last block is short on data but still has its parity.
    std::size_t index = 0;
    while (dataLeft > 0 && index < datagrams.size()) {
      const std::size_t dataInBlock = std::min<std::size_t>(dataLeft, kDataShards);
      for (std::size_t k = 0; k < dataInBlock; ++k) {
        ++dataDatagrams_;
        // The counter runs on across frames and skips parity: a value of 50 drops data datagrams
        // 50, 100 and so on. Testing for 0 first avoids a division by zero. A dropped datagram
        // still advances index, or the blocks would lose step.
        const bool dropped = plan_.lossEvery > 0 && dataDatagrams_ % static_cast<std::uint64_t>(plan_.lossEvery) == 0;
        if (!dropped) sendDatagram(video_.get(), datagrams[index], videoDestination_);
        ++index;
      }
      for (int k = 0; k < kParityShards && index < datagrams.size(); ++k)
        sendDatagram(video_.get(), datagrams[index++], videoDestination_);
      dataLeft -= dataInBlock;
    }
  }

  void sendAudio() {
    ++audioSent_;
    const auto packet = encoder_->next();
    const std::uint64_t timestamp = kFirstTimestampMicros + audioSent_ * kAudioPacketMicros;
    // With a fixed source port audio leaves through the video socket, so both kinds of media share
    // that port.
    for (const auto& datagram : sender_.audio(packet, kAudioSamplesPerChannel, timestamp))
      sendDatagram(plan_.sourcePort != 0 ? video_.get() : audio_.get(), datagram, audioDestination_);
  }

  // Waits up to `seconds` for feedback or control events and handles them.
  void serve(double seconds) {
    // A due time already past gives a negative wait, which becomes 0 and turns the poll into a
    // quick look.
    const double wait = std::clamp(seconds, 0.0, kLongestWait);
    std::array<pollfd, 2> fds{pollfd{video_.get(), POLLIN, 0}, pollfd{control_.descriptor(), POLLIN, 0}};
    // A negative control descriptor is left out, and only the video socket is polled.
    const nfds_t count = fds[1].fd >= 0 ? 2 : 1;
    const auto nanos = static_cast<long>(wait * 1e9);
    const timespec timeout{nanos / 1'000'000'000, nanos % 1'000'000'000};
    // A timeout, an error and an interrupting signal all just return, and the caller's loop works
    // out a new wait.
    if (::ppoll(fds.data(), count, &timeout, nullptr) <= 0) return;
    if (fds[0].revents != 0) drainFeedback();
    if (count == 2 && fds[1].revents != 0) control_.readable();
  }

  // Reads until nothing is left, so a burst of feedback is handled in one go. MSG_DONTWAIT matters
  // because the socket itself is blocking, and without it the last read would stall the stream.
  void drainFeedback() {
    for (;;) {
      sockaddr_in from{};
      socklen_t fromLength = sizeof from;
      const auto size = ::recvfrom(video_.get(), received_.data(), received_.size(), MSG_DONTWAIT,
                                   reinterpret_cast<sockaddr*>(&from), &fromLength);
      if (size < 0) return;  // drained (or an error report that carries no datagram)
      if (fromLength != sizeof from || from.sin_family != AF_INET) continue;
      handleFeedback(core::ByteView(received_.data(), static_cast<std::size_t>(size)), from);
    }
  }

  // The checks run from the outside in: opening, user exit, header and token, then type. A
  // datagram that fails to open or has the wrong header or token is dropped without an event line.
  void handleFeedback(core::ByteView datagram, const sockaddr_in& from) {
    core::ByteView message = datagram;
    if (plan_.sealedFeedback) {
      try {
        core::ZYLPacketOpener::open(datagram, plan_.key, kFeedbackChannel, opened_);
      } catch (const std::exception&) {
        return;
      }
      // Now a view of opened_, which the next sealed datagram reuses, so it must not be kept after
      // this call.
      message = opened_;
    }
    if (core::ZYLSessionControl::isUserExit(message, plan_.token)) {
      emit("user-exit");
      return;
    }
    // The size test comes first so that the reads of the version byte and token behind it stay
    // inside the message.
    if (message.size() < core::ZYLFeedback::headerSize || !core::hasMagic(message, "ZFB2") || message[4] != 2 ||
        core::u64(message, 8) != plan_.token)
      return;
    const std::uint8_t type = message[5];
    auto sized = [&](std::size_t size) { return message.size() == size; };
    auto field = [&](std::size_t at) { return std::to_string(core::u32(message, at)); };
    // Each branch wants the exact size before it reads fields. A known type with another size
    // falls to the last branch, so a type 3 message of 40 bytes prints "feedback 3" rather than
    // "idr".
    if (type == 1 && sized(32)) {
      emit("ping");
      answerPing(message, from);
    } else if (type == 3 && sized(32)) {
      emit("idr " + field(16));
    } else if (type == 5 && sized(40)) {
      emit("network " + field(16) + " " + field(20) + " " + field(24));
    } else if (type == 6 && sized(40)) {
      emit("audio-sync");
    } else if ((type == 7 || type == 8) && sized(32)) {
      emit(std::string(type == 7 ? "timing startup " : "timing recovery ") + field(16));
    } else if (type == 9 && sized(48)) {
      emit("performance " + field(16) + " " + field(20) + " " + field(28));
    } else if (type == 10 && sized(32)) {
      emit("invalidation " + field(16) + " " + field(20));
    } else {
      emit("feedback " + std::to_string(type));
      // What an input datagram carries, for tests of what the player sends.
      if (type == 4) {
        // The input line is an addition: the "feedback 4" line has already gone out, and it stands
        // alone if the fields cannot be read.
        if (const auto input = core::ZYLInputFields::read(message)) {
          emit("input " + std::to_string(input->kind) + " " + std::to_string(input->action) + " " +
               std::to_string(input->code) + " " + std::to_string(input->valueX) + " " +
               std::to_string(input->valueY) + " " + std::to_string(message[6]));
        }
      }
    }
  }

  // A host with a key seals its pong on channel 4; a plain host has no key
  // and answers with the ping itself, turned into a pong.
  void answerPing(core::ByteView ping, const sockaddr_in& from) {
    // The caller has checked for 32 bytes, so these eight bytes at offset 24 are the last of the
    // ping.
    const std::uint64_t pingTime = core::u64(ping, 24);
    if (!plan_.key.empty()) {
      sendDatagram(video_.get(), sender_.pong(pingTime), from);
      return;
    }
    // Copied because the ping is a read-only view. Bytes 24 to 31 stay as they came, which hands
    // the player its own time back, and bytes 16 to 23 are cleared.
    core::Bytes pong(ping.begin(), ping.end());
    pong[5] = 2;
    std::fill(pong.begin() + 16, pong.begin() + 24, std::uint8_t{0});
    sendDatagram(video_.get(), pong, from);
  }

  const StreamPlan& plan_;
  ControlLink& control_;
  HostMediaSender sender_;
  platform::UniqueFd video_;
  platform::UniqueFd audio_;
  sockaddr_in videoDestination_;
  sockaddr_in audioDestination_;
  std::unique_ptr<SineEncoder> encoder_;
  std::vector<std::uint8_t> received_;
  std::vector<std::uint8_t> opened_;
  Clock::time_point start_;
  std::uint64_t framesSent_ = 0;
  std::uint64_t audioSent_ = 0;
  std::uint64_t dataDatagrams_ = 0;
};

}  // namespace

// The HostStream is a temporary that lasts for this one call, so counters and sequence numbers
// start afresh with each run.
std::uint64_t runStream(const StreamPlan& plan, ControlLink& control) { return HostStream(plan, control).run(); }

}  // namespace zyl::test
