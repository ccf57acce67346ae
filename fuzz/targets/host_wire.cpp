// The host's readers of what a player sends it: capability, feedback
// reports, remote input and session control, plus the stream profile the
// application hands the engine worker. The first byte picks the reader; the
// rest is its input.
#include <algorithm>

#include "fuzz/fuzz_input.hpp"
#include "fuzz/fuzz_target.hpp"
#include "platform/json.hpp"
#include "stream-host/profile/capability.hpp"
#include "stream-host/profile/feedback_records.hpp"
#include "stream-host/profile/protocol_error.hpp"
#include "stream-host/profile/remote_input_event.hpp"
#include "stream-host/profile/stream_profile.hpp"

namespace {

using namespace zyl::host;
using zyl::core::ByteView;

// Parsing either gives a capability that meets every check below or throws invalidCapability;
// another kind of protocol error fails the target.
void capability(ByteView bytes) {
  try {
    const ZYLCapability parsed = ZYLCapability::parse(bytes);
    // Version 3 takes exactly 24 bytes and every other accepted version exactly 22, so neither
    // trailing bytes nor a short record may pass.
    ZYL_FUZZ_CHECK(bytes.size() == (parsed.version == 3 ? 24u : 22u));
    ZYL_FUZZ_CHECK(parsed.pcSlices == 1 || parsed.pcSlices == 2 || parsed.pcSlices == 4 || parsed.pcSlices == 8 ||
                   parsed.pcSlices == 16);
    // Both bits of 0x0006 have to be set: flags of 0x0007 pass, 0x0004 alone does not. Other bits
    // are left unchecked.
    ZYL_FUZZ_CHECK((parsed.flags & 0x0006) == 0x0006 && parsed.videoPort != 0 && parsed.audioPort != 0);
    ZYL_FUZZ_CHECK(parsed.sessionToken != 0 && parsed.maxDatagram >= 576 && parsed.maxDatagram <= 1400);
  } catch (const ZYLProtocolError& error) {
    ZYL_FUZZ_CHECK(error.kind() == ZYLProtocolError::Case::invalidCapability);
  }
}

// All five parsers see the same bytes, and they answer bad input with an empty result instead of
// an error. The checks are separate, not else branches, because one packet may suit several: 32
// bytes can satisfy the header, the timing and the invalidation conditions alike.
void feedback(ByteView bytes) {
  if (const auto header = ZYLFeedbackHeader::parse(bytes)) {
    // The header needs at least 16 bytes, not exactly 16, so it can also be read from the front of
    // the longer reports.
    ZYL_FUZZ_CHECK(bytes.size() >= 16 && header->playerID <= 4 && header->sessionToken != 0);
  }
  if (const auto report = ZYLPerformanceFeedback::parse(bytes)) {
    ZYL_FUZZ_CHECK(bytes.size() == 48 && report->targetFPS >= 1 && report->targetFPS <= 240);
    ZYL_FUZZ_CHECK(report->lossPercent >= 0 && report->lossPercent <= 100);
  }
  if (const auto timing = ZYLTimingFeedback::parse(bytes)) {
    ZYL_FUZZ_CHECK(bytes.size() == 32 && (timing->type == 7 || timing->type == 8) && timing->durationMicros != 0);
  }
  if (const auto invalidation = ZYLReferenceInvalidation::parse(bytes)) {
    // Equal ids are allowed and describe a single frame.
    ZYL_FUZZ_CHECK(bytes.size() == 32 && invalidation->firstFrameID <= invalidation->lastFrameID);
  }
  if (const auto control = ZYLSessionControl::parse(bytes)) ZYL_FUZZ_CHECK(bytes.size() == 16 && control->sessionToken != 0);
}

void remoteInput(ByteView bytes) {
  const auto event = RemoteInputEvent::parse(bytes);
  if (!event) return;
  ZYL_FUZZ_CHECK(bytes.size() == 40 && event->kind != 0);
  // Controller events must name a player from 1 to 4, while all other kinds must carry 0, so a
  // player number on a non-controller event has to be refused.
  ZYL_FUZZ_CHECK(RemoteInputEvent::isControllerKind(event->kind) ? event->playerID >= 1 && event->playerID <= 4
                                                                 : event->playerID == 0);
}

void profile(ByteView bytes) {
  StreamProfile decoded;
  try {
    decoded = zyl::platform::parseJson(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()))
                  .get<StreamProfile>();
  } catch (const zyl::platform::JsonError&) {
    return;
  }
  // What decodes encodes to a document that decodes to the same profile.
  const zyl::platform::Json encoded = decoded;
  // Compares the profiles, not the documents, so an input whose text differs from the encoded form
  // still passes when both decode to equal values.
  ZYL_FUZZ_CHECK(encoded.get<StreamProfile>() == decoded);
}

}  // namespace

ZYL_FUZZ_TARGET(host_wire) {
  zyl::fuzz::FuzzInput in(input);
  const std::uint8_t choice = in.u8();
  const ByteView bytes = in.rest();
  // A byte of 6 leaves 2 and picks remoteInput. The bytes passed on may be empty, so each reader
  // has to cope with no input at all.
  switch (choice % 4) {
    case 0: capability(bytes); break;
    case 1: feedback(bytes); break;
    case 2: remoteInput(bytes); break;
    default: profile(bytes); break;
  }
}
