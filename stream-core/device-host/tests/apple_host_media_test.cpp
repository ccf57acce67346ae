// The host session's datagrams as the player receives them on loopback:
// fragment sizes, numbering and its wrap, sealing in clear and encrypted
// streams, refusals that leave the counters alone, and failed sends.
#include <cerrno>
#include <limits>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/signpost.hpp"
#include "stream-core/device-host/tests/host_session_fixture.hpp"
#include "stream-core/protocol/keep_alive.hpp"
#include "stream-core/protocol/protocol_error.hpp"

namespace zyl::core::host_session_test {
namespace {

// The channel numbers used throughout: 1 is video media and keep-alives, 2 is audio, 4 is pongs.
// Channels 1 and 4 both arrive at the `video` socket, channel 2 at `audio`.
class DeviceHostMedia : public HostSessionTest {};

// The first four cases sit on either side of a fragment boundary. The fifth leaves a partial last
// fragment: 5000 sealed bytes are 3 × 1328 = 3984 and 1016 more, so 4 datagrams.
TEST_F(DeviceHostMedia, FramesAreCutToTheReceiversDatagramWithOrWithoutSealing) {
  struct Case {
    bool encrypted;
    std::size_t frame;
    std::size_t datagrams;
  };
  // 1400 − 40 header − 32 sealing = 1328 payload bytes; 1360 in the clear.
  const Case cases[] = {{true, 1328, 1}, {true, 1329, 2}, {false, 1360, 1}, {false, 1361, 2}, {true, 5000, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.frame) + (c.encrypted ? " sealed" : " clear"));
    // A new session for each case starts the counters afresh; the checks on packet 0, frame 0 and
    // seal 1 depend on it.
    session = ZYLAppleHostSession::create(identity, peers.clientStore);
    run(c.encrypted);
    const Bytes frame = frameOf(c.frame);
    session->sendVideo(frame, 123'456, true);
    Bytes joined;
    for (std::size_t index = 0; index < c.datagrams; ++index) {
      const auto datagram = receive(video);
      ASSERT_TRUE(datagram);
      EXPECT_LE(datagram->size(), 1400u);
      std::uint64_t sealSequence = 0;
      const auto media = this->media(*datagram, 1, c.encrypted, &sealSequence);
      EXPECT_EQ(media.packetSequence, index);
      EXPECT_EQ(media.frameID, 0u);
      EXPECT_EQ(media.fragmentIndex, index);
      EXPECT_EQ(media.fragmentCount, c.datagrams);
      EXPECT_EQ(media.timestampMicros, 123'456u);
      EXPECT_TRUE(media.isKeyFrame());
      if (c.encrypted) {
        // Sealing sequences start at 1 while packet sequences start at 0, hence the offset.
        EXPECT_EQ(sealSequence, index + 1);
      }
      // Joined in the order received, so a fragment that is swapped, lost or cut wrongly shows in
      // the comparison with the whole frame.
      joined.insert(joined.end(), media.payload.begin(), media.payload.end());
    }
    EXPECT_EQ(joined, frame);
    EXPECT_FALSE(receive(video, std::chrono::milliseconds(50))) << "no more than the fragments";
  }
}

TEST_F(DeviceHostMedia, RefusedFramesNumberNothing) {
  run(true);
  // Seven different values, so that a change to any one of them, or a swap, breaks the comparison.
  const Testing::Counters before{7, 3, 5, 2, 9, 4, 1};
  Testing::setCounters(*session, before);
  // 8193 fragments of 1328 bytes, and an empty frame.
  for (const std::size_t size : {std::size_t{8193} * 1328, std::size_t{0}}) {
    EXPECT_THROW(session->sendVideo(frameOf(size), 0, false), ZYLProtocolError) << size;
    EXPECT_EQ(Testing::counters(*session), before);
  }
  EXPECT_FALSE(receive(video, std::chrono::milliseconds(50)));
  // The largest frame still goes.
  session->sendVideo(frameOf(std::size_t{8192} * 1328), 0, false);
  // One number for each fragment, counted on from 7: the refused frames before it used none.
  EXPECT_EQ(Testing::counters(*session).packetSequence, 7u + 8192u);
}

// A clear frame of 2000 bytes is cut into 1360 and 640, so its two packets straddle the wrap while
// sharing one frame id. An audio frame of 100 bytes fits one datagram, so two frames are needed to
// see the audio numbers wrap.
TEST_F(DeviceHostMedia, SequencesAndFrameIdsWrapAround) {
  run(false);
  const auto last = std::numeric_limits<std::uint32_t>::max();
  // The first four counters start at the largest 32-bit value, so the next step of each must give
  // 0.
  Testing::setCounters(*session, {last, last, last, last, 0, 0, 0});
  session->sendVideo(frameOf(2000), 1, false);
  session->sendAudio(frameOf(100), 2, 960);
  session->sendAudio(frameOf(100), 3, 960);
  const auto first = media(*receive(video), 1, false);
  const auto second = media(*receive(video), 1, false);
  EXPECT_EQ(first.packetSequence, last);
  EXPECT_EQ(second.packetSequence, 0u);
  EXPECT_EQ(first.frameID, last);
  EXPECT_EQ(second.frameID, last);
  const auto audioFirst = media(*receive(audio), 2, false);
  const auto audioSecond = media(*receive(audio), 2, false);
  EXPECT_EQ(audioFirst.stream, ZYLMediaStream::audio);
  EXPECT_EQ(audioFirst.audioSamplesPerChannel, 960);
  EXPECT_EQ(audioFirst.packetSequence, last);
  EXPECT_EQ(audioSecond.packetSequence, 0u);
  EXPECT_EQ(audioSecond.frameID, 0u);
  // The id moves once per frame, not per fragment: a single video frame took it from the largest
  // value to 0.
  EXPECT_EQ(Testing::counters(*session).frameID, 0u);
}

TEST_F(DeviceHostMedia, AClearStreamStillSealsItsKeepAlivesAndPongs) {
  run(false);
  const Bytes keepAlive = ZYLKeepAlive(kToken).encoded();
  // The sends are interleaved on purpose: keep-alive, clear video, pong, keep-alive. The reads
  // below must follow the same order, as all four come through one socket.
  Testing::send(*session, keepAlive, 1, kToken);
  session->sendVideo(frameOf(500), 9, false);
  const Bytes pong = frameOf(32);
  Testing::send(*session, pong, 4, kToken);
  Testing::send(*session, keepAlive, 1, kToken);

  const auto sealedKeepAlive = ZYLPacketOpener::open(*receive(video), key, 1);
  EXPECT_EQ(sealedKeepAlive.sequence, 1u) << "the first sealed datagram of channel 1";
  EXPECT_EQ(sealedKeepAlive.plaintext, keepAlive);
  EXPECT_EQ(media(*receive(video), 1, false).payload, frameOf(500)) << "media goes out in the clear";
  // Channel 4 counts for itself, so the pong is also sequence 1 although a keep-alive was sealed
  // before it.
  const auto sealedPong = ZYLPacketOpener::open(*receive(video), key, 4);
  EXPECT_EQ(sealedPong.sequence, 1u);
  EXPECT_EQ(sealedPong.plaintext, pong);
  // The second keep-alive is 2: neither the clear video frame nor the pong used a sequence of
  // channel 1.
  EXPECT_EQ(ZYLPacketOpener::open(*receive(video), key, 1).sequence, 2u);
}

TEST_F(DeviceHostMedia, ASealingCounterAtItsEndStopsThatChannelOnly) {
  run(true);
  // The counter is unsigned 64-bit, but its end is the largest signed value, so half the range is
  // never used.
  const auto end = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  // The fifth counter is the sealing sequence of channel 1; audio seals with another one, still at
  // 0, and so goes on.
  Testing::setCounters(*session, {0, 0, 0, 0, end, 0, 0});
  EXPECT_EQ(hostError([&] { session->sendVideo(frameOf(10), 0, false); }), ZYLAppleHostError::Case::streamStopped);
  EXPECT_FALSE(receive(video, std::chrono::milliseconds(50)));
  session->sendAudio(frameOf(10), 0, 960);
  EXPECT_TRUE(receive(audio));
  // The refusal reports streamStopped, yet the session itself must still be running.
  EXPECT_TRUE(Testing::running(*session));
}

TEST_F(DeviceHostMedia, AFailedKernelSendIsCountedAndTheSessionGoesOn) {
  run(true);
  std::vector<std::string> events;
  // Collects each signpost as one line, subsystem/category name message, for as long as the test
  // runs, so that a whole event can be compared at once.
  const platform::signpost::ScopedHandler signposts(
      [&](std::string_view subsystem, std::string_view category, std::string_view name, std::string_view message) {
        events.push_back(std::string(subsystem) + "/" + std::string(category) + " " + std::string(name) + " " +
                         std::string(message));
      });
  struct Case {
    const char* name;
    ssize_t result;
    int error;
    const char* event;
  };
  // Two ways to lose a datagram: an error from the call, and a count smaller than the datagram
  // without an error. The 11 in the first event is EAGAIN's value on Linux, so the expected text
  // is tied to that platform.
  const Case cases[] = {
      {"full buffer", -1, EAGAIN, "com.zyl.stream.apple/HostVideo MediaSendDrop channel=1 errno=11"},
      {"short send", 10, 0, "com.zyl.stream.apple/HostVideo MediaSendDrop channel=1 errno=0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Emptied for each case, so the comparison below also proves that one failed send gives
    // exactly one event.
    events.clear();
    // Stands in for the kernel call. It sets errno itself, since the event reports that value,
    // even the 0 of the short send.
    Testing::setSendTo(*session, [&c](int, const void*, std::size_t, int, const sockaddr*, socklen_t) {
      errno = c.error;
      return c.result;
    });
    // The caller sees the same error as for a stopped stream; only the check on `running` below
    // tells a dropped datagram from a real stop.
    EXPECT_EQ(hostError([&] { session->sendVideo(frameOf(10), 0, false); }), ZYLAppleHostError::Case::streamStopped);
    EXPECT_EQ(events, std::vector<std::string>{c.event});
    EXPECT_TRUE(Testing::running(*session)) << "a dropped datagram does not end the stream";
  }
  // The real call is put back so that the next frame reaches the receiver and its number can be
  // read.
  Testing::setSendTo(*session, ::sendto);
  session->sendVideo(frameOf(10), 0, false);
  // The two dropped frames took 0 and 1, so the receiver can see the gap.
  EXPECT_EQ(media(*receive(video), 1, true).packetSequence, 2u) << "the dropped frames' numbers stay used";
}

TEST_F(DeviceHostMedia, NothingIsSentBeforeTheHandshakeAfterACloseOrForAnOldAttempt) {
  // The handshake is done by `run`, so both calls before it must be refused.
  EXPECT_EQ(hostError([&] { session->sendVideo(frameOf(10), 0, false); }), ZYLAppleHostError::Case::streamStopped);
  EXPECT_EQ(hostError([&] { session->sendAudio(frameOf(10), 0, 960); }), ZYLAppleHostError::Case::streamStopped);
  run(true);
  const Bytes keepAlive = ZYLKeepAlive(kToken).encoded();
  // A token other than the current one marks an attempt that is over; the session is running here,
  // so the token alone causes the refusal.
  EXPECT_EQ(hostError([&] { Testing::send(*session, keepAlive, 1, kToken + 1); }),
            ZYLAppleHostError::Case::streamStopped);
  session->stopLocal();
  EXPECT_EQ(hostError([&] { session->sendVideo(frameOf(10), 0, false); }), ZYLAppleHostError::Case::streamStopped);
  // One check at the end covers every refused call that could have reached this socket.
  EXPECT_FALSE(receive(video, std::chrono::milliseconds(50)));
}

// A request is a flag rather than a count: the first consume clears both requests, the second
// finds nothing.
TEST_F(DeviceHostMedia, KeyFrameRequestsBeforeTheNextFrameAskForOneKeyFrame) {
  run(true);
  Testing::requestKeyFrame(*session);
  Testing::requestKeyFrame(*session);
  EXPECT_TRUE(session->consumeKeyFrameRequest());
  EXPECT_FALSE(session->consumeKeyFrameRequest());
}

// Four encoder-like threads at once: the datagrams captured at the kernel
// call, in the order the session sent them.
TEST_F(DeviceHostMedia, ConcurrentSendersKeepEachFramesFragmentsConsecutive) {
  run(true);
  std::vector<std::pair<std::uint8_t, Bytes>> sent;  // guarded by the session's lock
  Testing::setSendTo(*session, [&](int, const void* bytes, std::size_t length, int, const sockaddr* to, socklen_t) {
    const auto* address = reinterpret_cast<const sockaddr_in*>(to);
    // The destination port tells the channels apart, as the sealed bytes do not show it before
    // they are opened.
    const std::uint8_t channel = address->sin_port == addressOf(audio).sin_port ? 2 : 1;
    const auto* begin = static_cast<const std::uint8_t*>(bytes);
    sent.emplace_back(channel, Bytes(begin, begin + length));
    // The full length must be returned; a smaller count would be taken for a dropped datagram and
    // make the send throw.
    return static_cast<ssize_t>(length);
  });
  constexpr int kFrames = 40;
  std::vector<std::jthread> encoders;
  for (int thread = 0; thread < 4; ++thread) {
    encoders.emplace_back([this, thread] {
      for (int frame = 0; frame < kFrames; ++frame) {
        // Sizes run from 3000 to 3003 bytes. Sealed, each is 2 × 1328 = 2656 and a rest of 344 to
        // 347, so every video frame makes three fragments.
        session->sendVideo(frameOf(3000 + static_cast<std::size_t>(thread)), static_cast<std::uint64_t>(frame), false);
        session->sendAudio(frameOf(200), static_cast<std::uint64_t>(frame), 960);
      }
    });
  }
  // Destroying the jthreads joins them, so `sent` is complete and can be read below without a
  // lock.
  encoders.clear();
  std::map<std::uint32_t, std::vector<std::uint32_t>> fragments;  // frame id → packet sequences
  std::uint64_t lastVideoSeal = 0;
  std::uint64_t lastAudioSeal = 0;
  std::size_t audioPackets = 0;
  for (const auto& [channel, datagram] : sent) {
    std::uint64_t seal = 0;
    const auto packet = media(datagram, channel, true, &seal);
    std::uint64_t& last = channel == 1 ? lastVideoSeal : lastAudioSeal;
    // Both counts start from 0, so the first seal must be 1. A gap or a swap within a channel
    // fails here, while the two channels may interleave freely.
    EXPECT_EQ(seal, last + 1) << "each channel seals in sending order";
    last = seal;
    if (channel == 2) {
      ++audioPackets;
      continue;
    }
    fragments[packet.frameID].push_back(packet.packetSequence);
  }
  EXPECT_EQ(audioPackets, 4u * kFrames);
  // 4 threads × 40 frames give 160 separate ids; a frame id handed out twice would leave fewer
  // entries.
  ASSERT_EQ(fragments.size(), 4u * kFrames);
  for (const auto& [frame, sequences] : fragments) {
    ASSERT_EQ(sequences.size(), 3u) << frame;
    // Sequences were stored in sending order, so a fragment of another thread's frame slipping in
    // between would break the run of three.
    EXPECT_EQ(sequences[1], sequences[0] + 1) << frame;
    EXPECT_EQ(sequences[2], sequences[0] + 2) << frame;
  }
}

}  // namespace
}  // namespace zyl::core::host_session_test
