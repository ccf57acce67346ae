/*
 * Plays the receiving end of a stream against a host on loopback and counts what comes out of it.
 * Control calls go straight to the TLS connection on the caller's thread, while run owns the media
 * path: receive, open, undo the parity blocks, reassemble, decode, count. Both sides share the
 * counters, the host's address and the feedback sequence under lock_. The key and the options are
 * read without that lock, so they have to be settled before receiveMedia. Feedback can leave only
 * after a video datagram has shown where the host sends from.
 */
#include "stream-host/engine/tests/helpers/loopback_player.hpp"

#include <arpa/inet.h>
#include <opus.h>
#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <map>
#include <stdexcept>

#include "platform/clock.hpp"
#include "stream-core/protocol/feedback.hpp"
#include "stream-core/protocol/media_datagram.hpp"
#include "stream-core/receiver/fec_receiver.hpp"
#include "stream-core/receiver/video_decoder.hpp"
#include "stream-core/security/packet_opener.hpp"
#include "stream-core/security/packet_sealer.hpp"

namespace zyl::host::session_test {
namespace {

using namespace std::chrono_literals;

// Binds to port 0, so the kernel picks a free port and parallel tests don't collide; the choice is
// read back into `port`.
platform::UniqueFd loopbackSocket(std::uint16_t& port) {
  platform::UniqueFd socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!socket) throw std::runtime_error("no UDP socket");
  // Asks for 4 MiB so that bursts survive while the media thread is busy decoding. The result
  // isn't checked: a smaller buffer still leaves a working socket.
  const int buffer = 4 << 20;
  ::setsockopt(socket.get(), SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    throw std::runtime_error("no loopback port");
  socklen_t length = sizeof address;
  ::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  return socket;
}

// High byte first: 1200 is 0x04B0 and goes out as 04, B0.
void put16(core::Bytes& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value));
}

std::uint64_t nowMicros() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(platform::monotonicNow()).count());
}

// Takes both start codes, 00 00 01 and 00 00 00 01. The size test comes first because it is what
// makes frame[3] readable.
bool startsAnnexB(const core::Bytes& frame) {
  return frame.size() > 4 && frame[0] == 0 && frame[1] == 0 && (frame[2] == 1 || (frame[2] == 0 && frame[3] == 1));
}

// Frames being put together from their fragments.
struct Assembly {
  // Keyed by fragment index: a duplicate overwrites itself instead of counting twice, and
  // iteration gives stream order whatever the arrival order.
  std::map<std::uint16_t, core::Bytes> fragments;
  std::uint16_t count = 0;
  bool keyFrame = false;
  std::uint64_t timestamp = 0;
};

}  // namespace

LoopbackPlayer::LoopbackPlayer(std::shared_ptr<ZYLTLSParameters> parameters, std::uint16_t port)
    : connection_(std::make_unique<ZYLTLSConnection>("127.0.0.1", port, std::move(parameters))),
      video_(loopbackSocket(videoPort_)),
      audio_(loopbackSocket(audioPort_)) {
  connection_->start(15s);
}

void LoopbackPlayer::readAnnouncement() {
  // 21 bytes: four letters, one flag and a 16-byte key. Only flag 1 means sealed media; with any
  // other value run takes datagrams as they are.
  const auto announcement = read(21);
  if (announcement[0] != 'Z' || announcement[1] != 'K' || announcement[2] != 'E' || announcement[3] != 'Y')
    throw std::runtime_error("no key announcement");
  sealed_ = announcement[4] == 1;
  key_.assign(announcement.begin() + 5, announcement.end());
}

LoopbackPlayer::~LoopbackPlayer() {
  // Assigning an empty jthread requests a stop and joins, so no media work is running when the
  // connection is cancelled.
  media_ = {};
  connection_->cancel();
}

core::Bytes LoopbackPlayer::capability(std::uint64_t token, std::uint16_t flags, std::uint16_t version,
                                       std::optional<std::pair<std::uint16_t, std::uint16_t>> ports) const {
  // The size adds up to 4 + 4×2 + 8 + 2 = 22 bytes, and the extra field of version 3 makes it 24.
  core::Bytes record{'Z', 'C', 'A', 'P'};
  put16(record, version);
  put16(record, flags);
  put16(record, ports ? ports->first : videoPort_);
  put16(record, 1200);
  for (int shift = 56; shift >= 0; shift -= 8) record.push_back(static_cast<std::uint8_t>(token >> shift));
  put16(record, ports ? ports->second : audioPort_);
  if (version == 3) put16(record, 1);
  return record;
}

