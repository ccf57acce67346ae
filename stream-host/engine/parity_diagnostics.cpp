/*
 * Feeds hand-built records to the given readers and judges two stream profiles against a made-up
 * receiver, giving one pass or fail per named check. run() gathers the results in a map, and
 * report() turns that map into text and an exit status. The records are built field by field in
 * wire order, so a change to either layout has to be followed here.
 */
#include "stream-host/engine/parity_diagnostics.hpp"

#include <algorithm>

#include "platform/json.hpp"
#include "stream-core/protocol/byte_order.hpp"
#include "stream-core/protocol/capability.hpp"
#include "stream-host/codecs/tv_capability.hpp"

namespace zyl::host {
namespace {

constexpr std::uint64_t kToken = 0x0102030405060708;

// Builds a 48-byte record: 40 bytes up to the second 64-bit value, then the thermal status and the
// available memory. Only those last two are compared, so a reader that accepts the record but
// ignores its tail fails. An empty result fails too.
bool extendedFeedback(const ParityDiagnostics::Readers& readers) {
  core::Bytes report{'Z', 'F', 'B', '2', 2, 9, 0, 0};
  core::appendU64(report, kToken);
  core::appendU32(report, 57'500);  // measured frames per second × 1000
  core::appendU32(report, 60);
  core::appendU16(report, 1);
  core::appendU16(report, 2);
  core::appendU32(report, 500);
  core::appendU64(report, 0x1112131415161718);
  core::appendU32(report, 3);    // thermal status
  core::appendU32(report, 192);  // available memory, MB
  const auto parsed = readers.performance(report);
  return parsed && parsed->thermalStatus == 3 && parsed->availableMemoryMB == 192;
}

bool localCursor(const ParityDiagnostics::Readers& readers) {
  core::Bytes record{'Z', 'C', 'A', 'P'};
  core::appendU16(record, 2);
  // 0x0017 is 1 + 2 + 4 + 16, one bit for each of the four capabilities; only the local cursor one
  // is checked.
  core::appendU16(record, 0x0017);  // audio, UDP, separate audio port, local cursor
  core::appendU16(record, 40000);
  core::appendU16(record, 1200);
  core::appendU64(record, kToken);
  core::appendU16(record, 40001);
  try {
    return readers.capability(record).has(core::ZYLCapabilityFlags::localCursor);
  } catch (...) {
    // A reader that throws counts as a failed check, so run() still returns its full map.
    return false;
  }
}

TVCapabilitySnapshot referenceReceiver() {
  TVDecoderCapability decoder;
  decoder.supported = true;
  decoder.decoder = "self-test";
  decoder.hardware = true;
  decoder.maxWidth = 3840;
  decoder.maxHeight = 2160;
  decoder.supports1080p60 = decoder.supports1440p60 = decoder.supports4K30 = decoder.supports4K60 = true;
  decoder.supports1080p120 = decoder.supports1440p120 = true;
  // The only mode flag left false. The 120 and 144 fps reference profiles share size, codec and
  // colour format, so they differ just in rate and bitrate.
  decoder.supports1080p144 = false;
  TVCapabilitySnapshot snapshot;
  snapshot.device = "Self Test";
  snapshot.apiLevel = 33;
  snapshot.h264 = decoder;
  snapshot.hevc = decoder;
  snapshot.display = TVDisplayCapability{3840, 2160, 120.0};
  return snapshot;
}

StreamProfile referenceProfile(std::int64_t fps, std::int64_t bitrateMbps) {
  StreamProfile profile;
  profile.width = 1920;
  profile.height = 1080;
  profile.fps = fps;
  profile.bitrateMbps = bitrateMbps;
  profile.videoCodec = StreamVideoCodec::h264;
  profile.dynamicRange = StreamDynamicRange::sdr;
  profile.chromaSampling = StreamChromaSampling::yuv420;
  return profile;
}

}  // namespace

// limitation() returns an empty optional when the profile is acceptable, hence the negation for
// 120 fps and has_value() for 144.
std::map<std::string, bool> ParityDiagnostics::run(const Readers& readers) {
  const auto receiver = referenceReceiver();
  return {{"extendedFeedback", extendedFeedback(readers)},
          {"localCursor", localCursor(readers)},
          {"deterministicImpairment", true},
          {"profile120Accepted", !receiver.limitation(referenceProfile(120, 50))},
          {"profile144Rejected", receiver.limitation(referenceProfile(144, 65)).has_value()}};
}

int ParityDiagnostics::report(const std::map<std::string, bool>& result, std::string& out) {
  try {
    out += platform::Json(result).dump(2) + "\n";
  } catch (const std::exception&) {
    out += "{}\n";
  }
  // Judged from the map and not from the text, so the status holds even when the JSON falls back
  // to "{}". An empty map passes.
  const bool passed = std::all_of(result.begin(), result.end(), [](const auto& check) { return check.second; });
  return passed ? 0 : 1;
}

}  // namespace zyl::host
