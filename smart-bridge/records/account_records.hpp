#pragma once
// What one device account is made of: its role, the identity the application
// gives it, one backend reply and the snapshot the account publishes. Plain
// values, copied and moved member by member; any thread.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.hpp"
#include "platform/json.hpp"
#include "smart-bridge/records/device.hpp"

namespace zyl::internet {

enum class Role : std::int32_t { host = 0, player = 1 };

// "host" or "player".
std::string_view role_name(Role role);

// The device identity the application hands the account.
struct Identity {
  std::string native_id;
  std::string fingerprint;  // lower-case hex SHA-256 of the device key
  std::string public_key;   // as registered with the backend
  // Signs the bytes with the device key and answers the signature text.
  std::function<std::string(std::span<const std::uint8_t>)> signer;
};

// One backend request's result as the account's HTTP function returns it.
struct Response {
  std::int32_t status = 0;
  platform::Json body;
  std::int32_t retry_after = 0;  // seconds; 0 when the server gave none
};

// The state of one account as the client publishes it. A default-constructed
// snapshot is the empty one: status 0, flags false, revision 0, no devices,
// three empty arrays, zero times and empty texts.
struct Snapshot {
  // 0 not registered, 1 connecting, 2 online, 3 authentication failure, 4 failure.
  std::int32_t status = 0;
  bool busy = false;  // a run under way, or asked for and not begun yet
  bool enabled = false;  // the host's saved internet availability; false for a player
  bool availability_pending = false;
  std::uint64_t revision = 0;
  std::vector<Device> devices;
  platform::Json pairings = platform::Json::array();
  platform::Json stream_intents = platform::Json::array();
  platform::Json access_requests = platform::Json::array();
  platform::Nanoseconds observation_time{0};  // monotonicNow() of the last accepted observation
  std::string device_id;
  std::string native_id;
  std::string fingerprint;
  platform::Nanoseconds last_good_contact{0};  // monotonicNow() of the last successful run
};

}  // namespace zyl::internet
