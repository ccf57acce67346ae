// The desktop extensions against the host's own input server over loopback
// mutual TLS, down to the recording injector: a key held down is let go by
// every way out of the capture.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/keychain.hpp"
#include "stream-core/security/device_identity.hpp"
#include "stream-host/desktop-input/mac_desktop_input_server.hpp"
#include "stream-host/desktop-input/tests/input_fixture.hpp"
#include "stream-host/secure-control/tests/tls_test_support.hpp"
#include "stream-player/extensions/desktop_extensions.hpp"
#include "stream-player/extensions/tests/support/outcome.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::player {
namespace {

using namespace std::chrono_literals;
using host::MacDesktopInputServer;
using platform::Json;

Json key(int code, bool down) { return Json{{"kind", "key"}, {"code", code}, {"down", down}}; }

platform::MainTask<> observe(platform::MainTask<> task, std::shared_ptr<std::string> outcome) {
  try {
    co_await task;
    *outcome = "ok";
  } catch (...) {
    const auto error = std::current_exception();
    *outcome = test::outcomeOf([&] { std::rethrow_exception(error); });
  }
}

class DesktopExtensionsHost : public host::input_test::InputFixture {
 protected:
  void SetUp() override {
    // As the fixture's recording injector, with the host's release of
    // everything held recorded too.
    auto recording = hooks();
    // Shared: the service calls it while the fixture goes away.
    recording.makeInput = [this, log = log_](const host::DesktopHostLease& lease) {
      auto record = [log](const Json& event) {
        std::lock_guard guard(log->lock);
        log->events.push_back(event);
        return true;
      };
      return std::make_unique<host::MacDesktopInput>(
          lease.grantedInputs, lease.geometry.generation(), record,
          [record] { record(Json{{"kind", "neutral"}}); }, [] { return true; },
          [] { return std::vector<std::string>{}; }, [this] { return std::chrono::nanoseconds(now); });
    };
    service->install(recording);
    server_ = makeServer(host_);
    server_->start(0);
  }

  // Started and captured on an approved, started session with input.
  std::shared_ptr<DesktopExtensions> captured() {
    const auto session = startedSession(peerAt(player_->fingerprint(), "127.0.0.1"));
    DesktopExtensions::Settings settings;
    settings.target.computer.address = "127.0.0.1";
    settings.target.fingerprint = host_.fingerprint();
    settings.target.identity = player_;
    settings.target.localID = host::input_test::kPlayer;
    settings.target.internetAuthority = [] {};
    settings.port = *server_->port();
    settings.session = session["sessionId"];
    settings.generation = session["authorizationGeneration"];
    settings.source = geometry.generation();
    settings.scopes = 4;
    settings.inputDevices = 3;
    auto extensions = DesktopExtensions::make(settings);
    extensions->markFrame(platform::monotonicNow());
    EXPECT_EQ(run(extensions->start()), "ok");
    EXPECT_TRUE(extensions->isReady());
    EXPECT_EQ(run(extensions->capture()), "ok");
    EXPECT_TRUE(extensions->isCaptured());
    return extensions;
  }
  std::string run(platform::MainTask<> task) {
    auto outcome = std::make_shared<std::string>("pending");
    auto watching = observe(std::move(task), outcome);
    until([&] { return *outcome != "pending"; });
    return *outcome;
  }
  void until(const std::function<bool()>& done) {
    const auto limit = std::chrono::steady_clock::now() + 20s;
    while (!done() && std::chrono::steady_clock::now() < limit) {
      if (mainQueue.runPending() == 0) std::this_thread::sleep_for(1ms);
    }
    EXPECT_TRUE(done()) << "never happened";
  }
  std::vector<Json> events() const {
    std::lock_guard guard(log_->lock);
    return log_->events;
  }
  std::vector<Json> keyEvents() const {
    std::vector<Json> keys;
    for (const auto& event : events())
      if (event.value("kind", "") == "key") keys.push_back(event);
    return keys;
  }
  // Lets the cancelled tasks end, so none holds a channel past the server.
  void drain() {
    for (int quiet = 0; quiet < 20;) {
      if (mainQueue.runPending() == 0) {
        ++quiet;
        std::this_thread::sleep_for(1ms);
      } else {
        quiet = 0;
      }
    }
  }
  // The last injected event of key `code`, if any.
  std::optional<bool> lastDown(int code) {
    std::optional<bool> down;
    for (const auto& event : events()) {
      if (event.value("kind", "") == "neutral") down = false;
      if (event.value("kind", "") == "key" && event.value("code", -1) == code) down = event.value("down", false);
    }
    return down;
  }

  struct Log {
    mutable std::mutex lock;
    std::vector<Json> events;
  };
  std::shared_ptr<Log> log_ = std::make_shared<Log>();
  test::TempFolder folder_;
  std::shared_ptr<core::ZYLDeviceIdentity> player_ =
      std::make_shared<core::ZYLDeviceIdentity>("player", platform::Keychain(folder_.path()));
  test::HostIdentity host_;
  std::unique_ptr<MacDesktopInputServer> server_;
};

struct WayOut {
  const char* name;
  std::function<void(DesktopExtensions&)> take;
};

class HeldKey : public DesktopExtensionsHost, public ::testing::WithParamInterface<WayOut> {};

TEST_P(HeldKey, IsLetGoByEveryWayOut) {
  auto extensions = captured();
  extensions->input(key(30, true));
  until([&] { return lastDown(30) == true; });
  GetParam().take(*extensions);
  until([&] { return lastDown(30) == false; });
  until([&] { return !extensions->isCaptured(); });
  extensions->close();
  drain();
}

INSTANTIATE_TEST_SUITE_P(
    Ways, HeldKey,
    ::testing::Values(WayOut{"pause", [](DesktopExtensions& e) { e.setPaused(true); }},
                      WayOut{"release", [](DesktopExtensions& e) { e.release(); }},
                      WayOut{"stopOfTheFeatures", [](DesktopExtensions& e) { e.close(); }},
                      // The next poll fails on the dead channel: failed().
                      WayOut{"killedConnection", [](DesktopExtensions& e) { e.control->close(); }},
                      WayOut{"failure", [](DesktopExtensions& e) { e.failed(); }}),
    [](const ::testing::TestParamInfo<WayOut>& info) { return std::string(info.param.name); });

TEST_F(DesktopExtensionsHost, KeysArriveInOrder) {
  auto extensions = captured();
  for (int i = 0; i < 40; ++i) extensions->input(key(4 + i % 20, i < 20));
  until([&] { return keyEvents().size() >= 40; });
  const auto events = keyEvents();
  ASSERT_EQ(events.size(), 40U);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(events[static_cast<std::size_t>(i)], key(4 + i % 20, i < 20)) << i;
  extensions->close();
  drain();
}

}  // namespace
}  // namespace zyl::player
