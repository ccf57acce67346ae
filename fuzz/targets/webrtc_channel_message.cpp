// One message received on a data channel, read as the WebRTC peer reads it
// before the application sees it: as the channel's first message, the
// metadata document checked against this side's own; on "bootstrap" as a
// bootstrap request; on the input-packet kinds as an input packet. The
// first byte picks the channel kind (low three bits) and the side (bit 3).
#include <array>
#include <stdexcept>
#include <string>
#include <string_view>

#include "fuzz/fuzz_target.hpp"
#include "platform/json.hpp"
#include "webrtc-peer/channel_messages.hpp"
#include "webrtc-peer/channel_names.hpp"

namespace {

namespace rtc = zyl::internet::webrtc;
using zyl::platform::Json;

// The position is what the low three bits of the input select, so a new order changes what
// existing inputs exercise. Eight entries keep every masked index in range.
constexpr std::array<const char*, 8> kKinds = {"bootstrap",     "control",       "callback", "extension",
                                               "capture-stats", "media-control", "input-ordered", "input"};

const Json& configuration() {
  static const Json document = {{"connection_kind", "local"},
                                {"transport_epoch", 1},
                                {"attempt_id", "0123456789abcdef0123456789abcdef"},
                                {"native_session_id", std::string(32, '1')},
                                {"native_authorization_generation", std::string(32, '2')},
                                {"host_native_id", "host-native"},
                                {"player_native_id", "player-native"}};
  return document;
}

// Builds this side's own metadata, derives from it what the other side should send, and checks the
// verdict on the message. Nothing is caught here, so malformed text has to come back as a verdict
// and not as an exception.
void check_metadata(std::string_view kind, bool at_host, std::string_view message) {
  const auto own = rtc::stream_metadata(configuration(), kind, std::string(32, 'c'), at_host);
  const auto expected = rtc::expected_metadata(own);
  const bool packets = rtc::input_packet_channel(kind);
  switch (rtc::accept_metadata(expected, message, packets)) {
    case rtc::MetadataVerdict::kIgnored:
      // Only a packet channel may pass over a message, and only one that cannot open a JSON
      // object. The empty test comes first because front() needs a character.
      ZYL_FUZZ_CHECK(packets && (message.empty() || message.front() != '{'));
      break;
    case rtc::MetadataVerdict::kMatch:
      ZYL_FUZZ_CHECK(message.size() <= rtc::kLargestMetadata);
      // The two sides mirror each other: the sender's "from" is this side's "to".
      ZYL_FUZZ_CHECK(zyl::platform::parseJson(message).at("from") == own.at("to"));
      break;
    case rtc::MetadataVerdict::kMismatch:
      // Whether a message is ignored must not depend on the document it is compared with, so
      // swapping in this side's own metadata may not turn a mismatch into an ignored message.
      ZYL_FUZZ_CHECK(rtc::accept_metadata(own, message, packets) != rtc::MetadataVerdict::kIgnored);
      break;
  }
}

void check_bootstrap(std::string_view message) {
  try {
    const auto request = rtc::bootstrap_request(message);
    ZYL_FUZZ_CHECK(message.size() <= rtc::kLargestBootstrapMessage);
    ZYL_FUZZ_CHECK(request.at("op").is_string());
    if (request.at("op") == "bound") {
      // A "bound" request holds its "op" and a 64-character digest, nothing more.
      ZYL_FUZZ_CHECK(request.size() == 2 && request.at("binding_digest").get<std::string>().size() == 64);
    }
  } catch (const std::invalid_argument& refusal) {
    const std::string_view code = refusal.what();
    ZYL_FUZZ_CHECK(code == "RTC_BOOTSTRAP_LIMIT" || code == "RTC_SCHEMA");
    // Equivalence in both directions: an oversized message gets the limit code and no other, and a
    // message of exactly kLargestBootstrapMessage bytes must not get it.
    ZYL_FUZZ_CHECK((code == "RTC_BOOTSTRAP_LIMIT") == (message.size() > rtc::kLargestBootstrapMessage));
  } catch (const zyl::platform::JsonError&) {
    // A parse error on an oversized message would mean that the text was parsed before its size
    // was tested.
    ZYL_FUZZ_CHECK(message.size() <= rtc::kLargestBootstrapMessage);
  } catch (const Json::exception&) {
    // "op" missing or not a string
  }
}

// Called for every kind, so the channel test below also shows that kinds without input packets
// accept none.
void check_packet(std::string_view kind, bool at_host, std::string_view message) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(message.data());
  if (!rtc::valid_input_packet(kind, bytes, message.size(), at_host)) return;
  ZYL_FUZZ_CHECK(message.size() >= rtc::kSmallestInputPacket && message.size() <= rtc::kLargestInputPacket);
  ZYL_FUZZ_CHECK(rtc::input_packet_channel(kind));
  // The tag on "input-ordered" is 5 on both sides; otherwise it depends on the receiver. First
  // byte 0x0F selects "input" at the host and needs tag 3, 0x07 the same channel at the player and
  // tag 4.
  const std::uint8_t tag = kind == std::string_view("input-ordered") ? 5 : (at_host ? 3 : 4);
  ZYL_FUZZ_CHECK(bytes[4] == tag);
}

}  // namespace

ZYL_FUZZ_TARGET(webrtc_channel_message) {
  if (input.empty()) return;
  const std::string_view kind = kKinds[input[0] & 7];
  const bool at_host = (input[0] & 8) != 0;
  const std::string_view message(reinterpret_cast<const char*>(input.data()) + 1, input.size() - 1);
  // The same bytes go to each reader independently, as a first message and then as a later one; a
  // metadata mismatch does not stop the other checks.
  check_metadata(kind, at_host, message);
  if (kind == "bootstrap") check_bootstrap(message);
  check_packet(kind, at_host, message);
}
