/*
 * Both ends of the talk with the probe worker are kept here, so that the keys a request is written
 * with and the keys it is read by stay side by side. The asking side builds a request line,
 * answer() parses it, runs the named probe on the runner it is given and wraps the outcome in a
 * line, and the asking side reads that line back. A request that cannot be read throws; an answer
 * that cannot be read becomes nothing.
 */
#include "stream-host/probes/probe_worker_protocol.hpp"

#include <exception>

#include "stream-host/profile/strict_json.hpp"

namespace zyl::host::probe_worker {
namespace {

using platform::Json;

Json gpuJson(const std::optional<CodecProbeGPU>& gpu) {
  if (!gpu) return nullptr;
  return Json{{"id", gpu->id}, {"name", gpu->name}};
}

std::optional<CodecProbeGPU> gpuOf(const StrictJsonObject& request) {
  const Json* gpu = request.member("gpu");
  if (!gpu) return std::nullopt;
  const StrictJsonObject object(*gpu);
  return CodecProbeGPU{object.string("id"), object.string("name")};
}

template <typename E>
E caseOf(const StrictJsonObject& request, std::string_view key) {
  return request.required(key).get<E>();
}

// The line break ends a message. Both readers cut their input on it, so a message without one
// would be waited for and not handled.
std::string line(const Json& object) { return platform::writeJsonSorted(object) + "\n"; }

}  // namespace

std::string encoderRequest(RuntimeVideoCodec codec, const RuntimeCodecProfile& profile,
                           const std::optional<CodecProbeGPU>& gpu, StreamEncoderMode mode,
                           std::optional<StreamEncoderTuning> tuning) {
  return line(Json{{"probe", "encode"},
                   {"codec", codec},
                   {"profile", profile},
                   {"gpu", gpuJson(gpu)},
                   {"mode", mode},
                   {"tuning", tuning ? Json(*tuning) : Json(nullptr)}});
}

std::string decoderRequest(RuntimeVideoCodec codec, const RuntimeCodecProfile& profile,
                           const std::optional<CodecProbeGPU>& gpu) {
  return line(Json{{"probe", "decode"}, {"codec", codec}, {"profile", profile}, {"gpu", gpuJson(gpu)}});
}

std::string h264444Request(StreamEncoderMode mode, StreamColorRange range) {
  return line(Json{{"probe", "h264444"}, {"mode", mode}, {"range", range}});
}

std::string answer(std::string_view request, CodecProbeRunner& runner) {
  const Json parsed = platform::parseJson(request);
  const StrictJsonObject object(parsed);
  const std::string probe = object.string("probe");
  // Decided before codec and profile are read, because this request carries neither and required()
  // would refuse it.
  if (probe == "h264444")
    return line(Json{{"h264444", runner.h264444(caseOf<StreamEncoderMode>(object, "mode"),
                                                caseOf<StreamColorRange>(object, "range"))}});
  const auto codec = object.required("codec").get<RuntimeVideoCodec>();
  const auto profile = object.required("profile").get<RuntimeCodecProfile>();
  const auto gpu = gpuOf(object);
  if (probe == "encode") {
    const Json* tuning = object.member("tuning");
    const auto cell = runner.probeEncoder(codec, profile, gpu, caseOf<StreamEncoderMode>(object, "mode"),
                                          tuning ? std::optional(tuning->get<StreamEncoderTuning>()) : std::nullopt);
    return line(Json{{"cell", cell}});
  }
  if (probe == "decode") return line(Json{{"cell", runner.probeDecoder(codec, profile, gpu)}});
  // The exception leaves answer(), and the worker's loop turns it into exit status 1.
  StrictJsonObject::fail("probe", "names no probe");
}

// Broken JSON, an h264444 line and a cell that does not convert give the same empty result.
// Whether the cell is the one asked for is left to the caller, which still knows its request.
std::optional<RuntimeCodecCapability> cellAnswer(std::string_view text) {
  try {
    const Json parsed = platform::parseJson(text);
    return StrictJsonObject(parsed).required("cell").get<RuntimeCodecCapability>();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<bool> h264444Answer(std::string_view text) {
  try {
    const Json parsed = platform::parseJson(text);
    return StrictJsonObject(parsed).boolean("h264444");
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace zyl::host::probe_worker
