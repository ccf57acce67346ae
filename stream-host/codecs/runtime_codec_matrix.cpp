/*
 * Holds the rules and JSON forms of probed codec cells and of the matrix that groups them under
 * one profile. Judgements are not stored: support() and usable() derive them from the raw
 * observation through the C media rules, and flags() and the encoder summaries build on those two.
 * There are two JSON forms. to_json and from_json carry the raw observation and can be read back,
 * while json() and response() carry the derived answers and serve as output.
 */
#include "stream-host/codecs/runtime_codec_matrix.hpp"

#include <limits>

#include "smart-bridge/media/media_rules.hpp"
#include "stream-host/profile/strict_json.hpp"

namespace zyl::host {
namespace {

using platform::Json;

// Upper bounds for the integers read below; they keep the casts to the narrower observation fields
// from changing a value.
constexpr std::int64_t kUInt32Maximum = std::numeric_limits<std::uint32_t>::max();
constexpr std::int64_t kUInt8Maximum = std::numeric_limits<std::uint8_t>::max();

// Compares field by field, leaving the nested profile to video::same_profile.
bool sameObservation(const ZYLCodecObservation& a, const ZYLCodecObservation& b) {
  return a.codec == b.codec && a.operation == b.operation && a.support == b.support && video::same_profile(a.profile, b.profile) &&
         a.validated == b.validated && a.hardware == b.hardware;
}

// One encoder summary of "encoders".
Json encoderSummary(const RuntimeCodecMatrix& matrix, RuntimeVideoCodec codec) {
  // Three facts over the codec's encode cells decide the answer. One usable cell is enough for
  // "Supported", even beside unknown ones. Without a usable cell, one unknown cell keeps the
  // answer open: an unsupported hardware and an unknown software encode give null and "Unknown".
  bool any = false;
  bool usable = false;
  bool unknown = false;
  for (const RuntimeCodecCapability& cell : matrix.entries) {
    if (cell.codec != codec || cell.operation != RuntimeCodecOperation::encode) continue;
    any = true;
    usable = usable || cell.usable(matrix.profile);
    unknown = unknown || cell.support() == RuntimeCodecSupport::unknown;
  }
  // Null is a third state beside true and false, meaning not known; it also stands when the codec
  // has no encode cell.
  Json available = nullptr;
  RuntimeCodecSupport support = RuntimeCodecSupport::unknown;
  if (any && usable) {
    available = true;
    // Taken when every encode cell is settled and none is usable, so "Unsupported" here speaks for
    // this matrix's profile only.
    support = RuntimeCodecSupport::supported;
  } else if (any && !unknown) {
    available = false;
    support = RuntimeCodecSupport::unsupported;
  }
  Json sizes = Json::object();
  // Null does not equal true, so the size is listed only for a usable encoder, for example
  // {"1920x1080": true}.
  if (available == true) {
    sizes[std::to_string(matrix.profile.width) + "x" + std::to_string(matrix.profile.height)] = true;
  }
  return Json{{"codec", name(codec)}, {"available", available}, {"support", rawValue(support)},
              {"maxWidth", 0},        {"maxHeight", 0},         {"sizes", sizes}};
}

}  // namespace

// Worked out on each call, so the result can differ from the raw number in observation.support.
RuntimeCodecSupport RuntimeCodecCapability::support() const {
  return runtimeCodecSupport(ZYLCodecEffectiveSupport(observation));
}

bool RuntimeCodecCapability::usable(const RuntimeCodecProfile& asked) const {
  const ZYLCodecProfile native = asked.native();
  // The rtp flags must agree before the C rule is asked; an rtp cell therefore never answers for a
  // native profile, nor the reverse.
  return asked.rtp == profile.rtp && ZYLCodecUsable(&observation, &native) != 0;
}

// The outward form: support is the derived text and the profile is spread flat without its rtp
// flag, which response() reports once for the whole matrix. from_json cannot read it, since it
// expects "gpuID" and a nested profile.
Json RuntimeCodecCapability::json() const {
  return Json{{"gpuId", gpuID},
              {"gpu", gpu},
              {"backend", backend},
              {"codec", name(codec)},
              {"operation", rawValue(operation)},
              {"support", rawValue(support())},
              {"reason", reason},
              {"hardware", hardware()},
              {"validated", observation.validated},
              {"width", profile.width},
              {"height", profile.height},
              {"fps", profile.fps},
              {"bitDepth", profile.bitDepth},
              {"bitrate", profile.bitrate},
              {"lowLatency", profile.lowLatency},
              {"hdr", profile.hdr},
              {"chroma444", profile.chroma444}};
}

bool operator==(const RuntimeCodecCapability& a, const RuntimeCodecCapability& b) {
  return a.gpuID == b.gpuID && a.gpu == b.gpu && a.backend == b.backend && a.codec == b.codec &&
         a.operation == b.operation && a.profile == b.profile && a.reason == b.reason &&
         sameObservation(a.observation, b.observation);
}

// Stores the raw support number so that the judgement can be derived again after reading. The
// observation's own codec, operation and profile are not written; from_json refills them from the
// cell's.
void to_json(Json& json, const RuntimeCodecCapability& cell) {
  json = Json{{"gpuID", cell.gpuID},
              {"gpu", cell.gpu},
              {"backend", cell.backend},
              {"reason", cell.reason},
              {"codec", cell.codec},
              {"operation", cell.operation},
              {"profile", cell.profile},
              {"support", cell.observation.support},
              {"validated", cell.observation.validated},
              {"hardware", cell.observation.hardware}};
}

void from_json(const Json& json, RuntimeCodecCapability& cell) {
  const StrictJsonObject object(json);
  // Decoded into a local and moved over at the end, so a throw on the way leaves `cell` as it was.
  RuntimeCodecCapability decoded;
  decoded.gpuID = object.string("gpuID");
  decoded.gpu = object.string("gpu");
  decoded.backend = object.string("backend");
  decoded.reason = object.string("reason");
  decoded.codec = object.required("codec").get<RuntimeVideoCodec>();
  decoded.operation = object.required("operation").get<RuntimeCodecOperation>();
  decoded.profile = object.required("profile").get<RuntimeCodecProfile>();
  // The observation must describe the same question as the cell, because support() and usable()
  // hand it to the C rules.
  decoded.observation.codec = static_cast<ZYLVideoCodec>(decoded.codec);
  decoded.observation.operation = native(decoded.operation);
  // Only the 32-bit range is checked, so a number that is no ZYLCodecSupport enumerator is kept as
  // it is.
  decoded.observation.support = static_cast<ZYLCodecSupport>(object.integer("support", 0, kUInt32Maximum));
  decoded.observation.profile = decoded.profile.native();
  decoded.observation.validated = static_cast<std::uint32_t>(object.integer("validated", 0, kUInt32Maximum));
  decoded.observation.hardware = static_cast<std::uint8_t>(object.integer("hardware", 0, kUInt8Maximum));
  cell = std::move(decoded);
}

// Collects one bit for each codec with at least one cell that passes all filters; usable H.264 and
// AV1 cells give 0x0002 | 0x0100 = 0x0102. Without a gpuID cells of every GPU count, and several
// cells of one codec set the same bit. No match gives 0.
std::uint16_t RuntimeCodecMatrix::flags(RuntimeCodecOperation operation, const std::optional<std::string>& gpuID,
                                        bool hardwareOnly) const {
  std::uint16_t bits = 0;
  for (const RuntimeCodecCapability& cell : entries) {
    if (cell.operation != operation) continue;
    if (gpuID && cell.gpuID != *gpuID) continue;
    if (hardwareOnly && !cell.hardware()) continue;
    // Asked against the matrix's own profile, so a cell whose rtp flag differs from it adds
    // nothing.
    if (!cell.usable(profile)) continue;
    bits |= codecBit(cell.codec);
  }
  return bits;
}

Json RuntimeCodecMatrix::response() const {
  Json encoders = Json::array();
  // Every codec gets a summary, including one without entries, which then shows null and
  // "Unknown".
  for (const RuntimeVideoCodec codec : allRuntimeVideoCodecs) encoders.push_back(encoderSummary(*this, codec));
  Json cells = Json::array();
  for (const RuntimeCodecCapability& cell : entries) cells.push_back(cell.json());
  return Json{{"encoders", encoders}, {"videoCodecMatrix", cells}, {"rtpH264High", profile.rtp}};
}

void to_json(Json& json, const RuntimeCodecMatrix& matrix) {
  json = Json{{"entries", matrix.entries}, {"profile", matrix.profile}};
}

void from_json(const Json& json, RuntimeCodecMatrix& matrix) {
  const StrictJsonObject object(json);
  const Json& entries = object.required("entries");
  // Checked before the conversion so that the error names the "entries" key.
  if (!entries.is_array()) StrictJsonObject::fail("entries", "not a list");
  RuntimeCodecMatrix decoded;
  decoded.entries = entries.get<std::vector<RuntimeCodecCapability>>();
  decoded.profile = object.required("profile").get<RuntimeCodecProfile>();
  matrix = std::move(decoded);
}

}  // namespace zyl::host
