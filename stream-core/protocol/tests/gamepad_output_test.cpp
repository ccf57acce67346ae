/*
 * Covers gamepad output messages in two layers: parsing the 32-byte message with its header
 * checks, and decoding the adaptive-trigger payload into effects. The helpers build complete
 * messages, so a row states only the bytes that matter to it. Bad headers raise an error, whereas
 * unusable trigger parameters decode to the off effect.
 */
#include <gtest/gtest.h>

#include "stream-core/protocol/gamepad_output.hpp"
#include "stream-core/protocol/tests/support/protocol_test_support.hpp"

namespace zyl::core {
namespace {

using test::ascii;
using test::protocolErrorOf;
using Case = ZYLProtocolError::Case;
using Effect = ZYLAdaptiveTriggerEffect;

// Does not check player or kind, so the table can also build messages that the parser must refuse.
Bytes message(std::uint8_t player, std::uint8_t kind, const Bytes& payload = {}) {
  Bytes out = ascii("ZGPO");
  out.push_back(3);
  out.push_back(player);
  out.push_back(kind);
  out.push_back(0);
  appendBytes(out, payload);
  // Pads with zeros to the full size. The header takes 8 bytes, so a payload beyond 24 bytes would
  // be cut here.
  out.resize(ZYLGamepadOutput::wireSize, 0);
  return out;
}

TEST(GamepadOutput, ParseTable) {
  const auto changed = [](Bytes bytes, std::size_t at, std::uint8_t value) {
    bytes[at] = value;
    return bytes;
  };
  // The payload reads as two big-endian 16-bit numbers and one byte: 0x1234, 0x5678 and 0x9A.
  const Bytes rumble = message(1, 1, {0x12, 0x34, 0x56, 0x78, 0x9A});
  struct Row {
    const char* name;
    Bytes bytes;
    bool accepted;
  };
  // The rgbLED rows show a limit that depends on the kind: its first and second values must fit in
  // a byte, so 0x00FF passes and 0x0100 fails, while rumble accepts 0x0100.
  const Row rows[] = {
      {"rumble", rumble, true},
      {"version 2", changed(rumble, 4, 2), false},
      {"player 0", message(0, 1), false},
      {"player 4", message(4, 1), true},
      {"player 5", message(5, 1), false},
      {"kind 0", message(1, 0), false},
      {"kind 5", message(1, 5), true},
      {"kind 6", message(1, 6), false},
      {"byte 7", changed(rumble, 7, 1), false},
      {"magic", changed(rumble, 0, 'X'), false},
      {"31 bytes", Bytes(rumble.begin(), rumble.end() - 1), false},
      {"33 bytes", [&] { Bytes b = rumble; b.push_back(0); return b; }(), false},
      {"rgbLED first 0x00FF", message(2, 2, {0x00, 0xFF, 0x00, 0x80, 0x40}), true},
      {"rgbLED first 0x0100", message(2, 2, {0x01, 0x00, 0x00, 0x80, 0x40}), false},
      {"rgbLED second 0x0100", message(2, 2, {0x00, 0xFF, 0x01, 0x00, 0x40}), false},
      {"rumble first 0x0100", message(2, 1, {0x01, 0x00, 0x01, 0x00}), true},
  };
  for (const auto& row : rows) {
    // protocolErrorOf gives an empty optional when nothing is thrown, which is what an accepted
    // row expects.
    const auto error = protocolErrorOf([&] { ZYLGamepadOutput::parse(row.bytes); });
    EXPECT_EQ(error, row.accepted ? std::nullopt : std::optional(Case::invalidGamepadOutput)) << row.name;
  }

  const ZYLGamepadOutput output = ZYLGamepadOutput::parse(rumble);
  EXPECT_EQ(output.playerID, 1);
  EXPECT_EQ(output.kind, ZYLGamepadOutputKind::rumble);
  EXPECT_EQ(output.first, 0x1234);
  EXPECT_EQ(output.second, 0x5678);
  EXPECT_EQ(output.third, 0x9A);
  EXPECT_TRUE(std::equal(output.payload.begin(), output.payload.end(), rumble.begin() + 8));
  // A rumble message parses well but has no trigger output, so the result is empty, not an error.
  EXPECT_EQ(output.adaptiveTriggerOutput(), std::nullopt);
}

TEST(GamepadOutput, KindFromRawByte) {
  EXPECT_EQ(gamepadOutputKindFromRaw(0), std::nullopt);
  EXPECT_EQ(gamepadOutputKindFromRaw(4), ZYLGamepadOutputKind::adaptiveTriggers);
  EXPECT_EQ(gamepadOutputKindFromRaw(6), std::nullopt);
}

// Payload of an adaptive-trigger output: mask, left type, right type, ten
// left parameters, ten right parameters.
Bytes triggers(std::uint8_t mask, std::uint8_t leftType, const Bytes& left, std::uint8_t rightType, const Bytes& right) {
  Bytes payload{mask, leftType, rightType};
  appendBytes(payload, left);
  // Fills the left parameters up to ten, so that the right ones start at payload byte 13 however
  // few the left side gives.
  payload.resize(13, 0);
  appendBytes(payload, right);
  return message(1, 4, payload);
}

TEST(GamepadOutput, AdaptiveTriggerMaskSelectsTheSides) {
  const Bytes left{10, 200};   // feedback start 10/255, strength 200/255
  const Bytes right{20, 100};
  const Effect leftEffect{Effect::Feedback{10 / 255.0F, 200 / 255.0F}};
  const Effect rightEffect{Effect::Feedback{20 / 255.0F, 100 / 255.0F}};
  struct Row {
    std::uint8_t mask;
    std::optional<ZYLAdaptiveTriggerOutput> expected;
  };
  // Bit 0x08 selects the left side and 0x04 the right. Any other bit voids the whole output: 0x0D
  // has both side bits and still gives nothing, as does a mask of 0.
  const Row rows[] = {
      {0x0C, ZYLAdaptiveTriggerOutput{leftEffect, rightEffect}},
      {0x08, ZYLAdaptiveTriggerOutput{leftEffect, std::nullopt}},
      {0x04, ZYLAdaptiveTriggerOutput{std::nullopt, rightEffect}},
      {0x00, std::nullopt},
      {0x0D, std::nullopt},
      {0x10, std::nullopt},
  };
  for (const auto& row : rows) {
    // Parsing must succeed for each mask, even the void ones; the mask is judged only when the
    // trigger output is asked for.
    const auto output = ZYLGamepadOutput::parse(triggers(row.mask, 1, left, 1, right));
    EXPECT_EQ(output.adaptiveTriggerOutput(), row.expected) << int(row.mask);
  }
}

// Zones that are not listed keep the strength 0.
Effect::ZoneStrengths zones(std::initializer_list<std::pair<std::size_t, float>> set) {
  Effect::ZoneStrengths out{};
  for (const auto& [zone, strength] : set) out[zone] = strength;
  return out;
}

TEST(AdaptiveTrigger, DecodeTable) {
  struct Row {
    const char* name;
    std::uint8_t type;
    Bytes p;
    Effect expected;
  };
  const Effect off{};
  // Plain parameters are scaled by 255, so 51 becomes 0.2. Zone types take a ten-bit mask from p0
  // and p1, and a raw strength r becomes (r + 1) / 8. For type 0x26, p2 = 0x08 sets bit 3, the
  // lowest strength bit of zone 1: raw 1 gives 0.25, and zone 0 with raw 0 gives 0.125. Type 0x25
  // needs exactly two zones and divides their numbers by 9.
  const Row rows[] = {
      {"feedback", 1, {51, 255, 0, 0, 0, 0, 0, 0, 0, 0}, {Effect::Feedback{0.2F, 1.0F}}},
      {"feedback strength 0", 1, {51, 0, 0, 0, 0, 0, 0, 0, 0, 0}, off},
      {"weapon", 2, {51, 102, 255, 0, 0, 0, 0, 0, 0, 0}, {Effect::Weapon{0.2F, 0.4F, 1.0F}}},
      {"weapon start = end", 2, {51, 51, 255, 0, 0, 0, 0, 0, 0, 0}, off},
      {"weapon strength 0", 2, {51, 102, 0, 0, 0, 0, 0, 0, 0, 0}, off},
      {"type 5", 5, {51, 102, 255, 0, 0, 0, 0, 0, 0, 0}, off},
      {"vibration", 6, {255, 51, 102, 0, 0, 0, 0, 0, 0, 0}, {Effect::Vibration{0.4F, 0.2F, 1.0F}}},
      {"vibration frequency 0", 6, {0, 51, 102, 0, 0, 0, 0, 0, 0, 0}, off},
      {"vibration amplitude 0", 6, {255, 0, 102, 0, 0, 0, 0, 0, 0, 0}, off},
      {"zones: zone 0 weakest", 0x21, {0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {Effect::PositionalFeedback{zones({{0, 0.125F}})}}},
      {"zones: zone 0 raw 7", 0x21, {0x01, 0, 0x07, 0, 0, 0, 0, 0, 0, 0}, {Effect::PositionalFeedback{zones({{0, 1.0F}})}}},
      // Zone 9 comes from p1 bit 1; its strength from bits 27..29 (p5 bits 3..5).
      {"zones: zone 9 and unmasked strengths ignored", 0x21, {0x00, 0x02, 0xFF, 0xFF, 0xFF, 0x18, 0, 0, 0, 0},
       {Effect::PositionalFeedback{zones({{9, 0.5F}})}}},
      {"zones: mask 0", 0x21, {0, 0xFC, 0xFF, 0, 0, 0, 0, 0, 0, 0}, off},
      {"weapon zones 2 and 8", 0x25, {0x04, 0x01, 3, 0, 0, 0, 0, 0, 0, 0}, {Effect::Weapon{2 / 9.0F, 8 / 9.0F, 0.5F}}},
      {"weapon zones 7 and 8, p2 7", 0x25, {0x80, 0x01, 7, 0, 0, 0, 0, 0, 0, 0}, {Effect::Weapon{7 / 9.0F, 8 / 9.0F, 1.0F}}},
      {"weapon zones 1 and 5", 0x25, {0x22, 0, 3, 0, 0, 0, 0, 0, 0, 0}, off},
      {"weapon zones 2 and 9", 0x25, {0x04, 0x02, 3, 0, 0, 0, 0, 0, 0, 0}, off},
      {"weapon three zones", 0x25, {0x1C, 0, 3, 0, 0, 0, 0, 0, 0, 0}, off},
      {"weapon p2 8", 0x25, {0x04, 0x01, 8, 0, 0, 0, 0, 0, 0, 0}, off},
      {"vibrating zones", 0x26, {0x03, 0, 0x08, 0, 0, 0, 0, 0, 51, 0},
       {Effect::PositionalVibration{zones({{0, 0.125F}, {1, 0.25F}}), 0.2F}}},
      {"vibrating zones p8 0", 0x26, {0x03, 0, 0x08, 0, 0, 0, 0, 0, 0, 0}, off},
      {"unknown type", 0x22, {0x03, 0, 0x08, 0, 0, 0, 0, 0, 51, 0}, off},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(Effect::decode(row.type, row.p), row.expected) << row.name;
  }
}

TEST(AdaptiveTrigger, NineOrElevenParametersAreOff) {
  for (std::uint8_t type : {1, 2, 6, 0x21, 0x25, 0x26}) {
    // These open like the table's weapon row for zones 2 and 8, so for type 0x25 the length is
    // what must turn the effect off.
    const Bytes nine{0x04, 0x01, 3, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    Bytes eleven = nine;
    eleven.insert(eleven.end(), {0xFF, 0xFF});
    EXPECT_EQ(Effect::decode(type, nine), Effect{}) << int(type);
    EXPECT_EQ(Effect::decode(type, eleven), Effect{}) << int(type);
  }
}

}  // namespace
}  // namespace zyl::core
