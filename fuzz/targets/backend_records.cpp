// One input through the engine's readers of backend and RTC documents: as
// text through the time, base64 and trickle-SDP readers, and, when it is
// JSON, through the stream intent, device record, display source, local
// configuration and binding checks. Each reader either refuses with its own
// kind of failure or returns a record that keeps its rules.
#include <algorithm>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>

#include "fuzz/fuzz_target.hpp"
#include "platform/json.hpp"
#include "smart-bridge/contract/internet_error.hpp"
#include "smart-bridge/records/base64_text.hpp"
#include "smart-bridge/records/device.hpp"
#include "smart-bridge/records/display_source.hpp"
#include "smart-bridge/records/stream_intent.hpp"
#include "smart-bridge/records/timestamp.hpp"
#include "smart-bridge/records/validators.hpp"
#include "smart-bridge/rtc/binding_checks.hpp"
#include "smart-bridge/rtc/local_config.hpp"
#include "smart-bridge/rtc/tests/support/local_configuration.hpp"
#include "smart-bridge/rtc/trickle_sdp.hpp"

namespace {

namespace internet = zyl::internet;
namespace webrtc = zyl::internet::webrtc;
using zyl::platform::Json;

// A refusal made while reading a document carries nothing of an HTTP failure: no authentication
// flag, status 0, no retry delay and an empty code. The readers that throw internet::Error must
// fail in exactly this form.
bool plain(const internet::Error& error) {
  return !error.authentication() && error.status() == 0 && error.retry_after() == 0 && error.code().empty();
}

bool oneOf(std::string_view code, std::initializer_list<std::string_view> codes) {
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

bool configurationCode(std::string_view code) {
  return oneOf(code, {"RTC_CONNECTION_KIND", "RTC_ATTEMPT", "RTC_LOCAL_IDENTITY", "RTC_LOCAL_NETWORK",
                      "RTC_LOCAL_ISSUER", "RTC_SCHEMA"});
}

// The binding checks take the configuration as well, so its codes are accepted here along with
// four of their own.
bool bindingCode(std::string_view code) {
  return configurationCode(code) ||
         oneOf(code, {"RTC_SIGN_IN_PURPOSE", "RTC_SCOPES", "RTC_RANGE", "RTC_NATIVE_BINDING"});
}

void timestampText(std::string_view text) {
  try {
    const auto time = internet::timestamp(text);
    ZYL_FUZZ_CHECK(text.size() >= 20 && text.size() <= 40);
    // The count is in microseconds, so a result must fall on a whole second: 10:00:00 leaves
    // remainder 0, while 10:00:00.5 would leave 500,000.
    ZYL_FUZZ_CHECK(time.time_since_epoch().count() % 1'000'000 == 0);
    // 2020-01-01T00:00:00 at the largest offset, +23:59.
    ZYL_FUZZ_CHECK(time.time_since_epoch().count() >= (1'577'836'800LL - 86'340) * 1'000'000);
  } catch (const internet::Error& error) {
    ZYL_FUZZ_CHECK(plain(error));
  }
}

void base64Text(std::string_view text) {
  try {
    const internet::Bytes bytes = internet::unbase64(text);
    // An empty result is never returned, and the cap of 3,072 bytes corresponds to 4,096 base64
    // characters.
    ZYL_FUZZ_CHECK(!bytes.empty() && bytes.size() <= 3'072);
    // Encoding back to the same text proves that only one spelling of the bytes is accepted.
    // "QQ==" and "QR==" both carry the byte 0x41, but only the first is what the encoder writes,
    // so the second must be refused.
    ZYL_FUZZ_CHECK(internet::base64(bytes) == text);
  } catch (const internet::Error& error) {
    ZYL_FUZZ_CHECK(plain(error));
  }
}

void trickleText(std::string_view text) {
  try {
    const std::string trickle = webrtc::local_trickle_sdp(text);
    ZYL_FUZZ_CHECK(trickle.size() <= text.size());
    // A candidate line can follow a newline or open the text, and the newline search alone would
    // miss the second case.
    ZYL_FUZZ_CHECK(trickle.find("\na=candidate:") == std::string::npos && !trickle.starts_with("a=candidate:"));
    // Filtering a second time must change nothing. An empty result is left out because the reader
    // may refuse empty text, which would end in the handler below with the original text not
    // empty.
    if (!trickle.empty()) ZYL_FUZZ_CHECK(webrtc::local_trickle_sdp(trickle) == trickle);
  } catch (const std::invalid_argument& refusal) {
    ZYL_FUZZ_CHECK(std::string_view(refusal.what()) == "RTC_LOCAL_SDP");
    // Refusal is allowed for just two reasons, empty text or a NUL byte; any other text has to be
    // filtered, however malformed.
    ZYL_FUZZ_CHECK(text.empty() || text.find('\0') != std::string_view::npos);
  }
}

void streamIntent(const Json& document) {
  try {
    const auto intent = internet::StreamIntent::parse(document);
    ZYL_FUZZ_CHECK(intent.raw == document);
    ZYL_FUZZ_CHECK(internet::uuid(intent.id) && internet::uuid(intent.host_id) && intent.host_id != intent.player_id);
    ZYL_FUZZ_CHECK(internet::lower_hex(intent.host_fingerprint, 64) && internet::lower_hex(intent.player_fingerprint, 64));
    ZYL_FUZZ_CHECK(intent.generation >= 1 && intent.input_devices >= 0 && intent.input_devices <= 7);
    ZYL_FUZZ_CHECK(zyl::source::valid(intent.source));
    // The kept raw document must be enough to rebuild the intent, so it is parsed again and two of
    // the derived fields are compared.
    const auto again = internet::StreamIntent::parse(intent.raw);
    ZYL_FUZZ_CHECK(again.expires_at == intent.expires_at && again.access_id == intent.access_id);
  } catch (const internet::Error& error) {
    ZYL_FUZZ_CHECK(plain(error));
  } catch (const Json::exception&) {
  }
}

// One device, and the same again in the same reply, which must be refused.
void deviceRecord(const Json& document, std::set<std::string>& seen) {
  // The parser records the id in the caller's set, which is how a later record with the same id is
  // recognised.
  const auto device = internet::parse_device_record(document, seen);
  ZYL_FUZZ_CHECK(internet::uuid(device.id) && seen.contains(device.id));
  // An accepted record has one of two shapes: version 12 with its engine and native role filled
  // in, or version 0 with the engines and native id empty.
  if (device.transport_version == 12) {
    ZYL_FUZZ_CHECK(device.transport_engines == std::vector<std::string>{"libwebrtc"});
    ZYL_FUZZ_CHECK(device.native_role == "host" || device.native_role == "player");
    // A device of kind "both" may run as either role, but kind "player" with native role "host"
    // must not get through.
    ZYL_FUZZ_CHECK(device.kind == device.native_role || device.kind == "both");
  } else {
    ZYL_FUZZ_CHECK(device.transport_version == 0 && device.transport_engines.empty() && device.native_id.empty());
  }
}

void deviceRecords(const Json& document) {
  std::set<std::string> seen;
  try {
    deviceRecord(document, seen);
    try {
      internet::parse_device_record(document, seen);
      // Reached only if the repeated record was accepted. The set still holds the id from the
      // first call, so the parser has to throw before this line.
      ZYL_FUZZ_CHECK(false);
    } catch (const internet::Error& error) {
      ZYL_FUZZ_CHECK(plain(error));
    }
  } catch (const internet::Error& error) {
    ZYL_FUZZ_CHECK(plain(error));
  } catch (const Json::exception&) {
  }
  // An observe reply's list, read as the account reads it: the first refusal ends it.
  if (!document.is_object() || !document.contains("devices") || !document["devices"].is_array()) return;
  // An id left from reading the whole document as one device would make a list entry with that id
  // look like a duplicate.
  seen.clear();
  try {
    for (const Json& device : document["devices"]) deviceRecord(device, seen);
  } catch (const internet::Error& error) {
    ZYL_FUZZ_CHECK(plain(error));
  } catch (const Json::exception&) {
  }
}

void localConfiguration(const Json& configuration) {
  try {
    // The result is dropped; what counts is that it did not throw, since the two checks after it
    // hold only for an accepted configuration.
    webrtc::local_config(configuration);
    ZYL_FUZZ_CHECK(webrtc::local_connection(configuration));
    ZYL_FUZZ_CHECK(webrtc::attempt_id(configuration) == configuration.at("attempt_id"));
  } catch (const std::invalid_argument& refusal) {
    ZYL_FUZZ_CHECK(configurationCode(refusal.what()));
  } catch (const Json::exception&) {
  }
}

void binding(const Json& configuration, const Json& binding) {
  try {
    // The three calls build on each other: sign-in is compared only once the pair is accepted, and
    // the scopes are then read under that sign-in answer. A refusal from any of them ends the
    // sequence and must carry a binding code.
    webrtc::issuer_binding(configuration, binding);
    const bool signIn = webrtc::windows_sign_in(binding);
    ZYL_FUZZ_CHECK(signIn == webrtc::windows_sign_in(configuration));
    webrtc::input_scope(binding.at("scopes"), signIn);
  } catch (const std::invalid_argument& refusal) {
    ZYL_FUZZ_CHECK(bindingCode(refusal.what()));
  } catch (const Json::exception&) {
  }
}

// Built on first use and then shared by every input, so it is handed out as const.
const Json& localBase() {
  static const Json base = zyl::test::localConfiguration("host");
  return base;
}

}  // namespace

ZYL_FUZZ_TARGET(backend_records) {
  const std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());
  // The text readers come first because they take the raw bytes, and most such text is not JSON
  // and would end at the return below.
  timestampText(text);
  base64Text(text);
  trickleText(text);

  Json document;
  try {
    document = zyl::platform::parseJson(text);
  } catch (const zyl::platform::JsonError&) {
    return;
  }
  streamIntent(document);
  deviceRecords(document);
  if (zyl::source::valid(document)) ZYL_FUZZ_CHECK(document.is_object() && document.size() == 9);
  localConfiguration(document);
  // Pairing the document with a fixed host configuration lets an input reach the binding checks
  // without carrying a configuration of its own.
  binding(localBase(), document);
  // A pair of documents: a configuration and the binding it must accept or refuse.
  if (document.is_object() && document.contains("configuration") && document.contains("binding")) {
    localConfiguration(document["configuration"]);
    binding(document["configuration"], document["binding"]);
  }
}
