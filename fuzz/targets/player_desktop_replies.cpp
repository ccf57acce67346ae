// What a host sends the player besides the lease, read by the player's own
// checks: a native-stream callback, the receiver's identification and
// acknowledgement, the host's capabilities and media ceilings, and the busy
// refusal. Refusals are the vocabulary's own failures or the engine's;
// the documents are never changed; whatever is accepted is accepted again
// after the player writes it out, and a callback is an approved lease.
#include <optional>
#include <string_view>

#include "fuzz/fuzz_input.hpp"
#include "fuzz/fuzz_json.hpp"
#include "fuzz/fuzz_target.hpp"
#include "platform/json.hpp"
#include "smart-client/bridge/smart_error.hpp"
#include "smart-client/desktop/desktop_replies.hpp"
#include "smart-client/desktop/desktop_wire.hpp"

namespace {

using zyl::platform::Json;
namespace Wire = zyl::smart::DesktopWire;

// Runs one check; false when it refused the document.
template <typename Check>
bool accepted(Check check) {
  try {
    check();
    return true;
  } catch (const Wire::Failure&) {
  } catch (const zyl::smart::ZYLSmartError&) {
  }
  return false;
}

// The document the player would write of it, read back.
Json rewritten(const Json& document) { return zyl::platform::parseJson(Wire::encode(document, 2'097'152)); }

void checkCallback(const Json& callback, std::uint16_t extras) {
  if (!accepted([&] { Wire::callback(callback, extras); })) return;
  ZYL_FUZZ_CHECK(accepted([&] { Wire::callback(rewritten(callback), extras); }));
  Json lease = callback;
  lease.erase("hostAddress");
  lease.erase("hostPlatform");
  ZYL_FUZZ_CHECK(lease.value("status", "") == "approved");
  ZYL_FUZZ_CHECK(accepted([&] { Wire::lease(lease, extras, false); }));
}

template <typename Check>
void checkReply(const Json& reply, Check check, std::string_view status) {
  if (!accepted([&] { check(reply); })) return;
  ZYL_FUZZ_CHECK(accepted([&] { check(rewritten(reply)); }));
  ZYL_FUZZ_CHECK(status.empty() || reply.value("status", "") == status);
}

}  // namespace

ZYL_FUZZ_TARGET(player_desktop_replies) {
  zyl::fuzz::FuzzInput in(input);
  const std::uint8_t choice = in.u8();
  const std::uint16_t extras = in.u8() & Wire::kInputScope;
  const auto reply = zyl::fuzz::jsonDocument(in.rest());
  if (!reply) return;
  const Json before = *reply;
  switch (choice % 6) {
    case 0: checkCallback(*reply, extras); break;
    case 1: checkReply(*reply, [](const Json& document) { Wire::receiverInfo(document); }, "ready"); break;
    case 2: checkReply(*reply, [](const Json& document) { Wire::ack(document); }, "accepted"); break;
    case 3: checkReply(*reply, [](const Json& document) { Wire::capabilities(document); }, "ok"); break;
    case 4: checkReply(*reply, [](const Json& document) { Wire::mediaCapabilities(document); }, "ok"); break;
    default: {
      bool busy = false;
      if (!accepted([&] { busy = Wire::busyReply(*reply); }) || !busy) break;
      ZYL_FUZZ_CHECK(reply->value("status", "") == "busy" && reply->value("product", "") == Wire::kHostProduct);
      ZYL_FUZZ_CHECK(Wire::busyReply(rewritten(*reply)));
    }
  }
  ZYL_FUZZ_CHECK(*reply == before);
}
