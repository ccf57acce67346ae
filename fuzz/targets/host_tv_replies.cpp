// What the host reads from a television receiver's HTTP answers: the
// identity of "/v1/info" and the refusal behind any other status. The first
// two bytes are the status, the rest the body.
#include <string>

#include "fuzz/fuzz_input.hpp"
#include "fuzz/fuzz_target.hpp"
#include "platform/json.hpp"
#include "stream-host/service/receiver_answers.hpp"

namespace {

using namespace zyl::host;
using zyl::platform::Json;

// An independent reading of the body to compare the host's readers with. Broken JSON and valid
// JSON that is no object, such as [1], both give nullopt.
std::optional<Json> object(std::string_view body) {
  try {
    Json value = zyl::platform::parseJson(body);
    if (value.is_object()) return value;
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

// No document, no such member and a member of another type all read as "", so {"error": 5} matches
// none of the refusal words.
std::string text(const std::optional<Json>& document, const char* name) {
  if (!document) return {};
  const auto found = document->find(name);
  return found != document->end() && found->is_string() ? found->get<std::string>() : std::string();
}

// The check runs one way: a body that decodeTVInfo refuses passes without a look, while one it
// accepts must be an object whose members match what was decoded.
void info(const std::optional<Json>& document, const std::optional<TVInfo>& decoded) {
  if (!decoded) return;
  ZYL_FUZZ_CHECK(document.has_value());
  ZYL_FUZZ_CHECK(decoded->product == text(document, "product"));
  ZYL_FUZZ_CHECK(document->at("protocolVersion") == decoded->protocolVersion);
  // An absent device, an empty one and one that is not a string all compare as "", so this does
  // not tell an empty optional from an empty string.
  ZYL_FUZZ_CHECK(decoded->device.value_or("") == text(document, "device"));
  ZYL_FUZZ_CHECK(decoded->state.value_or("") == text(document, "state"));
}

// The body's "error" word decides which alternative is expected. The status matters just for the
// DomainError, where it becomes the code and part of the description.
void refusal(std::int64_t status, const std::optional<Json>& document, const ReceiverRefusal& mapped) {
  const std::string word = text(document, "error");
  if (const auto* error = std::get_if<HostServiceError>(&mapped)) {
    switch (error->kind()) {
      case HostServiceError::Case::receiverBusy:
        ZYL_FUZZ_CHECK(word == "receiver_busy" && error->text() == text(document, "activeHost"));
        break;
      case HostServiceError::Case::notSessionOwner:
        ZYL_FUZZ_CHECK(word == "not_session_owner" && error->text() == text(document, "activeHost"));
        break;
      case HostServiceError::Case::takeoverDenied: ZYL_FUZZ_CHECK(word == "takeover_denied"); break;
      case HostServiceError::Case::takeoverUnavailable: ZYL_FUZZ_CHECK(word == "takeover_unavailable"); break;
      case HostServiceError::Case::receiver: ZYL_FUZZ_CHECK(word == "stop_stream_before_audio_test"); break;
    }
    ZYL_FUZZ_CHECK(!error->description().empty());
    return;
  }
  const auto& error = std::get<zyl::platform::DomainError>(mapped);
  // These five words must have been mapped to a HostServiceError above, so finding one here means
  // the mapping missed it.
  ZYL_FUZZ_CHECK(word != "receiver_busy" && word != "not_session_owner" && word != "takeover_denied" &&
                 word != "takeover_unavailable" && word != "stop_stream_before_audio_test");
  ZYL_FUZZ_CHECK(error.domain == "ZYLHost" && error.code == status);
  // A status of 401 has a wording of its own; 500, for example, has to give "TV menolak permintaan
  // (HTTP 500)".
  ZYL_FUZZ_CHECK(error.description ==
                 (status == 401 ? std::string("Kode TV salah")
                                : "TV menolak permintaan (HTTP " + std::to_string(status) + ")"));
}

}  // namespace

ZYL_FUZZ_TARGET(host_tv_replies) {
  zyl::fuzz::FuzzInput reader(input);
  // Two bytes span 0 to 65535, so the readers also meet numbers that are no HTTP status.
  const std::int64_t status = reader.u16();
  const auto body = reader.take(reader.remaining());
  const auto document = object(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
  info(document, decodeTVInfo(body));
  refusal(status, document, receiverRefusal(status, body));
  // Both conditions are needed: 403 with another word and 401 with "pairing_required" must each
  // give false. That word is not among the five in refusal, so receiverRefusal still has to answer
  // it with a DomainError.
  ZYL_FUZZ_CHECK(pairingRequired(status, body) == (status == 403 && text(document, "error") == "pairing_required"));
}