void LoopbackPlayer::send(core::ByteView bytes) { connection_->send(bytes, 6s); }

core::Bytes LoopbackPlayer::read(std::int64_t count) { return connection_->readDesktopFrameBytes(count); }

// Control bytes that arrive meanwhile are read one at a time and dropped, so a test has to read
// what it needs first.
bool LoopbackPlayer::closedByHost() {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < deadline) {
    try {
      connection_->readDesktopFrameBytes(1);
    } catch (const std::exception&) {
      return true;  // closed, or six quiet seconds: asked again until the deadline
    }
  }
  return false;
}

void LoopbackPlayer::hangUp() { connection_->cancel(); }

// Call readAnnouncement, ignoreLoss and observe before this, since the new thread reads what they
// set without a lock.
void LoopbackPlayer::receiveMedia(std::uint64_t token, std::uint8_t codec, int width, int height) {
  media_ = std::jthread(
      [this, token, codec, width, height](std::stop_token stop) { run(stop, token, codec, width, height); });
}

LoopbackPlayer::Counts LoopbackPlayer::counts() const {
  std::lock_guard lock(lock_);
  return counts_;
}

// Callable from the test's thread and the media thread alike: each call takes its own sequence
// number under the lock, starting at 1. Before the first video datagram there is no address, and
// the call returns without sending. The caller must not hold lock_, which isn't recursive.
void LoopbackPlayer::sendFeedback(core::ByteView plaintext) {
  std::optional<sockaddr_in> host;
  std::uint64_t sequence;
  {
    std::lock_guard lock(lock_);
    host = host_;
    sequence = ++feedbackSequence_;
  }
  if (!host) return;
  const auto sealed = core::ZYLPacketSealer::seal(plaintext, key_, 3, sequence);
  ::sendto(video_.get(), sealed.data(), sealed.size(), 0, reinterpret_cast<const sockaddr*>(&*host), sizeof *host);
}

