#include "smart-bridge/records/account_records.hpp"

#include <gtest/gtest.h>

namespace zyl::internet {
namespace {

// The client publishes a default snapshot before its first run; readers
// iterate its three lists, so they must be arrays, never JSON null.
TEST(AccountRecords, EmptySnapshot) {
  const Snapshot empty;
  EXPECT_EQ(empty.status, 0);
  EXPECT_FALSE(empty.busy || empty.enabled || empty.availability_pending);
  EXPECT_EQ(empty.revision, 0u);
  EXPECT_TRUE(empty.devices.empty());
  for (const auto* list : {&empty.pairings, &empty.stream_intents, &empty.access_requests}) {
    EXPECT_TRUE(list->is_array());
    EXPECT_TRUE(list->empty());
  }
  EXPECT_EQ(empty.observation_time.count(), 0);
  EXPECT_EQ(empty.last_good_contact.count(), 0);
  EXPECT_TRUE(empty.device_id.empty() && empty.native_id.empty() && empty.fingerprint.empty());
}

TEST(AccountRecords, RoleWords) {
  EXPECT_EQ(static_cast<int>(Role::host), 0);
  EXPECT_EQ(static_cast<int>(Role::player), 1);
  EXPECT_EQ(role_name(Role::host), "host");
  EXPECT_EQ(role_name(Role::player), "player");
}

}  // namespace
}  // namespace zyl::internet
