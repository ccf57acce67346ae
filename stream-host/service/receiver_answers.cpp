/*
 * Turns a receiver's raw body into typed answers, with bad JSON treated as an absent document.
 * decodeTVInfo() is strict and gives nothing at the first member of a wrong type.
 * receiverRefusal() and pairingRequired() are lenient: they read through text(), where a missing
 * or mistyped member is just empty and matches no known word.
 */
#include "stream-host/service/receiver_answers.hpp"

#include <cstdint>
#include <string_view>

#include "platform/json.hpp"

namespace zyl::host {
namespace {

using platform::Json;

std::optional<Json> object(platform::ByteView body) {
  try {
    Json value = platform::parseJson(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
    // Valid JSON of another kind, such as an array or a bare number, ends as nothing too.
    if (value.is_object()) return value;
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

// The member when it is a string; empty otherwise.
std::string text(const std::optional<Json>& document, const char* key) {
  if (!document) return {};
  const auto found = document->find(key);
  return found != document->end() && found->is_string() ? found->get<std::string>() : std::string();
}

// false when the member is there with another type.
template <class Value, class Check>
bool optional(const Json& document, const char* key, Check check, std::optional<Value>& out) {
  // An absent member passes and leaves `out` empty. A JSON null is present but fails the type
  // check, so it counts as a wrong type.
  const auto found = document.find(key);
  if (found == document.end()) return true;
  if (!((*found).*check)()) return false;
  out = found->template get<Value>();
  return true;
}

}  // namespace

std::optional<TVInfo> decodeTVInfo(platform::ByteView body) {
  const auto document = object(body);
  if (!document) return std::nullopt;
  const auto product = document->find("product");
  const auto version = document->find("protocolVersion");
  if (product == document->end() || !product->is_string()) return std::nullopt;
  if (version == document->end() || !version->is_number_integer()) return std::nullopt;
  TVInfo info;
  info.product = product->get<std::string>();
  // The field is signed, so 9223372036854775807 is the largest version taken and one more is
  // refused rather than wrapped to a negative. Negative integers are not stored as unsigned and
  // skip this test.
  if (version->is_number_unsigned() && version->get<std::uint64_t>() > std::uint64_t{INT64_MAX}) return std::nullopt;
  info.protocolVersion = version->get<std::int64_t>();
  if (!optional(*document, "device", &Json::is_string, info.device) ||
      !optional(*document, "appVersion", &Json::is_string, info.appVersion) ||
      !optional(*document, "requiresConnectionCode", &Json::is_boolean, info.requiresConnectionCode) ||
      !optional(*document, "state", &Json::is_string, info.state)) {
    return std::nullopt;
  }
  return info;
}

ReceiverRefusal receiverRefusal(std::int64_t status, platform::ByteView body) {
  const auto document = object(body);
  const std::string error = text(document, "error");
  const std::string activeHost = text(document, "activeHost");
  // The word is tested before the status, so "receiver_busy" means the same under any status.
  // `activeHost` may be empty here.
  if (error == "receiver_busy") return HostServiceError::receiverBusy(activeHost);
  if (error == "takeover_denied") return HostServiceError::takeoverDenied();
  if (error == "takeover_unavailable") return HostServiceError::takeoverUnavailable();
  if (error == "not_session_owner") return HostServiceError::notSessionOwner(activeHost);
  // The catalog's Indonesian text, whatever the interface language.
  if (error == "stop_stream_before_audio_test")
    return HostServiceError::receiver("Hentikan streaming sebelum menjalankan uji speaker");
  // Reached with no readable body, no "error" or an unknown word; the status is then all there is
  // to go by.
  return HostErrors::refused(status).error();
}

bool pairingRequired(std::int64_t status, platform::ByteView body) {
  // The body is parsed only when the status is 403.
  return status == 403 && text(object(body), "error") == "pairing_required";
}

}  // namespace zyl::host
