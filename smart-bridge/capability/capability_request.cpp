/*
 * Turns a player's capability request into the codec query the evidence reader takes, and tests
 * whether a pairing record answers a code invitation. profile() checks the header, rewrites a copy
 * and lets video::evidence_profile judge the rest. code_pair_matches() shares text_is() with it
 * but reports a failure as false instead of throwing.
 */
#include "smart-bridge/capability/capability_request.hpp"

#include <stdexcept>

#include "smart-bridge/contract/internet_error.hpp"
#include "smart-bridge/evidence/codec_profile_json.hpp"
#include "smart-bridge/records/validators.hpp"

namespace zyl::internet {

namespace {

using platform::Json;

// A missing key throws the JSON library's exception from at(); a value that is not text is simply
// unequal.
bool text_is(const Json& object, std::string_view key, std::string_view expected) {
  const Json& value = object.at(key);
  return value.is_string() && value.get_ref<const std::string&>() == expected;
}

}  // namespace

ZYLCodecProfile capability::profile(const Json& request, std::string_view receiver, std::string_view host) {
  if (!text_is(request, "command", "connectionCapabilities")) throw Error(false);
  pilot::integer(request, "capabilityVersion", 5, 5);
  pilot::integer(request, "desktopVersion", 3, 3);
  if (!text_is(request, "receiverId", receiver) || !text_is(request, "hostId", host)) throw Error(false);
  Json query = request;
  if (const auto flag = query.find("windows_sign_in"); flag != query.end()) {
    if (*flag != true) throw std::invalid_argument("RTC_SIGN_IN_PURPOSE");
    query.erase(flag);
  }
  // The evidence reader refuses members it does not know, so this one, like the sign-in flag, has
  // to go before the call.
  query.erase("desktopVersion");
  query["command"] = "encoderCapabilities";
  query["capabilityVersion"] = 1;
  return video::evidence_profile(query, 1000);
}

bool code_pair_matches(const Json& pair, std::string_view invitation, std::string_view target) noexcept {
  try {
    // An empty invitation would otherwise equal a record whose invitation_id is empty.
    if (invitation.empty() || !pair.is_object()) return false;
    const auto devices = pair.find("input_devices");
    const auto revoked = pair.find("revoked_at");
    const auto enabled = pair.find("internet_enabled");
    if (devices == pair.end() || revoked == pair.end() || enabled == pair.end()) return false;
    // is_number_integer() covers signed and unsigned but not floating values, so 7 passes while
    // 7.0 and 8 fail.
    const bool inputs = devices->is_number_integer() && devices->get<std::int64_t>() >= 0 &&
                        devices->get<std::int64_t>() <= 7 &&
                        !(devices->is_number_unsigned() && devices->get<std::uint64_t>() > 7);
    return pair.contains("invitation_id") && pair.contains("target_id") &&
           text_is(pair, "invitation_id", invitation) && text_is(pair, "target_id", target) &&
           revoked->is_null() && *enabled == true && inputs;
  } catch (...) {
    return false;
  }
}

}  // namespace zyl::internet
