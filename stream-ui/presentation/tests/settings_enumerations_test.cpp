/*
 * Checks that the settings enumerations keep their raw values, their declaration order and their
 * JSON form. The templates walk E::allCases(), so one body serves enumerations with string and
 * with integer raw values. The first group of tests uses rawValue() and fromRaw() directly; the
 * coding tests go through encodeRawValue and decodeRawValue, and read the kind of the
 * ZYLDecodingError when a value is refused. The tests share no state.
 */
#include "stream-ui/presentation/settings_enumerations.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/json.hpp"
#include "stream-ui/presentation/raw_value_coding.hpp"

namespace zyl::ui {
namespace {

using platform::Json;
using Kind = ZYLDecodingError::Kind;

// Every case in declaration order has the expected raw value, and the raw
// value builds the case back.
template <typename E>
void expectCases(const std::vector<typename E::RawValue>& rawValues) {
  const auto cases = E::allCases();
  // Stops this helper before the loop, which indexes rawValues by the position in cases and would
  // run past a shorter list.
  ASSERT_EQ(cases.size(), rawValues.size());
  for (std::size_t at = 0; at < cases.size(); ++at) {
    // The underlying value is the position, not the raw value: the third rotation has value 2 and
    // raw value 180.
    EXPECT_EQ(static_cast<std::size_t>(cases[at].value()), at);
    EXPECT_EQ(cases[at].rawValue(), rawValues[at]);
    EXPECT_EQ(E::fromRaw(rawValues[at]), cases[at]);
    EXPECT_EQ(cases[at].id(), cases[at]);
  }
  // Needs a std::hash for E. Two cases that compare equal would leave the set smaller than the
  // list.
  const std::unordered_set<E> distinct(cases.begin(), cases.end());
  EXPECT_EQ(distinct.size(), cases.size());
}

TEST(SettingsEnumerations, RawValuesInDeclarationOrder) {
  // The multiplication sign U+00D7 as its two UTF-8 bytes.
  const std::string times = "\xC3\x97";
  expectCases<ZYLResolution>({"Auto", "640 " + times + " 360", "854 " + times + " 480", "1280 " + times + " 720",
                              "1920 " + times + " 1080", "2560 " + times + " 1440", "3840 " + times + " 2160"});
  expectCases<ZYLVideoCodec>({"Auto", "H.264", "HEVC", "AV1"});
  expectCases<ZYLFramePacing>({"Lowest latency", "Balanced", "Capped", "Smoothest video"});
  expectCases<ZYLHostAudioRoute>({"Device audio", "Microphone", "Device + microphone", "Muted"});
  expectCases<ZYLAudioChannels>({"Stereo", "5.1 surround", "7.1 surround"});
  expectCases<ZYLScrollStick>({"None", "Left stick", "Right stick"});
  expectCases<ZYLCameraLens>({"Front camera", "Back camera"});
  expectCases<ZYLCameraProfile>({"Low latency", "Balanced", "Quality"});
  expectCases<ZYLCameraRotation>({0, 90, 180, 270});
  expectCases<ZYLLaunchMode>({"Desktop streaming", "Steam Library"});
  // expectCases proves only that the first raw value is "Auto"; this ties that position to the
  // constant automatic.
  EXPECT_EQ(ZYLResolution::allCases().front(), ZYLResolution::automatic);
}

TEST(SettingsEnumerations, NearMissesBuildNoCase) {
  // Matching is exact, with no trimming or case folding. The second literal is split because a hex
  // escape takes every hex digit after it, so \x97720 would be read as one number. The last entry
  // holds the single byte D7, which is not the UTF-8 form of the sign.
  for (const char* raw : {"1280 x 720", "1280\xC3\x97" "720", "1280 \xC3\x97  720", " 1280 \xC3\x97 720", "auto",
                          "AUTO", "", "1280 \xD7 720"}) {
    EXPECT_EQ(ZYLResolution::fromRaw(raw), std::nullopt) << raw;
  }
  EXPECT_EQ(ZYLResolution::fromRaw("1280 \xC3\x97 720"), ZYLResolution::p720);
  EXPECT_EQ(ZYLVideoCodec::fromRaw("h264"), std::nullopt);
  EXPECT_EQ(ZYLVideoCodec::fromRaw("H.264"), ZYLVideoCodec::h264);
  EXPECT_EQ(ZYLFramePacing::fromRaw("Lowest Latency"), std::nullopt);
  EXPECT_EQ(ZYLLaunchMode::fromRaw("steam"), std::nullopt);
  // 360 and -270 are the same turns as 0 and 90, yet fromRaw does not reduce angles.
  for (const int degrees : {45, 360, -90, 1, -270}) {
    EXPECT_EQ(ZYLCameraRotation::fromRaw(degrees), std::nullopt) << degrees;
  }
  EXPECT_EQ(ZYLCameraRotation::fromRaw(270), ZYLCameraRotation::clockwise270);
}

TEST(SettingsEnumerations, ManualChoicesLeaveOutAutomatic) {
  // Vector equality also fixes the order, which is that of allCases() without its first entry.
  const std::vector<ZYLResolution> expected{ZYLResolution::p360,  ZYLResolution::p480,  ZYLResolution::p720,
                                            ZYLResolution::p1080, ZYLResolution::p1440, ZYLResolution::p4K};
  EXPECT_EQ(ZYLResolution::manualChoices(), expected);
}

TEST(SettingsEnumerations, RotationLabelIsDegreesAndDegreeSign) {
  // The label adds the degree sign U+00B0, in UTF-8 the bytes C2 B0, to a raw value that is a bare
  // integer.
  const std::pair<ZYLCameraRotation, std::string> cases[] = {
      {ZYLCameraRotation::zero, "0\xC2\xB0"},
      {ZYLCameraRotation::clockwise90, "90\xC2\xB0"},
      {ZYLCameraRotation::upsideDown, "180\xC2\xB0"},
      {ZYLCameraRotation::clockwise270, "270\xC2\xB0"},
  };
  for (const auto& [rotation, label] : cases) EXPECT_EQ(rotation.label(), label);
}

TEST(SettingsEnumerationCoding, EncodesTheRawValue) {
  // The enumeration object is built explicitly so that the template deduces ZYLAudioChannels as
  // its argument.
  EXPECT_EQ(platform::writeJsonSorted(encodeRawValue(ZYLAudioChannels(ZYLAudioChannels::surround51))),
            "\"5.1 surround\"");
  const Json rotation = encodeRawValue(ZYLCameraRotation(ZYLCameraRotation::clockwise90));
  EXPECT_TRUE(rotation.is_number_integer());
  EXPECT_EQ(platform::writeJsonSorted(rotation), "90");
  EXPECT_EQ(platform::writeJsonSorted(encodeRawValue(ZYLResolution(ZYLResolution::p4K))),
            "\"3840 \xC3\x97 2160\"");
}

template <typename E>
void expectRoundTrips() {
  // Each value passes through JSON text and the parser, so the multi-byte sign in the resolutions
  // has to survive both directions.
  for (const E value : E::allCases()) {
    const auto text = platform::writeJsonSorted(encodeRawValue(value));
    EXPECT_EQ(decodeRawValue<E>(platform::parseJson(text)), value) << text;
  }
}

TEST(SettingsEnumerationCoding, EveryCaseRoundTrips) {
  expectRoundTrips<ZYLResolution>();
  expectRoundTrips<ZYLVideoCodec>();
  expectRoundTrips<ZYLFramePacing>();
  expectRoundTrips<ZYLHostAudioRoute>();
  expectRoundTrips<ZYLAudioChannels>();
  expectRoundTrips<ZYLScrollStick>();
  expectRoundTrips<ZYLCameraLens>();
  expectRoundTrips<ZYLCameraProfile>();
  expectRoundTrips<ZYLCameraRotation>();
  // Checked at compile time. This is why the launch mode is absent from the list above although
  // expectCases covers it.
  static_assert(!ZYLCodedEnumeration<ZYLLaunchMode>, "the launch mode is never stored");
}

// Returns the kind of the error that decoding throws; an exception of another type passes through
// and fails the calling test. If decoding succeeds the test is marked as failed, and keyNotFound
// is returned only as a filler that no caller here expects.
template <typename E>
Kind decodingFailure(std::string_view json) {
  try {
    decodeRawValue<E>(platform::parseJson(json));
  } catch (const ZYLDecodingError& error) {
    return error.kind();
  }
  ADD_FAILURE() << json << " decoded";
  return Kind::keyNotFound;
}

TEST(SettingsEnumerationCoding, RefusesWhatIsNoRawValue) {
  // The JSON type decides before the value does: a string that names no case is dataCorrupted,
  // while a number where a string belongs is typeMismatch. Null has a kind of its own,
  // valueNotFound.
  EXPECT_EQ(decodingFailure<ZYLFramePacing>("\"Lowest Latency\""), Kind::dataCorrupted);
  EXPECT_EQ(decodingFailure<ZYLResolution>("\"1280 x 720\""), Kind::dataCorrupted);
  EXPECT_EQ(decodingFailure<ZYLResolution>("720"), Kind::typeMismatch);
  EXPECT_EQ(decodingFailure<ZYLVideoCodec>("[\"HEVC\"]"), Kind::typeMismatch);
  EXPECT_EQ(decodingFailure<ZYLAudioChannels>("null"), Kind::valueNotFound);
  EXPECT_EQ(decodingFailure<ZYLCameraRotation>("\"90\""), Kind::typeMismatch);
  EXPECT_EQ(decodingFailure<ZYLCameraRotation>("90.5"), Kind::typeMismatch);
  EXPECT_EQ(decodingFailure<ZYLCameraRotation>("true"), Kind::typeMismatch);
  EXPECT_EQ(decodingFailure<ZYLCameraRotation>("45"), Kind::dataCorrupted);
  EXPECT_EQ(decodingFailure<ZYLCameraRotation>("-90"), Kind::dataCorrupted);
  // Beyond the raw values' integer type, not wrapped onto 0 or 90.
  EXPECT_EQ(decodingFailure<ZYLCameraRotation>("4294967386"), Kind::dataCorrupted);
  // The largest unsigned 64-bit number, whose bits read as signed would be -1. It is still an
  // integer, so the kind is dataCorrupted and not typeMismatch.
  EXPECT_EQ(decodingFailure<ZYLCameraRotation>("18446744073709551615"), Kind::dataCorrupted);
}

TEST(SettingsEnumerationCoding, ErrorNamesWhereItFailed) {
  const ZYLCodingPath path{"streaming-settings", "framePacing"};
  try {
    // The caller supplies the path and the error carries it back unchanged; what() joins its parts
    // with a dot.
    decodeRawValue<ZYLFramePacing>(Json("Lowest Latency"), path);
    FAIL() << "decoded";
  } catch (const ZYLDecodingError& error) {
    EXPECT_EQ(error.codingPath(), path);
    EXPECT_NE(error.description().find("\"Lowest Latency\""), std::string::npos) << error.description();
    // Searching backwards from position 0 can match only at the start, so this tests a prefix.
    EXPECT_EQ(std::string(error.what()).rfind("streaming-settings.framePacing: ", 0), 0u) << error.what();
  }
}

}  // namespace
}  // namespace zyl::ui
