// One room message or application document through the signal check of a
// session whose transport epoch is 5. A document is refused with the
// internal error or the JSON library's, never anything else; one it accepts
// keeps every rule the peer's check will apply to the same text.
#include <string>
#include <string_view>

#include "fuzz/fuzz_target.hpp"
#include "platform/json.hpp"
#include "signaling/signal_document.hpp"
#include "smart-bridge/contract/internet_error.hpp"

namespace {

namespace signaling = zyl::internet::signaling;
using zyl::platform::Json;

constexpr std::int32_t kEpoch = 5;

bool accepted(const Json& document, std::int32_t epoch) {
  try {
    signaling::check_signal(document, epoch);
    return true;
  } catch (const zyl::internet::Error& refused) {
    ZYL_FUZZ_CHECK(std::string_view(refused.what()) == "internet_backend");
  } catch (const Json::exception&) {
  }
  return false;
}

void checkAccepted(const Json& document) {
  const auto& type = document.at("type").get_ref<const std::string&>();
  const auto& payload = document.at("payload");
  ZYL_FUZZ_CHECK(type == "offer" || type == "answer" || type == "candidate" || type == "cancel");
  ZYL_FUZZ_CHECK(payload.at("transport_epoch") == kEpoch);
  if (type == "offer" || type == "answer") {
    ZYL_FUZZ_CHECK(payload.size() == 5 && payload.at("type") == type);
    ZYL_FUZZ_CHECK(!payload.at("sdp").get_ref<const std::string&>().empty());
  }
  if (type == "candidate") ZYL_FUZZ_CHECK(payload.size() == 6);
  if (type == "cancel") ZYL_FUZZ_CHECK(payload.size() == 2);
  // Exactly one side may send it, and that side's peer may take it.
  ZYL_FUZZ_CHECK(signaling::may_send(type, zyl::internet::Role::player) ==
                 signaling::may_receive(type, zyl::internet::Role::host));
  ZYL_FUZZ_CHECK(signaling::may_send(type, zyl::internet::Role::host) ==
                 signaling::may_receive(type, zyl::internet::Role::player));
  // The room carries the sender's text; the receiver reads it back the same.
  const Json received = zyl::platform::parseJson(document.dump());
  ZYL_FUZZ_CHECK(accepted(received, kEpoch));
  ZYL_FUZZ_CHECK(!accepted(received, kEpoch + 1));
}

}  // namespace

ZYL_FUZZ_TARGET(signal_document) {
  Json document;
  try {
    document = zyl::platform::parseJson(std::string_view(reinterpret_cast<const char*>(input.data()), input.size()));
  } catch (const zyl::platform::JsonError&) {
    return;
  }
  if (accepted(document, kEpoch)) checkAccepted(document);
}
