// Controller output: decoding games' output reports, coalescing them per
// player and kind, the records sent to the player and the paced writer.
#include <cerrno>
#include <deque>
#include <vector>

#include <gtest/gtest.h>

#include "stream-core/protocol/gamepad_output.hpp"
#include "stream-host/desktop/gamepad_output.hpp"
#include "stream-host/desktop/gamepad_output_queue.hpp"
#include "stream-host/desktop/gamepad_output_writer.hpp"

namespace zyl::host {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Kind = MacGamepadOutput::Kind;
using Items = std::vector<MacGamepadOutput>;

MacGamepadOutput out(std::uint8_t player, Kind kind, std::uint16_t first, std::uint16_t second = 0, std::uint8_t third = 0) {
  return MacGamepadOutput{player, kind, first, second, third, {}};
}

Bytes xboxReport(std::uint8_t enable, Bytes magnitudes, std::uint8_t duration) {
  Bytes report{enable};
  report.insert(report.end(), magnitudes.begin(), magnitudes.end());
  report.insert(report.end(), {duration, 0, 0});
  return report;
}

TEST(GamepadOutputDecoding, XboxMotors) {
  EXPECT_EQ(decodeXboxOutput(xboxReport(0x03, {0, 0, 100, 50}, 0), 1),
            (Items{out(1, Kind::rumble, 0, 0), out(1, Kind::triggerRumble, 0, 0)}));
  EXPECT_EQ(decodeXboxOutput(xboxReport(0x03, {0, 0, 100, 50}, 1), 1),
            (Items{out(1, Kind::rumble, 65535, 32768), out(1, Kind::triggerRumble, 0, 0)}));
  // Trigger motors (enable bits 0x08 left, 0x04 right); a cleared bit silences its motor.
  EXPECT_EQ(decodeXboxOutput(xboxReport(0x0A, {100, 1, 20, 100}, 9), 3),
            (Items{out(3, Kind::rumble, 13107, 0), out(3, Kind::triggerRumble, 65535, 0)}));

  EXPECT_TRUE(decodeXboxOutput(xboxReport(0x03, {0, 0, 101, 0}, 1), 1).empty());
  EXPECT_TRUE(decodeXboxOutput(xboxReport(0x10, {0, 0, 0, 0}, 1), 1).empty());

  // A 9-byte report led by its report number 0 or 3 reads like the 8 bytes after it.
  auto numbered = xboxReport(0x03, {0, 0, 100, 50}, 1);
  for (const std::uint8_t lead : {0, 3}) {
    Bytes nine{lead};
    nine.insert(nine.end(), numbered.begin(), numbered.end());
    EXPECT_EQ(decodeXboxOutput(nine, 1), decodeXboxOutput(numbered, 1)) << int(lead);
  }
  Bytes badLead{1};
  badLead.insert(badLead.end(), numbered.begin(), numbered.end());
  EXPECT_TRUE(decodeXboxOutput(badLead, 1).empty());
  EXPECT_TRUE(decodeXboxOutput(Bytes(7, 0), 1).empty());
}

TEST(GamepadOutputDecoding, DualShock4) {
  Bytes report(32, 0);
  report[0] = 0x05;
  report[1] = 0x03;
  report[4] = 0x40;
  report[5] = 0x80;
  report[6] = 255;
  report[7] = 0;
  report[8] = 64;
  EXPECT_EQ(decodeSonyOutput(report, 2, true), (Items{out(2, Kind::rumble, 32896, 16448), out(2, Kind::rgb, 255, 0, 64)}));
  report[1] = 0x02;
  EXPECT_EQ(decodeSonyOutput(report, 2, true), (Items{out(2, Kind::rgb, 255, 0, 64)}));

  auto wrongID = report;
  wrongID[0] = 0x02;
  EXPECT_TRUE(decodeSonyOutput(wrongID, 2, true).empty());
  EXPECT_TRUE(decodeSonyOutput(Bytes(report.begin(), report.end() - 1), 2, true).empty());
}

Bytes dualSenseReport(std::size_t length = 48) {
  Bytes report(length, 0);
  report[0] = 0x02;
  return report;
}

TEST(GamepadOutputDecoding, DualSenseFlags) {
  auto report = dualSenseReport();
  report[1] = 0x01;
  report[3] = 0x10;
  report[4] = 0x20;
  report[2] = 0x14;
  report[44] = 0xFF;
  report[45] = 1;
  report[46] = 2;
  report[47] = 3;
  EXPECT_EQ(decodeSonyOutput(report, 4, false),
            (Items{out(4, Kind::rumble, 0x20 * 257, 0x10 * 257), out(4, Kind::rgb, 1, 2, 3), out(4, Kind::playerLEDs, 0x1F)}));

  // The second rumble flag (byte 39, 0x04) asks for rumble when the first does not.
  auto second = dualSenseReport(63);
  second[39] = 0x04;
  second[4] = 1;
  EXPECT_EQ(decodeSonyOutput(second, 1, false), (Items{out(1, Kind::rumble, 257, 0)}));
  second[39] = 0x00;
  EXPECT_TRUE(decodeSonyOutput(second, 1, false).empty());

  EXPECT_TRUE(decodeSonyOutput(dualSenseReport(47), 1, false).empty());
  auto wrongID = dualSenseReport();
  wrongID[0] = 0x05;
  wrongID[1] = 0x01;
  EXPECT_TRUE(decodeSonyOutput(wrongID, 1, false).empty());
}

// A DualSense report setting one trigger's effect: mode and ten parameters.
Bytes triggerReport(bool left, std::uint8_t mode, std::uint8_t firstParameter) {
  auto report = dualSenseReport(63);
  report[1] = left ? 0x08 : 0x04;
  const std::size_t modeAt = left ? 22 : 11;
  report[modeAt] = mode;
  for (std::size_t i = 0; i < 10; ++i) report[modeAt + 1 + i] = static_cast<std::uint8_t>(firstParameter + i);
  return report;
}

TEST(GamepadOutputDecoding, AdaptiveTriggerHalvesMergeWhilePending) {
  const auto left = decodeSonyOutput(triggerReport(true, 0x21, 10), 1, false);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].kind, Kind::adaptiveTriggers);
  Bytes expectedLeft(23, 0);
  expectedLeft[0] = 0x08;
  expectedLeft[1] = 0x21;
  for (std::size_t i = 0; i < 10; ++i) expectedLeft[3 + i] = static_cast<std::uint8_t>(10 + i);
  EXPECT_EQ(left[0].adaptivePayload, expectedLeft);

  MacGamepadOutputQueue queue;
  queue.enqueue(left);
  queue.enqueue(decodeSonyOutput(triggerReport(false, 0x26, 50), 1, false));
  const auto merged = queue.poll();
  ASSERT_TRUE(merged);
  EXPECT_FALSE(queue.poll());
  const auto record = merged->packet();
  EXPECT_EQ(record[8], 0x0C);
  EXPECT_EQ(record[9], 0x21);
  EXPECT_EQ(record[10], 0x26);
  EXPECT_EQ(record[11], 10);
  EXPECT_EQ(record[21], 50);
  EXPECT_EQ(record[31], 0);

  // The player reads both effects back from the record.
  const auto parsed = core::ZYLGamepadOutput::parse(record).adaptiveTriggerOutput();
  ASSERT_TRUE(parsed);
  EXPECT_TRUE(parsed->left);
  EXPECT_TRUE(parsed->right);

  // A newer effect for the same trigger replaces only that half.
  auto merging = *merged;
  merging = merging.mergingAdaptive(decodeSonyOutput(triggerReport(true, 0x05, 90), 1, false)[0]);
  EXPECT_EQ(merging.adaptivePayload[1], 0x05);
  EXPECT_EQ(merging.adaptivePayload[3], 90);
  EXPECT_EQ(merging.adaptivePayload[2], 0x26);
  EXPECT_EQ(merging.adaptivePayload[13], 50);
}

