#include "registration_harness.hpp"

#include <fstream>
#include <iterator>

#include "platform/this_platform.hpp"
#include "smart-bridge/contract/origins.hpp"

namespace zyl::internet::test {

using platform::Json;

RoleKey::RoleKey(Role role, std::filesystem::path state_path, std::string native_id)
    : role(role), native_id(std::move(native_id)), state_path(std::move(state_path)) {}

IdentityFunction RoleKey::identity() {
  return [this] {
    Identity identity;
    identity.native_id = native_id;
    identity.fingerprint = key.fingerprint();
    identity.public_key = key.public_key();
    // Counts before signing, so a test can tell that the key was used even if the activation fails
    // later.
    identity.signer = [this](std::span<const std::uint8_t> bytes) {
      ++signatures;
      return key.sign(bytes);
    };
    return identity;
  };
}

// Members are initialised in declaration order, so folder exists before the two state paths are
// built from it.
Installation::Installation()
    : backend(std::string(origin)),
      host(Role::host, folder.path() / "host" / "device.json", "native-host"),
      player(Role::player, folder.path() / "player" / "device.json", "native-player") {}

HttpFunction Installation::http() {
  return [this](std::string_view method, std::string_view path, std::string_view bearer, const Json& body,
                std::stop_token stop) {
    // Checked first, so a stopped request never shows up in the backend's log.
    if (stop.stop_requested()) throw Error(false);
    const auto reply = backend.handle(method, path, bearer, body);
    return Response{reply.status, reply.body, reply.retry_after};
  };
}

std::shared_ptr<Client> Installation::client(RoleKey& account) {
  return std::make_shared<Client>(account.role, std::string(platform::kThisPlatform), account.state_path, http(),
                                  account.identity());
}

Json Installation::state_of(const RoleKey& account) const {
  std::ifstream file(account.state_path, std::ios::binary);
  if (!file) return nullptr;
  return platform::parseJson(std::string(std::istreambuf_iterator<char>(file), {}));
}

}  // namespace zyl::internet::test
