/*
 * Pins the byte layout of the messages that set up a stream and the checks on them. Most table
 * tests start from one well-formed message, change a single thing and compare the outcome with the
 * row. Bytes refused by a parser and fields refused by a constructor raise different error cases,
 * apart from one hello rule that gives invalidValue in both. Literal hex strings fix the encoding
 * itself, because a round trip would still pass if encoder and parser changed together. The tests
 * share no mutable state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include "stream-core/protocol/capability.hpp"
#include "stream-core/protocol/hdr_metadata.hpp"
#include "stream-core/protocol/hello.hpp"
#include "stream-core/protocol/key_announcement.hpp"
#include "stream-core/protocol/ready_marker.hpp"
#include "stream-core/protocol/session_control.hpp"
#include "stream-core/protocol/tests/support/protocol_test_support.hpp"

namespace zyl::core {
namespace {

using test::ascii;
using test::hex;
using test::protocolErrorOf;
using test::toHex;
using Case = ZYLProtocolError::Case;

TEST(ByteOrder, ReadsBigEndianAndChecksMagicLength) {
  // The leading ff makes index and value agree: u64 at offset 1 reads indices 1 to 8, and u16 at
  // offset 8 ends exactly on the last of the ten bytes.
  const Bytes bytes = hex("ff 01 02 03 04 05 06 07 08 09");
  EXPECT_EQ(u64(bytes, 1), 0x0102030405060708U);
  EXPECT_EQ(u32(bytes, 0), 0xff010203U);
  EXPECT_EQ(u16(bytes, 8), 0x0809);
  EXPECT_TRUE(hasMagic(ascii("ZKEYx"), "ZKEY"));
  EXPECT_FALSE(hasMagic(ascii("ZKE"), "ZKEY"));
  EXPECT_FALSE(hasMagic(ascii("ZKEX"), "ZKEY"));
}

TEST(ProtocolError, IsACoreErrorWithACodeWord) {
  try {
    // If the protocol error no longer derived from Error, this throw would pass the handler below
    // and fail the test as an escaped exception.
    throw ZYLProtocolError::invalidMediaDatagram();
  } catch (const Error& error) {
    EXPECT_STREQ(error.what(), "invalid_media_datagram");
  }
  EXPECT_EQ(ZYLProtocolError::invalidValue(), ZYLProtocolError(Case::invalidValue));
  EXPECT_NE(ZYLProtocolError::invalidValue(), ZYLProtocolError::invalidHello());
}

// ---- Hello ----

Bytes helloBytes(std::uint16_t width, std::uint16_t height, std::uint16_t fps, std::uint8_t audioByte, std::uint8_t videoByte) {
  // Writes the twelve bytes without going through ZYLHello, so that rows can hold values its
  // constructor would refuse.
  Bytes out = ascii("ZYL2");
  appendU16(out, width);
  appendU16(out, height);
  appendU16(out, fps);
  out.push_back(audioByte);
  out.push_back(videoByte);
  return out;
}

TEST(Hello, ParseRefusesInTheOrderOfItsChecks) {
  struct Row {
    const char* name;
    Bytes bytes;
    Case error;
  };
  Bytes thirteen = helloBytes(1920, 1080, 60, 2, 2);
  thirteen.push_back(0);
  Bytes badMagic = helloBytes(1920, 1080, 60, 2, 2);
  badMagic[3] = '1';
  // 0xC0 in the video byte sets just the two flag bits, which leaves codec 0. 0xC2 in the audio
  // byte is 0x80 + 0x40 + 2 channels: both host bits at once, the one refusal here reported as
  // invalidValue.
  const Row rows[] = {
      {"13 bytes", thirteen, Case::invalidHello},
      {"11 bytes", Bytes(thirteen.begin(), thirteen.begin() + 11), Case::invalidHello},
      {"magic", badMagic, Case::invalidHello},
      {"width 0", helloBytes(0, 1080, 60, 2, 2), Case::invalidHello},
      {"height 0", helloBytes(1920, 0, 60, 2, 2), Case::invalidHello},
      {"codec 0", helloBytes(1920, 1080, 60, 2, 0), Case::invalidHello},
      {"codec 5", helloBytes(1920, 1080, 60, 2, 5), Case::invalidHello},
      {"codec 0 with 0xC0 flags", helloBytes(1920, 1080, 60, 2, 0xC0), Case::invalidHello},
      {"fps 0", helloBytes(1920, 1080, 0, 2, 2), Case::invalidHello},
      {"fps 241", helloBytes(1920, 1080, 241, 2, 2), Case::invalidHello},
      {"android and extended gamepad", helloBytes(1920, 1080, 60, 0xC2, 2), Case::invalidValue},
      // The codec is checked before the two host bits.
      {"both host bits and codec 0", helloBytes(1920, 1080, 60, 0xC2, 0), Case::invalidHello},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(protocolErrorOf([&] { ZYLHello::parse(row.bytes); }), row.error) << row.name;
  }
}

TEST(Hello, ParseReadsFieldsAndNormalisesAudioChannels) {
  struct Row {
    Bytes bytes;
    ZYLHello::Fields expected;
  };
  // The low six bits hold the channel count in the audio byte and the codec in the video byte; the
  // top two bits of both are flags. So 0x86 is 0x80 + 6, an Android host with six channels, and
  // 0x84 is 0x80 + 4, HDR with codec 4. Counts 0, 2, 6 and 8 are kept, while 5 and 0x3F (63)
  // become 2 instead of being refused.
  const Row rows[] = {
      {helloBytes(1920, 1080, 60, 0x02, 0x02), {.width = 1920, .height = 1080, .framesPerSecond = 60, .codec = 2, .audioChannels = 2}},
      {helloBytes(3840, 2160, 240, 0x05, 0x43),
       {.width = 3840, .height = 2160, .framesPerSecond = 240, .codec = 3, .audioChannels = 2, .chroma444 = true}},
      {helloBytes(1, 1, 1, 0x86, 0x84),
       {.width = 1, .height = 1, .framesPerSecond = 1, .codec = 4, .audioChannels = 6, .hdr = true, .androidHost = true}},
      {helloBytes(1280, 720, 30, 0x48, 0x01),
       {.width = 1280, .height = 720, .framesPerSecond = 30, .codec = 1, .audioChannels = 8, .extendedGamepad = true}},
      {helloBytes(1280, 720, 30, 0x3F, 0x02), {.width = 1280, .height = 720, .framesPerSecond = 30, .codec = 2, .audioChannels = 2}},
      {helloBytes(1280, 720, 30, 0x00, 0x02), {.width = 1280, .height = 720, .framesPerSecond = 30, .codec = 2, .audioChannels = 0}},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(ZYLHello::parse(row.bytes).fields(), row.expected) << toHex(row.bytes);
  }
}

TEST(Hello, InitializerRefusesWhatParseWouldRefuse) {
  const ZYLHello::Fields good{.width = 1920, .height = 1080, .framesPerSecond = 60, .codec = 2, .audioChannels = 2};
  // Channel counts are held more strictly than in parse: 4 is refused here, whereas parse turns a
  // 5 into 2. A count of 64 would land on bit 0x40 of the audio byte, the extended gamepad flag.
  const std::function<void(ZYLHello::Fields&)> breaks[] = {
      [](auto& f) { f.width = 0; },          [](auto& f) { f.height = 0; },
      [](auto& f) { f.framesPerSecond = 0; }, [](auto& f) { f.framesPerSecond = 241; },
      [](auto& f) { f.codec = 0; },          [](auto& f) { f.codec = 5; },
      [](auto& f) { f.audioChannels = 4; },  [](auto& f) { f.audioChannels = 64; },
      [](auto& f) { f.androidHost = f.extendedGamepad = true; },
  };
  for (const auto& breakIt : breaks) {
    // A fresh copy for each entry keeps one broken field from carrying over into the next check.
    ZYLHello::Fields fields = good;
    breakIt(fields);
    EXPECT_EQ(protocolErrorOf([&] { ZYLHello{fields}; }), Case::invalidValue);
  }
}

TEST(Hello, EncodesTheWireLayoutAndRoundTrips) {
  const ZYLHello hello({.width = 2560, .height = 1440, .framesPerSecond = 120, .codec = 3, .audioChannels = 8,
                        .chroma444 = true, .hdr = true, .extendedGamepad = true});
  // The audio byte is 8 | 0x40 = 0x48 and the video byte 3 | 0x40 | 0x80 = 0xc3.
  EXPECT_EQ(toHex(hello.encoded()), "5a594c32" "0a00" "05a0" "0078" "48" "c3");
  EXPECT_EQ(ZYLHello::parse(hello.encoded()), hello);

  // A second hello is needed because the two host flags exclude each other. It also shows that a
  // channel count of 0 comes back as 0, not as 2.
  const ZYLHello android({.width = 1080, .height = 2400, .framesPerSecond = 60, .codec = 2, .audioChannels = 0,
                          .androidHost = true});
  EXPECT_EQ(ZYLHello::parse(android.encoded()), android);
}

// ---- HDR block ----

TEST(HDRMetadata, RearrangesValuesIntoDecoderLayout) {
  Bytes block{0};
  // red x,y; green x,y; blue x,y; white x,y; max lum; min lum; max CLL; max FALL
  for (std::uint16_t value : {0x0101, 0x0102, 0x0201, 0x0202, 0x0301, 0x0302, 0x0401, 0x0402, 1000, 50, 0x0A0B, 0x0C0D}) {
    appendU16(block, value);
  }
  const ZYLHDRMetadata metadata = ZYLHDRMetadata::parse(block);
  // The primaries leave in the order green, blue, red, followed by white. Maximum luminance is
  // multiplied by 10,000 and widened to 32 bits, so 1000 becomes 10,000,000 (0x00989680); the
  // minimum is widened without scaling, so 50 stays 0x32.
  EXPECT_EQ(toHex(metadata.masteringDisplayColorVolume),
            "02010202" "03010302" "01010102" "04010402" "00989680" "00000032");
  EXPECT_EQ(toHex(metadata.contentLightLevelInfo), "0a0b0c0d");

  block[17] = 0xFF;  // maximum luminance 65535 still fits 32 bits
  block[18] = 0xFF;
  // Eight two-byte coordinates come first, so the luminance starts at hex digit 32. 65535 * 10,000
  // is 655,350,000, or 0x270fd8f0.
  EXPECT_EQ(toHex(ZYLHDRMetadata::parse(block).masteringDisplayColorVolume).substr(32, 8), "270fd8f0");
}

TEST(HDRMetadata, RefusesWrongLengthOrLeadingByte) {
  Bytes block(ZYLHDRMetadata::wireSize, 0);
  EXPECT_NO_THROW(ZYLHDRMetadata::parse(block));
  Bytes leading = block;
  leading[0] = 1;
  for (const Bytes& bad : {leading, Bytes(24, 0), Bytes(26, 0), Bytes{}}) {
    EXPECT_EQ(protocolErrorOf([&] { ZYLHDRMetadata::parse(bad); }), Case::invalidHDRMetadata) << bad.size();
  }
}

// ---- Capability ----

constexpr ZYLCapabilityFlags kRequired = ZYLCapabilityFlags::udp | ZYLCapabilityFlags::separateAudioPort;

// A set of fields that is accepted as it stands, for tests to copy and alter.
ZYLCapability::Fields playerFields() {
  return {.flags = ZYLCapabilityFlags::audio | kRequired | ZYLCapabilityFlags::extendedGamepad |
                   ZYLCapabilityFlags::forwardErrorCorrection,
          .videoPort = 50000,
          .audioPort = 50001,
          .maximumDatagram = 1400,
          .sessionToken = 0x0102030405060708,
          .pcSlices = 16};
}

TEST(Capability, EncodesVersion3AndVersion2) {
  const ZYLCapability v3(playerFields());
  EXPECT_EQ(v3.version(), 3);
  // The tables below rely on these offsets: version 4, flags 6, video port 8, datagram size 10,
  // token 12, audio port 20, slices 22. The audio port comes after the token, not beside the video
  // port.
  EXPECT_EQ(toHex(v3.encoded()), "5a434150" "0003" "1807" "c350" "0578" "0102030405060708" "c351" "0010");

  auto fields = playerFields();
  // The version follows from the fields: without pcSlices it is 2, and the message has 22 bytes
  // instead of 24.
  fields.pcSlices.reset();
  const ZYLCapability v2(fields);
  EXPECT_EQ(v2.version(), 2);
  EXPECT_EQ(toHex(v2.encoded()), "5a434150" "0002" "1807" "c350" "0578" "0102030405060708" "c351");
  EXPECT_EQ(ZYLCapability::parse(v2.encoded()), v2);
  EXPECT_EQ(ZYLCapability::parse(v3.encoded()), v3);
}

TEST(Capability, ParseTable) {
  const Bytes v3 = ZYLCapability(playerFields()).encoded();
  const auto with = [&](std::size_t at, std::uint16_t value) {
    Bytes out = v3;
    out[at] = static_cast<std::uint8_t>(value >> 8);
    out[at + 1] = static_cast<std::uint8_t>(value);
    return out;
  };
  const auto zeroed = [&](std::size_t from, std::size_t to) {
    Bytes out = v3;
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(from), out.begin() + static_cast<std::ptrdiff_t>(to), 0);
    return out;
  };
  const auto v2Of = [](Bytes bytes) {
    // Length and version must change together. Cutting off the slices without setting byte 5, the
    // low half of the version, gives the refused row "22 bytes with version 3".
    bytes.resize(22);
    bytes[5] = 2;
    return bytes;
  };
  struct Row {
    const char* name;
    Bytes bytes;
    bool accepted;
  };
  // Flags 0x0003 lack the 4 of separateAudioPort, and 0x0005 lack the 2 of udp. The datagram
  // limits are tried from both sides, 575 against 576 and 1400 against 1401.
  const Row rows[] = {
      {"version 3", v3, true},
      {"version 2", v2Of(v3), true},
      {"24 bytes with version 2", with(4, 2), false},
      {"22 bytes with version 3", Bytes(v3.begin(), v3.begin() + 22), false},
      {"23 bytes", Bytes(v3.begin(), v3.begin() + 23), false},
      {"version 4", with(4, 4), false},
      {"magic", with(0, 0x5a44), false},
      {"datagram 575", with(10, 575), false},
      {"datagram 576", with(10, 576), true},
      {"datagram 1400", with(10, 1400), true},
      {"datagram 1401", with(10, 1401), false},
      {"pcSlices 3", with(22, 3), false},
      {"pcSlices 0", with(22, 0), false},
      {"pcSlices 1", with(22, 1), true},
      {"without separateAudioPort", with(6, 0x0003), false},
      {"without udp", with(6, 0x0005), false},
      {"video port 0", with(8, 0), false},
      {"audio port 0", with(20, 0), false},
      {"token 0", zeroed(12, 20), false},
  };
  for (const auto& row : rows) {
    const auto error = protocolErrorOf([&] { ZYLCapability::parse(row.bytes); });
    if (row.accepted) {
      EXPECT_EQ(error, std::nullopt) << row.name;
    } else {
      EXPECT_EQ(error, Case::invalidCapability) << row.name;
    }
  }
}

TEST(Capability, KeepsUnknownFlagBits) {
  const Bytes bytes = [] {
    auto fields = playerFields();
    // 0x8006 is the two required flags, 2 and 4, plus a bit these tests do not name. If parse
    // dropped that bit, encoding again would not reproduce the received bytes.
    fields.flags = ZYLCapabilityFlags{0x8006};
    return ZYLCapability(fields).encoded();
  }();
  EXPECT_EQ(ZYLCapability::parse(bytes).flags().rawValue, 0x8006);
  EXPECT_EQ(ZYLCapability::parse(bytes).encoded(), bytes);
}

TEST(Capability, InitializerRefusesWhatParseWouldRefuse) {
  const std::function<void(ZYLCapability::Fields&)> breaks[] = {
      [](auto& f) { f.flags = ZYLCapabilityFlags::udp; },
      [](auto& f) { f.flags = ZYLCapabilityFlags::separateAudioPort | ZYLCapabilityFlags::audio; },
      [](auto& f) { f.videoPort = 0; },
      [](auto& f) { f.audioPort = 0; },
      [](auto& f) { f.maximumDatagram = 575; },
      [](auto& f) { f.maximumDatagram = 1401; },
      [](auto& f) { f.sessionToken = 0; },
      [](auto& f) { f.pcSlices = 3; },
      [](auto& f) { f.pcSlices = 32; },
  };
  for (const auto& breakIt : breaks) {
    auto fields = playerFields();
    breakIt(fields);
    // The limits match those of parse, but bad fields give invalidValue where bad bytes give
    // invalidCapability.
    EXPECT_EQ(protocolErrorOf([&] { ZYLCapability{fields}; }), Case::invalidValue);
  }
}

TEST(Capability, MaximumAudioChannelsFollowsTheWidestFlag) {
  struct Row {
    ZYLCapabilityFlags extra;
    int channels;
  };
  // With neither flag the answer is 2, even though the plain audio flag is not set here. With
  // both, the wider one decides: 8, not a sum.
  const Row rows[] = {
      {ZYLCapabilityFlags{}, 2},
      {ZYLCapabilityFlags::audio51, 6},
      {ZYLCapabilityFlags::audio71, 8},
      {ZYLCapabilityFlags::audio51 | ZYLCapabilityFlags::audio71, 8},
  };
  for (const auto& row : rows) {
    auto fields = playerFields();
    fields.flags = kRequired | row.extra;
    EXPECT_EQ(ZYLCapability(fields).maximumAudioChannels(), row.channels) << row.extra.rawValue;
  }
}

// ---- Ready marker, session control, key announcement ----

TEST(ReadyMarker, IsExactlyFourBytes) {
  EXPECT_TRUE(isReadyMarker(kZYLReadyMarker));
  EXPECT_TRUE(isReadyMarker(ascii("ZRDY")));
  // Unlike hasMagic, which accepts trailing bytes, the marker has to match over its whole length.
  EXPECT_FALSE(isReadyMarker(ascii("ZRDY\n")));
  EXPECT_FALSE(isReadyMarker(ascii("ZRD")));
}

TEST(SessionControl, UserExitLayoutAndRecognition) {
  constexpr std::uint64_t token = 0x1122334455667788;
  const Bytes exit = ZYLSessionControl::userExit(token);
  EXPECT_EQ(toHex(exit), "5a43544c" "02010100" "1122334455667788");
  EXPECT_EQ(protocolErrorOf([] { ZYLSessionControl::userExit(0); }), Case::invalidValue);

  const auto changed = [&](std::size_t at, std::uint8_t value) {
    Bytes out = exit;
    out[at] = value;
    return out;
  };
  Bytes seventeen = exit;
  seventeen.push_back(0);
  Bytes zeroToken = exit;
  std::fill(zeroToken.begin() + 8, zeroToken.end(), 0);
  struct Row {
    const char* name;
    Bytes bytes;
    std::uint64_t expected;
    bool isExit;
  };
  // A zero token is not an exit even when zero is expected, so equality alone is not enough;
  // userExit refuses to build one as well. Bytes 4 to 7 are altered one at a time because each
  // must match exactly.
  const Row rows[] = {
      {"user exit", exit, token, true},
      {"other token", exit, token + 1, false},
      {"expected 0", exit, 0, false},
      {"token 0 expected 0", zeroToken, 0, false},
      {"17 bytes", seventeen, token, false},
      {"version 3", changed(4, 3), token, false},
      {"byte 5", changed(5, 2), token, false},
      {"byte 6", changed(6, 0), token, false},
      {"byte 7", changed(7, 1), token, false},
      {"magic", changed(0, 'X'), token, false},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(ZYLSessionControl::isUserExit(row.bytes, row.expected), row.isExit) << row.name;
  }
}

TEST(KeyAnnouncement, EncodesFlagAndKey) {
  ZYLKeyAnnouncement::Key key{};
  // Sixteen different bytes, a0 to af, make a shifted or reversed key visible in the hex.
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(0xA0 + i);
  EXPECT_EQ(toHex(ZYLKeyAnnouncement::encode(true, key)), "5a4b4559" "01" "a0a1a2a3a4a5a6a7a8a9aaabacadaeaf");
  EXPECT_EQ(toHex(ZYLKeyAnnouncement::encode(false, key)), "5a4b4559" "00" "a0a1a2a3a4a5a6a7a8a9aaabacadaeaf");
}

TEST(KeyAnnouncement, PlayerCheckTable) {
  ZYLKeyAnnouncement::Key key{};
  key.fill(0x5C);
  const Bytes sealed = ZYLKeyAnnouncement::encode(true, key);
  const Bytes clear = ZYLKeyAnnouncement::encode(false, key);
  const auto changed = [](Bytes bytes, std::size_t at, std::uint8_t value) {
    bytes[at] = value;
    return bytes;
  };
  struct Row {
    const char* name;
    Bytes bytes;
    bool sealingRequired;
    std::optional<bool> sealed;  // nothing: refused
  };
  // The requirement works one way: it refuses a clear announcement, but a sealed one passes
  // whether or not sealing is required. The flag at offset 4 must be 0 or 1, so 2 is refused
  // rather than read as true. The full length is 4 + 1 + 16 = 21 bytes.
  const Row rows[] = {
      {"sealed", sealed, true, true},
      {"sealed, not required", sealed, false, true},
      {"clear, not required", clear, false, false},
      {"clear, sealing required", clear, true, std::nullopt},
      {"flag 2", changed(sealed, 4, 2), false, std::nullopt},
      {"magic", changed(sealed, 1, 'C'), false, std::nullopt},
      {"20 bytes", Bytes(sealed.begin(), sealed.end() - 1), false, std::nullopt},
      {"22 bytes", [&] { Bytes b = sealed; b.push_back(0); return b; }(), false, std::nullopt},
  };
  for (const auto& row : rows) {
    const auto announcement = ZYLKeyAnnouncement::parse(row.bytes, row.sealingRequired);
    // ASSERT leaves the test on a mismatch, so *row.sealed below is read only when it holds a
    // value.
    ASSERT_EQ(announcement.has_value(), row.sealed.has_value()) << row.name;
    if (announcement) {
      EXPECT_EQ(announcement->sealed, *row.sealed) << row.name;
      EXPECT_EQ(announcement->key, key) << row.name;
    }
  }
}

}  // namespace
}  // namespace zyl::core