TEST(GamepadOutputRecord, Layout) {
  const Bytes rgb{'Z', 'G', 'P', 'O', 0x03, 0x02, 0x02, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x40};
  Bytes expected = rgb;
  expected.resize(32, 0);
  const auto record = out(2, Kind::rgb, 255, 0, 64).packet();
  EXPECT_EQ(Bytes(record.begin(), record.end()), expected);

  // Every kind reads back as what it was.
  for (const auto& item : {out(1, Kind::rumble, 0xABCD, 0x1234), out(3, Kind::triggerRumble, 65535, 1),
                           out(4, Kind::playerLEDs, 0x1F), out(2, Kind::rgb, 1, 2, 3)}) {
    const auto parsed = core::ZYLGamepadOutput::parse(item.packet());
    EXPECT_EQ(parsed.playerID, item.playerID);
    EXPECT_EQ(static_cast<int>(parsed.kind), static_cast<int>(item.kind));
    EXPECT_EQ(parsed.first, item.first);
    EXPECT_EQ(parsed.second, item.second);
    EXPECT_EQ(parsed.third, item.third);
  }
}

TEST(GamepadOutputQueue, LatestPerPlayerAndKindInSlotOrder) {
  MacGamepadOutputQueue queue;
  queue.enqueue(Items{out(2, Kind::rgb, 1), out(1, Kind::playerLEDs, 3), out(1, Kind::rumble, 1, 1)});
  queue.enqueue(Items{out(1, Kind::rumble, 2, 2), out(0, Kind::rumble, 9), out(5, Kind::rumble, 9)});
  EXPECT_EQ(queue.poll(), out(1, Kind::rumble, 2, 2));
  EXPECT_EQ(queue.poll(), out(1, Kind::playerLEDs, 3));
  EXPECT_EQ(queue.poll(), out(2, Kind::rgb, 1));
  EXPECT_FALSE(queue.poll());

  queue.enqueue(Items{out(4, Kind::rumble, 1)});
  queue.clear();
  EXPECT_FALSE(queue.poll());
}

