// What a WebRTC peer reads under its native permission binding: the binding
// text the application hands it, and the bootstrap messages of the other
// peer (their epoch, member set and boundary record). The first byte picks
// the reader: even for the binding, odd for a bootstrap message.
#include <stdexcept>
#include <string>
#include <string_view>

#include "fuzz/fuzz_target.hpp"
#include "platform/json.hpp"
#include "webrtc-peer/binding_document.hpp"

namespace {

namespace rtc = zyl::internet::webrtc;
using zyl::platform::Json;

// The two digests use different letters, so the host digest comparison in check_binding would fail
// if read_binding returned the player's in its place.
const std::string kHostDtls(64, 'c');
const std::string kPlayerDtls(64, 'd');

// Built on the first call and shared by reference afterwards, so each input is read against the
// same session. The media width of 1920 and bitrate of 20 are repeated as limits in check_binding;
// change both places together.
const Json& configuration() {
  static const Json document = {
      {"role", "player"},
      {"connection_kind", "local"},
      {"remaining_ms", 60000},
      {"transport_epoch", 1},
      {"attempt_id", "0123456789abcdef0123456789abcdef"},
      {"native_session_id", std::string(32, '1')},
      {"native_authorization_generation", std::string(32, '2')},
      {"source_generation", std::string(32, '3')},
      {"host_native_id", "host-native"},
      {"player_native_id", "player-native"},
      {"host_fingerprint", std::string(64, 'a')},
      {"player_fingerprint", std::string(64, 'b')},
      {"local_addresses", {"127.0.0.1"}},
      {"peer_addresses", {"127.0.0.1"}},
      {"media",
       {{"width", 1920}, {"height", 1080}, {"fps", 60}, {"fps_mode", "normal"}, {"bitrate_mbps", 20},
        {"codec", "h264"}, {"codec_profile", "high"}, {"bit_depth", 8}, {"chroma", "420"},
        {"audio_codec", "opus"}, {"audio_channels", 2}, {"audio_sample_rate", 48000}}},
      {"video_formats", Json::array()},
      {"ice_servers", Json::array()}};
  return document;
}

// Holds for a non-empty text of A to Z and underscores: RTC_SCHEMA passes, while a digit, a space
// or a lower-case letter fails it.
bool upper_case_code(std::string_view code) {
  if (code.empty()) return false;
  for (const char c : code) {
    if (!((c >= 'A' && c <= 'Z') || c == '_')) return false;
  }
  return true;
}

void check_binding(std::string_view text) {
  try {
    const auto binding = rtc::read_binding(configuration(), text, kPlayerDtls, kHostDtls, false);
    const auto document = zyl::platform::parseJson(text);
    // The digest is worked out again from a separate parse, so the returned digest, the one stated
    // in the text and the one computed over the "binding" member must all agree.
    ZYL_FUZZ_CHECK(binding.digest == rtc::binding_digest(document.at("binding")));
    ZYL_FUZZ_CHECK(document.at("binding_digest") == binding.digest);
    // A binding may ask for less than the configuration offers, but never for more.
    ZYL_FUZZ_CHECK(binding.media.bitrate_mbps <= 20 && binding.media.width <= 1920);
    ZYL_FUZZ_CHECK(binding.identity.host_dtls_sha256 == kHostDtls);
  } catch (const std::invalid_argument& refusal) {
    // Any code of the right form will do here; check_message names the exact codes it accepts.
    ZYL_FUZZ_CHECK(upper_case_code(refusal.what()));
  } catch (const zyl::platform::JsonError&) {
  } catch (const Json::exception&) {
  }
}

void check_message(std::string_view text) {
  try {
    const auto message = zyl::platform::parseJson(text);
    const auto epoch = rtc::bootstrap_epoch(message);
    ZYL_FUZZ_CHECK(epoch == 1 || epoch == 2);
    // A missing "op" or one that is not a string throws a Json::exception, which ends the check
    // quietly below. The reference points into message.
    const auto& op = message.at("op").get_ref<const std::string&>();
    // These two operations carry no boundary record, so they have three members instead of seven
    // and must return before read_boundary.
    if (op == "pause_media" || op == "recovery_ready") {
      ZYL_FUZZ_CHECK(message.size() == 3);
      return;
    }
    ZYL_FUZZ_CHECK(message.size() == 7);
    const auto boundary = rtc::read_boundary(message);
    ZYL_FUZZ_CHECK(boundary.media_epoch == epoch);
    // An RTP payload type is a seven-bit field, hence 0 to 127.
    ZYL_FUZZ_CHECK(boundary.video_payload >= 0 && boundary.video_payload <= 127);
    ZYL_FUZZ_CHECK(boundary.audio_payload >= 0 && boundary.audio_payload <= 127);
    // What the peer would send back is the same record.
    const auto again = rtc::boundary_json(op.c_str(), boundary);
    // Writing the record out and reading it back must lose nothing, and the text made from it must
    // fit the message limit.
    ZYL_FUZZ_CHECK(rtc::read_boundary(again) == boundary);
    const auto sent = rtc::bootstrap_text(again, std::string(64, 'f'));
    ZYL_FUZZ_CHECK(sent.size() <= rtc::kBootstrapMessageLimit);
  } catch (const std::invalid_argument& refusal) {
    const std::string_view code = refusal.what();
    ZYL_FUZZ_CHECK(code == "RTC_RANGE" || code == "RTC_SCHEMA" || code == "RTC_RTP_TIMESTAMP" ||
                   code == "RTC_BOOTSTRAP_BLOCKED");
  } catch (const zyl::platform::JsonError&) {
  } catch (const Json::exception&) {
  }
}

}  // namespace

ZYL_FUZZ_TARGET(webrtc_bootstrap) {
  if (input.empty()) return;
  // The empty test above keeps size() - 1 from wrapping around. A first byte of 2 leads to
  // check_binding, 3 to check_message.
  const std::string_view text(reinterpret_cast<const char*>(input.data()) + 1, input.size() - 1);
  if ((input[0] & 1) == 0) {
    check_binding(text);
  } else {
    check_message(text);
  }
}
