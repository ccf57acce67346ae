#include "smart-bridge/local/local_reply.hpp"

#include <algorithm>
#include <array>
#include <set>
#include <string>

#include "smart-bridge/local/desktop_error.hpp"
#include "smart-bridge/local/local_fields.hpp"
#include "smart-bridge/local/local_record.hpp"

namespace zyl::local {

using platform::Json;

namespace {

[[noreturn]] void invalidReply() { throw desktop::Error("invalid_local_reply"); }

void require(bool condition) {
  if (!condition) invalidReply();
}

// "pairing_busy": a target whose table of waiting requests has no room
// says so instead of closing the connection.
constexpr std::array<std::string_view, 10> kStates{"ready",   "pending", "accepted", "committed",  "declined",
                                                   "cancelled", "expired", "revoked", "authorized", "pairing_busy"};

bool subset(std::uint8_t part, std::uint8_t whole) { return (part & ~whole) == 0; }

}  // namespace

void validate_reply(const Json& reply, const Envelope& request, std::string_view initiatorKey,
                    std::string_view targetKey) {
  text(reply, "targetPlatform", 64);
  const std::string state = text(reply, "state", 128);
  const bool hasPayload = reply.contains("payload");
  const bool hasRecord = reply.contains("record");
  const bool inputGrant = state == "accepted" && reply.contains("inputDevices") && !hasPayload;

  const auto product = reply.find("product");
  const auto version = reply.find("version");
  require(product != reply.end() && *product == kLocalAccessProduct && version != reply.end() &&
          version->is_number_integer() && *version == kLocalAccessVersion);

  require(text(reply, "requestId", 128) == request.requestId);
  require(text(reply, "nonce", 128) == request.nonce);
  require(text(reply, "initiatorId", 128) == request.initiatorId);
  require(text(reply, "targetRole", 128) == request.targetRole);
  require(text(reply, "initiatorKey", 128) == initiatorKey);
  require(text(reply, "targetKey", 128) == targetKey);
  const bool inspect = request.command == "inspect";
  const std::string targetId = text(reply, "targetId", 128, inspect);
  require(inspect || targetId == request.targetId);

  require(std::find(kStates.begin(), kStates.end(), state) != kStates.end());

  std::set<std::string, std::less<>> expected{"product",   "version",   "requestId",      "nonce", "initiatorId",
                                              "initiatorKey", "targetId", "targetKey", "targetRole",
                                              "targetPlatform", "state"};
  if (hasRecord) expected.insert("record");
  if (hasPayload) expected.insert({"payload", "inputDevices"});
  if (inputGrant) expected.insert("inputDevices");
  require(reply.size() == expected.size());
  for (const auto& item : reply.items()) require(expected.contains(item.key()));

  const bool desktop = request.command == "desktop";
  if (hasPayload) require(state == "authorized" && desktop && reply["payload"].is_object());
  if (state == "authorized") require(desktop && hasPayload);
  require(hasRecord == (state == "accepted"));
  if (inputGrant) require(request.first_stream() || request.command == "pairingStatus");
  if (state == "accepted" && request.first_stream()) require(inputGrant);

  if (hasPayload) require(subset(input_value(reply["inputDevices"]), request.inputDevices));

  if (hasRecord) {
    const Record record = Record::parse(reply["record"]);
    require(record.id == request.initiatorId && record.key == initiatorKey && record.localRole == request.targetRole &&
            record.peerRole == request.initiatorRole && !record.revoked);
    if (inputGrant) {
      const std::uint8_t granted = input_value(reply["inputDevices"]);
      require(subset(granted, record.inputDevices));
      if (request.first_stream()) require(subset(granted, request.inputDevices));
    }
  }
}

}  // namespace zyl::local
