// A player's input as the host injects it, on recording parts: frames on a
// desktop lease's input channel (MacDesktopInput over a real injector), and
// the remote input events of a native stream. Every reply keeps its shape,
// the recorded wheel stays within its bound and nothing stays held after
// the lease goes.
#include <chrono>
#include <memory>
#include <string>

#include "fuzz/fuzz_input.hpp"
#include "fuzz/fuzz_target.hpp"
#include "platform/display/fake_display_service.hpp"
#include "platform/hid/fake_virtual_hid.hpp"
#include "platform/input/recording_input_sink.hpp"
#include "platform/json.hpp"
#include "smart-client/desktop/desktop_wire.hpp"
#include "stream-host/desktop/extension_wire.hpp"
#include "stream-host/desktop/mac_desktop_input.hpp"
#include "stream-host/desktop/mac_desktop_input_injector.hpp"
#include "stream-host/profile/remote_input_event.hpp"

namespace {

using namespace zyl::host;
using zyl::platform::Json;

constexpr std::uint32_t kDisplay = 7;
const std::string kSource(32, '5');
const std::string kOwner = "owner";

// Made once: four virtual controllers per input would dominate every run.
struct Parts {
  std::shared_ptr<zyl::platform::RecordingInputSink> sink = std::make_shared<zyl::platform::RecordingInputSink>();
  std::shared_ptr<zyl::platform::FakeDisplayService> displays = std::make_shared<zyl::platform::FakeDisplayService>(
      std::vector{zyl::platform::FakeDisplayService::active(kDisplay, 100, 50, 1920, 1080)});
  std::unique_ptr<MacDesktopInputInjector> injector = std::make_unique<MacDesktopInputInjector>(
      kDisplay, std::make_unique<MacInputInjector>(
                    std::make_unique<MacVirtualGamepadManager>(MacGamepadProfileSelection::automatic,
                                                               std::make_shared<zyl::platform::FakeVirtualHidBackend>()),
                    sink, displays));
};

Parts& parts() {
  static Parts made;
  return made;
}

void checkReply(const Json& reply) {
  ZYL_FUZZ_CHECK(reply.is_object() && reply.contains("status") && reply.at("ownerEpoch").is_string());
  const std::string status = reply.at("status");
  ZYL_FUZZ_CHECK(status == "ok" || status == "completed" || status == "applied" || status == "unknown" ||
                 status == "rejected");
}

void checkRecorded() {
  for (const auto& event : parts().sink->take()) {
    // A lease's wheel event never asks for more than 100 lines.
    if (event.kind != zyl::platform::RecordedInput::Kind::scrollLines) continue;
    ZYL_FUZZ_CHECK(event.vertical >= -100 && event.vertical <= 100);
    ZYL_FUZZ_CHECK(event.horizontal >= -100 && event.horizontal <= 100);
  }
}

void channel(zyl::fuzz::FuzzInput& in) {
  auto& injector = *parts().injector;
  std::chrono::nanoseconds now{1'000'000'000};
  MacDesktopInput lease(
      in.u8() & 7, kSource, [&](const Json& event) { return injector.inject(event); }, [&] { injector.neutral(); },
      [] { return true; }, [&] { return injector.feedback(); }, [&] { return now; },
      [&](bool open) { open ? injector.beginBatch() : injector.endBatch(); });
  checkReply(lease.bind(kOwner));
  std::string epoch = "0";
  std::uint64_t sequence = 0;
  int actions = 0;
  while (!in.empty()) {
    const std::uint8_t step = in.u8();
    const std::uint16_t kind = (step & 1) != 0 ? ExtensionWire::kInputRequest : ExtensionWire::kControlRequest;
    now += std::chrono::milliseconds((step >> 1) & 7) * 400;
    Json document;
    if ((step & 0x30) == 0x30) {
      std::string id = std::to_string(++actions);
      id.insert(0, 32 - id.size(), '0');
      document = Json{{"op", "capture"}, {"actionId", id}, {"owner", "user"}};
    } else {
      const auto bytes = in.chunk();
      try {
        document = ExtensionWire::object(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
      } catch (const std::exception&) {
        continue;
      }
      // Quoting the current lease and epoch lets batches reach the injector.
      if ((step & 0x40) != 0) {
        document["sourceGeneration"] = kSource;
        document["ownerEpoch"] = epoch;
      }
    }
    try {
      const Json reply = lease.handle(document, {kind, 1, 0, ++sequence}, kOwner);
      checkReply(reply);
      epoch = reply.at("ownerEpoch");
    } catch (const MacDesktopInputError&) {
    } catch (const zyl::smart::DesktopWire::Failure&) {
    }
    checkRecorded();
  }
  lease.close();
  checkRecorded();
  // The close let go of everything: a second neutral has nothing to release.
  injector.neutral();
  for (const auto& event : parts().sink->take())
    ZYL_FUZZ_CHECK(event.kind != zyl::platform::RecordedInput::Kind::key && event.kind != zyl::platform::RecordedInput::Kind::mouse);
}

void remote(zyl::fuzz::FuzzInput& in) {
  auto& pad = parts().injector->pad();
  while (!in.empty()) {
    const auto bytes = in.take(40);
    if (const auto event = RemoteInputEvent::parse(zyl::core::ByteView(bytes.data(), bytes.size()))) pad.inject(*event);
    checkRecorded();
  }
  pad.resetGamepads();
  parts().sink->take();
}

}  // namespace

ZYL_FUZZ_TARGET(desktop_input) {
  zyl::fuzz::FuzzInput in(input);
  if ((in.u8() & 1) == 0) channel(in);
  else remote(in);
}
