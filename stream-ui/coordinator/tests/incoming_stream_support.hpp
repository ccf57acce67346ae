#pragma once
// What the incoming-stream tests share: the role built but held before it
// listens (so the service's handlers are the coordinator's and no port
// opens), cast bodies as hosts post them, and a host's request asked of
// the coordinator's own stream handler.
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "platform/json.hpp"
#include "stream-core/protocol/ios_native_profile.hpp"
#include "stream-ui/coordinator/tests/coordinator_fixture.hpp"

namespace zyl::ui::test {

// Where the receiver would listen: holds the service's start until released,
// then gives up.
struct HeldListening {
  std::shared_ptr<std::promise<void>> released = std::make_shared<std::promise<void>>();
  std::shared_future<void> gate = released->get_future().share();
  bool done = false;
  ~HeldListening() { release(); }
  void release() {
    if (!std::exchange(done, true)) released->set_value();
  }
  std::function<void(const std::function<void()>&)> hook() const {
    return [gate = gate](const std::function<void()>&) {
      gate.wait();
      throw std::runtime_error("never opened");
    };
  }
};

inline core::ZYLIOSNativeProfile nativeProfile(core::ZYLVideoEncoderCodec codec) {
  const core::ZYLDeviceCodecProfile p1080{1920, 1080, 60, 8, 20'000'000, true, false, false, 0, true};
  return {codec, p1080, p1080, "enc-1", "dec-1", {}};
}

inline platform::Json desktopBody(std::string platform, std::uint16_t port = 48300,
                                  std::string address = "127.0.0.1") {
  return platform::Json{{"hostAddress", std::move(address)},
                        {"port", port},
                        {"clientId", "host-1"},
                        {"hostName", "Desk"},
                        {"width", 1280},
                        {"height", 720},
                        {"fps", 30},
                        {"hostPlatform", std::move(platform)},
                        {"touchControlMode", "touchpad"},
                        {"gamepadAvailable", true},
                        {"transportToken", "42"}};
}

// As the phone or tablet host's sender posts it.
inline platform::Json phoneBody(core::ZYLVideoEncoderCodec codec) {
  const auto profile = nativeProfile(codec);
  return platform::Json{{"hostAddress", "127.0.0.1"},
                        {"port", 41000},
                        {"clientId", "phone-1"},
                        {"hostName", "Phone"},
                        {"width", 1920},
                        {"height", 1080},
                        {"fps", 60},
                        {"scalingMode", "fit"},
                        {"mouseMode", "desktopAbsolute"},
                        {"touchControlMode", "hidden"},
                        {"hostPlatform", "ios"},
                        {"videoCodec", std::string(core::rawValue(codec))},
                        {"transportToken", "77"},
                        {"nativeIOS", profile.json()}};
}

class IncomingStreamFixture : public CoordinatorFixture {
 protected:
  // The role built, its service's start held by `listening`.
  std::shared_ptr<ZYLMobileCoordinator> makeBuilt(const HeldListening& listening, ZYLDashboardPresentation record) {
    auto made = environment();
    made.receiverNetwork = listening.hook();
    auto coordinator = ZYLMobileCoordinator::create(ZYLUIRole::player, std::move(record), defaults(), trust,
                                                    scripted.scanner(), std::move(made));
    ZYLMobileCoordinatorTesting::startReceiver(*coordinator);
    runUntil([&] { return ZYLMobileCoordinatorTesting::service(*coordinator) != nullptr; });
    return coordinator;
  }

  // The body posted by the host `deviceID` from `address`, answered by the
  // coordinator's own stream handler while the main queue runs.
  core::ZYLControlReply admit(const ZYLMobileCoordinator& coordinator, const platform::Json& body,
                              const std::string& deviceID, const std::string& address = "127.0.0.1") {
    const auto service = ZYLMobileCoordinatorTesting::service(coordinator);
    auto reply = std::async(std::launch::async, [service, text = body.dump(), deviceID, address] {
      return service->admitCast(text, deviceID, address);
    });
    runUntil([&] { return reply.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    return reply.get();
  }
};

}  // namespace zyl::ui::test
