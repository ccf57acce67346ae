/*
 * Checks that post() calls the observers of a name before it returns, and that resetting a token
 * ends its observer's registration. The observers write to local variables, which the tests read
 * right after posting.
 */
#include "platform/notification_center.hpp"

#include <gtest/gtest.h>

namespace zyl::platform {
namespace {

TEST(NotificationCenter, DeliversSynchronouslyByName) {
  NotificationCenter center;
  std::vector<std::string> received;
  auto token = center.addObserver("A", [&](const std::string& name, const UserInfo& info) {
    received.push_back(name + ":" + info.at("service"));
  });
  auto other = center.addObserver("B", [&](const std::string&, const UserInfo&) { received.push_back("B"); });
  center.post("A", {{"service", "svc"}});
  center.post("C");
  EXPECT_EQ(received, std::vector<std::string>{"A:svc"});
  token.reset();
  center.post("A", {{"service", "svc"}});
  EXPECT_EQ(received.size(), 1u);
}

TEST(NotificationCenter, ObserversMayChangeObserversWhileBeingCalled) {
  NotificationCenter center;
  int calls = 0;
  NotificationCenter::Token self;
  NotificationCenter::Token added;
  self = center.addObserver("N", [&](const std::string&, const UserInfo&) {
    ++calls;
    self.reset();  // removing itself from inside its own call must not deadlock
    added = center.addObserver("N", [&](const std::string&, const UserInfo&) { calls += 10; });
  });
  center.post("N");
  // The observer added during this post is not called by it, or the count would be 11.
  EXPECT_EQ(calls, 1);
  center.post("N");
  // The first observer is gone and the added one answers: 1 + 10.
  EXPECT_EQ(calls, 11);
}

TEST(NotificationCenter, DefaultCenterIsOneInstance) {
  EXPECT_EQ(&NotificationCenter::defaultCenter(), &NotificationCenter::defaultCenter());
}

}  // namespace
}  // namespace zyl::platform
