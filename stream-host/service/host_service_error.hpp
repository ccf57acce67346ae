#pragma once
// The host service's own failures towards receivers: the refusals a user
// sees with catalog texts (HostServiceError), and the "ZYLHost" domain
// errors with fixed Indonesian texts.
#include <cstdint>
#include <exception>
#include <string>

#include "platform/domain_error.hpp"

namespace zyl::host {

inline constexpr const char* kHostErrorDomain = "ZYLHost";

class HostServiceError : public std::exception {
 public:
  enum class Case { receiverBusy, notSessionOwner, receiver, takeoverDenied, takeoverUnavailable };

  static HostServiceError receiverBusy(std::string host) { return {Case::receiverBusy, std::move(host)}; }
  static HostServiceError notSessionOwner(std::string host) { return {Case::notSessionOwner, std::move(host)}; }
  static HostServiceError receiver(std::string message) { return {Case::receiver, std::move(message)}; }
  static HostServiceError takeoverDenied() { return {Case::takeoverDenied, {}}; }
  static HostServiceError takeoverUnavailable() { return {Case::takeoverUnavailable, {}}; }

  Case kind() const { return kind_; }
  // The host name or the message the case carries.
  const std::string& text() const { return text_; }
  // The text shown to the user, in the interface language; an empty host
  // name reads as the catalog's "another host".
  std::string description() const;
  // The case's word.
  const char* what() const noexcept override;

  // The case and its text.
  friend bool operator==(const HostServiceError& a, const HostServiceError& b) {
    return a.kind_ == b.kind_ && a.text_ == b.text_;
  }

 private:
  HostServiceError(Case kind, std::string text) : kind_(kind), text_(std::move(text)) {}
  Case kind_;
  std::string text_;
};

// The "ZYLHost" errors a receiver exchange produces.
namespace HostErrors {
platform::DomainFailure invalidAddress();               // 2
platform::DomainFailure invalidInfo();                  // 4
platform::DomainFailure refused(std::int64_t status);   // 401 or the status
}  // namespace HostErrors

}  // namespace zyl::host
