// One input through the codec evidence readers: as a host's evidence report
// answering a fixed request, as a "mediaProfiles" list walked and bounded on
// every route, and as a connection capability document checked with and
// without sign-in. Each either refuses with its own kind of failure or
// returns what keeps its rules.
#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>
#include <string_view>

#include "fuzz/fuzz_target.hpp"
#include "platform/json.hpp"
#include "smart-bridge/capability/capability_document.hpp"
#include "smart-bridge/contract/internet_error.hpp"
#include "smart-bridge/evidence/codec_matrix.hpp"
#include "smart-bridge/evidence/codec_profile_json.hpp"
#include "smart-bridge/evidence/encoder_report.hpp"
#include "smart-bridge/evidence/media_profiles.hpp"
#include "smart-bridge/media/media_rules.hpp"

namespace {

namespace internet = zyl::internet;
namespace video = zyl::video;
using zyl::platform::Json;

// The same mode as request() below: 1920x1080 at 60 fps, 8 bits, and 20 Mbps written as 20,000,000
// bits per second. Change both together, because evidence_report() answers the request and then
// judges the answer against this profile.
const ZYLCodecProfile kProfile{1920, 1080, 60, 8, 20'000'000, 1, 0, 0};

const Json& request() {
  static const Json value = Json::parse(
      R"({"product":"ZYL Stream Receiver","protocolVersion":3,"command":"encoderCapabilities",)"
      R"("capabilityVersion":1,"codec":"auto","receiverId":"player-3","hostId":"host-7","sessionWidth":1920,)"
      R"("sessionHeight":1080,"sessionFps":60,"bitDepth":8,"bitrateMbps":20,"lowLatency":true,"hdr":false,)"
      R"("chroma444":false})");
  return value;
}

bool plain(const internet::Error& error) {
  return !error.authentication() && error.status() == 0 && error.retry_after() == 0 && error.code().empty();
}

void matrix_text(std::string_view text) {
  const auto matrix = video::parse_matrix(text);
  // A matrix marked invalid must not hand over the rows read before the fault; a valid one may
  // still be empty.
  ZYL_FUZZ_CHECK(matrix.valid || matrix.rows.empty());
  // The range test relies on h264 and av1 being the lowest and highest codec values.
  for (const auto& row : matrix.rows) ZYL_FUZZ_CHECK(row.codec >= video::h264 && row.codec <= video::av1);
  // The implication runs one way: a complete report must be within the size limit and have rows,
  // but text that meets both need not be complete.
  if (video::complete_report(text, kProfile)) {
    ZYL_FUZZ_CHECK(text.size() <= video::kReportLimit);
    ZYL_FUZZ_CHECK(!matrix.rows.empty() && matrix.rows.size() <= video::kMatrixRowLimit);
  }
}

void evidence_report(const Json& report) {
  try {
    const Json answer = video::encoder_evidence(report, request());
    ZYL_FUZZ_CHECK(answer.at("encoders").size() == 3);
    // The answer is written out and read back as text, so it has to satisfy the same reader that
    // matrix_text() tries on raw input. Only internet::Error is caught here, so a JSON exception
    // escapes, unlike in the two functions below.
    ZYL_FUZZ_CHECK(video::complete_report(zyl::platform::writeJsonSorted(answer), kProfile));
  } catch (const internet::Error& error) {
    ZYL_FUZZ_CHECK(plain(error));
  }
}

void profile_list(const Json& list) {
  try {
    video::visit_encoder_observations(
        list,
        [](const ZYLCodecProfile& profile, const video::EncoderObservations& observations) {
          ZYL_FUZZ_CHECK(video::profile_in_bounds(profile));
          ZYL_FUZZ_CHECK((observations.listed & ~0x10A) == 0);
        },
        video::kMediaProfileLimit);
  } catch (const std::runtime_error&) {
  } catch (const Json::exception&) {
  }
  for (std::uint32_t route = 0; route <= 2; ++route) {
    // Bounding edits the list in place, so each route gets a fresh copy and the original stays
    // available for comparison.
    Json bounded = list;
    try {
      video::bound_media_profiles(bounded, kProfile, route);
    } catch (const std::runtime_error&) {
      continue;
    } catch (const Json::exception&) {
      continue;
    }
    if (!list.is_array()) {
      ZYL_FUZZ_CHECK(bounded == list);
      continue;
    }
    // Bounding may only cut the list to the limit: a list already within it keeps its full length,
    // even if rows do not suit the profile.
    ZYL_FUZZ_CHECK(bounded.size() == std::min<std::size_t>(list.size(), video::kMediaProfileLimit));
    // Each remaining row must equal one from the input, so rows are not rewritten. Their order is
    // not checked.
    for (const Json& row : bounded) ZYL_FUZZ_CHECK(std::find(list.begin(), list.end(), row) != list.end());
  }
}

void capability_document(const Json& document) {
  // The count is part of the type. With fewer entries than eight the rest would be empty strings,
  // and an empty message would then pass.
  constexpr std::array<std::string_view, 8> kMessages{
      "Desktop target changed", "codec_pending", "codec_unverified",          "desktop_not_ready",
      "desktop_locked",         "busy",          "windows_sign_in_available", "snapshot_changed"};
  for (const bool sign_in : {false, true}) {
    try {
      internet::capability::checked(document, "host-7", sign_in);
      ZYL_FUZZ_CHECK(document.size() == 12 && document.at("status") == "ok");
      ZYL_FUZZ_CHECK(zyl::platform::writeJsonSorted(document).size() <= internet::capability::kDocumentLimit);
    } catch (const internet::Error& error) {
      ZYL_FUZZ_CHECK(plain(error));
    } catch (const Json::exception&) {
    } catch (const std::runtime_error& error) {
      // Handlers are tried in order, so this general one sees only what the two above did not
      // take.
      const std::string_view message = error.what();
      ZYL_FUZZ_CHECK(std::find(kMessages.begin(), kMessages.end(), message) != kMessages.end());
    }
  }
}

}  // namespace

ZYL_FUZZ_TARGET(codec_evidence) {
  const std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());
  // Runs before the JSON parse because the matrix reader takes raw text and must also cope with
  // text that is not JSON.
  matrix_text(text);
  Json value;
  try {
    value = zyl::platform::parseJson(text);
  } catch (const zyl::platform::JsonError&) {
    return;
  }
  evidence_report(value);
  profile_list(value);
  capability_document(value);
}
