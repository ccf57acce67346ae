// One datagram reaching a host invitation service's discovery port: any
// bytes, with a busy flag and two ports taken from the input. Only the host
// probe gets a reply, and the reply always has its eleven members.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_input.hpp"
#include "fuzz/fuzz_target.hpp"
#include "platform/json.hpp"
#include "stream-core/device-services/host_invitation_service.hpp"

namespace {

using namespace zyl::core;
using zyl::fuzz::FuzzInput;
using zyl::platform::Json;

// A missing key or a value of another type gives false instead of an exception; is_string has to
// come before get_ref, which throws on a type mismatch.
bool isText(const Json& object, const char* key, std::string_view expected) {
  const auto found = object.find(key);
  return found != object.end() && found->is_string() && found->get_ref<const std::string&>() == expected;
}

}  // namespace

ZYL_FUZZ_TARGET(host_invitation_discovery) {
  FuzzInput in(input);
  const bool busy = in.flag();
  const std::uint16_t enginePort = in.u16();
  const std::uint16_t controlPort = in.u16();
  const auto rest = in.rest();
  const std::string_view datagram(reinterpret_cast<const char*>(rest.data()), rest.size());
  const auto reply =
      ZYLHostInvitationService::discoveryResponse(datagram, "phone-7", "Tablet Dapur", enginePort, controlPort, busy);
  // Silence is accepted for any datagram; the checks below bind only the replies that are given.
  if (!reply) return;

  // No handler surrounds this parse, so a reply to a datagram that is not valid JSON surfaces as
  // an uncaught exception.
  const Json probe = zyl::platform::parseJson(datagram);
  ZYL_FUZZ_CHECK(probe.is_object() && isText(probe, "product", "ZYL Stream Receiver") &&
                 isText(probe, "command", "discover"));
  // The comparison is numeric, so 3.0 counts as 3, while the string "3" fails is_number.
  ZYL_FUZZ_CHECK(probe.contains("protocolVersion") && probe["protocolVersion"].is_number() &&
                 probe["protocolVersion"] == 3);

  // Checked on the raw text, because the parser would tolerate whitespace after the object. The
  // empty test must precede back().
  ZYL_FUZZ_CHECK(!reply->empty() && reply->back() == '}');
  const Json object = zyl::platform::parseJson(*reply);
  // The checks below name eleven different members, so the exact count also rules out extras. A
  // member added to the reply needs a new count and a check of its own.
  ZYL_FUZZ_CHECK(object.is_object() && object.size() == 11);
  ZYL_FUZZ_CHECK(isText(object, "product", "ZYL Stream Host") && isText(object, "hostId", "phone-7") &&
                 isText(object, "name", "Tablet Dapur") && isText(object, "os", "ios") &&
                 isText(object, "mode", "invite"));
  ZYL_FUZZ_CHECK(object["protocolVersion"] == 3 && object["enginePort"] == enginePort &&
                 object["controlPort"] == controlPort);
  // busyRole is a string in both states, never left out, so the member count does not depend on
  // busy.
  ZYL_FUZZ_CHECK(isText(object, "state", busy ? "busy" : "available") &&
                 isText(object, "busyRole", busy ? "host" : ""));
  ZYL_FUZZ_CHECK(object["launchModes"] == Json::array({"desktop"}));
}
