#pragma once
// One local access envelope: the request object of the local access
// protocol, checked member by member for its command and written in one
// canonical byte form. A plain value; every function is pure.
#include <cstdint>
#include <string>

#include "platform/json.hpp"
#include "smart-bridge/contract/contract_numbers.hpp"
#include "smart-bridge/local/local_fields.hpp"

namespace zyl::local {

// Envelopes carry this contract number.
inline constexpr std::int64_t kLocalAccessVersion = contract::local_access;
// The UDP port of local access discovery.
inline constexpr std::uint16_t receiver_discovery_port = 28000;

// Members a command does not use stay empty (zero, "", null payload).
struct Envelope {
  std::string command;
  std::string requestId;
  std::string initiatorId;
  std::string initiatorRole;
  std::string targetId;
  std::string targetRole;
  std::string targetKey;
  std::string nonce;
  std::string label;
  std::string platform;
  std::string pairId;
  std::string revision;
  std::string sourceId;
  std::string sourceGeneration;
  std::string streamIntent;
  std::string sourceName;
  std::int32_t sourceWidth = 0;
  std::int32_t sourceHeight = 0;
  std::uint8_t inputDevices = 0;
  platform::Json payload;

  // Throws zyl::desktop::Error with "unsupported_local_contract" (not an
  // object, wrong product or version, unknown command), "invalid_request" or
  // "invalid_input_devices" (a missing "inputDevices" too), the first failing
  // check deciding. The input must equal json() exactly.
  static Envelope parse(const platform::Json& value);

  // The canonical object: the ten base members and the command's groups.
  platform::Json json() const;
  // json() compact, "product" and "version" first, every other member (and
  // every nested member) in byte order, UTF-8 unescaped, no line feed.
  // Throws platform::JsonError for text that is not UTF-8.
  std::string bytes() const;

  // "requestPairing" and "requestFirstStream".
  bool pairing() const;
  bool first_stream() const;
  // "requestStream", and "requestFirstStream" sent by a host.
  bool carries_source() const;
};

}  // namespace zyl::local
