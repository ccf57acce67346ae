#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "stream-core/protocol/feedback.hpp"
#include "stream-core/protocol/keep_alive.hpp"
#include "stream-core/protocol/media_datagram.hpp"
#include "stream-core/protocol/session_control.hpp"
#include "stream-core/protocol/tests/support/protocol_test_support.hpp"
#include "stream-host/profile/capability.hpp"
#include "stream-host/profile/contract.hpp"
#include "stream-host/profile/feedback_records.hpp"
#include "stream-host/profile/packet.hpp"
#include "stream-host/profile/protocol_error.hpp"
#include "stream-host/profile/remote_input_event.hpp"

namespace zyl::host {
namespace {

using core::Bytes;
using core::test::hex;
using core::test::toHex;

constexpr std::uint64_t kToken = 0x0102030405060708;
constexpr std::uint64_t kTime = 0x1112131415161718;

TEST(HostContract, TypesAndValues) {
  static_assert(std::is_same_v<decltype(ZYLContract::capability), const std::uint16_t>);
  static_assert(std::is_same_v<decltype(ZYLContract::tv_capability), const std::uint16_t>);
  static_assert(std::is_same_v<decltype(ZYLContract::native_packet), const std::uint8_t>);
  static_assert(std::is_same_v<decltype(ZYLContract::worker_config), const std::int64_t>);
  const std::vector<std::int64_t> values{ZYLContract::control,       ZYLContract::desktop,    ZYLContract::capability,
                                         ZYLContract::tv_capability, ZYLContract::native_packet,
                                         ZYLContract::local_access,  ZYLContract::local_trust,
                                         ZYLContract::connection_snapshot, ZYLContract::internet, ZYLContract::rtc_abi,
                                         ZYLContract::worker_config, ZYLContract::inventory};
  EXPECT_EQ(values, (std::vector<std::int64_t>{3, 3, 3, 2, 2, 4, 3, 5, 12, 3, 13, 3}));
}

// ---------------------------------------------------------------- capability

// Version 3 with 4 slices: flags 0x1006, ports 8080/8081, largest datagram 1,336.
const char* const kVersion3 = "5a434150 0003 1006 1f90 0538 0102030405060708 1f91 0004";

TEST(HostCapability, ReadsVersion3AndVersion2) {
  EXPECT_EQ(ZYLCapability::parse(hex(kVersion3)), (ZYLCapability{3, 0x1006, 8080, 8081, 1336, kToken, 4}));
  // The parity self-test's record: version 2 with the local cursor flag.
  const auto tv = ZYLCapability::parse(hex("5a434150 0002 0017 9c40 04b0 0102030405060708 9c41"));
  EXPECT_EQ(tv, (ZYLCapability{2, 0x0017, 40000, 40001, 1200, kToken, 1}));
  EXPECT_TRUE(tv.has(core::ZYLCapabilityFlags::localCursor));
}

TEST(HostCapability, RefusalTable) {
  struct Row {
    const char* name;
    const char* bytes;
    bool accepted;
  };
  const Row rows[] = {
      {"version 3 of 22 bytes", "5a434150 0003 1006 1f90 0538 0102030405060708 1f91", false},
      {"version 2 of 24 bytes", "5a434150 0002 1006 1f90 0538 0102030405060708 1f91 0004", false},
      {"version 4", "5a434150 0004 1006 1f90 0538 0102030405060708 1f91 0004", false},
      {"23 bytes", "5a434150 0003 1006 1f90 0538 0102030405060708 1f91 00", false},
      {"magic", "5a434151 0003 1006 1f90 0538 0102030405060708 1f91 0004", false},
      {"slices 3", "5a434150 0003 1006 1f90 0538 0102030405060708 1f91 0003", false},
      {"slices 0", "5a434150 0003 1006 1f90 0538 0102030405060708 1f91 0000", false},
      {"slices 16", "5a434150 0003 1006 1f90 0538 0102030405060708 1f91 0010", true},
      {"flags without separate audio port", "5a434150 0003 1002 1f90 0538 0102030405060708 1f91 0004", false},
      {"flags without UDP", "5a434150 0003 1004 1f90 0538 0102030405060708 1f91 0004", false},
      {"video port 0", "5a434150 0003 1006 0000 0538 0102030405060708 1f91 0004", false},
      {"audio port 0", "5a434150 0003 1006 1f90 0538 0102030405060708 0000 0004", false},
      {"token 0", "5a434150 0003 1006 1f90 0538 0000000000000000 1f91 0004", false},
      {"datagram 575", "5a434150 0003 1006 1f90 023f 0102030405060708 1f91 0004", false},
      {"datagram 576", "5a434150 0003 1006 1f90 0240 0102030405060708 1f91 0004", true},
      {"datagram 1400", "5a434150 0003 1006 1f90 0578 0102030405060708 1f91 0004", true},
      {"datagram 1401", "5a434150 0003 1006 1f90 0579 0102030405060708 1f91 0004", false},
  };
  for (const Row& row : rows) {
    try {
      ZYLCapability::parse(hex(row.bytes));
      EXPECT_TRUE(row.accepted) << row.name;
    } catch (const ZYLProtocolError& error) {
      EXPECT_FALSE(row.accepted) << row.name;
      EXPECT_EQ(error.kind(), ZYLProtocolError::Case::invalidCapability) << row.name;
      EXPECT_EQ(error.description(), "Capability ZYL Protocol v2 tidak valid") << row.name;
    }
  }
}

TEST(HostProtocolError, Texts) {
  EXPECT_EQ(ZYLProtocolError::socket("Gagal membuka socket media").description(), "Gagal membuka socket media");
  EXPECT_EQ(ZYLProtocolError::authenticationFailed().description(), "Kode TV tidak cocok");
  EXPECT_EQ(ZYLProtocolError::disconnected().description(), "Receiver terputus");
}

// ---------------------------------------------------------------- packets

ZYLCapability sizing(std::uint16_t maxDatagram) { return ZYLCapability{3, 0x0006, 8080, 8081, maxDatagram, kToken, 1}; }

Bytes frameOf(std::size_t size) {
  Bytes frame(size);
  for (std::size_t i = 0; i < size; ++i) frame[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return frame;
}

TEST(HostPacket, FragmentsAFrameThePlayerReassembles) {
  const Bytes frame = frameOf(2600);
  std::uint32_t sequence = 100;
  const auto datagrams = ZYLPacket::videoDatagrams(frame, 77, sequence, kTime, true, sizing(1336));
  ASSERT_EQ(datagrams.size(), 3u);
  EXPECT_EQ(sequence, 103u);

  Bytes reassembled;
  const std::size_t payloads[] = {1296, 1296, 8};
  for (std::size_t i = 0; i < datagrams.size(); ++i) {
    const auto parsed = core::ZYLMediaDatagram::parse(datagrams[i], kToken);
    EXPECT_EQ(parsed.stream, core::ZYLMediaStream::video);
    EXPECT_EQ(parsed.flags, 0x0001);
    EXPECT_EQ(parsed.packetSequence, 100 + i);
    EXPECT_EQ(parsed.frameID, 77u);
    EXPECT_EQ(parsed.timestampMicros, kTime);
    EXPECT_EQ(parsed.fragmentIndex, i);
    EXPECT_EQ(parsed.fragmentCount, 3);
    EXPECT_EQ(parsed.audioSamplesPerChannel, 0);
    EXPECT_EQ(parsed.payload.size(), payloads[i]);
    reassembled.insert(reassembled.end(), parsed.payload.begin(), parsed.payload.end());
  }
  EXPECT_EQ(reassembled, frame);
  EXPECT_EQ(toHex(Bytes(datagrams[2].begin(), datagrams[2].begin() + 40)),
            toHex(hex("5a4d4432 02 01 0001 0102030405060708 00000066 0000004d 1112131415161718 0002 0003 0008 0000")));
}

TEST(HostPacket, FragmentBoundariesAndSequenceWrap) {
  std::uint32_t sequence = std::numeric_limits<std::uint32_t>::max();
  const auto exact = ZYLPacket::videoDatagrams(frameOf(1296), 1, sequence, kTime, false, sizing(1336));
  ASSERT_EQ(exact.size(), 1u);
  EXPECT_EQ(exact[0].size(), 1336u);
  EXPECT_EQ(core::ZYLMediaDatagram::parse(exact[0], kToken).packetSequence, 0xFFFFFFFFu);
  EXPECT_EQ(core::ZYLMediaDatagram::parse(exact[0], kToken).flags, 0);
  EXPECT_EQ(sequence, 0u);

  const auto wrapped = ZYLPacket::videoDatagrams(frameOf(1297), 2, sequence, kTime, false, sizing(1336));
  ASSERT_EQ(wrapped.size(), 2u);
  EXPECT_EQ(core::ZYLMediaDatagram::parse(wrapped[1], kToken).packetSequence, 1u);
  EXPECT_EQ(sequence, 2u);

  // Nothing to send leaves the sequence alone.
  EXPECT_TRUE(ZYLPacket::videoDatagrams({}, 3, sequence, kTime, false, sizing(1336)).empty());
  EXPECT_TRUE(ZYLPacket::videoDatagrams(frameOf(10), 3, sequence, kTime, false, sizing(40)).empty());
  EXPECT_EQ(ZYLPacket::videoDatagrams(frameOf(3), 3, sequence, kTime, false, sizing(41)).size(), 3u);
  EXPECT_EQ(sequence, 5u);
}

TEST(HostPacket, RefusesAFrameOfMoreThan65535Fragments) {
  std::uint32_t sequence = 9;
  EXPECT_EQ(ZYLPacket::videoDatagrams(frameOf(65535), 1, sequence, kTime, false, sizing(41)).size(), 65535u);
  EXPECT_TRUE(ZYLPacket::videoDatagrams(frameOf(65536), 1, sequence, kTime, false, sizing(41)).empty());
  EXPECT_EQ(sequence, 9u + 65535u);
}

TEST(HostPacket, AudioFitsOneDatagramOrNothing) {
  std::uint32_t sequence = 5;
  const auto audio = ZYLPacket::audioDatagram(frameOf(1296), 9, sequence, kTime, 480, sizing(1336));
  ASSERT_TRUE(audio);
  const auto parsed = core::ZYLMediaDatagram::parse(*audio, kToken);
  EXPECT_EQ(parsed.stream, core::ZYLMediaStream::audio);
  EXPECT_EQ(parsed.flags, 0);
  EXPECT_EQ(parsed.packetSequence, 5u);
  EXPECT_EQ(parsed.fragmentIndex, 0);
  EXPECT_EQ(parsed.fragmentCount, 1);
  EXPECT_EQ(parsed.audioSamplesPerChannel, 480);
  EXPECT_EQ(parsed.payload, frameOf(1296));
  EXPECT_EQ(sequence, 6u);

  EXPECT_FALSE(ZYLPacket::audioDatagram(frameOf(1297), 9, sequence, kTime, 480, sizing(1336)));
  EXPECT_FALSE(ZYLPacket::audioDatagram({}, 9, sequence, kTime, 480, sizing(1336)));
  EXPECT_EQ(sequence, 6u);
}

TEST(HostPacket, KeepAliveAndRefusalRecord) {
  const Bytes keepAlive = ZYLPacket::keepAlive(kToken);
  EXPECT_EQ(toHex(keepAlive), toHex(hex("5a4b4132 02 000000 0102030405060708")));
  EXPECT_EQ(core::ZYLKeepAlive::parse(keepAlive), core::ZYLKeepAlive(kToken));
  EXPECT_EQ(toHex(ZYLPacket::serverError(ZYLServerErrorReason::rejected)), "5a4552520201000000000000");
}

// ---------------------------------------------------------------- feedback

Bytes patched(Bytes bytes, std::size_t at, std::initializer_list<std::uint8_t> values) {
  for (const std::uint8_t value : values) bytes.at(at++) = value;
  return bytes;
}

Bytes withExtraByte(Bytes bytes) {
  bytes.push_back(0);
  return bytes;
}

TEST(HostFeedback, HeaderTable) {
  const Bytes ping = core::ZYLFeedback::ping(kToken, kTime);
  const Bytes input = core::ZYLFeedback::input(kToken, 4, 1, 2, 3, 4, 5, kTime, 2);
  struct Row {
    const char* name;
    Bytes bytes;
    std::optional<ZYLFeedbackHeader> expected;
  };
  const Row rows[] = {
      {"ping", ping, ZYLFeedbackHeader{1, 0, kToken}},
      {"controller input of player 2", input, ZYLFeedbackHeader{4, 2, kToken}},
      {"header alone", Bytes(ping.begin(), ping.begin() + 16), ZYLFeedbackHeader{1, 0, kToken}},
      {"15 bytes", Bytes(ping.begin(), ping.begin() + 15), std::nullopt},
      {"magic", patched(ping, 3, {'3'}), std::nullopt},
      {"version 1", patched(ping, 4, {1}), std::nullopt},
      {"player 5", patched(input, 6, {5}), std::nullopt},
      {"byte 7 set", patched(ping, 7, {1}), std::nullopt},
      {"token 0", patched(ping, 8, {0, 0, 0, 0, 0, 0, 0, 0}), std::nullopt},
  };
  for (const Row& row : rows) EXPECT_EQ(ZYLFeedbackHeader::parse(row.bytes), row.expected) << row.name;
}

TEST(HostFeedback, PerformanceTable) {
  // 59.94 fps of 60, queues 1 and 4, full loss, thermal 2, 2,048 MB.
  const Bytes report = core::ZYLFeedback::performance(kToken, 59940, 60, 1, 4, 100000, kTime, 2, 2048);
  const auto parsed = ZYLPerformanceFeedback::parse(report);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(*parsed, (ZYLPerformanceFeedback{kToken, 59.94, 60, 1, 4, 100.0, 2, 2048}));

  struct Row {
    const char* name;
    Bytes bytes;
  };
  const Row refused[] = {
      {"47 bytes", Bytes(report.begin(), report.end() - 1)},
      {"49 bytes", withExtraByte(report)},
      {"type 5", patched(report, 5, {5})},
      {"player 1", patched(report, 6, {1})},
      {"target 0", patched(report, 20, {0, 0, 0, 0})},
      {"target 241", patched(report, 20, {0, 0, 0, 241})},
      {"loss 100,001", patched(report, 28, {0x00, 0x01, 0x86, 0xA1})},
      {"time 0", patched(report, 32, {0, 0, 0, 0, 0, 0, 0, 0})},
      {"token 0", patched(report, 8, {0, 0, 0, 0, 0, 0, 0, 0})},
  };
  for (const Row& row : refused) EXPECT_FALSE(ZYLPerformanceFeedback::parse(row.bytes)) << row.name;
  EXPECT_EQ(ZYLPerformanceFeedback::parse(patched(report, 20, {0, 0, 0, 240}))->targetFPS, 240);
}

TEST(HostFeedback, TimingAndReferenceInvalidationTables) {
  const Bytes startup = core::ZYLFeedback::timing(kToken, false, 8333, kTime);
  const Bytes recovery = core::ZYLFeedback::timing(kToken, true, 1, kTime);
  EXPECT_EQ(ZYLTimingFeedback::parse(startup), (ZYLTimingFeedback{7, kToken, 8333, kTime}));
  EXPECT_EQ(ZYLTimingFeedback::parse(recovery), (ZYLTimingFeedback{8, kToken, 1, kTime}));

  const Bytes invalidation = core::ZYLFeedback::referenceInvalidation(kToken, 10, 12);
  EXPECT_EQ(ZYLReferenceInvalidation::parse(invalidation), (ZYLReferenceInvalidation{kToken, 10, 12}));
  EXPECT_EQ(ZYLReferenceInvalidation::parse(core::ZYLFeedback::referenceInvalidation(kToken, 7, 7)),
            (ZYLReferenceInvalidation{kToken, 7, 7}));

  struct Row {
    const char* name;
    Bytes bytes;
  };
  const Row timingRefused[] = {
      {"duration 0", patched(startup, 16, {0, 0, 0, 0})},
      {"word after the duration", patched(startup, 23, {1})},
      {"time 0", patched(startup, 24, {0, 0, 0, 0, 0, 0, 0, 0})},
      {"type 9", patched(startup, 5, {9})},
      {"player 1", patched(startup, 6, {1})},
      {"a ping", core::ZYLFeedback::ping(kToken, kTime)},
      {"31 bytes", Bytes(startup.begin(), startup.end() - 1)},
  };
  for (const Row& row : timingRefused) EXPECT_FALSE(ZYLTimingFeedback::parse(row.bytes)) << row.name;

  const Row invalidationRefused[] = {
      {"first after last", core::ZYLFeedback::referenceInvalidation(kToken, 13, 12)},
      {"non-zero tail", patched(invalidation, 31, {1})},
      {"type 7", patched(invalidation, 5, {7})},
      {"player 3", patched(invalidation, 6, {3})},
      {"33 bytes", withExtraByte(invalidation)},
  };
  for (const Row& row : invalidationRefused) EXPECT_FALSE(ZYLReferenceInvalidation::parse(row.bytes)) << row.name;
}

TEST(HostSessionControl, ReadsTheUserExitOnly) {
  const Bytes exit = core::ZYLSessionControl::userExit(kToken);
  EXPECT_EQ(ZYLSessionControl::parse(exit), ZYLSessionControl{kToken});
  struct Row {
    const char* name;
    Bytes bytes;
  };
  const Row refused[] = {
      {"token 0", patched(exit, 8, {0, 0, 0, 0, 0, 0, 0, 0})},
      {"magic", patched(exit, 0, {'Z', 'C', 'T', 'X'})},
      {"kind 2", patched(exit, 5, {2})},
      {"byte 7 set", patched(exit, 7, {1})},
      {"15 bytes", Bytes(exit.begin(), exit.end() - 1)},
      {"ready marker", hex("5a524459")},
  };
  for (const Row& row : refused) EXPECT_FALSE(ZYLSessionControl::parse(row.bytes)) << row.name;
}

// ---------------------------------------------------------------- remote input

TEST(RemoteInputEvent, ReadsEveryFieldOfTheDatagram) {
  const Bytes bytes = core::ZYLFeedback::input(kToken, 5, 2, 0x0102, -32768, 32767, 0x55, kTime, 3);
  EXPECT_EQ(RemoteInputEvent::parse(bytes), (RemoteInputEvent{3, 5, 2, 0x0102, -32768, 32767, 0x55, kTime}));
}

TEST(RemoteInputEvent, KindAndPlayerTable) {
  struct Row {
    const char* name;
    std::uint8_t kind;
    std::uint8_t player;
    bool accepted;
  };
  const Row rows[] = {
      {"key of player 0", 1, 0, true},
      {"key of player 1", 1, 1, false},
      {"touch of player 0", 7, 0, true},
      {"controller button of player 0", 4, 0, false},
      {"controller button of player 4", 4, 4, true},
      {"controller axis of player 1", 5, 1, true},
      {"controller reset of player 2", 6, 2, true},
      {"controller type of player 0", 8, 0, false},
      {"controller touch of player 1", 9, 1, true},
      {"controller motion of player 0", 10, 0, false},
      {"kind 11 of player 0", 11, 0, true},
      {"kind 11 of player 1", 11, 1, false},
  };
  for (const Row& row : rows) {
    const Bytes bytes = core::ZYLFeedback::input(kToken, row.kind, 1, 0, 0, 0, 0, kTime, row.player);
    EXPECT_EQ(RemoteInputEvent::parse(bytes).has_value(), row.accepted) << row.name;
  }
}

TEST(RemoteInputEvent, RefusesMalformedDatagrams) {
  const Bytes key = core::ZYLFeedback::input(kToken, 1, 1, 65, 0, 0, 1, kTime, 0);
  struct Row {
    const char* name;
    Bytes bytes;
  };
  const Row refused[] = {
      {"39 bytes", Bytes(key.begin(), key.end() - 1)},
      {"41 bytes", withExtraByte(key)},
      {"kind 0", patched(key, 16, {0})},
      {"type 5", patched(key, 5, {5})},
      {"player 5", patched(key, 6, {5})},
      {"token 0", patched(key, 8, {0, 0, 0, 0, 0, 0, 0, 0})},
  };
  for (const Row& row : refused) EXPECT_FALSE(RemoteInputEvent::parse(row.bytes)) << row.name;
}

}  // namespace
}  // namespace zyl::host
