#include "stream-host/service/host_service_error.hpp"

#include "stream-host/catalog/host_localization.hpp"

namespace zyl::host {
namespace {

std::string hostOrOther(const std::string& host) { return host.empty() ? Tr("mac_other_host") : host; }

}  // namespace

std::string HostServiceError::description() const {
  switch (kind_) {
    case Case::receiverBusy: return HostLocalization::format("mac_error_receiver_busy", {hostOrOther(text_)});
    case Case::notSessionOwner: return HostLocalization::format("mac_error_not_owner", {hostOrOther(text_)});
    case Case::receiver: return text_;
    case Case::takeoverDenied: return Tr("mac_error_takeover_denied");
    case Case::takeoverUnavailable: return Tr("mac_error_takeover_unavailable");
  }
  return text_;
}

const char* HostServiceError::what() const noexcept {
  switch (kind_) {
    case Case::receiverBusy: return "receiverBusy";
    case Case::notSessionOwner: return "notSessionOwner";
    case Case::receiver: return "receiver";
    case Case::takeoverDenied: return "takeoverDenied";
    case Case::takeoverUnavailable: return "takeoverUnavailable";
  }
  return "receiver";
}

namespace HostErrors {

platform::DomainFailure invalidAddress() { return platform::DomainFailure({kHostErrorDomain, 2, "Alamat TV tidak valid"}); }

platform::DomainFailure invalidInfo() {
  return platform::DomainFailure({kHostErrorDomain, 4, "Respons info dari TV tidak valid"});
}

platform::DomainFailure refused(std::int64_t status) {
  if (status == 401) return platform::DomainFailure({kHostErrorDomain, 401, "Kode TV salah"});
  return platform::DomainFailure(
      {kHostErrorDomain, static_cast<int>(status), "TV menolak permintaan (HTTP " + std::to_string(status) + ")"});
}

}  // namespace HostErrors
}  // namespace zyl::host
