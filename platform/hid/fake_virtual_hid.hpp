#pragma once
// An in-memory VirtualHidBackend for tests: it records every device made
// (properties and input reports, live or destroyed) and lets the test play
// the system's part: send output and feature reports, ask for feature
// reports, refuse devices or report writes. Handlers run on the thread that
// plays the system. Thread-safe.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/hid/virtual_hid_device.hpp"

namespace zyl::platform {

class FakeVirtualHidBackend final : public VirtualHidBackend {
 public:
  // One device as the system sees it.
  class Record {
   public:
    const VirtualHidProperties& properties() const { return properties_; }
    bool live() const;
    std::vector<std::vector<std::uint8_t>> reports() const;
    std::optional<std::vector<std::uint8_t>> lastReport() const;
    // From now on report writes fail with this error number (0: succeed).
    void failReports(int errorNumber);
    // Plays the system: false when the device is gone.
    bool setReport(HidReportType type, std::uint8_t reportID, std::span<const std::uint8_t> bytes);
    std::optional<HidGetReportResult> getReport(HidReportType type, std::uint8_t reportID, std::span<std::uint8_t> buffer);

   private:
    friend class FakeVirtualHidBackend;
    Record(VirtualHidProperties properties, VirtualHidHandlers handlers)
        : properties_(std::move(properties)), handlers_(std::move(handlers)) {}
    const VirtualHidProperties properties_;
    mutable std::mutex mutex_;
    VirtualHidHandlers handlers_;
    bool live_ = true;
    int failure_ = 0;
    std::vector<std::vector<std::uint8_t>> reports_;
    friend class FakeDevice;
  };

  explicit FakeVirtualHidBackend(bool available = true) : available_(available) {}

  bool available() override;
  std::unique_ptr<VirtualHidDevice> create(const VirtualHidProperties& properties,
                                           VirtualHidHandlers handlers) override;

  // Creations for which this returns true are refused.
  void refuseCreation(std::function<bool(const VirtualHidProperties&)> refuse);
  // Every device made so far, in creation order.
  std::vector<std::shared_ptr<Record>> devices() const;
  // The live devices, in creation order.
  std::vector<std::shared_ptr<Record>> liveDevices() const;

 private:
  mutable std::mutex mutex_;
  bool available_;
  std::function<bool(const VirtualHidProperties&)> refuse_;
  std::vector<std::shared_ptr<Record>> devices_;
};

}  // namespace zyl::platform
