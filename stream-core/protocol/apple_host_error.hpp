#pragma once
// The one error of the phone or tablet host: its session, its video encoder
// and the choice of the native stream profile.
#include <cstdint>
#include <string>
#include <utility>

#include "stream-core/protocol/core_errors.hpp"

namespace zyl::core {

class ZYLAppleHostError : public Error {
 public:
  enum class Case {
    encoderUnavailable,
    encoderPropertyUnavailable,
    receiverUnavailable,
    invalidCapability,
    invalidSessionControl,
    mediaUnavailable,
    streamStopped
  };

  // The encoder session could not be made; the platform's status is kept.
  static ZYLAppleHostError encoderUnavailable(std::int32_t status) { return {Case::encoderUnavailable, {}, status}; }
  // A required encoder property was refused with that status.
  static ZYLAppleHostError encoderPropertyUnavailable(std::string property, std::int32_t status) {
    return {Case::encoderPropertyUnavailable, std::move(property), status};
  }
  static ZYLAppleHostError receiverUnavailable() { return {Case::receiverUnavailable, {}, 0}; }
  static ZYLAppleHostError invalidCapability() { return {Case::invalidCapability, {}, 0}; }
  static ZYLAppleHostError invalidSessionControl() { return {Case::invalidSessionControl, {}, 0}; }
  static ZYLAppleHostError mediaUnavailable() { return {Case::mediaUnavailable, {}, 0}; }
  static ZYLAppleHostError streamStopped() { return {Case::streamStopped, {}, 0}; }

  Case kind() const { return kind_; }
  // The property of encoderPropertyUnavailable; empty otherwise.
  const std::string& property() const { return property_; }
  // The status of the two encoder cases; 0 otherwise.
  std::int32_t status() const { return status_; }
  // The case as the encode probe's reasons quote it: "mediaUnavailable",
  // "encoderUnavailable(-12907)", "encoderPropertyUnavailable("AverageBitRate", -12900)".
  std::string text() const;
  const char* what() const noexcept override;

  friend bool operator==(const ZYLAppleHostError& a, const ZYLAppleHostError& b) {
    return a.kind_ == b.kind_ && a.property_ == b.property_ && a.status_ == b.status_;
  }

 private:
  ZYLAppleHostError(Case kind, std::string property, std::int32_t status)
      : kind_(kind), property_(std::move(property)), status_(status) {}
  Case kind_;
  std::string property_;
  std::int32_t status_;
};

}  // namespace zyl::core
