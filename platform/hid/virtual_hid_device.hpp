#pragma once
// Virtual HID devices: a device that the system sees as a real USB or
// Bluetooth HID device, fed with input reports by this process, whose output
// and feature requests come back to this process.
//
// A VirtualHidBackend makes devices; the system backend is the kernel's
// uhid (/dev/uhid), which carries report descriptors and reports unchanged.
// Each device owns its connection to the kernel and one reader thread on
// which its handlers run, one call at a time; handlers must not destroy
// their own device. sendInputReport may be called from any thread.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace zyl::platform {

// The numbering of the HID class: input 0, output 1, feature 2.
enum class HidReportType : std::uint8_t { input = 0, output = 1, feature = 2 };

struct VirtualHidProperties {
  std::vector<std::uint8_t> reportDescriptor;
  std::string product;
  std::string manufacturer;
  std::string serialNumber;
  std::string transport = "Virtual";
  std::uint32_t vendorID = 0;
  std::uint32_t productID = 0;
  std::uint32_t versionNumber = 0;
  std::uint32_t primaryUsagePage = 0;
  std::uint32_t primaryUsage = 0;
  // Names the device's reader thread (the kernel keeps 15 bytes of it).
  std::string callbackLabel;

  friend bool operator==(const VirtualHidProperties&, const VirtualHidProperties&) = default;
};

enum class HidGetReportStatus : std::uint8_t { success, unsupported, noSpace };

struct HidGetReportResult {
  HidGetReportStatus status = HidGetReportStatus::unsupported;
  std::size_t length = 0;  // bytes written into the buffer on success
};

struct VirtualHidHandlers {
  // A report the system sends to the device (output or feature). `reportID`
  // is the number of a numbered report and is then not part of `bytes`; 0
  // for unnumbered reports. The device always answers success.
  std::function<void(HidReportType type, std::uint8_t reportID, std::span<const std::uint8_t> bytes)> setReport;
  // A report the system asks of the device, written into `buffer` (the
  // report id first for numbered reports).
  std::function<HidGetReportResult(HidReportType type, std::uint8_t reportID, std::span<std::uint8_t> buffer)> getReport;
};

class VirtualHidDevice {
 public:
  virtual ~VirtualHidDevice() = default;
  // Hands one input report (with its id first when numbered) to the system.
  // 0 on success, else the negated error number.
  virtual int sendInputReport(std::span<const std::uint8_t> report) = 0;
};

class VirtualHidBackend {
 public:
  virtual ~VirtualHidBackend() = default;
  // Whether devices can be made at all (the device node opens read-write).
  virtual bool available() = 0;
  // A live device, or nothing when the system refused it.
  virtual std::unique_ptr<VirtualHidDevice> create(const VirtualHidProperties& properties,
                                                   VirtualHidHandlers handlers) = 0;
};

// The backend of this machine: uhid when /dev/uhid opens read-write,
// otherwise one that is never available.
std::shared_ptr<VirtualHidBackend> systemVirtualHidBackend();

}  // namespace zyl::platform
