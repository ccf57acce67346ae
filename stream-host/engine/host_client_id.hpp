#pragma once
// The host's client identifier towards receivers: "mac:" and a lower-case
// UUID, kept in the standard user defaults under "hostClientID". The host
// service and the engine worker read the same value.
#include <string>

#include "platform/user_defaults.hpp"

namespace zyl::host {

struct HostIdentity {
  HostIdentity() = delete;

  static constexpr std::string_view kDefaultsKey = "hostClientID";
  static constexpr std::string_view kPrefix = "mac:";

  // The identifier of this process, read (or made) once on first use in the
  // standard user defaults. Any thread.
  static const std::string& clientID();
  // The stored identifier when it starts with the prefix; otherwise a new
  // one, stored back.
  static std::string clientID(platform::UserDefaults& defaults);
};

}  // namespace zyl::host
