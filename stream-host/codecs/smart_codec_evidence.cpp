/*
 * Answers a capability request in a fixed order: check the host, let the engine derive a profile
 * from the request, check its ranges, fetch the encoder matrix, choose hardware or software for
 * the whole answer and assemble the document. The engine is called a second time, on the finished
 * document, only when no inspection is running and each cell of the chosen kind has a definite
 * result. The helpers hold the validation and selection rules, and the longer report() sets their
 * order.
 */
#include "stream-host/codecs/smart_codec_evidence.hpp"

#include <algorithm>
#include <vector>

#include "smart-client/bridge/smart_json.hpp"
#include "smart-client/desktop/desktop_wire.hpp"
#include "stream-host/codecs/codec_probe_runner.hpp"
#include "stream-host/codecs/runtime_video_capabilities.hpp"

namespace zyl::host {
namespace {

using platform::Json;
namespace DesktopWire = smart::DesktopWire;

void checkHost(const Json& request, const std::string& host) {
  if (!request.is_object()) throw DesktopWire::Failure::invalid();
  const auto id = request.find("hostId");
  if (id == request.end() || !id->is_string() || id->get_ref<const std::string&>() != host) {
    throw DesktopWire::Failure::invalid();
  }
}

RuntimeCodecProfile evidenceProfile(const Json& value, bool rtp) {
  if (!value.is_object()) throw DesktopWire::Failure::invalid();
  RuntimeCodecProfile profile;
  profile.width = DesktopWire::integer(value, "width", 2, 3'840);
  profile.height = DesktopWire::integer(value, "height", 2, 2'160);
  profile.fps = DesktopWire::integer(value, "fps", 24, 1'000);
  profile.bitDepth = DesktopWire::integer(value, "bitDepth", 8, 10);
  profile.bitrate = DesktopWire::integer(value, "bitrate", 1, 100'000'000);
  profile.lowLatency = DesktopWire::boolean(value, "lowLatency");
  profile.hdr = DesktopWire::boolean(value, "hdr");
  profile.chroma444 = DesktopWire::boolean(value, "chroma444");
  // Comes from the caller's argument; the engine's value is not consulted for it.
  profile.rtp = rtp;
  return profile;
}

// Compares native forms, which carry no rtp flag, so cells probed for RTP have to be left out by
// hand.
bool anyUsable(const RuntimeCodecMatrix& matrix, const ZYLCodecProfile& requested, bool hardware) {
  return std::any_of(matrix.entries.begin(), matrix.entries.end(), [&](const RuntimeCodecCapability& cell) {
    return !cell.profile.rtp && cell.hardware() == hardware && ZYLCodecUsable(&cell.observation, &requested) != 0;
  });
}

// True for hardware, false for software.
bool chooseHardware(const RuntimeCodecMatrix& matrix, const RuntimeCodecProfile& profile, bool rtp,
                    StreamEncoderMode mode) {
  // RTP overrides the mode here just as report() does when it asks encoders() for hardware only.
  if (rtp) return true;
  switch (mode) {
    case StreamEncoderMode::softwareOnly:
      return false;
    case StreamEncoderMode::hardwareOnly:
      return true;
    case StreamEncoderMode::hardwarePreferred:
      break;
  }
  // Software wins only when it has proof and hardware has none. One unknown hardware cell beside a
  // usable software cell gives false; if neither kind is proven, the answer stays true.
  const ZYLCodecProfile requested = profile.native();
  if (anyUsable(matrix, requested, true)) return true;
  return !anyUsable(matrix, requested, false);
}

// Unknown is not settled, so a single undecided cell keeps the whole report incomplete.
bool settled(const RuntimeCodecCapability& cell) {
  const RuntimeCodecSupport support = cell.support();
  return support == RuntimeCodecSupport::supported || support == RuntimeCodecSupport::unsupported;
}

Json objectValue(Json value) {
  if (!value.is_object()) throw DesktopWire::Failure::invalid();
  return value;
}

}  // namespace

Json ZYLSmartCodecEvidence::report(const Json& request, const std::string& host, const std::string& desktop, bool rtp,
                                   StreamEncoderMode mode, const std::optional<RuntimeCodecProfile>& trial,
                                   std::uint16_t allowed) {
  return report(request, host, desktop, rtp, mode, trial, allowed,
                Sources{RuntimeVideoCapabilities::shared(), smart::ZYLSmartJSON::checked});
}

Json ZYLSmartCodecEvidence::report(const Json& request, const std::string& host, const std::string& desktop, bool rtp,
                                   StreamEncoderMode mode, const std::optional<RuntimeCodecProfile>& trial,
                                   std::uint16_t allowed, const Sources& sources) {
  checkHost(request, host);
  const RuntimeCodecProfile profile =
      evidenceProfile(sources.protocol(Json{{"op", "evidence_profile"}, {"request", request}}), rtp);
  const StreamEncoderMode effective = rtp ? StreamEncoderMode::hardwareOnly : mode;
  const RuntimeCodecMatrix matrix = sources.capabilities.encoders(profile, effective, std::nullopt);
  const bool hardware = chooseHardware(matrix, profile, rtp, mode);

  // Points into matrix.entries, which is const and outlives this vector.
  std::vector<const RuntimeCodecCapability*> selected;
  for (const RuntimeCodecCapability& cell : matrix.entries) {
    if (cell.hardware() == hardware) selected.push_back(&cell);
  }
  // The empty test is needed because all_of is true for an empty range: without it, a matrix with
  // no cell of the chosen kind would count as complete.
  const bool probeComplete = !sources.capabilities.inspectionChecking() && !selected.empty() &&
                             std::all_of(selected.begin(), selected.end(), [](const auto* cell) { return settled(*cell); });

  Json document{{"capabilityVersion", 1}, {"hostId", host}, {"desktop", {{"state", "ready"}, {"binding", desktop}}}};
  // Kept in a named variable because items() only refers to the JSON it walks. The fields set
  // after the merge replace any of the same name.
  const Json response = matrix.response();
  for (const auto& [key, value] : response.items()) document[key] = value;
  document["status"] = "ok";
  document["probeComplete"] = probeComplete;
  if (selected.empty()) {
    document.erase("selectedGpuId");
  } else {
    // The first selected cell in matrix order names the GPU, even if later ones belong to another.
    document["selectedGpuId"] = selected.front()->gpuID;
  }
  document["vendor"] = kVendor;
  document["encoderPreference"] = std::string(hardware ? kMediaEngineBackend : kSoftwareBackend);
  document["mediaProfiles"] = sources.capabilities.mediaProfiles(rtp, trial, allowed, effective);
  if (!probeComplete) return document;
  return objectValue(
      sources.protocol(Json{{"op", "encoder_evidence"}, {"request", request}, {"evidence", document}}));
}

}  // namespace zyl::host
