#pragma once
// The device codec inventory as the settings tests set it up: a private
// file, fixture rows published in place of the file when a test gives
// them, and probes that answer at once or hold every probe run until the
// test releases it. TearDown releases a held run and waits for it.
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "stream-core/protocol/device_codec_capabilities.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::ui::test {

class CodecInventory {
 public:
  CodecInventory() {
    core::ZYLDeviceCodecCapabilitiesTestAccess::bind(folder_.path() / "device-inventory-v1.json");
    core::ZYLDeviceCodecCapabilities::publish(std::nullopt);
    core::ZYLDeviceCodecCapabilities::installProbes(probes(nullptr));
  }
  ~CodecInventory() {
    release();
    core::ZYLDeviceCodecCapabilitiesTestAccess::bind(folder_.path() / "unused.json");  // waits for a run
    core::ZYLDeviceCodecCapabilitiesTestAccess::uninstallProbes();
    core::ZYLDeviceCodecCapabilities::publish(std::nullopt);
  }
  CodecInventory(const CodecInventory&) = delete;
  CodecInventory& operator=(const CodecInventory&) = delete;

  // The rows answer every reader instead of the file.
  static void publish(std::vector<core::ZYLDeviceCodecResult> rows) {
    core::ZYLDeviceCodecCapabilities::publish(core::ZYLDeviceCodecCapabilities::Snapshot{"fixture|1", std::move(rows)});
  }
  // From now on every probe run waits for release().
  void hold() {
    held_ = std::make_shared<std::promise<void>>();
    core::ZYLDeviceCodecCapabilities::installProbes(probes(std::make_shared<std::shared_future<void>>(held_->get_future().share())));
  }
  void release() {
    if (held_) held_->set_value();
    held_.reset();
  }
  // A run whose report cannot be built: its failure is `reason`.
  static void fail(const std::string& reason) {
    auto failing = probes(nullptr);
    failing.encode = [reason](std::uint32_t, const core::ZYLDeviceCodecProfile&) -> core::ZYLDeviceCodecResult {
      throw std::runtime_error(reason);
    };
    core::ZYLDeviceCodecCapabilities::installProbes(failing);
    core::ZYLDeviceCodecCapabilities::prepareStartup(true);
    core::ZYLDeviceCodecCapabilities::wait(core::ZYLDeviceCodecProfile::standard());
  }

 private:
  // Every decode supported, every encode but AV1's; a held run waits first.
  static core::ZYLDeviceCodecCapabilities::Probes probes(std::shared_ptr<std::shared_future<void>> gate) {
    return {.decode =
                [gate](std::uint32_t codec, const core::ZYLDeviceCodecProfile& profile, bool rtp) {
                  if (gate) gate->wait();
                  core::ZYLDeviceCodecResult result{codec, "Decode", "Supported", "decoded", profile, {}, std::nullopt};
                  if (rtp) result.rtpH264High = true;
                  return result;
                },
            .encode = [](std::uint32_t codec, const core::ZYLDeviceCodecProfile& profile) {
              return core::ZYLDeviceCodecResult{codec, "Encode", codec == 4 ? "Unsupported" : "Supported", "encoded",
                                                profile, {}, std::nullopt};
            }};
  }

  zyl::test::TempFolder folder_;
  std::shared_ptr<std::promise<void>> held_;
};

}  // namespace zyl::ui::test
