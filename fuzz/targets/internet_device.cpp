// A device of the internet account as the engine lists it (from the
// backend). Decoding fails only with the JSON reader's error, and a device
// it gives writes a form that decodes back to the same device.
#include <string>

#include "fuzz/fuzz_target.hpp"
#include "platform/json.hpp"
#include "stream-player/records/internet_device.hpp"

ZYL_FUZZ_TARGET(internet_device) {
  using zyl::platform::Json;
  using zyl::player::InternetDevice;
  Json document;
  try {
    document = zyl::platform::parseJson(std::string(reinterpret_cast<const char*>(input.data()), input.size()));
  } catch (const zyl::platform::JsonError&) {
    return;
  }
  InternetDevice device;
  try {
    device = InternetDevice::decode(document);
  } catch (const zyl::platform::JsonError&) {
    return;
  }
  const Json written = device.json();
  ZYL_FUZZ_CHECK(written.size() == (device.nativeCapabilities ? 9u : 8u));
  ZYL_FUZZ_CHECK(InternetDevice::decode(written) == device);
}