// A scripted socket: each send takes the next scripted result (bytes
// accepted, or a negated error number) and records what went out.
struct ScriptedSocket {
  explicit ScriptedSocket(std::deque<long> scripted) : results(std::move(scripted)) {}
  std::deque<long> results;
  Bytes written;
  int calls = 0;

  MacGamepadOutputWriter::Send send() {
    return [this](std::span<const std::uint8_t> record, std::size_t offset) -> long {
      ++calls;
      if (results.empty()) return -EAGAIN;
      const long n = results.front();
      results.pop_front();
      if (n > 0) written.insert(written.end(), record.begin() + offset, record.begin() + offset + std::min<long>(n, 32 - offset));
      return n;
    };
  }
};

MacGamepadOutputWriter::Next from(MacGamepadOutputQueue& queue) {
  return [&queue] { return queue.poll(); };
}

TEST(GamepadOutputWriter, PartialAndBlockedSendsContinueWhereTheyStopped) {
  MacGamepadOutputQueue queue;
  queue.enqueue(Items{out(1, Kind::rumble, 1, 2), out(2, Kind::rgb, 3, 4, 5)});
  ScriptedSocket socket({10, -EAGAIN});
  MacGamepadOutputWriter writer;
  writer.flush(1'000, from(queue), socket.send());
  EXPECT_EQ(writer.sent, 10u);
  EXPECT_EQ(writer.deadline, 1'000u + 5'000'000'000u);

  socket.results = {-EINTR};
  writer.flush(2'000, from(queue), socket.send());
  EXPECT_EQ(writer.sent, 10u);

  // The first record completes; the second starts and a send of 0 ends the flush.
  socket.results = {22, 0};
  writer.flush(3'000, from(queue), socket.send());
  ASSERT_TRUE(writer.current);
  EXPECT_EQ(writer.sent, 0u);
  EXPECT_EQ(writer.deadline, 3'000u + 5'000'000'000u);
  socket.results = {32};
  writer.flush(4'000, from(queue), socket.send());

  Bytes expected;
  for (const auto& item : {out(1, Kind::rumble, 1, 2), out(2, Kind::rgb, 3, 4, 5)}) {
    const auto record = item.packet();
    expected.insert(expected.end(), record.begin(), record.end());
  }
  EXPECT_EQ(socket.written, expected);
  EXPECT_FALSE(writer.current);
}

TEST(GamepadOutputWriter, TwentySendsAtMostPerFlush) {
  MacGamepadOutputQueue queue;
  for (std::uint8_t player = 1; player <= 4; ++player) {
    queue.enqueue(Items{out(player, Kind::rumble, 1), out(player, Kind::rgb, 1), out(player, Kind::playerLEDs, 1)});
  }
  ScriptedSocket socket(std::deque<long>(30, 16));
  MacGamepadOutputWriter writer;
  writer.flush(0, from(queue), socket.send());
  EXPECT_EQ(socket.calls, 20);
  EXPECT_EQ(socket.written.size(), 20u * 16u);
}

TEST(GamepadOutputWriter, FailuresEndTheStream) {
  struct Case {
    const char* name;
    std::deque<long> results;
    std::uint64_t secondFlushAt;
    MacGamepadOutputWriteError error;
  };
  const Case cases[] = {
      {"send error", {-ECONNRESET}, 0, MacGamepadOutputWriteError::socket(ECONNRESET)},
      {"more than was left", {20, 13}, 0, MacGamepadOutputWriteError::socket(EIO)},
      {"not complete within 5 s", {-EAGAIN, 4}, 5'000'000'100, MacGamepadOutputWriteError::timedOut()},
  };
  for (const auto& c : cases) {
    MacGamepadOutputQueue queue;
    queue.enqueue(Items{out(1, Kind::rumble, 1)});
    ScriptedSocket socket(c.results);
    MacGamepadOutputWriter writer;
    try {
      writer.flush(100, from(queue), socket.send());
      writer.flush(c.secondFlushAt, from(queue), socket.send());
      ADD_FAILURE() << c.name << ": no error";
    } catch (const MacGamepadOutputWriteError& error) {
      EXPECT_EQ(error, c.error) << c.name;
    }
  }

  // Just inside the 5 s the record still goes out.
  MacGamepadOutputQueue queue;
  queue.enqueue(Items{out(1, Kind::rumble, 1)});
  ScriptedSocket socket({-EAGAIN, 32});
  MacGamepadOutputWriter writer;
  writer.flush(100, from(queue), socket.send());
  writer.flush(5'000'000'099, from(queue), socket.send());
  EXPECT_EQ(socket.written.size(), 32u);
}

}  // namespace
}  // namespace zyl::host
