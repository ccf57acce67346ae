#pragma once
// A device that offers everything (every resolution, 240 fps) with the
// known unavailable reason; tests take away what their case needs.
#include "stream-ui/presentation/mobile_capabilities.hpp"

namespace zyl::ui::test {

inline ZYLMobileCapabilities fullCapabilities() {
  return {true, true, true, true, true, true, true, true, true, true,
          {ZYLResolution::p360, ZYLResolution::p480, ZYLResolution::p720, ZYLResolution::p1080, ZYLResolution::p1440,
           ZYLResolution::p4K},
          240, "Not available on this device"};
}

}  // namespace zyl::ui::test
