#include <gtest/gtest.h>

#include <numeric>
#include <stdexcept>

#include "stream-core/protocol/keep_alive.hpp"
#include "stream-core/protocol/key_announcement.hpp"
#include "stream-core/protocol/media_datagram.hpp"
#include "stream-core/protocol/media_packetizer.hpp"
#include "stream-core/protocol/tests/support/protocol_test_support.hpp"

namespace zyl::core {
namespace {

using test::ascii;
using test::protocolErrorOf;
using test::toHex;
using Case = ZYLProtocolError::Case;

constexpr std::uint64_t kToken = 0x0A0B0C0D0E0F1011;

// A datagram written field by field, independently of the packetizer.
struct Wire {
  std::uint8_t version = 2;
  std::uint8_t stream = 1;
  std::uint16_t flags = 0;
  std::uint64_t token = kToken;
  std::uint32_t sequence = 7;
  std::uint32_t frameID = 9;
  std::uint64_t time = 123456;
  std::uint16_t index = 0;
  std::uint16_t count = 1;
  std::optional<std::uint16_t> lengthField{};  // defaults to the payload's length
  std::uint16_t samples = 0;
  Bytes payload = Bytes{1, 2, 3};

  Bytes bytes() const {
    Bytes out = ascii("ZMD2");
    out.push_back(version);
    out.push_back(stream);
    appendU16(out, flags);
    appendU64(out, token);
    appendU32(out, sequence);
    appendU32(out, frameID);
    appendU64(out, time);
    appendU16(out, index);
    appendU16(out, count);
    appendU16(out, lengthField.value_or(static_cast<std::uint16_t>(payload.size())));
    appendU16(out, samples);
    appendBytes(out, payload);
    return out;
  }
};

ZYLCapability capability(std::uint16_t maximumDatagram) {
  return ZYLCapability({.flags = ZYLCapabilityFlags::udp | ZYLCapabilityFlags::separateAudioPort,
                        .videoPort = 5000,
                        .audioPort = 5001,
                        .maximumDatagram = maximumDatagram,
                        .sessionToken = kToken,
                        .pcSlices = 1});
}

Bytes pattern(std::size_t size) {
  Bytes out(size);
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<std::uint8_t>(i * 31 + i / 251);
  return out;
}

// ---- Parser ----

TEST(MediaDatagram, ParseRefusalTable) {
  struct Row {
    const char* name;
    Wire wire;
    std::uint64_t expectedToken = kToken;
  };
  const Row rows[] = {
      {"no payload (40 bytes)", {.payload = {}}},
      {"version 3", {.version = 3}},
      {"stream 0", {.stream = 0}},
      {"stream 3", {.stream = 3}},
      {"other token", {}, kToken + 1},
      {"expected token 0", {}, 0},
      {"token 0 expected 0", {.token = 0}, 0},
      {"length field too large", {.lengthField = 4}},
      {"length field too small", {.lengthField = 2}},
      {"fragment count 0", {.index = 0, .count = 0}},
      {"fragment count 8193", {.index = 0, .count = 8193}},
      {"index equals count", {.index = 3, .count = 3}},
      {"audio with count 2", {.stream = 2, .index = 0, .count = 2}},
      {"audio with index 1", {.stream = 2, .index = 1, .count = 2}},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(protocolErrorOf([&] { ZYLMediaDatagram::parse(row.wire.bytes(), row.expectedToken); }),
              Case::invalidMediaDatagram)
        << row.name;
  }
  Bytes badMagic = Wire{}.bytes();
  badMagic[3] = '1';
  EXPECT_EQ(protocolErrorOf([&] { ZYLMediaDatagram::parse(badMagic, kToken); }), Case::invalidMediaDatagram);
}

TEST(MediaDatagram, ParseTakesFieldsAsTheyStand) {
  const Wire wire{.flags = 0x0003, .sequence = 0xFFFFFFFF, .frameID = 42, .time = 0x0102030405060708, .index = 8191,
                  .count = 8192, .samples = 960, .payload = Bytes{9, 8, 7, 6}};
  const ZYLMediaDatagram datagram = ZYLMediaDatagram::parse(wire.bytes(), kToken);
  EXPECT_EQ(datagram.stream, ZYLMediaStream::video);
  EXPECT_TRUE(datagram.isKeyFrame());
  EXPECT_TRUE(datagram.isReferenceRecovery());
  EXPECT_EQ(datagram.sessionToken, kToken);
  EXPECT_EQ(datagram.packetSequence, 0xFFFFFFFFU);
  EXPECT_EQ(datagram.frameID, 42U);
  EXPECT_EQ(datagram.timestampMicros, 0x0102030405060708U);
  EXPECT_EQ(datagram.fragmentIndex, 8191);
  EXPECT_EQ(datagram.fragmentCount, 8192);
  EXPECT_EQ(datagram.audioSamplesPerChannel, 960);  // carried unchanged even for video
  EXPECT_EQ(datagram.payload, (Bytes{9, 8, 7, 6}));

  const auto unknownBits = ZYLMediaDatagram::parse(Wire{.flags = 0xFF00}.bytes(), kToken);
  EXPECT_EQ(unknownBits.flags, 0xFF00);
  EXPECT_FALSE(unknownBits.isKeyFrame());
  EXPECT_FALSE(unknownBits.isReferenceRecovery());
  EXPECT_EQ(ZYLMediaDatagram::parse(Wire{.stream = 2}.bytes(), kToken).stream, ZYLMediaStream::audio);
}

TEST(MediaDatagram, StreamFromRawByte) {
  EXPECT_EQ(mediaStreamFromRaw(1), ZYLMediaStream::video);
  EXPECT_EQ(mediaStreamFromRaw(2), ZYLMediaStream::audio);
  EXPECT_EQ(mediaStreamFromRaw(0), std::nullopt);
  EXPECT_EQ(mediaStreamFromRaw(3), std::nullopt);
}

// ---- Video packetizer ----

struct Recorder {
  std::vector<Bytes> datagrams;
  ZYLMediaPacketizer::Send sink() {
    return [this](ByteView datagram) { datagrams.emplace_back(datagram.begin(), datagram.end()); };
  }
};

TEST(MediaPacketizer, FragmentCountAtTheBoundaries) {
  struct Row {
    std::uint16_t maximumDatagram;
    int overhead;
    std::size_t frameSize;
    std::size_t fragments;
    std::size_t tail;  // payload of the last fragment
  };
  const Row rows[] = {
      {1400, 32, 1328, 1, 1328},
      {1400, 32, 1329, 2, 1},
      {1400, 0, 1360, 1, 1360},
      {1400, 0, 1361, 2, 1},
      {576, 0, 1, 1, 1},
      {576, 32, 504 * 3, 3, 504},
  };
  for (const auto& row : rows) {
    Recorder recorder;
    const Bytes frame = pattern(row.frameSize);
    ZYLMediaPacketizer::video(frame, 1, 0, 1, false, capability(row.maximumDatagram), row.overhead, recorder.sink());
    ASSERT_EQ(recorder.datagrams.size(), row.fragments) << row.frameSize;
    EXPECT_EQ(recorder.datagrams.back().size(), ZYLMediaDatagram::headerSize + row.tail);
    for (const Bytes& datagram : recorder.datagrams) {
      EXPECT_LE(datagram.size() + static_cast<std::size_t>(row.overhead), row.maximumDatagram);
      EXPECT_EQ(ZYLMediaDatagram::parse(datagram, kToken).fragmentCount, row.fragments);
    }
  }
}

TEST(MediaPacketizer, RefusesBeforeSendingAnything) {
  struct Row {
    const char* name;
    std::size_t frameSize;
    int overhead;
  };
  const Row rows[] = {
      {"empty frame", 0, 0},
      {"8193 fragments", 8192 * 1328 + 1, 32},
      {"overhead 16", 100, 16},
      {"overhead -32", 100, -32},
  };
  for (const auto& row : rows) {
    int calls = 0;
    const Bytes frame(row.frameSize, 0xAB);
    const auto error = protocolErrorOf([&] {
      ZYLMediaPacketizer::video(frame, 1, 0, 1, true, capability(1400), row.overhead, [&](ByteView) { ++calls; });
    });
    EXPECT_EQ(error, Case::invalidValue) << row.name;
    EXPECT_EQ(calls, 0) << row.name;
  }
  // The largest frame fits exactly 8192 fragments.
  int calls = 0;
  const Bytes largest(8192 * 1328, 0xCD);
  ZYLMediaPacketizer::video(largest, 1, 0, 1, true, capability(1400), 32, [&](ByteView) { ++calls; });
  EXPECT_EQ(calls, 8192);
}

TEST(MediaPacketizer, SequencesWrapAndFragmentsReassembleToTheFrame) {
  Recorder recorder;
  const Bytes frame = pattern(1328 * 2 + 500);
  ZYLMediaPacketizer::video(frame, 77, 0xFFFFFFFF, 9'000'001, true, capability(1400), 32, recorder.sink());
  ASSERT_EQ(recorder.datagrams.size(), 3U);

  const std::uint32_t expectedSequences[] = {0xFFFFFFFF, 0, 1};
  Bytes reassembled;
  for (std::size_t i = 0; i < recorder.datagrams.size(); ++i) {
    const ZYLMediaDatagram datagram = ZYLMediaDatagram::parse(recorder.datagrams[i], kToken);
    EXPECT_EQ(datagram.packetSequence, expectedSequences[i]);
    EXPECT_EQ(datagram.stream, ZYLMediaStream::video);
    EXPECT_EQ(datagram.flags, 1);
    EXPECT_EQ(datagram.frameID, 77U);
    EXPECT_EQ(datagram.timestampMicros, 9'000'001U);
    EXPECT_EQ(datagram.fragmentIndex, i);
    EXPECT_EQ(datagram.fragmentCount, 3);
    EXPECT_EQ(datagram.audioSamplesPerChannel, 0);
    reassembled.insert(reassembled.end(), datagram.payload.begin(), datagram.payload.end());
  }
  EXPECT_EQ(reassembled, frame);
  EXPECT_EQ(protocolErrorOf([&] { ZYLMediaDatagram::parse(recorder.datagrams[0], 0); }), Case::invalidMediaDatagram);
  EXPECT_EQ(protocolErrorOf([&] { ZYLMediaDatagram::parse(recorder.datagrams[0], kToken ^ 1); }), Case::invalidMediaDatagram);

  Recorder delta;
  ZYLMediaPacketizer::video(Bytes(10, 1), 78, 2, 9'000'002, false, capability(1400), 0, delta.sink());
  EXPECT_EQ(ZYLMediaDatagram::parse(delta.datagrams.at(0), kToken).flags, 0);
}

TEST(MediaPacketizer, StopsAtTheFirstFailingSend) {
  struct SendFailed : std::runtime_error {
    SendFailed() : std::runtime_error("send failed") {}
  };
  int calls = 0;
  const Bytes frame = pattern(1328 * 5);
  EXPECT_THROW(ZYLMediaPacketizer::video(frame, 1, 0, 1, false, capability(1400), 32,
                                         [&](ByteView) {
                                           if (++calls == 3) throw SendFailed();
                                         }),
               SendFailed);
  EXPECT_EQ(calls, 3);
}

TEST(MediaPacketizer, ReportsTheFragmentCountToReserve) {
  EXPECT_EQ(ZYLMediaPacketizer::videoPayloadSize(capability(1400), 32), 1328U);
  EXPECT_EQ(ZYLMediaPacketizer::videoPayloadSize(capability(1400), 0), 1360U);
  EXPECT_EQ(ZYLMediaPacketizer::videoFragmentCount(10'878'976, capability(1400), 32), 8192);
  EXPECT_EQ(protocolErrorOf([] { ZYLMediaPacketizer::videoFragmentCount(10'878'977, capability(1400), 32); }),
            Case::invalidValue);
}

// ---- Audio packetizer ----

TEST(MediaPacketizer, AudioFitsOneDatagram) {
  const Bytes exact = pattern(1400 - 40 - 32);
  const Bytes datagram = ZYLMediaPacketizer::audio(exact, 5, 6, 7, 480, capability(1400), 32);
  EXPECT_EQ(datagram.size(), 1400U - 32);
  const ZYLMediaDatagram parsed = ZYLMediaDatagram::parse(datagram, kToken);
  EXPECT_EQ(parsed.stream, ZYLMediaStream::audio);
  EXPECT_EQ(parsed.flags, 0);
  EXPECT_EQ(parsed.frameID, 5U);
  EXPECT_EQ(parsed.packetSequence, 6U);
  EXPECT_EQ(parsed.timestampMicros, 7U);
  EXPECT_EQ(parsed.fragmentIndex, 0);
  EXPECT_EQ(parsed.fragmentCount, 1);
  EXPECT_EQ(parsed.audioSamplesPerChannel, 480);
  EXPECT_EQ(parsed.payload, exact);
  EXPECT_EQ(toHex(Bytes(datagram.begin(), datagram.begin() + 40)),
            "5a4d4432" "02" "02" "0000" "0a0b0c0d0e0f1011" "00000006" "00000005" "0000000000000007" "0000" "0001" "0530"
            "01e0");

  struct Row {
    const char* name;
    std::size_t size;
    std::uint16_t samples;
    int overhead;
  };
  const Row refused[] = {
      {"one byte over", 1400 - 40 - 32 + 1, 480, 32},
      {"one byte over unsealed", 1400 - 40 + 1, 480, 0},
      {"empty", 0, 480, 0},
      {"no samples", 100, 0, 0},
      {"overhead 16", 100, 480, 16},
  };
  for (const auto& row : refused) {
    EXPECT_EQ(protocolErrorOf([&] { ZYLMediaPacketizer::audio(Bytes(row.size, 1), 5, 6, 7, row.samples, capability(1400), row.overhead); }),
              Case::invalidValue)
        << row.name;
  }
  EXPECT_EQ(ZYLMediaPacketizer::audio(pattern(1400 - 40), 5, 6, 7, 480, capability(1400), 0).size(), 1400U);
}

// ---- Keep-alive ----

TEST(KeepAlive, EncodesAndParses) {
  const ZYLKeepAlive keepAlive(kToken);
  const Bytes bytes = keepAlive.encoded();
  EXPECT_EQ(toHex(bytes), "5a4b4132" "02000000" "0a0b0c0d0e0f1011");
  EXPECT_EQ(ZYLKeepAlive::parse(bytes), keepAlive);
  EXPECT_EQ(protocolErrorOf([] { ZYLKeepAlive{0}; }), Case::invalidValue);

  const auto changed = [&](std::size_t at, std::uint8_t value) {
    Bytes out = bytes;
    out[at] = value;
    return out;
  };
  Bytes zeroToken = bytes;
  std::fill(zeroToken.begin() + 8, zeroToken.end(), 0);
  Bytes seventeen = bytes;
  seventeen.push_back(0);
  for (const Bytes& bad : {zeroToken, changed(5, 1), changed(6, 1), changed(7, 1), changed(4, 3), changed(0, 'X'), seventeen,
                           Bytes(bytes.begin(), bytes.end() - 1)}) {
    EXPECT_EQ(ZYLKeepAlive::parse(bad), std::nullopt) << toHex(bad);
  }
}

}  // namespace
}  // namespace zyl::core
