#pragma once
// The device codec inventory as the coordinator reaches it: the product
// binds the shared inventory's statics, tests count or script the calls.
// Copies share the bound functions; any thread (wait() blocks up to 90 s).
#include <functional>
#include <optional>
#include <vector>

#include "stream-core/protocol/device_codec_profile.hpp"

namespace zyl::ui {

struct ZYLCodecCapabilitiesPort {
  std::function<void(bool force, const std::optional<core::ZYLDeviceCodecProfile>& selected)> prepareStartup;
  std::function<void(const core::ZYLDeviceCodecProfile& profile)> recheck;
  std::function<std::vector<core::ZYLDeviceCodecResult>(const core::ZYLDeviceCodecProfile& profile)> wait;
  // A run is still going (a wait may have run out before it); may read the
  // inventory's file, so never on the main queue.
  std::function<bool()> checking;

  // ZYLDeviceCodecCapabilities itself.
  static ZYLCodecCapabilitiesPort product();
};

}  // namespace zyl::ui
