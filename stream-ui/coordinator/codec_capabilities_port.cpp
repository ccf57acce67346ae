/*
 * Binds the port's members to static calls on the shared codec inventory. The lambdas capture
 * nothing, so a port made here holds no state of its own and its copies reach the same inventory.
 */
#include "stream-ui/coordinator/codec_capabilities_port.hpp"

#include "stream-core/protocol/device_codec_capabilities.hpp"

namespace zyl::ui {

ZYLCodecCapabilitiesPort ZYLCodecCapabilitiesPort::product() {
  using Capabilities = core::ZYLDeviceCodecCapabilities;
  return {.prepareStartup =
              [](bool force, const std::optional<core::ZYLDeviceCodecProfile>& selected) {
                Capabilities::prepareStartup(force, selected);
              },
          .recheck = [](const core::ZYLDeviceCodecProfile& profile) { Capabilities::recheck(profile); },
          .wait = [](const core::ZYLDeviceCodecProfile& profile) { return Capabilities::wait(profile); },
          .checking = [] { return Capabilities::inspectionChecking(); }};
}

}  // namespace zyl::ui
