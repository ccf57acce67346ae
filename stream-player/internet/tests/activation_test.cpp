// Activation of both accounts: the label, the texts and one log line per
// failure, by stage and kind of error.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "platform/log.hpp"
#include "stream-core/protocol/core_errors.hpp"
#include "stream-player/internet/tests/coordinator_fixture.hpp"

namespace zyl::player::test {
namespace {

// Adds a log capture to the coordinator fixture. The log callback and the test body share
// `captured`, so both go through the lock.
class ActivationTest : public CoordinatorTest {
 public:
  std::vector<std::string> lines() {
    const std::lock_guard hold(lock);
    return captured;
  }
  std::mutex lock;
  std::vector<std::string> captured;
  // Declared last, so it is destroyed first and its callback cannot run after the lock and the
  // list are gone.
  platform::log::ScopedCapture capture{[this](platform::log::Level, std::string_view, std::string_view message) {
    const std::lock_guard hold(lock);
    captured.emplace_back(message);
  }};
};

// Runs all cases on one started coordinator, so every case also shows that activation works again
// after the previous outcome.
TEST_F(ActivationTest, EachOutcomeSetsItsTextAndFailuresLogOneLine) {
  struct Case {
    const char* name;
    std::function<void(ActivationTest&)> arrange;
    std::string detail;
    std::string line;  // empty: nothing logged
    std::string label;
  };
  // The order counts: closing an account lasts into the next case. In the last one both are closed
  // and the line names the host's, so that account is the first to fail.
  const std::vector<Case> cases{
      {"registered", nullptr, "activated", "", "Studio"},
      {"without a host name", [](ActivationTest& t) { t.hostName.clear(); }, "activated", "", "ZYL Linux"},
      {"refused by the service",
       [](ActivationTest& t) {
         t.activationFailure = std::make_exception_ptr(smart::ZYLSmartError("INVALID_PUBLIC_KEY", false, 400));
       },
       "partial", "ZYL Internet activation failed at registration (INVALID_PUBLIC_KEY 400)", "Studio"},
      {"a keychain failure",
       [](ActivationTest& t) { t.activationFailure = std::make_exception_ptr(core::ZYLSecurityError::keychain(-25300)); },
       "partial", "ZYL Internet activation failed at registration (Keychain -25300)", "Studio"},
      {"a system error",
       [](ActivationTest& t) {
         t.activationFailure = std::make_exception_ptr(std::system_error(ENOENT, std::generic_category()));
       },
       "partial", "ZYL Internet activation failed at registration (2)", "Studio"},
      {"the player's account", [](ActivationTest& t) { t.playerClient->close(); }, "partial",
       "ZYL Internet activation failed at Player account (0)", ""},
      {"the host's account", [](ActivationTest& t) { t.hostClient->close(); }, "partial",
       "ZYL Internet activation failed at Host account (0)", ""},
  };
  start();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // What an earlier case changed is reset before `arrange` runs, since arrange sets just its own
    // deviation.
    labels.clear();
    activationFailure = nullptr;
    hostName = "Studio";
    {
      const std::lock_guard hold(lock);
      captured.clear();
    }
    if (c.arrange) c.arrange(*this);
    sessions->activate();
    EXPECT_TRUE(*sessions->busy.current());
    EXPECT_EQ(*sessions->detail.current(), text("activating"));
    // A second run would add a second label or log line, which the exact comparisons below would
    // catch.
    sessions->activate();  // while busy: nothing
    ASSERT_TRUE(runUntil([&] { return !*sessions->busy.current(); }));
    EXPECT_EQ(*sessions->detail.current(), text(c.detail.c_str()));
    // A refused registration still records its label, whereas a failed account never gets that far
    // and leaves the list empty.
    EXPECT_EQ(labels, c.label.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.label});
    EXPECT_EQ(lines(), c.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.line});
  }
}

}  // namespace
}  // namespace zyl::player::test
