#pragma once
// The inventory context of this computer: a stored inspection counts only
// for the context it was written under, so a new kernel, build, decode
// recipe, set of GPUs or codec library makes the next start probe again.
#include <filesystem>
#include <string>

namespace zyl::host {

// "native-rtp-probe-recipe-v3|<decode recipe>|<build version, or source>".
std::string inspectionVersion();

// The sorted, "|"-joined elements "<minor>:<driver> <vendor>:<device>" of
// each DRM render node under `drmClass` (normally /sys/class/drm), plus
// "libavcodec:<runtime version>". A node whose driver or PCI ids cannot be
// read is listed with what could be read.
std::string inspectionDevice(const std::filesystem::path& drmClass = "/sys/class/drm");

// ZYLDeviceCodecInventory::context("linux", inspectionDevice(), inspectionVersion()).
std::string inspectionContext();

}  // namespace zyl::host
