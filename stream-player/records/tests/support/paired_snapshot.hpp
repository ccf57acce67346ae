#pragma once
// A player account's snapshot as its trusted-host views read it: player
// "me" with a live pairing to each host.
#include <string>
#include <vector>

#include "platform/json.hpp"
#include "stream-player/records/internet_device.hpp"

namespace zyl::test {

// Player "me"'s pairing with host `hostID`: not revoked, open to the
// internet, every input.
platform::Json pairingWith(const std::string& hostID);

// {"device_id": "me", "pairings": one pairingWith for each device}.
platform::Json pairedWithEach(const std::vector<player::InternetDevice>& devices);

}  // namespace zyl::test