void LoopbackPlayer::run(std::stop_token stop, std::uint64_t token, std::uint8_t codec, int width, int height) {
  core::ZYLVideoDecoder decoder(codec, width, height, false, false, std::nullopt,
                                [this](platform::PixelBuffer picture, std::uint64_t timestamp) {
                                  // The observer runs before the lock is taken, so it may call
                                  // counts() without deadlocking.
                                  if (observers_.picture) observers_.picture(picture, timestamp, nowMicros());
                                  std::lock_guard lock(lock_);
                                  ++counts_.framesDecoded;
                                });
  int opusError = 0;
  std::unique_ptr<OpusDecoder, void (*)(OpusDecoder*)> opus(opus_decoder_create(48'000, 2, &opusError),
                                                           opus_decoder_destroy);
  // One receiver per stream, so video and audio blocks are never mixed.
  core::ZYLFECReceiver videoBlocks;
  core::ZYLFECReceiver audioBlocks;
  std::map<std::uint32_t, Assembly> assembling;
  std::optional<std::uint32_t> lastComplete;
  bool awaitingKeyFrame = false;  // a frame was lost: nothing decodes until a key frame
  std::uint64_t recoveryAsked = 0;
  core::Bytes buffer(65'536);
  // 5760 samples per channel are 120 ms at 48 kHz, the longest Opus packet, times two channels.
  std::vector<float> pcm(5760 * 2);

  const auto requestRecovery = [&](std::uint32_t after) {
    sendFeedback(core::ZYLFeedback::requestIDR(token, after, nowMicros()));
    recoveryAsked = nowMicros();
    std::lock_guard lock(lock_);
    ++counts_.recoveryRequests;
  };
  // Runs once a frame has all its fragments. Frames dropped while waiting for a key frame still
  // count as complete; only their decoding is left out.
  const auto finish = [&](std::uint32_t frameID, Assembly& frame) {
    if (observers_.frameComplete) observers_.frameComplete(frame.timestamp, nowMicros());
    core::Bytes whole;
    for (const auto& [index, piece] : frame.fragments) whole.insert(whole.end(), piece.begin(), piece.end());
    // A gap shows only when a later frame completes: after 7, frame 9 is skipped-to because 9 is
    // not 7 + 1. The first frame has no predecessor and never counts as a gap, and a key frame
    // after a gap needs no recovery.
    const bool skipped = lastComplete && frameID != *lastComplete + 1;
    lastComplete = frameID;
    if (skipped && !frame.keyFrame && !awaitingKeyFrame && asksForRecovery_) {
      awaitingKeyFrame = true;
      requestRecovery(frameID);
    }
    bool corrupt = !startsAnnexB(whole);
    if (!corrupt && (!awaitingKeyFrame || frame.keyFrame)) {
      if (awaitingKeyFrame && recoveryAsked != 0) {
        // At least 1, so a key frame within the same microsecond isn't reported as taking no time.
        const auto took = static_cast<std::uint32_t>(std::max<std::uint64_t>(nowMicros() - recoveryAsked, 1));
        sendFeedback(core::ZYLFeedback::timing(token, true, took, nowMicros()));
        std::lock_guard lock(lock_);
        ++counts_.recoveries;
      }
      awaitingKeyFrame = false;
      try {
        // lock_ is free here because the picture callback takes it.
        decoder.decode(whole, frame.timestamp);
      } catch (const std::exception&) {
        corrupt = true;
      }
    }
    std::lock_guard lock(lock_);
    ++counts_.framesComplete;
    if (corrupt) ++counts_.framesCorrupt;
    if (frame.keyFrame) ++counts_.keyFrames;
  };

  while (!stop.stop_requested()) {
    pollfd sockets[2] = {{video_.get(), POLLIN, 0}, {audio_.get(), POLLIN, 0}};
    // The 50 ms limit lets the loop notice a stop request on silent sockets. A quiet round is also
    // where an unanswered key frame request is repeated, once more than 500 ms have passed since
    // the last one.
    if (::poll(sockets, 2, 50) <= 0) {
      if (awaitingKeyFrame && nowMicros() - recoveryAsked > 500'000 && lastComplete) requestRecovery(*lastComplete);
      continue;
    }
    for (int which = 0; which < 2; ++which) {
      if ((sockets[which].revents & POLLIN) == 0) continue;
      sockaddr_in source{};
      socklen_t length = sizeof source;
      // Non-blocking even after poll, so a datagram that vanished in between can't hang the
      // thread.
      const auto received = ::recvfrom(sockets[which].fd, buffer.data(), buffer.size(), MSG_DONTWAIT,
                                       reinterpret_cast<sockaddr*>(&source), &length);
      if (received <= 0) continue;
      const core::ByteView datagram(buffer.data(), static_cast<std::size_t>(received));
      core::Bytes payload;
      if (sealed_) {
        try {
          // Stream number 1 is video and 2 is audio, while sendFeedback seals with 3 under the
          // same key.
          payload = core::ZYLPacketOpener::open(datagram, key_, which == 0 ? 1 : 2).plaintext;
        } catch (const std::exception&) {
          continue;  // keep-alives of another kind, or damaged
        }
      } else {
        payload.assign(datagram.begin(), datagram.end());
      }
      if (which == 0) {
        {
          std::lock_guard lock(lock_);
          // Stored after opening but before parsing, so a keep-alive that opens is enough to make
          // feedback possible.
          host_ = source;
        }
        std::vector<core::ZYLMediaDatagram> packets;
        try {
          packets = videoBlocks.mediaPackets(payload, token, core::ZYLMediaStream::video);
        } catch (const std::exception&) {
          continue;  // a keep-alive
        }
        // One datagram can give several packets when parity rebuilds lost ones. With a count of 3,
        // fragments 2, 0, 2, 1 give sizes 1, 2, 2, 3, and the last one finishes the frame. The
        // entry is erased only afterwards because `frame` refers into the map. Beyond 64
        // unfinished frames the lowest numbers are dropped, so losses can't pile up.
        for (auto& packet : packets) {
          auto& frame = assembling[packet.frameID];
          frame.count = packet.fragmentCount;
          frame.keyFrame = packet.isKeyFrame();
          frame.timestamp = packet.timestampMicros;
          frame.fragments[packet.fragmentIndex] = std::move(packet.payload);
          if (frame.fragments.size() == frame.count) {
            finish(packet.frameID, frame);
            assembling.erase(packet.frameID);
          }
        }
        while (assembling.size() > 64) assembling.erase(assembling.begin());
      } else {
        std::vector<core::ZYLMediaDatagram> packets;
        try {
          packets = audioBlocks.mediaPackets(payload, token, core::ZYLMediaStream::audio);
        } catch (const std::exception&) {
          continue;
        }
        for (const auto& packet : packets) {
          const int samples = opus_decode_float(opus.get(), packet.payload.data(),
                                                static_cast<opus_int32>(packet.payload.size()), pcm.data(), 5760, 0);
          // Opus returns a negative code for a packet it can't decode, which leaves the count
          // alone.
          if (samples > 0) {
            std::lock_guard lock(lock_);
            ++counts_.audioPackets;
          }
        }
      }
    }
  }
}

}  // namespace zyl::host::session_test
