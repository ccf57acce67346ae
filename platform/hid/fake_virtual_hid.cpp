#include "platform/hid/fake_virtual_hid.hpp"

namespace zyl::platform {

class FakeDevice final : public VirtualHidDevice {
 public:
  explicit FakeDevice(std::shared_ptr<FakeVirtualHidBackend::Record> record) : record_(std::move(record)) {}
  ~FakeDevice() override {
    std::lock_guard guard(record_->mutex_);
    record_->live_ = false;
    record_->handlers_ = {};
  }

  int sendInputReport(std::span<const std::uint8_t> report) override {
    std::lock_guard guard(record_->mutex_);
    if (record_->failure_ != 0) return -record_->failure_;
    record_->reports_.emplace_back(report.begin(), report.end());
    return 0;
  }

 private:
  std::shared_ptr<FakeVirtualHidBackend::Record> record_;
};

bool FakeVirtualHidBackend::Record::live() const {
  std::lock_guard guard(mutex_);
  return live_;
}

std::vector<std::vector<std::uint8_t>> FakeVirtualHidBackend::Record::reports() const {
  std::lock_guard guard(mutex_);
  return reports_;
}

std::optional<std::vector<std::uint8_t>> FakeVirtualHidBackend::Record::lastReport() const {
  std::lock_guard guard(mutex_);
  if (reports_.empty()) return std::nullopt;
  return reports_.back();
}

void FakeVirtualHidBackend::Record::failReports(int errorNumber) {
  std::lock_guard guard(mutex_);
  failure_ = errorNumber;
}

bool FakeVirtualHidBackend::Record::setReport(HidReportType type, std::uint8_t reportID,
                                              std::span<const std::uint8_t> bytes) {
  decltype(handlers_.setReport) handler;
  {
    std::lock_guard guard(mutex_);
    if (!live_) return false;
    handler = handlers_.setReport;
  }
  if (handler) handler(type, reportID, bytes);
  return true;
}

std::optional<HidGetReportResult> FakeVirtualHidBackend::Record::getReport(HidReportType type, std::uint8_t reportID,
                                                                           std::span<std::uint8_t> buffer) {
  decltype(handlers_.getReport) handler;
  {
    std::lock_guard guard(mutex_);
    if (!live_) return std::nullopt;
    handler = handlers_.getReport;
  }
  if (!handler) return HidGetReportResult{};
  return handler(type, reportID, buffer);
}

bool FakeVirtualHidBackend::available() {
  std::lock_guard guard(mutex_);
  return available_;
}

std::unique_ptr<VirtualHidDevice> FakeVirtualHidBackend::create(const VirtualHidProperties& properties,
                                                                VirtualHidHandlers handlers) {
  std::lock_guard guard(mutex_);
  if (!available_ || (refuse_ && refuse_(properties))) return nullptr;
  auto record = std::shared_ptr<Record>(new Record(properties, std::move(handlers)));
  devices_.push_back(record);
  return std::make_unique<FakeDevice>(std::move(record));
}

void FakeVirtualHidBackend::refuseCreation(std::function<bool(const VirtualHidProperties&)> refuse) {
  std::lock_guard guard(mutex_);
  refuse_ = std::move(refuse);
}

std::vector<std::shared_ptr<FakeVirtualHidBackend::Record>> FakeVirtualHidBackend::devices() const {
  std::lock_guard guard(mutex_);
  return devices_;
}

std::vector<std::shared_ptr<FakeVirtualHidBackend::Record>> FakeVirtualHidBackend::liveDevices() const {
  std::vector<std::shared_ptr<Record>> live;
  for (const auto& record : devices()) {
    if (record->live()) live.push_back(record);
  }
  return live;
}

}  // namespace zyl::platform
