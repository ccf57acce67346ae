// The media sender's decisions without sockets: pacing, host pressure, the
// recovery throttle and the checks on opened feedback.
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "stream-core/protocol/feedback.hpp"
#include "stream-host/sender/feedback_reader.hpp"
#include "stream-host/sender/host_transport_pressure.hpp"
#include "stream-host/sender/packet_pacer.hpp"
#include "stream-host/sender/recovery_request_gate.hpp"

namespace zyl::host {
namespace {

// Both are in nanoseconds, the unit of the times given to the pacer, the gauge, the gate and the
// reader.
constexpr std::uint64_t kMillisecond = 1'000'000;
constexpr std::uint64_t kSecond = 1'000'000'000;

TEST(PacketPacer, WireRateSetsBurstAndByteTime) {
  struct Case {
    std::int64_t mbps;
    std::uint64_t groupLimit, nanosecondsPerByte;
  };
  // A burst is one millisecond of bytes: 8 Mbit/s is 1,000,000 bytes per second, hence 1,000 per
  // burst and 1,000 ns per byte. Zero and negative rates behave as 1 Mbit/s, which keeps the burst
  // above 0, and the time per byte never falls below 1 ns, even at 20,000 Mbit/s.
  const Case cases[] = {
      {8, 1'000, 1'000},  {1, 125, 8'000},         {0, 125, 8'000},       {-5, 125, 8'000},
      {100, 12'500, 80},  {3'999, 499'875, 2},     {4'000, 500'000, 1},   {20'000, 2'500'000, 1},
  };
  for (const Case& c : cases) {
    const ZYLPacketPacer pacer = ZYLPacketPacer::forWireRate(c.mbps);
    EXPECT_EQ(pacer.groupLimit, c.groupLimit) << c.mbps;
    EXPECT_EQ(pacer.nanosecondsPerByte, c.nanosecondsPerByte) << c.mbps;
    EXPECT_EQ(pacer.next, 0u);
    EXPECT_EQ(pacer.groupBytes, 0u);
  }
}

TEST(PacketPacer, BurstsOneMillisecondThenWaitsForTheSchedule) {
  ZYLPacketPacer pacer = ZYLPacketPacer::forWireRate(8);  // 1,000 bytes per burst, 1 us per byte
  const std::uint64_t t = 10 * kSecond;
  EXPECT_EQ(pacer.schedule(600, t), 0u);
  // The limit is compared with the bytes already in the burst, before this packet is added, so a
  // burst may overshoot: here it ends at 1,200 bytes.
  EXPECT_EQ(pacer.schedule(600, t), 0u);  // 600 < 1,000: still the same burst
  // Both packets are charged in full, 1,200 bytes at 1,000 ns each, although neither had to wait.
  EXPECT_EQ(pacer.next, t + 1'200'000);
  // The burst is full: wait until the 1,200 bytes before would have left.
  EXPECT_EQ(pacer.schedule(600, t + 1), 1'200u);  // (1,200,000 - 1 + 999) / 1,000
  // The waiting packet opens a new burst, so only its own 600 bytes count, while the schedule
  // keeps adding to the old one.
  EXPECT_EQ(pacer.groupBytes, 600u);
  EXPECT_EQ(pacer.next, t + 1'800'000);
  // Once the schedule has passed, a new burst starts from the present.
  EXPECT_EQ(pacer.schedule(600, t + 5 * kMillisecond), 0u);
  // The 600 bytes of the previous burst are dropped; had this packet joined them the count would
  // be 1,200. Idle time earns no credit either, since the schedule continues from now and not from
  // the past.
  EXPECT_EQ(pacer.groupBytes, 600u);
  EXPECT_EQ(pacer.next, t + 5 * kMillisecond + 600'000);
}

TEST(PacketPacer, WaitsAtMostOneSecondAndRestartsAfterAStall) {
  ZYLPacketPacer pacer = ZYLPacketPacer::forWireRate(1);  // 125-byte bursts, 8 us per byte
  const std::uint64_t t = kSecond;
  pacer.schedule(1'000, t);
  pacer.schedule(200'000, t);  // still the first burst: its bytes push the schedule 1.6 s out
  // The schedule stands at 201,000 bytes * 8,000 ns = 1.608 s past t, more than the cap, so the
  // cap is returned.
  EXPECT_EQ(pacer.schedule(100, t), ZYLPacketPacer::kMaximumWaitMicros);

  // Restarting discards the whole backlog, so the next packet leaves at once instead of paying for
  // bytes queued before the stall.
  pacer.restart(t + 2);
  EXPECT_EQ(pacer.next, t + 2);
  EXPECT_EQ(pacer.groupBytes, 0u);
  EXPECT_EQ(pacer.schedule(100, t + 2), 0u);
}

TEST(HostPressure, FollowsOverloadDurationAndRefusedSends) {
  constexpr std::uint64_t kBudget = 16'666'666;  // 60 fps
  // A frame is slow only above 1.25 budgets: 16,666,666 + 4,166,666 = 20,833,332 ns is still on
  // time, and one nanosecond more is slow.
  const std::uint64_t slow = kBudget + kBudget / 4 + 1;
  const std::uint64_t onTime = kBudget + kBudget / 4;
  struct Step {
    const char* what;
    std::uint64_t at;  // ms since the first frame
    std::uint64_t elapsed;
    std::int64_t refused;
    HostTransportPressure expected;
  };
  // The steps run on one gauge and depend on their order. The refused send at 1,130 ms reports
  // severe but keeps the overload start of 1,120 ms, which is why 1,370 ms is already moderate;
  // counted from 1,130 it would be only 240 ms.
  const Step steps[] = {
      {"first slow frame starts the overload", 0, slow, 0, HostTransportPressure::none},
      {"slow for 249 ms", 249, slow, 0, HostTransportPressure::none},
      {"slow for 250 ms", 250, slow, 0, HostTransportPressure::moderate},
      {"slow for 999 ms", 999, slow, 0, HostTransportPressure::moderate},
      {"slow for 1 s", 1'000, slow, 0, HostTransportPressure::severe},
      {"a frame within 1.25 budgets ends it", 1'110, onTime, 0, HostTransportPressure::none},
      {"slow again starts anew", 1'120, slow, 0, HostTransportPressure::none},
      {"a refused send is severe at once", 1'130, 1, 1, HostTransportPressure::severe},
      {"the overload began at 1,120 ms", 1'369, slow, 0, HostTransportPressure::none},
      {"and is moderate 250 ms later", 1'370, slow, 0, HostTransportPressure::moderate},
  };
  HostPressureGauge gauge(kBudget);
  // Well away from 0, because a start time of 0 stands for no overload.
  const std::uint64_t start = 50 * kSecond;
  for (const Step& step : steps) {
    EXPECT_EQ(gauge.update(step.elapsed, step.refused, start + step.at * kMillisecond), step.expected) << step.what;
  }
  // A quick frame without refusals clears the running overload, so the next part begins from a
  // clean state.
  gauge.update(1, 0, start + 2 * kSecond);
  EXPECT_EQ(gauge.overloadStarted(), 0u);
  // The overload a refused send starts is the one a slow frame continues.
  gauge.update(1, 3, start + 3 * kSecond);
  // One second and 1 ns after the refused send. If that send had not started the overload, this
  // slow frame would be its first and report none.
  EXPECT_EQ(gauge.update(slow, 0, start + 4 * kSecond + 1), HostTransportPressure::severe);
}

TEST(HostPressure, RawValuesAboveTwoHaveNoLevel) {
  EXPECT_EQ(hostTransportPressureFromRaw(2), HostTransportPressure::severe);
  EXPECT_EQ(hostTransportPressureFromRaw(3), std::nullopt);
  EXPECT_EQ(hostTransportPressureFromRaw(-1), std::nullopt);
}

// A request goes through admit (pending), take (in flight since that time) and recovered
// (finished). The two seconds count from take, not from admit.
TEST(RecoveryRequestGate, OnePendingThenTwoSecondsPerRecovery) {
  ZYLRecoveryRequestGate gate;
  const std::uint64_t t = 100 * kSecond;
  // Nothing was admitted yet, so there is nothing for the encoder to take.
  EXPECT_FALSE(gate.take(t));
  EXPECT_TRUE(gate.admit(t));
  EXPECT_FALSE(gate.admit(t)) << "a second request while one is pending";
  EXPECT_TRUE(gate.take(t));
  EXPECT_FALSE(gate.take(t)) << "taken once";
  EXPECT_FALSE(gate.admit(t + 1'900 * kMillisecond)) << "1.9 s after the encoder took it";
  EXPECT_TRUE(gate.admit(t + 2'000 * kMillisecond)) << "2 s after";
  EXPECT_TRUE(gate.take(t + 2'000 * kMillisecond));

  // Without this call the take at 2,000 ms would hold back new requests until 4,000 ms.
  gate.recovered();
  EXPECT_TRUE(gate.admit(t + 2'001 * kMillisecond)) << "the player finished: no wait";

  ZYLRecoveryRequestGate clockWentBack;
  // A time earlier than inFlightSince must not block requests; a plain unsigned difference would
  // wrap here, so the order of the two times matters to admit.
  clockWentBack.inFlightSince = t;
  EXPECT_TRUE(clockWentBack.admit(t - 1));
}

TEST(RecoveryRequestGate, CaptureResumeReportsOnlyWhenNothingWasPending) {
  ZYLRecoveryRequestGate gate;
  gate.admit(kSecond);
  gate.take(kSecond);
  // Resuming replaces the recovery in flight with a pending one, so the next take succeeds without
  // any wait. The result tells the caller whether that made a new request.
  EXPECT_TRUE(gate.resume()) << "in flight, not pending: a new recovery";
  EXPECT_TRUE(gate.pending);
  EXPECT_FALSE(gate.inFlightSince);
  EXPECT_FALSE(gate.resume()) << "already pending";
}

// Feedback of one session, as the player's builders make it.
constexpr std::uint64_t kToken = 0x0102030405060708;

class FeedbackReaderTest : public testing::Test {
 protected:
  // The framework builds a new fixture for each test, so the last input sequence and the clock
  // offset start afresh every time.
  ZYLFeedbackReader reader{kToken};

  // Takes microseconds and passes nanoseconds on. An ignored datagram, a pong and feedback of
  // another kind all come back as nullopt; the event is copied out because the pointers refer to
  // the local action.
  std::optional<RemoteInputEvent> deliveredInput(const core::Bytes& datagram, std::uint64_t nowMicros) {
    const auto action = reader.read(datagram, nowMicros * 1'000);
    const auto* feedback = std::get_if<ZYLTransportFeedback>(&action);
    if (feedback == nullptr) return std::nullopt;
    const auto* event = std::get_if<RemoteInputEvent>(&feedback->value);
    return event ? std::optional(*event) : std::nullopt;
  }

  static core::Bytes key(std::uint32_t sequence, std::uint64_t playerMicros) {
    return core::ZYLFeedback::input(kToken, 1, 1, 0x41, 0, 0, sequence, playerMicros, 0);
  }
};

TEST_F(FeedbackReaderTest, InputSequenceMustAdvance) {
  constexpr std::uint64_t now = 5'000'000;
  ASSERT_TRUE(deliveredInput(key(10, 0), now));
  EXPECT_FALSE(deliveredInput(key(10, 0), now)) << "repeated";
  EXPECT_FALSE(deliveredInput(key(9, 0), now)) << "behind";
  EXPECT_TRUE(deliveredInput(key(11, 0), now));
  // Order is the signed 32-bit difference, so the counter may wrap.
  EXPECT_TRUE(deliveredInput(key(0x8000000A, 0), now)) << "2^31 - 1 ahead";
  // 5 - 0x8000000A is 0x7FFFFFFB modulo 2^32, positive as a signed 32-bit number, so 5 counts as
  // ahead although it is the smaller value.
  EXPECT_TRUE(deliveredInput(key(5, 0), now)) << "wrapped past 2^32";
}

TEST_F(FeedbackReaderTest, InputAgeCountsOnlyOnceTheClockOffsetIsKnown) {
  constexpr std::uint64_t host = 90'000'000;   // host monotonic us
  constexpr std::uint64_t player = 1'000'000;  // the player's clock at the same moment
  // Without a ping the player's times cannot be compared.
  EXPECT_TRUE(deliveredInput(key(1, 1), host));

  // The ping sets the offset to 90,000,000 - 1,000,000 = 89,000,000 us. Adding it to a player's
  // time gives host time, and the age is measured from there.
  reader.read(core::ZYLFeedback::ping(kToken, player), host * 1'000);
  ASSERT_EQ(reader.clientClockOffsetMicros(), std::int64_t{host - player});

  struct Case {
    const char* what;
    std::int64_t ageMicros;
    bool delivered;
  };
  const Case cases[] = {
      {"fresh", 0, true},           {"250 ms old", 250'000, true},    {"300 ms old", 300'000, false},
      {"100 ms ahead", -100'000, true}, {"101 ms ahead", -101'000, false},
  };
  std::uint32_t sequence = 100;
  for (const Case& c : cases) {
    // A negative age works through unsigned wraparound: subtracting -100,000 gives 1,100,000, a
    // stamp 100 ms ahead of the player's clock.
    const std::uint64_t sentAt = player - static_cast<std::uint64_t>(c.ageMicros);
    // The sequence rises with each case, so only the age can decide the outcome.
    EXPECT_EQ(deliveredInput(key(++sequence, sentAt), host).has_value(), c.delivered) << c.what;
  }
  // A stale event still moves the sequence: its repeat stays ignored.
  EXPECT_FALSE(deliveredInput(key(sequence, player), host));
  // Zero means the player did not stamp it.
  EXPECT_TRUE(deliveredInput(key(++sequence, 0), host));
}

TEST_F(FeedbackReaderTest, PingIsAnsweredWithHostTimeAndEcho) {
  const core::Bytes ping = core::ZYLFeedback::ping(kToken, 777);
  const auto action = reader.read(ping, 123'456'789'000);
  const auto* pong = std::get_if<ZYLFeedbackReader::Pong>(&action);
  ASSERT_NE(pong, nullptr);
  const core::Bytes bytes(pong->bytes.begin(), pong->bytes.end());
  // Byte 5 is the message type, and 2 marks a pong. Bytes 16 to 23 carry the host's time in
  // microseconds, here 123,456,789,000 ns / 1,000.
  EXPECT_EQ(bytes[5], 2);
  EXPECT_EQ(core::u64(bytes, 16), 123'456'789u);
  EXPECT_EQ(core::ZYLFeedback::pongTimestamp(bytes, kToken), 777u);
  EXPECT_EQ(reader.clientClockOffsetMicros(), 123'456'789 - 777);

  core::Bytes zeroTime = ping;
  // The ping's own time fills byte 24 to the end. With zero there the ping still earns a pong, but
  // taking it as a clock reading would move the offset to 999,000,000 us.
  std::fill(zeroTime.begin() + 24, zeroTime.end(), 0);
  EXPECT_TRUE(std::holds_alternative<ZYLFeedbackReader::Pong>(reader.read(zeroTime, 999'000'000'000)));
  EXPECT_EQ(reader.clientClockOffsetMicros(), 123'456'789 - 777) << "a zero-time ping leaves the offset";
}

// Each long enough datagram starts as a well-formed one from the builders and differs in one
// respect, so a refusal points to that respect.
TEST_F(FeedbackReaderTest, ForeignOrMalformedFeedbackIsIgnored) {
  core::Bytes otherPlayer = core::ZYLFeedback::network(kToken, 1, 2, 3, 4, 5, 6);
  // Byte 6 is the player number.
  otherPlayer[6] = 2;
  core::Bytes longPing = core::ZYLFeedback::ping(kToken, 1);
  longPing.push_back(0);
  core::Bytes shortNetwork = core::ZYLFeedback::network(kToken, 1, 2, 3, 4, 5, 6);
  shortNetwork.pop_back();
  core::Bytes pong = core::ZYLFeedback::ping(kToken, 1);
  pong[5] = 2;
  core::Bytes firstAfterLast(core::ZYLFeedback::referenceInvalidation(kToken, 1, 2));
  firstAfterLast[19] = 9;  // first frame 9 > last frame 2
  const std::pair<const char*, core::Bytes> cases[] = {
      {"another session", core::ZYLFeedback::requestIDR(kToken + 1, 0, 1)},
      {"player 2 on a report", otherPlayer},
      {"33-byte ping", longPing},
      {"39-byte network report", shortNetwork},
      {"reference invalidation with first > last", firstAfterLast},
      {"a pong", pong},
      {"too short for a header", core::Bytes(15, 0)},
  };
  for (const auto& [what, datagram] : cases) {
    EXPECT_TRUE(std::holds_alternative<std::monostate>(reader.read(datagram, kSecond))) << what;
  }
}

}  // namespace
}  // namespace zyl::host
