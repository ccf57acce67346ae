/*
 * Holds the inspection in a function-local static, which C++ constructs once even when several
 * threads make the first call together.
 */
#include "stream-host/codecs/runtime_video_capabilities.hpp"

#include "codec-preparation/device_codec_inventory.hpp"
#include "stream-host/codecs/inspection_context.hpp"

namespace zyl::host {

CodecInspection& RuntimeVideoCapabilities::shared() {
  static CodecInspection inspection(codec::ZYLDeviceCodecInventory::sharedFile(), inspectionContext());
  return inspection;
}

}  // namespace zyl::host
