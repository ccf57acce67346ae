#pragma once
// A valid local connection set-up document with fixed ids, keys and
// addresses; tests and fuzz targets change only the members they are about.
#include <string>

#include "platform/json.hpp"

namespace zyl::test {

inline platform::Json localConfiguration(const char* role) {
  return platform::Json{{"connection_kind", "local"},
                        {"role", role},
                        {"attempt_id", std::string(32, '0')},
                        {"native_session_id", std::string(32, '1')},
                        {"native_authorization_generation", std::string(32, '2')},
                        {"source_generation", std::string(32, '3')},
                        {"host_native_id", "host-native"},
                        {"player_native_id", "player-native"},
                        {"host_fingerprint", std::string(64, 'a')},
                        {"player_fingerprint", std::string(64, 'b')},
                        {"ice_servers", platform::Json::array()},
                        {"local_addresses", {"192.168.1.20"}},
                        {"peer_addresses", {"192.168.1.30"}}};
}

}  // namespace zyl::test
