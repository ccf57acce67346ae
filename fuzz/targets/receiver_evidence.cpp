// A receiver's decode evidence, as it arrives inside its capabilities: any
// JSON text, and evidence objects built from the input with texts of any
// bytes and lengths near the limits. Whatever the reader accepts keeps to
// the limits, writes back to the very object it was given and reads the
// same again.
#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "fuzz/fuzz_input.hpp"
#include "fuzz/fuzz_target.hpp"
#include "platform/json.hpp"
#include "stream-core/protocol/ios_receiver_evidence.hpp"

namespace {

using namespace zyl::core;
namespace platform = zyl::platform;
using platform::Json;
using zyl::fuzz::FuzzInput;

using Evidence = ZYLIOSReceiverEvidence;

bool validUtf8(const std::string& text) {
  try {
    platform::writeJsonSorted(Json(text));
    return true;
  } catch (const platform::JsonError&) {
    return false;
  }
}

bool oneOf(const std::string& text, std::initializer_list<std::string_view> allowed) {
  for (const auto choice : allowed)
    if (text == choice) return true;
  return false;
}

void checkAccepted(const Json& value, const Evidence& evidence) {
  ZYL_FUZZ_CHECK(evidence.version == 1);
  ZYL_FUZZ_CHECK(!evidence.generation.empty() && evidence.generation.size() <= Evidence::kMaximumGenerationBytes);
  ZYL_FUZZ_CHECK(oneOf(evidence.selectedCodec, {"auto", "h264", "hevc", "av1"}));
  ZYL_FUZZ_CHECK(evidence.rows.size() <= Evidence::kMaximumRows);
  for (const auto& row : evidence.rows) {
    ZYL_FUZZ_CHECK(row.operation == "Decode");
    ZYL_FUZZ_CHECK(row.codec >= 2 && row.codec <= 4);
    ZYL_FUZZ_CHECK(oneOf(row.support, {"Supported", "Unsupported"}));
    ZYL_FUZZ_CHECK(row.reason.size() <= Evidence::kMaximumReasonBytes);
    ZYL_FUZZ_CHECK(row.unavailableEncoderProperties.empty() && !row.rtpH264High);
  }
  // Nothing of the object is lost or changed, and its text stays in bounds.
  const Json written = evidence.json();
  ZYL_FUZZ_CHECK(written == value);
  ZYL_FUZZ_CHECK(platform::writeJsonSorted(written).size() <= Evidence::kMaximumJSONBytes);
  ZYL_FUZZ_CHECK(Evidence::parse(written) == evidence);
}

void readText(std::span<const std::uint8_t> bytes) {
  Json value;
  try {
    value = platform::parseJson(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  } catch (const platform::JsonError&) {
    return;
  }
  const auto evidence = Evidence::parse(value);
  if (evidence) checkAccepted(value, *evidence);
}

// Bytes of the input repeated to a length that is mostly short, sometimes
// right at `limit`; a repeated piece may end inside a UTF-8 sequence.
std::string sizedText(FuzzInput& in, std::size_t limit, char filler) {
  const std::size_t length = in.flag() ? limit - 1 + in.u8() % 3 : in.u8() % 16;
  const auto piece = in.take(in.u8() % 5);
  std::string text;
  text.reserve(length);
  for (std::size_t i = 0; i < length; ++i)
    text.push_back(piece.empty() ? filler : static_cast<char>(piece[i % piece.size()]));
  return text;
}

// One of the spellings that matter, or a few raw bytes.
std::string word(FuzzInput& in, std::initializer_list<const char*> spellings) {
  const std::size_t choice = in.u8() % (spellings.size() + 1);
  if (choice < spellings.size()) return spellings.begin()[choice];
  const auto raw = in.take(in.u8() % 8);
  return {raw.begin(), raw.end()};
}

Json profileFrom(FuzzInput& in) {
  Json profile;
  for (const char* key : {"width", "height", "fps", "bitDepth", "bitrate", "maximumFrameDelayCount"})
    profile[key] = static_cast<std::int64_t>(in.u64());
  for (const char* key : {"lowLatency", "hdr", "chroma444", "prioritizeEncodingSpeed"}) profile[key] = in.flag();
  return profile;
}

struct Row {
  Json value;
  bool rulesHold = true;
};

Row rowFrom(FuzzInput& in) {
  const std::int64_t codec = static_cast<std::int8_t>(in.u8());
  const std::string operation = word(in, {"Decode", "Encode", "decode"});
  const std::string support = word(in, {"Supported", "Unsupported", "supported"});
  const std::string reason = sizedText(in, Evidence::kMaximumReasonBytes, 'r');
  const bool rulesHold = codec >= 2 && codec <= 4 && operation == "Decode" &&
                         oneOf(support, {"Supported", "Unsupported"}) && validUtf8(reason) &&
                         reason.size() <= Evidence::kMaximumReasonBytes;
  return {Json{{"codec", codec},   {"operation", operation}, {"support", support},
               {"reason", reason}, {"profile", profileFrom(in)}, {"unavailableEncoderProperties", Json::array()}},
          rulesHold};
}

struct Built {
  Json value;
  bool rulesHold = true;
};

Built build(FuzzInput& in) {
  Built built;
  const std::int64_t version = in.flag() ? 1 : static_cast<std::int64_t>(in.u64());
  const std::string generation = sizedText(in, Evidence::kMaximumGenerationBytes, 'g');
  const std::string selected = word(in, {"auto", "h264", "hevc", "av1", "H264", ""});
  // A few described rows, repeated. The row count and whole-size limits are
  // left to the unit tests: inputs that large run too slowly to fuzz.
  std::array<Row, 3> described;
  const int kinds = in.inRange(1, 3);
  for (int i = 0; i < kinds; ++i) described[i] = rowFrom(in);
  const std::size_t count = in.u8() % 4;
  Json rows = Json::array();
  for (std::size_t i = 0; i < count; ++i) {
    const Row& row = described[i % kinds];
    rows.push_back(row.value);
    built.rulesHold = built.rulesHold && row.rulesHold;
  }
  built.rulesHold = built.rulesHold && version == 1 && !generation.empty() &&
                    generation.size() <= Evidence::kMaximumGenerationBytes && validUtf8(generation) &&
                    oneOf(selected, {"auto", "h264", "hevc", "av1"});
  built.value = Json{{"version", version}, {"generation", generation}, {"rows", std::move(rows)},
                     {"selectedCodec", selected}};
  return built;
}

void readBuilt(FuzzInput& in) {
  const Built built = build(in);
  const auto evidence = Evidence::parse(built.value);
  ZYL_FUZZ_CHECK(evidence.has_value() == built.rulesHold);
  if (evidence) checkAccepted(built.value, *evidence);
}

}  // namespace

ZYL_FUZZ_TARGET(receiver_evidence) {
  FuzzInput in(input);
  if (in.u8() % 2 == 0) {
    readText(in.rest());
  } else {
    readBuilt(in);
  }
}
