/*
 * Builds the text that tells one machine and build state from another, so that stored inspections
 * can be matched to it. The device part comes from sysfs and the loaded codec library, the version
 * part from constants and the build macro, and the inventory's context() combines both with the
 * platform name. The directory and link lookups report through error codes instead of exceptions,
 * so a machine without a readable DRM directory still gets a context with the libavcodec element.
 */
#include "stream-host/codecs/inspection_context.hpp"

#include <algorithm>
#include <fstream>
#include <system_error>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "codec-preparation/device_codec_inventory.hpp"
#include "codec-preparation/hardware_video_decoder.hpp"
#include "stream-core/protocol/this_platform.hpp"

namespace zyl::host {
namespace {

constexpr std::string_view kRenderNodePrefix = "renderD";

// The first line of a small sysfs file, "0x" dropped; empty when unreadable.
std::string pciID(const std::filesystem::path& file) {
  std::ifstream stream(file);
  std::string line;
  std::getline(stream, line);
  if (line.starts_with("0x")) line.erase(0, 2);
  return line;
}

std::string renderNodeElement(const std::filesystem::path& node) {
  // The caller has already checked the prefix, without which substr could throw on a shorter name;
  // "renderD128" gives "128".
  const std::string minor = node.filename().string().substr(kRenderNodePrefix.size());
  std::error_code error;
  // The link's last path component is the driver name. If it cannot be read the name stays empty,
  // so ids 0x1234 and 0x5678 give "128: 1234:5678".
  const std::filesystem::path driver = std::filesystem::read_symlink(node / "device" / "driver", error);
  const std::string driverName = error ? std::string() : driver.filename().string();
  return minor + ":" + driverName + " " + pciID(node / "device" / "vendor") + ":" + pciID(node / "device" / "device");
}

std::string libavcodecElement() {
  // Asks the loaded library, not the header's constants, so replacing the shared library changes
  // the context without a rebuild.
  const unsigned version = avcodec_version();
  return "libavcodec:" + std::to_string(AV_VERSION_MAJOR(version)) + "." + std::to_string(AV_VERSION_MINOR(version)) + "." +
         std::to_string(AV_VERSION_MICRO(version));
}

}  // namespace

std::string inspectionVersion() {
#ifdef ZYL_BUILD_VERSION
  const std::string build = ZYL_BUILD_VERSION;
#else
  const std::string build = "source";
#endif
  return "native-rtp-probe-recipe-v3|" + std::string(codec::ZYLHardwareVideoDecoder::recipeRevision) + "|" + build;
}

std::string inspectionDevice(const std::filesystem::path& drmClass) {
  std::vector<std::string> elements;
  std::error_code error;
  // The error is tested after opening and after each step; a failure ends the loop and keeps the
  // nodes found so far.
  for (auto entry = std::filesystem::directory_iterator(drmClass, error);
       !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
    if (entry->path().filename().string().starts_with(kRenderNodePrefix)) elements.push_back(renderNodeElement(entry->path()));
  }
  elements.push_back(libavcodecElement());
  // Directory order is unspecified; without sorting, the same hardware could yield different
  // contexts.
  std::sort(elements.begin(), elements.end());
  std::string device;
  for (const std::string& element : elements) {
    if (!device.empty()) device += "|";
    device += element;
  }
  return device;
}

std::string inspectionContext() {
  return codec::ZYLDeviceCodecInventory::context(std::string(core::kThisPlatform), inspectionDevice(), inspectionVersion());
}

}  // namespace zyl::host
