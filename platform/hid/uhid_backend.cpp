// Virtual HID devices over the kernel's uhid: one open of /dev/uhid per
// device, a UHID_CREATE2 with the report descriptor, UHID_INPUT2 per input
// report, and a reader thread answering the kernel's report requests.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/hid/uhid_messages.hpp"
#include "platform/hid/virtual_hid_device.hpp"
#include "platform/unique_fd.hpp"

namespace zyl::platform {
namespace {

constexpr const char* kDevicePath = "/dev/uhid";

// 0 when the whole event went out, else the negated error number.
int writeEvent(int fd, const uhid_event& event) {
  for (;;) {
    const ssize_t written = ::write(fd, &event, sizeof event);
    if (written == static_cast<ssize_t>(sizeof event)) return 0;
    if (written < 0 && errno == EINTR) continue;
    return written < 0 ? -errno : -EIO;
  }
}

std::uint16_t errorFor(HidGetReportStatus status) {
  switch (status) {
    case HidGetReportStatus::success: return 0;
    case HidGetReportStatus::noSpace: return ENOSPC;
    case HidGetReportStatus::unsupported: return EOPNOTSUPP;
  }
  return EIO;
}

// What the reader thread and the device share; the thread keeps it alive
// even when it must be left to finish by itself.
struct Connection {
  UniqueFd device;
  UniqueFd wake;
  VirtualHidHandlers handlers;
  bool numbered = false;

  void answer(const uhid::Request& request) {
    if (const auto* set = std::get_if<uhid::SetReport>(&request)) {
      if (handlers.setReport) handlers.setReport(set->type, set->reportID, set->bytes);
      if (set->requestID) writeEvent(device.get(), uhid::setReportReply(*set->requestID, 0));
    } else if (const auto* get = std::get_if<uhid::GetReport>(&request)) {
      std::array<std::uint8_t, UHID_DATA_MAX> buffer{};
      HidGetReportResult result;
      if (handlers.getReport) result = handlers.getReport(get->type, get->reportID, buffer);
      const auto length = std::min(result.length, buffer.size());
      writeEvent(device.get(), uhid::getReportReply(get->requestID, errorFor(result.status),
                                                    std::span(buffer).first(length)));
    }
  }

  void run() {
    std::array<pollfd, 2> watched{pollfd{device.get(), POLLIN, 0}, pollfd{wake.get(), POLLIN, 0}};
    uhid_event event;
    for (;;) {
      if (::poll(watched.data(), watched.size(), -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (watched[1].revents != 0) return;
      if ((watched[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return;
      const ssize_t got = ::read(device.get(), &event, sizeof event);
      if (got < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        return;
      }
      const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(&event), static_cast<std::size_t>(got));
      if (const auto request = uhid::decode(bytes, numbered)) answer(*request);
    }
  }
};

class UhidDevice final : public VirtualHidDevice {
 public:
  explicit UhidDevice(std::shared_ptr<Connection> connection, const std::string& label)
      : connection_(std::move(connection)) {
    reader_ = std::thread([connection = connection_] { connection->run(); });
    if (!label.empty()) ::pthread_setname_np(reader_.native_handle(), label.substr(0, 15).c_str());
  }

  ~UhidDevice() override {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto ignored = ::write(connection_->wake.get(), &one, sizeof one);
    if (reader_.get_id() == std::this_thread::get_id()) {
      reader_.detach();  // destroyed from its own handler: the thread ends by itself
    } else {
      reader_.join();
    }
    writeEvent(connection_->device.get(), uhid::destroy());
  }

  int sendInputReport(std::span<const std::uint8_t> report) override {
    const auto event = uhid::input(report);
    if (!event) return -EINVAL;
    return writeEvent(connection_->device.get(), *event);
  }

 private:
  std::shared_ptr<Connection> connection_;
  std::thread reader_;
};

class UhidBackend final : public VirtualHidBackend {
 public:
  bool available() override { return UniqueFd(::open(kDevicePath, O_RDWR | O_CLOEXEC)).get() >= 0; }

  std::unique_ptr<VirtualHidDevice> create(const VirtualHidProperties& properties,
                                           VirtualHidHandlers handlers) override {
    const auto request = uhid::create(properties);
    if (!request) return nullptr;
    auto connection = std::make_shared<Connection>();
    connection->device.reset(::open(kDevicePath, O_RDWR | O_CLOEXEC));
    connection->wake.reset(::eventfd(0, EFD_CLOEXEC));
    if (!connection->device || !connection->wake) return nullptr;
    if (writeEvent(connection->device.get(), *request) != 0) return nullptr;
    connection->handlers = std::move(handlers);
    connection->numbered = uhid::usesReportIDs(properties.reportDescriptor);
    return std::make_unique<UhidDevice>(std::move(connection), properties.callbackLabel);
  }
};

}  // namespace

std::shared_ptr<VirtualHidBackend> systemVirtualHidBackend() { return std::make_shared<UhidBackend>(); }

}  // namespace zyl::platform
