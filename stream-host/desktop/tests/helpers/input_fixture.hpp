#pragma once
// An input injector on recording parts: a recording input sink (cursor at
// 100, 100), display 7 at (100, 50) of 1920 x 1080 as the main display, and
// a recording HID backend for its controllers.
#include <memory>

#include "platform/display/fake_display_service.hpp"
#include "platform/hid/fake_virtual_hid.hpp"
#include "platform/input/recording_input_sink.hpp"
#include "stream-host/desktop/mac_input_injector.hpp"

namespace zyl::host::input_test {

inline constexpr std::uint32_t kDisplay = 7;

struct Parts {
  std::shared_ptr<platform::RecordingInputSink> sink = std::make_shared<platform::RecordingInputSink>();
  std::shared_ptr<platform::FakeDisplayService> displays = std::make_shared<platform::FakeDisplayService>(
      std::vector{platform::FakeDisplayService::active(kDisplay, 100, 50, 1920, 1080)});
  std::shared_ptr<platform::FakeVirtualHidBackend> hid = std::make_shared<platform::FakeVirtualHidBackend>();

  std::unique_ptr<MacInputInjector> injector() const {
    return std::make_unique<MacInputInjector>(
        std::make_unique<MacVirtualGamepadManager>(MacGamepadProfileSelection::automatic, hid), sink, displays);
  }
};

using platform::InputPoint;
using platform::MouseEventType;
using platform::RecordedInput;
using Events = std::vector<RecordedInput>;

}  // namespace zyl::host::input_test
