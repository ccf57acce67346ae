// Linked into the test programs whose code reads this device's codec
// capabilities: before main, the shared inventory is pointed at a private
// temporary file, so no test reads or writes the user's own inventory.
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "stream-core/protocol/device_codec_capabilities.hpp"

namespace {

class TemporaryDeviceCodecInventory {
 public:
  TemporaryDeviceCodecInventory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zyl-device-codecs-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    folder_ = pattern;
    zyl::core::ZYLDeviceCodecCapabilitiesTestAccess::bind(folder_ / "device-inventory-v1.json");
  }
  ~TemporaryDeviceCodecInventory() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

 private:
  std::filesystem::path folder_;
};

const TemporaryDeviceCodecInventory temporaryInventory;

}  // namespace
