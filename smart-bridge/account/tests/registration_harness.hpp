#pragma once
// A device that has not registered yet: the application side of its host
// and player accounts (each with its own P-256 key and state file) wired to
// one backend stand-in.
#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/json.hpp"
#include "smart-bridge/account/account_client.hpp"
#include "tests/support/backend/backend_stand_in.hpp"
#include "tests/support/backend/device_key.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::internet::test {

struct RoleKey {
  RoleKey(Role role, std::filesystem::path state_path, std::string native_id);

  Role role;
  zyl::test::backend::DeviceKey key;
  std::string native_id;
  std::filesystem::path state_path;
  std::atomic<int> signatures{0};

  IdentityFunction identity();
};

class Installation {
 public:
  Installation();

  HttpFunction http();
  std::shared_ptr<Client> client(RoleKey& account);
  // The saved device state of an account, or null when none was written.
  platform::Json state_of(const RoleKey& account) const;

  zyl::test::backend::BackendStandIn backend;
  zyl::test::TempFolder folder;
  RoleKey host;
  RoleKey player;
};

}  // namespace zyl::internet::test
