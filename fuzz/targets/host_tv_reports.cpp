// What the host's network, audio and speaker tests read from a television
// receiver's answers. The first seven bytes script the worker's telemetry
// and the two timings; the rest is the answer body, given to every reader.
#include <chrono>
#include <limits>
#include <optional>
#include <string>

#include "fuzz/fuzz_input.hpp"
#include "fuzz/fuzz_target.hpp"
#include "platform/json.hpp"
#include "stream-host/service/host_service_error.hpp"
#include "stream-host/service/tv_reports.hpp"

namespace {

using namespace zyl::host;
using zyl::platform::Json;

// Keeps text that is not JSON (nullopt) apart from the valid document null, which the readers must
// handle like any other document without the members they want.
std::optional<Json> parsed(std::string_view body) {
  try {
    return zyl::platform::parseJson(body);
  } catch (const zyl::platform::JsonError&) {
    return std::nullopt;
  }
}

// An integer member as the readers take it: signed 64-bit range only.
std::optional<std::int64_t> integer(const Json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  const auto found = object.find(key);
  if (found == object.end() || !found->is_number_integer()) return std::nullopt;
  // 9223372036854775808 is one more than the signed type holds, so it counts as missing instead of
  // being converted to some other number.
  if (found->is_number_unsigned() &&
      found->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    return std::nullopt;
  return found->get<std::int64_t>();
}

// Runs `read`; true when it threw the JSON reader's error.
template <class Read>
bool jsonError(Read read) {
  // Any other exception passes through, so a reader that refuses a body with a different error
  // type does not count as having refused it properly.
  try {
    read();
  } catch (const zyl::platform::JsonError&) {
    return true;
  }
  return false;
}

void network(const Json& document, zyl::platform::ByteView body, std::chrono::nanoseconds upload) {
  const auto member = networkMember(body);
  // The order matters: `contains` guards `at`, so a document without the member gives false
  // instead of throwing. {"network": 5} gives false too, and networkMember must then return
  // nothing.
  const auto expected = document.is_object() && document.contains("network") && document.at("network").is_object();
  ZYL_FUZZ_CHECK(member.has_value() == expected);
  if (member) ZYL_FUZZ_CHECK(*member == document.at("network"));

  bool complete = true;
  try {
    checkNetworkAnswer(body);
  } catch (const HostServiceError& error) {
    ZYL_FUZZ_CHECK(error.kind() == HostServiceError::Case::receiver);
    complete = false;
  }
  // Holds in both directions. An empty optional equals no number, so a count that is missing, not
  // an integer or out of range must be refused just like a wrong one.
  ZYL_FUZZ_CHECK(complete == (integer(document, "receivedBytes") == kNetworkTestBytes));

  const auto report = networkReport(member, std::chrono::milliseconds(3), upload);
  // `upload` may be zero, as it comes straight from two input bytes, and the speed must still be
  // above zero and the bitrate within 3 to 100.
  ZYL_FUZZ_CHECK(report.safeBitrateMbps >= 3 && report.safeBitrateMbps <= 100);
  ZYL_FUZZ_CHECK(report.speedMbps > 0 && report.rttMs == 3);
  // An empty transport is allowed only when the television itself sent "", so a missing network
  // member still has to yield some text.
  ZYL_FUZZ_CHECK(!report.transport.empty() || (member && member->at("transport") == ""));
  // A reported speed requires a network member with an integer "downstreamKbps" of at least 1;
  // with zero, a negative number or no such member it has to stay empty.
  if (report.reportedMbps) ZYL_FUZZ_CHECK(integer(*member, "downstreamKbps").value_or(0) >= 1);
}

// A report is expected exactly when "audio" is an object: the try block demands the object, the
// handler its absence.
void audio(const Json& document, zyl::platform::ByteView body, const EngineTelemetry& telemetry) {
  const bool hasAudio = document.is_object() && document.contains("audio") && document.at("audio").is_object();
  try {
    const auto report = analyzeAudioAnswer(body, telemetry);
    ZYL_FUZZ_CHECK(hasAudio);
    ZYL_FUZZ_CHECK(report.maximumChannels >= 2);
    ZYL_FUZZ_CHECK(report.compressedFormats.size() <= 6);
    ZYL_FUZZ_CHECK(!report.advice.empty() && report.advice.size() <= 3);
    ZYL_FUZZ_CHECK(report.summary.starts_with("TV melaporkan PCM hingga "));
  } catch (const HostServiceError& error) {
    ZYL_FUZZ_CHECK(!hasAudio && error.kind() == HostServiceError::Case::receiver);
  }
  // Outside the try block because a missing "audio" object is no error for this reader; it must
  // still give at least two channels.
  ZYL_FUZZ_CHECK(speakerTestChannels(body) >= 2);
  // "channels" is read from the top level, not from "audio", and taken as it stands: -1 has to
  // come back as -1, while "6" in quotes falls back to 2.
  ZYL_FUZZ_CHECK(speakerChannelsPlayed(body) == integer(document, "channels").value_or(2));
}

}  // namespace

ZYL_FUZZ_TARGET(host_tv_reports) {
  zyl::fuzz::FuzzInput reader(input);
  EngineTelemetry telemetry;
  telemetry.state = reader.flag() ? "streaming" : "ready";
  telemetry.audioUnderruns = reader.u8();
  telemetry.audioChannels = reader.u8();
  // Dividing by 8.0 gives fractional values in steps of 0.125, from 0 to 8191.875; a raw 20
  // becomes 2.5.
  telemetry.audioBufferedMs = reader.u16() / 8.0;
  const auto upload = std::chrono::milliseconds(reader.u16());
  const auto body = reader.take(reader.remaining());
  const std::string_view text(reinterpret_cast<const char*>(body.data()), body.size());

  const auto document = parsed(text);
  if (!document) {
    // Every reader refuses a body that is not JSON the same way.
    ZYL_FUZZ_CHECK(jsonError([&] { (void)networkMember(body); }));
    ZYL_FUZZ_CHECK(jsonError([&] { checkNetworkAnswer(body); }));
    ZYL_FUZZ_CHECK(jsonError([&] { (void)analyzeAudioAnswer(body, telemetry); }));
    ZYL_FUZZ_CHECK(jsonError([&] { (void)speakerTestChannels(body); }));
    ZYL_FUZZ_CHECK(jsonError([&] { (void)speakerChannelsPlayed(body); }));
    return;
  }
  // The body is known to be JSON from here on, so neither function catches JsonError, and a reader
  // that still throws it is not tolerated.
  network(*document, body, upload);
  audio(*document, body, telemetry);
}
